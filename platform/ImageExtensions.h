// The file-name extensions of the image files the program reads: the batch
// runner and the window mode's folder reader list the same files.
#pragma once

#include <string_view>

// True when the end of `name` is one of the 25 supported extensions
// (".tif", ".tiff", ".jpg", ".jpeg", ".nef", ".crw", ".cr2", ".mrw", ".png",
// ".pef", ".arw", ".sr2", ".dng", ".jp2", ".raf", ".orf", ".psd", ".rw2",
// ".pgf", ".sp2", ".raw", ".exv", ".eps", ".xmp", ".srw"), compared without
// regard to ASCII case. A name that is only an extension (".jpg") matches.
bool HasSupportedExtension(std::string_view name);
