// Start-up: the window's state after Form_Load from an empty and from a filled settings file, the conversions
// of stored texts, the failure rules (a failing step is reported with its line and start-up goes on), the
// optional hand cursor and skin beside the program, the application title, and the output folder of a first
// start on a home without a desktop folder. Every test runs on a home folder of its own (with a desktop folder,
// unless a test takes it away), whatever the machine's home holds.
#include "app/startup.h"
#include "joblist/joblistview.h"
#include "joblist/samplesnapshot.h"
#include "services/errortrap.h"
#include "services/failure.h"
#include "services/fileops.h"
#include "support/appfixture.h"
#include "support/environmentguard.h"
#include "support/pipeguard.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tessarine;

namespace {

// Marker that precedes the line number in an error report's text. reportedLines looks for it and
// reads the number that follows it, up to the first carriage return.
const QString kFormLoad = QStringLiteral("in Tessarine2021/08/31.Form1.Form_Load at line ");

// The lines of the error reports that were shown, in order.
QList<int> reportedLines(const ScriptedDialogs& dialogs) {
    // Only ErrorBox calls count; other dialogs the start-up shows are skipped, so the list holds
    // one entry per error report.
    QList<int> lines;
    for (const auto& call : dialogs.calls()) {
        if (call.kind != ScriptedDialogs::Kind::ErrorBox)
            continue;
        // A report without the marker adds -1 rather than being dropped, so it still fails a
        // comparison against the expected lines. For example, a text holding the marker then
        // "142\r\n..." gives mid "142\r\n...", section "142", and then 142; digits that cannot be
        // read give 0 from toInt.
        const qsizetype at = call.text.indexOf(kFormLoad);
        lines << (at < 0 ? -1
                         : call.text.mid(at + kFormLoad.size()).section(QLatin1Char('\r'), 0, 0).toInt());
    }
    return lines;
}

// The names of the selected option buttons.
QStringList selectedOptions(const Form1Controls& ui) {
    QStringList names;
    // The buttons are walked in a fixed order (Option1, Option2, Option21, Option22, Option3,
    // Option4), so every expected list in the tests must name the buttons in that order.
    for (QRadioButton* b : {ui.Option1, ui.Option2, ui.Option21, ui.Option22, ui.Option3, ui.Option4})
        if (b->isChecked())
            names << b->objectName();
    return names;
}

// Reads the Window role, which is the colour a skin or the button face sets as a widget's
// background.
QColor background(const QWidget* w) {
    return w->palette().color(QPalette::Window);
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the test of the same
// name, which reads them with QFETCH.
class TestStartUp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstStartShowsTheDefaults();
    void firstStartRecordsTheSamples();
    void storedValuesAreRestored_data();
    void storedValuesAreRestored();
    void emptiedRowsBoxStaysEmpty();
    void storedQualityIsAWholeNumber_data();
    void storedQualityIsAWholeNumber();
    void unreadableStoredValuesAreReportedWithTheirLine_data();
    void unreadableStoredValuesAreReportedWithTheirLine();
    void failingDesktopFolderLeavesTheDesignText();
    void firstStartWithoutDesktopFolder_data();
    void firstStartWithoutDesktopFolder();
    void refusedSampleRecordIsReportedAndStartUpGoesOn();
    void recordedSamplesAreNotRecordedAgain();
    void withoutCursorFileThereIsNoCustomPointer();
    void shippedCursorFileBecomesTheCustomPointer();
    void damagedCursorFileIsReportedAtLine104();
    void pipesInPlaceOfCursorAndSkinFilesAreNotOpened();
    void withoutSkinFileTheWindowStaysWhite();
    void skinFileGivesTheButtonFaceColourAndItsOwnColours();
    void damagedSkinFileIsReportedAndColoursStay();
    void captionTitleAndListColumn();
    void appTitleRule_data();
    void appTitleRule();

private:
    // The home folder of the tests, and its desktop folder; the user's settings of folders are not read.
    QTemporaryDir m_home;
    // Held by pointer so that initTestCase can create them and cleanupTestCase can end them, the
    // config guard before the home guard.
    std::unique_ptr<test::EnvironmentGuard> m_homeGuard;
    std::unique_ptr<test::EnvironmentGuard> m_configGuard;
};

// The guards are made before either variable is changed. The desktop folder is made once here, so
// only tests that replace HOME see a home without one.
void TestStartUp::initTestCase() {
    m_homeGuard = std::make_unique<test::EnvironmentGuard>("HOME");
    m_configGuard = std::make_unique<test::EnvironmentGuard>("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    QVERIFY(QDir(m_home.path()).mkdir(QStringLiteral("Desktop")));
    // Checks that the fixture's home is the one the desktop lookup uses, and that the folder comes
    // back with a trailing slash.
    QCOMPARE(GetDesktopFolder(), m_home.filePath(QStringLiteral("Desktop/")));
}

void TestStartUp::cleanupTestCase() {
    m_configGuard.reset();
    m_homeGuard.reset();
}

// An AppFixture built without stored values is a first start: every control should show the value
// it is given when nothing is read.
void TestStartUp::firstStartShowsTheDefaults() {
    AppFixture f;
    f.load();
    const Form1Controls& ui = f.ui();
    QCOMPARE(ui.txtRows->text(), QStringLiteral("2"));
    QCOMPARE(ui.txtCols->text(), QStringLiteral("3"));
    QCOMPARE(ui.Text3->text(), GetDesktopFolder());
    QVERIFY(ui.Text3->text().endsWith(QLatin1Char('/')));
    QCOMPARE(selectedOptions(ui), (QStringList{"Option2", "Option21", "Option3"}));
    QCOMPARE(ui.Slider1->value(), 85);
    QCOMPARE(ui.Frame4->title(), QStringLiteral("85%"));
    // Frame4 and its slider follow the fixed-quality button (Option22). With the default
    // Smart-Detect choice (Option21), both are disabled.
    QVERIFY(!ui.Frame4->isEnabled());
    QVERIFY(!ui.Slider1->isEnabled());
    QVERIFY(ui.Frame2->isEnabled());
    QVERIFY(f.dialogs.calls().isEmpty());
    // Restoring writes nothing back: only the sample record is new in the store.
    QCOMPARE(f.storedKeys(), QStringList{"Snapshot"});
    // The sample record is written even when the program folder holds no sample files.
    QCOMPARE(f.stored(SettingKey::Snapshot), QString(""));
}

// The two sample files are expected in the record as full paths joined by '|', a before b. The
// record is compared after unscrambling with the same key it was scrambled with.
void TestStartUp::firstStartRecordsTheSamples() {
    AppFixture f;
    f.programFile(QStringLiteral("Samples/a.jpg"), "a");
    f.programFile(QStringLiteral("Samples/b.jpg"), "b");
    f.load();
    const QString samples = f.programFolder() + QStringLiteral("/Samples/");
    QCOMPARE(UnscrambleText(f.stored(SettingKey::Snapshot), snapshotKey()),
             samples + QStringLiteral("a.jpg|") + samples + QStringLiteral("b.jpg"));
}

// Each row stores only the listed pairs; every key not listed is absent, so its control keeps its
// first-start value.
void TestStartUp::storedValuesAreRestored_data() {
    QTest::addColumn<QStringList>("stored");   // key=value
    QTest::addColumn<QStringList>("selected"); // option buttons selected afterwards
    QTest::addColumn<bool>("frame4Enabled");
    QTest::addColumn<bool>("frame2Enabled");

    // Option22 selected enables Frame4; Option3, still selected by default, keeps Frame2 enabled.
    QTest::newRow("fixed quality") << QStringList{"Option21=False", "Option22=True"}
                                   << QStringList{"Option2", "Option22", "Option3"} << true << true;
    QTest::newRow("slow method") << QStringList{"Option1=True", "Option2=False"}
                                 << QStringList{"Option1", "Option21", "Option3"} << false << true;
    // Option4 selected clears Option3, and Frame2 with its folder box and button is disabled.
    QTest::newRow("folder of original file")
        << QStringList{"Option3=False", "Option4=True"} << QStringList{"Option2", "Option21", "Option4"}
        << false << false;
    // The second of a pair wins when both are stored as selected.
    QTest::newRow("both selected") << QStringList{"Option21=True", "Option22=True", "Option1=True",
                                                  "Option2=True",  "Option3=True",  "Option4=True"}
                                   << QStringList{"Option2", "Option22", "Option4"} << true << false;
    // Both cleared: neither is selected, Frame4 keeps its design state (enabled) and Frame2 is disabled.
    QTest::newRow("both cleared") << QStringList{"Option21=False", "Option22=False", "Option1=False",
                                                 "Option2=False",  "Option3=False",  "Option4=False"}
                                  << QStringList{} << true << false;
    // Numbers stand for truth values: 0 cleared, any other number selected.
    QTest::newRow("numbers") << QStringList{"Option21=0", "Option22=-1", "Option1=1",
                                            "Option2=0",  "Option3=0",   "Option4=2"}
                             << QStringList{"Option1", "Option22", "Option4"} << true << false;
    // The letter case of True/False does not matter: "false" and "TRUE" are read like their usual
    // spellings.
    QTest::newRow("any case") << QStringList{"Option21=false", "Option22=TRUE"}
                              << QStringList{"Option2", "Option22", "Option3"} << true << true;
    // Stored texts are shown as they are: a non-numeric column count and a folder that does not
    // exist are not rejected. Slider1=50 also sets the frame title to "50%".
    QTest::newRow("texts") << QStringList{"txtRows=4", "txtCols=abc", "Text3=/no/such/folder", "Slider1=50"}
                           << QStringList{"Option2", "Option21", "Option3"} << false << true;
}

// Frame4's state is checked on both the frame and Slider1; Frame2's state is checked on Text3 and
// PushButton3 too, so a control left out of the enabling would fail.
void TestStartUp::storedValuesAreRestored() {
    QFETCH(QStringList, stored);
    QFETCH(QStringList, selected);
    QFETCH(bool, frame4Enabled);
    QFETCH(bool, frame2Enabled);
    AppFixture f;
    f.storeInFile(stored);
    f.load();
    const Form1Controls& ui = f.ui();
    QCOMPARE(f.dialogs.boxes(), QStringList());
    QCOMPARE(selectedOptions(ui), selected);
    QCOMPARE(ui.Frame4->isEnabled(), frame4Enabled);
    QCOMPARE(ui.Slider1->isEnabled(), frame4Enabled);
    QCOMPARE(ui.Frame2->isEnabled(), frame2Enabled);
    QCOMPARE(ui.Text3->isEnabled(), frame2Enabled);
    QCOMPARE(ui.PushButton3->isEnabled(), frame2Enabled);
    // Only the "texts" row stores txtRows=4, so the text checks run for that row alone.
    if (stored.contains(QStringLiteral("txtRows=4"))) {
        QCOMPARE(ui.txtRows->text(), QStringLiteral("4"));
        QCOMPARE(ui.txtCols->text(), QStringLiteral("abc"));
        QCOMPARE(ui.Text3->text(), QStringLiteral("/no/such/folder"));
        QCOMPARE(ui.Slider1->value(), 50);
        QCOMPARE(ui.Frame4->title(), QStringLiteral("50%"));
    }
    // What was restored is not written back.
    for (const QString& pair : stored)
        QCOMPARE(f.stored(pair.section(QLatin1Char('='), 0, 0)), pair.section(QLatin1Char('='), 1));
}

// An empty stored value counts as stored, so the box shows it instead of falling back to the
// default "2".
void TestStartUp::emptiedRowsBoxStaysEmpty() {
    AppFixture f;
    f.settings->writeSetting(SettingKey::txtRows, QString());
    f.load();
    QCOMPARE(f.ui().txtRows->text(), QString());
}

// A stored quality is trimmed and then rounded half to even: 50.5 gives 50 and 51.5 gives 52. The
// lowest and highest rows mark the accepted range of 1 to 100.
void TestStartUp::storedQualityIsAWholeNumber_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "50" << 50;
    QTest::newRow("blanks around") << " 7 " << 7;
    QTest::newRow("half down to even") << "50.5" << 50;
    QTest::newRow("half up to even") << "51.5" << 52;
    QTest::newRow("lowest") << "1" << 1;
    QTest::newRow("highest") << "100" << 100;
}

void TestStartUp::storedQualityIsAWholeNumber() {
    QFETCH(QString, stored);
    QFETCH(int, value);
    AppFixture f;
    f.settings->writeSetting(SettingKey::Slider1, stored);
    f.load();
    QCOMPARE(f.ui().Slider1->value(), value);
    QCOMPARE(f.ui().Frame4->title(), QString::number(value) + QLatin1Char('%'));
    QCOMPARE(f.dialogs.boxes(), QStringList());
}

// Each row gives the line that the report of that step should carry. An empty Option22 value is
// reported, so an empty text is not read as False. For quality, 0 and 500 are out of range and
// fail like "abc".
void TestStartUp::unreadableStoredValuesAreReportedWithTheirLine_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("line");
    QTest::newRow("quality not a number") << "Slider1"
                                          << "abc" << 142;
    QTest::newRow("quality too high") << "Slider1"
                                      << "500" << 142;
    QTest::newRow("quality zero") << "Slider1"
                                  << "0" << 142;
    QTest::newRow("Smart-Detect") << "Option21"
                                  << "yes" << 138;
    QTest::newRow("Fixed Quality") << "Option22"
                                   << "" << 140;
    QTest::newRow("Slow Method") << "Option1"
                                 << "maybe" << 154;
    QTest::newRow("Fast Method") << "Option2"
                                 << "x1" << 156;
    QTest::newRow("this folder") << "Option3"
                                 << "on" << 158;
    QTest::newRow("folder of original") << "Option4"
                                        << "off" << 160;
}

// Only the one pair is stored, so a single step fails and every other step reads nothing.
void TestStartUp::unreadableStoredValuesAreReportedWithTheirLine() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, line);
    AppFixture f;
    f.storeInFile({key + QLatin1Char('=') + value});
    f.load();
    // One report, and the control keeps its design state: the defaults of a first start.
    QCOMPARE(reportedLines(f.dialogs), QList<int>{line});
    QCOMPARE(f.dialogs.calls().first().title, QStringLiteral("Application Error"));
    const Form1Controls& ui = f.ui();
    QCOMPARE(ui.Slider1->value(), 85);
    QCOMPARE(ui.Frame4->title(), QStringLiteral("85%"));
    QCOMPARE(selectedOptions(ui), (QStringList{"Option2", "Option21", "Option3"}));
    QVERIFY(!ui.Frame4->isEnabled());
    QVERIFY(ui.Frame2->isEnabled());
    // Start-up went on after the failed step.
    QCOMPARE(ui.txtCols->text(), QStringLiteral("3"));
}

// The Application is built here instead of in load() so that the desktop folder source can be
// replaced before Form_Load runs. The replacement throws a Failure on every call.
void TestStartUp::failingDesktopFolderLeavesTheDesignText() {
    AppFixture f;
    f.settings->writeSetting(SettingKey::Text3, QStringLiteral("/stored/folder/"));
    f.app = std::make_unique<Application>(*f.settings, f.dialogs);
    f.app->startUp().setDesktopFolderSource(
        []() -> QString { throw Failure(FailureNumber::InvalidCall, QStringLiteral("No desktop folder")); });
    f.app->load();
    QCOMPARE(f.ui().Text3->text(), QStringLiteral("Text3"));
    QCOMPARE(reportedLines(f.dialogs), QList<int>{132});
    // The report starts with the Failure's own message, followed by a carriage return and line
    // feed.
    QVERIFY(f.dialogs.boxes().first().startsWith(QStringLiteral("No desktop folder\r\n")));
    QCOMPARE(f.ui().txtRows->text(), QStringLiteral("2"));
}

// A first start without a desktop folder takes Pictures, or else the home folder. A taken folder
// other than the desktop is stored so that later starts keep it; the desktop itself is not stored.
void TestStartUp::firstStartWithoutDesktopFolder_data() {
    QTest::addColumn<QStringList>("folders"); // made in the home folder
    QTest::addColumn<QString>("stored");      // Text3 in the settings file beforehand; null: none
    QTest::addColumn<QString>("shown");       // the output folder box, "~/" standing for the home folder
    QTest::addColumn<bool>("remembered");     // whether start-up stores the box's text
    QTest::newRow("desktop") << QStringList{"Desktop", "Pictures"} << QString() << "~/Desktop/" << false;
    QTest::newRow("no desktop: pictures") << QStringList{"Pictures"} << QString() << "~/Pictures/" << true;
    QTest::newRow("neither: home") << QStringList() << QString() << "~/" << true;
    QTest::newRow("a stored folder") << QStringList() << "/stored/folder/" << "/stored/folder/" << false;
}

void TestStartUp::firstStartWithoutDesktopFolder() {
    QFETCH(QStringList, folders);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(bool, remembered);
    // This test replaces the home the whole case set up with one of its own. The local guard is
    // made before HOME is changed and ends at the end of each row.
    QTemporaryDir home;
    const test::EnvironmentGuard homeGuard("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const QString& folder : folders)
        QVERIFY(QDir(home.path()).mkdir(folder));
    // For example, with a home of /tmp/h, "~/Pictures/" becomes "/tmp/h/Pictures/".
    shown.replace(QStringLiteral("~/"), home.path() + QLatin1Char('/'));
    AppFixture f;
    if (!stored.isNull())
        f.storeInFile({QStringLiteral("Text3=") + stored});
    f.load();
    QCOMPARE(f.ui().Text3->text(), shown);
    QVERIFY(f.dialogs.calls().isEmpty());
    // The key is in the store either because start-up remembered the folder or because the row
    // stored it beforehand.
    const bool inFile = remembered || !stored.isNull();
    QCOMPARE(f.storedKeys().contains(QStringLiteral("Text3")), inFile);
    QCOMPARE(f.stored(SettingKey::Text3), inFile ? shown : QString());
    // The folder taken stays the output folder once a desktop folder appears.
    QDir(home.path()).mkdir(QStringLiteral("Desktop"));
    f.load();
    QCOMPARE(f.ui().Text3->text(), inFile ? shown : home.filePath(QStringLiteral("Desktop/")));
}

void TestStartUp::refusedSampleRecordIsReportedAndStartUpGoesOn() {
    AppFixture f(AppFixture::Store::RefusesWrites);
    f.load();
    // The store cannot be written: every reader gets its default, and recording the samples fails once.
    QCOMPARE(reportedLines(f.dialogs), QList<int>{108});
    const Form1Controls& ui = f.ui();
    QCOMPARE(ui.txtRows->text(), QStringLiteral("2"));
    QCOMPARE(selectedOptions(ui), (QStringList{"Option2", "Option21", "Option3"}));
    QCOMPARE(ui.Frame4->title(), QStringLiteral("85%"));
}

// A record already in the store is left unchanged, even though a new sample file now sits in the
// program folder.
void TestStartUp::recordedSamplesAreNotRecordedAgain() {
    AppFixture f;
    const QString recorded = ScrambleText(QStringLiteral("/old/Samples/x.jpg"), snapshotKey());
    f.settings->writeSetting(SettingKey::Snapshot, recorded);
    f.programFile(QStringLiteral("Samples/new.jpg"), "n");
    f.load();
    QCOMPARE(f.stored(SettingKey::Snapshot), recorded);
}

// Without HAND-M.CUR there is no pointer image. Asking for CustomPointer then leaves the ordinary
// arrow.
void TestStartUp::withoutCursorFileThereIsNoCustomPointer() {
    AppFixture f;
    f.load();
    QVERIFY(f.dialogs.calls().isEmpty());
    QVERIFY(!f.app->window().customPointerImage().has_value());
    f.app->window().setMousePointer(CustomPointer);
    QCOMPARE(f.app->window().cursor().shape(), Qt::ArrowCursor);
}

void TestStartUp::shippedCursorFileBecomesTheCustomPointer() {
    AppFixture f;
    // TESSARINE_BIN_DIR is read from the environment; the shipped cursor file is copied into the
    // fixture's program folder as it is.
    QFile shipped(qEnvironmentVariable("TESSARINE_BIN_DIR") + QStringLiteral("/HAND-M.CUR"));
    QVERIFY2(shipped.open(QIODevice::ReadOnly), "the build copies HAND-M.CUR beside the programs");
    f.programFile(QStringLiteral("HAND-M.CUR"), shipped.readAll());
    f.load();
    QVERIFY(f.dialogs.calls().isEmpty());
    const auto& cursor = f.app->window().customPointerImage();
    QVERIFY(cursor.has_value());
    QCOMPARE(cursor->shape(), Qt::BitmapCursor);
    // The size and hot spot checked here are the ones the shipped cursor file yields.
    QCOMPARE(cursor->pixmap().size(), QSize(32, 32));
    QCOMPARE(cursor->hotSpot(), QPoint(5, 0));
    f.app->window().setMousePointer(CustomPointer);
    QCOMPARE(f.app->window().cursor().shape(), Qt::BitmapCursor);
}

void TestStartUp::damagedCursorFileIsReportedAtLine104() {
    AppFixture f;
    f.programFile(QStringLiteral("HAND-M.CUR"), QByteArray("not a cursor at all, just some text"));
    f.load();
    QCOMPARE(reportedLines(f.dialogs), QList<int>{104});
    QVERIFY(!f.app->window().customPointerImage().has_value());
    f.app->window().setMousePointer(CustomPointer);
    QCOMPARE(f.app->window().cursor().shape(), Qt::ArrowCursor);
}

// A named pipe called HAND-M.CUR or x/o.cjs is no cursor or skin file: start-up goes on as without them and
// never opens the pipe (which would wait for a writer for ever). The guards let any open through.
void TestStartUp::pipesInPlaceOfCursorAndSkinFilesAreNotOpened() {
    AppFixture f;
    // The pipe for the skin sits in the x subfolder, which must exist before the pipe can be made
    // there.
    QVERIFY(QDir().mkpath(f.programFolder() + QStringLiteral("/x")));
    test::PipeGuard cursor(f.programFolder() + QStringLiteral("/HAND-M.CUR"));
    test::PipeGuard skin(f.programFolder() + QStringLiteral("/x/o.cjs"));
    QVERIFY(cursor.made() && skin.made());
    f.load();
    QVERIFY(!cursor.wasOpened());
    QVERIFY(!skin.wasOpened());
    QVERIFY(f.dialogs.calls().isEmpty());
    QVERIFY(!f.app->window().customPointerImage().has_value());
    // With neither file read, the window keeps the white background it has without a skin.
    QCOMPARE(background(&f.app->window()), QColor(Qt::white));
}

// A sample of the window, a frame, a label and an option button: all stay white when no skin file
// is beside the program.
void TestStartUp::withoutSkinFileTheWindowStaysWhite() {
    AppFixture f;
    f.load();
    const Form1Controls& ui = f.ui();
    for (const QWidget* w :
         std::initializer_list<const QWidget*>{&f.app->window(), ui.Frame1, ui.Label1_0, ui.Option4})
        QCOMPARE(background(w), QColor(Qt::white));
}

// The skin is read line by line: lines starting with '#' and blank lines are skipped, and each
// remaining line is "name = #rrggbb". Naming only button-text still sets every checked widget's
// background to the style's button face.
void TestStartUp::skinFileGivesTheButtonFaceColourAndItsOwnColours() {
    AppFixture f;
    f.programFile(QStringLiteral("x/o.cjs"), "# Tessarine skin\n\nbutton-text = #102030\n");
    f.load();
    QCOMPARE(f.dialogs.boxes(), QStringList());
    const QColor buttonFace =
        f.app->window().style()->standardPalette().color(QPalette::Active, QPalette::Button);
    const Form1Controls& ui = f.ui();
    for (const QWidget* w :
         std::initializer_list<const QWidget*>{&f.app->window(), ui.Frame1, ui.Frame4, ui.Label1_0,
                                               ui.Label1_1, ui.Option1, ui.Option22, ui.Option4}) {
        QCOMPARE(background(w), buttonFace);
        QCOMPARE(w->palette().color(QPalette::ButtonText), QColor(0x10, 0x20, 0x30));
    }

    // A skin that names the window colour wins over the button face.
    AppFixture g;
    g.programFile(QStringLiteral("x/o.cjs"), "window = #336699\n");
    g.load();
    QCOMPARE(background(&g.app->window()), QColor(0x33, 0x66, 0x99));
    QCOMPARE(background(g.ui().Frame3), QColor(0x33, 0x66, 0x99));
}

void TestStartUp::damagedSkinFileIsReportedAndColoursStay() {
    AppFixture f;
    f.programFile(QStringLiteral("x/o.cjs"), "window = #336699\nthis is not a colour line\n");
    f.load();
    QCOMPARE(reportedLines(f.dialogs), QList<int>{100});
    QVERIFY(f.dialogs.boxes().first().contains(QStringLiteral("line 2")));
    // The button-face colours set before the skin was read stay; the skin's own colours are not applied.
    const QColor buttonFace =
        f.app->window().style()->standardPalette().color(QPalette::Active, QPalette::Button);
    QCOMPARE(background(&f.app->window()), buttonFace);
    QCOMPARE(background(f.ui().Frame6), buttonFace);
    // Start-up went on.
    QCOMPARE(f.app->window().windowTitle(), QStringLiteral("Tessarine"));
}

// Checks the caption, icon and application title, and the single "JPG Files" column of the empty
// job list with its width of 467.
void TestStartUp::captionTitleAndListColumn() {
    AppFixture f;
    f.load();
    QCOMPARE(f.app->window().windowTitle(), QStringLiteral("Tessarine"));
    QVERIFY(!f.app->window().windowIcon().isNull());
    QCOMPARE(f.dialogs.applicationTitle(), QStringLiteral("Tessarine"));
    const JobListView* list = f.ui().ListView1;
    QCOMPARE(list->columnCount(), 1);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("JPG Files"));
    QCOMPARE(list->columnWidth(0), 467);
    QCOMPARE(list->entryCount(), 0);
}

// The rows describe AppTitleFor's expected cutting. "Tessarine Tilecutter" (20 characters) is cut
// at its space, "Tessarine Tile Cutter" is cut only at its last space, a 45-letter word with no
// space comes back as 40 letters, and a leading space is dropped.
void TestStartUp::appTitleRule_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // The 50-character name has its spaces at indexes 29 and 44. The expected title is the 29
    // letters before the first space, so this name is cut at a space twice.
    const QString first29 = QString(29, QLatin1Char('a'));
    const QString fifty = first29 + QLatin1Char(' ') + QString(14, QLatin1Char('b')) + QLatin1Char(' ') +
                          QString(5, QLatin1Char('c'));
    // Checks the name's construction: 29 + 1 + 14 + 1 + 5 = 50 characters.
    QCOMPARE(fifty.size(), 50);
    QTest::newRow("one word") << "Tessarine"
                              << "Tessarine";
    QTest::newRow("two words of 20 characters") << "Tessarine Tilecutter"
                                                << "Tessarine";
    QTest::newRow("50 characters, spaces at 30 and 45") << fifty << first29;
    QTest::newRow("cut at least once") << "Tessarine Tile Cutter"
                                       << "Tessarine Tile";
    QTest::newRow("one long word") << QString(45, QLatin1Char('x')) << QString(40, QLatin1Char('x'));
    QTest::newRow("only a leading space") << " Tessarine"
                                          << "Tessarine";
}

// Calls AppTitleFor directly, with no fixture or window.
void TestStartUp::appTitleRule() {
    QFETCH(QString, name);
    QFETCH(QString, title);
    QCOMPARE(AppTitleFor(name), title);
}

// QTEST_MAIN supplies main, which runs every private slot in declaration order; the moc include is
// needed because a Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestStartUp)
#include "test_startup.moc"
