// Opening one file for the window mode: the image, its metadata, and the
// camera list's part (the 35-mm equivalent focal length of a known camera;
// a camera met for the first time is added to the list).
#pragma once

#include "metadata/ImiImage.h"
#include "metadata/ImiMetadata.h"
#include "metadata/TagsRegistry.h"
#include "ui/model/CameraList.h"

#include <string>

// The camera a set names: its Exif Make and Model (only text values, blanks
// at the end dropped); empty where it names none.
void FileCamera(const ZEVUza::CTagsRegistryServer& registry, const ZEVUza::CImiMetadata& metadata, std::string& maker,
                std::string& model);

// Opens `path` through the registry and reads its metadata.
//   - No image when the file cannot be opened; the camera list is unchanged.
//   - The image without a metadata set when its metadata cannot be read.
//   - Otherwise the camera list's last maker and model become the file's
//     Exif Make and Model (only text values, blanks at the end dropped;
//     empty otherwise). When both are
//     non-empty, a listed pair sets FocalLengthIn35mmFilm in the read set
//     (never in the file) from its factor; an unlisted pair is added with
//     the factor 0.0.
ZEVUza::CImiPtr<ZEVUza::CImiImage> OpenFileMetadata(const ZEVUza::CTagsRegistryServer& registry, CEflList& cameras,
                                                    const std::string& path);
