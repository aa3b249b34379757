/*
 * Parses one SQL statement of five forms (CREATE TABLE, ALTER TABLE ADD, INSERT INTO, SELECT FROM
 * and DROP TABLE) into an SqlStatement. The Lexer splits the text into bare words, quoted names,
 * apostrophe texts and single punctuation marks. The Parser keeps one token of lookahead in m_tok
 * and pulls the next one through Advance. Each ParseX sets the statement kind, then consumes
 * tokens with Expect, ExpectPunct, ReadName and ReadList, filling the table name, column names and
 * values. Only the first error message set is kept, and ParseSql supplies a general one when no
 * step set any.
 */
#include "XlsSql.h"

#include "XlsWorkbook.h"

#include <cctype>
#include <charconv>

namespace xlsdriver {

namespace {

struct Token {
    // End is the type of an empty token, returned once the input is used up.
    enum Type { End, Word, Name, Text, Punct } type = End;
    std::string text;
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool IsPunct(char c)
{
    return c == ',' || c == '(' || c == ')' || c == '*' || c == ';';
}
bool IsWordChar(char c)
{
    // A word runs until a space, one of the punctuation marks, a bracket or a quote, so "a=b" or
    // "1.5e3" each come out as a single word.
    return !IsSpace(c) && !IsPunct(c) && c != '[' && c != ']' && c != '\'' && c != '`' && c != '"';
}

class Lexer {
public:
    explicit Lexer(std::string_view sql) : m_sql(sql) {}

    // Reads the next token; false with `error` set on a malformed one.
    bool Next(Token& t, std::string& error)
    {
        while (m_pos < m_sql.size() && IsSpace(m_sql[m_pos])) {
            ++m_pos;
        }
        t = Token{};
        if (m_pos >= m_sql.size()) {
            return true;
        }
        const char c = m_sql[m_pos];
        if (IsPunct(c)) {
            t.type = Token::Punct;
            t.text = std::string(1, c);
            ++m_pos;
            return true;
        }
        // An apostrophe opens a text; a bracket, backquote or double quote opens a name. Doubling
        // the closing mark inside gives it literally: 'it''s' reads as it's and [a]]b] as a]b.
        if (c == '\'' || c == '[' || c == '`' || c == '"') {
            const char close = c == '[' ? ']' : c;
            const size_t start = m_pos++;
            std::string value;
            for (;;) {
                if (m_pos >= m_sql.size()) {
                    // Positions in messages are counted from 1.
                    error = c == '\'' ? "a text that begins at position " + std::to_string(start + 1)
                                            + " has no closing apostrophe"
                                      : "a name that begins at position " + std::to_string(start + 1)
                                            + " has no closing " + std::string(1, close);
                    return false;
                }
                const char d = m_sql[m_pos++];
                if (d == close) {
                    if (m_pos < m_sql.size() && m_sql[m_pos] == close) {
                        value.push_back(close);
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                value.push_back(d);
            }
            t.type = c == '\'' ? Token::Text : Token::Name;
            t.text = std::move(value);
            return true;
        }
        if (c == ']') {
            error = "unexpected \"]\" at position " + std::to_string(m_pos + 1);
            return false;
        }
        // c is none of the marks handled above, so the word takes at least one character and the
        // lexer always moves on.
        const size_t start = m_pos;
        while (m_pos < m_sql.size() && IsWordChar(m_sql[m_pos])) {
            ++m_pos;
        }
        t.type = Token::Word;
        t.text = std::string(m_sql.substr(start, m_pos - start));
        return true;
    }

private:
    std::string_view m_sql;
    size_t m_pos = 0;
};

class Parser {
public:
    explicit Parser(std::string_view sql) : m_lexer(sql) {}

    // The first token is read before dispatch; each ParseX leaves the token after its statement in
    // m_tok.
    bool Parse(SqlStatement& out, std::string& error)
    {
        if (!Advance(error)) {
            return false;
        }
        bool ok = false;
        if (IsKeyword("CREATE")) {
            ok = ParseCreate(out, error);
        } else if (IsKeyword("ALTER")) {
            ok = ParseAlter(out, error);
        } else if (IsKeyword("INSERT")) {
            ok = ParseInsert(out, error);
        } else if (IsKeyword("SELECT")) {
            ok = ParseSelect(out, error);
        } else if (IsKeyword("DROP")) {
            ok = ParseDrop(out, error);
        } else {
            return Fail(error, "the statement must begin with CREATE, ALTER, INSERT, SELECT or DROP");
        }
        if (!ok) {
            return false;
        }
        // One trailing semicolon is allowed; after it only the end of input may follow.
        if (IsPunct(";") && !Advance(error)) {
            return false;
        }
        if (m_tok.type != Token::End) {
            return Fail(error, "unexpected text after the end of the statement");
        }
        return true;
    }

private:
    bool Advance(std::string& error) { return m_lexer.Next(m_tok, error); }

    bool IsKeyword(std::string_view kw) const { return m_tok.type == Token::Word && EqualNoCase(m_tok.text, kw); }
    bool IsPunct(std::string_view p) const { return m_tok.type == Token::Punct && m_tok.text == p; }

    // Keeps the first message set, so a lexer error or an inner failure is not replaced by an
    // outer one. The current token is quoted when there is one.
    bool Fail(std::string& error, const std::string& what)
    {
        if (error.empty()) {
            error = what;
            if (m_tok.type != Token::End) {
                error += " (near \"" + m_tok.text + "\")";
            }
        }
        return false;
    }

    bool Expect(std::string& error, std::string_view kw)
    {
        if (!IsKeyword(kw)) {
            return Fail(error, "expected " + std::string(kw));
        }
        return Advance(error);
    }
    bool ExpectPunct(std::string& error, std::string_view p)
    {
        if (!IsPunct(p)) {
            return Fail(error, "expected \"" + std::string(p) + "\"");
        }
        return Advance(error);
    }
    // Accepts a bare word or a quoted name, refusing an empty one such as [].
    bool ReadName(std::string& error, std::string& name, const char* what)
    {
        if (m_tok.type != Token::Word && m_tok.type != Token::Name) {
            return Fail(error, std::string("expected ") + what);
        }
        if (m_tok.text.empty()) {
            return Fail(error, std::string("an empty ") + what);
        }
        name = m_tok.text;
        return Advance(error);
    }
    // A column definition: name, type, an optional size in parentheses.
    bool ReadColumnDef(std::string& error, std::string& name)
    {
        if (!ReadName(error, name, "a column name")) {
            return false;
        }
        // The type is any word and is consumed without being stored.
        if (m_tok.type != Token::Word) {
            return Fail(error, "expected the type of column \"" + name + "\"");
        }
        if (!Advance(error)) {
            return false;
        }
        if (IsPunct("(")) {
            if (!Advance(error)) {
                return false;
            }
            // Size tokens, words or commas, are skipped up to ")", so VARCHAR(255) and
            // DECIMAL(10,2) both pass. Reaching the end of input inside the parentheses stops the
            // loop with an error.
            while (!IsPunct(")")) {
                if (m_tok.type != Token::Word && !IsPunct(",")) {
                    return Fail(error, "expected a type size");
                }
                if (!Advance(error)) {
                    return false;
                }
            }
            if (!Advance(error)) {
                return false;
            }
        }
        return true;
    }

    // Items separated by commas: `item` reads one (false ends the list with
    // its error). After the last item `close` is read when given (")"); with
    // none the list ends at the first item not followed by a comma.
    template <class Item>
    bool ReadList(std::string& error, const char* close, Item item)
    {
        for (;;) {
            if (!item()) {
                return false;
            }
            if (!IsPunct(",")) {
                // With close null, as SELECT uses it, the list ends before FROM without reading
                // it.
                return close == nullptr || ExpectPunct(error, close);
            }
            if (!Advance(error)) {
                return false;
            }
        }
    }
    bool ParseCreate(SqlStatement& out, std::string& error)
    {
        out.kind = SqlStatement::Kind::CreateTable;
        // Advance passes the keyword that chose this parser.
        if (!Advance(error) || !Expect(error, "TABLE") || !ReadName(error, out.table, "a table name")) {
            return false;
        }
        if (!ExpectPunct(error, "(")) {
            return false;
        }
        return ReadList(error, ")", [&] {
            std::string col;
            if (!ReadColumnDef(error, col)) {
                return false;
            }
            out.columns.push_back(std::move(col));
            return true;
        });
    }

    bool ParseAlter(SqlStatement& out, std::string& error)
    {
        out.kind = SqlStatement::Kind::AlterTableAdd;
        if (!Advance(error) || !Expect(error, "TABLE") || !ReadName(error, out.table, "a table name")) {
            return false;
        }
        if (!Expect(error, "ADD")) {
            return false;
        }
        // COLUMN after ADD is optional.
        if (IsKeyword("COLUMN") && !Advance(error)) {
            return false;
        }
        std::string col;
        if (!ReadColumnDef(error, col)) {
            return false;
        }
        out.columns.push_back(std::move(col));
        return true;
    }

    bool ParseInsert(SqlStatement& out, std::string& error)
    {
        out.kind = SqlStatement::Kind::Insert;
        if (!Advance(error) || !Expect(error, "INTO") || !ReadName(error, out.table, "a table name")) {
            return false;
        }
        // The column list is optional; without it, columns stays empty.
        if (IsPunct("(")) {
            if (!Advance(error)) {
                return false;
            }
            const bool named = ReadList(error, ")", [&] {
                std::string col;
                if (!ReadName(error, col, "a column name")) {
                    return false;
                }
                out.columns.push_back(std::move(col));
                return true;
            });
            if (!named) {
                return false;
            }
        }
        if (!Expect(error, "VALUES") || !ExpectPunct(error, "(")) {
            return false;
        }
        return ReadList(error, ")", [&] {
            // Texts and numbers are both kept as text, and NULL as an empty optional: VALUES ('a',
            // 1.5, NULL) gives "a", "1.5" and no value.
            if (m_tok.type == Token::Text) {
                out.values.emplace_back(m_tok.text);
            } else if (IsKeyword("NULL")) {
                out.values.emplace_back(std::nullopt);
            } else if (m_tok.type == Token::Word && IsNumber(m_tok.text)) {
                out.values.emplace_back(m_tok.text);
            } else {
                return Fail(error, "expected a value (a text in apostrophes, a number or NULL)");
            }
            return Advance(error);
        });
    }

    bool ParseSelect(SqlStatement& out, std::string& error)
    {
        out.kind = SqlStatement::Kind::Select;
        if (!Advance(error)) {
            return false;
        }
        // * leaves columns empty.
        if (IsPunct("*")) {
            if (!Advance(error)) {
                return false;
            }
        } else {
            const bool named = ReadList(error, nullptr, [&] {
                std::string col;
                if (!ReadName(error, col, "a column name or *")) {
                    return false;
                }
                out.columns.push_back(std::move(col));
                return true;
            });
            if (!named) {
                return false;
            }
        }
        return Expect(error, "FROM") && ReadName(error, out.table, "a table name");
    }

    bool ParseDrop(SqlStatement& out, std::string& error)
    {
        out.kind = SqlStatement::Kind::DropTable;
        return Advance(error) && Expect(error, "TABLE") && ReadName(error, out.table, "a table name");
    }

    // from_chars does not accept a leading plus, so it is skipped first; the whole text must then
    // parse. "+2.5" and "-3" pass, while "12abc" and "0x10" do not.
    static bool IsNumber(const std::string& text)
    {
        double value;
        const char* first = text.data();
        const char* last = first + text.size();
        if (first != last && *first == '+') {
            ++first;
        }
        const auto res = std::from_chars(first, last, value);
        return res.ec == std::errc() && res.ptr == last;
    }

    Lexer m_lexer;
    Token m_tok;
};

} // namespace

bool ParseSql(std::string_view sql, SqlStatement& out, std::string& error)
{
    // out and error are reset, so nothing from an earlier statement remains; a parser failure
    // without a message still gets one.
    out = SqlStatement{};
    error.clear();
    Parser parser(sql);
    if (parser.Parse(out, error)) {
        return true;
    }
    if (error.empty()) {
        error = "the statement cannot be read";
    }
    return false;
}

} // namespace xlsdriver
