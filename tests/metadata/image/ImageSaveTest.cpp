// The image save over the image's own file, as the window mode calls it: the
// choice of what becomes of the old file, the change check against the bytes
// the image read, and a write the image refuses. The batch policy around it
// (messages, exit status) is tested through the program in tests/app/batch.
#include "ImageTestSupport.h"

#include "metadata/ImageSave.h"

#include <climits>
#include <cstring>
#include <functional>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace ZEVUza;
using namespace imagetest;

namespace {

class ImageSave : public ImageTest {
protected:
    void SetArtist(CImiImage& image, const char* artist)
    {
        CImiPtr<CImiMetadata> set = image.GetMetadata();
        ASSERT_TRUE(set);
        CImiMetadata copy(*set);
        copy.SetAllModified(false);
        ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Image/Artist"), artist));
        set->ApplyChanges(copy);
    }

    // Descriptors of this process open on the file at `path`.
    static int DescriptorsOn(const std::string& path)
    {
        const std::string real = fs::canonical(path).string();
        int count = 0;
        DIR* dir = ::opendir("/proc/self/fd");
        if (dir == nullptr) {
            ADD_FAILURE() << "no /proc/self/fd";
            return -1;
        }
        while (const struct dirent* entry = ::readdir(dir)) {
            char target[PATH_MAX + 1];
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t length = ::readlink(link.c_str(), target, PATH_MAX);
            if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == real) {
                ++count;
            }
        }
        ::closedir(dir);
        return count;
    }

    // Names in the scratch folder other than the image and the test's folders.
    std::vector<std::string> Leftovers(const std::string& image)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch)) {
            const std::string name = entry.path().filename().string();
            if (entry.path() != image && name != "home" && name != "tmp") {
                names.push_back(name);
            }
        }
        return names;
    }
};

// Each way of dealing with the old file, read back by ExifTool.
TEST_F(ImageSave, WritesTheChangeAndDealsWithTheOldFile)
{
    struct Case {
        const char* name;
        SafeReplace::OldFile oldFile;
        bool trashed;
    };
    const Case cases[] = {
        {"trash", SafeReplace::OldFile::Trash, true},
        {"delete", SafeReplace::OldFile::Delete, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch / "home/.local/share/Trash");
        const std::string path = CopyFixture("canon_eos_rebel_t4i.jpg", "save.jpg");
        const Bytes old = ReadBytes(path);
        CImiPtr<CImiImage> image = OpenRead(path);
        ASSERT_TRUE(image);
        SetArtist(*image, "Saved Artist");
        ImageSaveOptions options;
        options.oldFile = c.oldFile;
        const SafeReplace::Result result = SaveImageFile(*image, options);
        ASSERT_TRUE(result.Succeeded()) << result.message;
        EXPECT_EQ(result.trashed, c.trashed);
        EXPECT_EQ(result.deleted, !c.trashed);
        EXPECT_TRUE(image->IsOpen()) << "the caller closes the image";
        image->Close();
        EXPECT_EQ(ExifToolRead({path})[path]["IFD0:Artist"], "Saved Artist");
        EXPECT_TRUE(Leftovers(path).empty());
        const std::vector<std::string> trash = TrashFiles();
        if (c.trashed) {
            ASSERT_EQ(trash.size(), 1u);
            EXPECT_EQ(ReadBytes((scratch / "home/.local/share/Trash/files" / trash[0]).string()), old);
        } else {
            EXPECT_TRUE(trash.empty());
        }
    }
}

// The save writes nothing where the write would change no value: the file
// keeps its bytes, inode and times and nothing goes into the Trash, for
// either way of dealing with the old file, also where exiv2 could not
// rebuild the file. Any change of a value is written: a tag removed, a
// keyword added.
TEST_F(ImageSave, AWriteThatChangesNoValueWritesNothing)
{
    struct Case {
        const char* name;
        const char* fixture;
        std::function<void(CImiImage& image)> change;
        bool unchanged;
    };
    const auto set = [this](const char* path, const char* text) {
        return [this, path, text](CImiImage& image) {
            CImiPtr<CImiMetadata> metadata = image.GetMetadata();
            CImiMetadata copy(*metadata);
            copy.SetAllModified(false);
            ASSERT_TRUE(copy.SetValueFromText(Key(path), text));
            metadata->ApplyChanges(copy);
        };
    };
    const Case cases[] = {
        {"nothing changed", "canon_eos_rebel_t4i.jpg", [](CImiImage&) {}, true},
        {"the maker set to its own value", "canon_eos_rebel_t4i.jpg", set("/Exif/Image/Make", "Canon"), true},
        {"every entry flagged, as read", "nikon_d70s_syn.nef",
         [](CImiImage& image) { image.GetMetadata()->SetAllModified(true); }, true},
        {"a maker note exiv2 cannot rebuild, nothing changed", "olympus_fe370.jpg", [](CImiImage&) {}, true},
        {"a PNG's Exif chunk, nothing changed", "exif2c08_eXIf.png", [](CImiImage&) {}, true},
        {"the maker changed", "canon_eos_rebel_t4i.jpg", set("/Exif/Image/Make", "Canon Inc."), false},
        {"the date removed", "canon_eos_rebel_t4i.jpg",
         [this](CImiImage& image) {
             CImiMetadata& metadata = *image.GetMetadata();
             CImiMetadataEntry& make = metadata.GetAt(metadata.FindItem(Key("/Exif/Image/DateTime")));
             make.Set(make.GetKey(), CImiVarPtr());
             make.SetModified(true);
         },
         false},
        {"a keyword added", "canon_eos_rebel_t4i.jpg", set("/Iptc/Application/Keywords", "alpha"), false},
    };
    for (const Case& c : cases) {
        for (const SafeReplace::OldFile oldFile : {SafeReplace::OldFile::Trash, SafeReplace::OldFile::Delete}) {
            SCOPED_TRACE(std::string(c.name) + (oldFile == SafeReplace::OldFile::Trash ? ", Trash" : ", delete"));
            fs::remove_all(scratch / "home/.local/share/Trash");
            const std::string path =
                CopyFixture(c.fixture, std::string("same") + fs::path(c.fixture).extension().string());
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            const Bytes old = ReadBytes(path);
            CImiPtr<CImiImage> image = OpenRead(path);
            ASSERT_TRUE(image);
            c.change(*image);
            ImageSaveOptions options;
            options.oldFile = oldFile;
            const SafeReplace::Result result = SaveImageFile(*image, options);
            image->Close();
            ASSERT_TRUE(result.Succeeded()) << result.message;
            EXPECT_EQ(result.unchanged, c.unchanged);
            struct stat now {};
            ASSERT_EQ(::stat(path.c_str(), &now), 0);
            if (c.unchanged) {
                EXPECT_FALSE(result.trashed || result.deleted);
                EXPECT_EQ(ReadBytes(path), old);
                EXPECT_EQ(now.st_ino, st.st_ino);
                EXPECT_EQ(now.st_mtim.tv_sec, st.st_mtim.tv_sec);
                EXPECT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
                EXPECT_EQ(now.st_ctim.tv_nsec, st.st_ctim.tv_nsec);
                EXPECT_TRUE(TrashFiles().empty());
            } else {
                EXPECT_NE(now.st_ino, st.st_ino);
                EXPECT_NE(ReadBytes(path), old);
                EXPECT_EQ(TrashFiles().size(), oldFile == SafeReplace::OldFile::Trash ? 1u : 0u);
            }
            EXPECT_TRUE(Leftovers(path).empty());
            fs::remove(path);
        }
    }
}

// An image opened to be rewritten reads its file through the write lock's
// descriptor: one descriptor on the file from the open to the save (an image
// opened to be read holds none once read), and the save's change check
// finds the file as it was read: TIFF-based raw files too, whose directories
// exiv2 rewrites in place in the bytes it was opened on, and a PNG whose Exif
// chunk is repaired after exiv2's rebuild.
TEST_F(ImageSave, AnImageOpenedForWritingReadsThroughItsLock)
{
    for (const char* fixture :
         {"canon_eos_rebel_t4i.jpg", "canon_t4i_syn.cr2", "nikon_d70s_syn.nef", "exif2c08_eXIf.png"}) {
        SCOPED_TRACE(fixture);
        fs::remove_all(scratch / "home/.local/share/Trash");
        const std::string path = CopyFixture(fixture);
        const Bytes old = ReadBytes(path);
        {
            CImiPtr<CImiImage> reader = OpenRead(path);
            ASSERT_TRUE(reader);
            EXPECT_EQ(DescriptorsOn(path), 0) << "an image opened to be read keeps its bytes, not its file";
        }
        CImiPtr<CImiImage> image = new CImiImage;
        ASSERT_EQ(image->OpenForWriting(path.c_str()), S_OK);
        ASSERT_EQ(image->ReadMetadata(), S_OK);
        EXPECT_EQ(DescriptorsOn(path), 1) << "the lock's descriptor, read through";
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_TRUE(image->HoldsWriteLock(st.st_dev, st.st_ino));
        SetArtist(*image, "Through The Lock");
        const SafeReplace::Result result = SaveImageFile(*image, {});
        ASSERT_TRUE(result.Succeeded()) << result.message;
        image->Close();
        EXPECT_EQ(DescriptorsOn(path), 0);
        EXPECT_EQ(ExifToolRead({path})[path]["IFD0:Artist"], "Through The Lock");
        const std::vector<std::string> trash = TrashFiles();
        ASSERT_EQ(trash.size(), 1u);
        EXPECT_EQ(ReadBytes((scratch / "home/.local/share/Trash/files" / trash[0]).string()), old);
    }
}

// Nothing is written over a file that changed since the image read it, over
// a file the image refuses to write, or with a check that fails; the result
// names the file.
TEST_F(ImageSave, RefusalsLeaveTheFileAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& path, CImiImage& image, ImageSaveOptions& options)> arrange;
        HRESULT hr;
        SafeReplace::Step step;
    };
    const Case cases[] = {
        {"changed on disk after the read",
         [](const std::string& path, CImiImage&, ImageSaveOptions&) {
             // Same size and time, one byte different near the end.
             ChangeByteKeepingTimes(path, static_cast<off_t>(fs::file_size(path)) - 3);
         },
         SafeReplace::E_FILE_CHANGED, SafeReplace::Step::Changed},
        {"the new file does not pass the check",
         [](const std::string&, CImiImage&, ImageSaveOptions& options) {
             options.verify = [](const std::string&, std::string& message) {
                 message = "refused by the check";
                 return E_FAIL;
             };
         },
         E_FAIL, SafeReplace::Step::Verify},
        {"the image is closed", [](const std::string&, CImiImage& image, ImageSaveOptions&) { image.Close(); },
         E_IMI_IMAGE_NOT_OPEN, SafeReplace::Step::Resolve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = CopyFixture("canon_eos_rebel_t4i.jpg", "refused.jpg");
        CImiPtr<CImiImage> image = OpenRead(path);
        ASSERT_TRUE(image);
        SetArtist(*image, "Never Written");
        ImageSaveOptions options;
        c.arrange(path, *image, options);
        const Bytes before = ReadBytes(path);
        const SafeReplace::Result result = SaveImageFile(*image, options);
        image->Close();
        EXPECT_FALSE(result.Succeeded());
        EXPECT_EQ(result.hr, c.hr);
        EXPECT_EQ(result.step, c.step);
        EXPECT_NE(result.message.find(path), std::string::npos) << result.message;
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_TRUE(Leftovers(path).empty());
        EXPECT_TRUE(TrashFiles().empty());
    }
}

// The image never writes into its own file, whichever descriptor names it.
TEST_F(ImageSave, ADescriptorOfTheImagesOwnFileIsRefused)
{
    const std::string path = CopyFixture("canon_eos_rebel_t4i.jpg", "own.jpg");
    const Bytes before = ReadBytes(path);
    CImiPtr<CImiImage> image = OpenRead(path);
    ASSERT_TRUE(image);
    SetArtist(*image, "Never Written");
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(image->SaveToDescriptor(fd), E_INVALIDARG);
    EXPECT_EQ(image->GetLastErrorText(), "целевой файл — это собственный файл изображения");
    ::close(fd);
    image->Close();
    EXPECT_EQ(ReadBytes(path), before);
}

} // namespace

// A large file is held once: the bytes exiv2 rewrites in place (a TIFF's
// directories) are its own pages, and the change check compares the disk
// with the bytes as read. A rewrite in place of the same length goes
// through, and a change on disk after the read is still refused.
TEST_F(ImageSave, ALargeFileKeepsTheBytesReadApartFromExiv2sRewrite)
{
    // A grey TIFF of 5 MiB, its directory after the picture, with an
    // artist of eight letters.
    Bytes tiff = {'I', 'I', 42, 0, 0, 0, 0, 0};
    const std::uint32_t width = 2048;
    const std::uint32_t height = 2560;
    tiff.resize(8 + width * height, 0x80);
    const auto ifd = static_cast<std::uint32_t>(tiff.size());
    const auto put = [&tiff](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            tiff.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    };
    for (int i = 0; i < 4; ++i) {
        tiff[4 + i] = static_cast<std::uint8_t>(ifd >> (8 * i));
    }
    const std::uint32_t artistAt = ifd + 2 + 11 * 12 + 4;
    const std::uint32_t entries[][4] = {
        {256, 4, 1, width},      {257, 4, 1, height},   {258, 3, 1, 8},
        {259, 3, 1, 1},          {262, 3, 1, 1},        {273, 4, 1, 8},
        {277, 3, 1, 1},          {278, 4, 1, height},   {279, 4, 1, width * height},
        {297, 3, 2, 0x00010000}, {315, 2, 9, artistAt},
    };
    put(11, 2);
    for (const auto& e : entries) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
        put(e[3], 4);
    }
    put(0, 4);
    for (const char c : std::string("Original", 9)) {
        tiff.push_back(static_cast<std::uint8_t>(c));
    }

    const struct {
        const char* name;
        bool changeOnDisk;
    } cases[] = {{"rewritten in place", false}, {"changed on disk after the read", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch / "home/.local/share/Trash");
        const std::string path = (scratch / "large.tif").string();
        WriteBytes(path, tiff);
        CImiPtr<CImiImage> image = OpenRead(path);
        ASSERT_TRUE(image);
        const std::shared_ptr<const ByteBlock> read = image->GetIo().GetPristineBytes();
        ASSERT_TRUE(read) << "a large file is held in a memfd";
        SetArtist(*image, "Replaced");
        // Checked once the file is rebuilt (exiv2 wrote the new artist over
        // the old in the bytes it holds), before the commit.
        bool rewrittenInPlace = false;
        ImageSaveOptions options;
        options.verify = [&](const std::string&, std::string&) {
            EXPECT_EQ(Bytes(read->data(), read->data() + read->size()), tiff);
            rewrittenInPlace = std::memcmp(image->GetIo().GetData(), tiff.data(), tiff.size()) != 0;
            if (c.changeOnDisk) {
                // One byte of the picture.
                ChangeByteKeepingTimes(path, 100);
            }
            return S_OK;
        };
        const SafeReplace::Result result = SaveImageFile(*image, options);
        image->Close();
        EXPECT_TRUE(rewrittenInPlace) << "exiv2 rebuilt the file elsewhere: nothing tested";
        if (c.changeOnDisk) {
            EXPECT_EQ(result.hr, SafeReplace::E_FILE_CHANGED) << result.message;
            EXPECT_TRUE(TrashFiles().empty());
            continue;
        }
        ASSERT_TRUE(result.Succeeded()) << result.message;
        EXPECT_EQ(ExifToolRead({path})[path]["IFD0:Artist"], "Replaced");
        const std::vector<std::string> trash = TrashFiles();
        ASSERT_EQ(trash.size(), 1u);
        EXPECT_EQ(ReadBytes((scratch / "home/.local/share/Trash/files" / trash[0]).string()), tiff);
    }
}
