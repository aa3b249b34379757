/*
 * Writes and reads the export template file that the header describes. FormatExportTemplate turns
 * a comment and a key list into CR LF lines of tag paths, and ParseExportTemplate turns bytes back
 * into a comment plus the keys that the registry knows. LoadExportTemplate reads the file, parses
 * it and then passes the keys through TemplateKeysWithFilePath, so a loaded template has FilePath
 * first and no duplicates. SaveExportTemplate writes the formatted bytes in one atomic write.
 */
#include "ui/model/ExportTemplateFile.h"

#include "metadata/ImiResults.h"
#include "platform/AtomicFile.h"
#include "platform/Utf.h"

#include <unordered_set>

using namespace ZEVUza;

std::string FormatExportTemplate(const ExportTemplateText& text, const CTagsRegistryServer& registry)
{
    // Every line, the comment's too, ends with CR LF, so the bytes end with CR LF even when no key
    // is written.
    std::string bytes = "//" + text.comment + "\r\n";
    for (const TagKey key : text.keys) {
        if (const CTagsRegNodeTag* node = registry.FindTagNode(key)) {
            bytes += CTagsRegistryServer::GetNodePath(node) + "\r\n";
        }
    }
    return bytes;
}

bool ParseExportTemplate(std::string_view bytes, const CTagsRegistryServer& registry, ExportTemplateText& out)
{
    if (bytes.find('\0') != std::string_view::npos) {
        return false;
    }
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.substr(0, kBom.size()) == kBom) {
        bytes.remove_prefix(kBom.size());
    }
    ExportTemplateText text;
    bool first = true;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // Without a LF the rest is the last line and is consumed whole; otherwise the LF is
        // dropped as well, so "a\r\nb" gives "a" and then "b".
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (first) {
            first = false;
            std::size_t skip = 0;
            // Steps over two characters by their UTF-8 lengths, not two bytes, so a multibyte
            // first character is not split.
            for (int i = 0; i < 2; ++i) {
                skip += Utf::CharLength(line, skip);
            }
            text.comment = Utf::ToValidUtf8(line.substr(skip));
            continue;
        }
        const TagKey key = registry.GetTagKey(std::string(line));
        if (key != 0 && registry.FindTagNode(key) != nullptr) {
            text.keys.push_back(key);
        }
    }
    out = std::move(text);
    return true;
}

std::vector<TagKey> TemplateKeysWithFilePath(const std::vector<TagKey>& keys, const CTagsRegistryServer& registry)
{
    const TagKey filePath = registry.GetTagKey(kTemplateFilePathTag);
    // FilePath is placed first and marked seen, so a FilePath later in `keys` is dropped: {A,
    // FilePath, A} gives {FilePath, A}.
    std::vector<TagKey> result{filePath};
    std::unordered_set<TagKey> seen{filePath};
    for (const TagKey key : keys) {
        if (seen.insert(key).second) {
            result.push_back(key);
        }
    }
    return result;
}

HRESULT SaveExportTemplate(const std::string& path, const ExportTemplateText& text, const CTagsRegistryServer& registry)
{
    return WriteFileAtomically(path, FormatExportTemplate(text, registry));
}

HRESULT LoadExportTemplate(const std::string& path, const CTagsRegistryServer& registry, ExportTemplateText& out)
{
    std::string bytes;
    const HRESULT read = ReadWholeFile(path, bytes);
    if (FAILED(read)) {
        return read;
    }
    ExportTemplateText text;
    if (!ParseExportTemplate(bytes, registry, text)) {
        return E_IMI_BAD_FORMAT;
    }
    text.keys = TemplateKeysWithFilePath(text.keys, registry);
    out = std::move(text);
    return S_OK;
}
