// Shared pieces of the folder tests: files and folders of every kind, and a
// wait that keeps the events going.
#pragma once

#include <functional>
#include <string>

#include "ui/model/FolderTreeItem.h"

namespace folderstest {

// Makes the entries (creating parent folders): an empty file, a folder, a
// FIFO, or a symbolic link to `target`.
void MakeFile(const std::string& path, const std::string& bytes = "x");
void MakeFolder(const std::string& path);
void MakeFifo(const std::string& path);
void MakeLink(const std::string& target, const std::string& path);

// The tree record of an existing folder path.
CFolderTreeItem FolderItem(const std::string& path);

// Dispatches events until `done` answers true; false after 20 s.
bool WaitUntil(const std::function<bool()>& done);

} // namespace folderstest
