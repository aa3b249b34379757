// One opened image file: the file's bytes in memory, the exiv2 image that
// parses them, the metadata set read from them and the embedded thumbnail.
//
// Images are opened through CTagsRegistryServer::OpenImage, then read with
// ReadMetadata. A write never touches the image's own file: SaveToFile and
// SaveToDescriptor write the whole rebuilt file into a target the caller gives
// (the temporary file that the safe replace then puts in place, see
// metadata/ImageSave.h), and report every failure.
#pragma once

#include "metadata/ImiIo.h"
#include "metadata/ImiMetadata.h"
#include "metadata/ImiRefCounted.h"
#include "metadata/ImiResults.h"
#include "metadata/ImiThumbnail.h"
#include "metadata/TagsRegistry.h"
#include "metadata/exchange/ImiExchange.h"
#include "platform/FileLock.h"
#include "platform/picture/Picture.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct stat;

namespace Exiv2 {
class Image;
class ExifKey;
class ExifData;
class IptcData;
class XmpData;
} // namespace Exiv2

namespace ZEVUza {

struct CExivWriteRecord;
struct CExivSnapshot;
struct CExivReadState;

class CImiImage : public CImiRefCounted {
    IMI_DECLARE_CLASS()
public:
    CImiImage();
    ~CImiImage() override;

    // Reads the whole file into memory and lets exiv2 recognise it. Results:
    // S_OK; the io's result (missing file, E_IMI_IO_ALREADY_OPEN, ...);
    // E_IMI_UNKNOWN_FORMAT when exiv2 recognises no image format;
    // E_IMI_IMAGE_NOT_OPEN for any other exiv2 failure. Reads no metadata.
    HRESULT Open(const char* path);
    // The same for an image opened to be rewritten: the file's write lock
    // (platform/FileLock.h) is taken first and held until Close, so another
    // writer's rewrite of the file waits until this image is saved and
    // closed, and this one reads no file that such a rewrite is replacing.
    // The file is read through the lock's descriptor (opened once).
    // Results: those of Open; E_IMI_IO_ALREADY_OPEN when open;
    // E_FILE_IN_USE when another writer kept the lock for the whole `wait`;
    // the system error when the file cannot be opened to be locked.
    HRESULT OpenForWriting(const char* path, std::chrono::milliseconds wait = FileLock::kDefaultWait);
    // The write lock taken by OpenForWriting is held on this file.
    bool HoldsWriteLock(dev_t device, ino_t inode) const { return m_writeLock.Holds(device, inode); }
    // Hands the write lock taken by OpenForWriting over to the caller, who
    // then holds the file until it lets the lock go (Close no longer
    // releases it). An empty lock when none is held.
    FileLock TakeWriteLock() { return std::move(m_writeLock); }
    // Builds a new metadata set: the File group, then the Exif, Iptc and Xmp
    // blocks. E_IMI_IMAGE_NOT_OPEN when not open (the old set stays);
    // E_IMI_READ_FAILED without bytes; E_IMI_NO_METADATA when exiv2 fails
    // (the set then holds the File group).
    HRESULT ReadMetadata();
    // Whether ReadMetadata decodes the Exif thumbnail (it does unless told
    // otherwise). Work that never shows or re-encodes the thumbnail, the
    // batch commands, skips the decode; a write keeps the file's thumbnail
    // bytes either way.
    void SetDecodeThumbnail(bool decode) { m_decodeThumbnail = decode; }
    // Whether ReadMetadata builds the set from the blocks (it does unless
    // told otherwise). Without it, ReadMetadata reads the blocks into exiv2's
    // image only and leaves an empty set: enough for the block operations
    // (ClearMetadata and the other clears and copies) and a write of what
    // they produced, whose checks compare the rebuilt file with the file as
    // exiv2 reads it, not with the set.
    void SetReadSet(bool read) { m_readSet = read; }
    // The blocks the caller clears before it writes (ClearMetadata clears
    // both): ReadMetadata without the set (SetReadSet(false)) then leaves the
    // JPEG segment exiv2 takes for such a block unparsed, where exiv2 reads
    // the rest of the file the same without it (JpegWithoutReplacedBlocks,
    // metadata/JpegLayout.h): exiv2's image holds those blocks empty, as the
    // clear leaves them, and a write that clears neither of them is refused
    // (E_IMI_WRITE_FAILED) rather than written without them. Other formats,
    // and files where that does not hold, are read whole.
    void SetBlocksToClear(bool exif, bool xmp)
    {
        m_clearExifOnRead = exif;
        m_clearXmpOnRead = xmp;
    }
    // Set before ReadMetadata by a caller that clears every block
    // (ClearMetadata) and writes: no set is built (SetReadSet(false)) and
    // the blocks are left unread where the file allows it
    // (SetBlocksToClear). The batch ClearExif and the window's clear of
    // everything read a file this one way, so they take and refuse the same
    // files.
    void SetClearsEveryBlock()
    {
        SetReadSet(false);
        SetBlocksToClear(true, true);
    }
    // Decodes the whole file's picture. E_IMI_IMAGE_NOT_OPEN, E_IMI_DECODE_FAILED.
    HRESULT DecodeImage(CPicture& picture);
    // Releases the exiv2 image, the file's bytes and the write lock; the set
    // and thumbnail stay.
    void Close();
    bool IsOpen() const;

    // Writes the image with its changed metadata into `path` (created or
    // truncated). Results: S_OK; the system error when the target cannot be
    // created or written (every byte is written or the write fails);
    // E_IMI_WRITE_NOT_SUPPORTED when exiv2 cannot write the format;
    // E_IMI_WRITE_FAILED when exiv2 fails, when the file held a directory
    // exiv2 could not read and would drop, or when the rebuilt file, read
    // again, differs from the file read in anything the write was not asked
    // to change: a tag's type, count or bytes (maker-note tags included), a
    // preview's or the thumbnail's bytes, the Iptc block's encoding, the
    // empty Iptc dataset that ends the block (which exiv2 does not read and
    // the write keeps); and when a value set is not in the rebuilt file as
    // given: one exiv2 could not be given, an Iptc value missing or of other
    // bytes (see GetLastErrorText, which names the first such tag). On
    // failure the target is left empty.
    HRESULT SaveToFile(const char* path);
    // The same into an open regular file (the safe replace's temporary file),
    // written from its start. E_INVALIDARG for a descriptor that is not an
    // open regular file or that is the image's own file; on failure the file
    // is left empty. The caller flushes and closes it.
    HRESULT SaveToDescriptor(int fd);
    // The same, and `written` receives the exact bytes written (those the
    // check after the rebuild read again), handed over without a copy; null
    // on failure. The image's exiv2 image gives them up: a further write
    // of this image fails until it is opened again.
    HRESULT SaveToDescriptor(int fd, std::shared_ptr<const ByteBlock>& written);
    // The first part of a write: the changed metadata put into exiv2's
    // blocks, the file rebuilt in memory and checked, nothing written. The
    // next SaveToDescriptor or SaveToFile writes the bytes prepared here;
    // any other change of the image first (a clear, a copy, a read, Close)
    // drops them. `unchanged` tells that the write would change no value:
    // the blocks as they would be given to exiv2 hold every Exif, Iptc and
    // Xmp datum of the file as it was read, with the same type, count and
    // bytes (none added, none removed, the Exif byte order kept; the GPS
    // defaults a write adds are no change of their own), and the thumbnail
    // is not replaced. Then nothing is rebuilt nor checked (a file
    // exiv2 could not rebuild is unchanged all the same), and the caller
    // leaves the file as it is: writing it would at most encode the same
    // values anew. A value set that exiv2 cannot be given is a refusal,
    // never "unchanged". Results: S_OK; E_IMI_IMAGE_NOT_OPEN; and the refusals of
    // the write (E_IMI_WRITE_NOT_SUPPORTED, E_IMI_WRITE_FAILED, with
    // GetLastErrorText), after which the image is as it was read.
    // The rebuild and its check take time in proportion to the values, and
    // their long loops look at the stop request (platform/StopRequest.h):
    // asked to stop, this and the writes above throw StopRequest::Stopped
    // before anything is written, and the image is to be thrown away (its
    // exiv2 blocks may be half changed).
    HRESULT PrepareWrite(bool& unchanged);
    // What exiv2 reported while opening and reading this image.
    const std::vector<std::string>& GetReadMessages() const { return m_readMessages; }

    // Adds GPS VersionID 2.2.0.0 and MapDatum "WGS-84" when the set has Gps
    // entries without them.
    void AddGpsDefaults();
    // Sets FocalLengthIn35mmFilm to FocalLength x factor. False, nothing
    // changed, without a set, for a factor not above 0.00001, without a
    // usable focal length (not a rational, denominator 0) or when the result
    // does not fit 0..65535.
    bool Set35mmFocalLength(double factor);

    // Block operations on the exiv2 image; the next SaveToFile keeps what
    // they produced. ClearXmp and ClearMetadata of an XMP sidecar leave it
    // a packet without properties; of any other file they remove its XMP
    // packet, also one exiv2 could not parse (a write then changes the file). Which of them a file may undergo is
    // metadata/BlockWork.h's rule.
    void ClearMetadata();
    void ClearExif();
    void ClearIptc();
    void ClearXmp();
    // Copies between the blocks through exiv2's converters: each value the
    // source gives the target is added or replaces the target's (an Iptc
    // dataset takes all the converted values of it); a target value that
    // the source does not give stays as it is. XMP dates go into Exif as
    // written (their zone left aside, the fraction's digits as stored in the
    // date's SubSecTime tag); a date without a fraction leaves no SubSecTime
    // of another time beside it (one stays only where the Exif date was that
    // same second). An XMP date that says the local time the copy gives,
    // with a zone or a fraction the Exif lacks, keeps them. Texts copied
    // into an Iptc block follow the rule of every Iptc write (a block
    // without a character set is marked UTF-8, unless its old texts beyond
    // ASCII would then read otherwise). A copy that gives no value differing
    // from the target's changes nothing.
    // Results: S_OK; E_IMI_IMAGE_NOT_OPEN; E_IMI_WRITE_NOT_SUPPORTED for a
    // copy from or into an XMP packet exiv2 cannot parse, and for a copy
    // into Iptc that the character-set rule refuses; E_IMI_WRITE_FAILED
    // (E_OUTOFMEMORY) when a conversion fails. After a failure the image is
    // as it was read and GetLastErrorText says why, naming the file.
    HRESULT CopyIptcToXmp();
    HRESULT CopyExifToXmp();
    HRESULT CopyXmpToExif();
    HRESULT CopyXmpToIptc();

    // The exiv2 key of an Exif entry: its group's name and its tag number
    // (never its name, which some tags of one group share); nothing when
    // its group has no exiv2 name.
    static std::optional<Exiv2::ExifKey> MakeExifKey(const CImiMetadataEntry& entry);
    // The key of an Xmp property of a schema (1..25); unknown names get an
    // index that no registered property has.
    static TagKey GetXmpTagKey(const std::string& name, int schema);
    // Index given to Xmp properties that their schema's map does not hold.
    static constexpr std::uint16_t kUnknownXmpIndex = 0xFFFF;

    CImiPtr<CImiMetadata> GetMetadata() const { return m_metadata; }
    void SetMetadata(CImiPtr<CImiMetadata> metadata) { m_metadata = std::move(metadata); }
    CImiPtr<CImiThumbnail> GetThumbnail() const { return m_thumbnail; }
    // Sets (or, with null, removes) the thumbnail that the next write stores.
    void SetThumbnail(CImiPtr<CImiThumbnail> thumbnail);

    const CImiMemFileIo& GetIo() const { return m_io; }
    // Whether a write leaves the bytes read (GetIo) as they are: exiv2
    // rebuilds a JPEG or a PNG into new memory, but rewrites the directories
    // of a TIFF-based file in place in the bytes it was opened on. False
    // when not open.
    bool WriteLeavesBytes() const;
    std::string GetPath() const { return m_io.GetPath(); }

    // Exchange files of this image (ImiImageExchange.cpp): XML (File, Exif,
    // Iptc), text and Excel workbooks (also Xmp). The template forms take a
    // copy of the caller's list of keys. The imports change the set only
    // (flagging the entries whose values they change); the caller writes
    // the image afterwards. GetLastErrorText explains a failure.
    HRESULT ExportXmlFile(const char* path);
    HRESULT ExportXmlTemplateFile(const char* path, std::vector<TagKey> keys);
    HRESULT ImportXmlFile(const char* path);
    HRESULT ExportTextFile(const char* path);
    HRESULT ExportTextTemplateFile(const char* path, std::vector<TagKey> keys);
    HRESULT ImportTextFile(const char* path);
    HRESULT ExportExcelFile(const char* path, bool wide);
    HRESULT ExportExcelTemplateFile(const char* path, bool wide, std::vector<TagKey> keys);
    HRESULT ImportExcelFile(const char* path);

    // Why the last of the calls that fill it failed, in words that name the
    // file, tag or block in the way: the writes (SaveToFile, SaveToDescriptor)
    // and the exchange files. Each of them, and ReadMetadata, empties it
    // first; empty after a success, and after a failure that its result says
    // all of (ResultText, metadata/ImiResults.h).
    const std::string& GetLastErrorText() const { return m_lastErrorText; }

    // Working storage of the one-image text and workbook imports.
    std::vector<std::string> m_importPaths;
    std::vector<std::string> m_importTexts;
    std::vector<std::string> m_refusedPaths;
    // The values the last file import (XML, text, workbook) could not set,
    // with their lines and reasons, in file order; after a file export, the
    // values it left out of its file, with why.
    std::vector<ImportRefusal> m_importRefusals;
    std::string m_importText1;
    std::string m_importText2;

private:
    // Open through `fd` (a descriptor open on the file, the caller's) or,
    // with -1, by opening the path.
    HRESULT OpenThrough(const char* path, int fd);
    // Open on bytes held (CImiMemFileIo::OpenHeld), for a trial write.
    HRESULT OpenHeld(const std::string& path, std::shared_ptr<ByteBlock> bytes, const struct stat& state);
    // exiv2's image on the io's bytes, once the io is open.
    HRESULT OpenExiv();
    // exiv2 reads the blocks of its image; the read messages and the
    // damage they show, taken anew. E_IMI_NO_METADATA when exiv2 fails.
    HRESULT ReadBlocks();
    // ClearMetadata's change of exiv2's image.
    void ClearEveryBlock();
    // The write since the read is the clear of every block and nothing else.
    bool ClearsEveryBlockAlone() const;
    // Before a rebuild of a file whose picture the io left unread
    // (CImiMemFileIo::SetDeferTiffPicture): a clear that the format cannot
    // hold is refused on a copy without the picture
    // (E_IMI_WRITE_NOT_SUPPORTED, as the rebuild of the whole file refuses
    // it); otherwise the picture is read, exiv2 reads the whole file and
    // the clear is made again. E_IMI_WRITE_FAILED for any write other than
    // the clear of every block; the io's failure to read the picture.
    HRESULT SettleDeferredPicture();
    // Reopens exiv2's image on the file without the blocks to clear, where
    // SetBlocksToClear asks for it and the file allows it (else on the
    // file's own bytes, where an earlier read left it on such a view).
    void ReadWithoutBlocksToClear();
    void ReadExif();
    void ReadIptc();
    void ReadXmp();
    void ReadThumbnail();
    void AddComputedAperture();
    void CheckReadDamage();
    bool WriteExifEntries();
    void WriteIptcEntries();
    void WriteThumbnail();
    bool IsComputedAperture(const CImiMetadataEntry& entry) const;
    bool HasFlaggedEntries(TagGroupSelector selector) const;
    // Steps of the write shared by SaveToFile and SaveToDescriptor.
    bool IsOwnFile(const struct stat& target);
    // The rebuilt file: where exiv2 built it (valid until the exiv2 image
    // changes), or a repaired copy of it.
    struct CRebuilt {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        std::vector<std::uint8_t> repaired;
    };
    // The rebuilt file; with `unchanged`, only when the write changes a
    // value (else *unchanged is true and nothing is rebuilt). Its steps:
    HRESULT Rebuild(CRebuilt& rebuilt, bool* unchanged = nullptr);
    // What the steps hand on to each other (ImiImageWrite.cpp).
    struct CRebuildWork;
    // `step`'s result; exiv2's errors and others thrown become the write's
    // result (E_IMI_WRITE_NOT_SUPPORTED for a format exiv2 cannot write,
    // E_OUTOFMEMORY, else E_IMI_WRITE_FAILED), their text the error text.
    HRESULT GuardExiv(const std::function<HRESULT()>& step);
    // 1. A picture left unread settled; blocks left unread, damage read, a
    //    TIFF's directories exiv2 would not keep and a JPEG whose segments
    //    cannot be told apart refused (the last three only noted when the
    //    caller asks whether the write changes anything). Nothing changed.
    HRESULT RefuseBeforeRebuild(CRebuildWork& work);
    // 2. The file's state as exiv2 read it (CExivReadState).
    HRESULT TakeStateBefore(CRebuildWork& work);
    // 3. The flagged entries into exiv2's containers; a block the format
    //    cannot hold, or a value exiv2 cannot be given, refused.
    HRESULT GiveChangesToExiv(CRebuildWork& work);
    // 4. The refusals noted in step 1, for a write that changes a value.
    HRESULT RefuseChangedWrite(const CRebuildWork& work);
    // 5. The Iptc encoding, its empty last dataset and the Xmp packet of a
    //    TIFF kept as the file has them; m_expectedKeys noted.
    HRESULT KeepWhatExivWouldChange(const CRebuildWork& work);
    // 6. exiv2 rebuilds the file in its own memory; `rebuilt` points there.
    HRESULT RebuildInMemory(CRebuilt& rebuilt);
    // 8. The rebuilt file compared with the file read: every picture and
    //    directory of a TIFF, every datum exiv2 reads, a JPEG's picture.
    HRESULT CheckRebuilt(const CRebuilt& rebuilt, const CRebuildWork& work);
    // The bytes PrepareWrite left, or the file rebuilt now.
    HRESULT TakeOrRebuild(CRebuilt& rebuilt);
    // The blocks as the write would give them to exiv2 hold the datums of
    // `asRead`, and the thumbnail is kept; the GPS defaults the write added
    // (`defaults`, exiv2 keys) do not count.
    bool ChangesNothing(const CExivSnapshot& asRead, const std::vector<std::string>& defaults);
    HRESULT WriteToDescriptor(int fd, std::shared_ptr<const ByteBlock>* written);
    std::shared_ptr<const ByteBlock> TakeRebuiltBytes();
    // S_OK; E_IMI_WRITE_FAILED; E_IMI_WRITE_NOT_SUPPORTED for a clear of
    // the Exif that the format cannot hold (GetLastErrorText names the tag).
    HRESULT VerifyWritten(const std::uint8_t* data, long size, const CExivSnapshot& before);
    bool FinishPng(CRebuilt& rebuilt);
    void RestoreExivImage();
    void KeepXmpPacket();
    // The copies (CopyIptcToXmp and the like) and their steps: the target
    // block takes the values converted into an empty block of its kind.
    HRESULT CopyBlock(TagGroupSelector from, TagGroupSelector to);
    void CopyIntoExif(const Exiv2::ExifData& converted);
    void CopyIntoIptc(const Exiv2::IptcData& converted);
    void CopyIntoXmp(const Exiv2::XmpData& converted);
    // The file holds an XMP packet that exiv2 could not parse; `why` is the
    // toolkit's reason.
    bool XmpPacketUnreadable(std::string& why);
    // After a clear of the Xmp block of an XMP sidecar: the packet is
    // written empty. Nothing for other formats.
    void EmptySidecarPacket();
    // The file's state as exiv2 reads it: from exiv2's image while it holds
    // just what it read, else from the bytes read again; with the pictures
    // when `pictures`.
    std::unique_ptr<CExivReadState> TakeStateAsRead(bool pictures);
    // exiv2's image, for a change of its blocks. The first change after a
    // read takes the state as read first (with the pictures if the scope of
    // the write, set before the change, compares them).
    Exiv2::Image& ExivToChange();

    CImiMemFileIo m_io;
    FileLock m_writeLock;
    CImiPtr<CImiMetadata> m_metadata;
    CImiPtr<CImiThumbnail> m_thumbnail;
    std::unique_ptr<Exiv2::Image> m_exivImage;
    // exiv2's image holds what it read from m_io's bytes and nothing else:
    // no clear, copy or write has changed it since. The check after a write
    // takes the file's state from it instead of reading the bytes again.
    bool m_exivAsRead = false;
    // The state taken by the first change after the read, for the write.
    std::unique_ptr<CExivReadState> m_stateAsRead;
    CPictureMemFile m_memFile;

    // Blocks a clear or copy produced since the last read: a write keeps them.
    bool m_exifFromBlock = false;
    bool m_iptcFromBlock = false;
    // The Exif block was emptied on purpose (ClearExif, ClearMetadata).
    bool m_exifCleared = false;
    // The last rebuild was refused because the format keeps Exif tags of
    // the file that the clear removes (the IDS_EXIF_KEPT refusal).
    bool m_exifKept = false;
    // The last rebuild was refused because the rebuilt TIFF holds fewer
    // pictures (pages, reduced copies) than the file read.
    bool m_pictureDropped = false;
    // The thumbnail was set or removed by SetThumbnail since the last read.
    bool m_thumbnailSet = false;
    // ReadMetadata decodes the thumbnail.
    bool m_decodeThumbnail = true;
    // ReadMetadata builds the set.
    bool m_readSet = true;
    // SetBlocksToClear.
    bool m_clearExifOnRead = false;
    bool m_clearXmpOnRead = false;
    // exiv2's image was read from m_unreadView, the file without the
    // segments of the blocks to clear (SetBlocksToClear); a write must
    // clear them.
    bool m_blocksUnread = false;
    std::vector<std::uint8_t> m_unreadView;
    // The computed aperture added by the reader (display only), or null.
    CImiVarPtr m_computedAperture;
    std::vector<std::string> m_readMessages;
    // Directories exiv2 could not read and would not write back.
    std::vector<std::string> m_readDamage;
    // What the writes since the last read changed and wrote.
    std::unique_ptr<CExivWriteRecord> m_write;
    // The file rebuilt and checked by PrepareWrite, for the next write.
    std::unique_ptr<CRebuilt> m_prepared;
    // Exif and Iptc keys the rebuilt file must hold, sorted, each once.
    std::vector<std::string> m_expectedKeys;
    // GetLastErrorText.
    std::string m_lastErrorText;
};

} // namespace ZEVUza
