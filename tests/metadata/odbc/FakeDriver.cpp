// A tiny ODBC driver for the tests, loaded by unixODBC like any other. It does
// what no real driver here does on demand:
//   "FAIL"          fails with ten diagnostic records, the first one longer than
//                   a diagnostic buffer and made of two-byte letters;
//   "SELECT MIXED"  two rows of a NUMERIC column whose text is longer than its
//                   precision, a LONGVARCHAR without a size, a VARCHAR and an
//                   INTEGER;
//   "SELECT TIGHT"  one VARCHAR column described smaller than its value;
//   "SELECT TWO"    two results of one VARCHAR column.
// Like the strictest drivers it offers no SQLGetData extensions: SQLGetData
// refuses bound columns and columns before the last one it read.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One diagnostic record. Each handle keeps its records in the order they were posted, and
// SQLGetDiagRec and SQLGetDiagField number them from 1.
struct Diag {
    std::string state;
    SQLINTEGER native;
    std::string message;
};

// The common part of every handle this driver allocates. Environment and connection handles are a
// plain Handle and statements are a Stmt, so the diagnostic functions can read any handle as a
// Handle.
struct Handle {
    SQLSMALLINT type;
    std::vector<Diag> diags;
};

// The size is what SQLDescribeCol reports as the column size. The rows' values are free to be
// longer, as in SELECT TIGHT and the NUMERIC column of SELECT MIXED.
struct Column {
    std::string name;
    SQLSMALLINT type;
    SQLULEN size;
};

// A null target means the column is unbound. SQLFetch skips unbound columns, and SQLGetData
// accepts only unbound columns.
struct Binding {
    SQLSMALLINT cType = 0;
    SQLPOINTER target = nullptr;
    SQLLEN length = 0;
    SQLLEN* indicator = nullptr;
};

struct Stmt : Handle {
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<std::string>> nextRows; // the second result, if any
    std::vector<Binding> bindings;
    long row = -1; // current row, -1 before the first
    // The 1-based number of the column SQLGetData last accepted, reset to 0 by each successful
    // SQLFetch. A call for a lower number is refused; a call for the same number reads on in that
    // column.
    int lastGetData = 0;
    // For each column of the current row, the number of bytes earlier SQLGetData calls have
    // already delivered, so the next call continues from there.
    std::vector<std::size_t> offsets;
    // Set once SQLGetData has delivered a column's last bytes; any later call for that column
    // returns SQL_NO_DATA until the next fetch.
    std::vector<bool> done;
};

// Appends a record. The functions that clear diags do it on entry, so their records describe only
// their own call.
void Post(Handle* handle, const char* state, const std::string& message, SQLINTEGER native = 0)
{
    handle->diags.push_back({state, native, message});
}

// Writes text as a null-terminated string of at most length bytes and reports the full length in
// outLength. It posts no record. The cut is by bytes, so a multibyte letter can be split.
SQLRETURN Copy(const std::string& text, SQLCHAR* out, SQLSMALLINT length, SQLSMALLINT* outLength)
{
    if (outLength != nullptr) {
        *outLength = static_cast<SQLSMALLINT>(text.size());
    }
    if (out != nullptr && length > 0) {
        // One byte is kept for the terminator: "03.00" into a 5-byte buffer gives "03.0".
        const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(length - 1));
        std::memcpy(out, text.data(), n);
        out[n] = 0;
    }
    // The result is SQL_SUCCESS_WITH_INFO whenever the text plus its terminator does not fit. With
    // length 6 and "03.00" it is SQL_SUCCESS; with length 0 it is SQL_SUCCESS_WITH_INFO even for
    // empty text.
    return text.size() >= static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)) ? SQL_SUCCESS_WITH_INFO
                                                                                     : SQL_SUCCESS;
}

// Puts `value` from `offset` on into a C buffer; returns SQL_SUCCESS_WITH_INFO when cut.
SQLRETURN Convert(Handle* handle, const std::string& value, std::size_t& offset, SQLSMALLINT cType, SQLPOINTER target,
                  SQLLEN length, SQLLEN* indicator)
{
    // Integers are parsed from the whole text with atol, so "42" gives 42 and "-7" gives -7.
    // Moving offset to the end counts the value as fully read, so SQLGetData marks it done.
    if (cType == SQL_C_LONG || cType == SQL_C_SLONG) {
        *static_cast<SQLINTEGER*>(target) = static_cast<SQLINTEGER>(std::atol(value.c_str()));
        if (indicator != nullptr) {
            *indicator = sizeof(SQLINTEGER);
        }
        offset = value.size();
        return SQL_SUCCESS;
    }
    // Only character and long integer targets are served. Any other C type gets 07006 and nothing
    // is written.
    if (cType != SQL_C_CHAR) {
        Post(handle, "07006", "[Fake]restricted data type attribute violation");
        return SQL_ERROR;
    }
    // rest is the number of bytes not yet delivered. The indicator reports rest rather than the
    // full length, so a continued read shows what is still left.
    const std::size_t rest = value.size() - offset;
    if (indicator != nullptr) {
        *indicator = static_cast<SQLLEN>(rest);
    }
    // With no room even for a terminator, nothing is written, no 01004 is posted and offset stays
    // put, so a repeated call returns the same result.
    if (length <= 0) {
        return rest == 0 ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    }
    // Example: "toolong" with a 4-byte buffer. The first call writes "too", sets indicator 7 and
    // posts 01004. The second writes "lon" with indicator 4. The third writes "g" with indicator 1
    // and returns SQL_SUCCESS.
    const std::size_t n = std::min(rest, static_cast<std::size_t>(length - 1));
    std::memcpy(target, value.data() + offset, n);
    static_cast<char*>(target)[n] = 0;
    offset += n;
    if (n < rest) {
        Post(handle, "01004", "[Fake]string data, right truncated");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

} // namespace

extern "C" {

// Statements start with no result and with row -1; every other handle type gets a plain Handle.
// The parent handle is ignored.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE, SQLHANDLE* out)
{
    if (type == SQL_HANDLE_STMT) {
        *out = new Stmt{{type, {}}, {}, {}, {}, {}, -1, 0, {}, {}};
    } else {
        *out = new Handle{type, {}};
    }
    return SQL_SUCCESS;
}

// The type must match the one the handle was allocated with, so that delete runs on the class that
// new created.
SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    if (type == SQL_HANDLE_STMT) {
        delete static_cast<Stmt*>(handle);
    } else {
        delete static_cast<Handle*>(handle);
    }
    return SQL_SUCCESS;
}

// The environment, connection and statement attributes set here are accepted and dropped; nothing
// reads them later.
SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    return SQL_SUCCESS;
}

// Only SQL_ATTR_ROW_NUMBER is answered, as row + 1. That is 0 before the first fetch and 1 on the
// first row; after SQL_NO_DATA on the two-row MIXED result it is 3.
SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER*)
{
    auto* stmt = static_cast<Stmt*>(handle);
    stmt->diags.clear();
    if (attribute == SQL_ATTR_ROW_NUMBER) {
        *static_cast<SQLULEN*>(value) = static_cast<SQLULEN>(stmt->row + 1);
        return SQL_SUCCESS;
    }
    Post(stmt, "HY092", "[Fake]invalid attribute");
    return SQL_ERROR;
}

// Any connect string succeeds and is echoed back unchanged as the completed string. Copy's
// truncation result is dropped, so the call returns SQL_SUCCESS even when the echo is cut.
SQLRETURN SQL_API SQLDriverConnect(SQLHDBC handle, SQLHWND, SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                                   SQLSMALLINT outMax, SQLSMALLINT* outLength, SQLUSMALLINT)
{
    static_cast<Handle*>(handle)->diags.clear();
    const std::string text = inLength == SQL_NTS ? std::string(reinterpret_cast<char*>(in))
                                                 : std::string(reinterpret_cast<char*>(in), inLength);
    Copy(text, out, outMax, outLength);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC)
{
    return SQL_SUCCESS;
}
SQLRETURN SQL_API SQLEndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT)
{
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC handle, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT length,
                             SQLSMALLINT* outLength)
{
    auto* dbc = static_cast<Handle*>(handle);
    dbc->diags.clear();
    switch (type) {
    case SQL_DRIVER_ODBC_VER:
        return Copy("03.00", static_cast<SQLCHAR*>(value), length, outLength);
    // Reporting no extensions matches the refusals SQLGetData makes for bound and out-of-order
    // columns.
    case SQL_GETDATA_EXTENSIONS:
        *static_cast<SQLUINTEGER*>(value) = 0;
        return SQL_SUCCESS;
    case SQL_SCROLL_OPTIONS:
        *static_cast<SQLUINTEGER*>(value) = SQL_SO_FORWARD_ONLY;
        return SQL_SUCCESS;
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
        // Without this answer unixODBC puts its cursor library in between,
        // which refuses SQLGetData on forward-only cursors.
        *static_cast<SQLUINTEGER*>(value) = SQL_CA1_NEXT | SQL_CA1_ABSOLUTE;
        return SQL_SUCCESS;
    // Cursors are reported as kept across commit and rollback. SQLEndTran touches no statement
    // state, so that holds.
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
        *static_cast<SQLUSMALLINT*>(value) = SQL_CB_PRESERVE;
        return SQL_SUCCESS;
    default:
        Post(dbc, "HY096", "[Fake]information type out of range");
        return SQL_ERROR;
    }
}

// Matches the whole statement text exactly, case and spacing included. Any other text leaves the
// result empty and gets 42000, and after that SQLFetch reports 24000.
SQLRETURN SQL_API SQLExecDirect(SQLHSTMT handle, SQLCHAR* text, SQLINTEGER length)
{
    auto* stmt = static_cast<Stmt*>(handle);
    stmt->diags.clear();
    const std::string sql = length == SQL_NTS ? std::string(reinterpret_cast<char*>(text))
                                              : std::string(reinterpret_cast<char*>(text), length);
    stmt->columns.clear();
    stmt->rows.clear();
    stmt->nextRows.clear();
    stmt->row = -1;
    if (sql == "FAIL") {
        std::string longText = "[Fake][Checker] !"; // an odd start: a cut at 512 bytes splits a letter
        while (longText.size() < 700) {
            longText += "Ошибка ";
        }
        // The message is 706 bytes long: a 17-byte prefix plus 53 copies of a 13-byte word.
        Post(stmt, "42000", longText, 1);
        // Records 2 to 10 carry their own position as the native code, so the order and count of
        // the ten records can be checked.
        for (int i = 2; i <= 10; ++i) {
            Post(stmt, "42000", "[Fake][Checker] problem " + std::to_string(i), i);
        }
        return SQL_ERROR;
    }
    if (sql == "SELECT MIXED") {
        // NUMERIC is described with precision 5 and, in SQLDescribeCol, scale 2, while "-123.45"
        // has 7 characters. The LONGVARCHAR memo is 1003 bytes, and in the second row it is empty
        // rather than NULL. No value here is ever NULL.
        stmt->columns = {{"amount", SQL_NUMERIC, 5},
                         {"memo", SQL_LONGVARCHAR, 0},
                         {"code", SQL_VARCHAR, 5},
                         {"count", SQL_INTEGER, 10}};
        stmt->rows = {{"-123.45", std::string(1000, 'm') + "end", "abcde", "42"}, {"0.5", "", "xy", "-7"}};
    } else if (sql == "SELECT TWO") {
        stmt->columns = {{"v", SQL_VARCHAR, 10}};
        stmt->rows = {{"first"}};
        // The second result has the same single column, and SQLMoreResults swaps it in.
        stmt->nextRows = {{"second"}, {"third"}};
    } else if (sql == "SELECT TIGHT") {
        stmt->columns = {{"tight", SQL_VARCHAR, 3}};
        stmt->rows = {{"toolong"}};
    } else {
        Post(stmt, "42000", "[Fake]syntax error");
        return SQL_ERROR;
    }
    // Every successful execution resets all bindings to unbound. Columns bound before
    // SQLExecDirect are therefore forgotten.
    stmt->bindings.assign(stmt->columns.size(), Binding{});
    return SQL_SUCCESS;
}

// Reports 0 when there is no result. No diagnostics are cleared here.
SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT* count)
{
    *count = static_cast<SQLSMALLINT>(static_cast<Stmt*>(handle)->columns.size());
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT, SQLLEN* count)
{
    *count = -1;
    return SQL_SUCCESS;
}

// Column numbers are 1-based; 0 or a number past the last column gets 07009. If the name is cut,
// the truncation is not reported.
SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT handle, SQLUSMALLINT number, SQLCHAR* name, SQLSMALLINT nameMax,
                                 SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                                 SQLSMALLINT* nullable)
{
    auto* stmt = static_cast<Stmt*>(handle);
    stmt->diags.clear();
    if (number < 1 || number > stmt->columns.size()) {
        Post(stmt, "07009", "[Fake]invalid descriptor index");
        return SQL_ERROR;
    }
    const Column& column = stmt->columns[number - 1];
    Copy(column.name, name, nameMax, nameLength);
    // The driver manager asks for some of these itself, with null for the others.
    if (type != nullptr) {
        *type = column.type;
    }
    if (size != nullptr) {
        *size = column.size;
    }
    if (digits != nullptr) {
        *digits = column.type == SQL_NUMERIC ? 2 : 0;
    }
    if (nullable != nullptr) {
        *nullable = SQL_NULLABLE;
    }
    return SQL_SUCCESS;
}

// A column number is checked against the bindings of the current result. Before any execution, or
// after SQL_CLOSE, the list is empty and every number gets 07009.
SQLRETURN SQL_API SQLBindCol(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT cType, SQLPOINTER target, SQLLEN length,
                             SQLLEN* indicator)
{
    auto* stmt = static_cast<Stmt*>(handle);
    stmt->diags.clear();
    if (number < 1 || number > stmt->bindings.size()) {
        Post(stmt, "07009", "[Fake]invalid descriptor index");
        return SQL_ERROR;
    }
    stmt->bindings[number - 1] = {cType, target, length, indicator};
    return SQL_SUCCESS;
}

// Reports 24000 when there is no result. Past the end, row stays at rows.size(), so repeated
// fetches keep returning SQL_NO_DATA and SQLGetData refuses.
SQLRETURN SQL_API SQLFetch(SQLHSTMT handle)
{
    auto* stmt = static_cast<Stmt*>(handle);
    stmt->diags.clear();
    if (stmt->columns.empty()) {
        Post(stmt, "24000", "[Fake]invalid cursor state");
        return SQL_ERROR;
    }
    if (stmt->row + 1 >= static_cast<long>(stmt->rows.size())) {
        stmt->row = static_cast<long>(stmt->rows.size());
        return SQL_NO_DATA;
    }
    ++stmt->row;
    stmt->lastGetData = 0;
    // These per-row read states start fresh, so SQLGetData on the new row begins at each column's
    // first byte.
    stmt->offsets.assign(stmt->columns.size(), 0);
    stmt->done.assign(stmt->columns.size(), false);
    SQLRETURN result = SQL_SUCCESS;
    for (std::size_t i = 0; i < stmt->columns.size(); ++i) {
        const Binding& binding = stmt->bindings[i];
        if (binding.target == nullptr) {
            continue;
        }
        // Bound columns are always converted from the start into a local offset; the SQLGetData
        // offsets are not touched.
        std::size_t offset = 0;
        const SQLRETURN r = Convert(stmt, stmt->rows[stmt->row][i], offset, binding.cType, binding.target,
                                    binding.length, binding.indicator);
        // The first failing column stops the fetch. Columns before it have already been written.
        if (r == SQL_ERROR) {
            return SQL_ERROR;
        }
        if (r == SQL_SUCCESS_WITH_INFO) {
            result = SQL_SUCCESS_WITH_INFO;
        }
    }
    return result;
}

// Only SQL_FETCH_NEXT works, and the fetch offset is ignored.
SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT handle, SQLSMALLINT orientation, SQLLEN)
{
    if (orientation == SQL_FETCH_NEXT) {
        return SQLFetch(handle);
    }
    auto* stmt = static_cast<Stmt*>(handle);
    stmt->diags.clear();
    Post(stmt, "HY106", "[Fake]fetch type out of range");
    return SQL_ERROR;
}

// The checks run in order: the cursor must be on a row, the column must be unbound, it must not
// lie before the last column read, and no later column may be bound. In effect, bound columns must
// all come before the ones read here.
SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT cType, SQLPOINTER target, SQLLEN length,
                             SQLLEN* indicator)
{
    auto* stmt = static_cast<Stmt*>(handle);
    stmt->diags.clear();
    if (stmt->row < 0 || stmt->row >= static_cast<long>(stmt->rows.size()) || number < 1
        || number > stmt->columns.size()) {
        Post(stmt, "07009", "[Fake]invalid descriptor index");
        return SQL_ERROR;
    }
    if (stmt->bindings[number - 1].target != nullptr) {
        Post(stmt, "07009", "[Fake]SQLGetData on a bound column");
        return SQL_ERROR;
    }
    if (number < stmt->lastGetData) {
        Post(stmt, "07009", "[Fake]SQLGetData out of column order");
        return SQL_ERROR;
    }
    for (std::size_t i = number; i < stmt->bindings.size(); ++i) { // the columns after this one
        if (stmt->bindings[i].target != nullptr) {
            Post(stmt, "07009", "[Fake]SQLGetData before a bound column");
            return SQL_ERROR;
        }
    }
    // This is recorded before the done check, so reading a finished column still moves the order
    // mark to it.
    stmt->lastGetData = number;
    if (stmt->done[number - 1]) {
        return SQL_NO_DATA;
    }
    std::size_t& offset = stmt->offsets[number - 1];
    const SQLRETURN r = Convert(stmt, stmt->rows[stmt->row][number - 1], offset, cType, target, length, indicator);
    // Only a complete delivery marks the column done. An empty value is done after one call, with
    // indicator 0, and the next call returns SQL_NO_DATA.
    if (r == SQL_SUCCESS) {
        stmt->done[number - 1] = true;
    }
    return r;
}

// The second result keeps the first one's columns and bindings. After the swap, the cleared
// nextRows makes a further call return SQL_NO_DATA.
SQLRETURN SQL_API SQLMoreResults(SQLHSTMT handle)
{
    auto* stmt = static_cast<Stmt*>(handle);
    stmt->diags.clear();
    if (stmt->nextRows.empty()) {
        return SQL_NO_DATA;
    }
    stmt->rows.swap(stmt->nextRows);
    stmt->nextRows.clear();
    // Resetting to -1 makes the next fetch start at the new result's first row and makes
    // SQLGetData refuse until then.
    stmt->row = -1;
    return SQL_SUCCESS;
}

// SQL_UNBIND keeps one entry per column, so SQLBindCol still accepts every column. SQL_CLOSE
// empties everything, including the bindings list. Other options do nothing.
SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option)
{
    auto* stmt = static_cast<Stmt*>(handle);
    if (option == SQL_UNBIND) {
        std::fill(stmt->bindings.begin(), stmt->bindings.end(), Binding{});
    } else if (option == SQL_CLOSE) {
        stmt->columns.clear();
        stmt->rows.clear();
        stmt->nextRows.clear();
        stmt->bindings.clear();
        stmt->row = -1;
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT)
{
    return SQL_SUCCESS;
}

// The handle type is ignored. A record number past the last one returns SQL_NO_DATA, which ends a
// reader's loop after record 10 for FAIL. Reading records does not clear them.
SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state, SQLINTEGER* native,
                                SQLCHAR* message, SQLSMALLINT messageMax, SQLSMALLINT* messageLength)
{
    auto* h = static_cast<Handle*>(handle);
    if (record < 1 || record > static_cast<SQLSMALLINT>(h->diags.size())) {
        return SQL_NO_DATA;
    }
    const Diag& diag = h->diags[record - 1];
    if (state != nullptr) {
        // Copies the five-character state plus its terminator, so the state buffer must hold at
        // least 6 bytes.
        std::memcpy(state, diag.state.c_str(), 6);
    }
    if (native != nullptr) {
        *native = diag.native;
    }
    return Copy(diag.message, message, messageMax, messageLength);
}

// For the header record, SQL_DIAG_RETURNCODE is SQL_ERROR whenever any record exists, even if all
// of them are 01004 warnings. Header fields other than the count and the return code fail.
SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                  SQLPOINTER value, SQLSMALLINT length, SQLSMALLINT* outLength)
{
    auto* h = static_cast<Handle*>(handle);
    if (record == 0) {
        if (field == SQL_DIAG_NUMBER) {
            *static_cast<SQLINTEGER*>(value) = static_cast<SQLINTEGER>(h->diags.size());
            return SQL_SUCCESS;
        }
        if (field == SQL_DIAG_RETURNCODE) {
            *static_cast<SQLRETURN*>(value) = h->diags.empty() ? SQL_SUCCESS : SQL_ERROR;
            return SQL_SUCCESS;
        }
        return SQL_ERROR;
    }
    if (record < 1 || record > static_cast<SQLSMALLINT>(h->diags.size())) {
        return SQL_NO_DATA;
    }
    const Diag& diag = h->diags[record - 1];
    switch (field) {
    case SQL_DIAG_SQLSTATE:
        return Copy(diag.state, static_cast<SQLCHAR*>(value), length, outLength);
    case SQL_DIAG_MESSAGE_TEXT:
        return Copy(diag.message, static_cast<SQLCHAR*>(value), length, outLength);
    case SQL_DIAG_NATIVE:
        *static_cast<SQLINTEGER*>(value) = diag.native;
        return SQL_SUCCESS;
    case SQL_DIAG_CLASS_ORIGIN:
        return Copy("ISO 9075", static_cast<SQLCHAR*>(value), length, outLength);
    case SQL_DIAG_SUBCLASS_ORIGIN:
        return Copy("ODBC 3.0", static_cast<SQLCHAR*>(value), length, outLength);
    // There are no connection or server names to report, so both come back as empty strings.
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
        return Copy("", static_cast<SQLCHAR*>(value), length, outLength);
    case SQL_DIAG_ROW_NUMBER:
        *static_cast<SQLLEN*>(value) = SQL_NO_ROW_NUMBER;
        return SQL_SUCCESS;
    case SQL_DIAG_COLUMN_NUMBER:
        *static_cast<SQLINTEGER*>(value) = SQL_NO_COLUMN_NUMBER;
        return SQL_SUCCESS;
    default:
        return SQL_ERROR;
    }
}

} // extern "C"
