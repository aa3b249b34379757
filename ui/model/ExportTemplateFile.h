// The export template text file, which the options dialog's export page
// saves and loads (default name "template.txt").
//
// Format: UTF-8 text, every line (the last included) ended by CR LF; no
// header, count or end marker beyond these lines:
//
//   //comment                 line 1: "//" and the template's comment (may be empty)
//   /File/Main/FilePath       then one tag path per line, in template order
//   /Exif/Image/Make
//
// A reader takes the whole file; lines end at LF or CR LF. The comment is
// the first line without its first two characters (they are not checked; a
// UTF-8 byte-order mark before them is passed over). Every further line is a
// tag path or an Excel column name ("_Exif_Image_Make"); lines that name no
// tag of the registry are passed over. A file holding a NUL byte is not
// text and is refused.
//
// A template lists every tag once and "/File/Main/FilePath" first (the
// exports key their rows by it); TemplateKeysWithFilePath makes a key list
// so, and the loader answers its keys so.
#pragma once

#include "metadata/TagsRegistry.h"
#include "platform/HResult.h"

#include <string>
#include <string_view>
#include <vector>

constexpr const char* kTemplateFilePathTag = "/File/Main/FilePath";

struct ExportTemplateText {
    std::string comment;
    std::vector<ZEVUza::TagKey> keys;
    bool operator==(const ExportTemplateText&) const = default;
};

// The bytes of the file for `text`: keys that name no tag node are left out.
std::string FormatExportTemplate(const ExportTemplateText& text, const ZEVUza::CTagsRegistryServer& registry);

// Reads the bytes of a file as the format says (keys as listed, duplicates
// kept). False when the bytes are not text (a NUL byte); `out` is then
// untouched.
bool ParseExportTemplate(std::string_view bytes, const ZEVUza::CTagsRegistryServer& registry, ExportTemplateText& out);

// Every key once (its first place), FilePath first (added when missing).
std::vector<ZEVUza::TagKey> TemplateKeysWithFilePath(const std::vector<ZEVUza::TagKey>& keys,
                                                     const ZEVUza::CTagsRegistryServer& registry);

// Writes the file whole (the old file stays until the new one is complete).
// S_OK, or the system error.
HRESULT SaveExportTemplate(const std::string& path, const ExportTemplateText& text,
                           const ZEVUza::CTagsRegistryServer& registry);

// Reads a template file; its keys come out through TemplateKeysWithFilePath.
// S_OK; the system error of a file that cannot be read; E_IMI_BAD_FORMAT
// for a file that is not text. `out` is untouched on failure.
HRESULT LoadExportTemplate(const std::string& path, const ZEVUza::CTagsRegistryServer& registry,
                           ExportTemplateText& out);
