// Opening image files and reading their metadata into a set.
#include "ImageTestSupport.h"

#include "metadata/ExivBridge.h"
#include "metadata/ImiVarDate.h"

using namespace ZEVUza;
using namespace imagetest;

namespace {

// Fixture helpers that look values up in a metadata set by tag key; the tests pass keys either
// from Key with a registry path or as raw numbers, whose top byte is the group (2 Exif, 3 Iptc, 4
// Xmp), next byte the sub-group and low 16 bits the tag or index.
class ImageRead : public ImageTest {
protected:
    // The entry of a key (the first), or null.
    const CImiMetadataEntry* Entry(CImiMetadata& set, TagKey key)
    {
        // FindItem without a position returns the first entry with that key, or null when the set
        // has none.
        const CImiMetadata::POSITION pos = set.FindItem(key);
        return pos != nullptr ? &set.GetAt(pos) : nullptr;
    }
    std::string Text(CImiMetadata& set, TagKey key)
    {
        const CImiVarPtr value = set.GetValue(key);
        return value ? value->ToStringValue() : std::string("<none>");
    }
    std::vector<std::string> Texts(CImiMetadata& set, TagKey key)
    {
        std::vector<std::string> out;
        // FindItem(key, pos) resumes after pos, so this collects every entry sharing the key in
        // set order; its size shows whether a key appears more than once.
        for (CImiMetadata::POSITION pos = set.FindItem(key); pos != nullptr; pos = set.FindItem(key, pos)) {
            out.push_back(set.GetAt(pos).Value()->ToStringValue());
        }
        return out;
    }
};

TEST_F(ImageRead, CanonJpegExifMakerNoteThumbnailAndFileGroup)
{
    // The copy's name holds a colon and a space, so the file group checks below show the name is
    // split only at "/": FileName keeps "12:30 shot.JPG" whole and the extension keeps its case.
    const std::string path = CopyFixture("canon_eos_rebel_t4i.jpg", "12:30 shot.JPG");
    CImiPtr<CImiImage> image = OpenRead(path);
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set = image->GetMetadata();
    ASSERT_TRUE(set);

    // File group: split at "/" only; every entry flagged.
    EXPECT_EQ(Text(*set, Key("/File/Main/FilePath")), path);
    EXPECT_EQ(Text(*set, Key("/File/Main/FileName")), "12:30 shot.JPG");
    // FileLocation is the folder with a trailing slash, so location plus name gives the path.
    EXPECT_EQ(Text(*set, Key("/File/Main/FileLocation")), scratch.string() + "/");
    EXPECT_EQ(Text(*set, Key("/File/Main/FileExtension")), "JPG");
    EXPECT_EQ(Text(*set, Key("/File/Main/FileSize")), std::to_string(fs::file_size(path)));
    const CImiVarPtr written = set->GetValue(Key("/File/Main/DateLastWrite"));
    ASSERT_TRUE(written && IsExactClass<CImiVarSysDateTime>(written.Get()));
    EXPECT_EQ(static_cast<CImiVarSysDateTime*>(written.Get())->GetDateTime().GetStatus(), COleDateTime::valid);
    // GetNextItem advances pos in place, which is why the loop step has no assignment; the loop
    // ends only when it sets pos to null after the last entry of group 1.
    EXPECT_EQ(set->GetItemCount(1), 8);
    for (CImiMetadata::POSITION pos = set->GetFirstItem(1); pos != nullptr; set->GetNextItem(pos, 1)) {
        EXPECT_TRUE(set->GetAt(pos).IsModified());
    }

    // Exif entries read from the file carry no flag.
    EXPECT_EQ(Text(*set, Key("/Exif/Image/Make")), "Canon");
    EXPECT_EQ(Text(*set, Key("/Exif/Image/Model")), "Canon EOS REBEL T4i");
    const CImiVarPtr original = set->GetValue(Key("/Exif/Photo/DateTimeOriginal"));
    ASSERT_TRUE(original && IsExactClass<CImiVarExifDateTime>(original.Get()));
    EXPECT_EQ(static_cast<CImiVarExifDateTime*>(original.Get())->GetDateTime().GetYear(), 2012);
    EXPECT_FALSE(Entry(*set, Key("/Exif/Image/Make"))->IsModified());

    // Maker-note groups under our ids: Exif.CanonCs.Macro is group 21.
    const TagKey macro = 0x02150001;
    EXPECT_EQ(Registry().GetNodePath(Registry().FindTagNode(macro)), "/Exif/CanonCameraSettings/Macro");
    ASSERT_TRUE(Entry(*set, macro));
    EXPECT_TRUE(IsExactClass<CImiVarShort>(set->GetValue(macro).Get()));
    // The raw short is kept as read; no label text replaces the number.
    EXPECT_EQ(Text(*set, macro), "2"); // "Off"
    // The id maps back to exiv2's own key name, so a maker-note key round-trips between the
    // registry and exiv2.
    EXPECT_EQ(ExifKeyFromTagKey(Registry(), macro), "Exif.CanonCs.Macro");

    // The file has an aperture value: nothing is computed.
    const CImiMetadataEntry* aperture = Entry(*set, Key("/Exif/Photo/Aperture"));
    ASSERT_TRUE(aperture);
    EXPECT_FALSE(aperture->IsModified());
    // Exactly one entry: no computed aperture is added beside the one read from the file.
    EXPECT_EQ(Texts(*set, Key("/Exif/Photo/Aperture")).size(), 1u);

    // The JPEG thumbnail.
    CImiPtr<CImiThumbnail> thumbnail = image->GetThumbnail();
    ASSERT_TRUE(thumbnail);
    EXPECT_TRUE(IsExactClass<CImiThumbnailCompressed>(thumbnail.Get()));
    EXPECT_TRUE(thumbnail->IsValid());
    EXPECT_FALSE(thumbnail->IsReplaced());

    // No Iptc here; the decoded picture of the whole file.
    EXPECT_EQ(set->GetItemCount(3), 0);
    CPicture picture;
    // Decoding reads the picture from the open file, independent of the metadata set.
    EXPECT_EQ(image->DecodeImage(picture), S_OK);
    EXPECT_TRUE(picture.IsValid());
}

TEST_F(ImageRead, IptcAndXmpEntries)
{
    const std::string path = CopyFixture("iptc_icc_xmp_irb.jpg");
    // The copy is edited before it is opened: a namespace registered only with exiv2, a property
    // the photoshop schema's map lacks, and an Iptc dataset the registry does not know.
    EditWithExiv2(path, [](Exiv2::Image& image) {
        Exiv2::XmpProperties::registerNs("http://example.com/zandrel-test/", "zzt");
        // The "lang=x-default" prefix makes a language alternative; the entry's text below is "A
        // title" with no qualifier.
        image.xmpData()["Xmp.dc.title"] = "lang=x-default A title";
        image.xmpData()["Xmp.dc.subject"] = "one";
        image.xmpData()["Xmp.zzt.Private"] = "mine";
        image.xmpData()["Xmp.photoshop.NoSuchProperty"] = "odd";
        image.iptcData()["Iptc.Application2.0x00F0"] = "unknown dataset";
    });
    CImiPtr<CImiImage> image = OpenRead(path);
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set = image->GetMetadata();

    EXPECT_EQ(Text(*set, Key("/Iptc/Application/Headline")), "Test of printer");
    EXPECT_FALSE(Entry(*set, Key("/Iptc/Application/Headline"))->IsModified());
    // 0x030200F0 is group 3 (Iptc), sub-group 2 and dataset 0xF0, the one added above; being
    // unknown, it yields no entry at all.
    EXPECT_EQ(Entry(*set, 0x030200F0), nullptr); // the registry does not know it

    // dc:title has index 13 in the dc map.
    const CImiMetadataEntry* title = Entry(*set, 0x0401000D);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->GetName(), "title");
    EXPECT_EQ(title->Value()->ToStringValue(), "A title");
    const CImiMetadataEntry* headline = Entry(*set, Key("/Xmp/AdobePhotoshop/Headline"));
    ASSERT_TRUE(headline) << std::hex << Key("/Xmp/AdobePhotoshop/Headline");
    EXPECT_EQ(headline->Value()->ToStringValue(), "Test of printer");

    // A namespace we do not know: key 0, an Xmp text, its name kept. A
    // property its schema's map lacks: the index no registered property has.
    bool foundPrivate = false;
    // Walking group 0 reaches every Xmp entry checked here, including the one whose key is 0.
    for (CImiMetadata::POSITION pos = set->GetFirstItem(0); pos != nullptr; set->GetNextItem(pos, 0)) {
        const CImiMetadataEntry& e = set->GetAt(pos);
        if (e.GetName() == "Private") {
            foundPrivate = true;
            EXPECT_EQ(e.GetKey(), 0u);
            EXPECT_TRUE(IsExactClass<CImiVarXmpText>(e.Value().Get()));
            EXPECT_EQ(e.Value()->ToStringValue(), "mine");
        }
        if (e.GetName() == "subject") {
            EXPECT_TRUE(IsExactClass<CImiVarXmpArray>(e.Value().Get())) << e.Value()->GetClassInfo()->name;
            EXPECT_EQ(e.Value()->ToStringValue(), "one");
            EXPECT_NE(Registry().FindTagNode(e.GetKey()), nullptr);
        }
        if (e.GetName() == "NoSuchProperty") {
            // The photoshop schema's key with the reserved index: FindTagNode returns null, so the
            // entry has no registry node while its name is kept.
            EXPECT_EQ(e.GetKey(), 0x04090000u | CImiImage::kUnknownXmpIndex);
            EXPECT_EQ(Registry().FindTagNode(e.GetKey()), nullptr);
        }
    }
    EXPECT_TRUE(foundPrivate);
}

// A datum stored with another type than its tag's: converted when both are
// numeric and every element fits, else read with the class of its type.
// Tags the registry does not know are read with the class of their type.
TEST_F(ImageRead, StoredTypeAgainstRegistryType)
{
    const std::string path = CopyFixture("canon_eos_rebel_t4i.jpg");
    // Each edit pairs a stored type with a registry type: ISO 100 as a long fits a short and is
    // converted; 70000 exceeds 65535 and stays a long; 1/2 and 3/4 are not whole and stay
    // rationals; 640/2 = 320 and 480/1 are whole and fit, so they become "320 480".
    EditWithExiv2(path, [](Exiv2::Image& image) {
        Exiv2::ExifData& exif = image.exifData();
        Exiv2::ULongValue iso;
        iso.value_ = {100};
        exif["Exif.Photo.ISOSpeedRatings"].setValue(&iso);
        Exiv2::ULongValue big;
        big.value_ = {70000, 5};
        exif["Exif.Photo.SubjectArea"].setValue(&big); // registry: short
        Exiv2::URationalValue neutral;
        neutral.value_ = {{1, 2}, {1, 1}, {3, 4}};
        exif["Exif.Image.AsShotNeutral"].setValue(&neutral); // registry: short
        Exiv2::URationalValue whole;
        whole.value_ = {{640, 2}, {480, 1}};
        exif["Exif.Photo.FocalPlaneResolutionUnit"].setValue(&whole); // registry: short; 320 480
        Exiv2::UShortValue unknown;
        unknown.value_ = {7, 8};
        // Tag 0x9999 is unknown to the registry, so it is read with the class of its stored type
        // (short) under key 0x02019999.
        exif.add(Exiv2::ExifKey(0x9999, "Image"), &unknown);
        Exiv2::ValueType<int16_t> signedShort;
        signedShort.value_ = {-3};
        exif.add(Exiv2::ExifKey(0x999A, "Image"), &signedShort);
    });
    CImiPtr<CImiImage> image = OpenRead(path);
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> set = image->GetMetadata();

    const struct {
        TagKey key;
        const CImiClassInfo* cls;
        const char* text;
    } cases[] = {
        {Key("/Exif/Photo/ISOSpeedRatings"), &CImiVarShort::s_classInfo, "100"},
        {Key("/Exif/Photo/SubjectArea"), &CImiVarLong::s_classInfo, "70000 5"},
        {Key("/Exif/Image/AsShotNeutral"), &CImiVarRational::s_classInfo, "1/2 1/1 3/4"},
        {Key("/Exif/Photo/FocalPlaneResolutionUnit"), &CImiVarShort::s_classInfo, "320 480"},
        {0x02019999, &CImiVarShort::s_classInfo, "7 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.key));
        ASSERT_NE(c.key, 0u);
        const CImiVarPtr value = set->GetValue(c.key);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->GetClassInfo(), c.cls) << value->GetClassInfo()->name;
        EXPECT_EQ(value->ToStringValue(), c.text);
    }
    // The signed short tag 0x999A maps to no value class, so GetValue returns an empty pointer.
    EXPECT_FALSE(set->GetValue(0x0201999A)); // signed short: no value class

    // Written back flagged: each keeps the type the file stored it with.
    CImiMetadata copy(*set);
    set->ApplyChanges(copy);
    const std::string out = (scratch / "out.jpg").string();
    ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK) << image->GetWriteRefusal();
    Exiv2::Image::AutoPtr check = Exiv2::ImageFactory::open(out);
    check->readMetadata();
    const Exiv2::ExifData& exif = check->exifData();
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.ISOSpeedRatings"))->typeId(), Exiv2::unsignedLong);
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.ISOSpeedRatings"))->toLong(), 100);
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.AsShotNeutral"))->typeId(), Exiv2::unsignedRational);
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.AsShotNeutral"))->toString(), "1/2 1/1 3/4");
    // SubjectArea, read as a long, is written back without being cut to a short.
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.SubjectArea"))->toString(), "70000 5");
}

// The computed aperture: only a finite value of 0 or more, never flagged,
// never written into a file, also when every entry is flagged.
TEST_F(ImageRead, ComputedApertureIsForDisplayOnly)
{
    // The expected tenths follow 2·log2(N) rounded to the nearest tenth: f/2.8 gives 2.97, so 30;
    // f/4.5 gives 4.34, so 43; f/1 gives 0. f/0.95 gives −0.15, 0/10 is minus infinity and 5/0 is
    // not finite, so none gets an entry.
    const struct {
        std::uint32_t num, den;
        int tenths; // -1: none
    } cases[] = {
        {28, 10, 30}, {45, 10, 43}, {1, 1, 0}, {95, 100, -1}, {0, 10, -1}, {5, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
        const std::string path = CopyFixture("canon_eos_rebel_t4i.jpg");
        EditWithExiv2(path, [&](Exiv2::Image& image) {
            Exiv2::URationalValue f;
            f.value_ = {{c.num, c.den}};
            image.exifData()["Exif.Photo.FNumber"].setValue(&f);
            // ApertureValue is erased so that the entry, if any, can only be the computed one.
            image.exifData().erase(image.exifData().findKey(Exiv2::ExifKey("Exif.Photo.ApertureValue")));
        });
        CImiPtr<CImiImage> image = OpenRead(path);
        ASSERT_TRUE(image);
        CImiPtr<CImiMetadata> set = image->GetMetadata();
        const CImiMetadata::POSITION pos = set->FindItem(Key("/Exif/Photo/Aperture"));
        if (c.tenths < 0) {
            EXPECT_EQ(pos, nullptr);
            continue;
        }
        ASSERT_NE(pos, nullptr);
        const CImiVarPtr value = set->GetAt(pos).Value();
        ASSERT_TRUE(IsExactClass<CImiVarRational>(value.Get()));
        const auto& items = static_cast<CImiVarRational*>(value.Get())->GetRationals();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0], CImiRational(static_cast<std::uint32_t>(c.tenths), 10));
        EXPECT_FALSE(set->GetAt(pos).IsModified());

        // Even with every entry flagged, the computed value is not written as ApertureValue.
        set->SetAllModified(true);
        const std::string out = (scratch / "out.jpg").string();
        ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK);
        Exiv2::Image::AutoPtr check = Exiv2::ImageFactory::open(out);
        check->readMetadata();
        EXPECT_EQ(check->exifData().findKey(Exiv2::ExifKey("Exif.Photo.ApertureValue")), check->exifData().end());
    }
}

TEST_F(ImageRead, FileWithoutExifAndTheLifeCycle)
{
    // A JPEG without Exif: no thumbnail, no aperture; Iptc and Xmp are read.
    const std::string path = CopyFixture("iptc_icc_xmp_irb.jpg");
    // Clearing Exif leaves group 2 empty while groups 3 (Iptc) and 4 (Xmp) still have entries.
    EditWithExiv2(path, [](Exiv2::Image& image) { image.clearExifData(); });
    CImiPtr<CImiImage> image = OpenRead(path);
    ASSERT_TRUE(image);
    CImiPtr<CImiMetadata> first = image->GetMetadata();
    EXPECT_EQ(first->GetItemCount(2), 0);
    EXPECT_GT(first->GetItemCount(3), 0);
    EXPECT_GT(first->GetItemCount(4), 0);
    EXPECT_FALSE(image->GetThumbnail());
    EXPECT_EQ(first->FindItem(Key("/Exif/Photo/Aperture")), nullptr);

    // A second read builds an independent set.
    ASSERT_EQ(image->ReadMetadata(), S_OK);
    CImiPtr<CImiMetadata> second = image->GetMetadata();
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(first->GetItemCount(0), second->GetItemCount(0));

    // After Close the set stays and a read is refused.
    image->Close();
    EXPECT_EQ(image->ReadMetadata(), E_IMI_IMAGE_NOT_OPEN);
    EXPECT_EQ(image->GetMetadata().Get(), second.Get());
    CPicture picture;
    EXPECT_EQ(image->DecodeImage(picture), E_IMI_IMAGE_NOT_OPEN);
    const std::string out = (scratch / "out.jpg").string();
    EXPECT_EQ(image->SaveToFile(out.c_str()), E_IMI_IMAGE_NOT_OPEN);
}

// An uncompressed (TIFF) thumbnail is read and shown, and a write keeps it.
TEST_F(ImageRead, UncompressedThumbnail)
{
    const std::string path = CopyFixture("iptc_icc_xmp_irb.jpg");
    // 8 × 8 pixels × 3 samples = 192 bytes; i * 7 cut to a byte gives a varied pattern, so any
    // shift or loss shows in the byte comparison after the write.
    Bytes pixels(8 * 8 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(i * 7);
    }
    EditWithExiv2(path, [&](Exiv2::Image& image) {
        Exiv2::ExifData& exif = image.exifData();
        // The JPEG thumbnail is erased first, then IFD1 is described as one uncompressed RGB strip
        // of 8 rows holding all 192 bytes.
        Exiv2::ExifThumb(exif).erase();
        exif["Exif.Thumbnail.Compression"] = uint16_t(1);
        exif["Exif.Thumbnail.ImageWidth"] = uint32_t(8);
        exif["Exif.Thumbnail.ImageLength"] = uint32_t(8);
        Exiv2::UShortValue bits;
        bits.value_ = {8, 8, 8};
        exif["Exif.Thumbnail.BitsPerSample"].setValue(&bits);
        exif["Exif.Thumbnail.PhotometricInterpretation"] = uint16_t(2);
        exif["Exif.Thumbnail.SamplesPerPixel"] = uint16_t(3);
        exif["Exif.Thumbnail.RowsPerStrip"] = uint32_t(8);
        exif["Exif.Thumbnail.StripByteCounts"] = uint32_t(pixels.size());
        exif["Exif.Thumbnail.PlanarConfiguration"] = uint16_t(1);
        Exiv2::Exifdatum& strips = exif["Exif.Thumbnail.StripOffsets"];
        // The offset 0 is a placeholder; the pixels are attached as the tag's data area, and the
        // check below reads them back through that data area rather than through the offset.
        strips = uint32_t(0);
        strips.setDataArea(pixels.data(), static_cast<long>(pixels.size()));
    });
    CImiPtr<CImiImage> image = OpenRead(path);
    ASSERT_TRUE(image);
    CImiPtr<CImiThumbnail> thumbnail = image->GetThumbnail();
    ASSERT_TRUE(thumbnail);
    EXPECT_TRUE(IsExactClass<CImiThumbnailUncompressed>(thumbnail.Get()));
    EXPECT_EQ(thumbnail->GetWidth(), 8u);
    EXPECT_EQ(thumbnail->GetHeight(), 8u);

    image->GetMetadata()->SetAllModified(true);
    const std::string out = (scratch / "out.jpg").string();
    ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK) << image->GetWriteRefusal();
    Exiv2::Image::AutoPtr check = Exiv2::ImageFactory::open(out);
    check->readMetadata();
    Exiv2::ExifThumbC thumb(check->exifData());
    // exiv2 reports the ".tif" extension for a thumbnail of this kind, so the write kept it
    // uncompressed.
    EXPECT_EQ(std::string(thumb.extension()), ".tif");
    const auto strips = check->exifData().findKey(Exiv2::ExifKey("Exif.Thumbnail.StripOffsets"));
    ASSERT_NE(strips, check->exifData().end());
    const Exiv2::DataBuf area = strips->dataArea();
    EXPECT_EQ(Bytes(area.pData_, area.pData_ + area.size_), pixels);
}

TEST_F(ImageRead, OpenResults)
{
    // Three files named .jpg that hold no image: 13 bytes of text, 300 bytes of "x" and an empty
    // file, each expected to fail with a different code.
    const std::string text = (scratch / "note.jpg").string();
    WriteBytes(text, Bytes{'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e', ' ', 'h', 'e', 'r', 'e'});
    const std::string longer = (scratch / "longer.jpg").string();
    WriteBytes(longer, Bytes(300, 'x'));
    const std::string empty = (scratch / "empty.jpg").string();
    WriteBytes(empty, Bytes{});
    const struct {
        std::string path;
        HRESULT result;
    } cases[] = {
        {longer, E_IMI_UNKNOWN_FORMAT},
        {text, E_IMI_IMAGE_NOT_OPEN}, // exiv2: corrupted metadata
        {empty, E_IMI_IO_NO_DATA},
        {(scratch / "missing.jpg").string(), HResultFromErrno(ENOENT)},
        {scratch.string(), HResultFromErrno(EISDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HRESULT hr = S_OK;
        EXPECT_FALSE(Registry().OpenImage(c.path, &hr));
        EXPECT_EQ(hr, c.result) << std::hex << hr;
    }
    // A failed open of a missing path creates no file.
    EXPECT_FALSE(fs::exists(scratch / "missing.jpg"));

    CImiPtr<CImiImage> image = new CImiImage;
    ASSERT_EQ(image->Open(Fixture("goexif_sample1.tif").c_str()), S_OK);
    // A second Open on an open image is refused, and the image opened first stays usable: the read
    // below succeeds.
    EXPECT_EQ(image->Open(Fixture("goexif_sample1.tif").c_str()), E_IMI_IO_ALREADY_OPEN);
    EXPECT_EQ(image->ReadMetadata(), S_OK);
}

} // namespace
