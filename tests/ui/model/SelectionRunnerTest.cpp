// The window's file work of a run without a window: what the sink hears of
// each file's step, what the file holds after it, and which failures end a
// run, on real JPEGs checked by the exiv2 tool.
#include <gtest/gtest.h>

#include <cerrno>

#include "dictionary/StandardRegistry.h"
#include "platform/HResult.h"
#include "tests/support/Oracles.h"
#include "tests/ui/harness/GuiTestSupport.h"
#include "ui/model/FileWork.h"
#include "ui/model/SelectionRunner.h"

using namespace ZEVUza;

namespace {

// Records what the runner tells, one event a line; the list's rows are
// `list`.
class Sink final : public SelectionRunner::ISink {
public:
    std::string BeginFile(int row, int code) override
    {
        events.push_back("begin " + std::to_string(row) + " " + std::to_string(code));
        return row < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(row)] : std::string();
    }
    void RowRead(int row, const CImiPtr<CImiImage>& image) override
    {
        events.push_back("read " + std::to_string(row) + (image ? " image" : " none"));
    }
    void EndFile(int row, int code, const FileWork::StepOutcome& outcome) override
    {
        events.push_back("end " + std::to_string(row) + " " + std::to_string(code) + " " + HResultHex(outcome.hr));
        last = outcome;
    }

    std::vector<std::string> list;
    std::vector<std::string> events;
    FileWork::StepOutcome last;
};

class SelectionRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(guitest::MakeJpeg(a, 16, 8, {{"Exif.Image.Make", "Canon"}}, {{"Iptc.Application2.City", "Minsk"}}));
        ASSERT_TRUE(testsupport::WriteFile(bad, "no picture at all"));
        sink.list = {a, bad};
    }
    bool HasKey(const std::string& path, const std::string& key)
    {
        const auto listing = testsupport::ExivToolListings({path}).at(path);
        return listing.find(key) != listing.end();
    }
    FileWork::StepSettings Settings()
    {
        FileWork::StepSettings settings;
        settings.rewrite = runner.Rewriter(false);
        return settings;
    }

    CStandardRegistry registry;
    CEflList cameras;
    std::function<HRESULT(SafeReplace::Step)> faultHook;
    Sink sink;
    SelectionRunner::CRunner runner{*registry, cameras, faultHook, sink};
    std::string folder = guitest::ScratchDir("window-runner");
    std::string a = folder + "/a.jpg";
    std::string bad = folder + "/bad.jpg";
};

} // namespace

// A clear goes down to the file: the row is read again from the rewritten
// file, which holds no Exif and keeps its IPTC.
TEST_F(SelectionRunnerTest, AClearRewritesTheFileAndReadsTheRowAgain)
{
    EXPECT_EQ(runner.RunFile(0, FileWork::kClearExif, Settings()), S_OK);
    const std::string code = std::to_string(FileWork::kClearExif);
    EXPECT_EQ(sink.events,
              (std::vector<std::string>{"begin 0 " + code, "read 0 image", "end 0 " + code + " " + HResultHex(S_OK)}));
    EXPECT_FALSE(HasKey(a, "Exif.Image.Make"));
    EXPECT_TRUE(HasKey(a, "Iptc.Application2.City"));
}

// A row without a file ends the step at once; a file that is no picture is
// that file's failure, its row read as no image, and the run goes on.
TEST_F(SelectionRunnerTest, AFilesOwnFailureLetsTheRunGoOn)
{
    EXPECT_EQ(runner.RunFile(5, FileWork::kClearAll, Settings()), S_OK);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"begin 5 " + std::to_string(FileWork::kClearAll)}));
    sink.events.clear();
    EXPECT_EQ(runner.RunFile(1, FileWork::kClearAll, Settings()), S_OK);
    ASSERT_EQ(sink.events.size(), 3U);
    EXPECT_EQ(sink.events[1], "read 1 none");
    EXPECT_TRUE(FAILED(sink.last.hr));
    EXPECT_FALSE(sink.last.stopsRun);
}

// The frame's fault hook reaches the rewrite: a full disk while the new
// file is written ends the run with that failure, and the file is as it was.
TEST_F(SelectionRunnerTest, AFailureEveryLaterFileWouldMeetEndsTheRun)
{
    faultHook = [](SafeReplace::Step step) {
        return step == SafeReplace::Step::Write ? HResultFromErrno(ENOSPC) : S_OK;
    };
    EXPECT_EQ(runner.RunFile(0, FileWork::kClearExif, Settings()), HResultFromErrno(ENOSPC));
    EXPECT_TRUE(sink.last.stopsRun);
    EXPECT_TRUE(HasKey(a, "Exif.Image.Make"));
    EXPECT_EQ(sink.events.at(1), "read 0 image");
}
