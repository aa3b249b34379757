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
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"

using namespace ZEVUza;

namespace {

// The families the batch exports, in this order.
constexpr TagGroupSelector kFamilies[] = {kFamilyFile, kFamilyExif, kFamilyIptc};

constexpr const char* kNoOdbc = "the ODBC environment cannot be set up";

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

std::string FirstOdbcError(COdbcDatabase& database)
{
    const std::string text = FirstDatabaseError(database);
    return text.empty() ? "no message from the driver" : text;
}

// One text with a detail, as the batch results put them together.
std::string WithDetail(unsigned id, const std::string& detail)
{
    return Exception(LoadResString(id), detail).GetText();
}

// Counts the rows of the sheet Zandrel; -1 when it cannot be read.
long CountRows(COdbcSystem& system, const std::string& workbook)
{
    COdbcDatabase database(&system);
    if (!database.Open(nullptr, ExcelConnectString(workbook, false), "", "", 0)) {
        return -1;
    }
    long rows = 0;
    {
        COdbcRecordset recordset(&database);
        if (!recordset.Open("SELECT * FROM [Zandrel$]", dbcForwardReadOnly, 0)) {
            return -1;
        }
        while (!recordset.IsEOF()) {
            ++rows;
            if (!recordset.MoveNext()) {
                return -1;
            }
        }
        recordset.Close();
    }
    database.Close();
    return rows;
}

} // namespace

TagTextPairs CollectBatchExportPairs(const CImiMetadata* metadata)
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
            if (!node->ValueToText(entry.Value(), text)) {
                continue;
            }
            pairs.emplace_back(CTagsRegistryServer::GetNodePath(node), std::move(text));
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

bool WriteBatchTextFile(const std::string& path, const CImiMetadata* metadata, std::string& reason)
{
    const HRESULT hr =
        WriteFileAtomically(path, FormatBatchText(CollectBatchExportPairs(metadata)), -1, AtomicLinks::Replace);
    if (FAILED(hr)) {
        reason = "Cannot write " + path + ": " + HResultText(hr);
        return false;
    }
    return true;
}

TagTextPairs ParseBatchText(const std::string& content)
{
    TagTextPairs pairs;
    for (ImportedValue& value : ParseTextExchange(content.substr(0, content.find('\0')))) {
        pairs.emplace_back(std::move(value.path), std::move(value.text));
    }
    return pairs;
}

bool ReadBatchTextFile(const std::string& path, TagTextPairs& pairs, std::string& reason)
{
    pairs.clear();
    std::string text;
    if (FAILED(ReadWholeFile(path, text, &reason))) {
        return false;
    }
    pairs = ParseBatchText(text);
    return true;
}

bool ExportBatchExcel(const std::string& workbook, const CImiMetadata* metadata, std::string& reason)
{
    const TagTextPairs pairs = CollectBatchExportPairs(metadata);

    if (::unlink(workbook.c_str()) != 0 && errno != ENOENT) {
        reason = WithDetail(ResId::IDS_ERROR, "Cannot delete the old " + workbook + ": " + FsUtil::ErrnoText(errno));
        return false;
    }
    PrepareOdbcDrivers();
    COdbcSystem system;
    if (!system.Init()) {
        reason = WithDetail(ResId::IDS_ERROR, "Cannot write " + workbook + ": " + kNoOdbc);
        return false;
    }
    bool written = true;
    std::string storeError;
    {
        COdbcDatabase database(&system);
        if (!database.Open(nullptr, ExcelConnectString(workbook, false), "", "", 0)) {
            // The driver says why: a folder that cannot be written, ...
            reason = WithDetail(ResId::IDS_ERROR, FirstOdbcError(database));
            return false;
        }
        if (!database.Execute("CREATE TABLE Zandrel (Tag TEXT, ValueOfTag TEXT)", dbcForwardReadOnly, 0)) {
            reason = WithDetail(ResId::IDS_EXCEL_TABLE_EXISTS, workbook + ": " + FirstOdbcError(database));
            return false;
        }
        for (const auto& [path, value] : pairs) {
            const std::string sql =
                "INSERT INTO Zandrel (Tag, ValueOfTag) VALUES ('" + path + "', '" + SqlText(value) + "')";
            if (!database.Execute(sql, dbcForwardReadOnly, 0)) {
                reason = WithDetail(ResId::IDS_ERROR, "Cannot write the row of " + path + " into " + workbook + ": "
                                                          + FirstOdbcError(database));
                written = false;
                break;
            }
        }
        // The workbook is stored when the connection closes; the driver's
        // reason for a failure there is kept.
        database.GetErrors()->Clear();
        database.Close();
        if (database.GetErrors()->GetCount() > 0) {
            storeError = FirstOdbcError(database);
        }
    }
    if (!written) {
        return false;
    }
    // Read it back.
    if (CountRows(system, workbook) != static_cast<long>(pairs.size())) {
        reason = WithDetail(ResId::IDS_ERROR, "The workbook " + workbook + " was not stored whole"
                                                  + (storeError.empty() ? std::string() : ": " + storeError));
        return false;
    }
    system.Free();
    return true;
}

namespace {

bool ImportBatchExcelUnguarded(const std::string& workbook, TagTextPairs& pairs, std::string& reason)
{
    pairs.clear();
    // The workbook is read as the other import files are (the driver would
    // take a missing workbook for a new, empty one, and wait on a FIFO).
    const std::string cannotOpen = workbook + LoadResString(ResId::IDS_CANNOT_BE_OPENED);
    std::string why;
    if (FAILED(CheckReadableFile(workbook, &why))) {
        reason = Exception(cannotOpen, why).GetText();
        return false;
    }
    PrepareOdbcDrivers();
    COdbcSystem system;
    if (!system.Init()) {
        reason = Exception(cannotOpen, kNoOdbc).GetText();
        return false;
    }
    COdbcDatabase database(&system);
    if (!database.Open(nullptr, ExcelConnectString(workbook, false), "", "", 0)) {
        reason = Exception(cannotOpen, FirstOdbcError(database)).GetText();
        return false;
    }
    COdbcRecordset recordset(&database);
    if (!recordset.Open("SELECT * FROM [Zandrel$]", dbcForwardReadOnly, 0)) {
        reason = Exception(LoadResString(ResId::IDS_BAD_FILE_FORMAT) + workbook, FirstOdbcError(database)).GetText();
        return false;
    }
    bool read = true;
    while (!recordset.IsEOF()) {
        std::string path;
        std::string value;
        // A cell that gives no text leaves its part empty.
        recordset.GetFieldString(0, path);
        recordset.GetFieldString(1, value);
        if (Contains(path, "/Exif/") || Contains(path, "/Iptc/")) {
            pairs.emplace_back(std::move(path), std::move(value));
        }
        if (!recordset.MoveNext()) {
            read = false;
            break;
        }
    }
    recordset.Close();
    if (!read) {
        reason = WithDetail(ResId::IDS_ERROR, "Cannot read the rows of " + workbook + ": " + FirstOdbcError(database));
        pairs.clear();
    }
    database.Close();
    system.Free();
    return read;
}

} // namespace

bool ImportBatchExcel(const std::string& workbook, TagTextPairs& pairs, std::string& reason)
{
    // A workbook that exhausts memory, or any other failure thrown below, is a
    // failed import, never the end of the job.
    try {
        return ImportBatchExcelUnguarded(workbook, pairs, reason);
    } catch (const std::exception& e) {
        pairs.clear();
        reason = WithDetail(ResId::IDS_ERROR, "Cannot read " + workbook + ": " + e.what());
        return false;
    }
}
