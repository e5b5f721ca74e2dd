// "Load Sample/Example Files": recorded samples that exist and are not yet listed (exact comparison), the
// question asked whatever was added, and the Samples folder opened on Yes.
#include "services/settingsstore.h"
#include "joblist/joblistview.h"
#include "joblist/sampleloader.h"
#include "joblist/samplesnapshot.h"
#include "services/failure.h"
#include "support/foldertree.h"
#include "support/scripteddialogs.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tessarine;

namespace {

// Every box in these tests is compared with this exact text.
const QString kQuestion =
    QStringLiteral("Would you like this software to open the folder where these sample files "
                   "are stored (so that you can view them before working with them)?");

} // namespace

class TestSampleLoader : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void addsRecordedSamplesOnce();
    void exactTextDecidesWhatIsListed();
    void missingSamplesAreSkipped();
    void questionAskedWhenNothingRecorded_data();
    void questionAskedWhenNothingRecorded();
    void yesOpensSamplesFolder();
    void listContainsIsExact();
    void failureIsReported();

private:
    void record();
    void click(bool answer = false);

    // Held by unique_ptr so that init can build a fresh folder tree, store and list before each
    // test and cleanup can tear them down in a set order.
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<FolderTree> m_program;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<JobListView> m_list;
    ScriptedDialogs m_dialogs;
    QString m_a;
    QString m_b;
};

void TestSampleLoader::init() {
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    m_program = std::make_unique<FolderTree>(m_temp->filePath(QStringLiteral("program")));
    // Creates the empty Samples folder that every test starts from.
    m_program->folder(QStringLiteral("Samples"));
    // Points the data directory at the program folder; the folder opened on Yes is expected under
    // this root.
    qputenv("TESSARINE_DATA_DIR", m_program->root().toLocal8Bit());
    m_settings = std::make_unique<SettingsStore>(m_temp->filePath(QStringLiteral("Veldmark.ini")));
    m_list = std::make_unique<JobListView>();
    // A fresh ScriptedDialogs, so neither queued answers nor recorded calls carry over from an
    // earlier test.
    m_dialogs = ScriptedDialogs();
    m_a = m_program->path(QStringLiteral("Samples/a.jpg"));
    m_b = m_program->path(QStringLiteral("Samples/b.jpg"));
}

void TestSampleLoader::cleanup() {
    // The variable is cleared and the objects freed in reverse order of creation, the temporary
    // folder last, so nothing still refers to its files when they are removed.
    qunsetenv("TESSARINE_DATA_DIR");
    m_list.reset();
    m_settings.reset();
    m_program.reset();
    m_temp.reset();
}

// Both files are created before the snapshot, so the record names two samples that exist.
void TestSampleLoader::record() {
    m_program->file(QStringLiteral("Samples/a.jpg"));
    m_program->file(QStringLiteral("Samples/b.jpg"));
    SaveSamplesSnapshot(*m_settings, m_program->root());
}

// Each click queues one answer (No by default), builds a new loader on the shared list, dialogs
// and store, and runs the handler once.
void TestSampleLoader::click(bool answer) {
    m_dialogs.questionAnswers << answer;
    SampleLoader loader(*m_list, m_dialogs, *m_settings);
    loader.PushButton6_Click();
}

// The second click adds nothing because both samples are already listed, yet the question is still
// asked each time.
void TestSampleLoader::addsRecordedSamplesOnce() {
    record();
    click();
    QCOMPARE(m_list->entries(), (QStringList{m_a, m_b}));
    click();
    QCOMPARE(m_list->entries(), (QStringList{m_a, m_b}));
    QCOMPARE(m_dialogs.boxes(), (QStringList{kQuestion, kQuestion}));
    QCOMPARE(m_dialogs.calls().first().kind, ScriptedDialogs::Kind::Question);
    QCOMPARE(m_dialogs.calls().first().title, m_dialogs.applicationTitle());
    QCOMPARE(m_dialogs.calls().size(), 2); // No opens nothing
}

// A path that differs only in case counts as a different entry, so m_a is appended at the end
// while m_b, already listed, is not added again.
void TestSampleLoader::exactTextDecidesWhatIsListed() {
    record();
    QString otherCase = m_a;
    otherCase.replace(QStringLiteral("/a.jpg"), QStringLiteral("/A.jpg"));
    m_list->appendEntry(otherCase);
    m_list->appendEntry(m_b);
    click();
    QCOMPARE(m_list->entries(), (QStringList{otherCase, m_b, m_a}));
}

// Removed after the snapshot, so a.jpg is still recorded but no longer exists and is not listed.
void TestSampleLoader::missingSamplesAreSkipped() {
    record();
    QVERIFY(QFile::remove(m_a));
    click();
    QCOMPARE(m_list->entries(), QStringList{m_b});
    QCOMPARE(m_dialogs.boxes(), QStringList{kQuestion});
}

void TestSampleLoader::questionAskedWhenNothingRecorded_data() {
    QTest::addColumn<bool>("recordEmptyFolder");
    QTest::newRow("empty Samples folder") << true;
    QTest::newRow("no record in the store") << false;
}

// Both ways, nothing is added, yet the question is still asked, and Yes still opens the folder.
void TestSampleLoader::questionAskedWhenNothingRecorded() {
    QFETCH(bool, recordEmptyFolder);
    if (recordEmptyFolder)
        SaveSamplesSnapshot(*m_settings, m_program->root());
    click(true);
    QCOMPARE(m_list->entryCount(), 0);
    QCOMPARE(m_dialogs.boxes(), QStringList{kQuestion});
    QCOMPARE(m_dialogs.calls().last().kind, ScriptedDialogs::Kind::OpenFolder);
}

// The folder is opened as the program root followed by "/Samples/", with its trailing slash.
void TestSampleLoader::yesOpensSamplesFolder() {
    record();
    click(true);
    QCOMPARE(m_list->entryCount(), 2);
    QCOMPARE(m_dialogs.calls().size(), 2);
    QCOMPARE(m_dialogs.calls().at(1).kind, ScriptedDialogs::Kind::OpenFolder);
    QCOMPARE(m_dialogs.calls().at(1).text, m_program->root() + QStringLiteral("/Samples/"));
}

// Duplicates do not matter; any difference in case or a trailing blank means not contained, and an
// empty list holds not even an empty string.
void TestSampleLoader::listContainsIsExact() {
    m_list->appendEntry(QStringLiteral("/p/a.jpg"));
    m_list->appendEntry(QStringLiteral("/p/a.jpg"));
    QVERIFY(ListContains(*m_list, QStringLiteral("/p/a.jpg")));
    QVERIFY(!ListContains(*m_list, QStringLiteral("/p/A.jpg")));
    QVERIFY(!ListContains(*m_list, QStringLiteral("/p/a.jpg ")));
    QVERIFY(!ListContains(JobListView(), QString()));
}

// A question box that fails: the report names the button's handler at line 100.
class FailingQuestion : public ScriptedDialogs {
public:
    bool question(const QString&) override {
        throw Failure(FailureNumber::InvalidCall, QStringLiteral("Invalid procedure call or argument"));
    }
};

// Both samples are listed before the question fails, and the error report is the only recorded
// call; in this report the lines are separated by "\r\n" and "\r\r", not by "\n".
void TestSampleLoader::failureIsReported() {
    record();
    FailingQuestion dialogs;
    SampleLoader loader(*m_list, dialogs, *m_settings);
    loader.PushButton6_Click();
    QCOMPARE(m_list->entryCount(), 2);
    QCOMPARE(dialogs.calls().size(), 1);
    QCOMPARE(dialogs.calls().first().kind, ScriptedDialogs::Kind::ErrorBox);
    QVERIFY(dialogs.calls().first().text.startsWith(
        QStringLiteral("Invalid procedure call or argument\r\nin Tessarine2021/08/31.Form1.PushButton6_Click "
                       "at line 100\r\r")));
}

QTEST_MAIN(TestSampleLoader)
#include "test_sampleloader.moc"
