// The settings records of the main frame: what the window mode keeps between
// runs in the settings file (see FrameSettings.h for how they are stored).
// The options pages, the file list, the property pane and the exchange
// commands read and change the frame's copies of them.
#pragma once

#include "metadata/TagsRegistry.h"
#include "ui/model/CameraList.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

// The option block: nine 32-bit values, stored whole as "Set1" (36 bytes,
// little-endian, in this order). Values [0] to [6] are check-box states.
struct COptions {
    std::int32_t bRecycleOriginal = 1;         // [0] a replaced old file goes to the Trash
    std::int32_t bFitPreview = 0;              // [1] the preview is scaled to the pane
    std::int32_t bShowThumbnail = 1;           // [2] a preview is built when the file has no thumbnail
    std::int32_t bCreateThumbnail = 1;         // [3] a written file without thumbnail gets one
    std::int32_t bShowHiddenTags = 0;          // [4] System tags and unknown tags are listed
    std::int32_t bOneFileExchange = 0;         // [5] one exchange file for all selected images
    std::int32_t bExcelTagNamesInFirstRow = 0; // [6] Excel export: one row per image
    std::int32_t bShowSelectedTagsOnly = 0;    // [7] the property pane shows the column tags only
    std::int32_t nLastGroupTab = 1;            // [8] family of the property tab chosen last

    static constexpr std::size_t kCount = 9;
    std::int32_t& operator[](std::size_t index);
    std::int32_t operator[](std::size_t index) const;
    bool operator==(const COptions&) const = default;
};

// One file-list column: the tag it shows and its width in pixels (-1: the
// list's default width). Stored as 8 bytes, key then width. A column still at
// kDefaultWidth (or -1) is one whose width the user never chose: the list
// widens it to its contents.
struct CColumnInfo {
    static constexpr std::int32_t kDefaultWidth = 100;
    ZEVUza::TagKey key = 0;
    std::int32_t width = kDefaultWidth;
    bool operator==(const CColumnInfo&) const = default;
};

// One property-pane category: its group selector (family << 8 | group) and
// whether it is collapsed (1). Stored as 8 bytes.
struct CCategoryState {
    std::uint32_t groupSelector = 0;
    std::int32_t collapsed = 0;
    bool operator==(const CCategoryState&) const = default;
};

// The export template: the tags it exports, its comment and whether the
// exports use it.
struct CExportTemplate {
    std::vector<ZEVUza::TagKey> keys;
    std::string comment;
    std::uint8_t useTemplate = 0;
    bool operator==(const CExportTemplate&) const = default;
};

// Everything the frame keeps between runs.
struct CFrameSettings {
    std::vector<CColumnInfo> columns;       // "Set0", in column order
    COptions options;                       // "Set1"
    std::vector<CCategoryState> categories; // "Set2"
    CExportTemplate exportTemplate;         // "Set3", "Set4", "Set5"
    std::string startFolder;                // "cwd": the folder shown at start
    QByteArray placement;                   // "Placement": the frame's geometry, as the frame saved it
    QByteArray layout;                      // "Layout": the panes' dock state, as the frame saved it
    CEflList cameras;                       // efl.xml
};
