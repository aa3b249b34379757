// Writing image metadata, checked by independent readers (ExifTool and the
// exiv2 tool), and the block operations.
#include "ImageTestSupport.h"

#include "metadata/ImiVarDate.h"

#include <set>

using namespace ZEVUza;
using namespace imagetest;

namespace {

// Adds to the scratch-folder fixture the one edit that the write tests apply before saving. The
// expected values in the checks (Artist, the two dates, the GPS position and the three keywords)
// all come from ApplyStandardEdit.
class ImageWrite : public ImageTest {
protected:
    // The edit protocol: a copy of the set without flags, values set on it,
    // merged back into the image's set.
    void ApplyStandardEdit(CImiImage& image)
    {
        // ASSERT_TRUE inside this void helper returns only from the helper. The calling test goes
        // on and saves, so a failure here is reported, but the save still runs on whatever the set
        // holds.
        CImiPtr<CImiMetadata> set = image.GetMetadata();
        ASSERT_TRUE(set);
        // The copy starts with every entry the file had, so the keyword walk below also finds
        // keywords that came from the file.
        CImiMetadata copy(*set);
        // Clears the flags the copy took over from the image's set before any value in it is
        // changed.
        copy.SetAllModified(false);
        // The exiv2 tool lists this value as Ascii with count 15: 14 characters plus the
        // terminating NUL. ExifTool shows the same value as IFD0:Artist.
        ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Image/Artist"), "Zandrel Tester"));
        // Exif dates use the colon form: 19 characters plus NUL give the count of 20 that the
        // exiv2 listing check expects.
        ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Photo/DateTimeOriginal"), "2021:06:15 10:20:30"));
        // Set one second later than DateTimeOriginal so that the two checks cannot pass on each
        // other's value. ExifTool names this tag IFD0:ModifyDate.
        ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Image/DateTime"), "2021:06:15 10:20:31"));
        // The Ref is given as a single letter. Both readers show it spelled out as North, and the
        // exiv2 count of 2 is the letter plus its NUL.
        ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Gps/LatitudeRef"), "N"));
        // Degrees, minutes and seconds separated by spaces become three rationals. The exiv2 tool
        // prints them as 55deg 45' 21" and ExifTool as 55 deg 45' 21.00".
        ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Gps/Latitude"), "55 45 21"));
        ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Gps/LongitudeRef"), "E"));
        ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Gps/Longitude"), "37 37 3"));
        // Three keywords after any the file has.
        for (CImiMetadata::POSITION pos = copy.FindItem(Key("/Iptc/Application/Keywords")); pos != nullptr;) {
            // The next match is looked up from pos before pos is removed, so the walk never goes
            // on from a removed position.
            CImiMetadata::POSITION next = copy.FindItem(Key("/Iptc/Application/Keywords"), pos);
            copy.RemoveAt(pos);
            pos = next;
        }
        // The checks expect exactly these three back, in this order, as separate repeated
        // datasets, because every keyword the file had was removed above.
        for (const char* keyword : {"alpha", "beta", "gamma"}) {
            CImiPtr<CImiVarAscii> value = new CImiVarAscii(keyword, 0);
            copy.AddItem(Key("/Iptc/Application/Keywords"), value);
        }
        // Merges the edited copy into the image's own set. Nothing reaches a file until SaveToFile
        // is called.
        set->ApplyChanges(copy);
    }
};

// Suffix test used on ExifTool keys. The size check comes first, so compare is never called with a
// start position past the end of a shorter text.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Keys whose values are positions in the file, which a rewrite moves.
bool IsOffsetKey(const std::string& key)
{
    // Matched as suffixes, so a pointer tag of any group counts; for example, Exif.Image.ExifTag
    // ends in .ExifTag. MakerNote.Offset has no leading dot, so any key ending in that text
    // matches.
    static const char* const kSuffixes[] = {
        ".ExifTag",      ".GPSTag",  ".InteroperabilityTag", ".JPEGInterchangeFormat",
        ".StripOffsets", ".SubIFDs", ".TileOffsets",         "MakerNote.Offset"};
    // The same suffix test as EndsWith, applied to each listed suffix in turn. The first match
    // returns true.
    for (const char* suffix : kSuffixes) {
        const std::string s(suffix);
        if (key.size() >= s.size() && key.compare(key.size() - s.size(), s.size(), s) == 0) {
            return true;
        }
    }
    // Raw bytes re-encoded with new offsets; the XMP packet of TIFF-based
    // files, encoded anew by exiv2 (its properties are compared by ExifTool).
    return key == "Exif.Photo.MakerNote" || key == "Exif.Image.XMLPacket";
}

// Copies, edits and saves every fixture under out_ plus its name. Each reader then reads all
// inputs and outputs in one batch, and every output is compared with its own input, both by exiv2
// listing and by ExifTool tags.
TEST_F(ImageWrite, EveryWritableFormatAsIndependentReadersSeeIt)
{
    // Every name here must be a writable fixture. Names starting with canon, except the psd, must
    // also carry more than 50 maker-note tags for the count check below.
    const std::vector<std::string> names = {
        "canon_eos_rebel_t4i.jpg", "nikon_d2h_photoshop_gps_xmp.jpg",
        "iptc_icc_xmp_irb.jpg",    "goexif_sample1.tif",
        "exif2c08_eXIf.png",       "canon_t4i_syn.cr2",
        "nikon_d70s_syn.nef",      "nikon_d70s_syn.dng",
        "sony_nex3n_syn.arw",      "sony_nex3n_syn.sr2",
        "no_mn_syn.srw",           "canon_t4i.exv",
        "canon_t4i_meta.jp2",      "canon_t4i_meta.psd",
    };
    // inputs and outputs stay index-aligned with names, and every later loop pairs them by the
    // same position i.
    std::vector<std::string> inputs, outputs;
    for (const std::string& name : names) {
        inputs.push_back(CopyFixture(name));
        const fs::path in(inputs.back());
        outputs.push_back((scratch / ("out_" + in.filename().string())).string());
    }
    // All saves finish before any reader runs, so each reader is started once on the whole list.
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        CImiPtr<CImiImage> image = OpenRead(inputs[i]);
        ASSERT_TRUE(image);
        ApplyStandardEdit(*image);
        // GetLastErrorText is appended so a refused save says why. An EXPECT does not stop the
        // loop; the ASSERT on the listing further down catches an output that exiv2 cannot read.
        EXPECT_EQ(image->SaveToFile(outputs[i].c_str()), S_OK) << image->GetLastErrorText();
    }

    // Inputs and outputs are read together, so each reader's result holds the before and after
    // state of every fixture, keyed by path.
    std::vector<std::string> all = inputs;
    all.insert(all.end(), outputs.begin(), outputs.end());
    const auto exivLists = ExivToolListings(all);
    const auto toolJson = ExifToolRead(all);

    // Tags the standard edit may change or add. They are left out of the before/after equality
    // checks and allowed as new keys. GPSVersionID and GPSMapDatum are here because they appear
    // when GPS values are written to a file without them.
    const std::set<std::string> changedKeys = {
        "Exif.Image.Artist",           "Exif.Photo.DateTimeOriginal", "Exif.Image.DateTime",
        "Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLatitude",    "Exif.GPSInfo.GPSLongitudeRef",
        "Exif.GPSInfo.GPSLongitude",   "Iptc.Application2.Keywords",  "Exif.GPSInfo.GPSVersionID",
        "Exif.GPSInfo.GPSMapDatum",    "Exif.Image.IPTCNAA", // TIFF holds Iptc in IFD0
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // The output's path is absent when exiv2 could not list the written file. Because this
        // ASSERT sits in the test body, it ends the whole test, not just this fixture.
        ASSERT_TRUE(exivLists.count(outputs[i])) << "exiv2 cannot read the written file";
        const ExivListing& before = exivLists.at(inputs[i]);
        const ExivListing& after = exivLists.at(outputs[i]);
        // Returns the first listed line for a key, or a placeholder line reading <missing>. A
        // lookup failure then shows as a readable mismatch instead of dereferencing end().
        auto one = [&after](const std::string& key) {
            const auto it = after.find(key);
            return it == after.end() || it->second.empty() ? ExivLine{"-", "-", "<missing>"} : it->second.front();
        };
        // ExivLine holds the type, the count and the value as the exiv2 tool lists them. Each
        // field must match.
        EXPECT_EQ(one("Exif.Image.Artist"), (ExivLine{"Ascii", "15", "Zandrel Tester"}));
        EXPECT_EQ(one("Exif.Photo.DateTimeOriginal"), (ExivLine{"Ascii", "20", "2021:06:15 10:20:30"}));
        EXPECT_EQ(one("Exif.Image.DateTime"), (ExivLine{"Ascii", "20", "2021:06:15 10:20:31"}));
        // The exiv2 tool prints the interpreted reference, so the stored N reads back as North
        // with count 2.
        EXPECT_EQ(one("Exif.GPSInfo.GPSLatitudeRef"), (ExivLine{"Ascii", "2", "North"}));
        EXPECT_EQ(one("Exif.GPSInfo.GPSLatitude"), (ExivLine{"Rational", "3", "55deg 45' 21\""}));
        EXPECT_EQ(one("Exif.GPSInfo.GPSLongitudeRef"), (ExivLine{"Ascii", "2", "East"}));
        EXPECT_EQ(one("Exif.GPSInfo.GPSLongitude"), (ExivLine{"Rational", "3", "37deg 37' 3\""}));
        // Checked only when the input had no GPS version. Where it had one, these two tags keep
        // the file's values, and equality with the input is not checked for them either, since
        // both keys are in changedKeys.
        if (before.count("Exif.GPSInfo.GPSVersionID") == 0) {
            EXPECT_EQ(one("Exif.GPSInfo.GPSVersionID"), (ExivLine{"Byte", "4", "2.2.0.0"}));
            EXPECT_EQ(one("Exif.GPSInfo.GPSMapDatum"), (ExivLine{"Ascii", "7", "WGS-84"}));
        }
        // The keywords must come back as exactly three datasets in the order the edit added them.
        // The ASSERT on the size keeps the indexed reads below in range.
        const auto kw = after.find("Iptc.Application2.Keywords");
        ASSERT_NE(kw, after.end());
        ASSERT_EQ(kw->second.size(), 3u);
        EXPECT_EQ(kw->second[0].value, "alpha");
        EXPECT_EQ(kw->second[1].value, "beta");
        EXPECT_EQ(kw->second[2].value, "gamma");

        // Every other tag, maker-note tags included, is as it was.
        int makerTags = 0;
        // Walks every key of the input. Changed keys and keys holding file positions are skipped
        // because a rewrite gives them new values.
        for (const auto& [key, lines] : before) {
            if (changedKeys.count(key) != 0 || IsOffsetKey(key)) {
                continue;
            }
            const auto it = after.find(key);
            if (it == after.end()) {
                ADD_FAILURE() << key << " is gone";
                continue;
            }
            // exiv2 lists some Canon tags of a rewritten CR2 twice (its own
            // tool does the same); the values are what counts.
            std::set<ExivLine> was(lines.begin(), lines.end());
            // Compared as sets, so the order and duplicated lines named in the comment above do
            // not count. A value that changes, or a line that disappears, still fails.
            std::set<ExivLine> is(it->second.begin(), it->second.end());
            EXPECT_EQ(is, was) << key;
            const std::string group = key.substr(0, key.find('.', 5));
            // Counts keys whose second component is a maker group in exiv2's table. substr(5, ...)
            // takes the text between "Exif." and the next dot: for Exif.Photo.MakerNote, find
            // gives 10, so substr(5, 5) is Photo.
            if (key.rfind("Exif.", 0) == 0 && Exiv2::ExifTags::isMakerGroup(key.substr(5, key.find('.', 5) - 5))) {
                ++makerTags;
            }
        }
        // Reverse pass. A key that is only in the output must be one the edit writes or an offset
        // key; any other new key fails.
        for (const auto& [key, lines] : after) {
            if (before.count(key) == 0 && changedKeys.count(key) == 0 && !IsOffsetKey(key)) {
                ADD_FAILURE() << key << " is new";
            }
        }
        // Only the canon-prefixed fixtures other than the psd are held to the count. More than 50
        // means those maker-note tags were present in the input and compared equal after the
        // write.
        if (names[i].rfind("canon", 0) == 0 && names[i] != "canon_t4i_meta.psd") {
            EXPECT_GT(makerTags, 50);
        }

        // ExifTool.
        ASSERT_TRUE(toolJson.count(outputs[i]));
        // ExifTool's tag maps for the input and the output, keyed as group:name.
        const auto& tb = toolJson.at(inputs[i]);
        const auto& ta = toolJson.at(outputs[i]);
        // Same placeholder approach as the exiv2 helper: an absent tag reads as <missing>.
        auto tag = [&ta](const std::string& key) {
            const auto it = ta.find(key);
            return it == ta.end() ? std::string("<missing>") : it->second;
        };
        EXPECT_EQ(tag("IFD0:Artist"), "Zandrel Tester");
        EXPECT_EQ(tag("ExifIFD:DateTimeOriginal"), "2021:06:15 10:20:30");
        EXPECT_EQ(tag("IFD0:ModifyDate"), "2021:06:15 10:20:31");
        // ExifTool prints the seconds with two decimals, unlike the 21" that the exiv2 tool shows.
        EXPECT_EQ(tag("GPS:GPSLatitude"), "55 deg 45' 21.00\"");
        EXPECT_EQ(tag("GPS:GPSLatitudeRef"), "North");
        EXPECT_EQ(tag("GPS:GPSLongitude"), "37 deg 37' 3.00\"");
        EXPECT_EQ(tag("GPS:GPSLongitudeRef"), "East");
        // ExifTool's repeated values arrive here joined by |, so the three datasets read as
        // alpha|beta|gamma.
        EXPECT_EQ(tag("IPTC:Keywords"), "alpha|beta|gamma");
        // Every remaining ExifTool tag of the input must survive with the same text. Skipped are
        // the groups describing the file or computed by ExifTool, all GPS tags, the edited tags,
        // keys ending in Offset, Offsets or Start, which are positions a rewrite moves, and
        // XMP-x:XMPToolkit.
        for (const auto& [key, value] : tb) {
            const std::string group = key.substr(0, key.find(':'));
            if (group == "System" || group == "File" || group == "Composite" || group == "ExifTool"
                || key == "SourceFile" || key.rfind("GPS:", 0) == 0 || key == "IFD0:Artist"
                || key == "ExifIFD:DateTimeOriginal" || key == "IFD0:ModifyDate" || key == "IPTC:Keywords"
                || EndsWith(key, "Offset") || EndsWith(key, "Offsets") || EndsWith(key, "Start")
                || key == "XMP-x:XMPToolkit") {
                continue;
            }
            const auto it = ta.find(key);
            if (it == ta.end()) {
                ADD_FAILURE() << "ExifTool: " << key << " is gone";
            } else {
                EXPECT_EQ(it->second, value) << "ExifTool: " << key;
            }
        }
    }
}

// Each listed format must return its own code, leave a target file of size zero and keep the
// source bytes untouched. A CRW case after the loop then covers a format that takes part of the
// Exif block.
TEST_F(ImageWrite, FormatsExiv2CannotWriteAreRefused)
{
    const struct {
        const char* name;
        HRESULT result;
    } cases[] = {
        {"panasonic_fh25_syn.rw2", E_IMI_WRITE_NOT_SUPPORTED},
        {"fujifilm_e550_syn.raf", E_IMI_WRITE_NOT_SUPPORTED},
        {"minolta_z5_syn.mrw", E_IMI_WRITE_NOT_SUPPORTED},
        {"xmp_only.eps", E_IMI_WRITE_NOT_SUPPORTED},   // holds no Exif
        {"canon_syn.crw", E_IMI_WRITE_NOT_SUPPORTED},  // holds no Iptc
        {"olympus_fe370_syn.orf", E_IMI_WRITE_FAILED}, // exiv2 would drop its maker note
    };
    // Every case first applies the full standard edit, so the refusal comes with changes pending.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = CopyFixture(c.name);
        const Bytes original = ReadBytes(path);
        CImiPtr<CImiImage> image = OpenRead(path);
        ASSERT_TRUE(image);
        ApplyStandardEdit(*image);
        // The target_ prefix keeps each output apart from its copied input in the same scratch
        // folder.
        const std::string out = (scratch / (std::string("target_") + c.name)).string();
        EXPECT_EQ(image->SaveToFile(out.c_str()), c.result) << std::hex << image->GetLastErrorText();
        // A refused save still leaves the target in place, and these two checks require it to be
        // empty.
        EXPECT_TRUE(fs::exists(out));
        EXPECT_EQ(fs::file_size(out), 0u);
        // The image is released before the source is reread, so the byte comparison runs with the
        // image gone.
        image.Release();
        EXPECT_EQ(ReadBytes(path), original);
    }

    // A format that takes the Exif block but stores only part of it.
    const std::string crw = CopyFixture("canon_syn.crw");
    CImiPtr<CImiImage> image = OpenRead(crw);
    ASSERT_TRUE(image);
    // Count taken before the failed write; after the reread it must be the same.
    const int exifEntries = image->GetMetadata()->GetItemCount(2);
    CImiMetadata copy(*image->GetMetadata());
    copy.SetAllModified(false);
    // Only a GPS latitude is changed. The refusal's error text must name GPSLatitude.
    ASSERT_TRUE(copy.SetValueFromText(Key("/Exif/Gps/Latitude"), "55 45 21"));
    image->GetMetadata()->ApplyChanges(copy);
    const std::string out = (scratch / "target.crw").string();
    // The save fails as a whole rather than writing the Exif it could store.
    EXPECT_EQ(image->SaveToFile(out.c_str()), E_IMI_WRITE_FAILED);
    EXPECT_NE(image->GetLastErrorText().find("GPSLatitude"), std::string::npos) << image->GetLastErrorText();
    EXPECT_EQ(fs::file_size(out), 0u);
    // After the failure the image describes its file again.
    ASSERT_EQ(image->ReadMetadata(), S_OK);
    EXPECT_EQ(image->GetMetadata()->FindItem(Key("/Exif/Gps/Latitude")), nullptr);
    EXPECT_EQ(image->GetMetadata()->GetItemCount(2), exifEntries);
}

// Reads the Exif thumbnail with exiv2 directly, not through the code under test. A file without a
// thumbnail gives an empty vector, which the final check of the thumbnail test relies on.
Bytes ThumbnailBytes(const std::string& path)
{
    // open throws for a file exiv2 cannot open, and gtest reports the exception as a failure of
    // the calling test.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifThumbC thumb(image->exifData());
    const Exiv2::DataBuf buf = thumb.copy();
    return Bytes(buf.pData_, buf.pData_ + buf.size_);
}

TEST_F(ImageWrite, ThumbnailBytesStayUnlessReplaced)
{
    // An unrelated write keeps the JPEG thumbnail's bytes.
    const std::string path = CopyFixture("canon_eos_rebel_t4i.jpg");
    // The fixture's own thumbnail bytes. A save that does not touch the thumbnail must carry them
    // through unchanged.
    const Bytes before = ThumbnailBytes(path);
    ASSERT_FALSE(before.empty());
    {
        CImiPtr<CImiImage> image = OpenRead(path);
        ASSERT_TRUE(image);
        ApplyStandardEdit(*image);
        const std::string out = (scratch / "out.jpg").string();
        ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK);
        EXPECT_EQ(ThumbnailBytes(out), before);
    }

    // A thumbnail that does not decode is kept as it is.
    const std::string broken = CopyFixture("canon_eos_rebel_t4i.jpg", "broken.jpg");
    // Fifteen bytes that the comment above treats as a thumbnail that does not decode. The save
    // must copy them byte for byte.
    const Bytes junk = {0xFF, 0xD8, 0xFF, 0xDB, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF, 0xD9};
    // Written with exiv2, so the junk thumbnail is in the file before the code under test opens
    // it.
    EditWithExiv2(broken, [&](Exiv2::Image& image) {
        Exiv2::ExifThumb(image.exifData()).setJpegThumbnail(junk.data(), static_cast<long>(junk.size()));
    });
    // Confirms exiv2 stored the junk unchanged, so any later difference comes from the save.
    ASSERT_EQ(ThumbnailBytes(broken), junk);
    {
        CImiPtr<CImiImage> image = OpenRead(broken);
        ASSERT_TRUE(image);
        // The reader offers no thumbnail for these bytes, yet the save must still keep the file's
        // bytes as they were.
        EXPECT_FALSE(image->GetThumbnail());
        ApplyStandardEdit(*image);
        const std::string out = (scratch / "out2.jpg").string();
        ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK);
        EXPECT_EQ(ThumbnailBytes(out), junk);
    }

    // A thumbnail built from the picture replaces the file's; removing it
    // removes the file's.
    {
        CImiPtr<CImiImage> image = OpenRead(path);
        ASSERT_TRUE(image);
        CPicture picture;
        // The decoded picture is the source for CreateFromImage. The check below expects the
        // longer side of the built thumbnail to be 160.
        ASSERT_EQ(image->DecodeImage(picture), S_OK);
        CImiPtr<CImiThumbnail> built = new CImiThumbnailCompressed;
        ASSERT_TRUE(built->CreateFromImage(picture));
        image->SetThumbnail(built);
        const std::string out = (scratch / "out3.jpg").string();
        ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK);
        const Bytes replaced = ThumbnailBytes(out);
        EXPECT_FALSE(replaced.empty());
        EXPECT_NE(replaced, before);
        CPicture check;
        ASSERT_TRUE(check.Decode(replaced.data(), replaced.size(), PictureFormat::Jpeg));
        // The longer side is 160 whichever way the picture is oriented, hence the max of width and
        // height.
        EXPECT_EQ(std::max(check.GetWidth(), check.GetHeight()), 160u);

        // Passing nullptr on the same image removes the thumbnail. The next save must leave none,
        // so ThumbnailBytes comes back empty.
        image->SetThumbnail(nullptr);
        const std::string out4 = (scratch / "out4.jpg").string();
        ASSERT_EQ(image->SaveToFile(out4.c_str()), S_OK);
        EXPECT_TRUE(ThumbnailBytes(out4).empty());
    }
}

// Lists the keyword datasets in file order as exiv2 reads them, one string each, so both order and
// count can be compared.
std::vector<std::string> Keywords(const std::string& path)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    std::vector<std::string> out;
    for (const Exiv2::Iptcdatum& d : image->iptcData()) {
        if (d.key() == "Iptc.Application2.Keywords") {
            out.push_back(d.toString());
        }
    }
    return out;
}

TEST_F(ImageWrite, RepeatableIptcDatasetBecomesTheSetsEntries)
{
    const std::string path = CopyFixture("canon_t4i_meta.psd");
    // Stores exactly a, b and c as three repeated datasets in the PSD before the code under test
    // reads it.
    EditWithExiv2(path, [](Exiv2::Image& image) {
        // The search starts again from the beginning after each erase instead of reusing the
        // erased iterator. The loop ends when no keyword is left.
        for (auto it = image.iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Keywords"));
             it != image.iptcData().end();
             it = image.iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Keywords"))) {
            image.iptcData().erase(it);
        }
        for (const char* k : {"a", "b", "c"}) {
            Exiv2::StringValue value(k);
            image.iptcData().add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
        }
    });
    ASSERT_EQ(Keywords(path), (std::vector<std::string>{"a", "b", "c"}));
    const TagKey keywords = Key("/Iptc/Application/Keywords");

    // One of three changed: the others stay, in order.
    {
        CImiPtr<CImiImage> image = OpenRead(path);
        CImiPtr<CImiMetadata> set = image->GetMetadata();
        // FindItem with a start position gives the next match, so this is the second keyword, b,
        // as the expected a, B2, c shows.
        CImiMetadata::POSITION second = set->FindItem(keywords, set->FindItem(keywords));
        CImiPtr<CImiVarAscii> b2 = new CImiVarAscii("B2", 0);
        // The value is replaced in place and flagged by hand. Only this entry carries a flag, and
        // the other two must stay as they were and in order.
        set->GetAt(second).AssignValue(b2.Get());
        set->GetAt(second).SetModified(true);
        const std::string out = (scratch / "one.psd").string();
        ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK);
        EXPECT_EQ(Keywords(out), (std::vector<std::string>{"a", "B2", "c"}));
    }
    // Shrunk to one: exactly that one is left.
    {
        CImiPtr<CImiImage> image = OpenRead(path);
        CImiPtr<CImiMetadata> set = image->GetMetadata();
        // After StoreItem, every keyword entry left in the set is flagged. The file must then hold
        // x as its only keyword.
        CImiMetadataEntry entry(keywords, new CImiVarAscii("x", 0));
        set->StoreItem(entry);
        for (CImiMetadata::POSITION pos = set->FindItem(keywords); pos != nullptr; pos = set->FindItem(keywords, pos)) {
            set->GetAt(pos).SetModified(true);
        }
        ASSERT_EQ(set->GetItemCount(0x0302) > 0, true);
        const std::string out = (scratch / "shrunk.psd").string();
        ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK);
        EXPECT_EQ(Keywords(out), (std::vector<std::string>{"x"}));
    }
    // A deleted keyword is gone; the other datasets stay where they were.
    {
        CImiPtr<CImiImage> image = OpenRead(path);
        CImiPtr<CImiMetadata> set = image->GetMetadata();
        CImiMetadata::POSITION first = set->FindItem(keywords);
        // A flagged entry without a value deletes its dataset. Here that is the first keyword, a,
        // so b and c remain in their order.
        set->GetAt(first).AssignValue(nullptr);
        set->GetAt(first).SetModified(true);
        const std::string out = (scratch / "deleted.psd").string();
        ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK);
        EXPECT_EQ(Keywords(out), (std::vector<std::string>{"b", "c"}));
    }
}

TEST_F(ImageWrite, BlockOperationsKeepWhatTheyProduced)
{
    // The same key is written back as Exif.CanonCs.Macro in
    // MakerNoteTagWritesBackUnderItsExiv2Key. Here only its text before and after the copies is
    // compared.
    const TagKey macro = 0x02150001;
    // ClearExif: the written file has no Exif at all, even with a
    // thumbnail, Gps entries without defaults and a flagged entry.
    {
        const std::string path = CopyFixture("nikon_d2h_photoshop_gps_xmp.jpg");
        EditWithExiv2(path, [](Exiv2::Image& image) {
            // Removes the GPS version, so the file's GPS entries are left without that tag.
            image.exifData().erase(image.exifData().findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID")));
        });
        CImiPtr<CImiImage> image = OpenRead(path);
        // The thumbnail must be present, so the clear has to drop it along with the rest of the
        // Exif block.
        ASSERT_TRUE(image->GetThumbnail());
        // Every entry is flagged before ClearExif, so the clear must prevail over flagged values
        // that would otherwise be written back.
        image->GetMetadata()->SetAllModified(true);
        image->ClearExif();
        const std::string out = (scratch / "noexif.jpg").string();
        ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK);
        Exiv2::Image::AutoPtr check = Exiv2::ImageFactory::open(out);
        check->readMetadata();
        EXPECT_TRUE(check->exifData().empty());
        // The Xmp block must survive: only Exif was cleared.
        EXPECT_FALSE(check->xmpData().empty());
    }
    // Xmp to Exif on a file whose set has no Exif entry, and Xmp to Iptc on
    // one without Iptc: the write keeps the converted blocks.
    {
        const std::string path = CopyFixture("iptc_icc_xmp_irb.jpg");
        EditWithExiv2(path, [](Exiv2::Image& image) {
            // Both blocks are removed from the file, so the set read afterwards has none, as the
            // two count ASSERTs below confirm.
            image.clearExifData();
            image.clearIptcData();
            // Source of the Exif Artist expected below. The Headline checked afterwards is not set
            // here and comes from the fixture's own Xmp.
            image.xmpData()["Xmp.dc.creator"] = "From Xmp";
        });
        CImiPtr<CImiImage> image = OpenRead(path);
        ASSERT_EQ(image->GetMetadata()->GetItemCount(2), 0);
        ASSERT_EQ(image->GetMetadata()->GetItemCount(3), 0);
        image->CopyXmpToExif();
        image->CopyXmpToIptc();
        const std::string out = (scratch / "fromxmp.jpg").string();
        // The write must keep both converted blocks even though the set held no entries of either
        // when it was read.
        ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK);
        Exiv2::Image::AutoPtr check = Exiv2::ImageFactory::open(out);
        check->readMetadata();
        ASSERT_NE(check->exifData().findKey(Exiv2::ExifKey("Exif.Image.Artist")), check->exifData().end());
        EXPECT_EQ(check->exifData().findKey(Exiv2::ExifKey("Exif.Image.Artist"))->toString(), "From Xmp");
        ASSERT_NE(check->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Headline")), check->iptcData().end());
        EXPECT_EQ(check->iptcData().findKey(Exiv2::IptcKey("Iptc.Application2.Headline"))->toString(),
                  "Test of printer");
    }
    // Copies convert into the existing block: Exif to Xmp keeps the Xmp
    // keywords; Xmp to Exif keeps the maker notes and the thumbnail.
    {
        const std::string path = CopyFixture("canon_eos_rebel_t4i.jpg");
        EditWithExiv2(path, [](Exiv2::Image& image) {
            image.xmpData()["Xmp.dc.subject"] = "kept";
            // An Xmp value for an Exif tag, giving the Xmp-to-Exif copy something to carry over.
            image.xmpData()["Xmp.tiff.Artist"] = "Xmp Artist";
        });
        const Bytes thumb = ThumbnailBytes(path);
        CImiPtr<CImiImage> image = OpenRead(path);
        // Text of this value before both copies. The reread output must give the same text.
        const std::string makerBefore = image->GetMetadata()->GetValue(macro)->ToStringValue();
        // Exif to Xmp runs first, so Xmp.tiff.Make, checked below, comes from this copy, and the
        // Xmp-to-Exif copy then sees the merged Xmp.
        image->CopyExifToXmp();
        image->CopyXmpToExif();
        const std::string out = (scratch / "copies.jpg").string();
        ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK) << image->GetLastErrorText();
        Exiv2::Image::AutoPtr check = Exiv2::ImageFactory::open(out);
        check->readMetadata();
        const auto subject = check->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.subject"));
        ASSERT_NE(subject, check->xmpData().end());
        EXPECT_EQ(subject->toString(), "kept");
        EXPECT_NE(check->xmpData().findKey(Exiv2::XmpKey("Xmp.tiff.Make")), check->xmpData().end());
        EXPECT_EQ(ThumbnailBytes(out), thumb);
        // Reread through the code under test, so the maker-note value is compared as the set sees
        // it.
        CImiPtr<CImiImage> reread = OpenRead(out);
        ASSERT_TRUE(reread->GetMetadata()->GetValue(macro));
        EXPECT_EQ(reread->GetMetadata()->GetValue(macro)->ToStringValue(), makerBefore);
        EXPECT_GT(reread->GetMetadata()->GetItemCount(0x0214), 10); // the Canon group
    }
    // ClearMetadata: all three blocks gone, no set left.
    {
        const std::string path = CopyFixture("canon_t4i_meta.jp2");
        CImiPtr<CImiImage> image = OpenRead(path);
        // All three blocks are cleared, and the image holds no set afterwards, as the next check
        // requires.
        image->ClearMetadata();
        EXPECT_FALSE(image->GetMetadata());
        const std::string out = (scratch / "clear.jp2").string();
        ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK);
        Exiv2::Image::AutoPtr check = Exiv2::ImageFactory::open(out);
        check->readMetadata();
        EXPECT_TRUE(check->exifData().empty());
        EXPECT_TRUE(check->iptcData().empty());
        EXPECT_TRUE(check->xmpData().empty());
    }
}

// An image whose set is not read (the batch ClearExif) clears its blocks
// and writes exactly the file that one with its set read writes, or is
// refused in the same way; so does one that also leaves the blocks it clears
// unread (SetBlocksToClear), on every JPEG of the fixtures.
TEST_F(ImageWrite, ClearingWithoutTheSetWritesWhatClearingWithItWrites)
{
    // Non-JPEG formats listed by hand. Every .jpg in the fixtures folder is added below, so new
    // JPEG fixtures join this test automatically.
    std::vector<std::string> names = {"exif2c08_eXIf.png", "goexif_sample1.tif", "canon_t4i_syn.cr2",
                                      "huge_tag_exif.jpg"};
    // The JPEG folder is found from the path of one known fixture.
    const std::filesystem::path jpegs = std::filesystem::path(Fixture("canon_eos_rebel_t4i.jpg")).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(jpegs)) {
        if (entry.path().extension() == ".jpg") {
            names.push_back(entry.path().filename().string());
        }
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string path = CopyFixture(name);
        constexpr int kWays = 3; // the set read, not read, not read and the cleared blocks left unread
        HRESULT read[kWays] = {};
        HRESULT written[kWays] = {};
        std::string outputs[kWays];
        for (int way = 0; way < kWays; ++way) {
            CImiPtr<CImiImage> image = new CImiImage;
            // Only way 0 reads the set. Ways 1 and 2 leave it unread.
            image->SetReadSet(way == 0);
            // Way 2 passes true for both arguments; ways 0 and 1 pass false for both.
            image->SetBlocksToClear(way == 2, way == 2);
            ASSERT_EQ(image->Open(path.c_str()), S_OK);
            read[way] = image->ReadMetadata();
            // Even when unread, the image has a set. The ways that skip reading must leave it with
            // no entries.
            ASSERT_TRUE(image->GetMetadata());
            if (way != 0) {
                EXPECT_EQ(image->GetMetadata()->GetItemCount(kAnyEntry), 0);
            }
            // Every way clears everything, so any byte difference in the outputs comes from how
            // the set was or was not read.
            image->ClearMetadata();
            outputs[way] = (scratch / (std::to_string(way) + "-" + name)).string();
            // A failed read skips the save and records E_ABORT. When every way fails to read, they
            // still compare equal without any write.
            written[way] = SUCCEEDED(read[way]) ? image->SaveToFile(outputs[way].c_str()) : E_ABORT;
            image->Close();
        }
        // Way 0 is the reference. Read results and save results must match it, and where its save
        // succeeded, the output bytes must match too.
        for (int way = 1; way < kWays; ++way) {
            EXPECT_EQ(read[way], read[0]) << way;
            EXPECT_EQ(written[way], written[0]) << way;
            if (SUCCEEDED(written[0])) {
                EXPECT_EQ(ReadBytes(outputs[way]), ReadBytes(outputs[0])) << way;
            }
        }
    }
}

// Blocks left unread for a clear are never written back empty by a write
// that does not clear them; a clear of them writes even where no other
// value changes.
TEST_F(ImageWrite, BlocksLeftUnreadMustBeCleared)
{
    const std::string path = CopyFixture("nikon_d2h_photoshop_gps_xmp.jpg");
    const struct {
        const char* name;
        void (*work)(CImiImage&);
        bool written;
    } cases[] = {
        {"nothing cleared", [](CImiImage&) {}, false},
        {"Iptc cleared alone", [](CImiImage& image) { image.ClearIptc(); }, false},
        {"Exif cleared, the Xmp left", [](CImiImage& image) { image.ClearExif(); }, false},
        {"Exif and Xmp cleared",
         [](CImiImage& image) {
             image.ClearExif();
             image.ClearXmp();
         },
         true},
        {"everything cleared", [](CImiImage& image) { image.ClearMetadata(); }, true},
    };
    // Per the cases table, only clearing both Exif and Xmp, alone or through ClearMetadata, lets
    // the write through. Clearing nothing, Iptc alone or Exif alone is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CImiPtr<CImiImage> image = new CImiImage;
        // Every case starts from the same state: the set unread and true for both SetBlocksToClear
        // arguments.
        image->SetReadSet(false);
        image->SetBlocksToClear(true, true);
        ASSERT_EQ(image->Open(path.c_str()), S_OK);
        ASSERT_EQ(image->ReadMetadata(), S_OK);
        c.work(*image);
        bool unchanged = true;
        // unchanged starts true, so a PrepareWrite that never sets it fails the next check. Every
        // case, nothing cleared included, must report a change.
        const HRESULT hr = image->PrepareWrite(unchanged);
        EXPECT_FALSE(unchanged);
        if (c.written) {
            EXPECT_EQ(hr, S_OK) << image->GetLastErrorText();
            // Both written cases use the same output name, and the second save replaces the first.
            const std::string out = (scratch / "unread.jpg").string();
            ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK) << image->GetLastErrorText();
            Exiv2::Image::AutoPtr check = Exiv2::ImageFactory::open(out);
            check->readMetadata();
            EXPECT_TRUE(check->exifData().empty());
            EXPECT_TRUE(check->xmpData().empty());
        } else {
            // A refused case fails with E_IMI_WRITE_FAILED and must leave an error text.
            EXPECT_EQ(hr, E_IMI_WRITE_FAILED);
            EXPECT_FALSE(image->GetLastErrorText().empty());
        }
        image->Close();
    }
}

TEST_F(ImageWrite, MakerNoteTagWritesBackUnderItsExiv2Key)
{
    const std::string path = CopyFixture("canon_eos_rebel_t4i.jpg");
    CImiPtr<CImiImage> image = OpenRead(path);
    CImiPtr<CImiMetadata> set = image->GetMetadata();
    const TagKey macro = 0x02150001;
    CImiMetadata copy(*set);
    copy.SetAllModified(false);
    // Set through the registry key. exiv2 must then find it as Exif.CanonCs.Macro with value 1.
    ASSERT_TRUE(copy.SetValueFromText(macro, "1"));
    set->ApplyChanges(copy);
    const std::string out = (scratch / "macro.jpg").string();
    ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK);
    Exiv2::Image::AutoPtr check = Exiv2::ImageFactory::open(out);
    check->readMetadata();
    const auto it = check->exifData().findKey(Exiv2::ExifKey("Exif.CanonCs.Macro"));
    ASSERT_NE(it, check->exifData().end());
    EXPECT_EQ(it->toLong(), 1);
    // The type is checked as well as the number, since a value of another type could read back as
    // the same number.
    EXPECT_EQ(it->typeId(), Exiv2::unsignedShort);
}

TEST_F(ImageWrite, FocalLengthIn35mm)
{
    // Worked cases: 50×1.5 gives 75, and 24×1.6 = 38.4 gives 38. A factor of 0, a zero
    // denominator, or 1000×100 = 100000, which is above 65535, is refused. 65535×1 is accepted, so
    // 65535 is the largest result allowed.
    const struct {
        std::uint32_t num, den;
        double factor;
        bool ok;
        const char* result;
    } cases[] = {
        {50, 1, 1.5, true, "75"},     {24, 1, 1.6, true, "38"},         {50, 1, 0.0, false, nullptr},
        {50, 0, 1.5, false, nullptr}, {1000, 1, 100.0, false, nullptr}, {65535, 1, 1.0, true, "65535"},
    };
    const std::string path = CopyFixture("canon_eos_rebel_t4i.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den) + " x " + std::to_string(c.factor));
        CImiPtr<CImiImage> image = OpenRead(path);
        CImiPtr<CImiMetadata> set = image->GetMetadata();
        // Before each call, the set's focal length is replaced with num/den, so every case starts
        // from the same fixture values.
        CImiPtr<CImiVarRational> focal = new CImiVarRational(1, c.num, c.den);
        set->GetAt(set->FindItem(Key("/Exif/Photo/FocalLength"))).AssignValue(focal.Get());
        // The item count and the old text are taken so a refused call can be shown to add nothing
        // and change nothing.
        const int before = set->GetItemCount(0);
        const CImiVarPtr old = set->GetValue(Key("/Exif/Photo/FocalLengthIn35mmFilm"));
        const std::string oldText = old ? old->ToStringValue() : "";
        EXPECT_EQ(image->Set35mmFocalLength(c.factor), c.ok);
        const CImiVarPtr now = set->GetValue(Key("/Exif/Photo/FocalLengthIn35mmFilm"));
        if (c.ok) {
            ASSERT_TRUE(now);
            EXPECT_EQ(now->ToStringValue(), c.result);
        } else {
            EXPECT_EQ(set->GetItemCount(0), before);
            EXPECT_EQ(now ? now->ToStringValue() : "", oldText);
        }
    }
}

TEST_F(ImageWrite, ShortWriteFailsAndLeavesNothing)
{
    const std::string path = CopyFixture("canon_eos_rebel_t4i.jpg");
    CImiPtr<CImiImage> image = OpenRead(path);
    ApplyStandardEdit(*image);
    // /dev/full fails writes with ENOSPC. The check runs only where that device exists.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(image->SaveToFile("/dev/full"), HResultFromErrno(ENOSPC));
    }
    // A target inside a folder that does not exist fails with ENOENT as an HRESULT.
    EXPECT_EQ(image->SaveToFile((scratch / "no/such/folder/out.jpg").c_str()), HResultFromErrno(ENOENT));
}

TEST_F(ImageWrite, NeverOverTheImagesOwnFile)
{
    const std::string path = CopyFixture("canon_eos_rebel_t4i.jpg");
    const Bytes original = ReadBytes(path);
    CImiPtr<CImiImage> image = OpenRead(path);
    ApplyStandardEdit(*image);
    // The link points at the source, so the refusal has to hold for the file reached through the
    // link as well as its own path.
    fs::create_symlink(path, scratch / "link.jpg");
    EXPECT_EQ(image->SaveToFile(path.c_str()), E_INVALIDARG);
    EXPECT_EQ(image->SaveToFile((scratch / "link.jpg").c_str()), E_INVALIDARG);
    // After both refusals, the source bytes must be unchanged.
    EXPECT_EQ(ReadBytes(path), original);
}

TEST_F(ImageWrite, IptcTextBeyondAsciiIsMarkedUtf8)
{
    const std::string path = CopyFixture("canon_eos_rebel_t4i.jpg");
    CImiPtr<CImiImage> image = OpenRead(path);
    CImiMetadata copy(*image->GetMetadata());
    copy.SetAllModified(false);
    // Text beyond ASCII. ExifTool must read it back exactly and report the record's character set
    // as UTF8.
    CImiPtr<CImiVarAscii> city = new CImiVarAscii("Київ", 0);
    copy.AddItem(Key("/Iptc/Application/Keywords"), city);
    image->GetMetadata()->ApplyChanges(copy);
    const std::string out = (scratch / "utf8.jpg").string();
    ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK) << image->GetLastErrorText();
    const auto json = ExifToolRead({out});
    ASSERT_TRUE(json.count(out));
    EXPECT_EQ(json.at(out).at("IPTC:Keywords"), "Київ");
    EXPECT_EQ(json.at(out).at("IPTC:CodedCharacterSet"), "UTF8");
}

// The Iptc numbers of the IIM are written as exiv2 reads them (a two-byte
// number), and a value set that cannot be given to exiv2 fails the write
// naming its tag, also where nothing else would change.
TEST_F(ImageWrite, IptcNumbersWrittenAndAValueNotGivenFails)
{
    const std::string path = CopyFixture("iptc_icc_xmp_irb.jpg");
    {
        CImiPtr<CImiImage> image = OpenRead(path);
        CImiMetadata copy(*image->GetMetadata());
        copy.SetAllModified(false);
        // Iptc numbers set from text. The exiv2 listing must show them back as 4 and 11.
        ASSERT_TRUE(copy.SetValueFromText(Key("/Iptc/Application/RecordVersion"), "4"));
        ASSERT_TRUE(copy.SetValueFromText(Key("/Iptc/Envelope/FileFormat"), "11"));
        image->GetMetadata()->ApplyChanges(copy);
        const std::string out = (scratch / "numbers.jpg").string();
        ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK) << image->GetLastErrorText();
        const ExivListing listing = ExivToolListings({out}).at(out);
        EXPECT_EQ(listing.at("Iptc.Application2.RecordVersion").front().value, "4");
        EXPECT_EQ(listing.at("Iptc.Envelope.FileFormat").front().value, "11");
    }
    const struct {
        const char* name;
        const char* path;
        CImiPtr<CImiVar> value; // of a class the tag's datum cannot take
        const char* key;
    } cases[] = {
        {"Iptc number as a fraction", "/Iptc/Application/RecordVersion", new CImiVarRational(1, 4, 1),
         "Iptc.Application2.RecordVersion"},
        {"Exif text as a file time", "/Exif/Image/Artist", new CImiVarSysDateTime, "Exif.Image.Artist"},
    };
    // Each case adds a value of a class the tag cannot take. PrepareWrite must refuse and name the
    // exiv2 key in its error text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CImiPtr<CImiImage> image = OpenRead(path);
        CImiMetadata copy(*image->GetMetadata());
        copy.SetAllModified(false);
        copy.AddItem(Key(c.path), c.value);
        image->GetMetadata()->ApplyChanges(copy);
        // unchanged starts true. The added value must count as a change even though the write then
        // fails.
        bool unchanged = true;
        EXPECT_EQ(image->PrepareWrite(unchanged), E_IMI_WRITE_FAILED);
        EXPECT_FALSE(unchanged);
        EXPECT_NE(image->GetLastErrorText().find(c.key), std::string::npos) << image->GetLastErrorText();
    }
}

TEST_F(ImageWrite, FlaggedDeletionAndFlagsOfTheRegistry)
{
    const std::string path = CopyFixture("canon_eos_rebel_t4i.jpg");
    EditWithExiv2(path, [](Exiv2::Image& image) {
        // Stored with exiv2 first, so the file has a SamplesPerPixel tag to delete and a Software
        // value to overwrite.
        image.exifData()["Exif.Image.SamplesPerPixel"] = uint16_t(3);
        image.exifData()["Exif.Image.Software"] = "Camera firmware";
    });
    CImiPtr<CImiImage> image = OpenRead(path);
    CImiPtr<CImiMetadata> set = image->GetMetadata();
    // A flagged entry without value deletes its tag, also a ReadOnly one.
    for (const char* tag : {"/Exif/Image/Model", "/Exif/Image/SamplesPerPixel"}) {
        ASSERT_NE(set->FindItem(Key(tag)), nullptr) << tag;
        CImiMetadataEntry& entry = set->GetAt(set->FindItem(Key(tag)));
        entry.AssignValue(nullptr);
        entry.SetModified(true);
    }
    // A flagged System tag with a value is not written; an ordinary one is.
    CImiMetadataEntry& software = set->GetAt(set->FindItem(Key("/Exif/Image/Software")));
    // Precondition for the maker-note case below: the registry must flag MakerNote as System.
    ASSERT_EQ(Registry().GetTagFlags(Key("/Exif/Photo/MakerNote")) & tfSystem, tfSystem);
    // Junk given to the maker note. The listing must still show Exif.CanonCs.Macro as Off, which
    // shows the file's own maker note was kept.
    CImiPtr<CImiVarUndefined> junk = new CImiVarUndefined(16, 0x55);
    CImiMetadataEntry& makerNote = set->GetAt(set->FindItem(Key("/Exif/Photo/MakerNote")));
    makerNote.AssignValue(junk.Get());
    makerNote.SetModified(true);
    CImiPtr<CImiVarAscii> newSoftware = new CImiVarAscii("Zandrel", 0);
    software.AssignValue(newSoftware.Get());
    software.SetModified(true);
    // File entries (flagged by the reader) never reach the file.
    const std::string out = (scratch / "out.jpg").string();
    ASSERT_EQ(image->SaveToFile(out.c_str()), S_OK) << image->GetLastErrorText();
    const ExivListing listing = ExivToolListings({out}).at(out);
    EXPECT_EQ(listing.count("Exif.Image.Model"), 0u);
    EXPECT_EQ(listing.count("Exif.Image.SamplesPerPixel"), 0u);
    // Make was not touched and must stay as the fixture had it.
    EXPECT_EQ(listing.at("Exif.Image.Make").front().value, "Canon");
    EXPECT_EQ(listing.at("Exif.Image.Software").front().value, "Zandrel");
    EXPECT_EQ(listing.at("Exif.CanonCs.Macro").front().value, "Off");
    EXPECT_EQ(listing.count("Exif.File.FileName"), 0u);
}

} // namespace
