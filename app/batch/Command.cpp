/*
 * Builds the command objects of a parsed job line and brings tag paths to one normal form.
 * CreateCommand maps each verb to its class, handing the import path to the imports and the
 * parallel tag and value lists to the edit command, whose constructor normalizes every path.
 */
#include "app/batch/Command.h"

#include <utility>

std::string NormalTagPath(std::string_view path)
{
    std::string normal;
    normal.reserve(path.size() + 1);
    for (char c : path) {
        // A slash right after a slash is dropped, so runs collapse: "Exif//Photo" becomes
        // "/Exif/Photo".
        if (c == '/' && !normal.empty() && normal.back() == '/') {
            continue;
        }
        // The first character that is not a slash gets a leading slash in front of it.
        if (normal.empty() && c != '/') {
            normal += '/';
        }
        normal += c;
    }
    // An empty path, which adds nothing, gives "/".
    return normal.empty() ? std::string("/") : normal;
}

CommandEditMetadata::CommandEditMetadata(std::vector<std::string> tagPaths, std::vector<std::string> values)
    : tagPaths(std::move(tagPaths)), values(std::move(values))
{
    // Normalized here so that Execute's plain comparisons with "/Exif/Photo/Aperture" and the like
    // match however the path was written.
    for (std::string& path : this->tagPaths) {
        path = NormalTagPath(path);
    }
}

CommandImportXMLMetadata::CommandImportXMLMetadata(std::string importPath)
    : CommandImportFile(std::move(importPath), ImportFileOnce::Form::Xml)
{
}

CommandImportCSVMetadata::CommandImportCSVMetadata(std::string importPath)
    : CommandImportFile(std::move(importPath), ImportFileOnce::Form::Text)
{
}

CommandImportExcelMetadata::CommandImportExcelMetadata(std::string importPath)
    : CommandImportFile(std::move(importPath), ImportFileOnce::Form::Workbook)
{
}

CommandStartUpFolder::CommandStartUpFolder(std::string folder) : folder(std::move(folder)) {}

void CommandStartUpFolder::Execute(ZEVUza::CImiPtr<ZEVUza::CImiImage>& /*image*/, BatchMessageSink& /*messages*/) {}

std::unique_ptr<Command> CreateCommand(ParsedCommand parsed)
{
    switch (parsed.verb) {
    case CommandVerb::ClearExif:
        return std::make_unique<CommandClearMetadata>();
    case CommandVerb::ExportXML:
        return std::make_unique<CommandExportXMLMetadata>();
    case CommandVerb::ExportExcel:
        return std::make_unique<CommandExportExcelMetadata>();
    case CommandVerb::ImportExcel:
        return std::make_unique<CommandImportExcelMetadata>(std::move(parsed.importPath));
    case CommandVerb::ImportXML:
        return std::make_unique<CommandImportXMLMetadata>(std::move(parsed.importPath));
    case CommandVerb::ExportCSV:
        return std::make_unique<CommandExportCSVMetadata>();
    case CommandVerb::ImportCSV:
        return std::make_unique<CommandImportCSVMetadata>(std::move(parsed.importPath));
    case CommandVerb::Edit:
        break;
    }
    // Edit, and any verb value not listed above, builds the tag-list edit command.
    return std::make_unique<CommandEditMetadata>(std::move(parsed.tagPaths), std::move(parsed.values));
}
