// The window program as a file manager or a terminal starts it: paths on its command line join the job list
// as a drop of them would, and without a graphical session it says so in one line.
#include "joblist/joblistview.h"
#include "support/appfixture.h"

#include <QProcess>
#include <QtTest>

using namespace tessarine;

class TestWindowProgram : public QObject {
    Q_OBJECT
private slots:
    void pathsOnTheCommandLineAreAddedLikeADrop();
    void noGraphicalSessionIsOneLine();
};

void TestWindowProgram::pathsOnTheCommandLineAreAddedLikeADrop() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QDir dir(temp.path());
    QVERIFY(dir.mkpath(QStringLiteral("folder/inner")));
    for (const char* name : {"a.jpg", "folder/b.jpg", "folder/notes.txt", "folder/inner/c.jpg"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(temp.path()));

    AppFixture fixture;
    Application& app = fixture.load();
    // A relative file, a folder with a trailing separator, and a path that names nothing (kept as dropped).
    app.openPaths({QStringLiteral("a.jpg"), QStringLiteral("folder/"), QStringLiteral("missing.jpg")});
    QDir::setCurrent(previous);

    const QStringList expected{dir.filePath(QStringLiteral("a.jpg")),
                               dir.filePath(QStringLiteral("folder/b.jpg")),
                               dir.filePath(QStringLiteral("folder/notes.txt")),
                               dir.filePath(QStringLiteral("folder/inner/c.jpg")),
                               dir.filePath(QStringLiteral("missing.jpg"))};
    QCOMPARE(fixture.ui().ListView1->entries(), expected);

    app.openPaths({});
    QCOMPARE(fixture.ui().ListView1->entries().size(), expected.size());
}

void TestWindowProgram::noGraphicalSessionIsOneLine() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(qEnvironmentVariable("TESSARINE_BIN_DIR") + QStringLiteral("/tessarine"), {});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QByteArray err = program.readAllStandardError();
    QCOMPARE(err.count('\n'), 1);
    QVERIFY2(err.startsWith("tessarine: no graphical session") && err.contains("xvfb-run"), err.constData());
    QVERIFY(program.readAllStandardOutput().isEmpty());
}

QTEST_MAIN(TestWindowProgram)
#include "test_windowprogram.moc"
