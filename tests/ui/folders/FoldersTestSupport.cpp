/*
 * Builds the test fixtures on disk (files, folders, FIFOs, symbolic links) and the folder tree
 * record of a path, and pumps the Qt event loop until a condition holds. Parent folders are
 * created as needed, and the wait gives up after 20 seconds.
 */
#include "FoldersTestSupport.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace folderstest {

void MakeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, so the bytes are written and the file closed by the end of this
    // statement; an existing file is truncated.
    std::ofstream(path, std::ios::binary) << bytes;
}

void MakeFolder(const std::string& path)
{
    std::filesystem::create_directories(path);
}

void MakeFifo(const std::string& path)
{
    // A failed assert returns only from this helper; the calling test goes on.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

void MakeLink(const std::string& target, const std::string& path)
{
    std::filesystem::create_symlink(target, path);
}

CFolderTreeItem FolderItem(const std::string& path)
{
    CFolderTreeItem item;
    LPITEMIDLIST absolute = nullptr;
    if (FAILED(PathToPidl(&absolute, path))) {
        return item;
    }
    item.absolute.Attach(absolute);
    const int count = PidlCount(absolute);
    item.relative = item.absolute.GetItem(count - 1);
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A path with no parent part gets "/" as its folder.
    item.folder = parent.empty() ? "/" : parent.string();
    return item;
}

bool WaitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass dispatches events for up to 10 ms, then sleeps 1 ms, until `done` answers true or
    // 20000 ms pass.
    while (!done()) {
        if (timer.elapsed() > 20000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace folderstest
