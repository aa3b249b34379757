// Shared pieces of the image tests: a scratch folder with its own HOME and
// TMPDIR, the standard registry and fixture copies; the independent readers
// (ExifTool and the exiv2 tool) come from tests/support/Oracles.h.
#pragma once

#include "dictionary/StandardRegistry.h"
#include "metadata/ImiImage.h"
#include "metadata/ImiVarNumeric.h"
#include "metadata/ImiVarText.h"
#include "tests/support/Files.h"
#include "tests/support/Oracles.h"
#include "tests/support/TempFolders.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace imagetest {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

using testsupport::Capture;
using testsupport::EditWithExiv2;
using testsupport::ExifToolRead;
using testsupport::ExivLine;
using testsupport::ExivListing;
using testsupport::ExivToolListings;
using testsupport::ReadBytes;
using testsupport::ShellQuote;

// An image of tests/data/images by its file name, or by kind and name.
inline std::string Fixture(const std::string& name)
{
    return testsupport::ImageFixture(name);
}

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Another program's change of one byte at `at` that puts the file's size
// and times back as they were: only the content (and the change time) tells.
inline void ChangeByteKeepingTimes(const std::string& path, off_t at)
{
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, "\x01", 1, at), 1);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    EXPECT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

// The test's own folder, HOME and TMPDIR, and the standard registry.
class ImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_registry = new ZEVUza::CStandardRegistry; }
    static void TearDownTestSuite()
    {
        delete s_registry;
        s_registry = nullptr;
    }

    void SetUp() override
    {
        m_folder.emplace("zandrel-image");
        scratch = m_folder->Path();
        m_home.emplace(scratch.string());
    }
    void TearDown() override
    {
        m_home.reset();
        m_folder.reset();
    }

    ZEVUza::CTagsRegistryServer& Registry() { return **s_registry; }
    ZEVUza::TagKey Key(const char* path) { return Registry().GetTagKey(path); }

    // A copy of a fixture in the scratch folder.
    std::string CopyFixture(const std::string& name, const std::string& as = {})
    {
        const fs::path to = scratch / (as.empty() ? fs::path(name).filename().string() : as);
        fs::copy_file(Fixture(name), to, fs::copy_options::overwrite_existing);
        fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
        return to.string();
    }

    // Opens and reads; fails the test when either fails.
    ZEVUza::CImiPtr<ZEVUza::CImiImage> OpenRead(const std::string& path)
    {
        HRESULT hr = E_FAIL;
        ZEVUza::CImiPtr<ZEVUza::CImiImage> image = Registry().OpenImage(path, &hr);
        EXPECT_TRUE(image) << path << " " << std::hex << hr;
        if (image) {
            EXPECT_EQ(image->ReadMetadata(), S_OK) << path;
        }
        return image;
    }

    // The names in the test HOME's Trash.
    std::vector<std::string> TrashFiles()
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(scratch / "home/.local/share/Trash/files", ec)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path scratch;
    static ZEVUza::CStandardRegistry* s_registry;

private:
    std::optional<testsupport::TempFolder> m_folder;
    std::optional<testsupport::ScopedHome> m_home;
};

inline ZEVUza::CStandardRegistry* ImageTest::s_registry = nullptr;

} // namespace imagetest
