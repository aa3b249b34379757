#include "platform/AtomicFile.h"

#include "platform/FsUtil.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeFor(const std::string& target, int mode)
{
    if (mode >= 0) {
        return static_cast<mode_t>(mode);
    }
    struct stat old {};
    if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        return old.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

const char* FileKindText(mode_t mode)
{
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "something else";
}

} // namespace

HRESULT WriteFileAtomically(const std::string& path, std::string_view bytes, int mode, AtomicLinks links)
{
    std::string target = path;
    if (links == AtomicLinks::Follow) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    std::string temp = FsUtil::TempPatternBeside(target);
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return HResultFromLastError();
    }
    HRESULT hr = FsUtil::WriteAll(fd, bytes.data(), bytes.size());
    if (SUCCEEDED(hr) && ::fchmod(fd, ModeFor(target, mode)) != 0) {
        hr = HResultFromLastError();
    }
    if (SUCCEEDED(hr) && ::fsync(fd) != 0) {
        hr = HResultFromLastError();
    }
    const HRESULT closed = FsUtil::CloseChecked(fd);
    if (SUCCEEDED(hr)) {
        hr = closed;
    }
    if (SUCCEEDED(hr) && ::rename(temp.c_str(), target.c_str()) != 0) {
        hr = HResultFromLastError();
    }
    if (FAILED(hr)) {
        ::unlink(temp.c_str());
        return hr;
    }
    return FsUtil::FsyncDir(FsUtil::DirName(target));
}

HRESULT ReadWholeFile(const std::string& path, std::string& bytes, std::string* message)
{
    bytes.clear();
    const auto fail = [&](HRESULT hr, const char* verb, const std::string& why) {
        if (message != nullptr) {
            *message = std::string(verb) + " " + path + ": " + why;
        }
        bytes.clear();
        return hr;
    };
    // Non-blocking: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        return fail(HResultFromErrno(err), "Cannot open", FsUtil::ErrnoText(err));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(HResultFromErrno(err), "Cannot examine", FsUtil::ErrnoText(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(E_NOT_REGULAR_FILE, "Cannot read", std::string("it is ") + FileKindText(st.st_mode) + ", not a regular file");
    }
    // The size is a hint only: the file may grow or shrink while it is read.
    if (st.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        std::size_t got = 0;
        const HRESULT hr = FsUtil::ReadAll(fd, buffer, sizeof buffer, got);
        if (FAILED(hr)) {
            ::close(fd);
            return fail(hr, "Cannot read", HResultText(hr));
        }
        bytes.append(buffer, got);
        if (got < sizeof buffer) {
            break;
        }
    }
    ::close(fd);
    return S_OK;
}
