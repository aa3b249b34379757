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
    // Reader threads; 0: FolderReadWorkers (ui/model/BackgroundWorkers.h).
    unsigned workers = 0;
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
// the registry is only read, the camera list is a copy taken when the read
// started, and exiv2's process-wide XMP state is guarded in the metadata
// library (XmpGuard).
CFolderReadRow ReadFolderRow(const CFolderReadSpec& spec, const std::string& folder, LPCITEMIDLIST item);

// The camera list's part of adding a read row on the UI thread: the row's
// camera becomes the list's last one, and an unlisted camera is added with
// no factor (as OpenFileMetadata does for a file it opens).
void NoteFolderReadCamera(const CFolderReadRow& read, CEflList& cameras);
