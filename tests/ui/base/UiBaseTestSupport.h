// Shared pieces of the foundation tests: a standard registry per test and a
// set of settings paths in a fresh folder.
#pragma once

#include "dictionary/StandardRegistry.h"
#include "platform/Utf.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/model/FrameSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace uibase {

inline SettingsPaths PathsIn(const std::string& folder)
{
    SettingsPaths paths;
    paths.settingsFile = folder + "/config/Brenholt/Zandrel.conf";
    paths.tagsFile = folder + "/config/Brenholt/Zandrel.tags";
    paths.installedTagsFile = folder + "/program/zandrel.tags";
    paths.cameraFile = folder + "/data/Brenholt/Zandrel/efl.xml";
    return paths;
}

// An XML text as the XML layer stores it: UTF-16LE with a BOM, CR LF.
inline std::string Utf16File(const std::string& utf8)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : Utf::Utf8ToUtf16(utf8)) {
        if (unit == u'\n') {
            bytes += '\r';
            bytes += '\0';
        }
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

inline std::string Text(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class UiBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = guitest::ScratchDir(std::string(info->test_suite_name()) + "." + info->name());
        m_paths = PathsIn(m_folder);
    }

    ZEVUza::CTagsRegistryServer& Registry() { return *m_registry; }
    const std::string& Folder() const { return m_folder; }
    const SettingsPaths& Paths() const { return m_paths; }

    ZEVUza::CStandardRegistry m_registry;
    std::string m_folder;
    SettingsPaths m_paths;
};

} // namespace uibase
