// The settings store: one text file, $XDG_CONFIG_HOME/Brenholt/Zandrel.conf
// (~/.config when XDG_CONFIG_HOME is unset, empty or relative), holding named
// values of three types: 32-bit numbers, byte blocks and texts. It needs no
// display.
//
// The file is UTF-8 text, one value a line:
//
//   # comment
//   ver=dword:0x00020407
//   Set1=binary:010000000000000001000000...
//   cwd=string:/home/anna/Фото\nновые
//
// A byte block is written as hex digits (two a byte). A text keeps every byte:
// backslash, tab, CR and LF are written as \\ \t \r \n; other control bytes
// and bytes that are not part of valid UTF-8 as \xHH. Lines that do not read
// are skipped, so one bad value loses only itself. Names compare without
// regard to ASCII case: "CWD" and "cwd" are one value.
//
// Changes are kept in memory and written by Flush or Close: the file is read
// again under a lock, the changes are applied to what it holds, and the
// result is written atomically (temporary file, fsync, rename, fsync of the
// folder). Other programs' values written in between are kept.
#pragma once

#include "platform/HResult.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A value of another type is E_SETTINGS_TYPE_MISMATCH, a value that does not
// exist E_SETTINGS_NOT_FOUND (platform/HResult.h).

class CSettingsKey {
public:
    // The type of a value; the file names it "string", "binary" or "dword".
    enum class ValueType : std::uint32_t { String = 1, Binary = 3, DWord = 4 };

    struct Value {
        ValueType type = ValueType::String;
        std::uint32_t dword = 0;
        std::vector<std::uint8_t> bytes; // the byte block, or the text's bytes
    };

    CSettingsKey() = default;
    CSettingsKey(const CSettingsKey&) = delete;
    CSettingsKey& operator=(const CSettingsKey&) = delete;
    ~CSettingsKey(); // Close, result dropped

    // $XDG_CONFIG_HOME/Brenholt/Zandrel.conf.
    static std::string DefaultPath();

    // Opens an existing settings file for reading. A missing file fails with
    // E_SETTINGS_NOT_FOUND, as a missing key does.
    HRESULT Open(const std::string& path = DefaultPath());
    // Opens the settings file for reading and writing, creating its folders
    // (mode 0700) and the file (mode 0600) when missing.
    HRESULT Create(const std::string& path = DefaultPath());
    // Writes pending changes (for a key made by Create) and closes the key.
    // The result is that of the write.
    HRESULT Close();
    // Writes pending changes now.
    HRESULT Flush();

    bool IsOpen() const { return m_open; }
    const std::string& Path() const { return m_path; }

    HRESULT QueryValue(const std::string& name, Value& value) const;
    HRESULT QueryDWORDValue(const std::string& name, std::uint32_t& value) const;
    HRESULT QueryBinaryValue(const std::string& name, std::vector<std::uint8_t>& value) const;
    HRESULT QueryStringValue(const std::string& name, std::string& value) const;
    std::vector<std::string> ValueNames() const;

    // Names: not empty, no "=", no control bytes, not starting with "#", ";"
    // or "[". A key opened for reading only refuses changes (E_ACCESSDENIED).
    HRESULT SetValue(const std::string& name, const Value& value);
    HRESULT SetDWORDValue(const std::string& name, std::uint32_t value);
    HRESULT SetBinaryValue(const std::string& name, const void* data, std::size_t size);
    HRESULT SetStringValue(const std::string& name, const std::string& value);
    HRESULT DeleteValue(const std::string& name);

    // The text form of a set of values, and back (exposed for tests).
    struct NamedValue {
        std::string name;
        Value value;
    };
    static std::string Format(const std::vector<NamedValue>& values);
    static std::vector<NamedValue> Parse(const std::string& text);
    static std::string EscapeText(const std::string& text);
    static std::optional<std::string> UnescapeText(const std::string& text);

private:
    HRESULT Load(const std::string& path, bool mustExist);
    HRESULT WriteFile(const std::vector<NamedValue>& values);
    static std::string Fold(const std::string& name);
    static bool ValidName(const std::string& name);

    bool m_open = false;
    bool m_writable = false;
    std::string m_path;
    std::vector<NamedValue> m_values; // in file order
    // Changes in the order they were made: folded name -> new value, or
    // nothing for a deletion.
    std::vector<std::pair<std::string, std::optional<NamedValue>>> m_pending;
    const std::optional<NamedValue>* FindPending(const std::string& folded) const;
};
