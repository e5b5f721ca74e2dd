// The error trap of the reporting handlers: a failing statement is reported and the handler goes on with the
// next one; a failing test opens its block; the report's text is exact.
#include "services/errortrap.h"
#include "services/fileops.h"
#include "services/supportaddress.h"
#include "support/scripteddialogs.h"

#include <QtTest>

#include <new>
#include <stdexcept>

using namespace tessarine;

namespace {

// Default description for fail(); reportTextIsExact also passes it to ErrorTrap::reportText, so
// the box text and the directly built text start from the same words.
const QString kInvalidCall = QStringLiteral("Invalid procedure call or argument");

// Throws a Failure so the trapped statement ends at once; with no arguments it gives the
// invalid-call number and description.
[[noreturn]] void fail(const QString& description = kInvalidCall, int number = FailureNumber::InvalidCall)
{
    throw Failure(number, description);
}

// Location text shared by most tests; lines.at(1) in reportTextIsExact and the exact comparisons
// rely on it ending in a space, so that "at line " can be appended directly.
QString pushButton2Location()
{
    return ErrorTrap::location(QStringLiteral("Form1"), QStringLiteral("PushButton2_Click"));
}

// A procedure of a module that has no trap of its own: its failures reach the caller's trap.
int helperWithoutTrap(int value)
{
    // Negative input throws an Overflow Failure out of this function, so the trap around the
    // caller's statement reports it; non-negative input doubles, so 4 gives 8.
    if (value < 0)
        fail(QStringLiteral("Overflow"), FailureNumber::Overflow);
    return value * 2;
}

} // namespace

// Drives ErrorTrap with ScriptedDialogs, which records each dialog call (kind, title, text)
// instead of showing it, so a test can count boxes and compare their text.
class TestErrorTrap : public QObject {
    Q_OBJECT
private slots:
    void reportTextIsExact();
    void supportAddressIsTheBuildSetting();
    void locationTexts_data();
    void locationTexts();
    void twoFailuresGiveTwoBoxesAndTheHandlerGoesOn();
    void failureInsideALoopGoesOnInsideTheLoop();
    void failingConditionalTestEntersTheBlock();
    void conditionalTestThatRunsThroughDecidesAsUsual();
    void failureInACalledProcedureIsReportedWithTheCallersLine();
    void handlerTestsTheNumberBeforeTheReport();
    void emptyDescriptionStillGivesTheBox();
    void otherExceptionsAreReportedToo();
    void missingFilesNeverShowABox();
    void currentLineFollowsTheStatements();
};

void TestErrorTrap::reportTextIsExact()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, pushButton2Location());
    // step returns false when the statement threw; the report is made inside step, so one ErrorBox
    // call is already recorded when it returns.
    QVERIFY(!trap.step(124, [] { fail(); }));
    QCOMPARE(dialogs.calls().size(), 1);
    const ScriptedDialogs::Call& box = dialogs.calls().first();
    QCOMPARE(box.kind, ScriptedDialogs::Kind::ErrorBox);
    QCOMPARE(box.title, QStringLiteral("Application Error"));
    // Layout: the description, CR LF, the location text followed directly by "at line " and the
    // line number, then CR CR, then the request to email a screenshot followed by the configured
    // support address.
    QCOMPARE(box.text, QStringLiteral("Invalid procedure call or argument\r\n"
                                      "in Tessarine2021/08/31.Form1.PushButton2_Click at line 124\r\r"
                                      "Please email screenshot of this message to ") +
                           QStringLiteral(TESSARINE_SUPPORT_EMAIL));
    // Second line: the location text, "at line ", the number; then one empty line (CR CR, no line feeds).
    const QStringList lines = box.text.split(QRegularExpression(QStringLiteral("\r\n|\r")));
    // Splitting on CR LF or on a lone CR gives four pieces: description, location line, the empty
    // piece between the two CRs, and the support request.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(1), pushButton2Location() + QStringLiteral("at line 124"));
    QVERIFY(lines.at(2).isEmpty());
    // reportText builds the same string without a dialog, so handlers that report through report()
    // produce the same box as step.
    QCOMPARE(ErrorTrap::reportText(kInvalidCall, pushButton2Location(), 124), box.text);
}

void TestErrorTrap::supportAddressIsTheBuildSetting()
{
    QCOMPARE(supportAddress(), QStringLiteral(TESSARINE_SUPPORT_EMAIL));
    QVERIFY(supportAddress().contains(QLatin1Char('@')));
    // Even an empty description and location still end with the address, so every report tells the
    // user where to write.
    QVERIFY(ErrorTrap::reportText(QString(), QString(), 100).endsWith(supportAddress()));
}

void TestErrorTrap::locationTexts_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Form_Load") << ErrorTrap::location(QStringLiteral("Form1"), QStringLiteral("Form_Load"))
                               << QStringLiteral("in Tessarine2021/08/31.Form1.Form_Load ");
    QTest::newRow("PushButton8_Click")
        << ErrorTrap::location(QStringLiteral("Form1"), QStringLiteral("PushButton8_Click"))
        << QStringLiteral("in Tessarine2021/08/31.Form1.PushButton8_Click ");
    // The third argument overrides the default prefix, so a module outside the form gets its own
    // prefix; the text always ends in a space.
    QTest::newRow("folder enumeration")
        << ErrorTrap::location(QStringLiteral("AddFolder"), QStringLiteral("GetSubDirectories2016"),
                               QStringLiteral("CorwithTitle2021/08/31"))
        << QStringLiteral("in CorwithTitle2021/08/31.AddFolder.GetSubDirectories2016 ");
}

void TestErrorTrap::locationTexts()
{
    QFETCH(QString, location);
    QFETCH(QString, expected);
    QCOMPARE(location, expected);
}

void TestErrorTrap::twoFailuresGiveTwoBoxesAndTheHandlerGoesOn()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, pushButton2Location());
    QStringList ran;
    // Each step is independent: a throw at 100 is reported and step 102 still runs; the tests
    // never check the return value here.
    trap.step(100, [&] { fail(QStringLiteral("first")); });
    trap.step(102, [&] { ran << QStringLiteral("102"); });
    trap.step(104, [&] { fail(QStringLiteral("second")); });
    trap.step(106, [&] { ran << QStringLiteral("106"); });
    // Only the two non-throwing statements added to ran, in order, so a failure skips just its own
    // statement.
    QCOMPARE(ran, (QStringList{QStringLiteral("102"), QStringLiteral("106")}));
    const QStringList boxes = dialogs.boxes();
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes.at(0).startsWith(QStringLiteral("first\r\n")));
    QVERIFY(boxes.at(0).contains(QStringLiteral("at line 100\r\r")));
    QVERIFY(boxes.at(1).startsWith(QStringLiteral("second\r\n")));
    QVERIFY(boxes.at(1).contains(QStringLiteral("at line 104\r\r")));
}

void TestErrorTrap::failureInsideALoopGoesOnInsideTheLoop()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, pushButton2Location());
    const QStringList jobs{QStringLiteral("a.jpg"), QStringLiteral("broken.jpg"), QStringLiteral("c.jpg")};
    QStringList written;
    bool afterLoop = false;
    for (const QString& job : jobs) {
        // Each loop pass makes its own step calls, so the failure for broken.jpg only ends that
        // statement; the next step in the same pass still runs.
        trap.step(130, [&] {
            if (job == QLatin1String("broken.jpg"))
                fail(QStringLiteral("Cannot save the image. GDI+ Error: 2"));
        });
        trap.step(132, [&] { written << job; });
    }
    trap.step(140, [&] { afterLoop = true; });
    QCOMPARE(written, jobs); // the statement after the failing one ran for the failing job too
    QVERIFY(afterLoop);
    QCOMPARE(dialogs.boxes().size(), 1);
    QVERIFY(dialogs.boxes().first().contains(QStringLiteral("at line 130")));
}

void TestErrorTrap::failingConditionalTestEntersTheBlock()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, ErrorTrap::location(QStringLiteral("Form1"), QStringLiteral("Form_Load")));
    bool blockRan = false;
    if (trap.test(102, [&]() -> bool { fail(); }))
        trap.step(104, [&] { blockRan = true; });
    QVERIFY(blockRan);
    QCOMPARE(dialogs.boxes().size(), 1);
    QVERIFY(dialogs.boxes().first().contains(QStringLiteral("Form_Load at line 102")));
}

void TestErrorTrap::conditionalTestThatRunsThroughDecidesAsUsual()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, pushButton2Location());
    // A condition that returns normally is passed through unchanged and shows nothing, so false
    // skips and true enters.
    QVERIFY(!trap.test(102, [] { return false; }));
    QVERIFY(trap.test(104, [] { return true; }));
    QVERIFY(dialogs.calls().isEmpty());
}

void TestErrorTrap::failureInACalledProcedureIsReportedWithTheCallersLine()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, pushButton2Location());
    int result = 0;
    trap.step(116, [&] { result = helperWithoutTrap(4); });
    trap.step(118, [&] { result = helperWithoutTrap(-1); });
    QCOMPARE(result, 8); // the failed assignment left the value alone
    QCOMPARE(dialogs.boxes(), QStringList{ErrorTrap::reportText(QStringLiteral("Overflow"), pushButton2Location(), 118)});
}

void TestErrorTrap::handlerTestsTheNumberBeforeTheReport()
{
    // The add-files handler: too many files selected is told in a plain message and ends the handler.
    const auto addFiles = [](ScriptedDialogs& dialogs, int number) {
        ErrorTrap trap(dialogs, ErrorTrap::location(QStringLiteral("Form1"), QStringLiteral("PushButton1_Click")));
        bool ended = false;
        // attempt returns the Failure, empty when nothing was thrown, and shows no box itself; the
        // handler chooses between a plain message and report.
        if (auto failure = trap.attempt(102, [&] { fail(QStringLiteral("The file name buffer is too small."), number); })) {
            // Only the buffer-too-small number gets the plain message and ends the handler; the
            // tooMany case records exactly one call, of kind PlainMessage.
            if (failure->number() == FailureNumber::DialogBufferTooSmall) {
                dialogs.plainMessage(QStringLiteral("You've selected too many files to add.\r\rPlease try adding via "
                                                    "the \"Add All\" button."));
                ended = true;
            } else {
                trap.report(*failure, trap.currentLine());
            }
        }
        return ended;
    };

    ScriptedDialogs tooMany;
    QVERIFY(addFiles(tooMany, FailureNumber::DialogBufferTooSmall));
    QCOMPARE(tooMany.calls().size(), 1);
    QCOMPARE(tooMany.calls().first().kind, ScriptedDialogs::Kind::PlainMessage);

    ScriptedDialogs other;
    QVERIFY(!addFiles(other, FailureNumber::InvalidCall));
    QCOMPARE(other.calls().size(), 1);
    QCOMPARE(other.calls().first().kind, ScriptedDialogs::Kind::ErrorBox);
    QVERIFY(other.calls().first().text.contains(QStringLiteral("PushButton1_Click at line 102")));
}

void TestErrorTrap::emptyDescriptionStillGivesTheBox()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, pushButton2Location());
    // An empty description still gives a box; the text then begins directly with CR LF and the
    // location.
    trap.step(100, [] { fail(QString()); });
    QCOMPARE(dialogs.boxes().size(), 1);
    QVERIFY(dialogs.boxes().first().startsWith(QStringLiteral("\r\nin Tessarine2021/08/31.Form1.PushButton2_Click at line 100")));
}

void TestErrorTrap::otherExceptionsAreReportedToo()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, pushButton2Location());
    // Exceptions other than Failure are trapped too: bad_alloc is reported as "Out of memory" and
    // a std::runtime_error by its what() text.
    trap.step(100, [] { throw std::bad_alloc(); });
    trap.step(102, [] { throw std::runtime_error("list entry 3 is gone"); });
    const QStringList boxes = dialogs.boxes();
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes.at(0).startsWith(QStringLiteral("Out of memory\r\n")));
    QVERIFY(boxes.at(1).startsWith(QStringLiteral("list entry 3 is gone\r\n")));
    // attempt maps bad_alloc to a Failure with the OutOfMemory number, so a handler can test it
    // like any other number.
    const auto failure = trap.attempt(104, [] { throw std::bad_alloc(); });
    QVERIFY(failure);
    QCOMPARE(failure->number(), FailureNumber::OutOfMemory);
}

void TestErrorTrap::missingFilesNeverShowABox()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, ErrorTrap::location(QStringLiteral("Form1"), QStringLiteral("Form_Load")));
    const QString missing = QStringLiteral("/nonexistent-folder-of-tessarine/HAND-M.CUR");
    bool entered = false;
    // FileExists and IsFolder return false for a missing path instead of throwing, so test never
    // sees a failure and no dialog call is made.
    if (trap.test(102, [&] { return FileExists(missing); }))
        entered = true;
    if (trap.test(104, [&] { return IsFolder(missing); }))
        entered = true;
    QVERIFY(!entered);
    QVERIFY(dialogs.calls().isEmpty());
}

void TestErrorTrap::currentLineFollowsTheStatements()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, pushButton2Location());
    int seenInside = 0;
    trap.step(100, [] {});
    // currentLine is set before the statement runs, so the statement itself sees 333, and it stays
    // 333 after step returns.
    trap.step(333, [&] { seenInside = trap.currentLine(); });
    QCOMPARE(seenInside, 333);
    QCOMPARE(trap.currentLine(), 333);
    // locationText returns the location passed to the constructor unchanged.
    QCOMPARE(trap.locationText(), pushButton2Location());
}

QTEST_GUILESS_MAIN(TestErrorTrap)
#include "test_errortrap.moc"
