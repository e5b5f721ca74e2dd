// Reading Windows cursor files: the shipped hand cursor with its hot spot, and files that are no cursor.
#include "platform/cursorfile.h"
#include "support/failureof.h"
#include "support/jpegfixtures.h"
#include "support/pipeguard.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace tessarine;

namespace {

// Any failure to open the file yields an empty array. The data function checks for that before it
// builds its rows from these bytes.
QByteArray shippedCursor() {
    QFile file(qEnvironmentVariable("TESSARINE_BIN_DIR") + QStringLiteral("/HAND-M.CUR"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes value as two little-endian bytes at offset, which is the byte order of the words in a
// cursor header. The caller must keep offset + 2 within the array.
void putWord(QByteArray& bytes, int offset, quint16 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

} // namespace

class TestCursorFile : public QObject {
    Q_OBJECT
private slots:
    void shippedHandCursor();
    void filesThatAreNoCursor_data();
    void filesThatAreNoCursor();
    void missingFile();
    void onlyRegularFilesAreOpened();
};

void TestCursorFile::shippedHandCursor() {
    QTemporaryDir dir;
    // The shipped bytes are written to a temporary file so that the loader reads them from disk.
    // The hot spot (5, 0) is also the pixel that the check below expects to be opaque.
    const QCursor cursor =
        LoadCursorFile(test::writeBytes(dir.filePath(QStringLiteral("HAND-M.CUR")), shippedCursor()));
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.hotSpot(), QPoint(5, 0));
    const QImage image = cursor.pixmap().toImage();
    QCOMPARE(image.size(), QSize(32, 32));
    // The finger's tip is drawn, the far corner is clear.
    QCOMPARE(qAlpha(image.pixel(5, 0)), 255);
    QCOMPARE(qAlpha(image.pixel(31, 31)), 0);
}

void TestCursorFile::filesThatAreNoCursor_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = shippedCursor();
    QVERIFY(!good.isEmpty());
    QByteArray icon = good;
    // A cursor file starts with a 6-byte header of reserved, type and count words, followed by
    // 16-byte directory entries. Type 1 marks an icon. Offset 4 is the entry count, and offset 10
    // is the first entry's hot spot x, set here to 40, past the 32-pixel width.
    putWord(icon, 2, 1); // an icon file, not a cursor
    QByteArray hotSpotOutside = good;
    putWord(hotSpotOutside, 6 + 4, 40);
    QByteArray noEntries = good;
    putWord(noEntries, 4, 0);
    QByteArray badPicture = good;
    // 6 + 16 = 22 bytes keeps the header and one directory entry, and the picture data is replaced
    // by 64 bytes of 0xff.
    badPicture.truncate(22);
    badPicture += QByteArray(64, '\xff');
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("this is not a cursor file at all, only text");
    QTest::newRow("icon") << icon;
    QTest::newRow("hot spot outside the picture") << hotSpotOutside;
    QTest::newRow("no pictures") << noEntries;
    QTest::newRow("damaged picture") << badPicture;
    QTest::newRow("too large") << good + QByteArray(2 * 1024 * 1024, '\0');
}

void TestCursorFile::filesThatAreNoCursor() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = test::writeBytes(dir.filePath(QStringLiteral("bad.cur")), bytes);
    const auto failure = failureOf([&] { LoadCursorFile(path); });
    QVERIFY(failure);
    // Every row must give the same error number and a description with the same start, whichever
    // check rejects it.
    QCOMPARE(failure->number(), 481);
    QVERIFY(failure->description().startsWith(QStringLiteral("Invalid picture")));
}

void TestCursorFile::missingFile() {
    QTemporaryDir dir;
    const auto failure = failureOf([&] { LoadCursorFile(dir.filePath(QStringLiteral("none.cur"))); });
    QVERIFY(failure);
    QCOMPARE(failure->number(), 53);
}

void TestCursorFile::onlyRegularFilesAreOpened() {
    QTemporaryDir dir;
    // A FIFO under the cursor's name: opening it for reading would block until a writer appears.
    // The loop also tries the folder itself, and both paths must fail with 53 without the pipe
    // being opened.
    test::PipeGuard pipe(dir.filePath(QStringLiteral("HAND-M.CUR")));
    QVERIFY(pipe.made());
    for (const QString& path : {dir.filePath(QStringLiteral("HAND-M.CUR")), dir.path()}) {
        const auto failure = failureOf([&] { LoadCursorFile(path); });
        QVERIFY(failure);
        QCOMPARE(failure->number(), 53);
    }
    QVERIFY(!pipe.wasOpened());
}

QTEST_MAIN(TestCursorFile)
#include "test_cursorfile.moc"
