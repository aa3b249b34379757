// What a clear or a copy between the metadata blocks may do to an opened
// image file: the one rule that the batch's ClearExif and the window's clear
// and copy work both follow, and the check of a cleared file's new bytes.
//
// - A camera raw file refuses every clear and every copy: its Exif
//   directories hold the picture and the raw's own layout, and its Iptc and
//   Xmp live inside those directories, which a clear or a copy would rebuild.
// - An XMP sidecar holds nothing but one XMP packet, whose properties exiv2
//   also shows as Exif and Iptc. Clearing its Xmp (or everything) empties
//   the packet; clearing its Exif or Iptc alone, and the copies, which would
//   rewrite its properties from those converted views (dates lose their
//   zone), are refused.
// - A TIFF of several pictures refuses the clear of its Iptc or Xmp where
//   it holds that block: exiv2 rebuilds every directory it knows from what
//   it parsed, and of the directories after the first it parses only some
//   tags (a page's own Exif directory would be left behind, its pointer
//   kept). The clear of its Exif, or of everything, drops those
//   directories, which the write check refuses by name.
// - Anything else may be cleared and copied; the image's write check then
//   decides whether the format keeps what was asked.
// A refused file is left as it was; the caller logs it as refused.
#pragma once

#include "platform/HResult.h"

#include <string>

namespace ZEVUza {

class CImiImage;

enum class BlockWork {
    ClearExif,
    ClearIptc,
    ClearXmp,
    ClearAll,
    CopyExifToXmp,
    CopyXmpToExif,
    CopyIptcToXmp,
    CopyXmpToIptc,
};

bool IsClear(BlockWork work);

// Why `work` is refused for the image: a text that begins with the image's
// path and says it is left as it was; empty when the work may be done.
std::string BlockWorkRefusal(const CImiImage& image, BlockWork work);

// Does `work` on the opened image (in memory; the caller writes it) unless
// the rule refuses it. True when done; false, the image as it was read, with
// `reason` the refusal or why a copy failed (CImiImage::CopyExifToXmp and
// the like), naming the file.
bool DoBlockWork(CImiImage& image, BlockWork work, std::string& reason);

// The check of a cleared file's new bytes at `path` (a SafeReplace::Verifier
// for the image save): it reads as an image, and the blocks that `work`
// clears are gone from it (a TIFF keeps the tags of its picture's layout),
// and after a clear of the Xmp its bytes hold no XMP packet, parsed or not.
// E_IMI_WRITE_NOT_SUPPORTED, with `message` naming what is left, when the
// format keeps a block that the clear emptied; S_OK for the copies, whose
// check is the image write's own (every value as it was or as converted).
HRESULT VerifyBlockWork(BlockWork work, const std::string& path, std::string& message);

} // namespace ZEVUza
