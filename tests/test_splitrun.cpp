// "Start Splitting" in the real window (Application with its controllers, offscreen), on real JPEG files, with the
// in-process splitter and with the installed ImageMagick: tiles, names, sizes, quality, progress, the checks and
// their messages, the per-job messages, a second click during a run, and "Done." at the end.
#include "app/application.h"
#include "app/mainwindow.h"
#include "app/progressbarsink.h"
#include "services/settingsstore.h"
#include "app/startup.h"
#include "engine/converter/converter.h"
#include "engine/picture/qualityestimator.h"
#include "engine/run/splitrun.h"
#include "joblist/joblistview.h"
#include "support/cuttiles.h"
#include "support/environmentguard.h"
#include "support/jpegfixtures.h"
#include "support/magickquality.h"
#include "support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace tessarine;
using test::tileNames;

namespace {

// Fast is the in-process splitter and Slow uses the installed ImageMagick, as choose selects them
// through Option2 and Option1.
enum class Method { Fast, Slow };

// What the progress bar showed whenever the run let window events run: value and text.
struct Snapshot {
    int value;
    QString text;
    bool operator==(const Snapshot& other) const { return value == other.value && text == other.text; }
};

// Tile names have an underscore before their number. QDir::Files leaves out folders, such as the
// blocking a_0001.jpg in failingTileIsReportedOnce, and the list is sorted by name.
QStringList tilesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*_*.jpg")}, QDir::Files, QDir::Name);
}

bool haveImageMagick()
{
    return !test::installedImageMagick().isEmpty();
}

} // namespace

class TestSplitRun : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fastMethodSplitsEveryPicture();
    void slowMethodSplitsEveryPicture();
    void checks_data();
    void checks();
    void rowsWithTrailingOrLeadingText_data();
    void rowsWithTrailingOrLeadingText();
    void notAPicture_data();
    void notAPicture();
    void pictureTooBigToHold();
    void damagedPicture_data();
    void damagedPicture();
    void secondClickDuringARunIsIgnored();
    void rowsRoundingToZeroAreReported();
    void awkwardNames_data();
    void awkwardNames();
    void noConverterInstalled();
    void methodSwitchedDuringTheRun();
    void goneEntryIsReported();
    void failingTileIsReportedOnce();

private:
    void addJob(const QString& path) { m_app->window().ui().ListView1->appendEntry(path); }
    // Test pictures are written into the temporary folder, 600 by 400 unless a size is given.
    QString picture(const QString& name, int width = 600, int height = 400)
    {
        return test::writeTestJpeg(m_dir->filePath(name), width, height);
    }
    void choose(Method method, const QString& rows, const QString& cols, bool beside = false);
    void start() { ui().PushButton2->click(); }
    const Form1Controls& ui() { return m_app->window().ui(); }
    // Records the progress bar at every event pump of the run.
    void watchProgress();

    std::unique_ptr<QTemporaryDir> m_dir;
    // The output folder; init creates it and gives it to the start-up as the desktop folder.
    QString m_out;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<Application> m_app;
    std::unique_ptr<QTimer> m_watch;
    // Holds the distinct progress states in the order they were seen, as filled by watchProgress.
    QList<Snapshot> m_snapshots;
};

void TestSplitRun::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_out = m_dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(m_out));
    // The settings store and the scripted dialogs are created before Application, which takes both
    // by reference.
    m_settings = std::make_unique<SettingsStore>(m_dir->filePath(QStringLiteral("Veldmark.ini")));
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_app = std::make_unique<Application>(*m_settings, *m_dialogs);
    // The desktop folder the start-up asks for is m_out, set before load so that loading uses it.
    m_app->startUp().setDesktopFolderSource([this] { return m_out; });
    m_app->load();
    // Messages from loading are cleared, so each test sees only the boxes of its own run.
    m_dialogs->clear();
    m_snapshots.clear();
}

void TestSplitRun::cleanup()
{
    // Teardown runs in reverse order. The watch timer goes first because its slot reads m_app, the
    // application goes before the dialogs and settings it refers to, and the folder goes last.
    m_watch.reset();
    m_app.reset();
    m_dialogs.reset();
    m_settings.reset();
    m_dir.reset();
}

void TestSplitRun::choose(Method method, const QString& rows, const QString& cols, bool beside)
{
    (method == Method::Fast ? ui().Option2 : ui().Option1)->setChecked(true);
    ui().txtRows->setText(rows);
    ui().txtCols->setText(cols);
    // Text3 always gets m_out, so tests that want another folder set it after calling choose.
    ui().Text3->setText(m_out);
    (beside ? ui().Option4 : ui().Option3)->setChecked(true);
}

void TestSplitRun::watchProgress()
{
    // A zero-interval timer fires only when events are processed, so each record shows the bar as
    // the run left it at an event pump.
    m_watch = std::make_unique<QTimer>();
    m_watch->setInterval(0);
    connect(m_watch.get(), &QTimer::timeout, this, [this] {
        const Snapshot now{ui().ProgressBar1->value(), m_app->progress().text()};
        // Only changes are kept, so several pumps in one state add a single entry.
        if (m_snapshots.isEmpty() || !(m_snapshots.last() == now))
            m_snapshots << now;
    });
    m_watch->start();
}

void TestSplitRun::fastMethodSplitsEveryPicture()
{
    const QString first = picture(QStringLiteral("first.jpg"));
    const QString second = picture(QStringLiteral("second.jpg"));
    addJob(first);
    addJob(second);
    // A 600 by 400 picture in 2 rows and 3 columns gives six 200 by 200 tiles per picture.
    choose(Method::Fast, QStringLiteral("2"), QStringLiteral("3"));
    // With Option22 checked, the tiles take the slider's value as their JPEG quality, 70 here.
    ui().Option22->setChecked(true);
    ui().Slider1->setValue(70);
    watchProgress();

    start();

    QCOMPARE(m_dialogs->boxes(), QStringList({"Done."}));
    // Fast tiles are numbered from 1, and first sorts before second.
    QCOMPARE(tilesIn(m_out), tileNames("first", 1, 6) + tileNames("second", 1, 6));
    for (const QString& name : tilesIn(m_out)) {
        QCOMPARE(QImage(m_out + QLatin1Char('/') + name).size(), QSize(200, 200));
        QCOMPARE(test::magickJpegQuality(m_out + QLatin1Char('/') + name), 70);
    }
    // With two jobs the bar shows 50 during the first and 100 during the second, and the 50 state
    // must come first.
    QVERIFY(m_snapshots.contains(Snapshot{50, QStringLiteral("Processing: first.jpg")}));
    QVERIFY(m_snapshots.contains(Snapshot{100, QStringLiteral("Processing: second.jpg")}));
    QVERIFY(m_snapshots.indexOf(Snapshot{50, QStringLiteral("Processing: first.jpg")}) <
            m_snapshots.indexOf(Snapshot{100, QStringLiteral("Processing: second.jpg")}));
    // Back to idle.
    QCOMPARE(ui().ProgressBar1->value(), 0);
    QCOMPARE(m_app->progress().text(), QStringLiteral("Progress Bar"));
    QCOMPARE(m_app->window().mousePointer(), int(DefaultPointer));
    QVERIFY(!m_app->splitRun().isRunning());
    // The options changed for the run are in the settings file.
    QCOMPARE(m_settings->readSetting(SettingKey::Slider1, ""), QStringLiteral("70"));
}

void TestSplitRun::slowMethodSplitsEveryPicture()
{
    if (!haveImageMagick())
        QSKIP("ImageMagick is not installed");
    // Tiles beside the originals, quality estimated from each file.
    const QString first = picture(QStringLiteral("holiday.jpg"));
    test::JpegFixtureOptions stronglyCompressed;
    stronglyCompressed.quality = 60;
    const QString second =
        test::writeTestJpeg(m_dir->filePath(QStringLiteral("beach.jpg")), 300, 200, stronglyCompressed);
    addJob(first);
    addJob(second);
    // Option21 with the slow method gives each file its own estimated quality, and Option4 puts
    // the tiles beside the originals in m_dir.
    choose(Method::Slow, QStringLiteral("2"), QStringLiteral("3"), true);
    ui().Option21->setChecked(true);
    ui().Text3->setText(m_dir->filePath(QStringLiteral("no such folder"))); // not used beside the originals
    watchProgress();

    start();

    QCOMPARE(m_dialogs->boxes(), QStringList({"Done."}));
    // Slow tiles are numbered from 0, and beach sorts before holiday.
    QCOMPARE(tilesIn(m_dir->path()), tileNames("beach", 0, 6) + tileNames("holiday", 0, 6));
    const auto expectedQuality = [](const QString& path, int w, int h) {
        // The expected quality comes from EstimateJPGQuality, given the picture's size and its
        // file size in bytes.
        return EstimateJPGQuality(w, h, QFileInfo(path).size());
    };
    for (const QString& name : tileNames("holiday", 0, 6)) {
        QCOMPARE(QImage(m_dir->filePath(name)).size(), QSize(200, 200));
        QCOMPARE(test::magickJpegQuality(m_dir->filePath(name)), expectedQuality(first, 600, 400));
    }
    for (const QString& name : tileNames("beach", 0, 6)) {
        // A 300 by 200 picture in 2 by 3 gives 100 by 100 tiles.
        QCOMPARE(QImage(m_dir->filePath(name)).size(), QSize(100, 100));
        QCOMPARE(test::magickJpegQuality(m_dir->filePath(name)), expectedQuality(second, 300, 200));
    }
    QVERIFY(m_snapshots.contains(Snapshot{50, QStringLiteral("Processing: holiday.jpg")}));
    QVERIFY(m_snapshots.contains(Snapshot{100, QStringLiteral("Processing: beach.jpg")}));
    QCOMPARE(m_app->progress().text(), QStringLiteral("Progress Bar"));
    QCOMPARE(ui().ProgressBar1->value(), 0);
    // Nothing is left behind: no staging folder beside the tiles.
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral(".tessarine*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void TestSplitRun::checks_data()
{
    QTest::addColumn<bool>("withJob");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("cols");
    QTest::addColumn<QString>("message");
    const QString noFiles = QStringLiteral("No files added.");
    const QString noFolder = QStringLiteral("Folder does not exist. Please select another folder.");
    const QString badRows = QStringLiteral("You must enter a valid row number.");
    const QString badCols = QStringLiteral("You must enter a valid column number.");
    // The rows show the order of the checks: empty job list first, then the output folder, then
    // rows, then columns. Each run reports only the first check that fails.
    QTest::newRow("empty list before everything") << false << false << false << "0" << "0" << noFiles;
    QTest::newRow("missing folder before rows") << true << false << false << "0" << "0" << noFolder;
    // Beside the originals the folder text is never checked, so row 0 is the first failure.
    QTest::newRow("beside originals: folder not looked at") << true << false << true << "0" << "3" << badRows;
    QTest::newRow("rows 0") << true << true << false << "0" << "3" << badRows;
    QTest::newRow("rows -2") << true << true << false << "-2" << "3" << badRows;
    QTest::newRow("rows abc") << true << true << false << "abc" << "3" << badRows;
    QTest::newRow("rows empty") << true << true << false << "" << "3" << badRows;
    // When both numbers are bad, the row message comes first.
    QTest::newRow("rows before columns") << true << true << false << "0" << "0" << badRows;
    QTest::newRow("columns 0") << true << true << false << "2" << "0" << badCols;
    QTest::newRow("columns abc") << true << true << false << "2" << "abc" << badCols;
}

void TestSplitRun::checks()
{
    QFETCH(bool, withJob);
    QFETCH(bool, folderExists);
    QFETCH(bool, beside);
    QFETCH(QString, rows);
    QFETCH(QString, cols);
    QFETCH(QString, message);
    if (withJob)
        addJob(picture(QStringLiteral("p.jpg")));
    choose(Method::Fast, rows, cols, beside);
    // Beside the originals Text3 is emptied; otherwise it names a folder that does not exist.
    if (!folderExists)
        ui().Text3->setText(beside ? QString() : m_dir->filePath(QStringLiteral("missing")));

    start();

    QCOMPARE(m_dialogs->boxes(), QStringList({message}));
    // Failed checks come as plain messages, not as error boxes.
    QCOMPARE(m_dialogs->calls().first().kind, ScriptedDialogs::Kind::PlainMessage);
    // No tiles may appear anywhere, neither in the output folder nor beside the picture.
    QCOMPARE(tilesIn(m_out) + tilesIn(m_dir->path()), QStringList());
    QCOMPARE(m_app->window().mousePointer(), int(DefaultPointer));
    QCOMPARE(m_app->progress().text(), QStringLiteral("Progress Bar"));
    QVERIFY(!m_app->splitRun().isRunning());
    // The checks must not create the folder they report as missing.
    QVERIFY(!QDir(m_dir->filePath(QStringLiteral("missing"))).exists()); // never created
}

void TestSplitRun::rowsWithTrailingOrLeadingText_data()
{
    QTest::addColumn<QString>("rows");
    // Both texts must be taken as 2 rows.
    QTest::newRow("2abc") << "2abc";
    QTest::newRow("leading blank") << " 2";
}

void TestSplitRun::rowsWithTrailingOrLeadingText()
{
    QFETCH(QString, rows);
    addJob(picture(QStringLiteral("p.jpg")));
    choose(Method::Fast, rows, QStringLiteral("1"));

    start();

    QCOMPARE(m_dialogs->boxes(), QStringList({"Done."}));
    QCOMPARE(tilesIn(m_out), tileNames("p", 1, 2));
    // A 600 by 400 picture in 2 rows and 1 column gives 600 by 200 tiles.
    QCOMPARE(QImage(m_out + QStringLiteral("/p_0002.jpg")).size(), QSize(600, 200));
}

void TestSplitRun::notAPicture_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("fast: text") << int(Method::Fast) << QByteArray("just some notes\n");
    QTest::newRow("slow: text") << int(Method::Slow) << QByteArray("just some notes\n");
    // ImageMagick's own coders could render SVG and PostScript content behind a .jpg name; the
    // slow method must still report the file like any other non-picture and go on.
    QTest::newRow("slow: svg in a .jpg")
        << int(Method::Slow)
        << QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><rect width="40" )"
                      R"(height="40" fill="red"/></svg>)");
    QTest::newRow("slow: postscript in a .jpg") << int(Method::Slow) << QByteArray("%!PS\nshowpage\n");
}

void TestSplitRun::notAPicture()
{
    QFETCH(int, method);
    QFETCH(QByteArray, content);
    if (Method(method) == Method::Slow && !haveImageMagick())
        QSKIP("ImageMagick is not installed");
    const QString notes = test::writeBytes(m_dir->filePath(QStringLiteral("notes.jpg")), content);
    const QString good = picture(QStringLiteral("good.jpg"), 60, 40);
    addJob(notes);
    addJob(good);
    choose(Method(method), QStringLiteral("2"), QStringLiteral("2"));

    start();

    QStringList expected;
    // Only the fast method shows the invalid-picture box. Both methods then show the
    // could-be-too-big message, which names the fast method in either case.
    if (Method(method) == Method::Fast)
        expected << SplitRun::invalidPictureMessage(notes);
    expected << SplitRun::couldBeTooBigMessage(notes, QStringLiteral("Fast Method")) << QStringLiteral("Done.");
    QCOMPARE(m_dialogs->boxes(), expected);
    if (Method(method) == Method::Fast) {
        QCOMPARE(m_dialogs->calls().first().kind, ScriptedDialogs::Kind::ErrorBox);
        QCOMPARE(m_dialogs->calls().first().title, QStringLiteral("Application Error"));
    }
    // The run went on with the next job.
    QCOMPARE(tilesIn(m_out), tileNames("good", Method(method) == Method::Fast ? 1 : 0, 4));
}

void TestSplitRun::pictureTooBigToHold()
{
    // A header that claims 60000 x 60000 progressive pixels: too big to hold, said in its own message first.
    test::JpegFixtureOptions options;
    options.progressive = true;
    const QString huge =
        test::writeJpegClaimingSize(m_dir->filePath(QStringLiteral("huge.jpg")), 60000, 60000, options);
    const QString good = picture(QStringLiteral("good.jpg"), 60, 40);
    addJob(huge);
    addJob(good);
    choose(Method::Fast, QStringLiteral("2"), QStringLiteral("2"));

    start();

    // The too-big message is a plain message and comes first, followed by the same two boxes as
    // for a file that is not a picture.
    QCOMPARE(m_dialogs->boxes(), QStringList({QStringLiteral("Picture ") + huge + QStringLiteral(" is too big."),
                                              SplitRun::invalidPictureMessage(huge),
                                              SplitRun::couldBeTooBigMessage(huge, QStringLiteral("Fast Method")),
                                              QStringLiteral("Done.")}));
    QCOMPARE(m_dialogs->calls().first().kind, ScriptedDialogs::Kind::PlainMessage);
    QCOMPARE(tilesIn(m_out), tileNames("good", 1, 4));
}

void TestSplitRun::damagedPicture_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("claims a huge size, holds a few rows") << "huge";
}

void TestSplitRun::damagedPicture()
{
    // Under "Fast Method" a picture whose header loads but whose pixels cannot be decoded gets the invalid-picture
    // box and the could-be-too-big box, like a picture that does not load at all.
    QFETCH(QString, kind);
    const QString path = m_dir->filePath(QStringLiteral("damaged.jpg"));
    if (kind == QLatin1String("truncated")) {
        const QString whole = picture(QStringLiteral("whole.jpg"), 600, 400);
        // The copy is cut to a third of the original's bytes, so it keeps its header but loses
        // most of its pixel data.
        test::writeTruncatedCopy(whole, path, QFileInfo(whole).size() / 3);
    } else {
        // This file is written without the progressive option used in pictureTooBigToHold, and it
        // gets no too-big box, only the two boxes below.
        test::writeJpegClaimingSize(path, 60000, 60000);
    }
    addJob(path);
    choose(Method::Fast, QStringLiteral("2"), QStringLiteral("2"));

    start();

    QCOMPARE(m_dialogs->boxes(), QStringList({SplitRun::invalidPictureMessage(path),
                                              SplitRun::couldBeTooBigMessage(path, QStringLiteral("Fast Method")),
                                              QStringLiteral("Done.")}));
    QCOMPARE(m_dialogs->calls().first().kind, ScriptedDialogs::Kind::ErrorBox);
}

void TestSplitRun::secondClickDuringARunIsIgnored()
{
    const QString notes = test::writeBytes(m_dir->filePath(QStringLiteral("notes.jpg")), "not a picture");
    addJob(notes);
    addJob(picture(QStringLiteral("good.jpg"), 60, 40));
    choose(Method::Fast, QStringLiteral("1"), QStringLiteral("2"));
    int clicksWhileRunning = 0;
    // onCall runs at every dialog, and each dialog shown while the run is still going clicks Start
    // again.
    m_dialogs->onCall = [&](const ScriptedDialogs::Call&) {
        if (m_app->splitRun().isRunning()) {
            ++clicksWhileRunning;
            start();
        }
    };

    start();

    QCOMPARE(clicksWhileRunning, 3); // at the invalid-picture box, the could-be-too-big box and "Done."
    QCOMPARE(m_dialogs->boxes(), QStringList({SplitRun::invalidPictureMessage(notes),
                                              SplitRun::couldBeTooBigMessage(notes, QStringLiteral("Fast Method")),
                                              QStringLiteral("Done.")}));
    // The good picture is cut only once, so the extra clicks started no second run: 1 row by 2
    // columns gives two tiles.
    QCOMPARE(tilesIn(m_out), tileNames("good", 1, 2));
    QVERIFY(!m_app->splitRun().isRunning());

    // The flag is cleared: the next click runs again.
    m_dialogs->onCall = nullptr;
    m_dialogs->clear();
    start();
    // The second run shows its own boxes, and only the last one, "Done.", is checked.
    QCOMPARE(m_dialogs->boxes().last(), QStringLiteral("Done."));
}

void TestSplitRun::rowsRoundingToZeroAreReported()
{
    addJob(picture(QStringLiteral("p.jpg"), 60, 40));
    addJob(picture(QStringLiteral("q.jpg"), 60, 40));
    // 0.4 passes the row check but rounds to zero rows.
    choose(Method::Fast, QStringLiteral("0.4"), QStringLiteral("2"));

    start();

    const QStringList boxes = m_dialogs->boxes();
    // Two jobs give a single error box and then "Done.", and the error text must carry the handler
    // name and position the test looks for.
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(m_dialogs->calls().first().kind, ScriptedDialogs::Kind::ErrorBox);
    QVERIFY2(boxes[0].contains(QStringLiteral("\r\nin Tessarine2021/08/31.Form1.PushButton2_Click at line 116\r\r")),
             qPrintable(boxes[0]));
    QCOMPARE(boxes[1], QStringLiteral("Done."));
    // No job is cut with a grid that is not the one asked for.
    QCOMPARE(tilesIn(m_out), QStringList());
}

void TestSplitRun::awkwardNames_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("base");
    // The tile base name ends at the first dot of the file name, so my.trip.2020.jpg gives "my".
    QTest::newRow("fast: several dots") << int(Method::Fast) << "out" << "my.trip.2020.jpg" << "my";
    QTest::newRow("slow: several dots") << int(Method::Slow) << "out" << "my.trip.2020.jpg" << "my";
    // Percent signs and printf-like sequences must reach the tile names exactly as written.
    QTest::newRow("fast: spaces, percent, non-ASCII")
        << int(Method::Fast) << "100% fertig" << "50% Rabatt für Öl %d.jpg" << "50% Rabatt für Öl %d";
    QTest::newRow("slow: spaces, percent, non-ASCII")
        << int(Method::Slow) << "100% fertig [1]" << "50% Rabatt %04d [2].jpeg" << "50% Rabatt %04d [2]";
    // Names that look like a converter option or a coder prefix must still come out as tiles with
    // that base name.
    QTest::newRow("slow: looks like an option and a coder")
        << int(Method::Slow) << "-out" << "msl:-crop.jpg" << "msl:-crop";
}

void TestSplitRun::awkwardNames()
{
    QFETCH(int, method);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    QFETCH(QString, base);
    if (Method(method) == Method::Slow && !haveImageMagick())
        QSKIP("ImageMagick is not installed");
    const QString out = m_dir->filePath(folder);
    QVERIFY(QDir().mkpath(out));
    const QString path = picture(file, 120, 80);
    addJob(path);
    choose(Method(method), QStringLiteral("2"), QStringLiteral("2"));
    // A 120 by 80 picture in 2 by 2 gives 60 by 40 tiles, and the trailing "/" must not double the
    // separator.
    ui().Text3->setText(out + QLatin1Char('/')); // a folder text ending in "/" gives one "/"

    start();

    QCOMPARE(m_dialogs->boxes(), QStringList({"Done."}));
    QCOMPARE(tilesIn(out), tileNames(base, Method(method) == Method::Fast ? 1 : 0, 4));
    for (const QString& name : tilesIn(out))
        QCOMPARE(QImage(out + QLatin1Char('/') + name).size(), QSize(60, 40));
}

void TestSplitRun::noConverterInstalled()
{
    // The guards restore PATH and TESSARINE_CONVERTER when the test ends. With PATH pointing at an
    // empty folder and the variable removed, no converter can be found.
    const test::EnvironmentGuard path("PATH");
    const test::EnvironmentGuard chosen("TESSARINE_CONVERTER");
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    qunsetenv("TESSARINE_CONVERTER");
    const QString first = picture(QStringLiteral("a.jpg"), 60, 40);
    const QString second = picture(QStringLiteral("b.jpg"), 60, 40);
    addJob(first);
    addJob(second);
    choose(Method::Slow, QStringLiteral("2"), QStringLiteral("2"));

    start();

    const QStringList boxes = m_dialogs->boxes();
    // Four boxes are expected: one for the missing converter, one could-be-too-big message per
    // job, and "Done.".
    QCOMPARE(boxes.size(), 4);
    // The missing converter is reported once, at its preparation; then every job gets its message.
    QVERIFY2(boxes[0].contains(QStringLiteral("PushButton2_Click at line 122")), qPrintable(boxes[0]));
    QCOMPARE(boxes.mid(1), QStringList({SplitRun::couldBeTooBigMessage(first, QStringLiteral("Fast Method")),
                                        SplitRun::couldBeTooBigMessage(second, QStringLiteral("Fast Method")),
                                        QStringLiteral("Done.")}));
    // Neither job gets any tiles.
    QCOMPARE(tilesIn(m_out), QStringList());
}

void TestSplitRun::methodSwitchedDuringTheRun()
{
    // The method is read for every job: switched to "Fast Method" while the first job starts, every job is cut
    // in process, with the grid set up when the first of them needs it.
    addJob(picture(QStringLiteral("a.jpg"), 60, 40));
    addJob(picture(QStringLiteral("b.jpg"), 60, 40));
    choose(Method::Slow, QStringLiteral("1"), QStringLiteral("2"));
    QTimer switcher;
    switcher.setInterval(0);
    // Once the run has started, every pump switches to the fast method.
    connect(&switcher, &QTimer::timeout, this, [this] {
        if (m_app->splitRun().isRunning())
            ui().Option2->setChecked(true);
    });
    switcher.start();

    start();

    QCOMPARE(m_dialogs->boxes(), QStringList({"Done."}));
    // The tiles of both jobs are numbered from 1, as fast tiles are.
    QCOMPARE(tilesIn(m_out), tileNames("a", 1, 2) + tileNames("b", 1, 2));
}

void TestSplitRun::goneEntryIsReported()
{
    // Entries cannot be removed while the hourglass shows; should one go all the same, its job is reported and
    // the run goes on.
    addJob(picture(QStringLiteral("a.jpg"), 60, 40));
    addJob(picture(QStringLiteral("b.jpg"), 60, 40));
    choose(Method::Fast, QStringLiteral("1"), QStringLiteral("1"));
    QTimer remover;
    remover.setInterval(0);
    connect(&remover, &QTimer::timeout, this, [this] {
        // The second entry is taken away at the first pump of the run, and only once, since the
        // count then drops to one.
        if (m_app->splitRun().isRunning() && ui().ListView1->entryCount() == 2)
            delete ui().ListView1->takeTopLevelItem(1);
    });
    remover.start();

    start();

    const QStringList boxes = m_dialogs->boxes();
    // One error box for the gone entry, then "Done."; only the single 1 by 1 tile of a exists.
    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes[0].contains(QStringLiteral("PushButton2_Click at line 132")), qPrintable(boxes[0]));
    QCOMPARE(boxes[1], QStringLiteral("Done."));
    QCOMPARE(tilesIn(m_out), tileNames("a", 1, 1));
}

void TestSplitRun::failingTileIsReportedOnce()
{
    // A folder holds the name of a.jpg's first tile: one report for the picture (not one per tile), none of its
    // tiles and no temporary file left; the next picture is split.
    const QString a = picture(QStringLiteral("a.jpg"), 60, 40);
    const QString b = picture(QStringLiteral("b.jpg"), 60, 40);
    // A folder with the first tile's name makes saving that tile fail.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("a_0001.jpg")));
    addJob(a);
    addJob(b);
    // Tiles go beside the originals, so they land in m_dir, where the blocking folder is.
    choose(Method::Fast, QStringLiteral("2"), QStringLiteral("3"), true);

    start();

    const QStringList boxes = m_dialogs->boxes();
    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes[0].startsWith(QStringLiteral("Cannot save the image. GDI+ Error:")), qPrintable(boxes[0]));
    QVERIFY2(boxes[0].contains(QStringLiteral("PushButton2_Click at line 186\r")), qPrintable(boxes[0]));
    QCOMPARE(boxes[1], QStringLiteral("Done."));
    // tilesIn lists only files, so the blocking folder does not appear, and none of a's other five
    // tiles may remain.
    QCOMPARE(tilesIn(m_dir->path()), tileNames(QStringLiteral("b"), 1, 6));
    // No dot-named entry may be left in the folder, such as a temporary file from the failed save.
    QCOMPARE(test::entriesIn(m_dir->path()).filter(QRegularExpression(QStringLiteral("^\\."))), QStringList());
}

QTEST_MAIN(TestSplitRun)
#include "test_splitrun.moc"
