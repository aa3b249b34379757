#include "app/CommandLineJob.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "app/BatchMessages.h"
#include "app/Exception.h"
#include "platform/CText.h"
#include "platform/ItemIdList.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

namespace {

constexpr std::array<std::string_view, 25> kExtensions = {
    ".tif", ".tiff", ".jpg", ".jpeg", ".nef", ".crw", ".cr2", ".mrw", ".png",
    ".pef", ".arw",  ".sr2", ".dng",  ".jp2", ".raf", ".orf", ".psd", ".rw2",
    ".pgf", ".sp2",  ".raw", ".exv",  ".eps", ".xmp", ".srw",
};

struct VerbEntry {
    std::string_view verb;
    CommandVerb command;
    unsigned importPathError; // 0: the verb takes no import path
};

// In the order the verbs are sought: the first one found wins.
constexpr std::array<VerbEntry, 7> kVerbs = {{
    {"ClearExif", CommandVerb::ClearExif, 0},
    {"ExportXML", CommandVerb::ExportXML, 0},
    {"ExportExcel", CommandVerb::ExportExcel, 0},
    {"ImportExcel", CommandVerb::ImportExcel, ResId::IDS_SYNTAX_EXCEL_PATH},
    {"ImportXML", CommandVerb::ImportXML, ResId::IDS_SYNTAX_XML_PATH},
    {"ExportCSV", CommandVerb::ExportCSV, 0},
    {"ImportCSV", CommandVerb::ImportCSV, ResId::IDS_SYNTAX_CSV_PATH},
}};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

[[noreturn]] void Throw(unsigned id, std::string detail = {})
{
    throw Exception(LoadResString(id), std::move(detail));
}

// The end of a job that ran its command on every file: success, unless a
// command showed a failure and let the job go on (the workbook commands).
[[noreturn]] void ThrowJobEnd(std::size_t messagesBefore, const std::string& path)
{
    if (BatchMessageCount() != messagesBefore) {
        Throw(ResId::IDS_ERROR, path);
    }
    Throw(ResId::IDS_BATCH_SUCCESS);
}

// The import path after a verb: the rest without the verb, trimmed; a quoted
// path loses its quotes.
std::string ImportPathFromRest(std::string rest, std::string_view verb, unsigned error)
{
    rest.erase(rest.find(verb), verb.size());
    std::string text(CText::Trim(rest, CText::kWhiteSpace));
    if (!text.empty() && text.front() == '"') {
        const std::size_t close = text.find('"', 1);
        text = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    text = CText::Trim(text, CText::kWhiteSpace);
    if (text.empty()) {
        Throw(error);
    }
    return text;
}

} // namespace

void SplitJobLine(const std::string& line, std::string& target, std::string& rest)
{
    target.clear();
    rest.clear();
    if (!line.empty() && line.front() == '"') {
        const std::size_t close = line.find('"', 1);
        if (close == std::string::npos) {
            target = line.substr(1);
            return;
        }
        target = line.substr(1, close - 1);
        // The character after the closing quote (as a rule the blank) goes too.
        if (close + 2 < line.size()) {
            rest = line.substr(close + 2);
        }
        return;
    }
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) {
        return;
    }
    const std::size_t end = line.find(' ', start);
    if (end == std::string::npos) {
        target = line.substr(start);
        return;
    }
    target = line.substr(start, end - start);
    rest = line.substr(end + 1);
}

bool HasSupportedExtension(const std::string& name)
{
    for (std::string_view ext : kExtensions) {
        if (name.size() < ext.size()) {
            continue;
        }
        const std::size_t offset = name.size() - ext.size();
        bool same = true;
        for (std::size_t i = 0; i < ext.size() && same; ++i) {
            same = AsciiLower(name[offset + i]) == ext[i];
        }
        if (same) {
            return true;
        }
    }
    return false;
}

CommandLineJob::CommandLineJob(std::string line, const JobServices& services)
    : registry(services.createImageSource())
{
    Parse(line, services);
}

CommandLineJob::~CommandLineJob()
{
    // The command goes first, then the registry it was parsed against.
    command.reset();
    registry.reset();
}

void CommandLineJob::Parse(const std::string& line, const JobServices& services)
{
    std::string rest;
    SplitJobLine(line, path, rest);
    if (path.empty()) {
        Throw(ResId::IDS_SYNTAX_PATH);
    }

    ParsedCommand parsed;
    const VerbEntry* found = nullptr;
    for (const VerbEntry& entry : kVerbs) {
        if (rest.find(entry.verb) != std::string::npos) {
            found = &entry;
            break;
        }
    }
    if (found != nullptr) {
        parsed.verb = found->command;
        if (found->importPathError != 0) {
            parsed.importPath = ImportPathFromRest(rest, found->verb, found->importPathError);
        }
    } else {
        // A tag list: items split at commas before any quote is looked at, so
        // a value cannot hold a comma. Empty items are skipped over.
        int items = 0;
        std::size_t pos = 0;
        while (pos <= rest.size()) {
            std::size_t comma = rest.find(',', pos);
            if (comma == std::string::npos) {
                comma = rest.size();
            }
            std::string item = rest.substr(pos, comma - pos);
            pos = comma + 1;
            if (item.empty()) {
                continue;
            }
            if (++items > kMaxTagItems) {
                Throw(ResId::IDS_SYNTAX_ERROR);
            }
            item = CText::TrimLeft(item, CText::kWhiteSpace);
            const std::size_t tagStart = std::min(item.find_first_not_of(' '), item.size());
            const std::size_t tagEnd = std::min(item.find(' ', tagStart), item.size());
            const std::string tag = item.substr(tagStart, tagEnd - tagStart);
            if (tag.empty()) {
                Throw(ResId::IDS_SYNTAX_TAG_NAME);
            }
            std::string tagPath = "/" + tag;
            std::string value(tagEnd < item.size() ? CText::TrimLeft(std::string_view(item).substr(tagEnd + 1), CText::kWhiteSpace)
                                                   : std::string_view());
            if (!value.empty() && value.front() == '"') {
                // The first and the last character go, whatever the last is.
                value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
            }
            if (value.empty()) {
                Throw(ResId::IDS_SYNTAX_VALUE);
            }
            if (registry->GetTagKey(tagPath) == 0) {
                Throw(ResId::IDS_BAD_TAG_NAME, tagPath);
            }
            parsed.tagPaths.push_back(std::move(tagPath));
            parsed.values.push_back(std::move(value));
        }
    }
    command = services.createCommand(std::move(parsed));
}

void CommandLineJob::RunOnFile(const std::string& filePath)
{
    std::unique_ptr<IJobImage> image = registry->Open(filePath);
    if (image == nullptr) {
        // The job's path, not the file's: for a folder, the folder.
        Throw(ResId::IDS_ERROR, path);
    }
    command->Execute(image->Image());
}

void CommandLineJob::Run()
{
    const std::size_t messagesBefore = BatchMessageCount();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        Throw(ResId::IDS_PATH_NOT_FOUND, path);
    }
    if (S_ISDIR(st.st_mode)) {
        std::vector<CItemIDList> items;
        if (FAILED(EnumFolderFiles(path, items))) {
            Throw(ResId::IDS_PATH_NOT_FOUND, path);
        }
        for (const CItemIDList& item : items) {
            std::string filePath;
            if (!GetDisplayName(path, item, SHGDN_FORPARSING, filePath) || !HasSupportedExtension(filePath)) {
                continue;
            }
            RunOnFile(filePath);
        }
        ThrowJobEnd(messagesBefore, path);
    }
    if (!HasSupportedExtension(path)) {
        Throw(ResId::IDS_CANNOT_OPEN_FILE, path);
    }
    // A FIFO, device or socket with an image's name is no image file; reading
    // it could wait for ever.
    if (!S_ISREG(st.st_mode)) {
        Throw(ResId::IDS_CANNOT_OPEN_FILE, path);
    }
    RunOnFile(path);
    ThrowJobEnd(messagesBefore, path);
}
