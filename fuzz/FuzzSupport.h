// Shared pieces of the fuzz targets: the standard tag registry, built once;
// a private scratch folder (also HOME and TMPDIR, so that nothing a target
// does reaches the user's files); the input written to a file there for the
// readers that take a path; and the input opened as an image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "metadata/ImiImage.h"

namespace fuzz {

// Builds the standard registry once, quiets exiv2's log and makes the scratch
// folder; every target calls it first.
void Init();

// The scratch folder.
const std::string& Scratch();

// Writes the input to `Scratch()/name` (replacing the last one) and gives the
// path.
std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);

// Init, then the input written to "input.img" and opened through the
// registry with its metadata read, as the program opens an image file; null
// when it does not open or its metadata cannot be read.
ZEVUza::CImiPtr<ZEVUza::CImiImage> OpenInputImage(const std::uint8_t* data, std::size_t size);

} // namespace fuzz
