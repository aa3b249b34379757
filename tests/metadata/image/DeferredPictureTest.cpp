// A clear of every block of a large TIFF is decided before the picture is
// read: where the TIFF's first directory keeps its picture, which files may
// be read without it, and that the clear refuses, writes or stops exactly as
// the clear of the file read whole does.
#include "ImageTestSupport.h"

#include "metadata/BlockWork.h"
#include "metadata/ImageSave.h"
#include "metadata/TiffLayout.h"
#include "tests/support/TiffPages.h"

#include <cstring>

using namespace ZEVUza;
using namespace imagetest;

namespace {

// A grey TIFF: header, picture, then the first directory and its values
// out of line, as libtiff and ExifTool lay it out.
struct TiffRecipe {
    // Chooses the byte order: "MM" with the most significant byte first in put, otherwise "II"
    // with the least significant first.
    bool bigEndian = false;
    bool tiles = false;
    // The byte counts' entry type: 3 stores each count in 2 bytes, 4 in 4. Four SHORT counts take
    // 8 bytes, more than the 4 that fit inline, so they go out of line.
    std::uint16_t countType = 4; // of the byte counts: 3 SHORT, 4 LONG
    // The strips or tiles and each one's size. They lie back to back from offset 8, so the default
    // picture is 4 × 1024 = 4096 bytes.
    std::uint32_t pieces = 4;
    std::uint32_t pieceSize = 1024;
    // The Artist's text stored within the picture.
    bool artistInPicture = false;
    // NewSubfileType, where given.
    std::optional<std::uint32_t> subfileType = std::nullopt;
    // An Exif directory pointer into the picture.
    bool exifPointerInPicture = false;
    // The last strip runs one byte past the file's end.
    bool pastEnd = false;
    // Adds tag 297 with the two SHORTs 0 and 1, which fit inline.
    bool pageNumber = false;
    // Where the pieces' bytes come from.
    std::uint8_t seed = 7;
};

// The header is written first, then the picture, then the one directory with its entries in
// ascending tag order, then the out-of-line values. Offsets are patched in once the bytes they
// point at have a place.
Bytes MakeTiff(const TiffRecipe& recipe)
{
    // Bytes 2–3 get 42 from the put below, and bytes 4–7 get the directory's offset once the
    // picture's length is known.
    Bytes tiff = {recipe.bigEndian ? std::uint8_t('M') : std::uint8_t('I'),
                  recipe.bigEndian ? std::uint8_t('M') : std::uint8_t('I'),
                  0,
                  0,
                  0,
                  0,
                  0,
                  0};
    // Overwrites bytes already present at `at` in the recipe's byte order and never grows `to`, so
    // the caller must have sized it first.
    const auto put = [&recipe](Bytes& to, std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = recipe.bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
            to[at + i] = static_cast<std::uint8_t>(v >> shift);
        }
    };
    // Grows the file by `bytes` and writes v into the new end.
    const auto append = [&](std::uint32_t v, int bytes) {
        tiff.resize(tiff.size() + bytes);
        put(tiff, tiff.size() - bytes, v, bytes);
    };
    put(tiff, 2, 42, 2);
    const std::uint32_t picture = 8;
    // Fills the picture with a pattern that depends on the seed, e.g. seed 7 gives 7, 38, 69… for
    // i = 0, 1, 2.
    for (std::uint32_t i = 0; i < recipe.pieces * recipe.pieceSize; ++i) {
        tiff.push_back(static_cast<std::uint8_t>((i * 31u + recipe.seed) % 251u));
    }
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count;
        std::vector<std::uint32_t> values; // numbers, or the text's bytes for ASCII
    };
    // Tiles are 16 × 16 and the image is 32 × 32; without tiles side is 0 and goes unused.
    const std::uint32_t side = recipe.tiles ? 16 : 0;
    std::vector<Entry> entries;
    if (recipe.subfileType) {
        entries.push_back({254, 4, 1, {*recipe.subfileType}});
    }
    // For strips the image is pieceSize wide and `pieces` tall at 8 bits, one sample, with
    // RowsPerStrip 1, so each strip is one row of pieceSize bytes.
    entries.push_back({256, 4, 1, {recipe.tiles ? side * 2 : recipe.pieceSize}});
    entries.push_back({257, 4, 1, {recipe.tiles ? side * 2 : recipe.pieces}});
    entries.push_back({258, 3, 1, {8}});
    entries.push_back({259, 3, 1, {1}});
    entries.push_back({262, 3, 1, {1}});
    // Piece i starts at 8 + i × pieceSize, so the pieces are contiguous.
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> counts;
    for (std::uint32_t i = 0; i < recipe.pieces; ++i) {
        offsets.push_back(picture + i * recipe.pieceSize);
        // pastEnd adds one byte to the last count only, so that piece reaches one byte beyond the
        // picture's end at 8 + pieces × pieceSize.
        counts.push_back(recipe.pieceSize + (recipe.pastEnd && i + 1 == recipe.pieces ? 1 : 0));
    }
    if (!recipe.tiles) {
        entries.push_back({273, 4, recipe.pieces, offsets});
    }
    entries.push_back({277, 3, 1, {1}});
    if (!recipe.tiles) {
        entries.push_back({278, 3, 1, {1}});
        entries.push_back({279, recipe.countType, recipe.pieces, counts});
    }
    if (recipe.pageNumber) {
        entries.push_back({297, 3, 2, {0, 1}});
    }
    // "Original" plus its NUL is 9 bytes, more than 4, so the Artist's value always goes out of
    // line; its text is written in the out-of-line pass, not from values.
    const std::string artist = "Original";
    entries.push_back({315, 2, static_cast<std::uint32_t>(artist.size() + 1), {}});
    if (recipe.tiles) {
        entries.push_back({322, 3, 1, {side}});
        entries.push_back({323, 3, 1, {side}});
        entries.push_back({324, 4, recipe.pieces, offsets});
        entries.push_back({325, recipe.countType, recipe.pieces, counts});
    }
    // Points the Exif directory at offset 24, inside the picture's bytes.
    if (recipe.exifPointerInPicture) {
        entries.push_back({34665, 4, 1, {picture + 16}});
    }
    // The directory starts right after the picture; its offset goes into header bytes 4–7.
    const auto ifd = static_cast<std::uint32_t>(tiff.size());
    put(tiff, 4, ifd, 4);
    append(static_cast<std::uint32_t>(entries.size()), 2);
    std::vector<std::pair<std::size_t, const Entry*>> outOfLine;
    for (const Entry& e : entries) {
        append(e.tag, 2);
        append(e.type, 2);
        append(e.count, 4);
        // SHORT takes 2 bytes, ASCII 1, and every other type used here 4.
        const int size = e.type == 3 ? 2 : e.type == 2 ? 1 : 4;
        // An inline value fills all 4 bytes, padded with zeros where values run out. PageNumber
        // writes 0 then 1; one LONG fills one slot.
        if (static_cast<std::uint32_t>(size) * e.count <= 4) {
            for (int i = 0; i < 4 / size; ++i) {
                append(static_cast<std::size_t>(i) < e.values.size() ? e.values[static_cast<std::size_t>(i)] : 0, size);
            }
        } else {
            // Keeps where the offset field sits, to be patched below. The pointer into entries
            // stays valid because nothing is added to entries after this loop.
            outOfLine.emplace_back(tiff.size(), &e);
            append(0, 4);
        }
    }
    // A next-directory offset of 0: the file has one directory.
    append(0, 4);
    // Out-of-line values follow the directory in entry order, each placed at the file's current
    // end unless moved into the picture.
    for (const auto& [at, e] : outOfLine) {
        std::uint32_t where = static_cast<std::uint32_t>(tiff.size());
        // Copies the text over the picture's bytes at offset 108 and points the entry there,
        // appending nothing.
        if (e->tag == 315 && recipe.artistInPicture) {
            where = picture + 100;
            std::memcpy(tiff.data() + where, artist.c_str(), artist.size() + 1);
        } else if (e->tag == 315) {
            tiff.insert(tiff.end(), artist.begin(), artist.end());
            tiff.push_back(0);
        } else {
            // Numbers out of line use 2 bytes for SHORT and 4 otherwise, e.g. four LONG offsets
            // take 16 bytes.
            const int size = e->type == 3 ? 2 : 4;
            for (const std::uint32_t v : e->values) {
                append(v, size);
            }
        }
        // Writes the value's offset into the field kept by the directory loop.
        put(tiff, at, where, 4);
    }
    return tiff;
}

// Gives FindTiffPicture a reader over the vector that reports failure, rather than copying, for
// any read beyond the end.
std::optional<TiffPictureLayout> LayoutOf(const Bytes& file)
{
    return FindTiffPicture(
        [&file](std::uint64_t offset, std::size_t size, std::uint8_t* out) {
            if (offset + size > file.size()) {
                return false;
            }
            std::memcpy(out, file.data() + offset, size);
            return true;
        },
        file.size());
}

// The picture's bytes, one range after the other.
Bytes PictureOf(const Bytes& file)
{
    // Empty when no layout is found, so a file without one compares equal to an empty picture.
    Bytes picture;
    if (const std::optional<TiffPictureLayout> layout = LayoutOf(file)) {
        for (const auto& [offset, length] : layout->ranges) {
            picture.insert(picture.end(), file.begin() + static_cast<std::ptrdiff_t>(offset),
                           file.begin() + static_cast<std::ptrdiff_t>(offset + length));
        }
    }
    return picture;
}

class DeferredPicture : public ImageTest {};

} // namespace

// Each recipe is built and searched. Where a layout is expected, it must be one range from offset
// 8, and after shrinking, exiv2 must read every byte count as 1.
TEST(TiffPictureLayoutTest, FindsThePictureOnlyWhereItLiesApartFromWhatTheDirectoryNeeds)
{
    const struct {
        const char* name;
        TiffRecipe recipe;
        bool found;
    } cases[] = {
        {"strips, little-endian, LONG counts", TiffRecipe{}, true},
        {"strips, big-endian, SHORT counts", TiffRecipe{.bigEndian = true, .countType = 3}, true},
        {"tiles, big-endian", TiffRecipe{.bigEndian = true, .tiles = true}, true},
        {"one strip, its count inline", TiffRecipe{.pieces = 1, .pieceSize = 4096}, true},
        {"a page of a file: NewSubfileType 0", TiffRecipe{.subfileType = 0u}, true},
        {"a reduced picture: NewSubfileType 1", TiffRecipe{.subfileType = 1u}, false},
        {"the artist's text within the picture", TiffRecipe{.artistInPicture = true}, false},
        {"the Exif directory within the picture", TiffRecipe{.exifPointerInPicture = true}, false},
        {"a strip past the file's end", TiffRecipe{.pastEnd = true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes tiff = MakeTiff(c.recipe);
        const std::optional<TiffPictureLayout> layout = LayoutOf(tiff);
        ASSERT_EQ(layout.has_value(), c.found);
        if (!layout) {
            continue;
        }
        // The default recipe gives 4 × 1024 = 4096, so ranges[0] must be (8, 4096).
        const std::uint64_t pictureBytes = static_cast<std::uint64_t>(c.recipe.pieces) * c.recipe.pieceSize;
        // Since the pieces are contiguous, they merge into a single range.
        ASSERT_EQ(layout->ranges.size(), 1u) << "adjacent pieces are one range";
        EXPECT_EQ(layout->ranges[0], std::make_pair(std::uint64_t{8}, pictureBytes));
        EXPECT_EQ(layout->pictureBytes, pictureBytes);
        EXPECT_EQ(layout->counts, c.recipe.pieces);

        // Shrunk, every count reads as one byte, as exiv2 reads it.
        ShrinkTiffPictureCounts(*layout, tiff.data(), tiff.size());
        // exiv2 reads the shrunk bytes straight from memory.
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(tiff.data(), static_cast<long>(tiff.size()));
        image->readMetadata();
        const char* key = c.recipe.tiles ? "Exif.Image.TileByteCounts" : "Exif.Image.StripByteCounts";
        const auto it = image->exifData().findKey(Exiv2::ExifKey(key));
        ASSERT_NE(it, image->exifData().end());
        ASSERT_EQ(it->count(), static_cast<long>(c.recipe.pieces));
        for (long i = 0; i < it->count(); ++i) {
            EXPECT_EQ(it->toLong(i), 1);
        }
    }
    // Not a TIFF at all, and a header alone.
    EXPECT_FALSE(LayoutOf(Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0, 0, 0, 0, 0, 0}));
    // The header's directory offset 8 equals the file's size, so no directory can be read.
    EXPECT_FALSE(LayoutOf(Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}));
}

// The clear of every block of a TIFF of 5 MiB, through the road the batch
// ClearExif and the window's clear of everything take: the refusal comes
// without the picture being read, a clear that goes on writes exactly what
// the clear of the file read whole writes, and a picture changed on disk
// since the read stops the write.
TEST_F(DeferredPicture, AClearOfALargeTiffIsDecidedBeforeItsPictureIsRead)
{
    const struct {
        const char* name;
        bool pageNumber;
        bool changeOnDisk;
        HRESULT result;
    } cases[] = {
        {"a page number, which the format keeps", true, false, E_IMI_WRITE_NOT_SUPPORTED},
        {"an artist, which the clear removes", false, false, S_OK},
        {"the picture changed on disk after the read", false, true, E_FILE_CHANGED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scratch / "home/.local/share/Trash");
        TiffRecipe recipe;
        // 80 strips of 64 KiB each make 5,242,880 bytes, the 5 MiB picture.
        recipe.pieces = 80;
        recipe.pieceSize = 64 * 1024;
        recipe.pageNumber = c.pageNumber;
        const Bytes tiff = MakeTiff(recipe);
        const std::string path = (scratch / "large.tif").string();
        WriteBytes(path, tiff);

        CImiPtr<CImiImage> image = new CImiImage;
        image->SetDecodeThumbnail(false);
        // Reading for a clear of every block is what lets the picture be deferred; a plain Open is
        // read whole, as the comparison below shows.
        image->SetClearsEveryBlock();
        ASSERT_EQ(image->OpenForWriting(path.c_str()), S_OK);
        ASSERT_EQ(image->ReadMetadata(), S_OK);
        ASSERT_TRUE(image->GetIo().HasDeferredPicture()) << "the picture was read with the rest";
        std::string reason;
        ASSERT_TRUE(DoBlockWork(*image, BlockWork::ClearAll, reason)) << reason;
        if (c.changeOnDisk) {
            // Offset 5000 lies inside the picture, which runs from 8 to 5,242,888.
            ChangeByteKeepingTimes(path, 5000); // within the picture
        }
        // Taken after any change, so a failed save must leave exactly these bytes.
        const Bytes onDisk = ReadBytes(path);
        ImageSaveOptions options;
        options.verify = [](const std::string& temp, std::string& text) {
            return VerifyBlockWork(BlockWork::ClearAll, temp, text);
        };
        const SafeReplace::Result saved = SaveImageFile(*image, options);
        // Read before Close, which ends the image's I/O.
        const bool stillDeferred = image->GetIo().HasDeferredPicture();
        image->Close();
        EXPECT_EQ(saved.hr, c.result) << saved.message;
        // A stopped or refused save leaves the file and the trash untouched; a refusal for the
        // page number must name the tag and must not have read the picture.
        if (FAILED(c.result)) {
            EXPECT_EQ(ReadBytes(path), onDisk);
            EXPECT_TRUE(TrashFiles().empty());
            if (c.pageNumber) {
                EXPECT_NE(saved.message.find("Exif.Image.PageNumber"), std::string::npos) << saved.message;
                EXPECT_TRUE(stillDeferred) << "the picture was read for a refusal";
            }
            continue;
        }
        // What the clear of the file read whole writes, from the same file.
        const std::string whole = (scratch / "whole.tif").string();
        WriteBytes(whole, tiff);
        CImiPtr<CImiImage> plain = new CImiImage;
        ASSERT_EQ(plain->Open(whole.c_str()), S_OK);
        ASSERT_EQ(plain->ReadMetadata(), S_OK);
        ASSERT_FALSE(plain->GetIo().HasDeferredPicture());
        ASSERT_TRUE(DoBlockWork(*plain, BlockWork::ClearAll, reason)) << reason;
        ImageSaveOptions plainOptions;
        plainOptions.oldFile = SafeReplace::OldFile::Delete;
        ASSERT_TRUE(SaveImageFile(*plain, plainOptions).Succeeded());
        plain->Close();
        // Read from the deferred save's target, to compare byte for byte with the whole read's
        // result.
        const Bytes written = ReadBytes(path);
        EXPECT_EQ(written, ReadBytes(whole)) << "the deferred read wrote another file";
        EXPECT_EQ(PictureOf(written), PictureOf(tiff));
        EXPECT_FALSE(PictureOf(tiff).empty());
        const std::string tags = testsupport::ExifToolJson({path});
        EXPECT_EQ(tags.find("Artist"), std::string::npos) << tags;
        // The deferred save used default options, which left exactly one file in the trash, the
        // original bytes.
        const std::vector<std::string> trash = TrashFiles();
        ASSERT_EQ(trash.size(), 1u);
        EXPECT_EQ(ReadBytes((scratch / "home/.local/share/Trash/files" / trash[0]).string()), tiff);
    }
}

// A large TIFF of several pages: its clear would keep one page, and is
// refused as the clear of the file read whole is, without its picture
// being read; the file stays as it was.
TEST_F(DeferredPicture, AClearThatDropsAPageIsRefusedBeforeThePictureIsRead)
{
    for (const testsupport::PagesCase& c : testsupport::PagesCases()) {
        // Only generated cases are used; fixture files are skipped.
        if (c.fixture != nullptr) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const std::string path = (scratch / "pages.tif").string();
        ASSERT_TRUE(testsupport::MakePagesFile(c, path));
        const Bytes before = ReadBytes(path);
        // A file counts as deferrable only when its first page carries no NewSubfileType.
        const bool deferrable = !c.pages[0].subfileType;
        // The same refusal must come from both the whole read and the read made for a clear of
        // everything.
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(whole ? "read whole" : "read as the clear of everything reads it");
            CImiPtr<CImiImage> image = new CImiImage;
            image->SetDecodeThumbnail(false);
            if (!whole) {
                image->SetClearsEveryBlock();
            }
            ASSERT_EQ(image->OpenForWriting(path.c_str()), S_OK);
            ASSERT_EQ(image->ReadMetadata(), S_OK);
            EXPECT_EQ(image->GetIo().HasDeferredPicture(), !whole && deferrable);
            std::string reason;
            ASSERT_TRUE(DoBlockWork(*image, BlockWork::ClearAll, reason)) << reason;
            const SafeReplace::Result saved = SaveImageFile(*image, {});
            EXPECT_EQ(image->GetIo().HasDeferredPicture(), !whole && deferrable)
                << "the picture was read for a refusal";
            image->Close();
            EXPECT_EQ(saved.hr, E_IMI_WRITE_FAILED) << saved.message;
            // The message must name the second page, "image 2 of N", in Russian, where N is the
            // page count.
            EXPECT_NE(saved.message.find("изображение 2 из " + std::to_string(c.pages.size())), std::string::npos)
                << saved.message;
            EXPECT_EQ(ReadBytes(path), before);
            EXPECT_TRUE(TrashFiles().empty());
        }
    }
}
