/*
 * Keeps named, typed values (dword, binary, string) in a text file, one "name=type:value" line
 * each under a header line, with names compared without regard to ASCII case. Open loads the file
 * for reading only; Create makes its folder and file and allows writes. Set and delete calls only
 * record a change in m_pending, one per folded name, and queries look there before the loaded
 * values. Flush, which Close and the destructor call, locks the folder, reloads the file, applies
 * the pending changes over what it now holds and writes it whole, so values another program wrote
 * since the load are kept.
 */
#include "platform/Settings.h"

#include "platform/AtomicFile.h"

#include "platform/FsUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using FsUtil::DirName;

namespace {

// Parse reads this line too: it holds an '=', but the name before it starts with '#', so ValidName
// rejects it and the line is skipped.
constexpr const char* kHeader = "# Zandrel settings: one value a line, name=type:value\n";

// Length of the valid UTF-8 sequence at text[i], 0 when there is none.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i)
{
    // Example: E2 82 AC gives 0x02, then 0x82, then 0x20AC; that is at least 0x800 and not a
    // surrogate, so the length is 3.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // C0 and C1 are left out because every two-byte form they start is overlong.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not valid.
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values above U+10FFFF are not UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))
        || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Two lowercase digits per byte, high nibble first: {0x0A, 0xFF} gives "0aff".
std::string HexBytes(const std::vector<std::uint8_t>& bytes)
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// An odd length fails at once. A bad digit returns false with the bytes read before it in `bytes`;
// Parse then drops the entry.
bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& bytes)
{
    if (text.size() % 2 != 0) {
        return false;
    }
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = FsUtil::HexDigit(text[i]);
        const int lo = FsUtil::HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

// Decimal, or hexadecimal after "0x" or "0X", with at least one digit after the prefix. A hex
// letter in a decimal number fails the digit >= base test: "1a" is rejected.
bool ParseDWord(const std::string& text, std::uint32_t& value)
{
    if (text.empty()) {
        return false;
    }
    std::uint64_t result = 0;
    std::size_t i = 0;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    for (; i < text.size(); ++i) {
        const int digit = FsUtil::HexDigit(text[i]);
        if (digit < 0 || digit >= base) {
            return false;
        }
        result = result * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Checked after every digit, so the 64-bit value never grows past 0xFFFFFFFF * 16 + 15:
        // "4294967296" fails while "0xFFFFFFFF" passes.
        if (result > 0xFFFFFFFFull) {
            return false;
        }
    }
    value = static_cast<std::uint32_t>(result);
    return true;
}

} // namespace

// Pending changes are flushed here, and a failure of that flush is not reported.
CSettingsKey::~CSettingsKey()
{
    Close();
}

// XDG_CONFIG_HOME is used when AbsoluteEnvPath gives a non-empty path, otherwise ~/.config.
std::string CSettingsKey::DefaultPath()
{
    std::string config = FsUtil::AbsoluteEnvPath("XDG_CONFIG_HOME");
    if (config.empty()) {
        config = FsUtil::JoinPath(FsUtil::HomeDir(), ".config");
    }
    return FsUtil::JoinPath(config, "Brenholt/Zandrel.conf");
}

// Only ASCII letters are folded; bytes from 0x80 up stay as they are, so names that differ only in
// the case of non-ASCII letters stay distinct.
std::string CSettingsKey::Fold(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

// These rules keep every written line parseable. A leading '#', ';' or '[' would make the line
// look like a comment or section, Parse splits at the first '=', and a control byte such as '\n'
// would break the line. A ':' is allowed because Parse seeks the type's colon after the '='.
bool CSettingsKey::ValidName(const std::string& name)
{
    if (name.empty() || name[0] == '#' || name[0] == ';' || name[0] == '[') {
        return false;
    }
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '=') {
            return false;
        }
    }
    return true;
}

// The result never holds a newline or other control byte, so a string value stays on its line.
// Valid UTF-8 is copied as it is and a stray high byte becomes \xNN: "a\tb" followed by byte FF
// gives "a\\tb\\xff".
std::string CSettingsKey::EscapeText(const std::string& text)
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out.append(text, i, length);
                i += length;
                continue;
            }
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

// Undoes EscapeText. A lone trailing backslash, an unknown escape or \x without two hex digits
// gives nullopt, and Parse then drops the entry.
std::optional<std::string> CSettingsKey::UnescapeText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            const int hi = i + 1 < text.size() ? FsUtil::HexDigit(text[i + 1]) : -1;
            const int lo = i + 2 < text.size() ? FsUtil::HexDigit(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

// Values are written in the order given. A dword is always eight hex digits: 255 gives
// "dword:0x000000ff", which ParseDWord reads back. Ten characters and the terminator fit in
// number[16].
std::string CSettingsKey::Format(const std::vector<NamedValue>& values)
{
    std::string text = kHeader;
    for (const NamedValue& entry : values) {
        text += entry.name;
        text += '=';
        switch (entry.value.type) {
        case ValueType::DWord: {
            char number[16];
            std::snprintf(number, sizeof number, "0x%08x", static_cast<unsigned>(entry.value.dword));
            text += "dword:";
            text += number;
            break;
        }
        case ValueType::Binary:
            text += "binary:";
            text += HexBytes(entry.value.bytes);
            break;
        case ValueType::String:
            text += "string:";
            text += EscapeText(std::string(entry.value.bytes.begin(), entry.value.bytes.end()));
            break;
        }
        text += '\n';
    }
    return text;
}

// Lines split at '\n' with a trailing '\r' dropped. Lines with no '=', an invalid name, no ':', an
// unknown type or a bad body are skipped without error. A later line whose folded name repeats an
// earlier one replaces it in place: "A=dword:1" then "a=dword:2" gives one entry "a" = 2 at the
// first position.
std::vector<CSettingsKey::NamedValue> CSettingsKey::Parse(const std::string& text)
{
    std::vector<NamedValue> values;
    std::map<std::string, std::size_t> index;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }

        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        NamedValue entry;
        entry.name = line.substr(0, equals);
        if (!ValidName(entry.name)) {
            continue;
        }
        // The type is what lies between the '=' and the first ':' after it; the body keeps any
        // further colons.
        const auto colon = line.find(':', equals + 1);
        if (colon == std::string::npos) {
            continue;
        }
        const std::string type = line.substr(equals + 1, colon - equals - 1);
        const std::string body = line.substr(colon + 1);
        if (type == "dword") {
            entry.value.type = ValueType::DWord;
            if (!ParseDWord(body, entry.value.dword)) {
                continue;
            }
        } else if (type == "binary") {
            entry.value.type = ValueType::Binary;
            if (!ParseHexBytes(body, entry.value.bytes)) {
                continue;
            }
        } else if (type == "string") {
            entry.value.type = ValueType::String;
            const auto decoded = UnescapeText(body);
            if (!decoded) {
                continue;
            }
            entry.value.bytes.assign(decoded->begin(), decoded->end());
        } else {
            continue;
        }
        const std::string folded = Fold(entry.name);
        const auto found = index.find(folded);
        if (found != index.end()) {
            values[found->second] = std::move(entry); // the last one wins
        } else {
            index[folded] = values.size();
            values.push_back(std::move(entry));
        }
    }
    return values;
}

// m_values is cleared first, so a failed read leaves no values. A missing file is an empty key
// unless `mustExist`.
HRESULT CSettingsKey::Load(const std::string& path, bool mustExist)
{
    m_values.clear();
    std::string text;
    const HRESULT hr = ReadWholeFile(path, text);
    if (hr == HResultFromErrno(ENOENT)) {
        return mustExist ? E_SETTINGS_NOT_FOUND : S_OK;
    }
    if (FAILED(hr)) {
        return hr;
    }
    m_values = Parse(text);
    return S_OK;
}

// The key stays closed and pathless when the file cannot be loaded.
HRESULT CSettingsKey::Open(const std::string& path)
{
    Close();
    const HRESULT hr = Load(path, true);
    if (FAILED(hr)) {
        return hr;
    }
    m_path = path;
    m_open = true;
    m_writable = false;
    return S_OK;
}

// The folder is made owner-only (0700), and existing values are loaded before the file is checked.
HRESULT CSettingsKey::Create(const std::string& path)
{
    Close();
    HRESULT hr = FsUtil::MakeDirs(DirName(path), 0700);
    if (FAILED(hr)) {
        return hr;
    }
    hr = Load(path, false);
    if (FAILED(hr)) {
        return hr;
    }
    m_path = path;
    m_open = true;
    m_writable = true;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A new key: the file exists from now on.
        hr = WriteFile(m_values);
        if (FAILED(hr)) {
            m_open = false;
            m_writable = false;
            m_path.clear();
            return hr;
        }
    } else if (::access(path.c_str(), W_OK) != 0 || ::access(DirName(path).c_str(), W_OK | X_OK) != 0) {
        hr = HResultFromLastError();
        m_open = false;
        m_writable = false;
        m_path.clear();
        return hr;
    }
    return S_OK;
}

// The key is closed and its pending changes dropped even when the flush fails; the flush's result
// is returned.
HRESULT CSettingsKey::Close()
{
    if (!m_open) {
        return S_OK;
    }
    const HRESULT hr = Flush();
    m_open = false;
    m_writable = false;
    m_values.clear();
    m_pending.clear();
    m_path.clear();
    return hr;
}

// The whole text is written at once, readable and writable by the owner only (0600).
HRESULT CSettingsKey::WriteFile(const std::vector<NamedValue>& values)
{
    // A linked settings file is written at its target; the link stays.
    return WriteFileAtomically(m_path, Format(values), 0600);
}

// There is nothing to write when the key is read-only or unchanged.
HRESULT CSettingsKey::Flush()
{
    if (!m_open || !m_writable || m_pending.empty()) {
        return S_OK;
    }
    // One writer at a time; what another program wrote since we read the
    // file is kept, our changes go over it.
    const int lock = ::open(DirName(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0) {
        return HResultFromLastError();
    }
    // The wait for the lock is retried when a signal interrupts it.
    while (::flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const HRESULT hr = HResultFromLastError();
            ::close(lock);
            return hr;
        }
    }
    // The file is reloaded under the lock, so the changes apply to what is on disk now and not to
    // the older load.
    HRESULT hr = Load(m_path, false);
    if (SUCCEEDED(hr)) {
        // Changes apply in the order of m_pending, which holds one per folded name. A delete
        // removes the matching entry, a set replaces it in place (taking the new spelling of the
        // name) or appends it.
        for (const auto& [folded, change] : m_pending) {
            auto it = m_values.begin();
            while (it != m_values.end() && Fold(it->name) != folded) {
                ++it;
            }
            if (!change) {
                if (it != m_values.end()) {
                    m_values.erase(it);
                }
            } else if (it != m_values.end()) {
                *it = *change;
            } else {
                m_values.push_back(*change);
            }
        }
        hr = WriteFile(m_values);
    }
    ::close(lock); // releases the lock
    // Pending changes are kept after a failure, so a later Flush or Close tries them again.
    if (SUCCEEDED(hr)) {
        m_pending.clear();
    }
    return hr;
}

// Null when the name has no change; a pointer to an empty optional means the name was deleted. The
// pointer is valid until m_pending changes.
const std::optional<CSettingsKey::NamedValue>* CSettingsKey::FindPending(const std::string& folded) const
{
    for (const auto& change : m_pending) {
        if (change.first == folded) {
            return &change.second;
        }
    }
    return nullptr;
}

HRESULT CSettingsKey::QueryValue(const std::string& name, Value& value) const
{
    if (!m_open) {
        return E_HANDLE;
    }
    const std::string folded = Fold(name);
    // A pending change hides the loaded value: a pending delete gives not found even when the file
    // holds the name.
    if (const auto* pending = FindPending(folded)) {
        if (!*pending) {
            return E_SETTINGS_NOT_FOUND;
        }
        value = (*pending)->value;
        return S_OK;
    }
    for (const NamedValue& entry : m_values) {
        if (Fold(entry.name) == folded) {
            value = entry.value;
            return S_OK;
        }
    }
    return E_SETTINGS_NOT_FOUND;
}

HRESULT CSettingsKey::QueryDWORDValue(const std::string& name, std::uint32_t& value) const
{
    Value v;
    const HRESULT hr = QueryValue(name, v);
    if (FAILED(hr)) {
        return hr;
    }
    // A value of another type gives a mismatch error and leaves `value` untouched.
    if (v.type != ValueType::DWord) {
        return E_SETTINGS_TYPE_MISMATCH;
    }
    value = v.dword;
    return S_OK;
}

HRESULT CSettingsKey::QueryBinaryValue(const std::string& name, std::vector<std::uint8_t>& value) const
{
    Value v;
    const HRESULT hr = QueryValue(name, v);
    if (FAILED(hr)) {
        return hr;
    }
    if (v.type != ValueType::Binary) {
        return E_SETTINGS_TYPE_MISMATCH;
    }
    value = std::move(v.bytes);
    return S_OK;
}

HRESULT CSettingsKey::QueryStringValue(const std::string& name, std::string& value) const
{
    Value v;
    const HRESULT hr = QueryValue(name, v);
    if (FAILED(hr)) {
        return hr;
    }
    if (v.type != ValueType::String) {
        return E_SETTINGS_TYPE_MISMATCH;
    }
    value.assign(v.bytes.begin(), v.bytes.end());
    return S_OK;
}

// Loaded names first, in file order, each under its pending spelling when changed and left out
// when deleted; then names that only pending sets add, in the order of their changes.
std::vector<std::string> CSettingsKey::ValueNames() const
{
    std::vector<std::string> names;
    for (const NamedValue& entry : m_values) {
        const auto* pending = FindPending(Fold(entry.name));
        if (!pending) {
            names.push_back(entry.name);
        } else if (*pending) {
            names.push_back((*pending)->name);
        }
    }
    for (const auto& [folded, change] : m_pending) {
        if (!change) {
            continue;
        }
        bool known = false;
        for (const NamedValue& entry : m_values) {
            known = known || Fold(entry.name) == folded;
        }
        if (!known) {
            names.push_back(change->name);
        }
    }
    return names;
}

HRESULT CSettingsKey::SetValue(const std::string& name, const Value& value)
{
    if (!m_open) {
        return E_HANDLE;
    }
    if (!m_writable) {
        return E_ACCESSDENIED;
    }
    if (!ValidName(name)) {
        return E_INVALIDARG;
    }
    const std::string folded = Fold(name);
    // The name's earlier change is removed and the new one appended, so m_pending keeps one change
    // per name, ordered by its latest call.
    std::erase_if(m_pending, [&](const auto& change) { return change.first == folded; });
    m_pending.emplace_back(folded, NamedValue{name, value});
    return S_OK;
}

HRESULT CSettingsKey::SetDWORDValue(const std::string& name, std::uint32_t value)
{
    Value v;
    v.type = ValueType::DWord;
    v.dword = value;
    return SetValue(name, v);
}

HRESULT CSettingsKey::SetBinaryValue(const std::string& name, const void* data, std::size_t size)
{
    // A null pointer is accepted only with size zero, which gives an empty value.
    if (size > 0 && !data) {
        return E_POINTER;
    }
    Value v;
    v.type = ValueType::Binary;
    const auto* p = static_cast<const std::uint8_t*>(data);
    v.bytes.assign(p, p + size);
    return SetValue(name, v);
}

HRESULT CSettingsKey::SetStringValue(const std::string& name, const std::string& value)
{
    Value v;
    v.type = ValueType::String;
    v.bytes.assign(value.begin(), value.end());
    return SetValue(name, v);
}

HRESULT CSettingsKey::DeleteValue(const std::string& name)
{
    if (!m_open) {
        return E_HANDLE;
    }
    if (!m_writable) {
        return E_ACCESSDENIED;
    }
    Value existing;
    // The name must be visible now, loaded or set and pending, so deleting a name twice gives not
    // found the second time.
    if (FAILED(QueryValue(name, existing))) {
        return E_SETTINGS_NOT_FOUND;
    }
    const std::string folded = Fold(name);
    std::erase_if(m_pending, [&](const auto& change) { return change.first == folded; });
    m_pending.emplace_back(folded, std::nullopt);
    return S_OK;
}
