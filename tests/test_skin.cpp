// Tessarine's skin files: the "role = colour" lines, what makes a file invalid, and how the colours reach the
// window and the controls that have colours of their own.
#include "platform/skin.h"
#include "support/failureof.h"
#include "support/jpegfixtures.h"
#include "support/pipeguard.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace tessarine;

class TestSkin : public QObject {
    Q_OBJECT
private slots:
    void readsRolesAndColours();
    void invalidLines_data();
    void invalidLines();
    void tooLargeFileIsRefused();
    void onlyRegularFilesAreOpened();
    void coloursReachTheWindowAndControlsWithColoursOfTheirOwn();
};

// Comment lines starting with "#", blank lines, spaces around the parts and a trailing carriage
// return are all skipped. Role names match in any case and may contain a hyphen, colours may be
// hex or named, "#80ff0000" gives alpha 0x80, and the colours keep the file's order.
void TestSkin::readsRolesAndColours() {
    const Skin skin = Skin::parse(QStringLiteral("# Tessarine classic\n\n  window = #d4d0c8  \r\n"
                                                 "Button-Text=navy\nhighlight = #80ff0000\n"),
                                  QStringLiteral("o.cjs"));
    QCOMPARE(skin.colours().size(), 3);
    QCOMPARE(skin.colours()[0].first, QPalette::Window);
    QCOMPARE(skin.colours()[0].second, QColor(0xd4, 0xd0, 0xc8));
    QCOMPARE(skin.colours()[1].first, QPalette::ButtonText);
    QCOMPARE(skin.colours()[1].second, QColor(0, 0, 0x80)); // "navy"
    QCOMPARE(skin.colours()[2].second.alpha(), 0x80);
    // Empty text gives no colours and no failure.
    QVERIFY(Skin::parse(QString(), QStringLiteral("empty")).colours().isEmpty());
}

void TestSkin::invalidLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::newRow("no equals sign") << "window #ffffff" << 1;
    QTest::newRow("unknown role") << "# ok\nwallpaper = #ffffff" << 2;
    QTest::newRow("invalid colour") << "window = #fffff\n" << 1;
    // The first line is valid, so the failure must point at the second line.
    QTest::newRow("empty colour") << "window = white\nbutton =" << 2;
}

void TestSkin::invalidLines() {
    QFETCH(QString, text);
    QFETCH(int, line);
    // The message begins with the path given to parse and the number of the first bad line.
    const auto failure = failureOf([&] { Skin::parse(text, QStringLiteral("/p/x/o.cjs")); });
    QVERIFY(failure);
    QVERIFY2(
        failure->description().startsWith(QStringLiteral("Invalid skin file /p/x/o.cjs, line %1:").arg(line)),
        qPrintable(failure->description()));
}

void TestSkin::tooLargeFileIsRefused() {
    QTemporaryDir dir;
    // 70 KiB of "#" would parse as comment lines, so the file is refused for its size alone.
    const QString path = test::writeBytes(dir.filePath(QStringLiteral("o.cjs")), QByteArray(70 * 1024, '#'));
    QVERIFY(failureOf([&] { Skin::load(path); }));
    // A missing file is a failure too, not an empty skin.
    QVERIFY(failureOf([&] { Skin::load(dir.filePath(QStringLiteral("missing.cjs"))); }));
}

void TestSkin::onlyRegularFilesAreOpened() {
    QTemporaryDir dir;
    // This is a named pipe at the skin's path. Opening it for reading would wait for a writer, so
    // load must reject it by its file type without opening it, which wasOpened checks.
    test::PipeGuard pipe(dir.filePath(QStringLiteral("o.cjs")));
    QVERIFY(pipe.made());
    QVERIFY(failureOf([&] { Skin::load(dir.filePath(QStringLiteral("o.cjs"))); }));
    // A folder is refused as well.
    QVERIFY(failureOf([&] { Skin::load(dir.path()); }));
    QVERIFY(!pipe.wasOpened());
}

void TestSkin::coloursReachTheWindowAndControlsWithColoursOfTheirOwn() {
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Rows:"), &window);
    QPalette own = label->palette();
    own.setColor(QPalette::Window, Qt::white);
    // The label has a palette of its own with a white window colour, and applyTo must still
    // replace it with the skin's colour.
    label->setPalette(own);
    auto* box = new QLineEdit(&window);
    const Skin skin =
        Skin::parse(QStringLiteral("window = #336699\ntext = #010203"), QStringLiteral("o.cjs"));
    skin.applyTo(&window);
    QCOMPARE(window.palette().color(QPalette::Window), QColor(0x33, 0x66, 0x99));
    QCOMPARE(label->palette().color(QPalette::Window), QColor(0x33, 0x66, 0x99));
    // The text role must reach the line edit, a child created before applyTo.
    QCOMPARE(box->palette().color(QPalette::Text), QColor(1, 2, 3));
}

QTEST_MAIN(TestSkin)
#include "test_skin.moc"
