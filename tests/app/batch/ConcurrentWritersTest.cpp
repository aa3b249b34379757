// Two writers of the same images: two real processes edit the same folder at
// the same time, and every edit reported as done is in the final files (a
// writer waits for the other's write lock instead of replacing its work). A
// writer that finds the lock held waits, then goes on.
#include "BatchTestSupport.h"

#include "platform/FileLock.h"

#include <chrono>
#include <map>
#include <sstream>
#include <thread>

using namespace cmdtest;

namespace {

class ConcurrentWriters : public ProgramTest {
protected:
    // ExifTool's Artist and Copyright of every image in `folder`, by file name.
    std::map<std::string, std::string> ArtistAndCopyright(const std::string& folder)
    {
        const Outcome r = RunCaptured("/usr/bin/exiftool", {"-T", "-FileName", "-Artist", "-Copyright", folder},
                                      Environment(), root + "/run");
        EXPECT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::string> tags;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t tab = line.find('\t');
            tags[line.substr(0, tab)] = line.substr(tab + 1);
        }
        return tags;
    }
};

TEST_F(ConcurrentWriters, TwoJobsOnOneFolderKeepEveryEdit)
{
    const std::string folder = work + "/shared";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    constexpr int kImages = 20;
    for (int i = 0; i < kImages; ++i) {
        std::filesystem::copy_file(Fixture("images/jpeg/orientation_1.jpg"),
                                   folder + "/img" + std::to_string(i) + ".jpg");
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::string artist = "Writer A" + std::to_string(round);
        const std::string copyright = "Writer B" + std::to_string(round);
        for (const char* dir : {"/a", "/b"}) {
            std::filesystem::create_directories(root + "/run" + dir);
        }
        const Started a = Start({folder, "Exif/Image/Artist", artist}, root + "/run/a");
        const Started b = Start({folder, "Exif/Image/Copyright", copyright}, root + "/run/b");
        const Outcome ra = WaitCaptured(a);
        const Outcome rb = WaitCaptured(b);
        EXPECT_EQ(ra.status, 0) << ra.err;
        EXPECT_EQ(rb.status, 0) << rb.err;
        EXPECT_EQ(ra.out, Success());
        EXPECT_EQ(rb.out, Success());

        const std::map<std::string, std::string> tags = ArtistAndCopyright(folder);
        ASSERT_EQ(tags.size(), static_cast<std::size_t>(kImages));
        for (const auto& [name, values] : tags) {
            EXPECT_EQ(values, artist + "\t" + copyright) << name;
        }
        EXPECT_TRUE(fstest::ImiFiles(folder).empty());
    }
    // Every replaced file is in the Trash, each under a name of its own.
    EXPECT_EQ(TrashFiles().size(), 4u * kImages);
    EXPECT_EQ(ListDir(HomeTrash() + "/info").size(), 4u * kImages);
}

// A job that finds an image's write lock held waits for it.
TEST_F(ConcurrentWriters, AJobWaitsForTheLockOfAnotherWriter)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    const std::string bytes = ReadFile(image);
    FileLock other;
    ASSERT_EQ(other.Acquire(image), S_OK);
    const Started job = Start({image, "Exif/Image/Artist", "After The Wait"}, root + "/run");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(::waitpid(job.pid, nullptr, WNOHANG), 0) << "the job did not wait";
    EXPECT_EQ(ReadFile(image), bytes);
    other.Release();
    const Outcome r = WaitCaptured(job);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(ExifTool(image), "\"IFD0:Artist\": \"After The Wait\""));
}

} // namespace
