// One folder of the folder tree: the folder that holds it, its id relative to
// that folder and its id from the root. The tree's nodes carry one each; the
// frame reads a folder through it.
#pragma once

#include <string>

#include "platform/ItemIdList.h"

struct CFolderTreeItem {
    std::string folder;   // the path of the folder that holds this one ("/" for the top level)
    CItemIDList relative; // this folder's one-item id below `folder`
    CItemIDList absolute; // this folder's id from the root "/"

    // This folder's own path; empty when the record names nothing.
    std::string Path() const
    {
        std::string path;
        if (relative.IsEmpty() || !GetDisplayName(folder, relative, SHGDN_FORPARSING, path)) {
            path.clear();
        }
        return path;
    }
};
