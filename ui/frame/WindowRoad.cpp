#include "ui/frame/WindowRoad.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>

#include "platform/DisplayCheck.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "ui/frame/MainFrame.h"
#include "ui/widgets/Pictures.h"
#include "resources/language/WindowLanguage.h"

namespace {

constexpr int kWindowFailed = 1;

// The window's failure as batch results are reported: the text, and the
// reason after it when one is known.
void ReportNoWindow(const std::string& reason = {})
{
    const std::string text =
        "\n" + LoadResString(ResId::IDS_MAIN_WINDOW_FAILED) + (reason.empty() ? "" : " " + reason) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

QtMessageHandler g_previousHandler = nullptr;

// While the application object is made, a fatal message means the window
// system cannot be reached (no server at the named display, no platform
// plugin): that is the window's failure, not a crash.
void StartUpMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        const QByteArray text = message.toLocal8Bit();
        std::fprintf(stderr, "%s\n", text.constData());
        ReportNoWindow();
        std::_Exit(kWindowFailed);
    }
    if (g_previousHandler != nullptr) {
        g_previousHandler(type, context, message);
    }
}

} // namespace

bool DisplayNamed()
{
    return DisplayCheck::Named();
}

int RunWindowMode(int& argc, char** argv)
{
    if (!DisplayNamed()) {
        ReportNoWindow(LoadResString(ResId::IDS_NO_DISPLAY));
        return kWindowFailed;
    }
    g_previousHandler = qInstallMessageHandler(StartUpMessageHandler);
    QApplication application(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    // The application object took the user's locale for everything; numbers
    // in texts stay in the C form.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Zandrel"));
    QApplication::setWindowIcon(Pictures::Icon(ResId::IDR_MAINFRAME));
    InstallWindowLanguage();

    CMainFrame frame;
    frame.show();
    return QApplication::exec();
}
