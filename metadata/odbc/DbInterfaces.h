// The small database access layer: abstract interfaces of a database system,
// a connection, a result set, a prepared or direct command and the diagnostic
// records of the last failure. The layer knows nothing of metadata; the ODBC
// classes in Odbc.h implement it. These names live outside namespace ZEVUza.
//
// Results follow the layer's own convention: true for success, false (or 0,
// -1, null) for failure. After a failure the database's error collection holds
// the diagnostic records until the next failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Dates and times are exchanged as the program's SystemTime: eight 16-bit
// calendar fields, year, month, day of the week, day, hour, minute, second
// and millisecond, 16 bytes in all.
#if __has_include("platform/OleDateTime.h")
#include "platform/OleDateTime.h"
#else
struct SystemTime {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0;
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;
};
#endif

// The class of a result column, from its SQL type.
enum EDbFieldType {
    dbftUnknown = 0,  // any other SQL type
    dbftLong = 1,     // SQL_INTEGER
    dbftFloat = 2,    // SQL_FLOAT
    dbftDouble = 3,   // SQL_NUMERIC, SQL_DECIMAL, SQL_DOUBLE
    dbftText = 4,     // SQL_CHAR, SQL_VARCHAR
    dbftDate = 5,     // SQL_DATE, SQL_TYPE_DATE
    dbftTime = 6,     // SQL_TIME, SQL_TYPE_TIME
    dbftDateTime = 7, // SQL_TIMESTAMP, SQL_TYPE_TIMESTAMP
};

// Cursor types, the argument of IDbDatabase::Execute, IDbRecordset::Open and
// IDbCommand::Prepare. Any other value: forward-only with lock concurrency.
enum EDbCursorType {
    dbcKeysetLock = 1,       // keyset-driven, lock concurrency
    dbcStaticReadOnly = 2,   // static, read-only
    dbcForwardReadOnly = 3,  // forward-only, read-only
    dbcForwardReadOnly2 = 4, // forward-only, read-only
};

// Flags of IDbDatabase::Open.
enum : unsigned {
    dbOpenReadOnly = 0x01,   // read-only access, read-uncommitted isolation
    dbOpenNoPrompt = 0x04,   // never ask for missing connect attributes
    dbOpenPrompt = 0x08,     // always ask (only when dbOpenNoPrompt is clear)
    dbOpenOdbcCursors = 0x10 // the driver manager's cursor library
};

// Options of IDbDatabase::Execute.
enum : unsigned {
    dbExecCloseCursor = 0x04 // close the statement's cursor after running
};

// Flags of IDbCommand::Prepare.
enum : unsigned {
    dbCmdPrepare = 0x02 // prepare the statement now (else it runs directly at Execute)
};

class IDbDatabase;
class IDbRecordset;
class IDbCommand;

// One diagnostic record. Texts are copied into the caller's buffer, at most
// length - 1 bytes and terminated, never cut inside a UTF-8 sequence.
class IDbError {
public:
    virtual std::int32_t GetNumber() const = 0;
    virtual std::int32_t GetNativeError() const = 0;
    // The leading run of bracketed groups of the message ("[unixODBC][Driver Manager]").
    virtual void GetSource(char* buffer, int length) const = 0;
    // The whole message.
    virtual void GetMessage(char* buffer, int length) const = 0;
    // The message after the bracketed groups, each group's following blanks skipped.
    virtual void GetDescription(char* buffer, int length) const = 0;
    // The five-character SQLSTATE of the record.
    virtual void GetSqlState(char* buffer, int length) const = 0;
    virtual ~IDbError() = default;
};

// The diagnostic records of the last failure (at most six).
class IDbErrors {
public:
    virtual void Clear() = 0;
    virtual int GetCount() const = 0;
    // The record for 0 <= index < count, else null.
    virtual IDbError* GetError(int index) = 0;
    virtual ~IDbErrors() = default;
};

// A database system: the environment from which connections are made.
class IDbSystem {
public:
    virtual bool Init() = 0;
    virtual void Free() = 0;
    // New objects, owned by the caller; null when memory runs out or the
    // database does not belong to this kind of system. The database must
    // outlive the recordsets and commands made for it (closing it closes them).
    virtual std::unique_ptr<IDbDatabase> CreateDatabase() = 0;
    virtual std::unique_ptr<IDbRecordset> CreateRecordset(IDbDatabase* database) = 0;
    virtual std::unique_ptr<IDbCommand> CreateCommand(IDbDatabase* database) = 0;
    virtual ~IDbSystem() = default;
};

// A connection.
class IDbDatabase {
public:
    // `connect` is a connect string when it begins with "ODBC;" (any case),
    // else a data source name used with `user` and `password`. `window` is
    // accepted for the callers' sake and never used: no dialog is shown.
    virtual bool Open(void* window, std::string_view connect, std::string_view user, std::string_view password,
                      unsigned flags) = 0;
    virtual void Close() = 0;
    // Runs one statement on the connection's own statement handle; with
    // `rowCount`, the rows the statement affected.
    virtual bool Execute(std::string_view sql, int cursorType, unsigned options, std::int64_t* rowCount = nullptr) = 0;
    virtual bool BeginTrans() = 0;
    virtual bool CommitTrans() = 0;
    virtual bool Rollback() = 0;
    virtual bool IsOpen() const = 0;
    virtual IDbErrors* GetErrors() = 0;
    virtual ~IDbDatabase() = default;
};

// The result of a query, read row by row. Column indexes count from 0.
class IDbRecordset {
public:
    // Runs the query and moves to the first row (an empty result is at its end).
    virtual bool Open(std::string_view sql, int cursorType, unsigned options) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual std::int64_t GetRowCount() = 0;
    // Text columns; `value` is left unchanged on failure.
    virtual bool GetFieldString(int index, std::string& value) = 0;
    virtual bool GetFieldDateTime(int index, SystemTime& value) = 0;
    virtual bool GetFieldText(int index, char* buffer, int length) = 0;
    virtual bool GetFieldBool(int index, bool& value) = 0;
    virtual bool GetFieldDouble(int index, double& value) = 0;
    virtual bool GetFieldFloat(int index, float& value) = 0;
    virtual bool GetFieldLong(int index, std::int32_t& value) = 0;
    virtual std::int64_t GetFieldSize(int index) = 0;
    virtual bool GetFieldName(int index, char* buffer, int length) = 0;
    virtual EDbFieldType GetFieldType(int index) = 0;
    virtual int FindField(std::string_view name) = 0;
    virtual int GetFieldCount() = 0;
    virtual bool IsEOF() const = 0;
    virtual bool MoveNext() = 0;
    virtual bool MovePrev() = 0;
    virtual bool Move(std::int64_t row) = 0;
    virtual bool MoveFirst() = 0;
    virtual bool MoveLast() = 0;
    virtual std::int64_t GetRowNumber() = 0;
    virtual bool NextResult() = 0;
    // The whole column name.
    virtual bool GetFieldName(int index, std::string& name) = 0;
    virtual ~IDbRecordset() = default;
};

// A statement with bound parameters, run directly or prepared. Parameter
// indexes count from 0 to 24; the values must stay valid until Execute.
class IDbCommand {
public:
    virtual bool Prepare(std::string_view sql, int cursorType, unsigned flags) = 0;
    // Runs the statement; with a recordset, the recordset reads its result.
    virtual bool Execute(IDbRecordset* recordset) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual std::int64_t GetRowCount() = 0;
    virtual bool SetParamString(int index, const std::string* value) = 0;
    // `type` dbftDate or dbftTime, any other a timestamp. The value is copied;
    // a date or timestamp whose year is 0 goes as NULL.
    virtual bool SetParamDateTime(int index, const SystemTime* value, EDbFieldType type) = 0;
    virtual bool SetParamDouble(int index, const double* value) = 0;
    virtual bool SetParamFloat(int index, const float* value) = 0;
    virtual bool SetParamBool(int index, const bool* value) = 0;
    // `length` in bytes, or -1 for a terminated text.
    virtual bool SetParamText(int index, const char* value, std::int64_t length) = 0;
    virtual bool SetParamLong(int index, const std::int32_t* value) = 0;
    virtual ~IDbCommand() = default;
};
