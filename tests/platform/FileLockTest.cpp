// The write lock of a file: writers take turns, a wait is bounded and its
// failure names the file, and a writer that waited on a file that was
// replaced meanwhile ends up holding the new file. The other writer is
// another process, as it is in use.
#include "FsTestSupport.h"

#include "platform/FileLock.h"
#include "platform/SafeReplace.h"

#include <chrono>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace fstest;
using namespace std::chrono_literals;

namespace {

class FileLockTest : public TestHome {};

// Another process that holds the lock of a file until Release.
class OtherWriter {
public:
    explicit OtherWriter(const std::string& path)
    {
        int ready[2];
        int done[2];
        if (::pipe(ready) != 0 || ::pipe(done) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            FileLock lock;
            char c = lock.Acquire(path) == S_OK ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(done[0], &c, 1); // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        m_done = done[1];
        char c = 0;
        m_held = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
    }
    ~OtherWriter() { Release(); }
    bool Held() const { return m_held; }
    void Release()
    {
        if (m_done >= 0) {
            ::close(m_done);
            m_done = -1;
            ::waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
    int m_done = -1;
    bool m_held = false;
};

TEST_F(FileLockTest, ASecondWriterWaitsABoundedTimeThenFailsNamingTheFile)
{
    const std::string path = work + "/a.jpg";
    WriteFile(path, "image");
    OtherWriter first(path);
    ASSERT_TRUE(first.Held());

    FileLock second;
    std::string message;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(second.Acquire(path, 300ms, &message), E_FILE_IN_USE);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(message, path + ": его записывает другая программа (ожидание 0.3 с)");

    // Given up while the other waits: the waiter gets it.
    auto waiter = std::async(std::launch::async, [&] { return second.Acquire(path, 10s); });
    std::this_thread::sleep_for(100ms);
    first.Release();
    EXPECT_EQ(waiter.get(), S_OK);
    EXPECT_TRUE(second.Held());

    // A second lock of this process on the file fails at once.
    FileLock third;
    EXPECT_EQ(third.Acquire(path, 10s, &message), E_FILE_IN_USE);
    EXPECT_EQ(message, path + ": эта программа уже записывает его");

    EXPECT_EQ(FileLock().Acquire(work + "/missing.jpg", 10ms, &message), HResultFromErrno(ENOENT));
    EXPECT_NE(message.find(work + "/missing.jpg"), std::string::npos) << message;
}

// A writer that waited while another replaced the file holds the new file,
// not the old one that no name reaches any more.
TEST_F(FileLockTest, AWaiterEndsUpOnTheFileThatReplacedTheLockedOne)
{
    const std::string path = work + "/b.jpg";
    WriteFile(path, "old");
    OtherWriter holder(path);
    ASSERT_TRUE(holder.Held());
    FileLock waiter;
    auto waited = std::async(std::launch::async, [&] { return waiter.Acquire(path, 10s); });
    std::this_thread::sleep_for(100ms);
    WriteFile(work + "/b.new", "new");
    ASSERT_EQ(::rename((work + "/b.new").c_str(), path.c_str()), 0);
    holder.Release();
    ASSERT_EQ(waited.get(), S_OK);
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_TRUE(waiter.Holds(now.st_dev, now.st_ino));
}

// The safe replace holds the lock from its change check to its rename: a
// replace while another writer holds it waits, and fails when the wait runs
// out, leaving the file as it was.
TEST_F(FileLockTest, TheSafeReplaceTakesTheLockForItsCheckAndRename)
{
    const std::string path = work + "/c.jpg";
    WriteFile(path, "old bytes");
    SafeReplace::FileState state;
    ASSERT_EQ(SafeReplace::CaptureFileState(path, state), S_OK);
    SafeReplace::AddContentDigest(state, "old bytes", 9);

    OtherWriter other(path);
    ASSERT_TRUE(other.Held());
    SafeReplace::Options options;
    options.lockWait = 200ms;
    const SafeReplace::Result refused = SafeReplace::ReplaceFile(path, "new", 3, state, options);
    EXPECT_EQ(refused.hr, E_FILE_IN_USE);
    EXPECT_EQ(refused.step, SafeReplace::Step::Lock);
    EXPECT_NE(refused.message.find(path), std::string::npos) << refused.message;
    EXPECT_EQ(ReadFile(path), "old bytes");
    EXPECT_TRUE(ImiFiles(work).empty());
    EXPECT_TRUE(ListDir(HomeTrash() + "/files").empty());

    options.lockWait = 10s;
    auto replaced =
        std::async(std::launch::async, [&] { return SafeReplace::ReplaceFile(path, "new", 3, state, options); });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(ReadFile(path), "old bytes") << "the replace waits for the lock";
    other.Release();
    const SafeReplace::Result done = replaced.get();
    EXPECT_TRUE(done.Succeeded()) << done.message;
    EXPECT_EQ(ReadFile(path), "new");
}

} // namespace
