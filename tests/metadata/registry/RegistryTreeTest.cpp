// The registry's tree operations on a small hand-built registry: lookups by
// path, column name, ids and key, the key and path texts, and the iterator.
#include "metadata/TagsRegistry.h"
#include "platform/HResult.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEVUza {
namespace {

class SmallRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        CTagsRegistryServer& s = server;
        // Building starts at the root; each AddContainer result is pushed so later adds go inside
        // it.
        s.SetCurrentContainer(s.FindNodeByPath("/"));
        s.PushContainer(s.AddContainer(1, "File", "File"));
        s.PushContainer(s.AddContainer(1, "Main", "File main info"));
        s.AddTag(5, "FileSize", 4, tfReadOnly, 0, 0, nullptr);
        s.PopContainer();
        s.PopContainer();
        s.PushContainer(s.AddContainer(2, "Exif", "EXIF metadata"));
        s.PushContainer(s.AddContainer(1, "Image", nullptr));
        make = s.AddTag(0x10f, "Make", 2, 0, 0, 0, "The manufacturer");
        // The trailing blank is part of the name: path lookup must give it exactly, and the same
        // path without it finds nothing.
        s.AddTag(0x103, "NEFCompression ", 3, 0, 0, 0, nullptr);
        orientation = s.AddEnumTag(0x112, "Orientation", 3, 0, 1, 1, nullptr);
        orientation->AddItem(1, "top, left");
        // Two items share the value 2; lookup by value returns the later one while iteration keeps
        // both.
        orientation->AddItem(2, "first");
        orientation->AddItem(2, "second");
        s.PopContainer();
        // Photo stays empty, for the empty-iterator test.
        s.PushContainer(s.AddContainer(5, "Photo", nullptr));
        s.PopContainer();
        s.PushContainer(s.AddContainer(3, "Dup", nullptr));
        // Same name under different ids: a path reaches only the later one, a key reaches each.
        firstDup = s.AddTag(1, "Same", 3, 0, 0, 0, nullptr);
        secondDup = s.AddTag(2, "Same", 3, 0, 0, 0, nullptr);
        s.PopContainer();
        s.PopContainer();
    }

    CTagsRegistryServer server;
    CTagsRegNodeTag* make = nullptr;
    CTagsRegNodeEnum* orientation = nullptr;
    CTagsRegNodeTag* firstDup = nullptr;
    CTagsRegNodeTag* secondDup = nullptr;
};

TEST_F(SmallRegistry, BuildingLeavesTheRootCurrent)
{
    // After the balanced pushes and pops only the root is left on the container stack.
    EXPECT_EQ(server.GetContainerDepth(), 1u);
    EXPECT_EQ(server.GetCurrentContainer(), server.GetRoot());
    EXPECT_EQ(CTagsRegistryServer::GetServer(), &server);
}

TEST_F(SmallRegistry, PathsThatFindTheSameNode)
{
    // A path may name components by name, by hex id or by decimal id (271 is 0x10f); the
    // underscore form is the column name, with underscores for slashes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/Exif/Image/Make", "Make"},
        {"_Exif_Image_Make", "Make"},
        {"/0x2/0x1/0x10f", "Make"},
        {"/2/1/271", "Make"},
        {"/Exif/Image/Make/Extra", "Make"}, // a component after a tag is ignored
        {"//Exif//Image//", "Image"},       // doubled and trailing separators
        {"/Exif/Image/..", "Exif"},
        {"/Exif/Image/./Make", "Make"},
        {"/Exif/Image/NEFCompression ", "NEFCompression "},
    };
    for (const auto& [path, name] : cases) {
        CTagsRegNode* node = path[0] == '_' ? server.FindNodeByColumnName(path) : server.FindNodeByPath(path);
        ASSERT_NE(node, nullptr) << path;
        EXPECT_EQ(std::string(node->GetName()), name) << path;
    }
    // Names match case-sensitively, ".." cannot climb above the root, and an empty path gives null
    // instead of throwing.
    for (const char* missing : {"/exif/image/make", "/..", "/Exif/Image/NEFCompression", "", "/Exif/9/1"}) {
        EXPECT_EQ(server.FindNodeByPath(missing), nullptr) << missing;
    }
}

TEST_F(SmallRegistry, KeysOfTagsGroupsAndFamilies)
{
    // Family 2, group 1 and tag 0x10f give 0x0201010F; a group key is family and group alone, a
    // family key the family alone, a missing path 0, and the root all ones.
    EXPECT_EQ(server.GetTagKey("/Exif/Image/Make"), 0x0201010Fu);
    EXPECT_EQ(server.GetTagKey("_Exif_Image_Make"), 0x0201010Fu);
    EXPECT_EQ(server.GetTagKey("/2/1/271"), 0x0201010Fu);
    EXPECT_EQ(server.GetTagKey("/File/Main/FileSize"), 0x01010005u);
    EXPECT_EQ(server.GetTagKey("/Exif/Image"), 0x0201u);
    EXPECT_EQ(server.GetTagKey("/Exif"), 2u);
    EXPECT_EQ(server.GetTagKey("/Nothing/Here"), 0u);
    EXPECT_EQ(server.GetTagKey("/"), static_cast<TagKey>(-1));

    EXPECT_EQ(CTagsRegistryServer::GetNodeKey(make), 0x0201010Fu);
    EXPECT_EQ(server.FindNodeByKey(2), server.FindNodeByPath("/Exif"));
    EXPECT_EQ(server.FindNodeByKey(0x0201), server.FindNodeByPath("/Exif/Image"));
    EXPECT_EQ(server.FindNodeByKey(0x0201010F), make);
    // Containers report type 0, and an unknown key reports flags 0.
    EXPECT_EQ(server.GetTagType(0x0201), 0);
    EXPECT_EQ(server.GetTagType(0x0201010F), 2);
    EXPECT_EQ(server.GetTagFlags(0x01010005), tfReadOnly);
    EXPECT_EQ(server.GetTagFlags(0x0201FFFF), 0);

    // Paths and column names are rebuilt from the names of the node and its ancestors.
    EXPECT_EQ(CTagsRegistryServer::GetNodePath(make), "/Exif/Image/Make");
    EXPECT_EQ(CTagsRegistryServer::GetNodeColumnName(make), "_Exif_Image_Make");
    EXPECT_EQ(CTagsRegistryServer::GetNodePath(make->GetParent()), "/Exif/Image");
    EXPECT_EQ(CTagsRegistryServer::GetNodePath(server.FindNodeByKey(2)), "/Exif");
}

TEST_F(SmallRegistry, NamesGivenTwiceKeepBothNodes)
{
    EXPECT_EQ(server.FindNodeByPath("/Exif/Dup/Same"), secondDup);
    EXPECT_EQ(server.FindNodeByKey(0x02030001), firstDup);
    EXPECT_EQ(CTagsRegistryServer::GetNodeKey(firstDup), 0x02030001u);

    std::vector<CTagsRegNode*> walked;
    // The class filter keeps only tags, so the Dup container is not yielded and the two Same tags
    // follow in registration order.
    CTagsRegNodeIterator it(server.FindNodeByPath("/Exif/Dup"), &CTagsRegNodeTag::s_classInfo);
    for (CTagsRegNode* n = it.GetNode(); n != nullptr; n = it.Next()) {
        walked.push_back(n);
    }
    EXPECT_EQ(walked, (std::vector<CTagsRegNode*>{firstDup, secondDup}));
}

TEST_F(SmallRegistry, IteratorWalksDepthFirstInRegistrationOrder)
{
    std::vector<std::string> names;
    // The start node itself is not yielded: the expected list begins below the root.
    CTagsRegNodeIterator it(server.GetRoot(), &CTagsRegNode::s_classInfo);
    for (CTagsRegNode* n = it.GetNode(); n != nullptr; n = it.Next()) {
        names.push_back(CTagsRegistryServer::GetNodePath(n));
    }
    const std::vector<std::string> expected = {
        "/File",
        "/File/Main",
        "/File/Main/FileSize",
        "/Exif",
        "/Exif/Image",
        "/Exif/Image/Make",
        "/Exif/Image/NEFCompression ",
        "/Exif/Image/Orientation",
        "/Exif/Photo",
        "/Exif/Dup",
        "/Exif/Dup/Same",
        "/Exif/Dup/Same",
    };
    EXPECT_EQ(names, expected);

    std::vector<std::string> tags;
    CTagsRegNodeIterator tagIt(server.FindNodeByPath("/Exif"), &CTagsRegNodeTag::s_classInfo);
    for (CTagsRegNode* n = tagIt.GetNode(); n != nullptr; n = tagIt.Next()) {
        tags.push_back(n->GetName());
    }
    EXPECT_EQ(tags, (std::vector<std::string>{"Make", "NEFCompression ", "Orientation", "Same", "Same"}));
}

TEST_F(SmallRegistry, IteratorOnAnEmptyGroupYieldsNothing)
{
    CTagsRegNodeIterator it(server.FindNodeByPath("/Exif/Photo"), &CTagsRegNode::s_classInfo);
    // With no child the iterator has no current node, so GetNode throws, while Next keeps
    // returning null.
    EXPECT_THROW(it.GetNode(), HResultException);
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(it.Next(), nullptr);
}

TEST_F(SmallRegistry, EnumerationItemsKeepOrderAndTheLaterDuplicateWins)
{
    ASSERT_NE(orientation->FindItemText(2), nullptr);
    EXPECT_EQ(*orientation->FindItemText(2), "second");
    EXPECT_EQ(orientation->FindItemText(9), nullptr);
    std::vector<std::string> texts;
    // Position 0 marks the end, and GetNextItem advances pos in place.
    for (auto pos = orientation->GetHeadItemPosition(); pos != 0; orientation->GetNextItem(pos)) {
        texts.push_back(orientation->GetItemText(pos));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"top, left", "first", "second"}));
    EXPECT_THROW(orientation->GetItemText(0), HResultException);
}

TEST_F(SmallRegistry, TextsOfKnownAndUnknownKeys)
{
    // The title falls back to the name until SetTitle gives one.
    EXPECT_EQ(server.GetTagName(0x0201010F), "Make");
    EXPECT_EQ(server.GetTagTitle(0x0201010F), "Make");
    make->SetTitle("Camera maker");
    EXPECT_EQ(server.GetTagTitle(0x0201010F), "Camera maker");
    EXPECT_EQ(server.GetTagDescription(0x0201010F), "The manufacturer");
    // An unregistered family-4 key gets a fixed text and counts as known; any other unknown key
    // gets its hex key in the text and counts as unknown.
    EXPECT_EQ(server.GetTagTitle(0x04010063), "XMP_UNKOWN_TAG");
    EXPECT_EQ(server.GetTagTitle(0x09010001), "Unknown tag [09010001]");
    EXPECT_EQ(server.GetTagName(0x03020019), "Keywords"); // exiv2's dataset table
    EXPECT_TRUE(server.IsKnownTag(0x04010063));
    EXPECT_FALSE(server.IsKnownTag(0x09010001));
    EXPECT_FALSE(server.IsKnownTag(0x0302FFFE)); // named only by its number
}

TEST_F(SmallRegistry, ExifTextsOfUnregisteredTagsComeFromExiv2ByGroupName)
{
    // Binding group 5 to the exiv2 group "Photo" lets the unregistered tag 0x829A take exiv2's
    // name; group 0x63 has no binding, so its key stays unknown.
    server.RegisterExifGroupName(5, "Photo");
    EXPECT_EQ(server.GetTagName(0x0205829A), "ExposureTime");
    EXPECT_TRUE(server.IsKnownTag(0x0205829A));
    EXPECT_EQ(server.GetExifGroupId("Photo"), 5);
    EXPECT_EQ(server.GetExifGroupId("NoSuchGroup"), -1);
    EXPECT_EQ(server.GetTagName(0x02630001), "Unknown tag [02630001]"); // a group exiv2 is not told of
}

TEST(RegistryServer, MisuseRaisesEFail)
{
    CTagsRegistryServer server;
    // A fresh server holds the root, so the first pop succeeds and empties the stack; the second
    // pop then throws, and so does AddTag, which has no container to add to.
    server.PopContainer();
    EXPECT_THROW(server.PopContainer(), HResultException);
    EXPECT_THROW(server.AddTag(1, "x", 2, 0, 0, 0, nullptr), HResultException);
    // A path must begin at the root; only the relative form throws.
    EXPECT_THROW(server.FindNodeByPath("relative"), HResultException);
    EXPECT_NE(server.FindNodeByPath("/"), nullptr);
}

TEST(TagRules, WhatIsExportedAndWhatIsWritten)
{
    // A system flag bars both export and writing, while read-only bars writing alone.
    const struct {
        const char* name;
        int flags;
        bool exportable;
        bool writable;
    } rows[] = {
        {"plain", 0, true, true},
        {"repeatable", tfRepeatable, true, true},
        {"read-only", tfReadOnly, true, false},
        {"system", tfSystem, false, false},
        {"read-only system", tfReadOnly | tfSystem, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The tag is built on its own, outside any server, so the two answers depend on its flags
        // only.
        const CTagsRegNodeTag tag(1, "Tag", 2, row.flags, 0, 0, nullptr);
        EXPECT_EQ(tag.IsExportable(), row.exportable);
        EXPECT_EQ(tag.IsWritable(), row.writable);
    }
}

} // namespace
} // namespace ZEVUza
