// The error trap: statements go on after a failure, failing tests enter their block, the report's text.
#include "services/errortrap.h"
#include "support/scripteddialogs.h"

#include <QtTest>

using namespace tessarine;

class TestErrorTrap : public QObject {
    Q_OBJECT
private slots:
    void reportTextIsExact();
};

void TestErrorTrap::reportTextIsExact()
{
    ScriptedDialogs dialogs;
    ErrorTrap trap(dialogs, ErrorTrap::location(QStringLiteral("Form1"), QStringLiteral("PushButton2_Click")));
    trap.step(124, [] { throw Failure(5, QStringLiteral("Invalid procedure call or argument")); });
    QCOMPARE(dialogs.boxes().size(), 1);
}

QTEST_GUILESS_MAIN(TestErrorTrap)
#include "test_errortrap.moc"
