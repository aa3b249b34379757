// Item-id lists over file-system paths.
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/ItemIdList.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolders.h"

using testsupport::WriteFile;
using ScratchFolder = testsupport::TempFolder;

namespace {

// Takes ownership of a list returned by a raw Pidl function through Attach, so each raw result
// gets an owner as soon as it is made.
CItemIDList Owned(LPITEMIDLIST list)
{
    CItemIDList owner;
    owner.Attach(list);
    return owner;
}

// Reads the names by index from 0 to PidlCount - 1. A null list gives an empty vector, because
// PidlCount(nullptr) is 0.
std::vector<std::string> Names(LPCITEMIDLIST list)
{
    std::vector<std::string> names;
    for (int i = 0; i < PidlCount(list); ++i) {
        names.push_back(PidlItemName(list, i));
    }
    return names;
}

// Builds home/ann/a.jpg by two concatenations. The owners a, b and ab go away on return, so the
// result must be a block of its own and must not point into theirs.
CItemIDList ThreeItems()
{
    CItemIDList a = Owned(PidlFromName("home"));
    CItemIDList b = Owned(PidlFromName("ann"));
    CItemIDList c = Owned(PidlFromName("a.jpg"));
    CItemIDList ab = Owned(PidlConcat(a, b));
    return Owned(PidlConcat(ab, c));
}

TEST(ItemIdList, CountCopyAndConcat)
{
    EXPECT_EQ(PidlCount(nullptr), 0);
    CItemIDList root = Owned(PidlAlloc(2)); // the root's empty list
    EXPECT_EQ(PidlCount(root), 0);
    // The empty list is only its 2-byte terminator.
    EXPECT_EQ(PidlSize(root), 2u);

    const CItemIDList three = ThreeItems();
    EXPECT_EQ(Names(three), (std::vector<std::string>{"home", "ann", "a.jpg"}));
    // Each item costs its name length plus 2 bytes: "home" 4+2 = 6, "ann" 3+2 = 5 and "a.jpg" 5+2
    // = 7. Together with the 2-byte terminator that makes 20.
    EXPECT_EQ(PidlSize(three), 2u + 6u + 5u + 7u);

    const CItemIDList last = Owned(PidlCopyItem(three, 2));
    EXPECT_EQ(Names(last), (std::vector<std::string>{"a.jpg"}));
    // An index outside 0..count-1, negative included, or a null list gives null rather than an
    // item.
    EXPECT_EQ(PidlCopyItem(three, 3), nullptr);
    EXPECT_EQ(PidlCopyItem(three, -1), nullptr);
    EXPECT_EQ(PidlCopyItem(nullptr, 0), nullptr);

    // The two sides of PidlConcat differ: a null head counts as the empty list, but a null tail
    // makes the whole result null.
    EXPECT_EQ(Names(Owned(PidlConcat(nullptr, three))), Names(three));
    EXPECT_EQ(PidlConcat(three, nullptr), nullptr);
    EXPECT_EQ(Names(Owned(PidlConcat(root, last))), (std::vector<std::string>{"a.jpg"}));
    EXPECT_EQ(PidlClone(nullptr), nullptr);

    // An item names one path component, so an empty name and a name with '/' are refused.
    EXPECT_EQ(PidlFromName(""), nullptr);
    EXPECT_EQ(PidlFromName("a/b"), nullptr);
    // A Linux name is at most 255 bytes; an item holds far more.
    const std::string longName(4000, 'x');
    // The 4000-byte name comes back whole from a one-item list.
    EXPECT_EQ(PidlItemName(Owned(PidlFromName(longName)), 0), longName);
}

TEST(ItemIdList, OwnerAssignment)
{
    CItemIDList list = ThreeItems();
    // Three items afterwards show that the held list was read before the old block was given up.
    list = list.Get(); // the held list itself: a clone is kept
    EXPECT_EQ(PidlCount(list), 3);
    // The cast selects the LPCITEMIDLIST assignment; assigning null leaves the owner empty.
    list = static_cast<LPCITEMIDLIST>(nullptr);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(list.Set(ThreeItems()));
    EXPECT_EQ(PidlCount(list), 3);

    const CItemIDList copy = list; // a copy owns its own block
    list = static_cast<LPCITEMIDLIST>(nullptr);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"home", "ann", "a.jpg"}));

    // GetItem returns an owner of a one-item copy. An index past the end, or an empty owner, gives
    // an empty owner.
    EXPECT_EQ(Names(copy.GetItem(1)), (std::vector<std::string>{"ann"}));
    EXPECT_TRUE(copy.GetItem(3).IsEmpty());
    EXPECT_TRUE(list.GetItem(0).IsEmpty());
}

TEST(ItemIdList, PathsAndDisplayNames)
{
    ScratchFolder scratch;
    const std::string folder = scratch / "my photos";
    std::filesystem::create_directories(folder + "/sub");
    WriteFile(folder + "/a.jpg", "a");
    std::filesystem::create_symlink(folder + "/sub", scratch / "link");

    LPITEMIDLIST raw = nullptr;
    // The "/./" in the path is dropped from the list, as the FORPARSING name below shows.
    ASSERT_EQ(PathToPidl(&raw, folder + "/./a.jpg"), S_OK);
    const CItemIDList absolute = Owned(raw);
    std::string name;
    // With "/" as the parent, FORPARSING gives the whole path and NORMAL gives only the last
    // item's name.
    ASSERT_TRUE(GetDisplayName("/", absolute, SHGDN_FORPARSING, name));
    EXPECT_EQ(name, folder + "/a.jpg");
    ASSERT_TRUE(GetDisplayName("/", absolute, SHGDN_NORMAL, name));
    EXPECT_EQ(name, "a.jpg");

    // ".." after a link goes where the kernel goes: the link's target's parent.
    ASSERT_EQ(PathToPidl(&raw, scratch / "link/../a.jpg"), S_OK);
    const CItemIDList throughLink = Owned(raw);
    ASSERT_TRUE(GetDisplayName("/", throughLink, SHGDN_FORPARSING, name));
    // realpath resolves links in the scratch folder's own path too, so the comparison does not
    // depend on where that folder lies.
    char* resolved = ::realpath((folder + "/a.jpg").c_str(), nullptr);
    EXPECT_EQ(name, resolved);
    std::free(resolved);

    // A path that does not exist maps errno to its HRESULT and leaves raw null.
    EXPECT_EQ(PathToPidl(&raw, folder + "/none.jpg"), HResultFromErrno(ENOENT));
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(PathToPidl(&raw, ""), E_INVALIDARG);

    // "/" is the empty list, and its FORPARSING name is "/" itself.
    ASSERT_EQ(PathToPidl(&raw, "/"), S_OK);
    const CItemIDList root = Owned(raw);
    EXPECT_EQ(PidlCount(root), 0);
    ASSERT_TRUE(GetDisplayName("/", root, SHGDN_FORPARSING, name));
    EXPECT_EQ(name, "/");

    const CItemIDList child = Owned(PidlFromName("a.jpg"));
    // For a folder parent, FORPARSING is folder + "/" + name, while INFOLDER is the bare name.
    ASSERT_TRUE(GetDisplayName(folder, child, SHGDN_FORPARSING, name));
    EXPECT_EQ(name, folder + "/a.jpg");
    ASSERT_TRUE(GetDisplayName(folder, child, SHGDN_INFOLDER, name));
    EXPECT_EQ(name, "a.jpg");
    // A null list and an unknown flag value both make GetDisplayName return false.
    EXPECT_FALSE(GetDisplayName(folder, nullptr, SHGDN_NORMAL, name));
    EXPECT_FALSE(GetDisplayName(folder, child, 0x4000, name));

    // GetAbsolutePidl gives the same items as PathToPidl of the full path. A child that does not
    // exist on disk yields null.
    const CItemIDList viaFolder = Owned(GetAbsolutePidl(folder, child));
    EXPECT_EQ(Names(viaFolder), Names(absolute));
    const CItemIDList none = Owned(PidlFromName("none.jpg"));
    EXPECT_EQ(GetAbsolutePidl(folder, none), nullptr);

    // A display name has no length limit.
    const std::string longName = std::string(250, 'n') + ".tiff";
    // 250 + 5 = 255 bytes, the most a Linux name holds, placed under a 200-byte folder name.
    const std::string longFolder = folder + "/" + std::string(200, 'd');
    std::filesystem::create_directory(longFolder);
    WriteFile(longFolder + "/" + longName, "x");
    ASSERT_TRUE(GetDisplayName(longFolder, Owned(PidlFromName(longName)), SHGDN_FORPARSING, name));
    EXPECT_EQ(name, longFolder + "/" + longName);
}

TEST(ItemIdList, RelativePathIsTakenFromTheCurrentFolder)
{
    ScratchFolder scratch;
    WriteFile(scratch / "a.jpg", "a");
    // The current folder is put back before any assertion can stop the test, so later tests never
    // run inside the scratch folder.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(scratch.Path());
    LPITEMIDLIST raw = nullptr;
    const HRESULT hr = PathToPidl(&raw, "a.jpg");
    std::filesystem::current_path(before);
    ASSERT_EQ(hr, S_OK);
    std::string name;
    ASSERT_TRUE(GetDisplayName("/", Owned(raw), SHGDN_FORPARSING, name));
    // Compared against canonical, because the relative name is resolved from the kernel's current
    // folder.
    EXPECT_EQ(std::filesystem::path(name), std::filesystem::canonical(scratch / "a.jpg"));
}

TEST(ItemIdList, FolderListing)
{
    ScratchFolder scratch;
    // Names that differ only in case, a hidden name and a non-image extension, alongside a FIFO, a
    // folder, a link to a file and a dangling link.
    for (const char* name : {"b.jpg", "A.jpg", "a.jpg", "x.tiff", "x.tif", ".h.jpg", "z.bmp"}) {
        WriteFile(scratch / name, name);
    }
    ASSERT_EQ(::mkfifo((scratch / "f.jpg").c_str(), 0600), 0);
    std::filesystem::create_directory(scratch / "d.jpg");
    std::filesystem::create_symlink(scratch / "b.jpg", scratch / "l.jpg");
    std::filesystem::create_symlink(scratch / "gone", scratch / "m.jpg");

    std::vector<CItemIDList> items;
    ASSERT_EQ(EnumFolderFiles(scratch.Path(), items), S_OK);
    std::vector<std::string> names;
    for (const CItemIDList& item : items) {
        names.push_back(PidlItemName(item, 0));
    }
    // Only regular files and links to them are kept; the hidden file, FIFO, folder and dangling
    // link are dropped. Sorting is byte-wise: 'A' (0x41) comes before 'a', and "x.tif" comes
    // before "x.tiff" as its prefix.
    EXPECT_EQ(names, (std::vector<std::string>{"A.jpg", "a.jpg", "b.jpg", "l.jpg", "x.tif", "x.tiff", "z.bmp"}));

    // The vector still holds the last listing, so this also shows that a failure clears it. A path
    // that is a file gives ENOTDIR.
    EXPECT_EQ(EnumFolderFiles(scratch / "none", items), HResultFromErrno(ENOENT));
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(EnumFolderFiles(scratch / "a.jpg", items), HResultFromErrno(ENOTDIR));
}

} // namespace
