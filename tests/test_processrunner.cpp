// RunAndWait with real child processes: exit codes, start failures, the "Please wait.. " counter, the creeping
// bar and a window that keeps handling its events while the child runs.
#include "services/failure.h"
#include "services/processrunner.h"
#include "support/failureof.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tessarine;

namespace {

constexpr int kStartFailureBase = -2147221504;
const QString kShell = QStringLiteral("/bin/sh");

// A progress bar that remembers every value and text it was given.
class RecordingSink : public ProgressSink {
public:
    int value() const override { return m_value; }
    void setValue(int value) override
    {
        m_value = value;
        values << value;
    }
    QString text() const override { return m_text; }
    void setText(const QString& text) override
    {
        m_text = text;
        texts << text;
        if (onText)
            onText(text);
    }

    QList<int> values;
    QStringList texts;
    std::function<void(const QString&)> onText;

private:
    int m_value = 0;
    QString m_text;
};

int runShell(const QString& script, ProgressSink* bar, const QString& caption = QStringLiteral("Processing: a.jpg"),
             std::optional<int> windowStyle = 0)
{
    return RunAndWait(kShell, {QStringLiteral("-c"), script}, windowStyle, bar, caption, 0, 1);
}

} // namespace

class TestProcessRunner : public QObject {
    Q_OBJECT
private slots:
    void quickChildGivesItsExitCodeAndTheCaptionBack();
    void emptyCaptionEndsAsProgressBar();
    void exitCodeOf259IsNoLongerRunning();
    void childKilledBySignal();
    void argumentsReachTheChildUnchanged();
    void anyWindowStyleIsAccepted_data();
    void anyWindowStyleIsAccepted();
    void programThatCannotStart_data();
    void programThatCannotStart();
    void withoutABarTheChildIsStillWaitedFor();
    void longChildCountsAndKeepsTheWindowResponsive();
    void creepingBar_data();
    void creepingBar();
    void creepingBarWithoutJobsFails();

private:
    QTemporaryDir m_dir;
};

void TestProcessRunner::quickChildGivesItsExitCodeAndTheCaptionBack()
{
    RecordingSink bar;
    QCOMPARE(runShell(QStringLiteral("exit 3"), &bar), 3);
    QCOMPARE(bar.texts, QStringList{QStringLiteral("Processing: a.jpg")});
    QVERIFY(bar.values.isEmpty());

    RecordingSink second;
    QCOMPARE(runShell(QStringLiteral("sleep 0.05"), &second), 0);
    QCOMPARE(second.texts, QStringList{QStringLiteral("Processing: a.jpg")});
    QVERIFY(second.values.isEmpty());
}

void TestProcessRunner::emptyCaptionEndsAsProgressBar()
{
    RecordingSink bar;
    QCOMPARE(runShell(QStringLiteral("exit 0"), &bar, QString()), 0);
    QCOMPARE(bar.texts, QStringList{QStringLiteral("Progress Bar")});
}

void TestProcessRunner::exitCodeOf259IsNoLongerRunning()
{
    // The platform keeps eight bits of an exit code (259 arrives as 3); what matters is that a child that has
    // ended is never waited for again, whatever its code.
    RecordingSink bar;
    QCOMPARE(runShell(QStringLiteral("exit 259"), &bar), 259 & 0xff);
    QCOMPARE(bar.texts.size(), 1);
}

void TestProcessRunner::childKilledBySignal()
{
    QCOMPARE(runShell(QStringLiteral("kill -9 $$"), nullptr), 128 + 9);
}

void TestProcessRunner::argumentsReachTheChildUnchanged()
{
    // No shell between us and the program: blanks, semicolons and "$(...)" are plain characters of arguments.
    const QStringList arguments{QStringLiteral("-c"),
                                QStringLiteral("[ \"$1\" = 'a b; touch x' ] && [ \"$2\" = \"\\$(touch y)\" ] && exit $#"),
                                QStringLiteral("sh"), QStringLiteral("a b; touch x"), QStringLiteral("$(touch y)")};
    QCOMPARE(RunAndWait(kShell, arguments, 0, nullptr, QString(), 0, 1), 2);
}

void TestProcessRunner::anyWindowStyleIsAccepted_data()
{
    QTest::addColumn<std::optional<int>>("style");
    QTest::newRow("hidden") << std::optional<int>(0);
    QTest::newRow("minimized without focus") << std::optional<int>(6);
    QTest::newRow("missing") << std::optional<int>();
    QTest::newRow("9") << std::optional<int>(9);
    QTest::newRow("-1") << std::optional<int>(-1);
}

void TestProcessRunner::anyWindowStyleIsAccepted()
{
    QFETCH(std::optional<int>, style);
    RecordingSink bar;
    QCOMPARE(runShell(QStringLiteral("exit 7"), &bar, QStringLiteral("c"), style), 7);
}

void TestProcessRunner::programThatCannotStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("number");
    QTest::newRow("missing path") << QStringLiteral("/nonexistent/convert") << 53;
    QTest::newRow("missing on PATH") << QStringLiteral("tessarine-no-such-program") << 53;
    QTest::newRow("empty") << QString() << 53;
    QTest::newRow("a folder") << QStringLiteral("/tmp") << 70;
}

void TestProcessRunner::programThatCannotStart()
{
    QFETCH(QString, program);
    QFETCH(int, number);
    RecordingSink bar;
    QCOMPARE(RunAndWait(program, {}, 0, &bar, QStringLiteral("Processing: a.jpg"), 40, 2), number + kStartFailureBase);
    // Nothing shown: the bar is not touched.
    QVERIFY(bar.texts.isEmpty());
    QVERIFY(bar.values.isEmpty());
}

void TestProcessRunner::withoutABarTheChildIsStillWaitedFor()
{
    const QString done = m_dir.filePath(QStringLiteral("done"));
    QCOMPARE(RunAndWait(kShell, {QStringLiteral("-c"), QStringLiteral("sleep 0.3; echo ok > \"$1\""), QStringLiteral("sh"), done},
                        std::nullopt, nullptr, QStringLiteral("caption"), 0, 1),
             0);
    QVERIFY(QFile::exists(done));
}

void TestProcessRunner::longChildCountsAndKeepsTheWindowResponsive()
{
    // The child runs until the bar has counted to 11 (about 61 cycles, some six seconds): from cycle 50 the
    // text is the caption, ", ", "Please wait.. " and the count from 0.
    const QString release = m_dir.filePath(QStringLiteral("release"));
    RecordingSink bar;
    bar.onText = [&release](const QString& text) {
        if (text.endsWith(QStringLiteral("Please wait.. 11")))
            QFile(release).open(QIODevice::WriteOnly);
    };
    int ticks = 0;
    QTimer window;
    window.setInterval(20);
    QObject::connect(&window, &QTimer::timeout, &window, [&ticks] { ++ticks; });
    window.start();
    // Gives up (exit 9) after a minute, so a broken runner cannot hang the test.
    const QString script = QStringLiteral("i=0; while [ ! -e \"$1\" ]; do sleep 0.05; i=$((i+1)); "
                                          "[ $i -gt 1200 ] && exit 9; done; exit 0");
    QCOMPARE(RunAndWait(kShell, {QStringLiteral("-c"), script, QStringLiteral("sh"), release}, 0, &bar,
                        QStringLiteral("Processing: a.jpg"), 20, 4),
             0);
    window.stop();

    QVERIFY2(bar.texts.size() >= 13, qPrintable(bar.texts.join(QLatin1Char('\n'))));
    for (int n = 0; n < bar.texts.size() - 1; ++n)
        QCOMPARE(bar.texts.at(n), QStringLiteral("Processing: a.jpg, Please wait.. %1").arg(n));
    QCOMPARE(bar.texts.last(), QStringLiteral("Processing: a.jpg"));
    // Cycle 50 sets the bar to the start value; the first creep would come only at cycle 200.
    QCOMPARE(bar.values, QList<int>{20});
    // The window handled its timer all along (at 20 ms a tick, far more than one per 100 ms cycle).
    QVERIFY2(ticks > 100, qPrintable(QString::number(ticks)));
}

void TestProcessRunner::creepingBar_data()
{
    QTest::addColumn<int>("startValue");
    QTest::addColumn<int>("jobCount");
    QTest::addColumn<QList<int>>("cycles");
    QTest::addColumn<QList<int>>("expected"); // -1: the cycle sets no value
    const QList<int> everyCreep{50, 200, 350, 500, 650, 800, 950, 1100, 1250, 1400, 1550, 1700};
    QTest::newRow("one job: 10 at a time up to 90")
        << 0 << 1 << everyCreep << QList<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 90, 90};
    QTest::newRow("three jobs, second one: step 3, limit start + 30")
        << 33 << 3 << everyCreep << QList<int>{33, 36, 39, 42, 45, 48, 51, 54, 57, 60, 63, 63};
    QTest::newRow("four jobs: step 2 from 2.5, limit start + 23")
        << 50 << 4 << everyCreep << QList<int>{50, 52, 54, 56, 58, 60, 62, 64, 66, 68, 70, 72};
    QTest::newRow("four jobs reach their limit") << 50 << 4 << QList<int>{1850, 2000, 2150}
                                                 << QList<int>{73, 73, 73};
    QTest::newRow("twenty jobs: step 0 from 0.5, no creeping")
        << 10 << 20 << QList<int>{50, 200, 350} << QList<int>{10, 10, 10};
    QTest::newRow("other cycles set nothing")
        << 0 << 1 << QList<int>{1, 49, 51, 199, 201, 349} << QList<int>{-1, -1, -1, -1, -1, -1};
}

void TestProcessRunner::creepingBar()
{
    QFETCH(int, startValue);
    QFETCH(int, jobCount);
    QFETCH(QList<int>, cycles);
    QFETCH(QList<int>, expected);
    for (qsizetype i = 0; i < cycles.size(); ++i) {
        const std::optional<int> value = creepingBarValue(cycles.at(i), startValue, jobCount);
        QCOMPARE(value.value_or(-1), expected.at(i));
    }
}

void TestProcessRunner::creepingBarWithoutJobsFails()
{
    const auto failure = failureOf([] { creepingBarValue(50, 0, 0); });
    QVERIFY(failure);
    QCOMPARE(failure->number(), FailureNumber::DivisionByZero);
    QVERIFY(!creepingBarValue(51, 0, 0)); // only counted cycles compute anything
}

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "test_processrunner.moc"
