#include "app/batch/BatchExchange.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/batch/Exception.h"
#include "metadata/exchange/ImiExchange.h"
#include "metadata/ImiMetadata.h"
#include "metadata/odbc/Odbc.h"
#include "platform/AtomicFile.h"
#include "platform/FsUtil.h"
#include "platform/Utf.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

using namespace ZEVUza;

namespace {

// The families the batch exports, in this order.
constexpr TagGroupSelector kFamilies[] = {kFamilyFile, kFamilyExif, kFamilyIptc};

// One text with a detail, as the batch results put them together.
std::string WithDetail(unsigned id, const std::string& detail)
{
    return Exception(LoadResString(id), detail).GetText();
}

} // namespace

TagTextPairs CollectBatchExportPairs(const CImiMetadata* metadata, std::vector<ImportRefusal>* leftOut)
{
    TagTextPairs pairs;
    const CTagsRegistryServer* server = CTagsRegistryServer::GetServer();
    if (metadata == nullptr || server == nullptr) {
        return pairs;
    }
    for (TagGroupSelector family : kFamilies) {
        for (CImiMetadata::POSITION pos = metadata->GetFirstItem(family); pos != nullptr;
             metadata->GetNextItem(pos, family)) {
            const CImiMetadataEntry& entry = metadata->GetAt(pos);
            if (!entry.Value()) {
                continue;
            }
            const CTagsRegNodeTag* node = server->FindTagNode(entry.GetKey());
            if (node == nullptr || !node->IsExchanged()) {
                continue;
            }
            std::string text;
            const bool hasText = node->ValueToText(entry.Value(), text);
            // A value the file cannot carry is named, not cut or dropped.
            if (const unsigned why = ExportLeftOutReason(hasText, text, ExportForm::Text); why != 0) {
                if (leftOut != nullptr) {
                    leftOut->push_back({CTagsRegistryServer::GetNodePath(node), 0, LoadResString(why)});
                }
                continue;
            }
            // One reading of a text in every export: an older code page's
            // byte is taken as Latin-1, as the XML export takes it.
            pairs.emplace_back(CTagsRegistryServer::GetNodePath(node), Utf::ToValidUtf8(text));
        }
    }
    return pairs;
}

std::string FormatBatchText(const TagTextPairs& pairs)
{
    std::string text;
    for (const auto& [path, value] : pairs) {
        text += '"';
        text += path;
        text += "\", \"";
        text += QuoteTextValue(value);
        text += "\"\r\n";
    }
    return text;
}

bool WriteBatchTextFile(const std::string& path, const CImiMetadata* metadata, std::string& reason,
                        std::vector<ImportRefusal>* leftOut)
{
    const HRESULT hr = WriteFileAtomically(path, FormatBatchText(CollectBatchExportPairs(metadata, leftOut)), -1,
                                           AtomicLinks::Replace);
    if (FAILED(hr)) {
        reason = FormatResString(ResId::IDS_CANNOT_WRITE_FILE, {path, HResultText(hr)});
        return false;
    }
    return true;
}

bool ExportBatchExcel(const std::string& workbook, const CImiMetadata* metadata, std::string& reason,
                      std::vector<ImportRefusal>* leftOut)
{
    const TagTextPairs pairs = CollectBatchExportPairs(metadata, leftOut);
    // The workbook is made beside the old one and takes its place only when
    // it is complete and read back whole: a failure, or a stop, leaves the
    // old workbook as it was.
    CExcelWorkbookWriter writer;
    std::string why;
    if (FAILED(writer.Open(workbook, &why))) {
        reason = WithDetail(ResId::IDS_ERROR, why);
        return false;
    }
    if (!writer.Execute("CREATE TABLE Zandrel (Tag TEXT, ValueOfTag TEXT)", &why)) {
        reason = WithDetail(ResId::IDS_EXCEL_TABLE_EXISTS, workbook + ": " + why);
        return false;
    }
    for (const auto& [path, value] : pairs) {
        const std::string sql =
            "INSERT INTO Zandrel (Tag, ValueOfTag) VALUES ('" + path + "', '" + SqlText(value) + "')";
        if (!writer.Execute(sql, &why)) {
            reason = WithDetail(ResId::IDS_ERROR, FormatResString(ResId::IDS_CANNOT_WRITE_ROW, {path, workbook, why}));
            return false;
        }
    }
    if (FAILED(writer.Commit(&why, static_cast<long>(pairs.size())))) {
        reason = WithDetail(ResId::IDS_ERROR, workbook + ": " + why);
        return false;
    }
    return true;
}

bool ReadBatchExcel(const std::string& workbook, ParsedImport& parsed, Exception& refusal)
{
    std::string why;
    const HRESULT hr = ReadExcelImport(workbook, parsed, why);
    if (SUCCEEDED(hr)) {
        return true;
    }
    // A workbook that cannot be opened says so with the reason; one that is
    // not of its form (no sheet Zandrel, too large, rows that cannot be read,
    // nothing to import) is named with why.
    refusal = hr == E_IMI_BAD_FORMAT || hr == E_OUTOFMEMORY
                  ? Exception(LoadResString(ResId::IDS_BAD_FILE_FORMAT) + why, std::string())
                  : Exception(workbook + LoadResString(ResId::IDS_CANNOT_BE_OPENED), why);
    return false;
}
