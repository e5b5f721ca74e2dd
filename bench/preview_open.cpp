// How long the grid preview of one picture takes to open in the window program, and how much memory the whole
// process peaks at meanwhile. The real window is made (on a settings file of its own in a temporary folder),
// the picture is put in the job list and selected, and Space is pressed on the list, as a user would.
//
//   preview_open PICTURE [ROWS COLS]
//
// Prints the time until the grid is drawn (the picture's size is known), until the whole picture has been
// decoded and drawn, the DCT scale it was decoded at, and the peak resident size of the process (VmHWM) before
// and after. Exit status 0 when the picture is complete within 1 s and the peak stays under 150 MB.
#include "app/application.h"
#include "app/mainwindow.h"
#include "app/previewcanvas.h"
#include "app/previewwindow.h"
#include "services/settingsstore.h"
#include "engine/run/gridplan.h"
#include "engine/preview/previewdecoder.h"
#include "joblist/joblistview.h"
#include "platform/qtdialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

using namespace tessarine;

namespace {

// The process's peak resident size so far, in MB.
double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: preview_open PICTURE [ROWS COLS]\n");
        return 2;
    }
    QApplication qapp(argc, argv);
    const QString picture = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir home;
    SettingsStore settings(home.filePath(QStringLiteral("Veldmark.ini")));
    QtDialogs dialogs;
    Application app(settings, dialogs);
    app.start();
    const Form1Controls& ui = app.window().ui();
    if (argc == 4) {
        ui.txtRows->setText(QString::fromLocal8Bit(argv[2]));
        ui.txtCols->setText(QString::fromLocal8Bit(argv[3]));
    }
    ui.ListView1->appendEntry(picture);
    ui.ListView1->selectPosition(1);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const double before = peakResidentMb();

    PreviewWindow& preview = app.preview();
    QElapsedTimer clock;
    clock.start();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(ui.ListView1, &space);
    qint64 gridAt = -1;
    while (preview.isLoading() && clock.elapsed() < 60000) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (gridAt < 0 && preview.plan()) {
            preview.canvas()->repaint();
            gridAt = clock.elapsed();
        }
    }
    preview.canvas()->repaint();
    const qint64 doneAt = clock.elapsed();
    const double after = peakResidentMb();

    const bool complete = preview.statusText().indexOf(QStringLiteral("Cannot preview")) < 0 && preview.plan();
    std::printf("picture: %s\n", qPrintable(picture));
    std::printf("status line: %s\n", qPrintable(preview.statusText()));
    std::printf("grid drawn after %lld ms; picture decoded and drawn after %lld ms\n",
                static_cast<long long>(gridAt), static_cast<long long>(doneAt));
    if (const GridPlan* plan = preview.plan()) {
        const QSize size(plan->pictureWidth(), plan->pictureHeight());
        const QSize area = preview.canvas()->size();
        std::printf("%d x %d pixels shown in %d x %d: decoded at 1/%d\n", size.width(), size.height(), area.width(),
                    area.height(), PreviewDecoder::chooseScaleDenominator(size, area));
    }
    std::printf("peak resident size: %.1f MB before opening the preview, %.1f MB after\n", before, after);
    const bool met = complete && doneAt < 1000 && after < 150;
    std::printf("%s\n", met ? "Targets met (under 1 s, under 150 MB)." : "Targets missed (1 s, 150 MB).");
    return met ? 0 : 1;
}
