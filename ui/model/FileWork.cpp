#include "ui/model/FileWork.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <optional>

#include "metadata/BlockWork.h"
#include "metadata/ImiImage.h"
#include "metadata/ImiResults.h"
#include "metadata/ImiThumbnail.h"
#include "platform/picture/Picture.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

using namespace ZEVUza;

namespace FileWork {

namespace {

// Gives an image without thumbnail one built from its picture: the long side
// kLongSide pixels, the picture's proportions kept. A JPEG is decoded at the
// smallest scale that still covers that size. Nothing when the picture does
// not decode.
void AddBuiltThumbnail(CImiImage& image)
{
    if (image.GetThumbnail()) {
        return;
    }
    const CImiMemFileIo& io = image.GetIo();
    CPicture picture;
    if (io.GetData() == nullptr
        || !picture.DecodeScaled(io.GetData(), static_cast<std::size_t>(io.GetSize()), PictureFormat::Detect,
                                 CImiThumbnail::kLongSide, CImiThumbnail::kLongSide)
        || !picture.IsValid()) {
        return;
    }
    const CImiPtr<CImiThumbnail> thumbnail = new CImiThumbnailCompressed;
    if (thumbnail->CreateFromImage(picture)) {
        image.SetThumbnail(thumbnail);
    }
}

HRESULT Export(CImiImage& image, int code, const StepSettings& settings, std::string& exportPath)
{
    const std::string path = image.GetPath();
    switch (code) {
    case kExportXml:
        exportPath = path + ".xml";
        return settings.useTemplate ? image.ExportXmlTemplateFile(exportPath.c_str(), settings.templateKeys)
                                    : image.ExportXmlFile(exportPath.c_str());
    case kExportExcel:
        exportPath = path + ".xls";
        return settings.useTemplate
                   ? image.ExportExcelTemplateFile(exportPath.c_str(), settings.excelWide, settings.templateKeys)
                   : image.ExportExcelFile(exportPath.c_str(), settings.excelWide);
    default:
        exportPath = path + ".txt";
        return settings.useTemplate ? image.ExportTextTemplateFile(exportPath.c_str(), settings.templateKeys)
                                    : image.ExportTextFile(exportPath.c_str());
    }
}

HRESULT Import(CImiImage& image, int code, const std::string& importPath)
{
    switch (code) {
    case kImportXml:
        return image.ImportXmlFile(importPath.c_str());
    case kImportExcel:
        return image.ImportExcelFile(importPath.c_str());
    default:
        return image.ImportTextFile(importPath.c_str());
    }
}

BlockWork BlockWorkOf(int code)
{
    switch (code) {
    case kClearExif:
        return BlockWork::ClearExif;
    case kClearIptc:
        return BlockWork::ClearIptc;
    case kClearXmp:
        return BlockWork::ClearXmp;
    case kClearAll:
        return BlockWork::ClearAll;
    case kCopyExifToXmp:
        return BlockWork::CopyExifToXmp;
    case kCopyXmpToExif:
        return BlockWork::CopyXmpToExif;
    case kCopyIptcToXmp:
        return BlockWork::CopyIptcToXmp;
    default:
        return BlockWork::CopyXmpToIptc;
    }
}

// Code 1's change of the image in memory. False when the edit finds nothing
// to change in the file.
bool Edit(CImiImage& image, const StepSettings& settings)
{
    CImiPtr<CImiMetadata> metadata = image.GetMetadata();
    if (!metadata) {
        metadata = CImiMetadata::CreateInstance();
        image.SetMetadata(metadata);
    }
    if (settings.editedValue) {
        metadata->SetAllModified(false);
        if (!ValueEditing::ApplyEditedValue(*metadata, *settings.editedValue, image.GetPath())) {
            return false;
        }
    } else if (settings.changes) {
        metadata->ApplyChanges(*settings.changes);
    }
    if (settings.createThumbnail) {
        AddBuiltThumbnail(image);
    }
    return true;
}

// The exchange layer's explanation of a failure, else the result's text.
std::string ExchangeFailure(const CImiImage& image, HRESULT hr)
{
    return image.GetLastErrorText().empty() ? ResultText(hr) : image.GetLastErrorText();
}

void DoStep(const std::string& path, int code, const StepSettings& settings, CImiPtr<CImiImage>& image,
            StepOutcome& out)
{
    // 1. Open the file and read its metadata; another writer of a file this
    // run may rewrite is waited for.
    const HRESULT hr = OpenImageForWork(path, !IsExport(code), image, code == kClearAll);
    if (FAILED(hr)) {
        out.hr = hr;
        out.message = ResultText(hr);
        // A file system that takes no more work fails every later file too.
        out.stopsRun = SafeReplace::FileSystemGone(hr);
        return;
    }
    out.opened = true;
    std::optional<BlockWork> work;

    // 2. Exports: a file beside the image, the image left alone. A file
    // system that takes no file stops the run as it stops a rewrite.
    if (IsExport(code)) {
        out.hr = Export(*image, code, settings, out.exportPath);
        if (FAILED(out.hr)) {
            out.message = out.exportPath + ": " + ExchangeFailure(*image, out.hr);
            SafeReplace::Result failed;
            failed.hr = out.hr;
            failed.step = SafeReplace::Step::Write;
            out.stopsRun = SafeReplace::FailsEveryLaterFile(failed);
        } else if (!image->m_importRefusals.empty()) {
            // The values the export's file cannot carry: named on the file's
            // line and counted, as an import's values not set are.
            out.refusals = image->m_importRefusals;
            out.message = RefusalsText(out.refusals);
        }
        return;
    }
    // 3. Imports change the set; a failed one leaves the file alone. The
    // same import file fails the same way over every later image.
    if (IsImport(code)) {
        image->m_refusedPaths.clear();
        image->m_importRefusals.clear();
        out.hr = Import(*image, code, settings.importPath);
        out.refused = image->m_refusedPaths;
        out.refusals = image->m_importRefusals;
        if (FAILED(out.hr)) {
            out.message = settings.importPath + ": " + ExchangeFailure(*image, out.hr);
            out.stopsRun = true;
            return;
        }
    } else if (code == kEditMetadata) {
        if (!Edit(*image, settings)) {
            out.unchanged = true;
            return;
        }
    } else if (IsChange(code)) {
        // What a clear or copy may do to this file is the metadata layer's
        // rule, the batch's too.
        work = BlockWorkOf(code);
        if (!DoBlockWork(*image, *work, out.message)) {
            out.hr = E_IMI_WRITE_NOT_SUPPORTED;
            out.refusedByRule = true;
            return;
        }
    } else {
        out.hr = E_INVALIDARG;
        out.message = FormatResString(ResId::IDS_UNKNOWN_WORK, {std::to_string(code)});
        return;
    }
    // 4. The rewrite.
    if (!settings.rewrite) {
        out.hr = E_UNEXPECTED;
        out.message = FormatResString(ResId::IDS_NO_WAY_TO_WRITE, {path});
        return;
    }
    SafeReplace::Verifier verify;
    if (work && IsClear(*work)) {
        verify = [cleared = *work](const std::string& written, std::string& message) {
            return VerifyBlockWork(cleared, written, message);
        };
    }
    const SafeReplace::Result written = settings.rewrite(*image, verify);
    out.hr = written.hr;
    out.stopsRun = SafeReplace::FailsEveryLaterFile(written);
    // A write that would change no value wrote nothing (metadata/ImageSave.h).
    out.unchanged = written.unchanged;
    out.message = written.message;
    out.leftovers = written.leftovers;
    // A new file that a power cut may still take back (its folder could not
    // be flushed) is not written as asked: the file's line says why. An
    // import that could not set every value of its file did not do all that
    // was asked, whatever it wrote: the file's line names each value and
    // why (the file itself is counted as what its rewrite came to).
    if (written.Succeeded() && FAILED(written.folderFlush)) {
        out.hr = written.folderFlush;
        out.message = written.warning;
    } else if (SUCCEEDED(out.hr) && !out.refusals.empty()) {
        out.message = RefusalsText(out.refusals);
    }
}

std::string Text(unsigned id)
{
    return LoadResString(id);
}

} // namespace

HRESULT OpenImageForWork(const std::string& path, bool forWriting, CImiPtr<CImiImage>& image, bool clearsEveryBlock)
{
    image = new CImiImage;
    if (clearsEveryBlock) {
        image->SetClearsEveryBlock();
    }
    HRESULT hr = forWriting ? image->OpenForWriting(path.c_str()) : image->Open(path.c_str());
    if (SUCCEEDED(hr)) {
        hr = image->ReadMetadata();
    }
    if (FAILED(hr)) {
        image->Close();
        image.Release();
    }
    return hr;
}

CImiPtr<CImiMetadata> MarkedEntriesOf(const CImiMetadata& edit)
{
    CImiPtr<CImiMetadata> changes = CImiMetadata::CreateInstance();
    for (CImiMetadata::POSITION pos = edit.GetFirstItem(kAnyEntry); pos != nullptr; edit.GetNextItem(pos, kAnyEntry)) {
        if (edit.GetAt(pos).IsModified()) {
            changes->AppendItem(edit.GetAt(pos));
        }
    }
    return changes;
}

bool IsExport(int code)
{
    return code == kExportXml || code == kExportExcel || code == kExportCsv;
}

bool IsImport(int code)
{
    return code == kImportXml || code == kImportExcel || code == kImportCsv;
}

bool IsChange(int code)
{
    static constexpr int kChanges[] = {kEditMetadata,  kClearExif,     kClearIptc,     kClearXmp,     kClearAll,
                                       kCopyExifToXmp, kCopyXmpToExif, kCopyIptcToXmp, kCopyXmpToIptc};
    return std::find(std::begin(kChanges), std::end(kChanges), code) != std::end(kChanges);
}

StepOutcome RunFileStep(const std::string& path, int code, const StepSettings& settings)
{
    StepOutcome out;
    CImiPtr<CImiImage> image;
    try {
        DoStep(path, code, settings, image, out);
    } catch (const std::exception& e) {
        out.hr = E_FAIL;
        out.message = path + ": " + e.what();
        out.stopsRun = true;
    } catch (...) {
        out.hr = E_FAIL;
        out.message = path + ": " + ResultText(E_FAIL);
        out.stopsRun = true;
    }
    if (image) {
        image->Close();
    }
    return out;
}

std::string SuccessText(int code, bool oneFileExchange, const std::vector<std::string>& uneditable,
                        const RunCount& count)
{
    if (IsExport(code)) {
        if (oneFileExchange) {
            return Text(ResId::IDS_EXPORT_DONE_ONE_FILE) + "\r\n";
        }
        return Text(ResId::IDS_EXPORT_DONE_SEPARATE) + "\r\n" + Text(ResId::IDS_EXPORT_DONE_SEPARATE_2);
    }
    unsigned id = 0;
    switch (code) {
    case kEditMetadata:
        id = ResId::IDS_EDIT_DONE;
        break;
    case kClearExif:
        id = ResId::IDS_DELETE_EXIF_DONE;
        break;
    case kClearIptc:
        id = ResId::IDS_DELETE_IPTC_DONE;
        break;
    case kClearXmp:
        id = ResId::IDS_DELETE_XMP_DONE;
        break;
    case kClearAll:
        id = ResId::IDS_DELETE_ALL_DONE;
        break;
    case kCopyExifToXmp:
        id = ResId::IDS_COPY_EXIF_TO_XMP_DONE;
        break;
    case kCopyXmpToExif:
        id = ResId::IDS_COPY_XMP_TO_EXIF_DONE;
        break;
    case kCopyIptcToXmp:
        id = ResId::IDS_COPY_IPTC_TO_XMP_DONE;
        break;
    case kCopyXmpToIptc:
        id = ResId::IDS_COPY_XMP_TO_IPTC_DONE;
        break;
    case kImportXml:
    case kImportExcel:
    case kImportCsv:
        id = ResId::IDS_IMPORT_DONE;
        break;
    default:
        return {};
    }
    // The clears reached what was asked also where there was nothing to clear.
    const bool fills = code == kEditMetadata || (code >= kCopyExifToXmp && code <= kCopyXmpToIptc) || IsImport(code);
    if (fills && count.written == 0 && count.notWritten == 0 && count.unchanged > 0) {
        id = ResId::IDS_RUN_NOTHING_CHANGED;
    }
    std::string text = Text(id) + "\r\n";
    if (code == kImportExcel || code == kImportCsv) {
        for (const std::string& name : uneditable) {
            text += "\r\n" + Text(ResId::IDS_TAG_NOT_EDITABLE) + name + Text(ResId::IDS_TAG_NOT_EDITABLE_END);
        }
    }
    return text;
}

std::string FailureText(HRESULT result, const std::string& importPath, const std::string& message)
{
    std::string text;
    switch (static_cast<std::uint32_t>(result)) {
    case static_cast<std::uint32_t>(E_IMI_WRITE_NOT_SUPPORTED):
        text = Text(ResId::IDS_NOT_SUPPORTED);
        break;
    case static_cast<std::uint32_t>(E_IMI_BAD_FORMAT):
        text = Text(ResId::IDS_BAD_FILE_FORMAT) + importPath;
        break;
    case static_cast<std::uint32_t>(E_IMI_FILE_OPEN_FAILED):
        text = Text(ResId::IDS_CANNOT_BE_OPENED);
        break;
    case static_cast<std::uint32_t>(E_IMI_FILE_LOCKED):
        text = Text(ResId::IDS_FILE_LOCKED) + importPath + Text(ResId::IDS_FILE_LOCKED_END);
        break;
    default:
        text = message.empty() ? ResultText(result) : message;
        break;
    }
    const std::string format = Text(ResId::IDS_ERROR_CODE);
    char head[64] = {};
    std::snprintf(head, sizeof head, format.c_str(), static_cast<unsigned>(result));
    return head + text + "\r\n";
}

std::string RefusalsText(const std::vector<ImportRefusal>& refusals)
{
    std::string text = FormatResString(ResId::IDS_VALUES_NOT_WRITTEN, {std::to_string(refusals.size())});
    for (const ImportRefusal& refusal : refusals) {
        text += "\r\n" + ImportRefusalText(refusal);
    }
    return text;
}

std::string StoppedText()
{
    return Text(ResId::IDS_WORK_STOPPED) + "\r\n";
}

std::string CountText(const RunCount& count)
{
    // "из 1 файла", "из 21 файла"; "из 2 файлов", "из 11 файлов".
    const bool one = count.all % 10 == 1 && count.all % 100 != 11;
    std::string text = FormatResString(one ? ResId::IDS_RUN_COUNT_ONE : ResId::IDS_RUN_COUNT_MANY,
                                       {std::to_string(count.written), std::to_string(count.all)});
    if (count.unchanged > 0) {
        text += FormatResString(ResId::IDS_RUN_COUNT_UNCHANGED, {std::to_string(count.unchanged)});
    }
    const int notReached = count.all - count.written - count.unchanged - count.notWritten;
    if (notReached > 0) {
        text += FormatResString(ResId::IDS_RUN_COUNT_NOT_REACHED, {std::to_string(notReached)});
    }
    if (count.notWritten > 0 || count.valuesNotSet == 0) {
        text += FormatResString(ResId::IDS_RUN_COUNT_NOT_WRITTEN, {std::to_string(count.notWritten)});
    }
    if (count.valuesNotSet > 0) {
        text += ", " + FormatResString(ResId::IDS_VALUES_NOT_WRITTEN, {std::to_string(count.valuesNotSet)});
    }
    return text + "\r\n";
}

std::string LeftoversText(const std::vector<std::string>& leftovers)
{
    std::string text;
    for (const std::string& leftover : leftovers) {
        text += Text(ResId::IDS_LOG_LEFTOVER) + leftover;
    }
    return text;
}

} // namespace FileWork
