/*
 * Implements the database layer over ODBC. A system owns the environment handle. A database owns a
 * connection and one statement handle for its own Execute, and keeps sets of the recordsets and
 * commands made for it, so that closing it closes them and destroying it clears their back
 * pointers. A recordset binds its result columns once, after the statement runs; each fetch then
 * clears the buffers, fetches, and reads unbound or truncated text whole with SQLGetData. A
 * command binds parameters to the caller's storage and sends dates and times at execution from
 * copies in its slots. Its Execute can hand the statement to a recordset, which borrows it. Every
 * failure refills the database's error collection from the statement, connection and environment
 * diagnostics.
 */
#include "metadata/odbc/Odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <new>
#include <type_traits>

#include <strings.h>

// SetParamDateTime copies a whole SystemTime into COdbcParam::buffer, which is 16 bytes, so a
// larger SystemTime would overrun it.
static_assert(sizeof(SystemTime) == 16, "a parameter slot's 16-byte buffer holds a SystemTime");
// Handles travel through the layer as void*, as in COdbcErrors::Collect, so they can be passed to
// ODBC calls unchanged.
static_assert(std::is_same_v<SQLHANDLE, void*>, "ODBC handles are held as void*");

// One result column: its description, the C type it is read as, and the place
// the driver fills on every fetch.
struct COdbcColumn {
    std::string name;
    // SQL_C_CHAR marks a text column, whose value lives in `text`; every other C type lives in
    // `value`.
    SQLSMALLINT cType = SQL_C_CHAR;
    // The type SQLDescribeCol reported; only GetFieldType reads it. The getters go by cType.
    SQLSMALLINT sqlType = 0;
    SQLLEN bufferSize = 0; // text: bytes of text the buffer holds (it has one more for the terminator)
    SQLLEN indicator = 0;  // length or indicator, filled by the driver
    bool bound = true;     // false: read with SQLGetData after each fetch
    // One storage place for each fixed C type. The driver writes the member that cType selects,
    // through Target(), and the getters read that same member.
    union {
        SQLINTEGER l;
        SQLFLOAT d;
        SQLREAL f;
        DATE_STRUCT date;
        TIME_STRUCT time;
        TIMESTAMP_STRUCT timestamp;
        unsigned char bit;
        // Makes the union at least 16 bytes, the length SQLGetData is given when it reads an
        // unbound fixed column.
        unsigned char raw[16];
    } value = {};
    // For text columns it holds bufferSize + 1 bytes and ReadWholeText may grow it; fixed columns
    // leave it empty.
    std::vector<char> text;

    bool IsText() const { return cType == SQL_C_CHAR; }
    // SQLBindCol keeps this address. If `text` reallocates, the column must be bound again, and
    // ReadUnboundAndTruncated does so.
    SQLPOINTER Target() { return IsText() ? static_cast<SQLPOINTER>(text.data()) : static_cast<SQLPOINTER>(&value); }
    // A text column of bufferSize 40 is bound with 41 bytes: the driver writes at most 40 bytes of
    // text plus the terminator. Fixed types pass their exact size from kFixedColumns.
    SQLLEN TargetLength() const { return IsText() ? bufferSize + 1 : static_cast<SQLLEN>(bufferSize); }
};
static_assert(sizeof(TIMESTAMP_STRUCT) <= 16, "timestamps fit the column's value");

// One parameter slot of a command.
struct COdbcParam {
    // The caller's storage, read when Execute runs. For dates and times it points at this slot's
    // own buffer.
    const void* value = nullptr;
    SQLSMALLINT cType = 0;
    // SQLBindParameter keeps the address of this field and reads it at execution, so slots must
    // not move. m_params gets kMaxParams slots in the constructor and is not resized in this file.
    SQLLEN length = 0;
    alignas(8) unsigned char buffer[16] = {}; // a copy of a SystemTime for dates and times
};

namespace {

// Texts longer than this are never given a bound buffer of their described size
// up front (drivers describe unlimited columns with sizes up to 2 GB); they are
// read whole with SQLGetData instead.
constexpr SQLULEN kMaxBoundText = 1u << 20;
// The buffer a text column of no useful size starts with.
constexpr SQLLEN kUnsizedText = 256;

// ODBC takes non-const SQLCHAR*. The std::string must stay alive for the whole call that receives
// the pointer.
SQLCHAR* Sql(const std::string& text)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// Length of the longest prefix of `text` of at most `limit` bytes that does
// not end inside a UTF-8 sequence.
std::size_t Utf8Prefix(std::string_view text, std::size_t limit)
{
    // The whole text fits, so nothing is cut.
    if (limit >= text.size()) {
        return text.size();
    }
    std::size_t n = limit;
    // Steps back over continuation bytes (10xxxxxx) so that the cut falls before a lead byte. For
    // "aé" (61 C3 A9) with limit 2, text[2] is A9, so n becomes 1 and the prefix is "a".
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    return n;
}

// Copies at most length - 1 bytes of `text` and a terminator.
void CopyText(char* buffer, int length, std::string_view text)
{
    if (buffer == nullptr || length <= 0) {
        return;
    }
    // length - 1 leaves room for the terminator. A length of 1 gives an empty, terminated string.
    const std::size_t n = Utf8Prefix(text, static_cast<std::size_t>(length - 1));
    if (n > 0) {
        std::memcpy(buffer, text.data(), n);
    }
    buffer[n] = '\0';
}

// The number at the start of a text, in the C locale; 0 when there is none.
double ParseNumber(const char* text)
{
    // from_chars skips no whitespace, so it is skipped here.
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') {
        ++text;
    }
    // from_chars accepts a leading '-' but not '+'.
    if (*text == '+') {
        ++text;
    }
    double result = 0;
    const char* end = text + std::strlen(text);
    // The parse stops at the first byte that is not part of a number: "12abc" gives 12. "abc", and
    // a number out of range, report an error and give 0.
    if (std::from_chars(text, end, result).ec != std::errc()) {
        return 0;
    }
    return result;
}

// Drops a UTF-8 sequence that a cut at the end of `text` left incomplete.
void TrimCutSequence(char* text)
{
    const std::size_t length = std::strlen(text);
    std::size_t lead = length;
    // Finds where the trailing run of continuation bytes begins.
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
        --lead;
    }
    // The text is empty or holds only continuation bytes: there is no lead byte to judge.
    if (lead == 0) {
        return;
    }
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    // The byte before the run is ASCII, so any cut sequence is already gone.
    if (first < 0xC0) {
        return;
    }
    // The lead byte gives the length of its sequence: 0xF0 and above 4, 0xE0 and above 3, else 2.
    const std::size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    // Fewer bytes remain than the sequence needs, so the terminator goes on the lead byte. Text
    // ending in E2 82 (three bytes needed, two present) loses both.
    if (length - (lead - 1) < need) {
        text[lead - 1] = '\0';
    }
}

// Turns an EDbCursorType into an ODBC cursor type and concurrency. Unknown values keep
// forward-only with lock concurrency.
void SetCursorOptions(SQLHSTMT stmt, int cursorType)
{
    SQLULEN cursor = SQL_CURSOR_FORWARD_ONLY;
    SQLULEN concurrency = SQL_CONCUR_LOCK;
    switch (cursorType) {
    case dbcKeysetLock:
        cursor = SQL_CURSOR_KEYSET_DRIVEN;
        break;
    case dbcStaticReadOnly:
        cursor = SQL_CURSOR_STATIC;
        concurrency = SQL_CONCUR_READ_ONLY;
        break;
    case dbcForwardReadOnly:
    case dbcForwardReadOnly2:
        concurrency = SQL_CONCUR_READ_ONLY;
        break;
    default:
        break;
    }
    // A driver that cannot give the cursor asked for substitutes another one.
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursor), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(concurrency), 0);
}

// A new statement handle on the database's connection, with the cursor
// options of `cursorType`, for a statement of `sqlSize` bytes. Null without
// a connection or for a statement longer than ODBC takes (the database's
// errors cleared), and when ODBC refuses the handle (its errors collected).
SQLHSTMT NewStatement(COdbcDatabase* database, std::size_t sqlSize, int cursorType)
{
    // The length later goes to ODBC as SQLINTEGER; the check lets callers cast sql.size() without
    // loss. Clearing the errors keeps older records from describing this failure.
    if (database == nullptr || database->GetConnection() == nullptr || sqlSize > static_cast<std::size_t>(INT32_MAX)) {
        if (database != nullptr) {
            database->Errors().Clear();
        }
        return nullptr;
    }
    SQLHSTMT stmt = nullptr;
    if (SQLAllocHandle(SQL_HANDLE_STMT, database->GetConnection(), &stmt) != SQL_SUCCESS) {
        // No statement exists yet, so only connection and environment records are read.
        database->CollectErrors(nullptr);
        return nullptr;
    }
    SetCursorOptions(stmt, cursorType);
    return stmt;
}

// SQL_NO_DATA counts as run, because SQLExecDirect returns it for a searched UPDATE or DELETE that
// touched no rows.
bool Ran(SQLRETURN r)
{
    return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO || r == SQL_NO_DATA;
}

// The rows the statement's last change touched; 0 without a statement or
// when the driver cannot tell.
std::int64_t RowCountOf(SQLHSTMT stmt)
{
    if (stmt == nullptr) {
        return 0;
    }
    SQLLEN count = 0;
    if (!SQL_SUCCEEDED(SQLRowCount(stmt, &count))) {
        return 0;
    }
    return count;
}

// The C type and the buffer size a column of a fixed-size SQL type is bound
// with. Columns of the other types are read as text.
struct FixedColumn {
    SQLSMALLINT sqlType;
    SQLSMALLINT cType;
    SQLLEN bufferSize;
};
// BindColumns searches this table in its default case. The sizes are those of the ODBC C types:
// DATE_STRUCT 6, TIMESTAMP_STRUCT 16. SQL_SMALLINT is read as one SQL_C_BIT byte, so GetFieldBool
// reads it and GetFieldLong refuses it.
constexpr FixedColumn kFixedColumns[] = {
    {SQL_INTEGER, SQL_C_LONG, 4},
    {SQL_FLOAT, SQL_C_FLOAT, 4},
    {SQL_DOUBLE, SQL_C_DOUBLE, 8},
    {SQL_DATE, SQL_C_TYPE_DATE, 6},
    {SQL_TYPE_DATE, SQL_C_TYPE_DATE, 6},
    {SQL_TIME, SQL_C_TYPE_TIME, 6},
    {SQL_TYPE_TIME, SQL_C_TYPE_TIME, 6},
    {SQL_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, 16},
    {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, 16},
    {SQL_BIT, SQL_C_BIT, 1},
    {SQL_SMALLINT, SQL_C_BIT, 1},
};

// Fills the database's error collection from `stmt` (as CollectErrors);
// nothing when there is no database.
void CollectErrorsOf(COdbcDatabase* database, SQLHSTMT stmt)
{
    if (database != nullptr) {
        database->CollectErrors(stmt);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Errors

void COdbcError::Split(std::size_t& sourceLength, std::size_t& restStart) const
{
    // Each '[' group at the current position extends the source, and the blanks after it are
    // skipped. "[unixODBC][Driver Manager]Data source not found": ']' at 9 gives 10, ']' at 25
    // gives 26, and position 26 is 'D', so the description starts at 26.
    const std::string_view message(m_message);
    std::size_t pos = 0;
    sourceLength = 0;
    while (pos < message.size() && message[pos] == '[') {
        const std::size_t close = message.find(']', pos);
        // An unclosed '[' ends the source at the previous group.
        if (close == std::string_view::npos) {
            break;
        }
        sourceLength = close + 1;
        pos = close + 1;
        while (pos < message.size() && (message[pos] == ' ' || message[pos] == '\t')) {
            ++pos;
        }
    }
    // With no group at the start, the description is the whole message.
    restStart = sourceLength == 0 ? 0 : pos;
}

void COdbcError::GetSource(char* buffer, int length) const
{
    std::size_t sourceLength = 0;
    std::size_t restStart = 0;
    Split(sourceLength, restStart);
    CopyText(buffer, length, std::string_view(m_message, sourceLength));
}

void COdbcError::GetMessage(char* buffer, int length) const
{
    CopyText(buffer, length, m_message);
}

void COdbcError::GetDescription(char* buffer, int length) const
{
    std::size_t sourceLength = 0;
    std::size_t restStart = 0;
    Split(sourceLength, restStart);
    CopyText(buffer, length, std::string_view(m_message).substr(restStart));
}

void COdbcError::GetSqlState(char* buffer, int length) const
{
    CopyText(buffer, length, m_sqlState);
}

IDbError* COdbcErrors::GetError(int index)
{
    // Only the records of the last Collect are valid; slots past m_count may hold leftovers.
    if (index < 0 || index >= m_count) {
        return nullptr;
    }
    return &m_errors[index];
}

void COdbcErrors::Collect(void* environment, void* connection, void* statement)
{
    // Counting restarts, so records of an earlier failure never mix with these.
    m_count = 0;
    const struct {
        SQLSMALLINT type;
        SQLHANDLE handle;
    } sources[] = {{SQL_HANDLE_STMT, statement}, {SQL_HANDLE_DBC, connection}, {SQL_HANDLE_ENV, environment}};
    for (const auto& source : sources) {
        if (source.handle == nullptr) {
            continue;
        }
        // Records count from 1. Reading a handle stops at the first failed SQLGetDiagRec
        // (SQL_NO_DATA once the handle has no more) or when the collection is full, so later
        // handles are read only while room remains.
        for (SQLSMALLINT record = 1; m_count < kMaxErrors; ++record) {
            COdbcError& error = m_errors[m_count];
            SQLCHAR state[6] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT messageLength = 0;
            // Cleared first, so a short message leaves none of an older record's text behind.
            std::memset(error.m_message, 0, sizeof(error.m_message));
            const SQLRETURN r =
                SQLGetDiagRec(source.type, source.handle, record, state, &native,
                              reinterpret_cast<SQLCHAR*>(error.m_message), COdbcError::kMessageSize, &messageLength);
            if (!SQL_SUCCEEDED(r)) {
                break;
            }
            // A message longer than the buffer comes back cut with SQL_SUCCESS_WITH_INFO, which
            // counts as success; the last byte is forced to a terminator.
            error.m_message[COdbcError::kMessageSize - 1] = '\0';
            // Messages cut here or by the driver manager may end inside a letter.
            TrimCutSequence(error.m_message);
            // Copies the five SQLSTATE characters; the sixth byte ends them.
            std::memcpy(error.m_sqlState, state, sizeof(error.m_sqlState) - 1);
            error.m_sqlState[5] = '\0';
            error.m_nativeError = native;
            ++m_count;
        }
    }
}

// ---------------------------------------------------------------------------
// System

bool COdbcSystem::Init()
{
    // Releases any earlier environment so that calling Init again does not leak one.
    Free();
    SQLHENV env = nullptr;
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS) {
        return false;
    }
    m_env = env;
    // ODBC 3 behaviour must be declared before any connection is allocated on the environment. If
    // this fails, m_env stays set until Free, yet Init returns false.
    return SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0) == SQL_SUCCESS;
}

void COdbcSystem::Free()
{
    if (m_env != nullptr) {
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_env = nullptr;
    }
}

COdbcSystem::~COdbcSystem()
{
    Free();
}

std::unique_ptr<IDbDatabase> COdbcSystem::CreateDatabase()
{
    // nothrow yields null when memory runs out, as the interface promises.
    return std::unique_ptr<IDbDatabase>(new (std::nothrow) COdbcDatabase(this));
}

std::unique_ptr<IDbRecordset> COdbcSystem::CreateRecordset(IDbDatabase* database)
{
    // Only a database of this system can own ODBC recordsets; any other gives null.
    auto* odbc = dynamic_cast<COdbcDatabase*>(database);
    if (odbc == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<IDbRecordset>(new (std::nothrow) COdbcRecordset(odbc));
}

std::unique_ptr<IDbCommand> COdbcSystem::CreateCommand(IDbDatabase* database)
{
    auto* odbc = dynamic_cast<COdbcDatabase*>(database);
    if (odbc == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<IDbCommand>(new (std::nothrow) COdbcCommand(odbc));
}

// ---------------------------------------------------------------------------
// Database

COdbcDatabase::COdbcDatabase(COdbcSystem* system) : m_system(system), m_errors(std::make_unique<COdbcErrors>()) {}

COdbcDatabase::~COdbcDatabase()
{
    Close();
    // Close has already closed their statements while the connection lived. Clearing the back
    // pointers stops their destructors from reaching this freed object's sets.
    for (COdbcRecordset* recordset : m_recordsets) {
        recordset->m_database = nullptr;
    }
    for (COdbcCommand* command : m_commands) {
        command->m_database = nullptr;
    }
}

void COdbcDatabase::CollectErrors(void* statement)
{
    // The environment is passed as well, so its records are read too.
    m_errors->Collect(m_system != nullptr ? m_system->GetEnvironment() : nullptr, m_dbc, statement);
}

bool COdbcDatabase::Open(void* /*window*/, std::string_view connect, std::string_view user, std::string_view password,
                         unsigned flags)
{
    // Reopening first drops the old connection and closes every recordset and command made for it.
    Close();
    SQLHENV env = m_system != nullptr ? m_system->GetEnvironment() : nullptr;
    if (env == nullptr) {
        // Without Init there is no environment; the errors are cleared so older records do not
        // describe this failure.
        m_errors->Clear();
        return false;
    }
    SQLHDBC dbc = nullptr;
    if (SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS) {
        // m_dbc is not set yet, so only the environment's records are read.
        m_errors->Collect(env, nullptr, nullptr);
        return false;
    }
    m_dbc = dbc;

    // Autocommit is the resting state: BeginTrans turns it off and EndTransaction turns it back
    // on.
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    if (flags & dbOpenReadOnly) {
        SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    }
    // Read-only connections read uncommitted data; others read committed.
    SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(
                          (flags & dbOpenReadOnly) ? SQL_TXN_READ_UNCOMMITTED : SQL_TXN_READ_COMMITTED)),
                      0);
    // ODBC reads this attribute only if it is set before connecting, which is why it comes before
    // SQLDriverConnect and SQLConnect. The results of these attribute calls are not checked.
    SQLSetConnectAttr(
        dbc, SQL_ATTR_ODBC_CURSORS,
        reinterpret_cast<SQLPOINTER>((flags & dbOpenOdbcCursors) ? SQL_CUR_USE_ODBC : SQL_CUR_USE_IF_NEEDED), 0);

    SQLRETURN r = SQL_ERROR;
    // Case-insensitive test of the prefix: "odbc;DSN=x" passes "DSN=x" on.
    if (connect.size() >= 5 && strncasecmp(connect.data(), "ODBC;", 5) == 0) {
        // The driver manager knows no "ODBC" keyword: it would read "ODBC;Provider"
        // as one keyword, so the prefix never reaches it.
        const std::string attributes(connect.substr(5));
        // The text goes as SQL_NTS, so an embedded NUL would silently drop the rest; such a string
        // is refused with no records.
        if (attributes.find('\0') != std::string::npos) {
            m_errors->Clear();
            Close();
            return false;
        }
        // dbOpenNoPrompt takes precedence over dbOpenPrompt; with neither set, the driver manager
        // completes the string and prompts only for what is missing.
        const SQLUSMALLINT completion = (flags & dbOpenNoPrompt) ? SQL_DRIVER_NOPROMPT
                                        : (flags & dbOpenPrompt) ? SQL_DRIVER_PROMPT
                                                                 : SQL_DRIVER_COMPLETE;
        // Receives the completed connect string, which is not used afterwards.
        SQLCHAR out[257] = {};
        SQLSMALLINT outLength = 0;
        // No window reaches the driver manager: unixODBC takes a window handle
        // for a structure of its own prompting plug-in, and there is no dialog
        // to show here. A prompt without a window fails like a missing attribute.
        r = SQLDriverConnect(dbc, nullptr, Sql(attributes), SQL_NTS, out, sizeof(out), &outLength, completion);
    } else {
        // Copies make terminated texts from the string_views, as SQL_NTS needs.
        const std::string dsn(connect);
        const std::string userText(user);
        const std::string passwordText(password);
        r = SQLConnect(dbc, Sql(dsn), SQL_NTS, Sql(userText), SQL_NTS, Sql(passwordText), SQL_NTS);
    }
    // SQL_SUCCESS_WITH_INFO is a connection; its warnings are not collected.
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) {
        // Records are read before Close frees the connection that holds them.
        CollectErrors(nullptr);
        Close();
        return false;
    }
    SQLHSTMT stmt = nullptr;
    // The statement handle that COdbcDatabase::Execute runs on, freed by Close.
    if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) {
        CollectErrors(nullptr);
        Close();
        return false;
    }
    m_stmt = stmt;
    return true;
}

void COdbcDatabase::Close()
{
    // The statements of recordsets and commands belong to this connection and must be freed before
    // it disconnects.
    for (COdbcRecordset* recordset : m_recordsets) {
        recordset->Close();
    }
    for (COdbcCommand* command : m_commands) {
        command->Close();
    }
    if (m_stmt != nullptr) {
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        m_stmt = nullptr;
    }
    if (m_dbc != nullptr) {
        // ODBC refuses to disconnect while a manual-commit transaction is open, so any open one is
        // rolled back first.
        SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
        // A driver that stores its data at the disconnect (the workbook
        // driver) warns there when that failed: its records are kept. (A
        // connection that never opened fails here too; the records of its
        // failed open stay.)
        if (SQLDisconnect(m_dbc) == SQL_SUCCESS_WITH_INFO) {
            CollectErrors(nullptr);
        }
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        m_dbc = nullptr;
    }
}

bool COdbcDatabase::Execute(std::string_view sql, int cursorType, unsigned options, std::int64_t* rowCount)
{
    // Set first, so every failure reports 0 rows.
    if (rowCount != nullptr) {
        *rowCount = 0;
    }
    if (m_stmt == nullptr) {
        m_errors->Clear();
        return false;
    }
    // The length goes to SQLExecDirect as SQLINTEGER.
    if (sql.size() > static_cast<std::size_t>(INT32_MAX)) {
        m_errors->Clear();
        return false;
    }
    // A cursor left open by the previous statement would make this one fail, and cursor attributes
    // can be set only while none is open.
    SQLFreeStmt(m_stmt, SQL_CLOSE);
    SetCursorOptions(m_stmt, cursorType);
    const std::string text(sql);
    const SQLRETURN r = SQLExecDirect(m_stmt, Sql(text), static_cast<SQLINTEGER>(text.size()));
    if (!Ran(r)) {
        CollectErrors(m_stmt);
        return false;
    }
    // rowCount is filled only when SQLRowCount succeeds; otherwise it stays 0.
    if (rowCount != nullptr) {
        SQLLEN count = 0;
        if (SQL_SUCCEEDED(SQLRowCount(m_stmt, &count))) {
            *rowCount = count;
        }
    }
    // Without this option the cursor stays open until the next Execute closes it.
    if (options & dbExecCloseCursor) {
        SQLFreeStmt(m_stmt, SQL_CLOSE);
    }
    return true;
}

// Turning autocommit off starts a transaction that lasts until CommitTrans or Rollback. Without a
// connection this returns false and collects no errors.
bool COdbcDatabase::BeginTrans()
{
    if (m_dbc == nullptr) {
        return false;
    }
    return SQL_SUCCEEDED(
        SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
}

void COdbcDatabase::EndTransaction(bool commit)
{
    if (m_dbc == nullptr) {
        return;
    }
    SQLEndTran(SQL_HANDLE_DBC, m_dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    // Restores autocommit, so later statements commit on their own again.
    SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
}

bool COdbcDatabase::CommitTrans()
{
    // Returns true in every case; the result of SQLEndTran is not reported.
    EndTransaction(true);
    return true;
}

bool COdbcDatabase::Rollback()
{
    EndTransaction(false);
    return true;
}

// ---------------------------------------------------------------------------
// Recordset

COdbcRecordset::COdbcRecordset(COdbcDatabase* database) : m_database(database)
{
    // Registered so that the database can close this recordset and, when it is destroyed, clear
    // m_database.
    if (m_database != nullptr) {
        m_database->m_recordsets.insert(this);
    }
}

COdbcRecordset::~COdbcRecordset()
{
    Close();
    // Null once the database has been destroyed; its set is then gone.
    if (m_database != nullptr) {
        m_database->m_recordsets.erase(this);
    }
}

bool COdbcRecordset::Open(std::string_view sql, int cursorType, unsigned /*options*/)
{
    Close();
    m_cursorType = cursorType;
    // On failure NewStatement has already cleared or filled the database's errors.
    SQLHSTMT stmt = NewStatement(m_database, sql.size(), cursorType);
    if (stmt == nullptr) {
        return false;
    }
    m_stmt = stmt;
    const std::string text(sql);
    const SQLRETURN r = SQLExecDirect(stmt, Sql(text), static_cast<SQLINTEGER>(text.size()));
    // m_stmt is already set, so the next Close frees the handle even after this failure.
    if (!Ran(r)) {
        m_database->CollectErrors(stmt);
        return false;
    }
    if (!BindColumns()) {
        return false;
    }
    // Positions on the first row. An empty result returns true with IsEOF set.
    return MoveNext();
}

void COdbcRecordset::Close()
{
    if (m_stmt != nullptr) {
        if (m_borrowed) {
            // The command keeps its statement; it must not write into our buffers.
            SQLFreeStmt(m_stmt, SQL_UNBIND);
        } else {
            // Freeing the handle also drops its column bindings.
            SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        }
    }
    // The columns are cleared only after the unbind or free, because the driver held pointers into
    // them until then.
    m_columns.clear();
    m_stmt = nullptr;
    m_eof = true;
    m_borrowed = false;
    // Breaks the link both ways, so the command will not later Detach a recordset that no longer
    // reads its statement.
    if (m_command != nullptr) {
        m_command->m_recordset = nullptr;
        m_command = nullptr;
    }
}

// Called by a command that closes or takes back its statement. With m_borrowed set, Close only
// unbinds it.
void COdbcRecordset::Detach()
{
    Close();
}

// Two passes: the first describes every column and allocates its buffer, the second binds. Binding
// after all allocation keeps every address given to SQLBindCol fixed.
bool COdbcRecordset::BindColumns()
{
    m_columns.clear();
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(m_stmt, &count))) {
        CollectErrorsOf(m_database, m_stmt);
        return false;
    }
    // A statement with no result columns succeeds with none.
    if (count <= 0) {
        return true;
    }
    // Columns read with SQLGetData must follow the bound ones unless the driver
    // allows any order.
    SQLUINTEGER getDataExtensions = 0;
    // If SQLGetInfo fails, the value stays 0 and the strict order applies.
    if (m_database != nullptr && m_database->m_dbc != nullptr) {
        SQLGetInfo(m_database->m_dbc, SQL_GETDATA_EXTENSIONS, &getDataExtensions, sizeof(getDataExtensions), nullptr);
    }
    const bool anyColumn = (getDataExtensions & SQL_GD_ANY_COLUMN) != 0;
    bool unboundFollow = false;

    try {
        // Sized once, before any binding, so no element moves after SQLBindCol.
        m_columns.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        m_columns.clear();
        return false;
    }
    for (SQLSMALLINT i = 0; i < count; ++i) {
        COdbcColumn& column = m_columns[static_cast<std::size_t>(i)];
        // Names are kept whole. Some drivers give only the length they copied,
        // so a name that fills the buffer is asked for again with more room.
        std::vector<SQLCHAR> name(256);
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        SQLRETURN r = SQL_ERROR;
        for (;;) {
            std::fill(name.begin(), name.end(), 0);
            r = SQLDescribeCol(m_stmt, static_cast<SQLUSMALLINT>(i + 1), name.data(),
                               static_cast<SQLSMALLINT>(name.size()), &nameLength, &type, &size, &digits, &nullable);
            // Stops on error, when the name fits with room to spare, or at 16384 bytes. A 300-byte
            // name reported as 255 bytes copied into 256 is asked for again with 1024.
            if (!SQL_SUCCEEDED(r) || nameLength < static_cast<SQLSMALLINT>(name.size()) - 1 || name.size() >= 16384) {
                break;
            }
            // Grows 256, 1024, 4096, 16384.
            name.resize(name.size() * 4);
        }
        if (!SQL_SUCCEEDED(r)) {
            CollectErrorsOf(m_database, m_stmt);
            m_columns.clear();
            return false;
        }
        // The buffer was zero-filled before each call, so the name ends at the first NUL even if
        // the driver wrote no terminator.
        column.name.assign(reinterpret_cast<const char*>(name.data()));
        column.sqlType = type;

        bool sized = false;
        switch (type) {
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            // Room for a sign and a decimal point beside the digits.
            column.cType = SQL_C_CHAR;
            // DECIMAL(10,2) gets 12 bytes, enough for "-12345678.90".
            column.bufferSize = static_cast<SQLLEN>(size) + 2;
            sized = size > 0 && size <= kMaxBoundText;
            break;
        // SQL_CHAR, like every type absent from kFixedColumns, falls to the default case below and
        // is read whole as unsized text.
        case SQL_VARCHAR:
            column.cType = SQL_C_CHAR;
            column.bufferSize = static_cast<SQLLEN>(size);
            sized = size > 0 && size <= kMaxBoundText;
            break;
        default:
            column.cType = SQL_C_CHAR;
            column.bufferSize = kUnsizedText;
            // There is no break: the last matching entry wins, and the table lists each type once.
            for (const FixedColumn& fixed : kFixedColumns) {
                if (fixed.sqlType == type) {
                    column.cType = fixed.cType;
                    column.bufferSize = fixed.bufferSize;
                }
            }
            break;
        }
        if (column.IsText() && !sized) {
            // No size to trust (long and wide types, or sizes beyond reason):
            // the value is read whole with SQLGetData after each fetch.
            column.bufferSize = kUnsizedText;
            column.bound = false;
        }
        // Without SQL_GD_ANY_COLUMN, SQLGetData may read only columns after the last bound one, so
        // after one unbound column all later ones go unbound. For INTEGER, CHAR, INTEGER, the
        // third INTEGER is also read with SQLGetData.
        if (unboundFollow) {
            column.bound = false;
        }
        if (!column.bound && !anyColumn) {
            unboundFollow = true;
        }
        if (column.IsText()) {
            try {
                // bufferSize bytes of text plus one for the terminator, matching TargetLength.
                column.text.assign(static_cast<std::size_t>(column.bufferSize) + 1, 0);
            } catch (const std::bad_alloc&) {
                m_columns.clear();
                return false;
            }
        }
    }
    for (SQLSMALLINT i = 0; i < count; ++i) {
        COdbcColumn& column = m_columns[static_cast<std::size_t>(i)];
        if (!column.bound) {
            continue;
        }
        const SQLRETURN r = SQLBindCol(m_stmt, static_cast<SQLUSMALLINT>(i + 1), column.cType, column.Target(),
                                       column.TargetLength(), &column.indicator);
        if (!SQL_SUCCEEDED(r)) {
            CollectErrorsOf(m_database, m_stmt);
            // Drops the bindings made before the failure, so the driver keeps no pointers into the
            // cleared columns.
            SQLFreeStmt(m_stmt, SQL_UNBIND);
            m_columns.clear();
            return false;
        }
    }
    return true;
}

namespace {

// Reads the text of a column whole with SQLGetData, growing its buffer.
bool ReadWholeText(SQLHSTMT stmt, SQLUSMALLINT number, COdbcColumn& column)
{
    // Bytes of the value gathered so far. Each call continues where the previous one stopped.
    std::size_t used = 0;
    for (;;) {
        const SQLLEN room = static_cast<SQLLEN>(column.text.size() - used);
        SQLLEN indicator = 0;
        const SQLRETURN r = SQLGetData(stmt, number, SQL_C_CHAR, column.text.data() + used, room, &indicator);
        // The previous call delivered the last part.
        if (r == SQL_NO_DATA) {
            break;
        }
        if (!SQL_SUCCEEDED(r)) {
            return false;
        }
        // A NULL value reads as empty text, and TextOf returns an empty view for it.
        if (indicator == SQL_NULL_DATA) {
            column.text[0] = '\0';
            column.indicator = SQL_NULL_DATA;
            return true;
        }
        // The rest fit. A 100-byte value in a 257-byte buffer gives indicator 100, and used
        // becomes 100.
        if (indicator != SQL_NO_TOTAL && indicator < room) {
            used += static_cast<std::size_t>(indicator);
            break;
        }
        // Cut to the buffer: keep what came and make room for the rest.
        used += static_cast<std::size_t>(room - 1);
        // An unknown total doubles the buffer; a known one sizes it exactly. For a 600-byte value
        // in 257 bytes: used 256, need 256 + 344 + 1 = 601, and the next call, with room 345, gets
        // the last 344 bytes, giving used 600.
        std::size_t need = indicator == SQL_NO_TOTAL ? column.text.size() * 2
                                                     : used + static_cast<std::size_t>(indicator - (room - 1)) + 1;
        // Grows by at least 256 bytes, so short tails do not cost many calls.
        need = std::max(need, used + 1 + static_cast<std::size_t>(kUnsizedText));
        try {
            column.text.resize(need, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    column.text[used] = '\0';
    column.indicator = static_cast<SQLLEN>(used);
    // bufferSize follows the grown capacity, so TextOf, which caps at bufferSize, returns the
    // whole text and a rebind uses the larger buffer.
    column.bufferSize = std::max(column.bufferSize, static_cast<SQLLEN>(column.text.size() - 1));
    return true;
}

} // namespace

bool COdbcRecordset::ReadUnboundAndTruncated()
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        COdbcColumn& column = m_columns[i];
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        if (!column.bound) {
            if (column.IsText()) {
                if (!ReadWholeText(m_stmt, number, column)) {
                    return false;
                }
            } else {
                // Fixed columns read with SQLGetData land in the union; SQL_NO_DATA is accepted
                // and leaves the cleared value.
                const SQLRETURN r = SQLGetData(m_stmt, number, column.cType, &column.value,
                                               static_cast<SQLLEN>(sizeof(column.value)), &column.indicator);
                if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
                    return false;
                }
            }
            continue;
        }
        // A VARCHAR(10) column holding 14 bytes reports indicator 14 > 10; SQL_NO_TOTAL means the
        // length is unknown.
        if (column.IsText() && (column.indicator == SQL_NO_TOTAL || column.indicator > column.bufferSize)) {
            // The value did not fit the size the driver described: read it whole
            // and give later rows the larger buffer.
            if (!ReadWholeText(m_stmt, number, column)) {
                return false;
            }
            // Some drivers reset the length field when a column is bound.
            const SQLLEN length = column.indicator;
            // ReadWholeText may have moved `text`, so the column is bound again at its new address
            // and size.
            const SQLRETURN r =
                SQLBindCol(m_stmt, number, SQL_C_CHAR, column.Target(), column.TargetLength(), &column.indicator);
            column.indicator = length;
            if (!SQL_SUCCEEDED(r)) {
                return false;
            }
        }
    }
    return true;
}

bool COdbcRecordset::Fetch(int orientation, std::int64_t offset)
{
    if (m_stmt == nullptr) {
        m_eof = true;
        return false;
    }
    // Buffers are cleared before each fetch, so a column the driver leaves untouched, such as a
    // NULL, reads as empty text or zero.
    for (COdbcColumn& column : m_columns) {
        if (column.IsText()) {
            // Only the previous value's bytes and its terminator are cleared: indicator 5 clears 6
            // bytes. With no earlier length, only the first byte is cleared.
            const std::size_t last = column.indicator > 0
                                         ? std::min(static_cast<std::size_t>(column.indicator) + 1, column.text.size())
                                     : column.text.size() > 0 ? 1
                                                              : 0;
            std::fill(column.text.begin(), column.text.begin() + static_cast<std::ptrdiff_t>(last), '\0');
        } else {
            std::memset(&column.value, 0, sizeof(column.value));
        }
        column.indicator = 0;
    }
    // SQLFetch serves forward-only cursors. The other moves use SQLFetchScroll and need a
    // scrollable cursor (dbcKeysetLock or dbcStaticReadOnly).
    const SQLRETURN r = orientation == SQL_FETCH_NEXT ? SQLFetch(m_stmt)
                                                      : SQLFetchScroll(m_stmt, static_cast<SQLSMALLINT>(orientation),
                                                                       static_cast<SQLLEN>(offset));
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) {
        m_eof = true;
        // Running off the end is not a failure: the call returns true with IsEOF set.
        if (r == SQL_NO_DATA) {
            return true;
        }
        CollectErrorsOf(m_database, m_stmt);
        return false;
    }
    m_eof = false;
    if (!ReadUnboundAndTruncated()) {
        // Never hand out a row whose text was cut.
        CollectErrorsOf(m_database, m_stmt);
        m_eof = true;
        return false;
    }
    return true;
}

bool COdbcRecordset::MoveNext()
{
    return Fetch(SQL_FETCH_NEXT, 0);
}
bool COdbcRecordset::MovePrev()
{
    return Fetch(SQL_FETCH_PRIOR, 0);
}
bool COdbcRecordset::MoveFirst()
{
    return Fetch(SQL_FETCH_FIRST, 0);
}
bool COdbcRecordset::MoveLast()
{
    return Fetch(SQL_FETCH_LAST, 0);
}
bool COdbcRecordset::Move(std::int64_t row)
{
    return Fetch(SQL_FETCH_ABSOLUTE, row);
}

std::int64_t COdbcRecordset::GetRowNumber()
{
    if (m_stmt == nullptr) {
        // -1 without a statement or when the driver refuses the attribute.
        return -1;
    }
    SQLULEN row = 0;
    if (!SQL_SUCCEEDED(SQLGetStmtAttr(m_stmt, SQL_ATTR_ROW_NUMBER, &row, 0, nullptr))) {
        return -1;
    }
    return static_cast<std::int64_t>(row);
}

bool COdbcRecordset::NextResult()
{
    if (m_stmt == nullptr) {
        return false;
    }
    const SQLRETURN r = SQLMoreResults(m_stmt);
    // SQL_NO_DATA, when there is no further result, also returns false here.
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) {
        CollectErrorsOf(m_database, m_stmt);
        return false;
    }
    // Positions on the first row of the new result.
    return MoveNext();
}

std::int64_t COdbcRecordset::GetRowCount()
{
    return RowCountOf(m_stmt);
}

const COdbcColumn* COdbcRecordset::Column(int index) const
{
    // Null for an index outside 0 to count - 1, and so for every getter that takes an index.
    if (index < 0 || static_cast<std::size_t>(index) >= m_columns.size()) {
        return nullptr;
    }
    return &m_columns[static_cast<std::size_t>(index)];
}

namespace {

std::string_view TextOf(const COdbcColumn& column)
{
    // NULL (SQL_NULL_DATA), empty and never-fetched values all read as empty.
    if (column.indicator <= 0) {
        return {};
    }
    // Capped by bufferSize and by the buffer itself, so a reported length never reaches past the
    // terminator.
    const auto length = static_cast<std::size_t>(std::min(column.indicator, column.bufferSize));
    return std::string_view(column.text.data(), std::min(length, column.text.size() - 1));
}

} // namespace

bool COdbcRecordset::GetFieldString(int index, std::string& value)
{
    const COdbcColumn* column = Column(index);
    // Fixed columns are refused, not converted.
    if (column == nullptr || !column->IsText()) {
        return false;
    }
    value.assign(TextOf(*column));
    return true;
}

bool COdbcRecordset::GetFieldText(int index, char* buffer, int length)
{
    std::string text;
    if (!GetFieldString(index, text)) {
        return false;
    }
    // Cut at a UTF-8 boundary to fit the caller's buffer.
    CopyText(buffer, length, text);
    return true;
}

bool COdbcRecordset::GetFieldDateTime(int index, SystemTime& value)
{
    const COdbcColumn* column = Column(index);
    if (column == nullptr) {
        return false;
    }
    // Starts from SystemTime's defaults, all zero in the struct declared with the interfaces.
    SystemTime result;
    switch (column->cType) {
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE:
        // A year of 0, as a NULL leaves it after the fetch clears the value, keeps the date fields
        // at zero.
        if (column->value.date.year != 0) {
            result.wYear = static_cast<std::uint16_t>(column->value.date.year);
            result.wMonth = column->value.date.month;
            result.wDay = column->value.date.day;
        }
        break;
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME:
        // A time leaves the date fields at zero. The fraction of seconds is never read, so
        // wMilliseconds keeps its default.
        result.wHour = column->value.time.hour;
        result.wMinute = column->value.time.minute;
        result.wSecond = column->value.time.second;
        break;
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP:
        if (column->value.timestamp.year != 0) {
            result.wYear = static_cast<std::uint16_t>(column->value.timestamp.year);
            result.wMonth = column->value.timestamp.month;
            result.wDay = column->value.timestamp.day;
            result.wHour = column->value.timestamp.hour;
            result.wMinute = column->value.timestamp.minute;
            result.wSecond = column->value.timestamp.second;
        }
        break;
    default:
        // Other types return false and leave `value` unchanged.
        return false;
    }
    value = result;
    return true;
}

bool COdbcRecordset::GetFieldBool(int index, bool& value)
{
    const COdbcColumn* column = Column(index);
    if (column == nullptr) {
        return false;
    }
    // Integer columns give true when non-zero; BIT and SMALLINT columns, read as SQL_C_BIT, give
    // true when their byte is non-zero.
    switch (column->cType) {
    case SQL_C_LONG:
    case SQL_C_ULONG:
        value = column->value.l != 0;
        return true;
    case SQL_C_BIT:
        value = column->value.bit != 0;
        return true;
    default:
        return false;
    }
}

namespace {

// A column read as a floating-point number: its value when it was bound as
// `cType` (`stored` reads it), the number a text column holds; false for any
// other column and for none.
template <typename T, typename Stored>
bool ReadFloating(const COdbcColumn* column, SQLSMALLINT cType, Stored stored, T& value)
{
    if (column == nullptr) {
        return false;
    }
    // Only a column bound as exactly this C type is read directly.
    if (column->cType == cType) {
        value = stored(*column);
        return true;
    }
    // NUMERIC and DECIMAL arrive here as text: "-12.50" gives -12.5. A NULL or non-numeric text
    // gives 0 and still returns true.
    if (column->IsText()) {
        value = static_cast<T>(ParseNumber(column->text.data()));
        return true;
    }
    return false;
}

} // namespace

bool COdbcRecordset::GetFieldDouble(int index, double& value)
{
    // A column bound as SQL_C_FLOAT is refused here; only GetFieldFloat reads it.
    return ReadFloating(
        Column(index), SQL_C_DOUBLE, [](const COdbcColumn& c) { return c.value.d; }, value);
}

bool COdbcRecordset::GetFieldFloat(int index, float& value)
{
    return ReadFloating(
        Column(index), SQL_C_FLOAT, [](const COdbcColumn& c) { return c.value.f; }, value);
}

bool COdbcRecordset::GetFieldLong(int index, std::int32_t& value)
{
    const COdbcColumn* column = Column(index);
    // Only 32-bit integer columns are read; BIT and SMALLINT columns are refused.
    if (column == nullptr || (column->cType != SQL_C_LONG && column->cType != SQL_C_ULONG)) {
        return false;
    }
    value = column->value.l;
    return true;
}

std::int64_t COdbcRecordset::GetFieldSize(int index)
{
    const COdbcColumn* column = Column(index);
    // The text capacity, which can grow after a long value, or the fixed byte size of the C type.
    return column == nullptr ? 0 : column->bufferSize;
}

bool COdbcRecordset::GetFieldName(int index, char* buffer, int length)
{
    std::string name;
    if (!GetFieldName(index, name)) {
        return false;
    }
    CopyText(buffer, length, name);
    return true;
}

bool COdbcRecordset::GetFieldName(int index, std::string& name)
{
    const COdbcColumn* column = Column(index);
    if (column == nullptr) {
        return false;
    }
    name = column->name;
    return true;
}

EDbFieldType COdbcRecordset::GetFieldType(int index)
{
    const COdbcColumn* column = Column(index);
    if (column == nullptr) {
        return dbftUnknown;
    }
    // Mapped from the described SQL type, not the C type: BIT and SMALLINT give dbftUnknown.
    switch (column->sqlType) {
    case SQL_INTEGER:
        return dbftLong;
    case SQL_FLOAT:
        return dbftFloat;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_DOUBLE:
        return dbftDouble;
    case SQL_CHAR:
    case SQL_VARCHAR:
        return dbftText;
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return dbftDate;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return dbftTime;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return dbftDateTime;
    default:
        return dbftUnknown;
    }
}

int COdbcRecordset::GetFieldCount()
{
    return static_cast<int>(m_columns.size());
}

int COdbcRecordset::FindField(std::string_view name)
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        // The comparison is exact and case-sensitive, and the first match wins.
        if (m_columns[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Command

COdbcCommand::COdbcCommand(COdbcDatabase* database) : m_database(database), m_params(kMaxParams)
{
    // Registered so that closing the database closes this command.
    if (m_database != nullptr) {
        m_database->m_commands.insert(this);
    }
}

COdbcCommand::~COdbcCommand()
{
    Close();
    if (m_database != nullptr) {
        m_database->m_commands.erase(this);
    }
}

bool COdbcCommand::Prepare(std::string_view sql, int cursorType, unsigned flags)
{
    // Drops the earlier statement, its parameter bindings and any borrowing recordset.
    Close();
    SQLHSTMT stmt = NewStatement(m_database, sql.size(), cursorType);
    if (stmt == nullptr) {
        return false;
    }
    m_stmt = stmt;
    // With dbCmdPrepare, errors in the SQL show here; otherwise the text is kept and sent by
    // SQLExecDirect at Execute.
    if (flags & dbCmdPrepare) {
        const std::string text(sql);
        if (!SQL_SUCCEEDED(SQLPrepare(stmt, Sql(text), static_cast<SQLINTEGER>(text.size())))) {
            m_database->CollectErrors(stmt);
            return false;
        }
    } else {
        m_sql.assign(sql);
    }
    m_flags = flags;
    // Bindings belonged to the freed statement. The SetParam methods need the new m_stmt, so they
    // must follow Prepare.
    m_paramCount = 0;
    m_executed = false;
    return true;
}

void COdbcCommand::Close()
{
    m_sql.clear();
    if (m_recordset != nullptr) {
        // Unbinds the recordset while the statement still exists.
        m_recordset->Detach();
    }
    if (m_stmt != nullptr) {
        // Discards any pending result sets before the handle is freed.
        while (SQL_SUCCEEDED(SQLMoreResults(m_stmt))) {
        }
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        m_stmt = nullptr;
    }
    m_paramCount = 0;
    m_executed = false;
}

std::int64_t COdbcCommand::GetRowCount()
{
    return RowCountOf(m_stmt);
}

bool COdbcCommand::BindParam(int index, const void* value, int cType, int sqlType, std::uint64_t columnSize,
                             std::int64_t bufferLength, std::int64_t length)
{
    // Parameter indexes count from 0 here; ODBC numbers them from 1.
    if (m_stmt == nullptr || index < 0 || index >= kMaxParams) {
        return false;
    }
    COdbcParam& slot = m_params[static_cast<std::size_t>(index)];
    slot.value = value;
    slot.cType = static_cast<SQLSMALLINT>(cType);
    // At execution ODBC reads this field as the byte count, SQL_NTS, SQL_NULL_DATA or
    // SQL_DATA_AT_EXEC.
    slot.length = static_cast<SQLLEN>(length);
    // Values sent at execution are found by their slot.
    const SQLPOINTER pointer =
        length == SQL_DATA_AT_EXEC ? static_cast<SQLPOINTER>(&slot) : const_cast<SQLPOINTER>(value);
    const SQLRETURN r =
        SQLBindParameter(m_stmt, static_cast<SQLUSMALLINT>(index + 1), SQL_PARAM_INPUT, static_cast<SQLSMALLINT>(cType),
                         static_cast<SQLSMALLINT>(sqlType), static_cast<SQLULEN>(columnSize), 0, pointer,
                         static_cast<SQLLEN>(bufferLength), &slot.length);
    if (!SQL_SUCCEEDED(r)) {
        CollectErrorsOf(m_database, m_stmt);
        return false;
    }
    // One past the highest bound index: binding only index 3 gives 4.
    m_paramCount = std::max(m_paramCount, index + 1);
    return true;
}

bool COdbcCommand::SetParamLong(int index, const std::int32_t* value)
{
    // Column size 10, the digits of a 32-bit integer; the value is 4 bytes.
    return value != nullptr && BindParam(index, value, SQL_C_LONG, SQL_INTEGER, 10, 4, 4);
}

bool COdbcCommand::SetParamDouble(int index, const double* value)
{
    return value != nullptr && BindParam(index, value, SQL_C_DOUBLE, SQL_DOUBLE, 0, 8, 8);
}

bool COdbcCommand::SetParamFloat(int index, const float* value)
{
    return value != nullptr && BindParam(index, value, SQL_C_FLOAT, SQL_FLOAT, 0, 4, 4);
}

bool COdbcCommand::SetParamBool(int index, const bool* value)
{
    static_assert(sizeof(bool) == 1, "a bool is read as one SQL_C_BIT byte");
    return value != nullptr && BindParam(index, value, SQL_C_BIT, SQL_BIT, 0, 1, 1);
}

bool COdbcCommand::SetParamText(int index, const char* value, std::int64_t length)
{
    if (value == nullptr) {
        // A null pointer binds a NULL of type CHAR(255).
        return BindParam(index, nullptr, SQL_C_CHAR, SQL_CHAR, 255, 0, SQL_NULL_DATA);
    }
    // With length -1, strlen counts the bytes now, and SQL_NTS makes the driver read to the
    // terminator at execution.
    const std::int64_t bytes = length < 0 ? static_cast<std::int64_t>(std::strlen(value)) : length;
    // A text longer than the usual 255 is described at its own length, so that
    // no driver cuts it to the described size.
    const std::uint64_t columnSize = std::max<std::uint64_t>(255, static_cast<std::uint64_t>(bytes));
    return BindParam(index, value, SQL_C_CHAR, SQL_CHAR, columnSize, bytes, length < 0 ? SQL_NTS : length);
}

bool COdbcCommand::SetParamString(int index, const std::string* value)
{
    // Binds the string's c_str, so the string must not change or be destroyed before Execute.
    return value != nullptr && SetParamText(index, value->c_str(), -1);
}

bool COdbcCommand::SetParamDateTime(int index, const SystemTime* value, EDbFieldType type)
{
    // Checked here because the slot is written before BindParam could refuse the index.
    if (value == nullptr || m_stmt == nullptr || index < 0 || index >= kMaxParams) {
        return false;
    }
    int cType = SQL_C_TYPE_TIMESTAMP;
    int sqlType = SQL_TYPE_TIMESTAMP;
    if (type == dbftDate) {
        cType = SQL_C_TYPE_DATE;
        sqlType = SQL_TYPE_DATE;
    } else if (type == dbftTime) {
        cType = SQL_C_TYPE_TIME;
        sqlType = SQL_TYPE_TIME;
    }
    COdbcParam& slot = m_params[static_cast<std::size_t>(index)];
    // The value is copied, so the caller's SystemTime may change after this call.
    std::memcpy(slot.buffer, value, sizeof(SystemTime));
    // A date of year 0 is no date: it goes as NULL. A time has no year.
    const bool isNull = type != dbftTime && value->wYear == 0;
    // The slot's copy is converted to the ODBC structure in Execute, when the driver asks for it.
    return BindParam(index, slot.buffer, cType, sqlType, 0, 0, isNull ? SQL_NULL_DATA : SQL_DATA_AT_EXEC);
}

bool COdbcCommand::Execute(IDbRecordset* recordset)
{
    if (m_stmt == nullptr) {
        return false;
    }
    COdbcRecordset* target = nullptr;
    if (recordset != nullptr) {
        // Only ODBC recordsets can read the result; any other refuses before anything runs.
        target = dynamic_cast<COdbcRecordset*>(recordset);
        if (target == nullptr) {
            return false;
        }
    }
    // Closes the cursor of the previous run so that the statement can run again.
    if (m_executed) {
        SQLFreeStmt(m_stmt, SQL_CLOSE);
    }
    SQLRETURN r = SQL_ERROR;
    if (m_flags & dbCmdPrepare) {
        r = SQLExecute(m_stmt);
    } else {
        r = SQLExecDirect(m_stmt, Sql(m_sql), static_cast<SQLINTEGER>(m_sql.size()));
    }
    // SQLParamData names each data-at-execution parameter in turn by its token; its final return
    // is that of the execution itself.
    while (r == SQL_NEED_DATA) {
        SQLPOINTER token = nullptr;
        r = SQLParamData(m_stmt, &token);
        if (r != SQL_NEED_DATA) {
            break;
        }
        COdbcParam* slot = nullptr;
        for (COdbcParam& param : m_params) {
            if (static_cast<SQLPOINTER>(&param) == token) {
                slot = &param;
            }
        }
        // An unknown token cancels the statement and fails without collecting records.
        if (slot == nullptr) {
            SQLCancel(m_stmt);
            r = SQL_ERROR;
            break;
        }
        SystemTime time;
        std::memcpy(&time, slot->buffer, sizeof(time));
        SQLRETURN put = SQL_ERROR;
        switch (slot->cType) {
        case SQL_C_TYPE_DATE: {
            DATE_STRUCT date = {};
            if (time.wYear == 0) {
                date.year = 1970;
                date.month = 1;
                date.day = 1;
            } else {
                date.year = static_cast<SQLSMALLINT>(time.wYear);
                date.month = time.wMonth;
                date.day = time.wDay;
            }
            put = SQLPutData(m_stmt, &date, sizeof(date));
            break;
        }
        case SQL_C_TYPE_TIME: {
            TIME_STRUCT clock = {};
            clock.hour = time.wHour;
            clock.minute = time.wMinute;
            clock.second = time.wSecond;
            put = SQLPutData(m_stmt, &clock, sizeof(clock));
            break;
        }
        case SQL_C_TYPE_TIMESTAMP: {
            TIMESTAMP_STRUCT stamp = {};
            if (time.wYear == 0) {
                stamp.year = 1970;
                stamp.month = 1;
                stamp.day = 1;
            } else {
                stamp.year = static_cast<SQLSMALLINT>(time.wYear);
                stamp.month = time.wMonth;
                stamp.day = time.wDay;
            }
            stamp.hour = time.wHour;
            stamp.minute = time.wMinute;
            stamp.second = time.wSecond;
            // 250 ms gives 250,000,000 ns.
            stamp.fraction = static_cast<SQLUINTEGER>(time.wMilliseconds) * 1000000u; // nanoseconds
            put = SQLPutData(m_stmt, &stamp, sizeof(stamp));
            break;
        }
        default:
            put = SQLPutData(m_stmt, const_cast<void*>(slot->value), slot->length);
            break;
        }
        // Records are read before SQLCancel clears the statement's diagnostics.
        if (!SQL_SUCCEEDED(put)) {
            CollectErrorsOf(m_database, m_stmt);
            SQLCancel(m_stmt);
            return false;
        }
    }
    if (!Ran(r)) {
        CollectErrorsOf(m_database, m_stmt);
        return false;
    }
    // The next Execute will close this run's cursor first.
    m_executed = true;
    if (target == nullptr) {
        return true;
    }
    // Running again into the recordset that already borrows this statement keeps its bindings.
    // Otherwise the previous recordset is detached, the target is closed (freeing a statement it
    // owned) and takes this statement over, and its columns are bound afresh.
    if (target->m_stmt != m_stmt || !target->m_borrowed) {
        if (m_recordset != nullptr && m_recordset != target) {
            m_recordset->Detach();
        }
        target->Close();
        target->m_stmt = m_stmt;
        target->m_borrowed = true;
        target->m_command = this;
        m_recordset = target;
        if (!target->BindColumns()) {
            return false;
        }
    }
    // Positions on the first row; an empty result returns true with IsEOF set.
    return target->MoveNext();
}

std::string FirstDatabaseError(IDbDatabase& database)
{
    // Index 0 is a statement record whenever there is one, given the order in which Collect reads
    // handles. With no records the result is empty.
    IDbErrors* errors = database.GetErrors();
    if (errors == nullptr || errors->GetCount() == 0) {
        return {};
    }
    // One byte more than any stored message, so CopyText never cuts it.
    char text[COdbcError::kMessageSize + 1] = {};
    errors->GetError(0)->GetMessage(text, sizeof(text));
    return text;
}
