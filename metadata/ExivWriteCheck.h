// The check after a write: what exiv2 read from the file before, what it
// reads from the rebuilt file, and what the write was asked to change. Every
// datum outside that scope must come back with the same type, count and
// bytes (maker-note tags included); the previews and the thumbnail must keep
// their bytes. The Iptc block's own encoding is kept with it: exiv2 encodes
// every dataset anew, which changes some (a time without zone gains one).
#pragma once

#include <exiv2/exiv2.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ZEVUza {

// What one or more writes of an image were asked to change.
struct CExivChangeScope {
    // Exif tags by exiv2 IFD id and tag number.
    std::set<std::pair<int, std::uint16_t>> exifTags;
    // Iptc datasets by record and dataset number.
    std::set<std::pair<std::uint16_t, std::uint16_t>> iptcSets;
    // Xmp properties by exiv2 key.
    std::set<std::string> xmpKeys;
    // Whole blocks a clear or copy replaced.
    bool exifBlock = false;
    bool iptcBlock = false;
    bool xmpBlock = false;
    // The Exif thumbnail was replaced or removed.
    bool thumbnail = false;
    // (Every flag above is only ever set: a scope grows until it is cleared.)

    void AddExif(const Exiv2::ExifKey& key) { exifTags.emplace(key.ifdId(), key.tag()); }
    void AddIptc(std::uint16_t record, std::uint16_t dataset) { iptcSets.emplace(record, dataset); }
    void AddXmp(const std::string& key) { xmpKeys.insert(key); }
    bool HasIptc() const { return iptcBlock || !iptcSets.empty(); }
    // The Xmp packet is written anew.
    bool HasXmp() const { return xmpBlock || !xmpKeys.empty(); }
    void Clear() { *this = CExivChangeScope(); }
};

// One datum as exiv2 read it: its identity, type, count and bytes (numbers
// in little-endian order, so a changed byte order alone is no difference).
struct CExivDatumState {
    char family = 'E'; // 'E' Exif, 'I' Iptc, 'X' Xmp
    int group = 0;     // exiv2 IFD id or Iptc record
    std::uint16_t tag = 0;
    std::string key; // exiv2 key text (Xmp: the identity)
    std::string groupName;
    int type = 0;
    long count = 0;
    std::vector<std::uint8_t> bytes;
};

// Everything the check compares of one parsed file.
struct CExivSnapshot {
    std::vector<CExivDatumState> data;
    Exiv2::ByteOrder byteOrder = Exiv2::invalidByteOrder;
    std::vector<std::vector<std::uint8_t>> previews;
    std::vector<std::uint8_t> thumbnail;
    // exiv2 parsed the maker note into tags of a maker group (else it keeps
    // it as the raw bytes of Exif.Photo.MakerNote).
    bool makerNoteParsed = false;
    // The thumbnail and the previews were left out (TakeSnapshot without
    // `pictures`).
    bool picturesLeftOut = false;
    // The Iptc records as the file stores them (one per Iptc datum, in
    // order); empty when they could not be located in the file's bytes.
    std::vector<std::vector<std::uint8_t>> iptcRecords;
    // The empty Iptc record stored after them, which exiv2 does not read;
    // empty when there is none (LocateIptcRecords).
    std::vector<std::uint8_t> iptcTail;
    // Exif datums of a type no program reads, left out of `data`.
    std::size_t unknownExif = 0;
};

// A file's state as exiv2 read it: what the check after a write compares
// with, and the Iptc data whose stored encoding the write keeps.
struct CExivReadState {
    CExivSnapshot snapshot;
    Exiv2::IptcData iptc;
};

// What the writes of an image since its last read changed, and the Exif
// data and Xmp properties they wrote (each must come back as given).
struct CExivWriteRecord {
    using IptcDataset = std::pair<std::uint16_t, std::uint16_t>;
    CExivChangeScope scope;
    // The Exif tags and Xmp properties written, each as given to exiv2 (one
    // per tag or property: a later write of it replaces the earlier one).
    std::vector<CExivDatumState> written;
    // Iptc datasets written, by record and dataset.
    std::set<IptcDataset> writtenIptc;
    // The Iptc values set, each as given to exiv2, by dataset, those of one
    // dataset in their order (FirstAskedValueMissing).
    std::map<IptcDataset, std::vector<CExivDatumState>> askedIptc;
    // The exiv2 keys of values set that could not be given to exiv2 at all.
    std::vector<std::string> notGiven;
    // Adds an Iptc value set after those of its dataset.
    void AskIptc(CExivDatumState value)
    {
        askedIptc[{static_cast<std::uint16_t>(value.group), value.tag}].push_back(std::move(value));
    }
    // Forgets the Iptc values set of a dataset (askedIptc), and a value of
    // `key` not given (notGiven): what a later write replaces. Each takes
    // time in proportion to what it forgets, not to what is held.
    void ForgetAskedIptc(std::uint16_t record, std::uint16_t dataset);
    void ForgetNotGiven(const std::string& key);
    void Clear() { *this = CExivWriteRecord(); }
};

// The size above which exiv2 may leave an Exif tag out of a JPEG's segment.
inline constexpr std::size_t kLargeExifTag = 4096;

// The one rule of values asked for: every value the writes were asked to
// store is held by the rebuilt file with the bytes it was given. The first
// one that is not, in words ("Iptc.Application2.RecordVersion не сохранён"):
// one that could not be given to exiv2 at all; and (with `after`, the
// rebuilt file read again) an Exif tag or Xmp property written that is
// missing or holds another type, count or bytes (in a JPEG (`jpeg`), a
// large Exif tag missing is named as too large for its segment), an Iptc
// dataset written that holds no datum, and an Iptc value that is missing or
// holds other bytes, the n-th value of a dataset compared with the
// dataset's n-th datum. Empty when every one is held. Such a file fails: a
// value asked for and not stored is never a success. Takes time in
// proportion to the values (sorted once), and looks at the stop request
// (platform/StopRequest.h, the loop "write-check") between them.
std::string FirstAskedValueMissing(const CExivWriteRecord& record, const CExivSnapshot* after, bool jpeg = false);

// The state of one Exif datum, of one Iptc datum (its bytes as stored, in
// big-endian order), and of one Xmp property (its text form).
CExivDatumState StateOf(const Exiv2::Exifdatum& datum);
CExivDatumState StateOf(const Exiv2::Iptcdatum& datum);
CExivDatumState StateOf(const Exiv2::Xmpdatum& datum);

// A type a TIFF directory entry can have (Byte to IFD, and BigTIFF's). An
// entry of another type is read by no program, and is left out of both the
// snapshots and the written file.
bool IsExifTypeKnown(Exiv2::TypeId type);

// Whether a TIFF-based file's Exif datum is a tag in which the file keeps a
// block that `scope` writes anew, so that exiv2 rewrites it with the block
// and leaves it out with an emptied one: XMLPacket (IFD0 0x02bc) holds the
// Xmp packet, IPTC-NAA (0x83bb) the Iptc records, and Photoshop's
// ImageResources (0x8649) the Iptc records beside resources of its own.
// What they carry is compared as the block's own datums; the resources
// beside the Iptc must stay as they were (FirstUnaskedChange).
bool CarriesBlockWrittenAnew(const std::string& groupName, std::uint16_t tag, const CExivChangeScope& scope);

// Whether the check compares the Exif thumbnail and the previews: unless the
// write replaced the thumbnail or the whole Exif block.
bool ComparesPictures(const CExivChangeScope& scope);

// The snapshot of an image whose metadata was read from `file` (its bytes);
// with its thumbnail and previews when `pictures` (ComparesPictures).
CExivSnapshot TakeSnapshot(Exiv2::Image& image, const std::uint8_t* file, std::size_t size, bool pictures);

// The first difference of `after` from `before` that `scope` does not
// allow, in words ("Exif.Sony1.DynamicRangeOptimizer (0xb025) would change
// from Long 1 to Short 1"); empty when there is none.
std::string FirstUnaskedChange(const CExivSnapshot& before, const CExivSnapshot& after, const CExivChangeScope& scope);

// Whether two snapshots hold the same datums: each identity (an Exif or Iptc
// datum's group and tag, an Xmp datum's key) as often, each with the same
// type, count and bytes, and the Exif block in the same byte order. Offsets
// count like any value, and the pictures are not looked at: this compares
// what a write would be given with what was read, to tell that it would
// change nothing.
bool HoldSameData(const CExivSnapshot& before, const CExivSnapshot& after);

// The `index`-th (from 0) of `count` pictures of a TIFF, of `width` by
// `height` pixels, in words ("изображение 2 из 3 (16×8)").
std::string TiffPictureName(std::size_t index, std::size_t count, std::uint32_t width, std::uint32_t height);

// The first picture of a TIFF-based file (ListTiffPictures of `before`, the
// file read: every directory with strips or tiles, at any depth) that the
// rebuilt file `after` does not hold with the same width, height and bytes
// of every strip or tile, in words ("изображение 2 из 3 ..."); empty when it
// holds every one, and for a file that is no TIFF. `fewer` (when given) tells that `after` holds fewer pictures
// than `before`: a directory was dropped, whatever the bytes of the others.
std::string FirstPictureLost(const std::uint8_t* before, std::size_t beforeSize, const std::uint8_t* after,
                             std::size_t afterSize, bool* fewer = nullptr);

// Whether exiv2 carries the directory of a TIFF-based file named `name`
// (WalkTiff) into the file it rebuilds: the first page's own directory,
// its Exif directory with its interoperability one, its GPS directory and
// its first nine sub-directories; the second page's own and its first
// sub-directory; the third's and the fourth's own. Any other it leaves out,
// or carries its pointer as a plain number pointing nowhere.
bool ExivKeepsTiffDirectory(const std::string& name);

// Why a write of the TIFF-based file `file` (its bytes as read, under any
// TIFF signature) is refused before it is made: a directory that exiv2
// would not carry into the rebuilt file (ExivKeepsTiffDirectory), at any
// depth of any page; or, in one it carries, a tag of a type exiv2 does not
// read (BigTIFF's eight-byte numbers, or no TIFF type), whose value it
// would store cut to one byte an element. The text names each page and the
// first of its directories lost ("изображение 2 из 3 (16×8): Exif, GPS";
// "изображение 1 из 1 (32×16): SubIFD1/SubIFD1 (4×2)"), else the tag.
// Empty when the rebuilt file would keep every directory and value, and
// for a file that is no TIFF.
std::string TiffRewriteRefusal(const std::uint8_t* file, std::size_t size);

// The first directory of a TIFF-based file (WalkTiff of `before`, the file
// read), at any depth of any page, that the rebuilt file `after` lacks or
// holds otherwise, or the first tag of one that it does not hold with the
// same type, count and value, or holds beside them, unless `scope` asked
// for it; in words ("изображение 2 из 3 (16×8): тег 0x829a каталога
// IFD1/Exif ..."). A tag of a type no reader knows is compared by its bytes.
// The directories exiv2 reads (the first page's own, Exif, GPS,
// interoperability and sub-directories) are compared datum by datum by
// FirstUnaskedChange; here only their tags of types exiv2 does not read.
// Tags that hold positions in the file (the pieces' offsets, the pointers)
// are compared by their count: what they point to is compared as pictures
// and as directories. Empty when every directory is kept, and for a file
// that is no TIFF.
std::string FirstTiffDirectoryChange(const std::uint8_t* before, std::size_t beforeSize, const std::uint8_t* after,
                                     std::size_t afterSize, const CExivChangeScope& scope);

// Whether an image file's bytes hold an XMP packet (its root element), read
// by exiv2 or not. An XMP sidecar (bytes that begin with markup) is the packet
// itself and is not looked at: false.
bool HoldsXmpPacket(const std::uint8_t* file, std::size_t size);

// The Iptc records of `iptc` as `file` stores them: every record is the
// marker 0x1C, record, dataset, length and data; found by walking the
// records from each place that begins like the first one. Empty when the
// file does not hold them one after another in exiv2's order (a compressed
// block, a block split in pieces). `tail` (when given) takes the empty
// record that follows them, which exiv2 never reads (it reads a record only
// where six bytes of the block are left), else it is emptied. Takes time in
// proportion to the file and the records: a record walked once is not
// walked again from another start.
std::vector<std::vector<std::uint8_t>> LocateIptcRecords(const Exiv2::IptcData& iptc, const std::uint8_t* file,
                                                         std::size_t size, std::vector<std::uint8_t>* tail = nullptr);

// The data of a stored Iptc record (LocateIptcRecords), without its marker,
// numbers and length.
std::string IptcRecordData(const std::vector<std::uint8_t>& record);

// Adds the empty dataset of `tail` (CExivSnapshot::iptcTail) at the end of
// `iptc`, where exiv2 encodes it as the file had it: unless the writes
// replaced the block or that dataset (they then decide what it holds), or
// exiv2 takes no second datum of that dataset. True when it was added: every
// dataset before it is then read again, an empty one too.
bool KeepIptcTail(Exiv2::IptcData& iptc, const std::vector<std::uint8_t>& tail, const CExivChangeScope& scope);

// Gives every datum of `iptc` that still holds the value read from the file
// a value that exiv2 encodes into the file's own bytes, and keeps a time
// written over one stored without zone without zone. `original` is the Iptc
// data read from the file, `records` their stored records (LocateIptcRecords);
// a dataset in `scope` keeps the bytes it was given.
void KeepIptcEncoding(Exiv2::IptcData& iptc, const Exiv2::IptcData& original,
                      const std::vector<std::vector<std::uint8_t>>& records, const CExivChangeScope& scope);

// Whether every Iptc value asked for is stored already as it was given: the
// n-th value of a dataset compared with the stored record of the dataset's
// n-th datum in `before` (where the records were found). A value exiv2
// reads alike from other bytes (4 from a number of three bytes) is no such
// value.
bool AskedIptcStoredAlready(const CExivWriteRecord& record, const CExivSnapshot& before);

} // namespace ZEVUza
