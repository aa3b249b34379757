#include "metadata/ImiIo.h"
#include "tests/support/TempFolders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace ZEVUza;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

class IoTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempFolder("zandrel-io");
        ASSERT_FALSE(m_dir.empty());
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
            const char* old = std::getenv(name);
            m_savedEnv.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, m_dir.c_str(), 1);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_savedEnv) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::error_code ec;
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir, ec);
    }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    static void WriteFile(const std::string& path, const Bytes& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }

    static Bytes ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static Bytes Pattern(std::size_t size)
    {
        Bytes bytes(size);
        std::uint32_t v = 7;
        for (auto& b : bytes) {
            v = v * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(v >> 24);
        }
        return bytes;
    }

    fs::path m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnv;
};

TEST_F(IoTest, MemFileReadsTheWholeFile)
{
    // Larger than one read() of a pipe or socket, not a multiple of a page.
    const Bytes content = Pattern(3 * 1024 * 1024 + 17);
    WriteFile(Path("photo.jpg"), content);

    CImiMemFileIo io(Path("photo.jpg"));
    EXPECT_FALSE(io.IsOpen());
    ASSERT_EQ(io.Open(ImiIoRead), S_OK);
    EXPECT_TRUE(io.IsOpen());
    ASSERT_EQ(io.GetSize(), content.size());
    ASSERT_NE(io.GetData(), nullptr);
    EXPECT_EQ(std::memcmp(io.GetData(), content.data(), content.size()), 0);
    EXPECT_EQ(io.GetMode(), ImiIoRead);
    EXPECT_EQ(io.GetPosition(), 0u);

    EXPECT_EQ(io.Open(ImiIoRead), E_IMI_IO_ALREADY_OPEN);
    EXPECT_EQ(io.GetSize(), content.size()); // still held

    EXPECT_EQ(io.Close(), S_OK);
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(io.GetData(), nullptr);
    EXPECT_EQ(io.GetSize(), 0u);

    // Opened again after a close, it sees the file as it is now.
    WriteFile(Path("photo.jpg"), {1, 2, 3});
    ASSERT_EQ(io.Open(ImiIoRead), S_OK);
    EXPECT_EQ(io.GetSize(), 3u);
    EXPECT_EQ(io.GetData()[2], 3);
}

TEST_F(IoTest, MemFileFailuresLeaveNothingOpenAndCreateNothing)
{
    fs::create_directory(m_dir / "folder");
    WriteFile(Path("empty.jpg"), {});
    ASSERT_EQ(mkfifo(Path("pipe.jpg").c_str(), 0600), 0);

    struct Case {
        const char* name;
        HRESULT expected;
    };
    const Case cases[] = {
        {"missing.jpg", HResultFromErrno(ENOENT)}, {"no/such/folder/a.jpg", HResultFromErrno(ENOENT)},
        {"empty.jpg", E_IMI_IO_NO_DATA},           {"folder", HResultFromErrno(EISDIR)},
        {"pipe.jpg", HResultFromErrno(EINVAL)}, // refused at once, no wait for a writer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImiMemFileIo io(Path(c.name));
        EXPECT_EQ(io.Open(ImiIoRead), c.expected);
        EXPECT_FALSE(io.IsOpen());
        EXPECT_EQ(io.GetData(), nullptr);
        EXPECT_EQ(io.GetSize(), 0u);
        EXPECT_FALSE(io.GetLastWriteTime().valid);
    }
    EXPECT_EQ(HResultFromErrno(ENOENT), MakeHResult(0x80070002u));
    EXPECT_FALSE(fs::exists(m_dir / "missing.jpg"));

    // The memory object only reads.
    WriteFile(Path("a.jpg"), {1});
    CImiMemFileIo writer(Path("a.jpg"));
    EXPECT_EQ(writer.Open(ImiIoWrite), E_INVALIDARG);
    EXPECT_FALSE(writer.IsOpen());

    if (geteuid() != 0) { // root reads anything
        WriteFile(Path("secret.jpg"), {1, 2});
        fs::permissions(m_dir / "secret.jpg", fs::perms::none);
        CImiMemFileIo io(Path("secret.jpg"));
        EXPECT_EQ(io.Open(ImiIoRead), HResultFromErrno(EACCES));
    }
}

TEST_F(IoTest, FileTooLargeForMemoryIsRefusedWithoutAllocating)
{
    const std::uint64_t memory = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE);
    const int fd = ::open(Path("huge.tif").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // A sparse file: takes no disk space.
    const bool made = ftruncate(fd, static_cast<off_t>(memory + 4096)) == 0;
    ::close(fd);
    if (!made) {
        GTEST_SKIP() << "the file system holds no sparse file of that size";
    }
    CImiMemFileIo io(Path("huge.tif"));
    EXPECT_EQ(io.Open(ImiIoRead), E_OUTOFMEMORY);
    EXPECT_FALSE(io.IsOpen());
}

TEST_F(IoTest, FileShorterThanItsSizeIsNotHeldInPart)
{
    // sysfs files say 4096 bytes and give fewer: as a file truncated while it
    // is read. Holding the part read would let a later write lose the rest.
    const char* path = "/sys/devices/system/cpu/online";
    struct stat st {};
    if (stat(path, &st) != 0 || st.st_size != 4096) {
        GTEST_SKIP() << "no sysfs";
    }
    CImiMemFileIo io(path);
    EXPECT_EQ(io.Open(ImiIoRead), E_IMI_READ_FAILED);
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(io.GetData(), nullptr);
}

TEST_F(IoTest, PathsSplitAtSlashOnly)
{
    struct Case {
        const char* path;
        const char* name;
        const char* location;
        const char* extension;
    };
    const Case cases[] = {
        {"/photos/12:30 shot.jpg", "12:30 shot.jpg", "/photos/", "jpg"},
        {"/photos/a.b/IMG_0001", "IMG_0001", "/photos/a.b/", ""}, // the extension is the name's
        {"/photos/x\\y.JPEG", "x\\y.JPEG", "/photos/", "JPEG"},
        {"/photos/archive.tar.gz", "archive.tar.gz", "/photos/", "gz"},
        {"/photos/.hidden", ".hidden", "/photos/", ""},
        {"/photos/trailing.", "trailing.", "/photos/", ""},
        {"/a.jpg", "a.jpg", "/", "jpg"},
        {"sub/a.jpg", "a.jpg", "sub/", "jpg"},
        {"/photos/", "", "/photos/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CImiMemFileIo io(c.path);
        EXPECT_EQ(io.GetPath(), c.path); // holds a "/": kept as given
        EXPECT_EQ(io.GetFileName(), c.name);
        EXPECT_EQ(io.GetFileLocation(), c.location);
        EXPECT_EQ(io.GetFileExtension(), c.extension);
    }
}

TEST_F(IoTest, BareNameGetsTheCurrentDirectory)
{
    char* old = getcwd(nullptr, 0);
    ASSERT_NE(old, nullptr);
    const std::string saved = old;
    std::free(old);
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    const std::string cwd = fs::current_path().string();

    CImiMemFileIo io;
    io.SetPath("12:30 shot.jpg");
    EXPECT_EQ(io.GetPath(), cwd + "/12:30 shot.jpg");
    EXPECT_EQ(io.GetFileName(), "12:30 shot.jpg");
    EXPECT_EQ(io.GetFileLocation(), cwd + "/");
    io.SetPath("x:a.jpg"); // no drive letters here: a bare name
    EXPECT_EQ(io.GetPath(), cwd + "/x:a.jpg");
    io.SetPath("sub/a.jpg");
    EXPECT_EQ(io.GetPath(), "sub/a.jpg");

    // The completed path opens the file of the current directory.
    WriteFile(Path("12:30 shot.jpg"), {9, 8, 7});
    io.SetPath("12:30 shot.jpg");
    EXPECT_EQ(io.Open(ImiIoRead), S_OK);
    EXPECT_EQ(io.GetSize(), 3u);

    // The root as current directory gives no doubled slash.
    ASSERT_EQ(chdir("/"), 0);
    io.SetPath("b.jpg");
    EXPECT_EQ(io.GetPath(), "/b.jpg");
    ASSERT_EQ(chdir(saved.c_str()), 0);
}

TEST_F(IoTest, FileTimes)
{
    WriteFile(Path("t.jpg"), {1, 2, 3});
    const std::time_t before = std::time(nullptr);
    // Known times: an old write time, and an access time of a minute ago,
    // which reading the file does not move forward under relatime.
    const struct timespec times[2] = {{before - 60, 250000000}, {1234567890, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("t.jpg").c_str(), times, 0), 0);

    CImiMemFileIo io(Path("t.jpg"));
    EXPECT_FALSE(io.GetLastWriteTime().valid); // not open
    ASSERT_EQ(io.Open(ImiIoRead), S_OK);
    const CImiFileTime written = io.GetLastWriteTime();
    ASSERT_TRUE(written.valid);
    EXPECT_EQ(written.seconds, 1234567890);
    EXPECT_EQ(written.nanoseconds, 500000000u);
    const CImiFileTime accessed = io.GetLastAccessTime();
    ASSERT_TRUE(accessed.valid);
    EXPECT_GE(accessed.seconds, before - 60);
    EXPECT_LE(accessed.seconds, std::time(nullptr) + 5);
    const CImiFileTime created = io.GetCreationTime();
    if (created.valid) { // only where the file system records it
        EXPECT_GE(created.seconds, before - 5);
        EXPECT_LE(created.seconds, std::time(nullptr) + 5);
    }
    io.Close();
    EXPECT_FALSE(io.GetCreationTime().valid);

    // FILETIME: 100-ns units since 1601.
    EXPECT_EQ((CImiFileTime{0, 0, true}).ToFileTime(), 116444736000000000ull);
    EXPECT_EQ(written.ToFileTime(), 116444736000000000ull + 12345678905000000ull);
    EXPECT_EQ(CImiFileTime{}.ToFileTime(), 0u);
}

TEST_F(IoTest, MemIoNeedsData)
{
    CImiMemIo none;
    EXPECT_EQ(none.Open(ImiIoRead), E_IMI_IO_NO_DATA);
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    CImiMemIo zero(bytes, 0);
    EXPECT_EQ(zero.Open(ImiIoRead), E_IMI_IO_NO_DATA);
    CImiMemIo io(bytes, sizeof bytes);
    EXPECT_EQ(io.Open(ImiIoWrite), S_OK);
    EXPECT_EQ(io.GetMode(), ImiIoWrite);
    EXPECT_EQ(io.Open(ImiIoRead), E_IMI_IO_ALREADY_OPEN);
    io.Close();
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(io.GetData(), nullptr);
    EXPECT_EQ(io.GetMode(), ImiIoWrite);
    EXPECT_EQ(io.Open(ImiIoRead), E_IMI_IO_NO_DATA); // the data were forgotten
}

TEST_F(IoTest, StreamFileWritesEveryByteAndTruncates)
{
    const Bytes big = Pattern(5 * 1024 * 1024 + 3);
    CImiStreamFileIo out(Path("new.jpg"));
    EXPECT_EQ(out.Write(big.data(), big.size()), HResultFromErrno(EBADF)); // not open
    ASSERT_EQ(out.Open(ImiIoWrite), S_OK);
    EXPECT_TRUE(out.IsOpen());
    EXPECT_EQ(out.Write(big.data(), big.size()), S_OK);
    EXPECT_EQ(out.Write(nullptr, 0), S_OK);
    EXPECT_EQ(out.Flush(), S_OK);
    EXPECT_EQ(out.Close(), S_OK);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(ReadFile(Path("new.jpg")), big);

    // Mode 2 on an existing file keeps only the bytes written.
    CImiStreamFileIo again(Path("new.jpg"));
    ASSERT_EQ(again.Open(ImiIoWrite), S_OK);
    const Bytes small = {5, 6, 7};
    EXPECT_EQ(again.Write(small.data(), small.size()), S_OK);
    EXPECT_EQ(again.Close(), S_OK);
    EXPECT_EQ(ReadFile(Path("new.jpg")), small);

    // Any other mode reads an existing file.
    CImiStreamFileIo in(Path("new.jpg"));
    ASSERT_EQ(in.Open(ImiIoRead), S_OK);
    std::uint8_t buffer[8] = {};
    std::uint64_t read = 99;
    EXPECT_EQ(in.Read(buffer, sizeof buffer, &read), S_OK);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(buffer[2], 7);
    EXPECT_EQ(in.Write(small.data(), small.size()), HResultFromErrno(EBADF));

    CImiStreamFileIo nowhere(Path("no/such/folder/x.jpg"));
    EXPECT_EQ(nowhere.Open(ImiIoWrite), HResultFromErrno(ENOENT));
    EXPECT_FALSE(nowhere.IsOpen());
    CImiStreamFileIo missing(Path("missing.jpg"));
    EXPECT_EQ(missing.Open(ImiIoRead), HResultFromErrno(ENOENT));
    EXPECT_FALSE(fs::exists(m_dir / "missing.jpg"));
}

TEST_F(IoTest, FullDiskIsAFailure)
{
    // /dev/full accepts the open and refuses every byte with ENOSPC.
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    CImiStreamFileIo out("/dev/full");
    ASSERT_EQ(out.Open(ImiIoWrite), S_OK);
    const Bytes data = Pattern(10000);
    EXPECT_EQ(out.Write(data.data(), data.size()), HResultFromErrno(ENOSPC));
}

TEST_F(IoTest, ShortWriteIsAFailure)
{
    // A file size limit lets the first bytes through and then stops the write
    // part way: what a nearly full disk or a quota does.
    const std::string path = Path("limited.jpg");
    const Bytes data = Pattern(200000);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The signal a write past the limit raises keeps its default action
        // (end the process) here: opening for writing must take care of it.
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = 65536;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(10);
        }
        CImiStreamFileIo out(path);
        if (out.Open(ImiIoWrite) != S_OK) {
            _exit(11);
        }
        const HRESULT hr = out.Write(data.data(), data.size());
        out.Close();
        _exit(hr == HResultFromErrno(EFBIG) ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: setrlimit, 11: open, 12: the write did not report EFBIG";
    // Part of the data reached the file: success would have lost the rest.
    EXPECT_EQ(fs::file_size(path), 65536u);
}

} // namespace
