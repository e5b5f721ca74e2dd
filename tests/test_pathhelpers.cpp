// Path texts: file name, folder part, collapsing doubled separators and the base name, with the Windows
// separator rules ('\\') and this platform's ('/').
#include "services/pathhelpers.h"

#include <QtTest>

using namespace tessarine;

namespace {
// The separator is passed to each helper, so the backslash rows check the Windows rules and the
// slash rows this platform's, whatever machine runs the test.
const QChar kBackslash = QLatin1Char('\\');
const QChar kSlash = QLatin1Char('/');
} // namespace

// Each _data slot fills a table of rows, and QtTest runs the matching slot once per row, with
// QFETCH reading that row's columns.
class TestPathHelpers : public QObject {
    Q_OBJECT
private slots:
    void fileNameAndFolderPath_data();
    void fileNameAndFolderPath();
    void collapse_data();
    void collapse();
    void collapseUsesTheSlashByDefault();
    void baseName_data();
    void baseName();
};

// The file name is the text after the last separator, and the folder path is everything up to and
// including it, so the folder keeps its trailing separator; with no separator in the text, the
// whole text is the file name and the folder is empty.
void TestPathHelpers::fileNameAndFolderPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("folderPath");
    QTest::newRow("folders and file, backslash")
        << QStringLiteral("C:\\Pictures\\Trip\\beach.jpg") << kBackslash << QStringLiteral("beach.jpg")
        << QStringLiteral("C:\\Pictures\\Trip\\");
    QTest::newRow("bare name, backslash") << QStringLiteral("beach.jpg") << kBackslash << QStringLiteral("beach.jpg")
                                          << QString();
    QTest::newRow("ends in separator, backslash")
        << QStringLiteral("C:\\Pictures\\") << kBackslash << QString() << QStringLiteral("C:\\Pictures\\");
    QTest::newRow("empty, backslash") << QString() << kBackslash << QString() << QString();
    // Only the given separator splits: "C:/a/b.jpg" holds no backslash, so with kBackslash the
    // whole text is the file name.
    QTest::newRow("slash is no separator on Windows")
        << QStringLiteral("C:/a/b.jpg") << kBackslash << QStringLiteral("C:/a/b.jpg") << QString();

    QTest::newRow("folders and file") << QStringLiteral("/home/ann/Trip/beach.jpg") << kSlash
                                      << QStringLiteral("beach.jpg") << QStringLiteral("/home/ann/Trip/");
    QTest::newRow("bare name") << QStringLiteral("beach.jpg") << kSlash << QStringLiteral("beach.jpg") << QString();
    QTest::newRow("ends in separator") << QStringLiteral("/home/ann/") << kSlash << QString()
                                       << QStringLiteral("/home/ann/");
    QTest::newRow("empty") << QString() << kSlash << QString() << QString();
    // A file at the root leaves just the separator as its folder path: "/x.jpg" splits into "/"
    // and "x.jpg".
    QTest::newRow("root file") << QStringLiteral("/x.jpg") << kSlash << QStringLiteral("x.jpg") << QStringLiteral("/");
    QTest::newRow("backslash is part of a name here")
        << QStringLiteral("/tmp/a\\b.jpg") << kSlash << QStringLiteral("a\\b.jpg") << QStringLiteral("/tmp/");
    QTest::newRow("non-ASCII") << QStringLiteral("/tmp/Fotos/Straße ß.jpg") << kSlash
                               << QStringLiteral("Straße ß.jpg") << QStringLiteral("/tmp/Fotos/");
}

void TestPathHelpers::fileNameAndFolderPath()
{
    QFETCH(QString, path);
    QFETCH(QChar, separator);
    QFETCH(QString, fileName);
    QFETCH(QString, folderPath);
    QCOMPARE(GetFileName(path, separator), fileName);
    QCOMPARE(GetFolderPath(path, separator), folderPath);
    // The two parts always make up the whole path again.
    QCOMPARE(GetFolderPath(path, separator) + GetFileName(path, separator), path);
}

// Inside a path a doubled separator becomes one, and a run of three or four ends as two, as the
// in-a-row rows pin down; the leading run follows its own rule, which differs between the two
// separators.
void TestPathHelpers::collapse_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("expected");
    QTest::newRow("drive path with doubled separators")
        << QStringLiteral("C:\\\\Pictures\\\\beach.jpg") << kBackslash << QStringLiteral("C:\\Pictures\\beach.jpg");
    QTest::newRow("three in a row become two")
        << QStringLiteral("C:\\a\\\\\\b.jpg") << kBackslash << QStringLiteral("C:\\a\\\\b.jpg");
    QTest::newRow("four in a row become two")
        << QStringLiteral("C:\\a\\\\\\\\b.jpg") << kBackslash << QStringLiteral("C:\\a\\\\b.jpg");
    // Leading backslashes always end as exactly two, the network prefix: three are cut to two, two
    // stay, and a single leading backslash gets a second one.
    QTest::newRow("network path with three leading")
        << QStringLiteral("\\\\\\server\\share\\a.jpg") << kBackslash << QStringLiteral("\\\\server\\share\\a.jpg");
    QTest::newRow("network path with two leading")
        << QStringLiteral("\\\\server\\\\share") << kBackslash << QStringLiteral("\\\\server\\share");
    QTest::newRow("single leading gets a second")
        << QStringLiteral("\\folder\\a.jpg") << kBackslash << QStringLiteral("\\\\folder\\a.jpg");
    QTest::newRow("empty, backslash") << QString() << kBackslash << QString();
    // A text made only of separators is all leading run: five backslashes end as two, and further
    // down five slashes end as one.
    QTest::newRow("only backslashes") << QStringLiteral("\\\\\\\\\\") << kBackslash << QStringLiteral("\\\\");
    QTest::newRow("one backslash") << QStringLiteral("\\") << kBackslash << QStringLiteral("\\\\");
    QTest::newRow("nothing to collapse") << QStringLiteral("C:\\a\\b.jpg") << kBackslash
                                         << QStringLiteral("C:\\a\\b.jpg");

    QTest::newRow("doubled separators") << QStringLiteral("/home//ann//a.jpg") << kSlash
                                        << QStringLiteral("/home/ann/a.jpg");
    QTest::newRow("three in a row become two, slash")
        << QStringLiteral("/home/ann///a.jpg") << kSlash << QStringLiteral("/home/ann//a.jpg");
    // With the slash the leading run always ends as one, and "//home//a.jpg" loses both its
    // leading doubling and its inner one.
    QTest::newRow("leading run becomes one") << QStringLiteral("///home/a.jpg") << kSlash
                                             << QStringLiteral("/home/a.jpg");
    QTest::newRow("two leading become one") << QStringLiteral("//home//a.jpg") << kSlash
                                            << QStringLiteral("/home/a.jpg");
    QTest::newRow("single leading stays single") << QStringLiteral("/home/a.jpg") << kSlash
                                                 << QStringLiteral("/home/a.jpg");
    QTest::newRow("empty") << QString() << kSlash << QString();
    QTest::newRow("only slashes") << QStringLiteral("/////") << kSlash << QStringLiteral("/");
    QTest::newRow("relative") << QStringLiteral("a//b") << kSlash << QStringLiteral("a/b");
    // Collapsing looks only at the given separator, so doubled backslashes in a slash path are
    // left as they are.
    QTest::newRow("backslashes untouched here") << QStringLiteral("/a\\\\b") << kSlash << QStringLiteral("/a\\\\b");
}

void TestPathHelpers::collapse()
{
    QFETCH(QString, path);
    QFETCH(QChar, separator);
    QFETCH(QString, expected);
    QCOMPARE(CollapseBackslashes(path, separator), expected);
}

// Without a separator argument, all three helpers behave as the kSlash rows do.
void TestPathHelpers::collapseUsesTheSlashByDefault()
{
    QCOMPARE(CollapseBackslashes(QStringLiteral("//tmp//x.jpg")), QStringLiteral("/tmp/x.jpg"));
    QCOMPARE(GetFileName(QStringLiteral("/tmp/x.jpg")), QStringLiteral("x.jpg"));
    QCOMPARE(GetFolderPath(QStringLiteral("/tmp/x.jpg")), QStringLiteral("/tmp/"));
}

// The base name is the file name up to its first dot: "my.trip.jpg" gives "my", and a name that
// starts with a dot gives an empty text; a dot in a folder name does not count, because only the
// part after the last separator is looked at.
void TestPathHelpers::baseName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("/tmp/beach.jpg") << QStringLiteral("beach");
    QTest::newRow("up to the first dot") << QStringLiteral("/tmp/my.trip.jpg") << QStringLiteral("my");
    QTest::newRow("leading dot") << QStringLiteral("/tmp/.jpg") << QString();
    QTest::newRow("no dot") << QStringLiteral("/tmp/README") << QStringLiteral("README");
    QTest::newRow("dot in a folder name only") << QStringLiteral("/tmp/a.b/pic") << QStringLiteral("pic");
}

void TestPathHelpers::baseName()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(BaseNameOf(path), expected);
}

QTEST_GUILESS_MAIN(TestPathHelpers)
#include "test_pathhelpers.moc"
