/*
 * FileUrlCatcher takes over the desktop's "file" URL handler while it lives, HelpPage builds a
 * help path beside the test program, and ShownFrame shows and activates a frame with recording
 * seams.
 */
#include "FrameTestSupport.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTest>

namespace frametest {

FileUrlCatcher::FileUrlCatcher()
{
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
}

FileUrlCatcher::~FileUrlCatcher()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

QString HelpPage(unsigned topic)
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/help/%1.htm").arg(topic);
}

ShownFrame::ShownFrame() : frame(std::make_unique<CMainFrame>(&prompts, &dialogs))
{
    frame->resize(800, 600);
    frame->show();
    frame->activateWindow();
    (void)QTest::qWaitForWindowActive(frame.get());
    QCoreApplication::processEvents();
}

ShownFrame::~ShownFrame()
{
    // The frame is closed before reset, so its close handling runs while prompts and dialogs still
    // exist.
    frame->close();
    frame.reset();
}

} // namespace frametest
