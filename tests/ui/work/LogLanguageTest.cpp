// The progress log in the window's language: a system error that ends a
// file's rewrite is told in the program's Russian text, not the C library's.
#include <cerrno>
#include <cstring>

#include "WorkTestSupport.h"
#include "platform/FsUtil.h"
#include "platform/SafeReplace.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "resources/language/WindowLanguage.h"

using namespace worktest;

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class WindowLanguage : public WorkTest {};

TEST_F(WindowLanguage, SystemErrorsOfARewriteAreRussianInTheLog)
{
    InstallWindowLanguage();
    const struct {
        int err;
        unsigned text;
    } cases[] = {
        {EACCES, ResId::IDS_ERRNO_EACCES}, {EPERM, ResId::IDS_ERRNO_EPERM}, {ENOSPC, ResId::IDS_ERRNO_ENOSPC},
        {EROFS, ResId::IDS_ERRNO_EROFS},   {EFBIG, ResId::IDS_ERRNO_EFBIG}, {EIO, ResId::IDS_ERRNO_EIO},
    };
    const std::string dir = guitest::ScratchDir("log-language");
    MakePhoto(dir + "/a.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        Open(dir);
        const int err = c.err;
        frame->SetRewriteFaultHook(
            [err](SafeReplace::Step step) { return step == SafeReplace::Step::Write ? HResultFromErrno(err) : S_OK; });
        Select({0}, 0);
        ASSERT_TRUE(Run([&] { frame->OnCopyExifToXmp(); }));
        const std::string log = Log();
        const std::string russian = LoadResString(c.text);
        ASSERT_FALSE(russian.empty());
        EXPECT_TRUE(Contains(log, " ... Неудача ")) << log;
        EXPECT_TRUE(Contains(log, russian)) << log;
        // The C library's English text is nowhere.
        EXPECT_FALSE(Contains(log, std::string(strerror(c.err)))) << log;
        frame->close();
        frame.reset();
    }
}

} // namespace
