// The options panel on the shown window: clicks and typing store their keys at once and switch the dependent
// frames, the slider's caption follows it, "..." picks the output folder, the "?" buttons show their hints,
// and a store that refuses writes is reported once.
#include "app/optionspanel.h"
#include "support/appfixture.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

using namespace tessarine;

namespace {

// Clicks 6 pixels from the left at half the button's height, which hits an option button's
// indicator and lands inside a push button, whatever the button's height.
void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Searches only the six option buttons and returns null for any other name.
QRadioButton* option(const Form1Controls& ui, const QString& name) {
    for (QRadioButton* b : {ui.Option1, ui.Option2, ui.Option21, ui.Option22, ui.Option3, ui.Option4})
        if (b->objectName() == name)
            return b;
    return nullptr;
}

} // namespace

class TestOptionsPanel : public QObject {
    Q_OBJECT
private slots:
    void clickingAnOptionStoresItsPair_data();
    void clickingAnOptionStoresItsPair();
    void clickingTheSelectedOptionStoresItsPair_data();
    void clickingTheSelectedOptionStoresItsPair();
    void slowMethodIsSelectedAtTheNextStart();
    void typingStoresTheWholeTextOnEveryKeystroke();
    void emptiedRowsBoxIsStoredEmpty();
    void sliderCaptionFollowsAndIsStored();
    void cancelledFolderPickerChangesNothing();
    void chosenFolderIsStoredTwiceAndOpensTheNextPicker();
    void methodHint();
    void qualityHint_data();
    void qualityHint();
    void refusedWritesAreReportedOnce();
};

// Each row gives the option clicked, the key=value pairs that must then be in the store, and the
// expected enabled state of Frame4 (the slider) and Frame2 (the folder box). Both keys of the pair
// are written, not just the clicked one.
void TestOptionsPanel::clickingAnOptionStoresItsPair_data() {
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QStringList>("expected"); // key=value on disk
    QTest::addColumn<bool>("frame4Enabled");
    QTest::addColumn<bool>("frame2Enabled");
    QTest::newRow("Fixed Quality") << "Option22" << QStringList{"Option21=False", "Option22=True"} << true
                                   << true;
    // Frame4 stays disabled here because the default quality option, Smart-Detect, is still
    // selected. Frame2 stays enabled because "this folder" is still selected.
    QTest::newRow("Slow Method") << "Option1" << QStringList{"Option1=True", "Option2=False"} << false
                                 << true;
    QTest::newRow("folder of original file")
        << "Option4" << QStringList{"Option3=False", "Option4=True"} << false << false;
}

void TestOptionsPanel::clickingAnOptionStoresItsPair() {
    QFETCH(QString, clicked);
    QFETCH(QStringList, expected);
    QFETCH(bool, frame4Enabled);
    QFETCH(bool, frame2Enabled);
    AppFixture f;
    f.start();
    const Form1Controls& ui = f.ui();
    click(option(ui, clicked));
    for (const QString& pair : expected)
        QCOMPARE(f.stored(pair.section(QLatin1Char('='), 0, 0)), pair.section(QLatin1Char('='), 1));
    QCOMPARE(ui.Frame4->isEnabled(), frame4Enabled);
    // The children are checked alongside the frames to show that the frame's state reaches what it
    // holds.
    QCOMPARE(ui.Slider1->isEnabled(), frame4Enabled);
    QCOMPARE(ui.Frame2->isEnabled(), frame2Enabled);
    QCOMPARE(ui.Text3->isEnabled(), frame2Enabled);
    QCOMPARE(ui.PushButton3->isEnabled(), frame2Enabled);

    // The other button of the pair stores the opposite and switches the frame back.
    QRadioButton* other = option(ui, clicked == "Option22"  ? "Option21"
                                     : clicked == "Option1" ? "Option2"
                                                            : "Option3");
    click(other);
    // Every key flips. For example, after the Slow Method row, Option1=True becomes False and
    // Option2=False becomes True.
    for (const QString& pair : expected) {
        const QString opposite = pair.endsWith(QLatin1String("True")) ? "False" : "True";
        QCOMPARE(f.stored(pair.section(QLatin1Char('='), 0, 0)), opposite);
    }
    // After any partner click, both frames are back at their start-up states, since every partner
    // is the default option of its frame.
    QVERIFY(!ui.Frame4->isEnabled());
    QVERIFY(ui.Frame2->isEnabled());
    // Neither click may open any dialog.
    QVERIFY(f.dialogs.calls().isEmpty());
}

void TestOptionsPanel::clickingTheSelectedOptionStoresItsPair_data() {
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QStringList>("expected"); // key=value on disk, also what start-up reads to select it
    QTest::newRow("Fast Method") << "Option2" << QStringList{"Option1=False", "Option2=True"};
    QTest::newRow("Slow Method") << "Option1" << QStringList{"Option1=True", "Option2=False"};
    QTest::newRow("Smart-Detect") << "Option21" << QStringList{"Option21=True", "Option22=False"};
    QTest::newRow("Fixed Quality") << "Option22" << QStringList{"Option21=False", "Option22=True"};
    QTest::newRow("this folder") << "Option3" << QStringList{"Option3=True", "Option4=False"};
    QTest::newRow("folder of original file") << "Option4" << QStringList{"Option3=False", "Option4=True"};
}

// A click on the option button that is already selected is a click all the same: both keys of its pair are
// written, and the frame that depends on the pair is switched as for any click.
void TestOptionsPanel::clickingTheSelectedOptionStoresItsPair() {
    QFETCH(QString, clicked);
    QFETCH(QStringList, expected);
    AppFixture f;
    // Writing the pair before start makes start-up select the clicked button, so the click lands
    // on a button that is already checked.
    f.storeInFile(expected);
    f.start();
    const Form1Controls& ui = f.ui();
    QRadioButton* button = option(ui, clicked);
    QVERIFY(button->isChecked());
    // Values the click must replace, and frames in the state the click must undo.
    QStringList stale;
    for (const QString& pair : expected)
        stale << pair.section(QLatin1Char('='), 0, 0) + QStringLiteral("=stale");
    // Overwriting the file after start-up means only the click itself can put the correct values
    // back.
    f.storeInFile(stale);
    ui.Frame4->setEnabled(clicked != QLatin1String("Option21"));
    ui.Frame2->setEnabled(clicked == QLatin1String("Option4"));

    click(button);
    QVERIFY(button->isChecked());
    // Both keys are rewritten from "stale", even though the selection did not change.
    for (const QString& pair : expected)
        QCOMPARE(f.stored(pair.section(QLatin1Char('='), 0, 0)), pair.section(QLatin1Char('='), 1));
    // Each frame is checked only for the pair that drives it; a Method click is checked for no
    // frame.
    if (clicked == QLatin1String("Option21") || clicked == QLatin1String("Option22"))
        QCOMPARE(ui.Frame4->isEnabled(), clicked == QLatin1String("Option22"));
    if (clicked == QLatin1String("Option3") || clicked == QLatin1String("Option4"))
        QCOMPARE(ui.Frame2->isEnabled(), clicked == QLatin1String("Option3"));
    QVERIFY(f.dialogs.calls().isEmpty());
}

// Changes all three pairs, then loads again, so the checks see only what comes back from the
// store. Frame4's enabled state follows Option22 and Frame2's disabled state follows Option4.
void TestOptionsPanel::slowMethodIsSelectedAtTheNextStart() {
    AppFixture f;
    f.start();
    click(f.ui().Option1);
    click(f.ui().Option22);
    click(f.ui().Option4);
    f.load();
    QVERIFY(f.ui().Option1->isChecked());
    QVERIFY(!f.ui().Option2->isChecked());
    QVERIFY(f.ui().Option22->isChecked());
    QVERIFY(f.ui().Frame4->isEnabled());
    QVERIFY(f.ui().Option4->isChecked());
    QVERIFY(!f.ui().Frame2->isEnabled());
}

void TestOptionsPanel::typingStoresTheWholeTextOnEveryKeystroke() {
    AppFixture f;
    f.start();
    QLineEdit* box = f.ui().Text3;
    box->clear();
    // Clearing the box is already a change, so the empty text is written before any typing.
    QCOMPARE(f.stored(SettingKey::Text3), QString(""));
    QStringList seen;
    // What the store holds each time the box changes, read from the file right after the change.
    QObject::connect(box, &QLineEdit::textChanged, box, [&] { seen << f.stored(SettingKey::Text3); });
    const QString typed = QStringLiteral("/home/user/pictures/");
    // Twenty characters mean twenty textChanged signals, one per keystroke.
    QCOMPARE(typed.size(), 20);
    QTest::keyClicks(box, typed);
    QCOMPARE(seen.size(), 20);
    // The handler that stores runs before this test's own observer, so each observation is the text so far.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(seen[i], typed.left(i + 1));
    QCOMPARE(f.stored(SettingKey::Text3), typed);
}

void TestOptionsPanel::emptiedRowsBoxIsStoredEmpty() {
    AppFixture f;
    f.start();
    // End followed by Backspace removes the single default character "2", leaving an empty box
    // that is stored empty.
    QTest::keyClick(f.ui().txtRows, Qt::Key_End);
    QTest::keyClick(f.ui().txtRows, Qt::Key_Backspace);
    QCOMPARE(f.stored(SettingKey::txtRows), QString(""));
    QTest::keyClicks(f.ui().txtCols, QStringLiteral("x"));
    // The text is stored exactly as typed: "3" plus "x" gives "3x", with no check for digits.
    QCOMPARE(f.stored(SettingKey::txtCols), QStringLiteral("3x"));
    f.load();
    QCOMPARE(f.ui().txtRows->text(), QString());
    QCOMPARE(f.ui().txtCols->text(), QStringLiteral("3x"));
}

void TestOptionsPanel::sliderCaptionFollowsAndIsStored() {
    AppFixture f;
    f.start();
    // Fixed Quality is selected first because it enables Frame4. A slider in a disabled frame
    // would take no keys.
    click(f.ui().Option22);
    QSlider* slider = f.ui().Slider1;
    // Focus is needed for keyClick to reach the slider.
    slider->setFocus();
    slider->setValue(50);
    QCOMPARE(f.ui().Frame4->title(), QStringLiteral("50%"));
    QCOMPARE(f.stored(SettingKey::Slider1), QStringLiteral("50"));
    // One arrow key moves the slider by one step, so the caption and the stored value both go to
    // 51.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(f.ui().Frame4->title(), QStringLiteral("51%"));
    QCOMPARE(f.stored(SettingKey::Slider1), QStringLiteral("51"));
    // The Left key brings the value back to 50, and it must be stored at once, since the check
    // after load reads it back from the store.
    QTest::keyClick(slider, Qt::Key_Left);
    f.load();
    QCOMPARE(f.ui().Slider1->value(), 50);
    QCOMPARE(f.ui().Frame4->title(), QStringLiteral("50%"));
}

void TestOptionsPanel::cancelledFolderPickerChangesNothing() {
    AppFixture f;
    // Written before start, so the box starts with "/kept/".
    f.settings->writeSetting(SettingKey::Text3, QStringLiteral("/kept/"));
    f.start();
    click(f.ui().PushButton3);
    // With no folder answer queued, the scripted picker returns as cancelled.
    QCOMPARE(f.dialogs.calls().size(), 1);
    const auto& call = f.dialogs.calls().first();
    QCOMPARE(call.kind, ScriptedDialogs::Kind::BrowseForFolder);
    QCOMPARE(call.text, QStringLiteral("Please select folder:"));
    // No start folder is passed, since no last folder has been stored yet.
    QCOMPARE(call.extra, QString());
    QCOMPARE(f.ui().Text3->text(), QStringLiteral("/kept/"));
    QCOMPARE(f.stored(SettingKey::Text3), QStringLiteral("/kept/"));
    // A null value means the key was never written, which is a different state from an empty
    // string.
    QVERIFY(f.stored(SettingKey::LastFolderDot).isNull());
}

void TestOptionsPanel::chosenFolderIsStoredTwiceAndOpensTheNextPicker() {
    AppFixture f;
    f.start();
    const QString chosen = f.root() + QStringLiteral("/out");
    // The queued answer is what the scripted picker returns on the next call.
    f.dialogs.folderAnswers << chosen;
    click(f.ui().PushButton3);
    QCOMPARE(f.ui().Text3->text(), chosen);
    QCOMPARE(f.stored(SettingKey::Text3), chosen);
    // The same path is stored under two keys: the box's text and the last folder used.
    QCOMPARE(f.stored(SettingKey::LastFolderDot), chosen);
    click(f.ui().PushButton3);
    QCOMPARE(f.dialogs.calls().size(), 2);
    // The second picker starts in the folder chosen the first time. No answer is left, so it is
    // cancelled and the box keeps the chosen path.
    QCOMPARE(f.dialogs.calls().last().extra, chosen);
    QCOMPARE(f.ui().Text3->text(), chosen);
    // The picker calls are not message boxes, so none were recorded.
    QCOMPARE(f.dialogs.boxes(), QStringList());
}

void TestOptionsPanel::methodHint() {
    AppFixture f;
    f.start();
    click(f.ui().PushButton7);
    QCOMPARE(f.dialogs.calls().size(), 1);
    QCOMPARE(f.dialogs.calls().first().kind, ScriptedDialogs::Kind::PlainMessage);
    QCOMPARE(f.dialogs.calls().first().title, QStringLiteral("Tessarine"));
    QCOMPARE(f.dialogs.calls().first().text,
             QStringLiteral("Please try different methods depending on size of your files."));
}

// The hint uses Option22's current caption with every colon removed. For example, ":Fixed:
// Quality:" becomes "Fixed Quality".
void TestOptionsPanel::qualityHint_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("used");
    QTest::newRow("design caption") << "Fixed Quality:"
                                    << "Fixed Quality";
    QTest::newRow("no colon") << "Fixed Quality"
                              << "Fixed Quality";
    QTest::newRow("several colons") << ":Fixed: Quality:"
                                    << "Fixed Quality";
}

void TestOptionsPanel::qualityHint() {
    QFETCH(QString, caption);
    QFETCH(QString, used);
    AppFixture f;
    f.start();
    // The caption is changed after start-up, so the hint must read the live caption rather than
    // one stored earlier.
    f.ui().Option22->setText(caption);
    click(f.ui().PushButton8);
    // "\r\n\r\n" separates the hint's two paragraphs within a single message box.
    QCOMPARE(f.dialogs.boxes(),
             QStringList{
                 QStringLiteral("Smart-Detect will automatically detect the image quality of each input JPG "
                                "file and use this information to create a similar quality output JPG "
                                "file.\r\n\r\n") +
                 used + QStringLiteral(" will use the same image quality for every output JPG file.")});
    QCOMPARE(f.dialogs.calls().first().kind, ScriptedDialogs::Kind::PlainMessage);
}

void TestOptionsPanel::refusedWritesAreReportedOnce() {
    AppFixture f(AppFixture::Store::RefusesWrites);
    f.start();
    f.dialogs.clear(); // the sample record's report at start-up
    // Each of the five keystrokes tries to write and is refused, yet the text still grows from "2"
    // to "212345".
    QTest::keyClicks(f.ui().txtRows, QStringLiteral("12345"));
    QCOMPARE(f.ui().txtRows->text(), QStringLiteral("212345"));
    // Only the first refused write produces a box; the four that follow show nothing.
    QCOMPARE(f.dialogs.boxes().size(), 1);
    const auto& box = f.dialogs.calls().first();
    QCOMPARE(box.kind, ScriptedDialogs::Kind::ErrorBox);
    // The report names the handler in which the write failed, followed by the control's name.
    QVERIFY(
        box.text.contains(QStringLiteral("\r\nin Tessarine2021/08/31.Form1.txtRows_Change at line 100\r\r")));
    QVERIFY(box.text.contains(QStringLiteral("txtRows")));
    // An option click in the same run of refusals shows nothing more, and the frame still follows it.
    click(f.ui().Option22);
    QCOMPARE(f.dialogs.boxes().size(), 1);
    // The refused write does not stop Frame4 from following the click.
    QVERIFY(f.ui().Frame4->isEnabled());
}

// Generates a main function that creates the application object and runs every slot of the class.
QTEST_MAIN(TestOptionsPanel)
#include "test_optionspanel.moc"
