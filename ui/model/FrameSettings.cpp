/*
 * Reads and writes the frame's settings file, tag-title file and camera list. LoadFrameSettings
 * loads the tag titles into the registry first. When the settings file opens, it decodes the
 * file's little-endian blocks through QueryBlock, ReadLe32 and ReadValues, and it ends by setting
 * default columns from the registry. SaveFrameSettings encodes the same records with PutLe32 and
 * follows the load's SettingsLoadState, so a camera or tag file that existed but did not read is
 * not overwritten. COptions::operator[] gives both directions one index order over the option
 * fields.
 */
#include "ui/model/FrameSettings.h"

#include "metadata/ImiResults.h"
#include "metadata/TagsRegistry.h"
#include "metadata/XmlFile.h"
#include "platform/FsUtil.h"
#include "platform/ProgramFiles.h"
#include "platform/Settings.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using ZEVUza::CTagsRegistryServer;
using ZEVUza::TagKey;

// The table's order is the order of the 4-byte slots in "Set1", so index 8 is bytes 32 to 35
// (nLastGroupTab). The index must be below kCount.
std::int32_t& COptions::operator[](std::size_t index)
{
    std::int32_t* values[kCount] = {&bRecycleOriginal,         &bFitPreview,           &bShowThumbnail,
                                    &bCreateThumbnail,         &bShowHiddenTags,       &bOneFileExchange,
                                    &bExcelTagNamesInFirstRow, &bShowSelectedTagsOnly, &nLastGroupTab};
    return *values[index];
}

std::int32_t COptions::operator[](std::size_t index) const
{
    // Reuses the writable table; the field is only read and returned by value.
    return const_cast<COptions&>(*this)[index];
}

namespace {

constexpr std::int32_t kDefaultColumnWidth = CColumnInfo::kDefaultWidth;
// Registry paths of the columns LoadFrameSettings sets when it loaded none, in display order.
constexpr const char* kDefaultColumns[] = {
    "/File/Main/FileName",  "/Exif/Photo/FocalLength", "/Exif/Photo/ExposureTime",
    "/Exif/Photo/Aperture", "/Exif/Photo/Flash",
};

std::uint32_t ReadLe32(const std::uint8_t* p)
{
    // Lowest byte first: the bytes 64 00 00 00 give 100, and FF FF FF FF gives 0xFFFFFFFF, which
    // the int32 casts in ReadValues turn back into -1.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
           | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Appends the lowest byte first, the inverse of ReadLe32, so a width of -1 (cast to
    // 0xFFFFFFFF) is written as FF FF FF FF.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A binary value whose size is a multiple of `unit` (exactly `unit` when
// `exact`); false leaves `bytes` meaningless.
bool QueryBlock(const CSettingsKey& key, const char* name, std::size_t unit, bool exact,
                std::vector<std::uint8_t>& bytes)
{
    if (FAILED(key.QueryBinaryValue(name, bytes))) {
        return false;
    }
    // A zero-size value passes the multiple test. An empty "Set0" therefore clears the columns,
    // and an empty "Set2" or "Set3" clears its list. 20 bytes for unit 8 fail, and the record is
    // kept.
    return exact ? bytes.size() == unit : bytes.size() % unit == 0;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Each block replaces its record only after QueryBlock accepts it, so a block of a wrong size
// leaves what the caller put there. "Set4" differs: its failure empties the comment.
void ReadValues(const CSettingsKey& key, CFrameSettings& settings)
{
    std::vector<std::uint8_t> bytes;
    if (QueryBlock(key, "Set0", 8, false, bytes)) {
        settings.columns.clear();
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            CColumnInfo column;
            column.key = ReadLe32(&bytes[i]);
            column.width = static_cast<std::int32_t>(ReadLe32(&bytes[i + 4]));
            // Widths from -1 to 10000 are kept; a stored 20000 or -5 reads as the default width.
            if (column.width < -1 || column.width > 10000) {
                column.width = kDefaultColumnWidth;
            }
            settings.columns.push_back(column);
        }
    }
    if (QueryBlock(key, "Set1", 4 * COptions::kCount, true, bytes)) {
        for (std::size_t i = 0; i < COptions::kCount; ++i) {
            settings.options[i] = static_cast<std::int32_t>(ReadLe32(&bytes[4 * i]));
        }
    }
    if (QueryBlock(key, "Set3", 4, false, bytes)) {
        settings.exportTemplate.keys.clear();
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            settings.exportTemplate.keys.push_back(ReadLe32(&bytes[i]));
        }
    }
    if (FAILED(key.QueryStringValue("Set4", settings.exportTemplate.comment))) {
        settings.exportTemplate.comment.clear();
    }
    if (QueryBlock(key, "Set5", 1, true, bytes)) {
        settings.exportTemplate.useTemplate = bytes[0];
    }
    if (QueryBlock(key, "Set2", 8, false, bytes)) {
        settings.categories.clear();
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            settings.categories.push_back(
                CCategoryState{ReadLe32(&bytes[i]), static_cast<std::int32_t>(ReadLe32(&bytes[i + 4]))});
        }
    }
}

} // namespace

std::string InstalledTagsFileFor(const std::string& program)
{
    // For example, "/opt/app/tool.bin" and "/opt/app/tool" both give "/opt/app/tool.tags".
    if (program.empty()) {
        return {};
    }
    const std::size_t slash = program.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A program file named kWindowProgramName maps to the kProgramName file in its own folder, not
    // to one named after itself.
    if (program.compare(nameStart, std::string::npos, FsUtil::kWindowProgramName) == 0) {
        return program.substr(0, nameStart) + FsUtil::kProgramName + ".tags";
    }
    const std::size_t dot = program.rfind('.');
    // Only a dot inside the file name counts. For "/a.b/tool" the dot lies before nameStart, so
    // the result is "/a.b/tool.tags".
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    return (hasExtension ? program.substr(0, dot) : program) + ".tags";
}

SettingsPaths SettingsPaths::Default()
{
    SettingsPaths paths;
    paths.settingsFile = CSettingsKey::DefaultPath();
    paths.tagsFile = FsUtil::JoinPath(FsUtil::DirName(paths.settingsFile), "Zandrel.tags");
    const std::string installed = InstalledTagsFileFor(FsUtil::ExecutablePath());
    if (!installed.empty()) {
        // Only the base name of the derived file is kept; ProgramFiles::DataPath decides its
        // folder, so the executable's path only chooses the name.
        paths.installedTagsFile = ProgramFiles::DataPath(FsUtil::BaseName(installed));
    }
    std::string data = FsUtil::AbsoluteEnvPath("XDG_DATA_HOME");
    if (data.empty()) {
        data = FsUtil::JoinPath(FsUtil::HomeDir(), ".local/share");
    }
    paths.cameraFile = FsUtil::JoinPath(data, "Brenholt/Zandrel/efl.xml");
    return paths;
}

HRESULT CreateDirectoryPath(const std::string& path, bool isFile)
{
    const std::string folder = isFile ? FsUtil::DirName(path) : path;
    // Folders of the user's own data are the user's alone, as the settings
    // file's folder is.
    return FsUtil::MakeDirs(folder, 0700);
}

SettingsLoadState LoadFrameSettings(CFrameSettings& settings, CTagsRegistryServer& registry, const SettingsPaths& paths)
{
    SettingsLoadState state;

    // 1. The tag titles: the user's own file, else the program's.
    if (Exists(paths.tagsFile)) {
        TiXmlDocument document;
        // The file is first parsed as XML on its own, so a file that is not XML fails with the
        // reader's error. A file that parses but that LoadTagsFile refuses is reported as
        // E_IMI_BAD_FORMAT.
        HRESULT hr = ZEVUza::ReadXmlDocument(document, paths.tagsFile);
        if (SUCCEEDED(hr) && !registry.LoadTagsFile(paths.tagsFile)) {
            hr = E_IMI_BAD_FORMAT;
        }
        if (FAILED(hr)) {
            // keepTagsFile stops SaveFrameSettings from writing the registry's titles over the
            // user's unreadable file.
            state.keepTagsFile = true;
            state.failures.push_back({paths.tagsFile, hr});
        }
    } else if (!paths.installedTagsFile.empty() && Exists(paths.installedTagsFile)) {
        // A failure here is not reported and sets no keep flag, so the save still writes the
        // user's own file beside the settings file.
        registry.LoadTagsFile(paths.installedTagsFile);
    }

    // 2. - 4. The settings file, its values behind the version gate; the
    // frame's geometry and dock state whatever the version.
    CSettingsKey key;
    // A settings file that fails to open adds no failure to the state; the records keep what the
    // caller gave them.
    if (SUCCEEDED(key.Open(paths.settingsFile))) {
        std::uint32_t version = 0;
        // A missing "ver", or any value other than SETTINGS_VERSION, skips every "Set" block,
        // while "cwd", "Placement" and "Layout" below are still read.
        if (SUCCEEDED(key.QueryDWORDValue("ver", version)) && version == SETTINGS_VERSION) {
            ReadValues(key, settings);
        }
        // The start folder whatever the version: the batch's StartUpFolder
        // writes it alone, before the window has ever saved its settings.
        std::string folder;
        if (SUCCEEDED(key.QueryStringValue("cwd", folder))) {
            settings.startFolder = folder;
        }
        std::vector<std::uint8_t> bytes;
        if (SUCCEEDED(key.QueryBinaryValue("Placement", bytes))) {
            settings.placement =
                QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        }
        if (SUCCEEDED(key.QueryBinaryValue("Layout", bytes))) {
            settings.layout =
                QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
        }
        key.Close();
    }

    // 5. The camera list, whenever it exists.
    const HRESULT cameras = settings.cameras.LoadCameraFactors(paths.cameraFile);
    // E_SETTINGS_NOT_FOUND is the absent list and is no failure; any other error keeps the file
    // for this session.
    if (FAILED(cameras) && cameras != E_SETTINGS_NOT_FOUND) {
        state.keepCameraFile = true;
        state.failures.push_back({paths.cameraFile, cameras});
    }

    // 6. Never a list without columns.
    if (settings.columns.empty()) {
        // This is also reached when an empty "Set0" cleared the columns, so a stored list of zero
        // columns is replaced by the five defaults.
        for (const char* path : kDefaultColumns) {
            settings.columns.push_back(CColumnInfo{registry.GetTagKey(path), kDefaultColumnWidth});
        }
    }
    return state;
}

std::vector<SettingsFailure> SaveFrameSettings(const CFrameSettings& settings, const CTagsRegistryServer& registry,
                                               const SettingsLoadState& state, const SettingsPaths& paths)
{
    // Each file is tried even when an earlier one failed, so the list can hold up to three
    // entries.
    std::vector<SettingsFailure> failures;

    // 1. The settings file.
    CSettingsKey key;
    HRESULT hr = key.Create(paths.settingsFile);
    if (SUCCEEDED(hr)) {
        std::vector<std::uint8_t> bytes;
        // 2. The values, in their order.
        key.SetDWORDValue("ver", SETTINGS_VERSION);
        for (const CColumnInfo& column : settings.columns) {
            PutLe32(bytes, column.key);
            PutLe32(bytes, static_cast<std::uint32_t>(column.width));
        }
        key.SetBinaryValue("Set0", bytes.data(), bytes.size());
        bytes.clear();
        // Same slot order as COptions::operator[], 4 * kCount bytes in all, which the exact size
        // check on load expects.
        for (std::size_t i = 0; i < COptions::kCount; ++i) {
            PutLe32(bytes, static_cast<std::uint32_t>(settings.options[i]));
        }
        key.SetBinaryValue("Set1", bytes.data(), bytes.size());
        bytes.clear();
        for (const TagKey templateKey : settings.exportTemplate.keys) {
            PutLe32(bytes, templateKey);
        }
        key.SetBinaryValue("Set3", bytes.data(), bytes.size());
        key.SetStringValue("Set4", settings.exportTemplate.comment);
        key.SetBinaryValue("Set5", &settings.exportTemplate.useTemplate, 1);
        bytes.clear();
        for (const CCategoryState& category : settings.categories) {
            PutLe32(bytes, category.groupSelector);
            PutLe32(bytes, static_cast<std::uint32_t>(category.collapsed));
        }
        key.SetBinaryValue("Set2", bytes.data(), bytes.size());
        key.SetStringValue("cwd", settings.startFolder);
        key.SetBinaryValue("Placement", settings.placement.constData(),
                           static_cast<std::size_t>(settings.placement.size()));
        key.SetBinaryValue("Layout", settings.layout.constData(), static_cast<std::size_t>(settings.layout.size()));
        // Close's result stands for the whole file; the results of the Set*Value calls above are
        // not checked.
        hr = key.Close();
    }
    if (FAILED(hr)) {
        failures.push_back({paths.settingsFile, hr});
    }

    // 3. The camera list, unless the one on disk did not read.
    if (!state.keepCameraFile) {
        hr = CreateDirectoryPath(paths.cameraFile, true);
        if (SUCCEEDED(hr)) {
            hr = settings.cameras.SaveCameraFactors(paths.cameraFile);
        }
        if (FAILED(hr)) {
            failures.push_back({paths.cameraFile, hr});
        }
    }

    // 4. The tag titles, beside the settings file.
    if (!state.keepTagsFile) {
        hr = CreateDirectoryPath(paths.tagsFile, true);
        // SaveTagsFile may report its error through hr. A false answer that left hr at success
        // becomes E_FAIL, so a failed write is never recorded as success.
        if (SUCCEEDED(hr) && !registry.SaveTagsFile(paths.tagsFile, &hr) && SUCCEEDED(hr)) {
            hr = E_FAIL;
        }
        if (FAILED(hr)) {
            failures.push_back({paths.tagsFile, hr});
        }
    }
    return failures;
}
