// The Qt message boxes: title, icon, buttons and text of the error report, plain messages and questions,
// checked on the real modal box while it is open.
#include "platform/qtdialogs.h"
#include "services/errortrap.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace tessarine;

namespace {

// What the open box showed.
struct SeenBox {
    // Stays false until the poll finds a modal message box, so a box that never opened fails at
    // the first QVERIFY(seen.seen) rather than at a comparison with an empty title.
    bool seen = false;
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // An empty set of flags until a box is seen.
    QMessageBox::StandardButtons buttons;
    bool modal = false;
};

// Waits (on the event loop) for the next modal message box, records it and answers it: with `press`, or with
// Escape when `press` is NoButton.
void answerNextBox(SeenBox& seen, QMessageBox::StandardButton press)
{
    // The timer has no parent and lives on the heap because it must outlive this function:
    // answerNextBox returns at once, and the box only opens later, inside the dialog call that
    // runs its own modal event loop.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, press] {
        // Until the box is shown, activeModalWidget is null or is not a message box; qobject_cast
        // then yields null and the poll simply tries again 10 ms later.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopping first means each armed poll handles exactly one box; deleteLater frees the
        // timer after this slot returns, not while its own timeout is being delivered.
        poll->stop();
        poll->deleteLater();
        // Everything is copied before the button is pressed, because pressing it closes the box.
        seen.seen = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.modal = box->isModal();
        // NoButton names no button of the box, so the box gets Escape instead; the question test
        // expects a Yes/No box to answer that as No.
        if (press == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(press)->click();
    });
    // The first tick can only run once an event loop is turning, which here is the modal loop of
    // the dialog call that follows.
    poll->start();
}

} // namespace

class TestQtDialogs : public QObject {
    Q_OBJECT
private slots:
    void errorReportBox();
    void plainMessageBox();
    void questionBox_data();
    void questionBox();
    void markupInATextShowsAsWritten();
    void fileDialogResultText_data();
    void fileDialogResultText();
    void filesTypedFromTwoFoldersInTheFileDialog();
};

// The error box ignores the application title: it must show the fixed title "Application Error"
// with a Warning icon and only Ok.
void TestQtDialogs::errorReportBox()
{
    QtDialogs dialogs;
    dialogs.setApplicationTitle(QStringLiteral("Tessarine"));
    SeenBox seen;
    answerNextBox(seen, QMessageBox::Ok);
    dialogs.errorBox(ErrorTrap::reportText(QStringLiteral("Overflow"),
                                           ErrorTrap::location(QStringLiteral("Form1"),
                                                               QStringLiteral("PushButton2_Click")),
                                           124));
    QVERIFY(seen.seen);
    QVERIFY(seen.modal);
    QCOMPARE(seen.title, QStringLiteral("Application Error"));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Description, then the location with the line, an empty line, the request to write to support.
    QCOMPARE(seen.text, QStringLiteral("Overflow\nin Tessarine2021/08/31.Form1.PushButton2_Click at line 124\n\n"
                                       "Please email screenshot of this message to ") +
                            QStringLiteral(TESSARINE_SUPPORT_EMAIL));
}

// Unlike the error box, a plain message takes the application title as its title and shows no
// icon.
void TestQtDialogs::plainMessageBox()
{
    QtDialogs dialogs;
    dialogs.setApplicationTitle(QStringLiteral("Tessarine Tiles"));
    SeenBox seen;
    answerNextBox(seen, QMessageBox::Ok);
    dialogs.plainMessage(QStringLiteral("Done."));
    QVERIFY(seen.seen);
    QCOMPARE(seen.title, QStringLiteral("Tessarine Tiles"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.text, QStringLiteral("Done."));
}

void TestQtDialogs::questionBox_data()
{
    QTest::addColumn<int>("press");
    QTest::addColumn<bool>("expected");
    // The press is carried as an int and turned back into a StandardButton when the poll is armed.
    QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("No") << int(QMessageBox::No) << false;
    // This row makes answerNextBox send Escape, which must count as No, so question returns false.
    QTest::newRow("Escape") << int(QMessageBox::NoButton) << false;
}

void TestQtDialogs::questionBox()
{
    QFETCH(int, press);
    QFETCH(bool, expected);
    QtDialogs dialogs;
    dialogs.setApplicationTitle(QStringLiteral("Tessarine"));
    SeenBox seen;
    answerNextBox(seen, QMessageBox::StandardButton(press));
    // question returns only once the box is answered, so the poll has to be armed before this call
    // and not after it.
    QCOMPARE(dialogs.question(QStringLiteral("Open the folder?")), expected);
    QVERIFY(seen.seen);
    QCOMPARE(seen.title, QStringLiteral("Tessarine"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
}

// No application title is set here; the test only checks that the text format is PlainText, so the
// tags appear literally instead of being rendered as bold.
void TestQtDialogs::markupInATextShowsAsWritten()
{
    QtDialogs dialogs;
    SeenBox seen;
    answerNextBox(seen, QMessageBox::Ok);
    dialogs.plainMessage(QStringLiteral("<b>bold</b>.jpg"));
    QVERIFY(seen.seen);
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.text, QStringLiteral("<b>bold</b>.jpg"));
}

void TestQtDialogs::fileDialogResultText_data()
{
    // A single NUL character is the separator in every multi-file result.
    const QString nul(QChar(0));
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("text");
    // A cancelled dialog selects nothing, and the result is a null string.
    QTest::newRow("cancelled") << QStringList() << QString();
    // A single file comes back as its bare path, with no separator.
    QTest::newRow("one file") << QStringList{"/home/u/a b.jpg"} << "/home/u/a b.jpg";
    // Files sharing one folder give the folder, then each file name preceded by a NUL, kept in the
    // dialog's order: z.jpg stays before a.jpg.
    QTest::newRow("one folder, in the dialog's order")
        << QStringList{"/home/u/z.jpg", "/home/u/a.jpg"} << "/home/u" + nul + "z.jpg" + nul + "a.jpg";
    // The folder part for files in the root is "/", not an empty string.
    QTest::newRow("the root folder") << QStringList{"/a.jpg", "/b.jpg"} << "/" + nul + "a.jpg" + nul + "b.jpg";
    // No folder holds them all: an empty folder part, then the full paths.
    QTest::newRow("two folders")
        << QStringList{"/a/x.jpg", "/b/y.jpg"} << nul + "/a/x.jpg" + nul + "/b/y.jpg";
    // Files that are not all directly in one folder count as two folders, even when one folder
    // lies inside the other, so the text starts with a NUL.
    QTest::newRow("a folder and one below it")
        << QStringList{"/a/x.jpg", "/a/sub/y.jpg"} << nul + "/a/x.jpg" + nul + "/a/sub/y.jpg";
}

void TestQtDialogs::fileDialogResultText()
{
    QFETCH(QStringList, selected);
    QFETCH(QString, text);
    QCOMPARE(FileDialogResult(selected), text);
}

// Qt's own file dialog, with two full paths typed in quotes: both come back whole, and so does the text
// made of them.
void TestQtDialogs::filesTypedFromTwoFoldersInTheFileDialog()
{
    QTemporaryDir temp;
    QVERIFY(QDir(temp.path()).mkpath(QStringLiteral("a")) && QDir(temp.path()).mkpath(QStringLiteral("b")));
    const QStringList chosen{temp.filePath(QStringLiteral("a/x.jpg")), temp.filePath(QStringLiteral("b/y.jpg"))};
    // The files must really exist, because ExistingFiles mode accepts only existing files.
    for (const QString& path : chosen) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFileDialog dialog(nullptr, QStringLiteral("Add File(s)"), temp.filePath(QStringLiteral("a")),
                       QStringLiteral("JPG Files (*.jpg *.jpeg)"));
    // Only Qt's own dialog has the widget tree searched below; a native dialog would have no such
    // line edit.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Found by Qt's internal object name; if that name differs, the QVERIFY fails here instead of
    // a later step failing obscurely.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(QStringLiteral("\"%1\" \"%2\"").arg(chosen[0], chosen[1]));
    // As the Open button does.
    QVERIFY(QMetaObject::invokeMethod(&dialog, "accept"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedFiles(), chosen);
    // The paths lie in folders a and b, so the folder part is empty and both full paths follow,
    // each after a NUL.
    QCOMPARE(FileDialogResult(dialog.selectedFiles()), QChar(0) + chosen[0] + QChar(0) + chosen[1]);
}

// QTEST_MAIN makes a full QApplication, which the message boxes and file dialog need as widgets.
QTEST_MAIN(TestQtDialogs)
#include "test_qtdialogs.moc"
