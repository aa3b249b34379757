// The database access layer over ODBC (unixODBC's driver manager): the
// environment, a connection, result sets, commands and diagnostic records.
// The ODBC headers stay in Odbc.cpp; handles are held as opaque pointers.
#pragma once

#include "metadata/odbc/DbInterfaces.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class COdbcSystem;
class COdbcDatabase;
class COdbcRecordset;
class COdbcCommand;
struct COdbcColumn;
struct COdbcParam;

// One diagnostic record: message (at most 512 bytes), SQLSTATE, native error.
class COdbcError : public IDbError {
public:
    std::int32_t GetNumber() const override { return 0; }
    std::int32_t GetNativeError() const override { return m_nativeError; }
    void GetSource(char* buffer, int length) const override;
    void GetMessage(char* buffer, int length) const override;
    void GetDescription(char* buffer, int length) const override;
    void GetSqlState(char* buffer, int length) const override;

    static constexpr int kMessageSize = 513;

private:
    friend class COdbcErrors;
    // Length of the leading run of bracketed groups, and where the rest begins.
    void Split(std::size_t& sourceLength, std::size_t& restStart) const;

    char m_message[kMessageSize] = {};
    char m_sqlState[6] = {};
    std::int32_t m_nativeError = 0;
};

// The records of the last failure.
class COdbcErrors : public IDbErrors {
public:
    static constexpr int kMaxErrors = 6;

    void Clear() override { m_count = 0; }
    int GetCount() const override { return m_count; }
    IDbError* GetError(int index) override;

    // Replaces the records with those of the given handles (any may be null),
    // the most specific first, at most kMaxErrors in all.
    void Collect(void* environment, void* connection, void* statement);

private:
    COdbcError m_errors[kMaxErrors];
    int m_count = 0;
};

class COdbcSystem : public IDbSystem {
public:
    COdbcSystem() = default;
    COdbcSystem(const COdbcSystem&) = delete;
    COdbcSystem& operator=(const COdbcSystem&) = delete;

    bool Init() override;
    void Free() override;
    std::unique_ptr<IDbDatabase> CreateDatabase() override;
    std::unique_ptr<IDbRecordset> CreateRecordset(IDbDatabase* database) override;
    std::unique_ptr<IDbCommand> CreateCommand(IDbDatabase* database) override;
    ~COdbcSystem() override;

    void* GetEnvironment() const { return m_env; }

private:
    void* m_env = nullptr;
};

class COdbcDatabase : public IDbDatabase {
public:
    explicit COdbcDatabase(COdbcSystem* system);
    COdbcDatabase(const COdbcDatabase&) = delete;
    COdbcDatabase& operator=(const COdbcDatabase&) = delete;

    bool Open(void* window, std::string_view connect, std::string_view user, std::string_view password,
              unsigned flags) override;
    void Close() override;
    bool Execute(std::string_view sql, int cursorType, unsigned options, std::int64_t* rowCount = nullptr) override;
    bool BeginTrans() override;
    bool CommitTrans() override;
    bool Rollback() override;
    bool IsOpen() const override { return m_dbc != nullptr; }
    IDbErrors* GetErrors() override { return m_errors.get(); }
    ~COdbcDatabase() override;

    void* GetConnection() const { return m_dbc; }
    COdbcSystem* GetSystem() const { return m_system; }
    COdbcErrors& Errors() { return *m_errors; }
    // Fills the error collection from the environment, the connection and
    // the given statement.
    void CollectErrors(void* statement);

private:
    friend class COdbcRecordset;
    friend class COdbcCommand;
    void EndTransaction(bool commit);

    void* m_dbc = nullptr;
    void* m_stmt = nullptr;
    COdbcSystem* m_system;
    std::unique_ptr<COdbcErrors> m_errors;
    // Recordsets and commands made on this database, closed before it closes.
    std::set<COdbcRecordset*> m_recordsets;
    std::set<COdbcCommand*> m_commands;
};

class COdbcRecordset : public IDbRecordset {
public:
    explicit COdbcRecordset(COdbcDatabase* database);
    COdbcRecordset(const COdbcRecordset&) = delete;
    COdbcRecordset& operator=(const COdbcRecordset&) = delete;

    bool Open(std::string_view sql, int cursorType, unsigned options) override;
    void Close() override;
    bool IsOpen() const override { return m_stmt != nullptr; }
    std::int64_t GetRowCount() override;
    bool GetFieldString(int index, std::string& value) override;
    bool GetFieldDateTime(int index, SystemTime& value) override;
    bool GetFieldText(int index, char* buffer, int length) override;
    bool GetFieldBool(int index, bool& value) override;
    bool GetFieldDouble(int index, double& value) override;
    bool GetFieldFloat(int index, float& value) override;
    bool GetFieldLong(int index, std::int32_t& value) override;
    std::int64_t GetFieldSize(int index) override;
    bool GetFieldName(int index, char* buffer, int length) override;
    EDbFieldType GetFieldType(int index) override;
    int FindField(std::string_view name) override;
    int GetFieldCount() override;
    bool IsEOF() const override { return m_eof; }
    bool MoveNext() override;
    bool MovePrev() override;
    bool Move(std::int64_t row) override;
    bool MoveFirst() override;
    bool MoveLast() override;
    std::int64_t GetRowNumber() override;
    bool NextResult() override;
    bool GetFieldName(int index, std::string& name) override;
    ~COdbcRecordset() override;

private:
    friend class COdbcCommand;
    friend class COdbcDatabase;

    bool BindColumns();
    bool Fetch(int orientation, std::int64_t offset);
    bool ReadUnboundAndTruncated();
    const COdbcColumn* Column(int index) const;
    // Lets go of a command's statement without freeing it.
    void Detach();

    void* m_stmt = nullptr;
    COdbcDatabase* m_database;
    std::vector<COdbcColumn> m_columns;
    bool m_eof = true;
    bool m_borrowed = false;
    int m_cursorType = 0;
    COdbcCommand* m_command = nullptr; // the command whose statement is borrowed
};

class COdbcCommand : public IDbCommand {
public:
    static constexpr int kMaxParams = 25;

    explicit COdbcCommand(COdbcDatabase* database);
    COdbcCommand(const COdbcCommand&) = delete;
    COdbcCommand& operator=(const COdbcCommand&) = delete;

    bool Prepare(std::string_view sql, int cursorType, unsigned flags) override;
    bool Execute(IDbRecordset* recordset) override;
    void Close() override;
    bool IsOpen() const override { return m_stmt != nullptr; }
    std::int64_t GetRowCount() override;
    bool SetParamString(int index, const std::string* value) override;
    bool SetParamDateTime(int index, const SystemTime* value, EDbFieldType type) override;
    bool SetParamDouble(int index, const double* value) override;
    bool SetParamFloat(int index, const float* value) override;
    bool SetParamBool(int index, const bool* value) override;
    bool SetParamText(int index, const char* value, std::int64_t length) override;
    bool SetParamLong(int index, const std::int32_t* value) override;
    ~COdbcCommand() override;

private:
    friend class COdbcRecordset;
    friend class COdbcDatabase;

    bool BindParam(int index, const void* value, int cType, int sqlType, std::uint64_t columnSize,
                   std::int64_t bufferLength, std::int64_t length);

    void* m_stmt = nullptr;
    COdbcDatabase* m_database;
    std::string m_sql;
    std::vector<COdbcParam> m_params;
    unsigned m_flags = 0;
    int m_paramCount = 0;
    bool m_executed = false;
    COdbcRecordset* m_recordset = nullptr; // the recordset that borrows the statement
};

// The message of the first diagnostic record the database holds (what the
// driver said about its last failed call); empty when it holds none.
std::string FirstDatabaseError(IDbDatabase& database);
