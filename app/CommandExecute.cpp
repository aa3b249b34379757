// The work of the batch commands on an image.
#include "app/Command.h"

#include "app/ApexConvert.h"
#include "app/BatchExchange.h"
#include "app/BatchSave.h"
#include "app/Exception.h"
#include "metadata/ImiImage.h"
#include "metadata/ImiMetadata.h"
#include "metadata/TagsRegistry.h"
#include "platform/Settings.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

using namespace ZEVUza;

namespace {

[[noreturn]] void Throw(unsigned id, const std::string& detail)
{
    throw Exception(LoadResString(id), detail);
}

CImiImage& ImageOf(CImiPtr<CImiImage>& image)
{
    if (!image) {
        Throw(ResId::IDS_ERROR, "No image");
    }
    return *image;
}

// A copy of the image's set, every entry flagged: what a command sets in it
// is added after a tag's old values, and every other entry is written again.
CImiMetadata CopyOfSet(CImiImage& image)
{
    const CImiPtr<CImiMetadata> metadata = image.GetMetadata();
    return metadata ? CImiMetadata(*metadata) : CImiMetadata();
}

// Sets the pairs read from an exchange file; a pair the registry or the tag's
// parser refuses is skipped.
void SetPairs(CImiMetadata& copy, const TagTextPairs& pairs)
{
    for (const auto& [path, value] : pairs) {
        copy.SetValueFromText(KeyOfPath(path), value.c_str());
    }
}

} // namespace

void CommandClearMetadata::Execute(CImiPtr<CImiImage>& image)
{
    ImageOf(image).ClearMetadata();
    SaveImageInPlace(image);
}

void CommandEditMetadata::Execute(CImiPtr<CImiImage>& image)
{
    CImiMetadata copy = CopyOfSet(ImageOf(image));
    for (std::size_t i = 0; i < tagPaths.size() && i < values.size(); ++i) {
        const std::string& path = tagPaths[i];
        const std::string& value = values[i];
        std::string text = value;
        bool converted = true;
        if (path == "/Exif/Photo/Aperture" || path == "/Exif/Photo/MaxAperture") {
            converted = FNumberToApexAperture(value, text);
        } else if (path == "/Exif/Photo/ShutterSpeed") {
            converted = ShutterToApex(value, text);
        }
        if (!converted || !copy.SetValueFromText(KeyOfPath(path), text.c_str())) {
            Throw(ResId::IDS_CANNOT_SET_VALUE, value);
        }
    }
    ApplyAndSaveImageInPlace(image, &copy);
}

void CommandExportXMLMetadata::Execute(CImiPtr<CImiImage>& image)
{
    CImiImage& target = ImageOf(image);
    const std::string path = target.GetPath() + ".xml";
    if (FAILED(target.ExportXmlFile(path.c_str()))) {
        const std::string& why = target.GetExchangeMessage();
        Throw(ResId::IDS_ERROR, "Cannot write " + path + (why.empty() ? std::string() : ": " + why));
    }
}

void CommandExportCSVMetadata::Execute(CImiPtr<CImiImage>& image)
{
    CImiImage& target = ImageOf(image);
    std::string message;
    if (!WriteBatchTextFile(target.GetPath() + ".txt", target.GetMetadata().Get(), message)) {
        Throw(ResId::IDS_ERROR, message);
    }
}

void CommandExportExcelMetadata::Execute(CImiPtr<CImiImage>& image)
{
    CImiImage& target = ImageOf(image);
    // Failures are shown, and the job goes on without success.
    ExportBatchExcel(target.GetPath() + ".xls", target.GetMetadata().Get());
}

void CommandImportXMLMetadata::Execute(CImiPtr<CImiImage>& image)
{
    CImiImage& target = ImageOf(image);
    const HRESULT hr = target.ImportXmlFile(importPath.c_str());
    if (FAILED(hr)) {
        // A folder, FIFO or device is named with the reason; other failures
        // keep the bare text.
        Throw(ResId::IDS_CANNOT_IMPORT_XML, hr == E_NOT_REGULAR_FILE ? target.GetExchangeMessage() : "");
    }
    SaveImageInPlace(image);
}

void CommandImportCSVMetadata::Execute(CImiPtr<CImiImage>& image)
{
    CImiMetadata copy = CopyOfSet(ImageOf(image));
    TagTextPairs pairs;
    std::string message;
    if (!ReadBatchTextFile(importPath, pairs, message)) {
        Throw(ResId::IDS_CANNOT_OPEN_FILE, importPath);
    }
    SetPairs(copy, pairs);
    ApplyAndSaveImageInPlace(image, &copy);
}

void CommandImportExcelMetadata::Execute(CImiPtr<CImiImage>& image)
{
    CImiMetadata copy = CopyOfSet(ImageOf(image));
    TagTextPairs pairs;
    if (!ImportBatchExcel(importPath, pairs)) {
        // Shown; the job goes on without success, the image as it was.
        return;
    }
    SetPairs(copy, pairs);
    ApplyAndSaveImageInPlace(image, &copy);
}

HRESULT CommandStartUpFolder::SaveToRegistry()
{
    CSettingsKey key;
    const HRESULT created = key.Create();
    if (FAILED(created)) {
        return created;
    }
    if (!folder.empty()) {
        key.SetStringValue("cwd", folder);
    }
    return key.Close();
}
