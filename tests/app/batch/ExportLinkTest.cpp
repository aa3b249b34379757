// Exports named after the image (<image>.xml, .txt, .xls) where a symbolic
// link already has that name: the new export takes the link's place, and the
// file the link named (outside the folder) is not written. The same for the
// one-image exports of the metadata library that the window mode uses.
#include "BatchTestSupport.h"

#include "dictionary/StandardRegistry.h"
#include "metadata/ImiImage.h"
#include "platform/FsUtil.h"

using namespace cmdtest;

namespace {

class ExportLink : public ProgramTest {
protected:
    // A link at `at` to a file outside the work folder; its content.
    std::string PlantLink(const std::string& at)
    {
        const std::string victim = root + "/outside/victim-" + FsUtil::BaseName(at);
        std::filesystem::create_directories(root + "/outside");
        WriteFile(victim, "not yours to write");
        EXPECT_EQ(::symlink(victim.c_str(), at.c_str()), 0);
        return victim;
    }

    void ExpectExportInPlaceOfTheLink(const std::string& target, const std::string& victim, const std::string& starts)
    {
        EXPECT_EQ(ReadFile(victim), "not yours to write") << "written through the link";
        struct stat st {};
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << target << " is still a link";
        EXPECT_EQ(ReadFile(target).substr(0, starts.size()), starts) << target;
        EXPECT_TRUE(fstest::ImiFiles(work).empty());
    }
};

struct ExportCase {
    const char* command;
    const char* extension;
    std::string starts; // the first bytes of the export
};
const ExportCase kExports[] = {
    {"ExportXML", ".xml", std::string("\xFF\xFE<\0?\0x\0m\0l\0", 12)},
    {"ExportCSV", ".txt", "\"/"},
    {"ExportExcel", ".xls", "\xD0\xCF\x11\xE0"},
};

TEST_F(ExportLink, BatchExportsReplaceALinkAtTheirName)
{
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    const std::string bytes = ReadFile(image);
    for (const ExportCase& e : kExports) {
        SCOPED_TRACE(e.command);
        const std::string target = image + e.extension;
        const std::string victim = PlantLink(target);
        const Outcome r = Run({image, e.command});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        ExpectExportInPlaceOfTheLink(target, victim, e.starts);
        EXPECT_EQ(ReadFile(image), bytes);
    }
}

TEST_F(ExportLink, LibraryExportsReplaceALinkAtTheirName)
{
    ZEVUza::CTagsRegistryServer* server = nullptr;
    ZEVUza::CreateStandardRegistry(server);
    const std::string image = Copy("commands/keywords.jpg", "img.jpg");
    ZEVUza::CImiPtr<ZEVUza::CImiImage> opened = new ZEVUza::CImiImage;
    ASSERT_EQ(opened->Open(image.c_str()), S_OK);
    ASSERT_EQ(opened->ReadMetadata(), S_OK);
    for (const ExportCase& e : kExports) {
        SCOPED_TRACE(e.extension);
        const std::string target = image + e.extension;
        ::unlink(target.c_str());
        const std::string victim = PlantLink(target);
        const std::string extension = e.extension;
        const HRESULT hr = extension == ".xml"   ? opened->ExportXmlFile(target.c_str())
                           : extension == ".txt" ? opened->ExportTextFile(target.c_str())
                                                 : opened->ExportExcelFile(target.c_str(), false);
        EXPECT_EQ(hr, S_OK) << opened->GetExchangeMessage();
        ExpectExportInPlaceOfTheLink(target, victim, e.starts);
    }
    opened->Close();
    opened = nullptr;
    ZEVUza::DestroyStandardRegistry(server);
}

} // namespace
