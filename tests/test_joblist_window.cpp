// The job list in the whole window: its buttons, drops, dragging and the busy pointer, wired as the program
// runs them.
#include "app/application.h"
#include "app/mainwindow.h"
#include "app/settingsstore.h"
#include "joblist/joblistview.h"
#include "joblist/samplesnapshot.h"
#include "support/foldertree.h"
#include "support/scripteddialogs.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace tessarine;

namespace {

// The window program on a settings file and a program folder in one temporary folder, with scripted dialogs.
class Program {
public:
    Program()
    {
        QDir().mkpath(programFolder());
        qputenv("TESSARINE_DATA_DIR", QFile::encodeName(programFolder()));
        settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("Veldmark.ini")));
    }
    ~Program()
    {
        app.reset();
        qunsetenv("TESSARINE_DATA_DIR");
    }
    QString root() const { return m_dir.path(); }
    QString programFolder() const { return m_dir.filePath(QStringLiteral("program")); }
    QString programFile(const QString& relative) const { return FolderTree(programFolder()).file(relative); }
    QString stored(SettingKey key) const { return settings->readSetting(key, QString()); }
    void load()
    {
        app = std::make_unique<Application>(*settings, dialogs);
        app->load();
    }
    void start()
    {
        app = std::make_unique<Application>(*settings, dialogs);
        app->start();
    }
    const Form1Controls& ui() const { return app->window().ui(); }

    std::unique_ptr<SettingsStore> settings;
    ScriptedDialogs dialogs;
    std::unique_ptr<Application> app;

private:
    QTemporaryDir m_dir;
};

} // namespace

class TestJobListWindow : public QObject {
    Q_OBJECT
private slots:
    void samplesLoadedOnce();
    void folderScannedByExtension();
    void filesAddedThroughTheDialog();
    void filesAndFoldersDropped();
    void entriesReorderedAndRemoved();
    void busyWindowKeepsTheList();
};

void TestJobListWindow::samplesLoadedOnce()
{
    Program fixture;
    const QString a = fixture.programFile(QStringLiteral("Samples/a.jpg"));
    const QString b = fixture.programFile(QStringLiteral("Samples/b.jpg"));
    SaveSamplesSnapshot(*fixture.settings, fixture.programFolder());
    fixture.load();
    fixture.ui().PushButton6->click();
    fixture.ui().PushButton6->click();
    QCOMPARE(fixture.ui().ListView1->entries(), (QStringList{a, b}));
    QCOMPARE(fixture.dialogs.calls().size(), 2);
    QCOMPARE(fixture.dialogs.calls().first().kind, ScriptedDialogs::Kind::Question);
}

void TestJobListWindow::folderScannedByExtension()
{
    Program fixture;
    FolderTree tree(fixture.root() + QStringLiteral("/pictures"));
    for (const char* name : {"b.jpg", "a.txt", "~a.jpg", ".h.jpg", "in/c.jpg", "in/deeper/d.jpg", "z/e.jpg"})
        tree.file(QString::fromLatin1(name));
    fixture.load();
    fixture.dialogs.inputAnswers << QStringLiteral("jpg");
    fixture.dialogs.folderAnswers << tree.root();
    fixture.ui().PushButton4->click();
    QCOMPARE(fixture.ui().ListView1->entries(),
             (QStringList{tree.path("b.jpg"), tree.path("in/c.jpg"), tree.path("z/e.jpg"), tree.path("in/deeper/d.jpg")}));
    QCOMPARE(fixture.app->window().mousePointer(), int(DefaultPointer));
    QCOMPARE(fixture.stored(SettingKey::LastFolder), tree.root());
    QCOMPARE(fixture.stored(SettingKey::Extension), QStringLiteral("jpg"));
}

void TestJobListWindow::filesAddedThroughTheDialog()
{
    Program fixture;
    fixture.load();
    fixture.dialogs.fileAnswers << QStringLiteral("/pics") + QChar(0) + QStringLiteral("1.jpg") + QChar(0) +
                                       QStringLiteral("2.jpg");
    fixture.ui().PushButton1->click();
    QCOMPARE(fixture.ui().ListView1->entries(), (QStringList{"/pics/1.jpg", "/pics/2.jpg"}));
}

void TestJobListWindow::filesAndFoldersDropped()
{
    Program fixture;
    FolderTree tree(fixture.root() + QStringLiteral("/dropped"));
    const QString loose = tree.file(QStringLiteral("loose.png"));
    tree.file(QStringLiteral("folder/one.jpg"));
    tree.file(QStringLiteral("folder/sub/two.txt"));
    fixture.start();
    QWidget* target = fixture.ui().ListView1->viewport();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(loose), QUrl::fromLocalFile(tree.path(QStringLiteral("folder")))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QTRY_COMPARE(fixture.ui().ListView1->entryCount(), 3);
    QCOMPARE(fixture.ui().ListView1->entries(),
             (QStringList{loose, tree.path("folder/one.jpg"), tree.path("folder/sub/two.txt")}));
}

void TestJobListWindow::entriesReorderedAndRemoved()
{
    Program fixture;
    fixture.start();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.app->window()));
    JobListView* list = fixture.ui().ListView1;
    for (const char* t : {"one", "two", "three", "four"})
        list->appendEntry(QString::fromLatin1(t));
    QWidget* viewport = list->viewport();
    auto centre = [list](int position) { return list->visualItemRect(list->topLevelItem(position - 1)).center(); };

    QTest::mousePress(viewport, Qt::LeftButton, {}, centre(1));
    for (int row : {2, 3, 4}) {
        QMouseEvent moved(QEvent::MouseMove, centre(row), viewport->mapToGlobal(centre(row)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &moved);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(4));
    QCOMPARE(list->entries(), (QStringList{"two", "three", "four", "one"}));

    QTest::mouseDClick(viewport, Qt::LeftButton, {}, centre(2));
    QCOMPARE(list->entries(), (QStringList{"two", "four", "one"}));
    list->setFocus();
    list->selectPosition(1);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->entries(), (QStringList{"four", "one"}));
    fixture.ui().PushButton5->click();
    QCOMPARE(list->entryCount(), 0);
    QVERIFY(fixture.dialogs.calls().isEmpty());
}

void TestJobListWindow::busyWindowKeepsTheList()
{
    Program fixture;
    fixture.start();
    JobListView* list = fixture.ui().ListView1;
    list->appendEntry(QStringLiteral("kept"));
    list->selectPosition(1);
    fixture.app->window().setMousePointer(BusyPointer);
    QTest::keyClick(list, Qt::Key_Delete);
    list->ListView1_DblClick();
    fixture.ui().PushButton5->click();
    QCOMPARE(list->entries(), QStringList{"kept"});
    fixture.app->window().setMousePointer(DefaultPointer);
    fixture.ui().PushButton5->click();
    QCOMPARE(list->entryCount(), 0);
}

QTEST_MAIN(TestJobListWindow)
#include "test_joblist_window.moc"
