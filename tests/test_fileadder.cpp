// "Add JPG File(s)": the dialog's title, filter and buffer, the result text taken apart, the too-many-files
// message, and a cancel that changes nothing.
#include "joblist/fileadder.h"
#include "joblist/joblistview.h"
#include "platform/qtdialogs.h"
#include "services/failure.h"
#include "support/scripteddialogs.h"

#include <QtTest>

using namespace tessarine;

// Each test builds a FileAdder on a JobListView and ScriptedDialogs, queues answers in fileAnswers
// that openFiles returns in order, and checks the list and the recorded calls after
// PushButton1_Click.
class TestFileAdder : public QObject {
    Q_OBJECT
private slots:
    void dialogTitleAndFilter();
    void filterConversion_data();
    void filterConversion();
    void resultTextIsAppended_data();
    void resultTextIsAppended();
    void chosenFilesReachTheListUnchanged_data();
    void chosenFilesReachTheListUnchanged();
    void tooManyFilesAddsNothing();
    void otherDialogFailureIsReported();
};

void TestFileAdder::dialogTitleAndFilter() {
    JobListView list;
    ScriptedDialogs dialogs;
    FileAdder adder(list, dialogs);
    // No answer is queued, so the dialog returns nothing and acts as a cancel: one OpenFiles call
    // and an empty list.
    adder.PushButton1_Click();
    QCOMPARE(dialogs.calls().size(), 1);
    const ScriptedDialogs::Call& call = dialogs.calls().first();
    QCOMPARE(call.kind, ScriptedDialogs::Kind::OpenFiles);
    QCOMPARE(call.text, QStringLiteral("Add File(s) - Use Ctrl & Shift to select multiple files"));
    // extra holds the filter as handed to the Qt dialog, already converted from the bar-separated
    // form.
    QCOMPARE(call.extra, QStringLiteral("JPG Files (*.jpg *.jpeg)"));
    QCOMPARE(list.entryCount(), 0);
}

void TestFileAdder::filterConversion_data() {
    QTest::addColumn<QString>("dialogFilter");
    QTest::addColumn<QString>("qtFilter");
    // When the description already carries the list in parentheses, the part after the bar is
    // dropped and the semicolons inside the parentheses become spaces.
    QTest::newRow("program's filter") << "JPG Files (*.jpg;*.jpeg)|*.jpg;*.jpeg;"
                                      << "JPG Files (*.jpg *.jpeg)";
    // With no parentheses in the description, the pattern after the bar is appended in
    // parentheses; text without a bar passes through unchanged.
    QTest::newRow("no list in the description") << "Pictures|*.png"
                                                << "Pictures (*.png)";
    QTest::newRow("no bar") << "All (*)"
                            << "All (*)";
}

void TestFileAdder::filterConversion() {
    QFETCH(QString, dialogFilter);
    QFETCH(QString, qtFilter);
    QCOMPARE(QtFilterFromDialogFilter(dialogFilter), qtFilter);
}

void TestFileAdder::resultTextIsAppended_data() {
    const QChar nul(0);
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("expected");

    // An empty result is a cancel: the entries already listed stay and nothing is added.
    QTest::newRow("cancel") << QStringList{"/old.jpg"} << QString() << QStringList{"/old.jpg"};
    // A result without NUL characters is one full path, appended exactly as returned, doubled
    // separator included.
    QTest::newRow("one file as returned")
        << QStringList() << "/home/u/My Pics//a b.jpg" << QStringList{"/home/u/My Pics//a b.jpg"};
    // Duplicates are not filtered: the same path listed twice gives two entries.
    QTest::newRow("one file already listed")
        << QStringList{"/p/a.jpg"} << "/p/a.jpg" << QStringList{"/p/a.jpg", "/p/a.jpg"};
    // Several files come as the folder, then NUL-separated names; for the root folder "/" no
    // second separator is inserted, giving "/a.jpg" rather than "//a.jpg".
    QTest::newRow("three files in the root")
        << QStringList() << QString("/" + QString(nul) + "a.jpg" + nul + "b.jpg" + nul + "c.jpeg")
        << QStringList{"/a.jpg", "/b.jpg", "/c.jpeg"};
    // Names keep the dialog's order (z before a) and are appended after the existing entries, with
    // one separator between folder and name.
    QTest::newRow("two files in a folder in dialog order")
        << QStringList{"/x.jpg"} << QString("/home/u/pics" + QString(nul) + "z.jpg" + nul + "a.jpg")
        << QStringList{"/x.jpg", "/home/u/pics/z.jpg", "/home/u/pics/a.jpg"};
}

void TestFileAdder::resultTextIsAppended() {
    QFETCH(QStringList, listed);
    QFETCH(QString, result);
    QFETCH(QStringList, expected);
    JobListView list;
    for (const QString& entry : listed)
        list.appendEntry(entry);
    ScriptedDialogs dialogs;
    dialogs.fileAnswers << result;
    FileAdder adder(list, dialogs);
    adder.PushButton1_Click();
    QCOMPARE(list.entries(), expected);
    // A successful add or a cancel shows no box of any kind.
    QVERIFY(dialogs.boxes().isEmpty());
}

void TestFileAdder::chosenFilesReachTheListUnchanged_data() {
    QTest::addColumn<QStringList>("chosen");
    QTest::newRow("one file") << QStringList{"/home/u/a.jpg"};
    QTest::newRow("one folder") << QStringList{"/home/u/pics/z.jpg", "/home/u/pics/a.jpg"};
    QTest::newRow("the root folder") << QStringList{"/a.jpg", "/b.jpg"};
    QTest::newRow("two folders") << QStringList{"/a/x.jpg", "/b/y.jpg"};
    QTest::newRow("a folder and one below it") << QStringList{"/a/x.jpg", "/a/sub/y.jpg", "/a/z.jpg"};
    QTest::newRow("the root and a folder") << QStringList{"/x.jpg", "/b/y.jpg"};
    QTest::newRow("names with spaces and quotes")
        << QStringList{"/home/u/My Pics/\"quoted\" one.jpg", "/home/u/Other Pics/two  spaces.jpeg"};
}

// What the user chose in the file dialog, as the Qt dialogs hand it on, reaches the list path for path:
// from one folder as the folder and its names, from several folders as full paths.
void TestFileAdder::chosenFilesReachTheListUnchanged() {
    QFETCH(QStringList, chosen);
    JobListView list;
    ScriptedDialogs dialogs;
    // FileDialogResult turns the chosen paths into the result text form, so this checks the round
    // trip from list to text and back to list entries.
    dialogs.fileAnswers << FileDialogResult(chosen);
    FileAdder adder(list, dialogs);
    adder.PushButton1_Click();
    QCOMPARE(list.entries(), chosen);
    QVERIFY(dialogs.boxes().isEmpty());
}

void TestFileAdder::tooManyFilesAddsNothing() {
    // The longest result that fits is taken; one character more shows the message.
    QString fits = QStringLiteral("/f");
    QString tooLong = QStringLiteral("/f");
    // Each pass adds a NUL and a six-character name; the loop stops while there is still room, and
    // the padding below fills the rest, so the last name gains the x characters.
    for (int i = 0; fits.size() + 7 <= FileAdder::BufferChars; ++i)
        fits += QChar(0) + QStringLiteral("%1.jpg").arg(i % 10);
    fits += QString(FileAdder::BufferChars - fits.size(), QLatin1Char('x'));
    // fits is exactly BufferChars long, the largest result that is accepted; tooLong is one
    // character more.
    QCOMPARE(fits.size(), 30000);
    tooLong = fits + QLatin1Char('y');

    JobListView list;
    ScriptedDialogs dialogs;
    // The first click gets tooLong and the second gets fits, in that order.
    dialogs.fileAnswers << tooLong << fits;
    FileAdder adder(list, dialogs);
    adder.PushButton1_Click();
    QCOMPARE(list.entryCount(), 0);
    QCOMPARE(dialogs.boxes(), QStringList{QStringLiteral("You've selected too many files to add.\r\r"
                                                         "Please try adding via the \"Add All\" button.")});
    // The message is a PlainMessage with the application's title, not an ErrorBox, and the list
    // stays empty.
    QCOMPARE(dialogs.calls().last().kind, ScriptedDialogs::Kind::PlainMessage);
    QCOMPARE(dialogs.calls().last().title, dialogs.applicationTitle());

    adder.PushButton1_Click();
    // Each NUL introduces one name, so the number of entries equals the number of NULs in fits.
    QCOMPARE(list.entryCount(), fits.count(QChar(0)));
    QCOMPARE(dialogs.boxes().size(), 1);
}

// A dialog that fails for another reason: the report names the handler, and nothing is added.
class FailingDialogs : public ScriptedDialogs {
public:
    // Throws before recording a call, so the only recorded call is the ErrorBox made by the
    // handler's trap.
    QString openFiles(const QString&, const QString&, int) override {
        throw Failure(FailureNumber::InvalidCall, QStringLiteral("Invalid procedure call or argument"));
    }
};

void TestFileAdder::otherDialogFailureIsReported() {
    JobListView list;
    FailingDialogs dialogs;
    FileAdder adder(list, dialogs);
    adder.PushButton1_Click();
    QCOMPARE(list.entryCount(), 0);
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().first().kind, ScriptedDialogs::Kind::ErrorBox);
    QVERIFY(dialogs.calls().first().text.contains(
        QStringLiteral("\r\nin Tessarine2021/08/31.Form1.PushButton1_Click at line 108\r\r")));
}

QTEST_MAIN(TestFileAdder)
#include "test_fileadder.moc"
