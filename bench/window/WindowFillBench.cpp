// Fills the main window's file list from one folder and prints, on one line
// of "key=value" pairs:
//   files        rows in the list at the end
//   fill_s       from showing the window (the folder is the start folder) to
//                the reader's end ("Готово " in the status bar)
//   start_s      from showing the window to the reader's start (its status
//                text: the folder listed, the tree filled before)
//   first_s      from showing the window to the first row in the list
//   menu_ms      the longest time a menu took from being asked to open to
//                its first paint, asked every half second during the fill
//   stall_ms     the longest the event loop did not answer a 10 ms timer
//                during the fill (its lateness)
//   peak_mb      the process's peak resident memory (getrusage), MiB
//
//   window_fill_bench <folder>       (QT_QPA_PLATFORM=offscreen, or a display)
//
// The settings live under HOME: run it with a HOME of its own.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "ui/folders/FileListView.h"
#include "ui/frame/MainFrame.h"
#include "resources/language/WindowLanguage.h"

namespace {

// Notes when a menu first paints after it was asked to open.
class PaintWatch final : public QObject {
public:
    QElapsedTimer asked;
    bool waiting = false;
    qint64 longest = -1;
    int opened = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (waiting && event->type() == QEvent::Paint) {
            waiting = false;
            longest = std::max(longest, asked.elapsed());
            ++opened;
            // Closed once this paint is through.
            QTimer::singleShot(0, static_cast<QWidget*>(watched), &QWidget::close);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_fill_bench <folder>\n");
        return 2;
    }
    QApplication application(argc, argv);
    InstallWindowLanguage();
    CMainFrame frame;
    frame.Settings().startFolder = argv[1];
    frame.resize(1200, 800);

    QElapsedTimer clock;
    qint64 start = -1;
    qint64 first = -1;
    qint64 done = -1;
    qint64 stall = 0;
    qint64 lastTick = 0;
    PaintWatch watch;
    QMenu* menu = frame.menuBar()->actions().constFirst()->menu();
    menu->installEventFilter(&watch);

    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (done < 0) {
            stall = std::max(stall, now - lastTick - 10);
        }
        lastTick = now;
        if (start < 0 && !frame.StatusPane(0)->text().isEmpty()) {
            start = now;
        }
        CFileListView* list = frame.FileList();
        if (first < 0 && list->Model()->rowCount() > 0) {
            first = now;
        }
        if (done < 0 && frame.StatusPane(0)->text() == QString::fromUtf8("Готово ")
            && !frame.FolderReader().IsRunning()) {
            done = now;
            QTimer::singleShot(200, &application, &QApplication::quit);
        }
    });
    QTimer menus;
    menus.setInterval(500);
    QObject::connect(&menus, &QTimer::timeout, [&] {
        if (done >= 0 || watch.waiting) {
            return;
        }
        watch.waiting = true;
        watch.asked.start();
        menu->popup(frame.mapToGlobal(QPoint(20, 20)));
    });

    clock.start();
    frame.show();
    tick.start();
    menus.start();
    QApplication::exec();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("files=%d fill_s=%.3f start_s=%.3f first_s=%.3f menu_ms=%lld menus=%d stall_ms=%lld peak_mb=%.1f\n",
                frame.FileList()->Model()->rowCount(), done / 1000.0, start / 1000.0, first / 1000.0,
                static_cast<long long>(watch.longest), watch.opened, static_cast<long long>(stall),
                usage.ru_maxrss / 1024.0);
    frame.close();
    return 0;
}
