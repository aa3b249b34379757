// The floor of the benchmark: the least work any program built on libexiv2
// does for the batch operations, with nothing of ours in between.
//
//   exiv2_floor read  <file or folder>...          open, read, print every datum
//   exiv2_floor write <artist> <file or folder>... open, read, set Exif.Image.Artist, write
//   exiv2_floor clear <file or folder>...          open, read, clear all metadata, write
//   exiv2_floor copy <from folder> <file or folder>...
//                                                   open the file of the same name in the
//                                                   from folder, read its EXIF and IPTC, set
//                                                   them in the file, write (an import's
//                                                   library work, without its parsing)
//
// A folder stands for its image files (not its subfolders), in name order.
// The exit status is 1 when any file failed, 2 on a usage error.
#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <exiv2/exiv2.hpp>

namespace {

constexpr std::array<std::string_view, 25> kExtensions = {
    ".tif", ".tiff", ".jpg", ".jpeg", ".nef", ".crw", ".cr2", ".mrw", ".png", ".pef", ".arw", ".sr2", ".dng",
    ".jp2", ".raf",  ".orf", ".psd",  ".rw2", ".pgf", ".sp2", ".raw", ".exv", ".eps", ".xmp", ".srw",
};

bool IsImageName(const std::string& name)
{
    for (std::string_view ext : kExtensions) {
        if (name.size() >= ext.size()
            && std::equal(ext.begin(), ext.end(), name.end() - static_cast<std::ptrdiff_t>(ext.size()),
                          [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); })) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> ExpandTargets(int argc, char** argv, int first)
{
    std::vector<std::string> files;
    for (int i = first; i < argc; ++i) {
        const std::filesystem::path target(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(target, ec)) {
            std::vector<std::string> inFolder;
            for (const auto& entry : std::filesystem::directory_iterator(target, ec)) {
                if (entry.is_regular_file(ec) && IsImageName(entry.path().filename().string())) {
                    inFolder.push_back(entry.path().string());
                }
            }
            std::sort(inFolder.begin(), inFolder.end());
            files.insert(files.end(), inFolder.begin(), inFolder.end());
        } else {
            files.push_back(target.string());
        }
    }
    return files;
}

template <class Data>
void PrintAll(std::FILE* out, const Data& data)
{
    for (const auto& datum : data) {
        const std::string text = datum.toString();
        std::fprintf(out, "%s\t%s\t%ld\t%s\n", datum.key().c_str(), datum.typeName() ? datum.typeName() : "",
                     static_cast<long>(datum.count()), text.c_str());
    }
}

void Read(const std::string& path)
{
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    std::fprintf(stdout, "%s\n", path.c_str());
    PrintAll(stdout, image->exifData());
    PrintAll(stdout, image->iptcData());
    PrintAll(stdout, image->xmpData());
}

void SetArtist(const std::string& path, const std::string& artist)
{
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    image->exifData()["Exif.Image.Artist"] = artist;
    image->writeMetadata();
}

void Clear(const std::string& path)
{
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    image->clearMetadata();
    image->writeMetadata();
}

void Copy(const std::string& fromFolder, const std::string& path)
{
    auto from = Exiv2::ImageFactory::open(
        (std::filesystem::path(fromFolder) / std::filesystem::path(path).filename()).string());
    from->readMetadata();
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    image->setExifData(from->exifData());
    image->setIptcData(from->iptcData());
    image->writeMetadata();
}

int Usage()
{
    std::fputs("usage: exiv2_floor read <file or folder>...\n"
               "       exiv2_floor write <artist> <file or folder>...\n"
               "       exiv2_floor clear <file or folder>...\n"
               "       exiv2_floor copy <from folder> <file or folder>...\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return Usage();
    }
    const std::string mode = argv[1];
    std::string artist;
    int first = 2;
    if (mode == "write" || mode == "copy") {
        if (argc < 4) {
            return Usage();
        }
        artist = argv[2];
        first = 3;
    } else if (mode != "read" && mode != "clear") {
        return Usage();
    }
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();

    int status = 0;
    for (const std::string& path : ExpandTargets(argc, argv, first)) {
        try {
            if (mode == "read") {
                Read(path);
            } else if (mode == "write") {
                SetArtist(path, artist);
            } else if (mode == "copy") {
                Copy(artist, path);
            } else {
                Clear(path);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), e.what());
            status = 1;
        }
    }
    Exiv2::XmpParser::terminate();
    return status;
}
