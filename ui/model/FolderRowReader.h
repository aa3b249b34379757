// Reading the rows of a folder's files away from the UI thread: each file's
// image opened and its metadata read on a reader thread, its row (the values
// of the column tags) made there, and the rows handed to the file list in
// the folder's order. The camera list's part is split: a reader looks the
// camera up in a copy of the list taken when the read began (its 35-mm
// factor), and the UI thread, as it adds the rows in order, makes each file's
// camera the last one read and adds a camera the list does not hold yet.
//
// The rows are those OpenFileMetadata and CFileListModel::AddFile make on the
// UI thread: the same values, the same files without a row.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "metadata/TagsRegistry.h"
#include "platform/ItemIdList.h"
#include "ui/model/CameraList.h"
#include "ui/model/FileListModel.h"

// What every file of one read is read for; fixed for the read.
struct CFolderReadSpec {
    const ZEVUza::CTagsRegistryServer* registry = nullptr;
    // The column list's keys, in column order.
    std::vector<ZEVUza::TagKey> keys;
    // The camera list's items as the read began.
    std::vector<CEflItem> cameras;
};

// One file, read.
struct CFolderReadRow {
    // The image opened: the file gets a row. Otherwise it gets none.
    bool opened = false;
    // Its metadata was read: `maker` and `model` are the file's camera
    // (empty when it names none) and become the list's last camera.
    bool metadataRead = false;
    std::string maker;
    std::string model;
    CFileListRow row;
};

// Reads one file of `folder` (its one-item id `item`). Safe on any thread:
// the registry is only read, the camera list is the spec's copy.
CFolderReadRow ReadFolderRow(const CFolderReadSpec& spec, const std::string& folder, LPCITEMIDLIST item);

// The camera list's part of adding a read row on the UI thread: the row's
// camera becomes the list's last one, and an unlisted camera is added with
// no factor (as OpenFileMetadata does for a file it opens).
void NoteFolderReadCamera(const CFolderReadRow& read, CEflList& cameras);

// Turns at exiv2 between the folder's reader and the UI thread. exiv2 0.27
// keeps process-wide XMP state that two threads must not use at once: a
// reader takes the turn for each file, the UI thread for each file it opens
// (OpenFileMetadata) and for a whole run over the selected files. The turn
// may be taken again on a thread that holds it.
class CExivTurn {
public:
    using Mutex = std::recursive_timed_mutex;
    static Mutex& Get();
};
