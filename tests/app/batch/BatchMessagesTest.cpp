// The texts of a job go to the sink the job was given: in the folder's order
// whatever thread prepared each file, messages counted against the job's
// success and notices not.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/AppTestSupport.h"
#include "app/batch/BatchMessages.h"

using namespace apptest;

namespace {

// The texts in the order they were written.
class CapturedMessages final : public BatchMessageSink {
public:
    std::vector<std::string> texts;

protected:
    void Write(const std::string& text) override { texts.push_back(text); }
};

// The file the calling thread opened last: the command runs on the thread
// that opened its image.
thread_local std::string t_opened;

// Opens every file, on any thread.
class ParallelSource final : public IJobImageSource {
public:
    std::uint32_t GetTagKey(const std::string& /*tagPath*/) override { return 1; }
    using IJobImageSource::Open;
    std::unique_ptr<IJobImage> Open(const std::string& path, std::string& /*reason*/) override
    {
        t_opened = path.substr(path.rfind('/') + 1);
        return std::make_unique<FakeImage>();
    }
    bool OpensInParallel() const override { return true; }
};

// For file fN.jpg: waits the longer the earlier the file (so that later files
// are done first on the workers), then shows "message fN.jpg" for an odd N and
// the notice "notice fN.jpg" for an even one.
class ShowingCommand final : public Command {
public:
    explicit ShowingCommand(std::atomic<int>& threads) : threads(threads) {}
    void Execute(JobImagePtr& /*image*/, BatchMessageSink& messages) override
    {
        const std::string name = t_opened;
        const int n = name[1] - '0';
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * (8 - n)));
        if (std::this_thread::get_id() != main) {
            ++threads;
        }
        if (n % 2 == 1) {
            messages.Show("message " + name);
        } else {
            messages.Notice("notice " + name);
        }
    }

private:
    std::atomic<int>& threads;
    const std::thread::id main = std::this_thread::get_id();
};

TEST(BatchMessages, AJobShowsItsTextsThroughItsOwnSinkInTheFoldersOrder)
{
    ScratchFolder scratch;
    std::vector<std::string> expected;
    for (int n = 0; n < 8; ++n) {
        const std::string name = "f" + std::to_string(n) + ".jpg";
        WriteFile(scratch / name, name);
        expected.push_back((n % 2 == 1 ? "message " : "notice ") + name);
    }
    for (const int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        std::atomic<int> threads{0};
        auto sink = std::make_shared<CapturedMessages>();
        JobServices services;
        services.createImageSource = [] { return std::make_unique<ParallelSource>(); };
        services.createCommand = [&threads](ParsedCommand) { return std::make_unique<ShowingCommand>(threads); };
        services.workers = workers;
        services.messages = sink;
        // The four files that showed a message are not done; the notices do
        // not count.
        EXPECT_EQ(RunJob(scratch.Path() + " ExportXML", services),
                  Text(32847, scratch.Path() + ": обработано файлов: 4 из 8"));
        EXPECT_EQ(sink->texts, expected);
        EXPECT_EQ(sink->Count(), 4u);
        EXPECT_EQ(threads.load() > 0, workers > 1);
    }
}

} // namespace
