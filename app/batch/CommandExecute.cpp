// The work of the batch commands on an image.
//
// One way of failing here: a helper answers whether it did its work and, when
// it did not, a reason (the image's own calls, which answer with a result and
// GetLastErrorText, are read the same way through ExchangeDone); only the
// command decides what becomes of the failure: Throw ends the job, Refuse
// leaves the file as it was and lets a folder job go on, messages.Show shows
// the reason and the job goes on without success.
#include "app/batch/Command.h"

#include "app/batch/ApexConvert.h"
#include "app/batch/BatchMessages.h"
#include "app/batch/BatchExchange.h"
#include "app/batch/BatchSave.h"
#include "app/batch/DateShift.h"
#include "app/batch/Exception.h"
#include "metadata/BlockWork.h"
#include "metadata/ImageSave.h"
#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiImage.h"
#include "metadata/ImiMetadata.h"
#include "metadata/ImiVarDate.h"
#include "metadata/TagsRegistry.h"
#include "platform/Settings.h"
#include "platform/StopRequest.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

#include <regex>

using namespace ZEVUza;

namespace {

[[noreturn]] void Throw(unsigned id, const std::string& detail)
{
    throw Exception(LoadResString(id), detail);
}

CImiImage& ImageOf(CImiPtr<CImiImage>& image)
{
    if (!image) {
        Throw(ResId::IDS_ERROR, LoadResString(ResId::IDS_BATCH_NO_IMAGE));
    }
    return *image;
}

// A copy of the image's set with every modified flag clear: a command flags
// only the entries whose values it changes, and the batch save writes only
// those.
CImiMetadata CopyOfSet(CImiImage& image)
{
    const CImiPtr<CImiMetadata> metadata = image.GetMetadata();
    CImiMetadata copy = metadata ? CImiMetadata(*metadata) : CImiMetadata();
    copy.SetAllModified(false);
    return copy;
}

// Whether the tag holds a date and time (its parser reads a date as one).
bool IsDateTag(TagKey key)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    const CTagsRegNodeTag* node = server != nullptr ? server->FindTagNode(key) : nullptr;
    CImiVarPtr parsed;
    return node != nullptr && node->TextToValue(parsed, "2000:01:01 00:00:00")
           && IsExactClass<CImiVarExifDateTime>(parsed.Get());
}

// The detail of a value the tag does not take: the value and the form the
// tag takes ("3.9: ожидается целое число от 0 до 65535"), or the value alone
// for a tag without such a form.
std::string RefusedValue(TagKey key, const std::string& value)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    const CTagsRegNodeTag* tag = server != nullptr ? server->FindTagNode(key) : nullptr;
    const std::string form = tag != nullptr ? TagValueForm(*tag) : std::string();
    return form.empty() ? value : FormatResString(ResId::IDS_BATCH_VALUE_FORM, {value, form});
}

// Whether a text has the form of a date shift ("+ 0 / 01:00:00"), whatever
// its numbers.
bool IsShiftForm(const std::string& text)
{
    static const std::regex shift(R"(\s*[+-]\s*\d+\s*/\s*\d+:\d+:\d+\s*)");
    return std::regex_match(text, shift);
}

[[noreturn]] void Refuse(unsigned id, const std::string& detail)
{
    throw FileRefused{Exception(LoadResString(id), detail)};
}

// The answer of one of the image's exchange calls as a batch helper gives it:
// false on failure, with the image's own text for it as the reason, or else
// `file` and the result's text.
bool ExchangeDone(HRESULT hr, const CImiImage& image, const std::string& file, std::string& reason)
{
    if (SUCCEEDED(hr)) {
        return true;
    }
    reason = image.GetLastErrorText().empty() ? file + ": " + ResultText(hr) : image.GetLastErrorText();
    return false;
}

// Sets one value of the tag edit in the copy. A value for a repeatable Iptc
// dataset is added after the dataset's values (which are flagged with it, so
// that the merge keeps each of them in its place); a value for any other tag
// replaces the tag's value unless the entry holds it already
// (HoldsParsedValue, the imports' test: the stored bytes, never a display
// text). False when the registry has no such tag or the text does not parse.
bool SetEditedValue(CImiMetadata& copy, TagKey key, const std::string& text)
{
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    const CTagsRegNodeTag* tag = server != nullptr ? server->FindTagNode(key) : nullptr;
    CImiVarPtr value;
    if (tag == nullptr || !ParseExchangeText(*tag, text, value)) {
        return false;
    }
    const bool repeatable = FamilyOfKey(key) == kFamilyIptc && (tag->GetFlags() & tfRepeatable) != 0;
    for (CImiMetadata::POSITION pos = copy.FindItem(key); pos != nullptr; pos = copy.FindItem(key, pos)) {
        CImiMetadataEntry& entry = copy.GetAt(pos);
        if (repeatable) {
            entry.SetModified(true);
            continue;
        }
        if (entry.IsModified()) {
            continue;
        }
        // The entry holds the value already (also an old Latin-1 text given
        // as it reads): nothing changes.
        if (HoldsParsedValue(*tag, entry.Value(), value, text)) {
            return true;
        }
        break;
    }
    return copy.SetValue(key, value);
}

// What an import could not set in one image it wrote all the same, shown
// (and counted: the job does not succeed): the image, the import file and
// how many, then one line per entry with its line in the file where it has
// one and why. With `head` IDS_EXPORT_LEFT_OUT_HEAD: the values an export
// left out of its file.
void ShowRefusals(BatchMessageSink& messages, const std::string& image, const std::string& importPath,
                  const std::vector<ImportRefusal>& refusals, unsigned head = ResId::IDS_IMPORT_REFUSED_HEAD)
{
    std::string text = FormatResString(head, {image, importPath, std::to_string(refusals.size())});
    for (const ImportRefusal& refusal : refusals) {
        text += '\n';
        text += ImportRefusalText(refusal);
    }
    messages.ShowValuesNotSet(text);
}

} // namespace

const ParsedImport& ImportFileOnce::Get()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_read) {
        // A read stopped by a stop request (StopRequest::Stopped, thrown
        // through) leaves the file unread.
        auto parsed = std::make_shared<ParsedImport>();
        std::string message;
        if (m_form == Form::Workbook) {
            // The workbook's failures have whole texts of their own.
            Exception refusal("", "");
            if (!ReadBatchExcel(m_path, *parsed, refusal)) {
                m_error = std::make_unique<Exception>(refusal);
            }
        } else {
            const HRESULT hr = m_form == Form::Xml ? ReadXmlImport(m_path, *parsed, message)
                                                   : ReadTextImport(m_path, *parsed, message);
            if (FAILED(hr)) {
                // The XML import's own text for every failure, as before; the
                // text file's says whether it could not be read or is not of
                // its form.
                const unsigned id = m_form == Form::Xml      ? ResId::IDS_CANNOT_IMPORT_XML
                                    : hr == E_IMI_BAD_FORMAT ? ResId::IDS_BAD_FILE_FORMAT
                                                             : ResId::IDS_CANNOT_OPEN_FILE;
                m_error = std::make_unique<Exception>(LoadResString(id), message.empty() ? m_path : message);
            }
        }
        if (!m_error) {
            m_plan = PlanImport(parsed->values);
            m_parsed = std::move(parsed);
        }
        m_read = true;
    }
    if (m_error) {
        throw *m_error;
    }
    return *m_parsed;
}

void CommandClearMetadata::Execute(CImiPtr<CImiImage>& image, BatchMessageSink& messages)
{
    // Camera raws are refused; a sidecar's packet is emptied (the rule both
    // modes follow, metadata/BlockWork.h).
    std::string reason;
    if (!DoBlockWork(ImageOf(image), BlockWork::ClearAll, reason)) {
        Refuse(ResId::IDS_ERROR, reason);
    }
    SaveImageInPlace(image, messages, [](const std::string& path, std::string& message) {
        return VerifyBlockWork(BlockWork::ClearAll, path, message);
    });
}

void CommandEditMetadata::Execute(CImiPtr<CImiImage>& image, BatchMessageSink& messages)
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
        if (!converted) {
            Throw(ResId::IDS_CANNOT_SET_VALUE, value);
        }
        // A date shift moves the file's own date.
        switch (ResolveDateShift(copy, KeyOfPath(path), text)) {
        case DateShiftResult::NoDate:
            Refuse(ResId::IDS_CANNOT_SET_VALUE,
                   FormatResString(ResId::IDS_BATCH_NO_DATE_TO_SHIFT, {ImageOf(image).GetPath(), path, value}));
        case DateShiftResult::OutOfRange:
            Refuse(ResId::IDS_CANNOT_SET_VALUE,
                   FormatResString(ResId::IDS_BATCH_DATE_OUT_OF_RANGE, {ImageOf(image).GetPath(), path, value}));
        case DateShiftResult::NotAShift:
        case DateShiftResult::Resolved:
            break;
        }
        if (!SetEditedValue(copy, KeyOfPath(path), text)) {
            // A date tag says what it takes.
            Throw(ResId::IDS_CANNOT_SET_VALUE, !IsDateTag(KeyOfPath(path)) ? RefusedValue(KeyOfPath(path), value)
                                               : IsShiftForm(value)
                                                   ? FormatResString(ResId::IDS_BATCH_SHIFT_RANGE, {value})
                                                   : FormatResString(ResId::IDS_BATCH_DATE_FORM, {value}));
        }
    }
    ApplyAndSaveImageInPlace(image, &copy, messages);
}

void CommandExportFile::ShowLeftOut(BatchMessageSink& messages, const std::string& image, const std::string& exportPath,
                                    const std::vector<ImportRefusal>& leftOut)
{
    if (leftOut.empty()) {
        return;
    }
    notWritten += leftOut.size();
    ShowRefusals(messages, image, exportPath, leftOut, ResId::IDS_EXPORT_LEFT_OUT_HEAD);
}

void CommandExportXMLMetadata::Execute(CImiPtr<CImiImage>& image, BatchMessageSink& messages)
{
    CImiImage& target = ImageOf(image);
    const std::string path = target.GetPath() + ".xml";
    std::string reason;
    if (!ExchangeDone(target.ExportXmlFile(path.c_str()), target, path, reason)) {
        Throw(ResId::IDS_ERROR, reason);
    }
    ShowLeftOut(messages, target.GetPath(), path, target.m_importRefusals);
}

void CommandExportCSVMetadata::Execute(CImiPtr<CImiImage>& image, BatchMessageSink& messages)
{
    CImiImage& target = ImageOf(image);
    const std::string path = target.GetPath() + ".txt";
    std::string reason;
    std::vector<ImportRefusal> leftOut;
    if (!WriteBatchTextFile(path, target.GetMetadata().Get(), reason, &leftOut)) {
        Throw(ResId::IDS_ERROR, reason);
    }
    ShowLeftOut(messages, target.GetPath(), path, leftOut);
}

void CommandExportExcelMetadata::Execute(CImiPtr<CImiImage>& image, BatchMessageSink& messages)
{
    CImiImage& target = ImageOf(image);
    const std::string path = target.GetPath() + ".xls";
    // A failure is shown, and the job goes on without success.
    std::string reason;
    std::vector<ImportRefusal> leftOut;
    if (!ExportBatchExcel(path, target.GetMetadata().Get(), reason, &leftOut)) {
        messages.Show(reason);
        return;
    }
    ShowLeftOut(messages, target.GetPath(), path, leftOut);
}

void CommandImportFile::Execute(CImiPtr<CImiImage>& image, BatchMessageSink& messages)
{
    // The file is read once per job; each image takes its values.
    const ParsedImport& parsed = source.Get();
    // The one apply of every import: only values that differ from the
    // image's are flagged, and the rows of a repeatable Iptc dataset become
    // its values. The entries not set (and those the file skipped) are
    // named beside the file, which is written with the others.
    CImiMetadata copy = CopyOfSet(ImageOf(image));
    std::vector<ImportRefusal> notSet;
    ApplyParsedImport(copy, parsed, source.Plan(), notSet);
    // Asked to stop while the values were applied: the image is left as it
    // was (StopRequest::Stopped; the apply itself throws it between lines).
    StopRequest::Look();
    const std::string imagePath = ImageOf(image).GetPath();
    ApplyAndSaveImageInPlace(image, &copy, messages);
    if (!notSet.empty()) {
        notWritten += notSet.size();
        ShowRefusals(messages, imagePath, source.Path(), notSet);
    }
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
