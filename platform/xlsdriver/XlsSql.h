// The SQL that the workbook driver understands: CREATE TABLE, ALTER TABLE ADD,
// INSERT INTO ... VALUES, SELECT ... FROM and DROP TABLE. Keywords in any case;
// names bare, in [brackets] or in `backquotes`; texts in apostrophes with
// doubled apostrophes inside.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xlsdriver {

struct SqlStatement {
    enum class Kind { CreateTable, AlterTableAdd, Insert, Select, DropTable };
    Kind kind = Kind::Select;
    std::string table;
    // CREATE: the new columns; ALTER: the one new column; INSERT: the named
    // columns (empty: all, in order); SELECT: the chosen columns (empty: *).
    std::vector<std::string> columns;
    std::vector<std::optional<std::string>> values; // INSERT; nullopt is NULL
};

// Parses one statement. On failure returns false and a description of where
// the text stops making sense.
bool ParseSql(std::string_view sql, SqlStatement& out, std::string& error);

} // namespace xlsdriver
