// ODBC driver for Excel 97-2003 workbooks, loaded by the unixODBC driver manager.
// One connection holds one workbook in memory; statements change it there and
// the workbook is written back at disconnect and at a commit.
#include "XlsSql.h"
#include "XlsWorkbook.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace xlsdriver;

namespace {

// Prefix that Handle::Error and Handle::Warn put before every diagnostic message text.
constexpr const char* kSource = "[Zandrel][Excel Driver] ";
// A connect to a workbook whose structure is damaged fails with this state
// ("the data source rejected the connection"), apart from 08001 for a
// workbook that is missing, unreadable or of another kind.
constexpr const char* kDamagedState = "08004";

// Every entry point takes this lock (ZX_LOCK) before touching g_live or any handle, so the
// driver's state is used by one call at a time.
std::mutex g_lock;
// Get looks a pointer up here before casting it. A pointer that was freed, or never came from this
// driver, is therefore turned away as null instead of being dereferenced.
std::unordered_set<const void*> g_live; // every handle this driver gave out

// native is always 0 for records made by Handle::Error and Handle::Warn.
struct DiagRecord {
    std::string state;
    SQLINTEGER native = 0;
    std::string message;
};

enum class HandleKind { Env, Dbc, Stmt };

// Diagnostics pile up in diags until Clear. GetCleared runs Clear at the start of each call on a
// handle. lastResult is what SQLGetDiagField reports for SQL_DIAG_RETURNCODE.
struct Handle {
    explicit Handle(HandleKind k) : kind(k) {}
    HandleKind kind;
    std::vector<DiagRecord> diags;
    SQLRETURN lastResult = SQL_SUCCESS;

    void Clear()
    {
        diags.clear();
        lastResult = SQL_SUCCESS;
    }
    // Returns SQL_ERROR so a caller can write `return handle->Error(...)`. Warn does the same with
    // SQL_SUCCESS_WITH_INFO.
    SQLRETURN Error(const char* state, const std::string& message)
    {
        diags.push_back({state, 0, kSource + message});
        return lastResult = SQL_ERROR;
    }
    SQLRETURN Warn(const char* state, const std::string& message)
    {
        diags.push_back({state, 0, kSource + message});
        return lastResult = SQL_SUCCESS_WITH_INFO;
    }
    // Records a result code produced elsewhere, such as ExecuteSql's SQL_SUCCESS or FetchImpl's
    // SQL_NO_DATA, so SQL_DIAG_RETURNCODE matches what the call returned.
    SQLRETURN Done(SQLRETURN rc) { return lastResult = rc; }
};

struct Stmt;

struct Env : Handle {
    Env() : Handle(HandleKind::Env) {}
    SQLINTEGER odbcVersion = SQL_OV_ODBC3;
    // Connections allocated on this environment. SQLFreeHandle refuses to free the environment
    // while any remain, and SQLEndTran on the environment walks them.
    std::vector<struct Dbc*> dbcs;
};

struct Dbc : Handle {
    Dbc() : Handle(HandleKind::Dbc) {}
    Env* env = nullptr;
    bool connected = false;
    std::string connectString;
    std::string path;
    // Set from the connect string's ReadOnly key and true unless that key says false. ReadOnly()
    // also honours accessMode, so either one alone makes the connection read-only.
    bool readOnlyString = true;
    SQLUINTEGER accessMode = SQL_MODE_READ_WRITE;
    SQLUINTEGER autocommit = SQL_AUTOCOMMIT_ON;
    SQLUINTEGER txnIsolation = SQL_TXN_READ_COMMITTED;
    SQLUINTEGER loginTimeout = 0;
    SQLUINTEGER connectionTimeout = 0;
    // Set by Changed after each statement that alters the workbook. Flush clears it after a
    // successful save, and SQLDisconnect clears it whether or not the save worked.
    bool dirty = false;
    XlsWorkbook workbook;
    // Statements allocated on this connection. SQLDisconnect frees all of them.
    std::vector<Stmt*> stmts;

    bool ReadOnly() const { return readOnlyString || accessMode == SQL_MODE_READ_ONLY; }
};

// One SQLBindCol binding. FetchImpl writes the current row's value of that column into target, or
// only its length into indicator when target is null.
struct Binding {
    SQLSMALLINT cType = 0;
    SQLPOINTER target = nullptr;
    SQLLEN bufferLength = 0;
    SQLLEN* indicator = nullptr;
};

struct Stmt : Handle {
    Stmt() : Handle(HandleKind::Stmt) {}
    Dbc* dbc = nullptr;
    std::string prepared;
    // Set by SQLPrepare. SQLExecute refuses to run until it is true.
    bool hasPrepared = false;
    // The open result, held whole.
    bool hasResult = false;
    std::string table;
    std::vector<std::string> columnNames;
    std::vector<SQLULEN> columnSizes;
    std::vector<std::vector<std::string>> rows;
    // FetchImpl keeps it at -1 or at rows.size() when a fetch runs off either end. The next NEXT
    // or PRIOR then steps back into the rows.
    SQLLEN position = -1; // -1 before the first row, rows.size() after the last
    // -1 until a statement has run. It then holds the rows of a SELECT, 1 for INSERT, or 0 for the
    // table statements.
    SQLLEN rowCount = -1;
    std::vector<Binding> bindings; // index = column number - 1
    // Piecewise SQLGetData.
    SQLUSMALLINT getDataColumn = 0;
    size_t getDataOffset = 0;
    bool getDataDone = false;
    // Attributes.
    SQLULEN cursorType = SQL_CURSOR_FORWARD_ONLY;
    SQLULEN concurrency = SQL_CONCUR_READ_ONLY;
    SQLULEN maxRows = 0;
    SQLULEN maxLength = 0;
    SQLULEN queryTimeout = 0;
    SQLULEN noscan = SQL_NOSCAN_OFF;
    // Caller-owned pointers set through SQLSetStmtAttr. FetchImpl writes through them on each
    // fetch, so they must stay valid while the statement fetches.
    SQLULEN* rowsFetched = nullptr;
    SQLUSMALLINT* rowStatus = nullptr;

    // Drops the result and the piecewise state. Bindings, the prepared text and rowCount are left
    // as they are.
    void CloseCursor()
    {
        hasResult = false;
        table.clear();
        columnNames.clear();
        columnSizes.clear();
        rows.clear();
        position = -1;
        getDataColumn = 0;
    }
    bool OnRow() const { return hasResult && position >= 0 && position < SQLLEN(rows.size()); }
};

// Returns the handle as T only if it is live and of the expected kind. For example, a connection
// passed where a statement is expected gives null.
template <class T>
T* Get(SQLHANDLE h, HandleKind kind)
{
    if (!h || !g_live.count(h)) {
        return nullptr;
    }
    auto* handle = static_cast<Handle*>(h);
    if (handle->kind != kind) {
        return nullptr;
    }
    return static_cast<T*>(handle);
}

// As Get, with the handle's diagnostics cleared for the call made on it.
template <class T>
T* GetCleared(SQLHANDLE h, HandleKind kind)
{
    T* handle = Get<T>(h, kind);
    if (handle) {
        handle->Clear();
    }
    return handle;
}

// SQL_SUCCESS on an open connection, else the connection's error 08003.
SQLRETURN RequireOpen(Dbc* dbc)
{
    return dbc->connected ? SQL_SUCCESS : dbc->Error("08003", "The connection is not open.");
}

// A null text gives an empty string. SQL_NTS means the text is NUL-terminated, and any other
// negative length also gives an empty string.
std::string Text(SQLCHAR* text, SQLINTEGER length)
{
    if (!text) {
        return {};
    }
    if (length == SQL_NTS) {
        return reinterpret_cast<const char*>(text);
    }
    if (length < 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text), size_t(length));
}

// Copies a text into an output buffer of `bufferLength` bytes; true when it fit.
template <class LenT>
bool PutString(const std::string& value, SQLPOINTER buffer, SQLLEN bufferLength, LenT* length)
{
    if (length) {
        *length = LenT(value.size());
    }
    if (!buffer) {
        return true; // only the length was asked for
    }
    if (bufferLength <= 0) {
        return value.empty();
    }
    const size_t n = std::min(value.size(), size_t(bufferLength - 1));
    std::memcpy(buffer, value.data(), n);
    static_cast<char*>(buffer)[n] = '\0';
    return n == value.size();
}

// Copies a value of fixed size into an output buffer (when there is one) and
// its size into `length` (when asked for); SQL_SUCCESS.
template <class T, class LenT = SQLLEN>
SQLRETURN PutFixed(const T& value, SQLPOINTER buffer, LenT* length = nullptr)
{
    // The buffer size is not consulted. The caller's buffer must hold sizeof(T) bytes.
    if (buffer) {
        std::memcpy(buffer, &value, sizeof value);
    }
    if (length) {
        *length = LenT(sizeof value);
    }
    return SQL_SUCCESS;
}

// The handle's warning 01004 for a text cut to fit its buffer:
// SQL_SUCCESS_WITH_INFO.
SQLRETURN Truncated(Handle* handle)
{
    return handle->Warn("01004", "String data, right truncated.");
}

// The handle's error HY092 for an attribute it does not know; `what` names the
// kind of handle ("environment", "connection", "statement"). SQL_ERROR.
SQLRETURN InvalidAttribute(Handle* handle, const char* what, SQLINTEGER attr)
{
    return handle->Error("HY092", std::string("Invalid ") + what + " attribute " + std::to_string(attr) + ".");
}

// The statement's error 07009 for a column number out of range: SQL_ERROR.
SQLRETURN InvalidColumn(Stmt* st, SQLUSMALLINT column)
{
    return st->Error("07009", "Invalid descriptor index " + std::to_string(column) + ".");
}

// Compared with EqualNoCase, so "TRUE", "Yes" and "ON" are accepted as well.
bool IsTrueText(const std::string& v)
{
    return EqualNoCase(v, "1") || EqualNoCase(v, "true") || EqualNoCase(v, "yes") || EqualNoCase(v, "on");
}
bool IsFalseText(const std::string& v)
{
    return EqualNoCase(v, "0") || EqualNoCase(v, "false") || EqualNoCase(v, "no") || EqualNoCase(v, "off");
}

// Strips only spaces and tabs, not other whitespace.
std::string Trim(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) {
        ++a;
    }
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) {
        --b;
    }
    return std::string(s.substr(a, b - a));
}

// KEY=value;KEY={value with ; and }} inside};...
bool ParseConnectString(const std::string& s, std::vector<std::pair<std::string, std::string>>& out, std::string& error)
{
    size_t i = 0;
    while (i < s.size()) {
        // Skipping separators and blanks first lets empty entries such as ";;" and a trailing ";"
        // pass.
        while (i < s.size() && (s[i] == ';' || s[i] == ' ' || s[i] == '\t')) {
            ++i;
        }
        if (i >= s.size()) {
            break;
        }
        const size_t eq = s.find('=', i);
        if (eq == std::string::npos) {
            error = "the connection string has a keyword without a value: \"" + s.substr(i) + "\"";
            return false;
        }
        // The key is trimmed but not checked, so an empty key before '=' is accepted and simply
        // never matches a known one.
        std::string key = Trim(std::string_view(s).substr(i, eq - i));
        i = eq + 1;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
            ++i;
        }
        std::string value;
        if (i < s.size() && s[i] == '{') {
            ++i;
            bool closed = false;
            while (i < s.size()) {
                if (s[i] == '}') {
                    // Inside braces, "}}" stands for one '}' and a single '}' closes the value.
                    if (i + 1 < s.size() && s[i + 1] == '}') {
                        value.push_back('}');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value.push_back(s[i++]);
            }
            if (!closed) {
                error = "the value of " + key + " in the connection string has no closing \"}\"";
                return false;
            }
            // After the closing brace, only blanks may come before the next ';' or the end of the
            // string.
            while (i < s.size() && s[i] != ';') {
                if (s[i] != ' ' && s[i] != '\t') {
                    error = "unexpected text after the braced value of " + key;
                    return false;
                }
                ++i;
            }
        } else {
            // An unbraced value runs to the next ';' and is trimmed, so it can hold neither ';'
            // nor leading or trailing blanks.
            const size_t end = s.find(';', i);
            value = Trim(std::string_view(s).substr(i, (end == std::string::npos ? s.size() : end) - i));
            i = end == std::string::npos ? s.size() : end;
        }
        out.emplace_back(std::move(key), std::move(value));
    }
    return true;
}

// For example, "/data/book.xls" gives "/data", "/book.xls" gives "/", and "book.xls" gives ".".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ---------------------------------------------------------------- statements

bool ValidSheetName(const std::string& name, std::string& why)
{
    if (name.empty()) {
        why = "A sheet name cannot be empty.";
        return false;
    }
    if (Utf16Length(name) > kMaxSheetNameChars) {
        why = "The sheet name \"" + name + "\" is longer than 31 characters.";
        return false;
    }
    for (char c : name) {
        if (std::strchr("[]:*?/\\", c)) {
            why = "The sheet name \"" + name + "\" holds a character that sheet names cannot hold ([ ] : * ? / \\).";
            return false;
        }
    }
    if (name.front() == '\'' || name.back() == '\'') {
        why = "A sheet name cannot begin or end with an apostrophe.";
        return false;
    }
    return true;
}

// Tries the exact name first. Failing that, a trailing '$' is dropped, so "Sheet1$" finds
// "Sheet1". A name that is only "$" is not stripped.
XlsSheet* FindTable(XlsWorkbook& wb, const std::string& name)
{
    if (XlsSheet* sheet = wb.FindSheet(name)) {
        return sheet;
    }
    if (name.size() > 1 && name.back() == '$') {
        return wb.FindSheet(std::string_view(name).substr(0, name.size() - 1));
    }
    return nullptr;
}

// Like the sheet name, the cell limit is counted with Utf16Length.
SQLRETURN CheckCell(Stmt* st, const std::string& text, const char* what)
{
    if (Utf16Length(text) > kMaxCellChars) {
        return st->Error("HY000", std::string(what) + " is longer than 32,767 characters, which a cell cannot hold.");
    }
    return SQL_SUCCESS;
}

// The table a statement names, or null after the statement's error 42S02
// ("Table "<name>" does not exist<where>.").
XlsSheet* ExistingTable(Stmt* st, XlsWorkbook& wb, const std::string& name, const char* where = "")
{
    XlsSheet* sheet = FindTable(wb, name);
    if (!sheet) {
        st->Error("42S02", "Table \"" + name + "\" does not exist" + where + ".");
    }
    return sheet;
}

// The sheet's columns that a statement names, as indexes in the order named;
// every column when it names none. SQL_ERROR, with the statement's error, for
// a name the sheet does not have and, with `once`, for a name given twice.
SQLRETURN NamedColumns(Stmt* st, const XlsSheet& sheet, const std::vector<std::string>& names, bool once,
                       std::vector<size_t>& indexes)
{
    indexes.clear();
    if (names.empty()) {
        for (size_t i = 0; i < sheet.ColumnCount(); ++i) {
            indexes.push_back(i);
        }
        return SQL_SUCCESS;
    }
    for (const auto& name : names) {
        const size_t idx = sheet.FindColumn(name);
        if (idx == std::string::npos) {
            return st->Error("42S22", "Column \"" + name + "\" does not exist in table \"" + sheet.name + "\".");
        }
        if (once && std::find(indexes.begin(), indexes.end(), idx) != indexes.end()) {
            return st->Error("42000", "Column \"" + name + "\" is named twice.");
        }
        indexes.push_back(idx);
    }
    return SQL_SUCCESS;
}

// A statement that changed the workbook: it is written back at commit, and
// the statement counts `rows` rows.
SQLRETURN Changed(Stmt* st, SQLLEN rows)
{
    st->dbc->dirty = true;
    st->rowCount = rows;
    return SQL_SUCCESS;
}

// Closes any open result and resets rowCount first, so a failing statement leaves no result and a
// row count of -1. Every refusal happens before the workbook is touched.
SQLRETURN ExecuteSql(Stmt* st, const std::string& sql)
{
    st->CloseCursor();
    st->rowCount = -1;
    Dbc* dbc = st->dbc;
    SqlStatement q;
    std::string why;
    if (!ParseSql(sql, q, why)) {
        return st->Error("42000", "Syntax error: " + why + ".");
    }
    XlsWorkbook& wb = dbc->workbook;
    const bool writes = q.kind != SqlStatement::Kind::Select;
    if (writes && dbc->ReadOnly()) {
        return st->Error("HY000", "The workbook \"" + dbc->path + "\" is opened read-only; it cannot be changed.");
    }
    // A non-empty CannotKeep() text refuses every write on this workbook, though SELECT still
    // works.
    if (writes && !wb.CannotKeep().empty()) {
        return st->Error("HY000", "The workbook \"" + dbc->path + "\" holds " + wb.CannotKeep()
                                      + ", which this driver cannot write back; it is left unchanged.");
    }

    switch (q.kind) {
    case SqlStatement::Kind::CreateTable: {
        if (!ValidSheetName(q.table, why)) {
            return st->Error("HY000", why);
        }
        if (wb.FindSheet(q.table)) {
            return st->Error("42S01", "Table \"" + q.table + "\" already exists.");
        }
        if (wb.Sheets().size() >= 65535) {
            return st->Error("HY000", "The workbook holds too many sheets.");
        }
        if (q.columns.size() > kMaxColumns) {
            return st->Error("HY000", "A sheet holds at most 256 columns; the table would have "
                                          + std::to_string(q.columns.size()) + ".");
        }
        for (size_t i = 0; i < q.columns.size(); ++i) {
            if (CheckCell(st, q.columns[i], "A column name") != SQL_SUCCESS) {
                return SQL_ERROR;
            }
            // Duplicate column names are compared without regard to case, like FindColumn's
            // lookups elsewhere.
            for (size_t j = 0; j < i; ++j) {
                if (EqualNoCase(q.columns[i], q.columns[j])) {
                    return st->Error("42S21", "Column \"" + q.columns[i] + "\" is named twice.");
                }
            }
        }
        // The header row holds the column names as text cells. The new sheet has no data rows.
        XlsSheet& sheet = wb.AddSheet(q.table);
        for (auto& c : q.columns) {
            sheet.header.push_back(XlsCell::MakeText(c));
        }
        return Changed(st, 0);
    }
    case SqlStatement::Kind::AlterTableAdd: {
        XlsSheet* sheet = ExistingTable(st, wb, q.table);
        if (!sheet) {
            return SQL_ERROR;
        }
        const std::string& col = q.columns.front();
        if (sheet->FindColumn(col) != std::string::npos) {
            return st->Error("42S21", "Column \"" + col + "\" already exists in table \"" + sheet->name + "\".");
        }
        if (sheet->ColumnCount() >= kMaxColumns) {
            return st->Error("HY000", "A sheet holds at most 256 columns; column \"" + col + "\" cannot be added.");
        }
        if (CheckCell(st, col, "A column name") != SQL_SUCCESS) {
            return SQL_ERROR;
        }
        sheet->header.push_back(XlsCell::MakeText(col));
        // Each existing row gains an empty cell, so every row stays as wide as the header. The
        // SELECT code indexes rows by header position.
        for (auto& row : sheet->rows) {
            row.emplace_back();
        }
        return Changed(st, 0);
    }
    case SqlStatement::Kind::Insert: {
        XlsSheet* sheet = ExistingTable(st, wb, q.table);
        if (!sheet) {
            return SQL_ERROR;
        }
        std::vector<size_t> targets;
        if (NamedColumns(st, *sheet, q.columns, true, targets) != SQL_SUCCESS) {
            return SQL_ERROR;
        }
        if (q.values.size() != targets.size()) {
            return st->Error("21S01", "The statement gives " + std::to_string(q.values.size()) + " values for "
                                          + std::to_string(targets.size()) + " columns.");
        }
        // The +1 counts the header row. After this insert the sheet holds at most kMaxRows rows,
        // header included.
        if (sheet->rows.size() + 1 >= kMaxRows) {
            return st->Error("HY000", "A sheet holds at most 65,536 rows; table \"" + sheet->name + "\" is full.");
        }
        // The new row has a cell for every column. Columns the statement leaves out, and values
        // given as null, stay default-constructed cells.
        std::vector<XlsCell> row(sheet->ColumnCount());
        for (size_t i = 0; i < targets.size(); ++i) {
            if (!q.values[i]) {
                continue;
            }
            if (CheckCell(st, *q.values[i], "A value") != SQL_SUCCESS) {
                return SQL_ERROR;
            }
            row[targets[i]] = XlsCell::MakeText(*q.values[i]);
        }
        sheet->rows.push_back(std::move(row));
        return Changed(st, 1);
    }
    case SqlStatement::Kind::DropTable: {
        XlsSheet* sheet = ExistingTable(st, wb, q.table);
        if (!sheet) {
            return SQL_ERROR;
        }
        // Removes by the sheet's stored name rather than q.table, which may carry a trailing '$'.
        wb.RemoveSheet(sheet->name);
        return Changed(st, 0);
    }
    case SqlStatement::Kind::Select: {
        XlsSheet* sheet = ExistingTable(st, wb, q.table, " in the workbook");
        if (!sheet) {
            return SQL_ERROR;
        }
        std::vector<size_t> cols;
        if (NamedColumns(st, *sheet, q.columns, false, cols) != SQL_SUCCESS) {
            return SQL_ERROR;
        }
        st->table = sheet->name;
        // Each column's reported size starts at 255 and grows to its longest value in bytes.
        // SQLDescribeCol and SQLColAttribute report these sizes.
        st->columnSizes.assign(cols.size(), 255);
        for (size_t c : cols) {
            st->columnNames.push_back(sheet->ColumnName(c));
        }
        // With SQL_ATTR_MAX_ROWS set, only that many rows from the top of the sheet are copied. 0
        // means no limit.
        size_t count = sheet->rows.size();
        if (st->maxRows > 0) {
            count = std::min<size_t>(count, st->maxRows);
        }
        st->rows.reserve(count);
        for (size_t r = 0; r < count; ++r) {
            std::vector<std::string> out;
            out.reserve(cols.size());
            for (size_t i = 0; i < cols.size(); ++i) {
                const XlsCell& cell = sheet->rows[r][cols[i]];
                // An absent cell reads as an empty string, so results never hold a NULL distinct
                // from "".
                out.push_back(cell.kind == XlsCell::Absent ? std::string() : cell.text);
                st->columnSizes[i] = std::max<SQLULEN>(st->columnSizes[i], out.back().size());
            }
            st->rows.push_back(std::move(out));
        }
        st->hasResult = true;
        st->position = -1;
        st->rowCount = SQLLEN(st->rows.size());
        return SQL_SUCCESS;
    }
    }
    // Reached only if ParseSql yields a kind the switch does not handle.
    return st->Error("HY000", "Unknown statement.");
}

// ---------------------------------------------------------------- data conversion

bool ParseNumber(const std::string& text, double& value)
{
    const std::string t = Trim(text);
    const char* first = t.data();
    const char* last = first + t.size();
    if (first != last && *first == '+') {
        ++first;
    }
    if (first == last) {
        return false;
    }
    const auto res = std::from_chars(first, last, value);
    return res.ec == std::errc() && res.ptr == last;
}

// Truncates toward zero and then range-checks. The check is written as a negation so NaN fails it
// too. For example, 3.7 as SQLSMALLINT stores 3 with warning 01S07, and 70000 gives 22003.
template <class T>
SQLRETURN PutInteger(Stmt* st, double v, SQLPOINTER target, SQLLEN* ind)
{
    const double t = std::trunc(v);
    if (!(t >= double(std::numeric_limits<T>::min()) && t <= double(std::numeric_limits<T>::max()))) {
        return st->Error("22003", "The value is out of range for the requested type.");
    }
    // ind receives sizeof(T).
    PutFixed(T(t), target, ind);
    return t != v ? st->Warn("01S07", "The fraction of the value was dropped.") : SQL_SUCCESS;
}

bool SupportedCType(SQLSMALLINT t)
{
    switch (t) {
    case SQL_C_CHAR:
    case SQL_C_DEFAULT:
    case SQL_C_BINARY:
    case SQL_C_WCHAR:
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_DOUBLE:
    case SQL_C_FLOAT:
    case SQL_C_BIT:
        return true;
    default:
        return false;
    }
}

// Puts a cell's text into a caller's buffer as `cType`. `offset` is where a
// piecewise read continues (bytes of UTF-8, or UTF-16 units for wide text);
// `done` says whether the whole value has now been delivered.
SQLRETURN PutValue(Stmt* st, const std::string& text, SQLSMALLINT cType, SQLPOINTER target, SQLLEN bufferLength,
                   SQLLEN* ind, size_t& offset, bool& done)
{
    done = true;
    switch (cType) {
    case SQL_C_CHAR:
    case SQL_C_DEFAULT:
    case SQL_C_BINARY: {
        const bool terminated = cType != SQL_C_BINARY;
        // An offset at or past the end leaves 0 remaining, so a finished value copies nothing.
        const size_t remaining = text.size() - std::min(offset, text.size());
        // The indicator receives what remains from offset, not the full length, as piecewise reads
        // expect.
        if (ind) {
            *ind = SQLLEN(remaining);
        }
        // A terminated type gives up one byte for the NUL. For example, "hello" into 4 bytes
        // copies "hel", sets the indicator to 5, warns 01004 and leaves offset at 3. The next call
        // delivers "lo".
        size_t room = bufferLength > 0 ? size_t(bufferLength) : 0;
        if (terminated && room > 0) {
            --room;
        }
        const size_t n = target ? std::min(room, remaining) : 0;
        if (target && n) {
            std::memcpy(target, text.data() + offset, n);
        }
        // The NUL is written even when nothing is copied, so a buffer of 1 byte receives "".
        if (target && terminated && bufferLength > 0) {
            static_cast<char*>(target)[n] = '\0';
        }
        offset += n;
        if (n < remaining) {
            done = false;
            return st->Warn("01004", "String data, right truncated: the value has " + std::to_string(remaining)
                                         + " bytes, the buffer holds " + std::to_string(n) + ".");
        }
        return SQL_SUCCESS;
    }
    case SQL_C_WCHAR: {
        // The whole text is converted on each call, and offset counts UTF-16 units. For example,
        // "héllo" into 8 bytes holds 3 units and a NUL, and the indicator reads 10 bytes.
        const std::u16string w = Utf8ToUtf16(text);
        const size_t remaining = w.size() - std::min(offset, w.size());
        if (ind) {
            *ind = SQLLEN(remaining * sizeof(SQLWCHAR));
        }
        const size_t roomUnits = bufferLength > 0 ? size_t(bufferLength) / sizeof(SQLWCHAR) : 0;
        // The -1 leaves room for the terminating 0 unit.
        const size_t n = target && roomUnits > 0 ? std::min(roomUnits - 1, remaining) : 0;
        if (target && roomUnits > 0) {
            auto* out = static_cast<SQLWCHAR*>(target);
            for (size_t i = 0; i < n; ++i) {
                out[i] = SQLWCHAR(w[offset + i]);
            }
            out[n] = 0;
        }
        offset += n;
        if (n < remaining) {
            done = false;
            return Truncated(st);
        }
        return SQL_SUCCESS;
    }
    default:
        break;
    }
    // Every numeric type goes through ParseNumber, so an empty cell gives 22018 rather than 0.
    double v = 0;
    if (!ParseNumber(text, v)) {
        return st->Error("22018", "Invalid character value for cast specification: \"" + text + "\" is not a number.");
    }
    switch (cType) {
    case SQL_C_LONG:
    case SQL_C_SLONG:
        return PutInteger<SQLINTEGER>(st, v, target, ind);
    case SQL_C_ULONG:
        return PutInteger<SQLUINTEGER>(st, v, target, ind);
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
        return PutInteger<SQLSMALLINT>(st, v, target, ind);
    case SQL_C_USHORT:
        return PutInteger<SQLUSMALLINT>(st, v, target, ind);
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
        return PutInteger<SQLSCHAR>(st, v, target, ind);
    case SQL_C_UTINYINT:
        return PutInteger<SQLCHAR>(st, v, target, ind);
    case SQL_C_SBIGINT:
        return PutInteger<SQLBIGINT>(st, v, target, ind);
    case SQL_C_UBIGINT:
        return PutInteger<SQLUBIGINT>(st, v, target, ind);
    // Only exactly 0 or 1 is accepted, so 0.5 or 2 gives 22003.
    case SQL_C_BIT: {
        if (v != 0 && v != 1) {
            return st->Error("22003", "The value is out of range for a bit.");
        }
        return PutFixed(SQLCHAR(v != 0), target, ind);
    }
    case SQL_C_DOUBLE:
        return PutFixed(v, target, ind);
    case SQL_C_FLOAT:
        // Narrowing to float may lose precision without any warning.
        return PutFixed(float(v), target, ind);
    default:
        return st->Error("07006", "Restricted data type attribute violation: the C type " + std::to_string(cType)
                                      + " is not supported.");
    }
}

// Combines two results into the worse one: an error beats a warning, and a warning beats success.
SQLRETURN Combine(SQLRETURN a, SQLRETURN b)
{
    if (a == SQL_ERROR || b == SQL_ERROR) {
        return SQL_ERROR;
    }
    if (a == SQL_SUCCESS_WITH_INFO || b == SQL_SUCCESS_WITH_INFO) {
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

// FetchImpl moves the cursor and fills bound columns for the new row. A forward-only cursor
// accepts only SQL_FETCH_NEXT.
SQLRETURN FetchImpl(Stmt* st, SQLSMALLINT orientation, SQLLEN offset)
{
    if (!st->hasResult) {
        return st->Error("24000", "Invalid cursor state: no result is open.");
    }
    if (st->cursorType == SQL_CURSOR_FORWARD_ONLY && orientation != SQL_FETCH_NEXT) {
        return st->Error("HY106", "Fetch type out of range: the cursor is forward-only.");
    }
    const SQLLEN n = SQLLEN(st->rows.size());
    SQLLEN pos = st->position;
    switch (orientation) {
    case SQL_FETCH_NEXT:
        pos = pos + 1;
        break;
    case SQL_FETCH_PRIOR:
        pos = pos - 1;
        break;
    case SQL_FETCH_FIRST:
        pos = 0;
        break;
    case SQL_FETCH_LAST:
        pos = n - 1;
        break;
    case SQL_FETCH_ABSOLUTE:
        // For example, with 10 rows, offset 3 gives position 2 (the third row) and offset -1 gives
        // 9 (the last row). Offset 0 lands before the first row and returns SQL_NO_DATA.
        pos = offset > 0 ? offset - 1 : (offset < 0 ? n + offset : -1);
        break;
    case SQL_FETCH_RELATIVE:
        pos = pos + offset;
        break;
    default:
        return st->Error("HY106", "Fetch type out of range.");
    }
    // Each fetch ends any piecewise SQLGetData read, even one that lands outside the rows.
    st->getDataColumn = 0;
    if (pos < 0 || pos >= n) {
        // The position is clamped to just before or just after the rows. After running past the
        // end, SQL_FETCH_PRIOR therefore gives the last row.
        st->position = pos < 0 ? -1 : n;
        if (st->rowsFetched) {
            *st->rowsFetched = 0;
        }
        return SQL_NO_DATA;
    }
    st->position = pos;
    SQLRETURN rc = SQL_SUCCESS;
    const auto& row = st->rows[size_t(pos)];
    // Bindings past the row's width are ignored. Each bound column starts at offset 0, so it
    // receives the value from its beginning, truncated if the buffer is short, with no
    // continuation on a later fetch.
    for (size_t c = 0; c < st->bindings.size() && c < row.size(); ++c) {
        const Binding& b = st->bindings[c];
        if (!b.target) {
            // Only the length was asked for.
            if (b.indicator) {
                // Bound for wide text, the length is reported in bytes of UTF-16, matching what
                // PutValue would report.
                const bool wide = b.cType == SQL_C_WCHAR;
                *b.indicator = wide ? SQLLEN(Utf8ToUtf16(row[c]).size() * sizeof(SQLWCHAR)) : SQLLEN(row[c].size());
            }
            continue;
        }
        size_t off = 0;
        bool done = true;
        // A failing column does not stop the others from being filled. The row's result is the
        // worst over all bound columns.
        rc = Combine(rc, PutValue(st, row[c], b.cType, b.target, b.bufferLength, b.indicator, off, done));
    }
    if (st->rowsFetched) {
        *st->rowsFetched = 1;
    }
    if (st->rowStatus) {
        // Only the first element is written, since one row is fetched at a time.
        st->rowStatus[0] = rc == SQL_SUCCESS             ? SQL_ROW_SUCCESS
                           : rc == SQL_SUCCESS_WITH_INFO ? SQL_ROW_SUCCESS_WITH_INFO
                                                         : SQL_ROW_ERROR;
    }
    return rc;
}

// ---------------------------------------------------------------- connection

SQLRETURN Connect(Dbc* dbc, const std::string& connectString)
{
    if (dbc->connected) {
        return dbc->Error("08002", "The connection is already open.");
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string why;
    if (!ParseConnectString(connectString, pairs, why)) {
        return dbc->Error("08001", "Cannot connect: " + why + ".");
    }
    std::string path;
    bool haveDbq = false;
    bool readOnly = true;
    // The loop overwrites, so the last DBQ or ReadOnly in the string wins. Unknown keys are
    // skipped.
    for (const auto& [key, value] : pairs) {
        if (EqualNoCase(key, "DBQ")) {
            path = value;
            haveDbq = true;
        } else if (EqualNoCase(key, "ReadOnly")) {
            if (IsTrueText(value)) {
                readOnly = true;
            } else if (IsFalseText(value)) {
                readOnly = false;
            } else {
                return dbc->Error("08001", "Cannot connect: ReadOnly must be true or false, not \"" + value + "\".");
            }
        }
        // IMEX, Provider, Driver and everything else make no difference here.
    }
    if (!haveDbq || path.empty()) {
        return dbc->Error("08001", "Cannot connect: the connection string names no workbook (DBQ).");
    }
    XlsWorkbook wb;
    switch (wb.Load(path, why)) {
    case XlsWorkbook::LoadResult::Ok:
        break;
    // A missing file is accepted when the connection may write. The connection goes on with wb as
    // Load left it, and its path is written at the first Flush.
    case XlsWorkbook::LoadResult::Missing:
        if (readOnly) {
            return dbc->Error("08001", "Cannot open the workbook \"" + path + "\": it does not exist.");
        }
        break;
    case XlsWorkbook::LoadResult::NotWorkbook:
        return dbc->Error("08001", "Cannot open the workbook \"" + path + "\": " + why + ".");
    case XlsWorkbook::LoadResult::Damaged:
        return dbc->Error(kDamagedState, "The workbook \"" + path + "\" is damaged: " + why + ".");
    case XlsWorkbook::LoadResult::IoError:
        return dbc->Error("08001", "Cannot open the workbook \"" + path + "\": " + why + ".");
    }
    if (!readOnly) {
        // The workbook is replaced through a new file in its folder.
        const std::string folder = FolderOf(path);
        // Writing needs a new file in the folder, hence write and search permission on the folder.
        // errno still holds the reason from access when the message is built.
        if (::access(folder.c_str(), W_OK | X_OK) != 0) {
            return dbc->Error("08001", "Cannot open the workbook \"" + path + "\" for writing: its folder \"" + folder
                                           + "\" cannot be written (" + std::strerror(errno) + ").");
        }
        // A workbook that exists must itself be writable. A missing one passes this check.
        if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
            return dbc->Error("08001",
                              "Cannot open the workbook \"" + path + "\" for writing: " + std::strerror(errno) + ".");
        }
    }
    dbc->workbook = std::move(wb);
    dbc->path = path;
    dbc->readOnlyString = readOnly;
    dbc->connectString = connectString;
    dbc->connected = true;
    dbc->dirty = false;
    return SQL_SUCCESS;
}

// Writes a changed workbook to disk.
bool Flush(Dbc* dbc, std::string& error)
{
    if (!dbc->connected || !dbc->dirty) {
        return true;
    }
    if (!dbc->workbook.Save(dbc->path, error)) {
        return false;
    }
    dbc->dirty = false;
    return true;
}

// The statement is removed from its connection's list and from g_live before deletion. Later calls
// with the same pointer then get SQL_INVALID_HANDLE.
void FreeStmt(Stmt* st)
{
    if (st->dbc) {
        auto& v = st->dbc->stmts;
        v.erase(std::remove(v.begin(), v.end(), st), v.end());
    }
    g_live.erase(st);
    delete st;
}

// Rollback has nothing to undo because statements change the in-memory workbook at once. Commit
// writes the workbook through Flush, and any other code is refused with HY012.
SQLRETURN EndTran(Dbc* dbc, SQLSMALLINT completion)
{
    if (completion == SQL_ROLLBACK) {
        return SQL_SUCCESS; // statements take effect at once; nothing to undo
    }
    if (completion != SQL_COMMIT) {
        return dbc->Error("HY012", "Invalid transaction operation code.");
    }
    std::string error;
    if (!Flush(dbc, error)) {
        return dbc->Error("HY000", "The workbook \"" + dbc->path + "\" was not saved: " + error + ".");
    }
    return SQL_SUCCESS;
}

// ---------------------------------------------------------------- info

struct InfoValue {
    // type decides how SQLGetInfo writes the answer: Str through PutString, U16 as SQLUSMALLINT,
    // and U32 as SQLUINTEGER from n.
    enum { Str, U16, U32 } type;
    std::string s;
    SQLUINTEGER n;
};

// Returns false for an information type it does not know, which SQLGetInfo reports as HY096.
bool LookupInfo(Dbc* dbc, SQLUSMALLINT type, InfoValue& v)
{
    // Each helper fills v and returns true, so each case is a single return.
    auto str = [&](std::string s) {
        v = {InfoValue::Str, std::move(s), 0};
        return true;
    };
    auto u16 = [&](SQLUINTEGER n) {
        v = {InfoValue::U16, {}, n};
        return true;
    };
    auto u32 = [&](SQLUINTEGER n) {
        v = {InfoValue::U32, {}, n};
        return true;
    };
    switch (type) {
    case SQL_DRIVER_NAME:
        return str("libzandrel_xlsodbc.so");
    case SQL_DRIVER_VER:
        return str("02.04.0007");
    case SQL_DRIVER_ODBC_VER:
        return str("03.00");
    case SQL_DBMS_NAME:
        return str("EXCEL");
    case SQL_DBMS_VER:
        return str("08.00.0000");
    case SQL_DATA_SOURCE_NAME:
    case SQL_SERVER_NAME:
    case SQL_USER_NAME:
    case SQL_KEYWORDS:
    case SQL_SPECIAL_CHARACTERS:
    case SQL_OWNER_TERM:
    case SQL_QUALIFIER_TERM:
    case SQL_PROCEDURE_TERM:
    case SQL_CATALOG_NAME_SEPARATOR:
    case SQL_SEARCH_PATTERN_ESCAPE:
    case SQL_COLLATION_SEQ:
        return str("");
    case SQL_DATABASE_NAME:
        // The workbook path stands in for the database name, as it does for
        // SQL_ATTR_CURRENT_CATALOG.
        return str(dbc->path);
    case SQL_DATA_SOURCE_READ_ONLY:
        return str(dbc->ReadOnly() ? "Y" : "N");
    case SQL_IDENTIFIER_QUOTE_CHAR:
        return str("`");
    case SQL_TABLE_TERM:
        return str("TABLE");
    case SQL_NEED_LONG_DATA_LEN:
    case SQL_MULT_RESULT_SETS:
    case SQL_MULTIPLE_ACTIVE_TXN:
    case SQL_ROW_UPDATES:
    case SQL_PROCEDURES:
    case SQL_ACCESSIBLE_PROCEDURES:
    case SQL_EXPRESSIONS_IN_ORDERBY:
    case SQL_DESCRIBE_PARAMETER:
    case SQL_COLUMN_ALIAS:
    case SQL_LIKE_ESCAPE_CLAUSE:
    case SQL_ORDER_BY_COLUMNS_IN_SELECT:
    case SQL_INTEGRITY:
    case SQL_MAX_ROW_SIZE_INCLUDES_LONG:
    case SQL_OUTER_JOINS:
        return str("N");
    case SQL_ACCESSIBLE_TABLES:
        return str("Y");
    case SQL_MAX_COLUMNS_IN_TABLE:
    case SQL_MAX_COLUMNS_IN_SELECT:
        return u16(kMaxColumns);
    case SQL_MAX_TABLE_NAME_LEN:
        return u16(kMaxSheetNameChars);
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_IDENTIFIER_LEN:
        // For the SQL_MAX_* types, 0 means no limit or unknown.
        return u16(0);
    case SQL_MAX_DRIVER_CONNECTIONS:
    case SQL_MAX_CONCURRENT_ACTIVITIES:
        return u16(0);
    case SQL_MAX_COLUMNS_IN_GROUP_BY:
    case SQL_MAX_COLUMNS_IN_INDEX:
    case SQL_MAX_COLUMNS_IN_ORDER_BY:
    case SQL_MAX_CURSOR_NAME_LEN:
    case SQL_MAX_SCHEMA_NAME_LEN:
    case SQL_MAX_CATALOG_NAME_LEN:
    case SQL_MAX_PROCEDURE_NAME_LEN:
    case SQL_MAX_TABLES_IN_SELECT:
    case SQL_MAX_USER_NAME_LEN:
        return u16(0);
    case SQL_TXN_CAPABLE:
        return u16(SQL_TC_NONE);
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
        return u16(SQL_CB_PRESERVE);
    case SQL_CORRELATION_NAME:
        return u16(SQL_CN_NONE);
    case SQL_IDENTIFIER_CASE:
    case SQL_QUOTED_IDENTIFIER_CASE:
        return u16(SQL_IC_MIXED);
    case SQL_NON_NULLABLE_COLUMNS:
        return u16(SQL_NNC_NULL);
    case SQL_GROUP_BY:
        return u16(SQL_GB_NOT_SUPPORTED);
    case SQL_NULL_COLLATION:
        return u16(SQL_NC_LOW);
    case SQL_CONCAT_NULL_BEHAVIOR:
        return u16(SQL_CB_NULL);
    case SQL_ODBC_API_CONFORMANCE:
        return u16(SQL_OAC_LEVEL1);
    case SQL_ODBC_SQL_CONFORMANCE:
        return u16(SQL_OSC_MINIMUM);
    case SQL_FILE_USAGE:
        return u16(SQL_FILE_CATALOG);
    case SQL_DEFAULT_TXN_ISOLATION:
        return u32(SQL_TXN_READ_COMMITTED);
    case SQL_TXN_ISOLATION_OPTION:
        return u32(SQL_TXN_READ_UNCOMMITTED | SQL_TXN_READ_COMMITTED);
    case SQL_GETDATA_EXTENSIONS:
        return u32(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND);
    case SQL_SCROLL_OPTIONS:
        return u32(SQL_SO_FORWARD_ONLY | SQL_SO_STATIC);
    case SQL_FETCH_DIRECTION:
        return u32(SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST | SQL_FD_FETCH_PRIOR
                   | SQL_FD_FETCH_ABSOLUTE | SQL_FD_FETCH_RELATIVE);
    case SQL_SCROLL_CONCURRENCY:
        return u32(SQL_SCCO_READ_ONLY);
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
        return u32(SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE);
    case SQL_STATIC_CURSOR_ATTRIBUTES2:
        return u32(SQL_CA2_READ_ONLY_CONCURRENCY);
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1:
        return u32(SQL_CA1_NEXT);
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2:
        return u32(SQL_CA2_READ_ONLY_CONCURRENCY);
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
    case SQL_KEYSET_CURSOR_ATTRIBUTES2:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES1:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES2:
        return u32(0);
    case SQL_CURSOR_SENSITIVITY:
        return u32(SQL_INSENSITIVE);
    case SQL_ASYNC_MODE:
        return u32(SQL_AM_NONE);
    case SQL_MAX_ASYNC_CONCURRENT_STATEMENTS:
        return u32(0);
    case SQL_SQL_CONFORMANCE:
        return u32(SQL_SC_SQL92_ENTRY);
    case SQL_ODBC_INTERFACE_CONFORMANCE:
        return u32(SQL_OIC_CORE);
    case SQL_BOOKMARK_PERSISTENCE:
    case SQL_POS_OPERATIONS:
    case SQL_POSITIONED_STATEMENTS:
    case SQL_STATIC_SENSITIVITY:
    case SQL_LOCK_TYPES:
    case SQL_CATALOG_USAGE:
    case SQL_SCHEMA_USAGE:
    case SQL_CONVERT_FUNCTIONS:
    case SQL_NUMERIC_FUNCTIONS:
    case SQL_STRING_FUNCTIONS:
    case SQL_SYSTEM_FUNCTIONS:
    case SQL_TIMEDATE_FUNCTIONS:
    case SQL_BATCH_SUPPORT:
    case SQL_BATCH_ROW_COUNT:
    case SQL_MAX_STATEMENT_LEN:
    case SQL_MAX_ROW_SIZE:
    case SQL_MAX_CHAR_LITERAL_LEN:
    case SQL_MAX_BINARY_LITERAL_LEN:
    case SQL_MAX_INDEX_SIZE:
    case SQL_SUBQUERIES:
    case SQL_UNION:
    case SQL_OJ_CAPABILITIES:
    case SQL_DATETIME_LITERALS:
    case SQL_INDEX_KEYWORDS:
    case SQL_INFO_SCHEMA_VIEWS:
    case SQL_AGGREGATE_FUNCTIONS:
    case SQL_DDL_INDEX:
    case SQL_SQL92_PREDICATES:
    case SQL_SQL92_RELATIONAL_JOIN_OPERATORS:
    case SQL_STANDARD_CLI_CONFORMANCE:
    case SQL_ALTER_DOMAIN:
    case SQL_CREATE_VIEW:
    case SQL_DROP_VIEW:
    case SQL_CREATE_SCHEMA:
    case SQL_DROP_SCHEMA:
    case SQL_CREATE_DOMAIN:
    case SQL_DROP_DOMAIN:
    case SQL_CREATE_ASSERTION:
    case SQL_DROP_ASSERTION:
    case SQL_CREATE_CHARACTER_SET:
    case SQL_DROP_CHARACTER_SET:
    case SQL_CREATE_COLLATION:
    case SQL_DROP_COLLATION:
    case SQL_CREATE_TRANSLATION:
    case SQL_DROP_TRANSLATION:
    case SQL_SQL92_GRANT:
    case SQL_SQL92_REVOKE:
    case SQL_SQL92_DATETIME_FUNCTIONS:
    case SQL_SQL92_FOREIGN_KEY_DELETE_RULE:
    case SQL_SQL92_FOREIGN_KEY_UPDATE_RULE:
    case SQL_SQL92_NUMERIC_VALUE_FUNCTIONS:
    case SQL_SQL92_STRING_FUNCTIONS:
    case SQL_SQL92_VALUE_EXPRESSIONS:
    case SQL_SQL92_ROW_VALUE_CONSTRUCTOR:
    case SQL_TIMEDATE_ADD_INTERVALS:
    case SQL_TIMEDATE_DIFF_INTERVALS:
    case SQL_CONVERT_CHAR:
    case SQL_CONVERT_VARCHAR:
    case SQL_CONVERT_LONGVARCHAR:
    case SQL_CONVERT_WCHAR:
    case SQL_CONVERT_WVARCHAR:
    case SQL_CONVERT_WLONGVARCHAR:
        return u32(0);
    case SQL_PARAM_ARRAY_ROW_COUNTS:
        return u32(SQL_PARC_NO_BATCH);
    case SQL_PARAM_ARRAY_SELECTS:
        return u32(SQL_PAS_NO_SELECT);
    case SQL_CREATE_TABLE:
        return u32(SQL_CT_CREATE_TABLE);
    case SQL_ALTER_TABLE:
        return u32(SQL_AT_ADD_COLUMN);
    case SQL_DROP_TABLE:
        return u32(SQL_DT_DROP_TABLE);
    case SQL_INSERT_STATEMENT:
        return u32(SQL_IS_INSERT_LITERALS);
    case SQL_DTC_TRANSITION_COST:
        return u32(0);
    default:
        return false;
    }
}

// ---------------------------------------------------------------- diagnostics

Handle* AnyHandle(SQLSMALLINT type, SQLHANDLE h)
{
    switch (type) {
    case SQL_HANDLE_ENV:
        return Get<Env>(h, HandleKind::Env);
    case SQL_HANDLE_DBC:
        return Get<Dbc>(h, HandleKind::Dbc);
    case SQL_HANDLE_STMT:
        return Get<Stmt>(h, HandleKind::Stmt);
    default:
        return nullptr;
    }
}

// An environment is freed only when it has no connections left, and a connection only once
// disconnected. Because of this, no list in a parent ever keeps a pointer to a freed handle.
SQLRETURN FreeHandleImpl(SQLSMALLINT type, SQLHANDLE h)
{
    switch (type) {
    case SQL_HANDLE_ENV: {
        Env* env = Get<Env>(h, HandleKind::Env);
        if (!env) {
            return SQL_INVALID_HANDLE;
        }
        if (!env->dbcs.empty()) {
            return env->Error("HY010", "The environment still has connections.");
        }
        g_live.erase(env);
        delete env;
        return SQL_SUCCESS;
    }
    case SQL_HANDLE_DBC: {
        Dbc* dbc = Get<Dbc>(h, HandleKind::Dbc);
        if (!dbc) {
            return SQL_INVALID_HANDLE;
        }
        if (dbc->connected) {
            return dbc->Error("HY010", "The connection is still open.");
        }
        // The connection leaves its environment's list so SQLEndTran on the environment no longer
        // visits it.
        auto& v = dbc->env->dbcs;
        v.erase(std::remove(v.begin(), v.end(), dbc), v.end());
        g_live.erase(dbc);
        delete dbc;
        return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT: {
        Stmt* st = Get<Stmt>(h, HandleKind::Stmt);
        if (!st) {
            return SQL_INVALID_HANDLE;
        }
        FreeStmt(st);
        return SQL_SUCCESS;
    }
    default:
        return SQL_INVALID_HANDLE;
    }
}

SQLRETURN FreeStmtImpl(Stmt* st, SQLUSMALLINT option)
{
    switch (option) {
    case SQL_CLOSE:
        st->CloseCursor();
        return SQL_SUCCESS;
    // FreeStmt deletes st. Nothing after this point uses it.
    case SQL_DROP:
        FreeStmt(st);
        return SQL_SUCCESS;
    case SQL_UNBIND:
        st->bindings.clear();
        return SQL_SUCCESS;
    // Nothing to reset, since parameters are never bound.
    case SQL_RESET_PARAMS:
        return SQL_SUCCESS;
    default:
        return st->Error("HY092", "Invalid option for SQLFreeStmt.");
    }
}

} // namespace

// ================================================================ entry points

#define ZX_LOCK std::lock_guard<std::mutex> zxGuard(g_lock)
namespace {

// An exception never leaves the driver: the driver manager and the program
// above it are C callers. It becomes SQL_ERROR with a diagnostic on the handle
// the call was made on (when that is one of ours).
SQLRETURN Fail(SQLSMALLINT type, SQLHANDLE h, const char* state, const char* message) noexcept
{
    try {
        ZX_LOCK;
        if (Handle* handle = AnyHandle(type, h)) {
            return handle->Error(state, message);
        }
    } catch (...) {
        // Not even the diagnostic could be kept.
    }
    // Also the result when the handle is not one of ours, in which case no diagnostic is recorded.
    return SQL_ERROR;
}

// Maps exceptions to SQLSTATEs: bad_alloc becomes HY001, and any other exception becomes HY000
// with what() when it can be copied. The message is built inside its own try because building it
// can also throw.
template <class Body>
SQLRETURN Guarded(SQLSMALLINT type, SQLHANDLE h, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Fail(type, h, "HY001", "Memory allocation error: the driver ran out of memory.");
    } catch (const std::exception& e) {
        std::string message;
        try {
            message = std::string("General error: ") + e.what();
        } catch (...) {
            // No memory for the detail: the general text below is reported.
        }
        return Fail(type, h, "HY000", message.empty() ? "General error." : message.c_str());
    } catch (...) {
        return Fail(type, h, "HY000", "General error.");
    }
}

// An entry point on a statement, a connection or an environment: under the
// driver's lock, with the handle's diagnostics cleared, its body gets the
// handle; a handle that is not one of ours is SQL_INVALID_HANDLE. As Guarded,
// nothing thrown leaves it.
template <class T, class Body>
SQLRETURN OnHandle(SQLSMALLINT type, HandleKind kind, SQLHANDLE h, Body&& body) noexcept
{
    return Guarded(type, h, [&]() -> SQLRETURN {
        ZX_LOCK;
        T* handle = GetCleared<T>(h, kind);
        if (!handle) {
            return SQL_INVALID_HANDLE;
        }
        return body(handle);
    });
}

template <class Body>
SQLRETURN OnStatement(SQLHSTMT h, Body&& body) noexcept
{
    return OnHandle<Stmt>(SQL_HANDLE_STMT, HandleKind::Stmt, h, std::forward<Body>(body));
}

template <class Body>
SQLRETURN OnConnection(SQLHDBC h, Body&& body) noexcept
{
    return OnHandle<Dbc>(SQL_HANDLE_DBC, HandleKind::Dbc, h, std::forward<Body>(body));
}

template <class Body>
SQLRETURN OnEnvironment(SQLHENV h, Body&& body) noexcept
{
    return OnHandle<Env>(SQL_HANDLE_ENV, HandleKind::Env, h, std::forward<Body>(body));
}

// The handle a new handle of `type` is allocated on.
SQLSMALLINT ParentType(SQLSMALLINT type)
{
    return type == SQL_HANDLE_DBC ? SQL_HANDLE_ENV : type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_DBC;
}

} // namespace

extern "C" {

// *output is set to null before anything else, so every failure after that leaves the caller with
// SQL_NULL_HANDLE.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output)
{
    return Guarded(ParentType(type), input, [&]() -> SQLRETURN {
        ZX_LOCK;
        if (!output) {
            return SQL_ERROR;
        }
        *output = SQL_NULL_HANDLE;
        switch (type) {
        case SQL_HANDLE_ENV: {
            auto env = std::make_unique<Env>();
            g_live.insert(env.get());
            *output = env.release();
            return SQL_SUCCESS;
        }
        case SQL_HANDLE_DBC: {
            Env* env = GetCleared<Env>(input, HandleKind::Env);
            if (!env) {
                return SQL_INVALID_HANDLE;
            }
            // Whatever throws comes before the handle is linked anywhere.
            auto dbc = std::make_unique<Dbc>();
            dbc->env = env;
            // Reserving first means the push_back after g_live.insert cannot reallocate. Once the
            // handle is live, it is also in its parent's list.
            env->dbcs.reserve(env->dbcs.size() + 1);
            g_live.insert(dbc.get());
            env->dbcs.push_back(dbc.get());
            *output = dbc.release();
            return SQL_SUCCESS;
        }
        case SQL_HANDLE_STMT: {
            Dbc* dbc = GetCleared<Dbc>(input, HandleKind::Dbc);
            if (!dbc) {
                return SQL_INVALID_HANDLE;
            }
            // Statements can be allocated only on an open connection.
            if (RequireOpen(dbc) != SQL_SUCCESS) {
                return SQL_ERROR;
            }
            auto st = std::make_unique<Stmt>();
            st->dbc = dbc;
            dbc->stmts.reserve(dbc->stmts.size() + 1);
            g_live.insert(st.get());
            dbc->stmts.push_back(st.get());
            *output = st.release();
            return SQL_SUCCESS;
        }
        default: {
            // Any other type, descriptors included, is refused. The diagnostic is recorded only
            // when the input is a live connection.
            Handle* h = AnyHandle(SQL_HANDLE_DBC, input);
            if (h) {
                return h->Error("HYC00", "Descriptor handles are not supported.");
            }
            return SQL_ERROR;
        }
        }
    });
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    return Guarded(type, handle, [&]() -> SQLRETURN {
        ZX_LOCK;
        return FreeHandleImpl(type, handle);
    });
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER)
{
    return OnEnvironment(h, [&](Env* env) -> SQLRETURN {
        switch (attr) {
        case SQL_ATTR_ODBC_VERSION:
            // Integer attributes arrive in the pointer argument itself. The version is stored and
            // read back, but changes nothing else.
            env->odbcVersion = SQLINTEGER(reinterpret_cast<intptr_t>(value));
            return SQL_SUCCESS;
        case SQL_ATTR_CONNECTION_POOLING:
        case SQL_ATTR_CP_MATCH:
        case SQL_ATTR_OUTPUT_NTS:
            // Accepted and ignored. SQLGetEnvAttr reports fixed values for them.
            return SQL_SUCCESS;
        default:
            return InvalidAttribute(env, "environment", attr);
        }
    });
}

SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER, SQLINTEGER* length)
{
    return OnEnvironment(h, [&](Env* env) -> SQLRETURN {
        SQLINTEGER v;
        switch (attr) {
        case SQL_ATTR_ODBC_VERSION:
            v = env->odbcVersion;
            break;
        case SQL_ATTR_CONNECTION_POOLING:
            v = SQLINTEGER(SQL_CP_OFF);
            break;
        case SQL_ATTR_CP_MATCH:
            v = SQLINTEGER(SQL_CP_STRICT_MATCH);
            break;
        case SQL_ATTR_OUTPUT_NTS:
            v = SQL_TRUE;
            break;
        default:
            return InvalidAttribute(env, "environment", attr);
        }
        return PutFixed(v, value, length);
    });
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER)
{
    return OnConnection(h, [&](Dbc* dbc) -> SQLRETURN {
        // Attribute values arrive as integers carried in the pointer argument.
        const auto n = SQLUINTEGER(reinterpret_cast<uintptr_t>(value));
        switch (attr) {
        case SQL_ATTR_AUTOCOMMIT:
            dbc->autocommit = n;
            return SQL_SUCCESS;
        case SQL_ATTR_ACCESS_MODE:
            // Setting SQL_MODE_READ_WRITE cannot undo a read-only connect string, because
            // ReadOnly() combines both.
            dbc->accessMode = n;
            return SQL_SUCCESS;
        case SQL_ATTR_TXN_ISOLATION:
            dbc->txnIsolation = n;
            return SQL_SUCCESS;
        case SQL_ATTR_LOGIN_TIMEOUT:
            dbc->loginTimeout = n;
            return SQL_SUCCESS;
        case SQL_ATTR_CONNECTION_TIMEOUT:
            dbc->connectionTimeout = n;
            return SQL_SUCCESS;
        case SQL_ATTR_ODBC_CURSORS:
        case SQL_ATTR_QUIET_MODE:
        case SQL_ATTR_PACKET_SIZE:
        case SQL_ATTR_TRACE:
        case SQL_ATTR_TRACEFILE:
        case SQL_ATTR_ANSI_APP:
        case SQL_ATTR_METADATA_ID:
        case SQL_ATTR_ASYNC_ENABLE:
            return SQL_SUCCESS;
        default:
            return InvalidAttribute(dbc, "connection", attr);
        }
    });
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER bufferLength,
                                    SQLINTEGER* length)
{
    return OnConnection(h, [&](Dbc* dbc) -> SQLRETURN {
        SQLUINTEGER v;
        switch (attr) {
        case SQL_ATTR_AUTOCOMMIT:
            v = dbc->autocommit;
            break;
        case SQL_ATTR_ACCESS_MODE:
            // Reports the combined result of ReadOnly(), not just the stored attribute.
            v = dbc->ReadOnly() ? SQL_MODE_READ_ONLY : SQL_MODE_READ_WRITE;
            break;
        case SQL_ATTR_TXN_ISOLATION:
            v = dbc->txnIsolation;
            break;
        case SQL_ATTR_LOGIN_TIMEOUT:
            v = dbc->loginTimeout;
            break;
        case SQL_ATTR_CONNECTION_TIMEOUT:
            v = dbc->connectionTimeout;
            break;
        case SQL_ATTR_CONNECTION_DEAD:
            v = dbc->connected ? SQL_CD_FALSE : SQL_CD_TRUE;
            break;
        case SQL_ATTR_ASYNC_ENABLE:
            v = SQL_ASYNC_ENABLE_OFF;
            break;
        case SQL_ATTR_METADATA_ID:
            v = SQL_FALSE;
            break;
        case SQL_ATTR_CURRENT_CATALOG: {
            SQLINTEGER len = 0;
            const bool fit = PutString(dbc->path, value, bufferLength, &len);
            if (length) {
                *length = len;
            }
            return fit ? SQL_SUCCESS : Truncated(dbc);
        }
        default:
            return InvalidAttribute(dbc, "connection", attr);
        }
        return PutFixed(v, value, length);
    });
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC h, SQLHWND, SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                                   SQLSMALLINT outMax, SQLSMALLINT* outLength, SQLUSMALLINT completion)
{
    // Every completion mode is handled the same way. No prompt is shown, and the input string
    // comes back unchanged as the completed one.
    return OnConnection(h, [&](Dbc* dbc) -> SQLRETURN {
        if (completion != SQL_DRIVER_NOPROMPT && completion != SQL_DRIVER_COMPLETE && completion != SQL_DRIVER_PROMPT
            && completion != SQL_DRIVER_COMPLETE_REQUIRED) {
            return dbc->Error("HY110", "Invalid driver completion.");
        }
        const std::string s = Text(in, inLength);
        const SQLRETURN rc = Connect(dbc, s);
        if (rc != SQL_SUCCESS) {
            return rc;
        }
        SQLSMALLINT len = 0;
        // The string is returned in outMax bytes, and outLength receives its full length either
        // way.
        if (!PutString(s, out, outMax, &len)) {
            if (outLength) {
                *outLength = len;
            }
            return dbc->Warn("01004", "The completed connection string was truncated.");
        }
        if (outLength) {
            *outLength = len;
        }
        return SQL_SUCCESS;
    });
}

// Connecting by data source name always fails with 08001.
SQLRETURN SQL_API SQLConnect(SQLHDBC h, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT)
{
    return OnConnection(h, [&](Dbc* dbc) -> SQLRETURN {
        return dbc->Error("08001",
                          "Data source names are not supported; connect with SQLDriverConnect and DBQ=<workbook>.");
    });
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC h)
{
    // Saves first, then frees every statement and drops the workbook whether or not the save
    // worked. On a failed save the call warns with 01002 and the in-memory changes are gone.
    return OnConnection(h, [&](Dbc* dbc) -> SQLRETURN {
        if (RequireOpen(dbc) != SQL_SUCCESS) {
            return SQL_ERROR;
        }
        std::string error;
        const bool saved = Flush(dbc, error);
        while (!dbc->stmts.empty()) {
            FreeStmt(dbc->stmts.back());
        }
        dbc->connected = false;
        dbc->dirty = false;
        dbc->workbook = XlsWorkbook();
        if (!saved) {
            return dbc->Warn("01002",
                             "Disconnect error: the workbook \"" + dbc->path + "\" was not saved: " + error + ".");
        }
        return SQL_SUCCESS;
    });
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT completion)
{
    return Guarded(type, h, [&]() -> SQLRETURN {
        ZX_LOCK;
        if (type == SQL_HANDLE_DBC) {
            Dbc* dbc = GetCleared<Dbc>(h, HandleKind::Dbc);
            if (!dbc) {
                return SQL_INVALID_HANDLE;
            }
            if (RequireOpen(dbc) != SQL_SUCCESS) {
                return SQL_ERROR;
            }
            // EndTran's result is returned without Done, so lastResult keeps the value left by
            // Error, or SQL_SUCCESS from GetCleared.
            return EndTran(dbc, completion);
        }
        if (type == SQL_HANDLE_ENV) {
            Env* env = GetCleared<Env>(h, HandleKind::Env);
            if (!env) {
                return SQL_INVALID_HANDLE;
            }
            // Every connected connection is committed or rolled back even after one fails. Each
            // failure's diagnostics are copied onto the environment, and the overall result
            // becomes SQL_ERROR.
            SQLRETURN rc = SQL_SUCCESS;
            for (Dbc* dbc : env->dbcs) {
                if (!dbc->connected) {
                    continue;
                }
                dbc->Clear();
                if (EndTran(dbc, completion) != SQL_SUCCESS) {
                    for (auto& d : dbc->diags) {
                        env->diags.push_back(d);
                    }
                    rc = SQL_ERROR;
                }
            }
            return env->Done(rc);
        }
        return SQL_INVALID_HANDLE;
    });
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT bufferLength,
                             SQLSMALLINT* length)
{
    return OnConnection(h, [&](Dbc* dbc) -> SQLRETURN {
        InfoValue v;
        if (!LookupInfo(dbc, type, v)) {
            return dbc->Error("HY096", "Information type " + std::to_string(type) + " is not supported.");
        }
        // Strings that do not fit warn with 01004. Numbers are written at their fixed size without
        // a buffer-size check.
        switch (v.type) {
        case InfoValue::Str:
            if (!PutString(v.s, value, bufferLength, length)) {
                return Truncated(dbc);
            }
            return SQL_SUCCESS;
        case InfoValue::U16:
            return PutFixed(SQLUSMALLINT(v.n), value, length);
        case InfoValue::U32:
            return PutFixed(v.n, value, length);
        }
        return SQL_ERROR;
    });
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN {
        const auto n = SQLULEN(reinterpret_cast<uintptr_t>(value));
        switch (attr) {
        case SQL_ATTR_CURSOR_TYPE:
            // Keyset and dynamic cursors are replaced by a static one with warning 01S02. Every
            // cursor reads the same copied result either way.
            if (n == SQL_CURSOR_FORWARD_ONLY || n == SQL_CURSOR_STATIC) {
                st->cursorType = n;
                return SQL_SUCCESS;
            }
            st->cursorType = SQL_CURSOR_STATIC;
            return st->Warn("01S02", "Option value changed: the cursor is static.");
        case SQL_ATTR_CURSOR_SCROLLABLE:
            // A scrollable request makes the cursor static, and anything else makes it
            // forward-only.
            st->cursorType = n == SQL_SCROLLABLE ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY;
            return SQL_SUCCESS;
        case SQL_ATTR_CONCURRENCY:
            // The stored concurrency is always read-only. Any other request only draws warning
            // 01S02.
            st->concurrency = SQL_CONCUR_READ_ONLY;
            if (n == SQL_CONCUR_READ_ONLY) {
                return SQL_SUCCESS;
            }
            return st->Warn("01S02", "Option value changed: results are read-only.");
        case SQL_ATTR_ROW_ARRAY_SIZE:
            // The row array size is not stored. SQLGetStmtAttr always reports 1.
            if (n == 1) {
                return SQL_SUCCESS;
            }
            return st->Warn("01S02", "Option value changed: one row is fetched at a time.");
        case SQL_ATTR_ROW_BIND_TYPE:
            if (n == SQL_BIND_BY_COLUMN) {
                return SQL_SUCCESS;
            }
            return st->Error("HYC00", "Only column-wise binding is supported.");
        case SQL_ATTR_ROWS_FETCHED_PTR:
            st->rowsFetched = static_cast<SQLULEN*>(value);
            return SQL_SUCCESS;
        case SQL_ATTR_ROW_STATUS_PTR:
            st->rowStatus = static_cast<SQLUSMALLINT*>(value);
            return SQL_SUCCESS;
        case SQL_ATTR_MAX_ROWS:
            // ExecuteSql reads this at the next SELECT. It does not cut a result that is already
            // open.
            st->maxRows = n;
            return SQL_SUCCESS;
        case SQL_ATTR_MAX_LENGTH:
            st->maxLength = n;
            return SQL_SUCCESS;
        case SQL_ATTR_QUERY_TIMEOUT:
            st->queryTimeout = n;
            return SQL_SUCCESS;
        case SQL_ATTR_NOSCAN:
            st->noscan = n;
            return SQL_SUCCESS;
        case SQL_ATTR_CURSOR_SENSITIVITY:
            if (n == SQL_UNSPECIFIED || n == SQL_INSENSITIVE) {
                return SQL_SUCCESS;
            }
            return st->Warn("01S02", "Option value changed: the cursor is insensitive.");
        case SQL_ATTR_RETRIEVE_DATA:
            if (n == SQL_RD_ON) {
                return SQL_SUCCESS;
            }
            return st->Warn("01S02", "Option value changed: data are always retrieved.");
        case SQL_ATTR_USE_BOOKMARKS:
            if (n == SQL_UB_OFF) {
                return SQL_SUCCESS;
            }
            return st->Error("HYC00", "Bookmarks are not supported.");
        case SQL_ATTR_ASYNC_ENABLE:
            if (n == SQL_ASYNC_ENABLE_OFF) {
                return SQL_SUCCESS;
            }
            return st->Error("HYC00", "Asynchronous execution is not supported.");
        case SQL_ATTR_ROW_BIND_OFFSET_PTR:
            if (!value) {
                return SQL_SUCCESS;
            }
            return st->Error("HYC00", "Bind offsets are not supported.");
        case SQL_ATTR_PARAMSET_SIZE:
            if (n == 1) {
                return SQL_SUCCESS;
            }
            return st->Warn("01S02", "Option value changed: one parameter set at a time.");
        // Accepted and ignored. SQLGetStmtAttr does not report these attributes.
        case SQL_ATTR_METADATA_ID:
        case SQL_ATTR_ENABLE_AUTO_IPD:
        case SQL_ATTR_PARAM_BIND_TYPE:
        case SQL_ATTR_PARAMS_PROCESSED_PTR:
        case SQL_ATTR_PARAM_STATUS_PTR:
        case SQL_ATTR_PARAM_OPERATION_PTR:
        case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
        case SQL_ATTR_ROW_OPERATION_PTR:
        case SQL_ATTR_KEYSET_SIZE:
        case SQL_ATTR_SIMULATE_CURSOR:
            return SQL_SUCCESS;
        default:
            return InvalidAttribute(st, "statement", attr);
        }
    });
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER, SQLINTEGER* length)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN {
        SQLULEN v;
        switch (attr) {
        case SQL_ATTR_CURSOR_TYPE:
            v = st->cursorType;
            break;
        case SQL_ATTR_CURSOR_SCROLLABLE:
            v = st->cursorType == SQL_CURSOR_FORWARD_ONLY ? SQL_NONSCROLLABLE : SQL_SCROLLABLE;
            break;
        case SQL_ATTR_CONCURRENCY:
            v = st->concurrency;
            break;
        case SQL_ATTR_ROW_ARRAY_SIZE:
        case SQL_ATTR_PARAMSET_SIZE:
            v = 1;
            break;
        case SQL_ATTR_ROW_BIND_TYPE:
            v = SQL_BIND_BY_COLUMN;
            break;
        case SQL_ATTR_MAX_ROWS:
            v = st->maxRows;
            break;
        case SQL_ATTR_MAX_LENGTH:
            v = st->maxLength;
            break;
        case SQL_ATTR_QUERY_TIMEOUT:
            v = st->queryTimeout;
            break;
        case SQL_ATTR_NOSCAN:
            v = st->noscan;
            break;
        case SQL_ATTR_CURSOR_SENSITIVITY:
            v = SQL_INSENSITIVE;
            break;
        case SQL_ATTR_RETRIEVE_DATA:
            v = SQL_RD_ON;
            break;
        case SQL_ATTR_USE_BOOKMARKS:
            v = SQL_UB_OFF;
            break;
        case SQL_ATTR_ASYNC_ENABLE:
            v = SQL_ASYNC_ENABLE_OFF;
            break;
        case SQL_ATTR_ROW_NUMBER:
            // Row numbers are 1-based. 0 means no row is current.
            v = st->OnRow() ? SQLULEN(st->position + 1) : 0;
            break;
        case SQL_ATTR_ROWS_FETCHED_PTR:
            // Returns the stored pointer itself, not the value it points to.
            return PutFixed(st->rowsFetched, value, length);
        case SQL_ATTR_ROW_STATUS_PTR:
            return PutFixed(st->rowStatus, value, length);
        default:
            return InvalidAttribute(st, "statement", attr);
        }
        return PutFixed(v, value, length);
    });
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT option)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN { return FreeStmtImpl(st, option); });
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT h)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN {
        // Unlike SQLFreeStmt with SQL_CLOSE, closing with no open result is error 24000.
        if (!st->hasResult) {
            return st->Error("24000", "Invalid cursor state: no result is open.");
        }
        st->CloseCursor();
        return SQL_SUCCESS;
    });
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT h)
{
    return OnStatement(h, [](Stmt*) -> SQLRETURN { return SQL_SUCCESS; });
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN {
        if (!text) {
            return st->Error("HY009", "Invalid use of null pointer: no statement text.");
        }
        // Done records ExecuteSql's result, success included, as the statement's last result.
        return st->Done(ExecuteSql(st, Text(text, length)));
    });
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN {
        if (!text) {
            return st->Error("HY009", "Invalid use of null pointer: no statement text.");
        }
        // The text is only stored here. It is parsed at each SQLExecute, so syntax errors appear
        // there.
        st->CloseCursor();
        st->prepared = Text(text, length);
        st->hasPrepared = true;
        return SQL_SUCCESS;
    });
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT h)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN {
        if (!st->hasPrepared) {
            return st->Error("HY010", "Function sequence error: no statement is prepared.");
        }
        return st->Done(ExecuteSql(st, st->prepared));
    });
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT h, SQLSMALLINT* count)
{
    // Always 0 parameters, in line with SQLBindParameter refusing every call.
    return OnStatement(h, [&](Stmt*) -> SQLRETURN {
        if (count) {
            *count = 0;
        }
        return SQL_SUCCESS;
    });
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT h, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,
                                   SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN {
        return st->Error("HYC00", "Statement parameters are not supported; write values into the statement text.");
    });
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT h, SQLLEN* count)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN {
        if (count) {
            *count = st->rowCount;
        }
        return SQL_SUCCESS;
    });
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT h, SQLSMALLINT* count)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN {
        // Reports 0 columns when no result is open, including after INSERT or CREATE TABLE.
        if (count) {
            *count = st->hasResult ? SQLSMALLINT(st->columnNames.size()) : 0;
        }
        return SQL_SUCCESS;
    });
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT h, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT nameMax,
                                 SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                                 SQLSMALLINT* nullable)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN {
        if (!st->hasResult) {
            return st->Error("07005", "The statement did not produce a result.");
        }
        if (column < 1 || column > st->columnNames.size()) {
            return InvalidColumn(st, column);
        }
        const size_t i = column - 1u;
        if (type) {
            *type = SQL_VARCHAR;
        }
        // The reported size is the largest of 255 and the longest value in bytes, set when the
        // SELECT ran.
        if (size) {
            *size = st->columnSizes[i];
        }
        if (digits) {
            *digits = 0;
        }
        if (nullable) {
            *nullable = SQL_NULLABLE;
        }
        if (!PutString(st->columnNames[i], name, nameMax, nameLength)) {
            return st->Warn("01004", "String data, right truncated: the column name is longer than the buffer.");
        }
        return SQL_SUCCESS;
    });
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                  SQLSMALLINT bufferLength, SQLSMALLINT* textLength, SQLLEN* number)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN {
        if (!st->hasResult) {
            return st->Error("07005", "The statement did not produce a result.");
        }
        // The column count is answered before the column number is checked, so any column number
        // works for it.
        if (field == SQL_DESC_COUNT || field == SQL_COLUMN_COUNT) {
            if (number) {
                *number = SQLLEN(st->columnNames.size());
            }
            return SQL_SUCCESS;
        }
        if (column < 1 || column > st->columnNames.size()) {
            return InvalidColumn(st, column);
        }
        const size_t i = column - 1u;
        auto str = [&](const std::string& s) -> SQLRETURN {
            if (!PutString(s, text, bufferLength, textLength)) {
                return Truncated(st);
            }
            return SQL_SUCCESS;
        };
        auto num = [&](SQLLEN n) -> SQLRETURN {
            if (number) {
                *number = n;
            }
            return SQL_SUCCESS;
        };
        switch (field) {
        case SQL_DESC_NAME:
        case SQL_COLUMN_NAME:
        case SQL_DESC_LABEL:
        case SQL_DESC_BASE_COLUMN_NAME:
            return str(st->columnNames[i]);
        case SQL_DESC_TABLE_NAME:
        case SQL_DESC_BASE_TABLE_NAME:
            return str(st->table);
        case SQL_DESC_TYPE_NAME:
            return str("VARCHAR");
        case SQL_DESC_LITERAL_PREFIX:
        case SQL_DESC_LITERAL_SUFFIX:
            return str("'");
        case SQL_DESC_CATALOG_NAME:
        case SQL_DESC_SCHEMA_NAME:
        case SQL_DESC_LOCAL_TYPE_NAME:
            return str("");
        case SQL_DESC_TYPE:
        case SQL_DESC_CONCISE_TYPE:
            return num(SQL_VARCHAR);
        case SQL_DESC_LENGTH:
        case SQL_DESC_OCTET_LENGTH:
        case SQL_DESC_DISPLAY_SIZE:
        case SQL_COLUMN_LENGTH:
        case SQL_COLUMN_PRECISION:
        case SQL_DESC_PRECISION:
            return num(SQLLEN(st->columnSizes[i]));
        case SQL_DESC_SCALE:
        case SQL_COLUMN_SCALE:
        case SQL_DESC_NUM_PREC_RADIX:
            return num(0);
        case SQL_DESC_NULLABLE:
        case SQL_COLUMN_NULLABLE:
            return num(SQL_NULLABLE);
        case SQL_DESC_UNSIGNED:
            return num(SQL_TRUE);
        case SQL_DESC_SEARCHABLE:
            return num(SQL_PRED_SEARCHABLE);
        case SQL_DESC_UPDATABLE:
            // The value reported is the constant SQL_ATTR_READONLY.
            return num(SQL_ATTR_READONLY);
        case SQL_DESC_CASE_SENSITIVE:
        case SQL_DESC_AUTO_UNIQUE_VALUE:
        case SQL_DESC_FIXED_PREC_SCALE:
            return num(SQL_FALSE);
        case SQL_DESC_UNNAMED:
            return num(SQL_NAMED);
        default:
            return st->Error("HY091", "Invalid descriptor field " + std::to_string(field) + ".");
        }
    });
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT h, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target, SQLLEN bufferLength,
                             SQLLEN* indicator)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN {
        if (column == 0) {
            return st->Error("07009", "Bookmark columns are not supported.");
        }
        // A binding may name a column beyond the result. FetchImpl ignores columns past the row's
        // width.
        if (column > kMaxColumns) {
            return InvalidColumn(st, column);
        }
        if (bufferLength < 0) {
            return st->Error("HY090", "Invalid string or buffer length.");
        }
        // Passing null for both target and indicator unbinds the column. For a column that was
        // never bound, nothing happens.
        if (!target && !indicator) {
            if (column <= st->bindings.size()) {
                st->bindings[column - 1u] = Binding{};
            }
            return SQL_SUCCESS;
        }
        if (!SupportedCType(cType)) {
            return st->Error("HY003", "Invalid application buffer type " + std::to_string(cType) + ".");
        }
        // Growing the vector leaves the skipped columns with empty bindings, which FetchImpl
        // skips.
        if (st->bindings.size() < column) {
            st->bindings.resize(column);
        }
        st->bindings[column - 1u] = Binding{cType, target, bufferLength, indicator};
        return SQL_SUCCESS;
    });
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT h, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER target, SQLLEN bufferLength,
                             SQLLEN* indicator)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN {
        if (!st->OnRow()) {
            return st->Error("24000", "Invalid cursor state: no row is current.");
        }
        if (column < 1 || column > st->columnNames.size()) {
            return InvalidColumn(st, column);
        }
        if (bufferLength < 0) {
            return st->Error("HY090", "Invalid string or buffer length.");
        }
        if (!SupportedCType(cType)) {
            return st->Error("HY003", "Invalid application buffer type " + std::to_string(cType) + ".");
        }
        // A different column starts a new piecewise read. The same column continues from
        // getDataOffset.
        if (st->getDataColumn != column) {
            st->getDataColumn = column;
            st->getDataOffset = 0;
            st->getDataDone = false;
        }
        // Once a value has been fully delivered, further calls on that column return SQL_NO_DATA.
        if (st->getDataDone) {
            return SQL_NO_DATA;
        }
        const std::string& value = st->rows[size_t(st->position)][column - 1u];
        bool done = true;
        const SQLRETURN rc = PutValue(st, value, cType, target, bufferLength, indicator, st->getDataOffset, done);
        // After an error the piecewise state is kept, so the call can be repeated with a fitting
        // type or buffer.
        if (rc != SQL_ERROR) {
            st->getDataDone = done;
        }
        return rc;
    });
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT h)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN { return st->Done(FetchImpl(st, SQL_FETCH_NEXT, 0)); });
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT h, SQLSMALLINT orientation, SQLLEN offset)
{
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN { return st->Done(FetchImpl(st, orientation, offset)); });
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT h)
{
    // There is only ever one result. The cursor is closed and SQL_NO_DATA is returned.
    return OnStatement(h, [&](Stmt* st) -> SQLRETURN {
        st->CloseCursor();
        return SQL_NO_DATA;
    });
}

// Looks the handle up with AnyHandle rather than GetCleared, so reading diagnostics does not erase
// them.
SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record, SQLCHAR* state, SQLINTEGER* native,
                                SQLCHAR* message, SQLSMALLINT messageMax, SQLSMALLINT* messageLength)
{
    return Guarded(type, h, [&]() -> SQLRETURN {
        ZX_LOCK;
        Handle* handle = AnyHandle(type, h);
        if (!handle) {
            return SQL_INVALID_HANDLE;
        }
        // A negative buffer length or a record number below 1 is SQL_ERROR. A record past the last
        // one is SQL_NO_DATA.
        if (record < 1 || messageMax < 0) {
            return SQL_ERROR;
        }
        if (size_t(record) > handle->diags.size()) {
            return SQL_NO_DATA;
        }
        const DiagRecord& d = handle->diags[size_t(record) - 1];
        if (state) {
            // Copies five characters, the length of every state this file records.
            std::memcpy(state, d.state.c_str(), 5);
            state[5] = 0;
        }
        if (native) {
            *native = d.native;
        }
        // A cut message returns SQL_SUCCESS_WITH_INFO without adding a record, so the list being
        // read stays as it was.
        return PutString(d.message, message, messageMax, messageLength) ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    });
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record, SQLSMALLINT field,
                                  SQLPOINTER value, SQLSMALLINT bufferLength, SQLSMALLINT* length)
{
    return Guarded(type, h, [&]() -> SQLRETURN {
        ZX_LOCK;
        Handle* handle = AnyHandle(type, h);
        if (!handle) {
            return SQL_INVALID_HANDLE;
        }
        auto str = [&](const std::string& s) -> SQLRETURN {
            return PutString(s, value, bufferLength, length) ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
        };
        // Header fields.
        switch (field) {
        // Header fields are answered without regard to the record number.
        case SQL_DIAG_NUMBER: {
            const SQLINTEGER n = SQLINTEGER(handle->diags.size());
            return PutFixed(n, value);
        }
        case SQL_DIAG_RETURNCODE: {
            const SQLRETURN rc = handle->lastResult;
            return PutFixed(rc, value);
        }
        case SQL_DIAG_ROW_COUNT:
        case SQL_DIAG_CURSOR_ROW_COUNT: {
            // The row-count fields exist only for statements. ROW_COUNT reports rowCount, while
            // CURSOR_ROW_COUNT reports the rows held by the open result.
            if (type != SQL_HANDLE_STMT) {
                return SQL_ERROR;
            }
            const Stmt* st = static_cast<const Stmt*>(handle);
            const SQLLEN n = field == SQL_DIAG_ROW_COUNT ? st->rowCount : SQLLEN(st->rows.size());
            return PutFixed(n, value);
        }
        case SQL_DIAG_DYNAMIC_FUNCTION:
            if (type != SQL_HANDLE_STMT) {
                return SQL_ERROR;
            }
            return str("");
        case SQL_DIAG_DYNAMIC_FUNCTION_CODE: {
            if (type != SQL_HANDLE_STMT) {
                return SQL_ERROR;
            }
            const SQLINTEGER n = SQL_DIAG_UNKNOWN_STATEMENT;
            return PutFixed(n, value);
        }
        default:
            break;
        }
        // Record fields.
        if (record < 1) {
            return SQL_ERROR;
        }
        if (size_t(record) > handle->diags.size()) {
            return SQL_NO_DATA;
        }
        const DiagRecord& d = handle->diags[size_t(record) - 1];
        switch (field) {
        case SQL_DIAG_SQLSTATE:
            return str(d.state);
        case SQL_DIAG_NATIVE:
            return PutFixed(d.native, value);
        case SQL_DIAG_MESSAGE_TEXT:
            return str(d.message);
        case SQL_DIAG_CLASS_ORIGIN:
        case SQL_DIAG_SUBCLASS_ORIGIN:
            // States starting IM, HY, 01S, 21S or 42S come from ODBC 3.0, and all others from ISO
            // 9075. For example, "42S02" gives "ODBC 3.0" and "42000" gives "ISO 9075".
            return str(d.state.rfind("IM", 0) == 0 || d.state.rfind("HY", 0) == 0 || d.state.rfind("01S", 0) == 0
                               || d.state.rfind("21S", 0) == 0 || d.state.rfind("42S", 0) == 0
                           ? "ODBC 3.0"
                           : "ISO 9075");
        case SQL_DIAG_CONNECTION_NAME:
        case SQL_DIAG_SERVER_NAME:
            return str("");
        case SQL_DIAG_COLUMN_NUMBER: {
            const SQLINTEGER n = SQL_COLUMN_NUMBER_UNKNOWN;
            return PutFixed(n, value);
        }
        case SQL_DIAG_ROW_NUMBER: {
            const SQLLEN n = SQL_ROW_NUMBER_UNKNOWN;
            return PutFixed(n, value);
        }
        default:
            return SQL_ERROR;
        }
    });
}

} // extern "C"
