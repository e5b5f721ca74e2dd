// Numbers and truth values read from typed and stored texts.
#include "services/conversions.h"
#include "services/failure.h"
#include "support/failureof.h"

#include <QtTest>

#include <cmath>

using namespace tessarine;

// Qt Test runs each slot that has a _data partner once per row added there, and QFETCH in the slot
// reads that row's columns by name.
class TestConversions : public QObject {
    Q_OBJECT
private slots:
    void leadingNumberReadsTheStartOfTheText_data();
    void leadingNumberReadsTheStartOfTheText();
    void leadingNumberOfAHugeExponentIsInfinite();
    void roundHalfEvenGoesToTheEvenNeighbour_data();
    void roundHalfEvenGoesToTheEvenNeighbour();
    void toInteger16HoldsSixteenBits_data();
    void toInteger16HoldsSixteenBits();
    void toInteger16RefusesWhatDoesNotFit_data();
    void toInteger16RefusesWhatDoesNotFit();
    void truthValueOfStoredTexts_data();
    void truthValueOfStoredTexts();
    void truthValueRefusesOtherTexts_data();
    void truthValueRefusesOtherTexts();
    void wholeNumberOfStoredTexts_data();
    void wholeNumberOfStoredTexts();
    void wholeNumberRefusals_data();
    void wholeNumberRefusals();
};

// leadingNumber reads as much of a number as the start of the text holds and yields 0 when there
// is none. Blanks, tabs and line feeds are skipped anywhere, even between digits or after "&", but
// a carriage return ends the number.
void TestConversions::leadingNumberReadsTheStartOfTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("leading blank") << QStringLiteral(" 2") << 2.0;
    QTest::newRow("trailing letters") << QStringLiteral("2abc") << 2.0;
    QTest::newRow("negative") << QStringLiteral("-2") << -2.0;
    QTest::newRow("plus sign") << QStringLiteral("+3") << 3.0;
    QTest::newRow("letters only") << QStringLiteral("abc") << 0.0;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("fraction") << QStringLiteral("0.4") << 0.4;
    QTest::newRow("half") << QStringLiteral("2.5") << 2.5;
    QTest::newRow("point first") << QStringLiteral(".5") << 0.5;
    // A second point ends the number, so "1.2.3" reads as 1.2.
    QTest::newRow("second point stops") << QStringLiteral("1.2.3") << 1.2;
    QTest::newRow("exponent") << QStringLiteral("1e1") << 10.0;
    QTest::newRow("exponent upper case") << QStringLiteral("2E2") << 200.0;
    // D works as an exponent letter just like E: 2.5D1 is 2.5 × 10 = 25.
    QTest::newRow("D exponent") << QStringLiteral("2.5D1") << 25.0;
    QTest::newRow("negative exponent") << QStringLiteral("25e-1") << 2.5;
    // An exponent letter with no digits after it, alone or with a sign, is dropped, so only the
    // mantissa 3 is kept.
    QTest::newRow("exponent without digits") << QStringLiteral("3e") << 3.0;
    QTest::newRow("exponent sign without digits") << QStringLiteral("3e+x") << 3.0;
    // &H starts a hexadecimal number and &O an octal one, in either letter case. Reading stops at
    // the first character the base does not have, so &H1G gives 1 and &O18 gives 1.
    QTest::newRow("hexadecimal") << QStringLiteral("&H10") << 16.0;
    QTest::newRow("hexadecimal lower case") << QStringLiteral("&hff") << 255.0;
    QTest::newRow("hexadecimal stops at non-digit") << QStringLiteral("&H1G") << 1.0;
    QTest::newRow("octal") << QStringLiteral("&O17") << 15.0;
    QTest::newRow("octal stops at 8") << QStringLiteral("&O18") << 1.0;
    QTest::newRow("ampersand alone") << QStringLiteral("&") << 0.0;
    // An "&" that is not followed by H or O gives no number at all.
    QTest::newRow("ampersand other letter") << QStringLiteral("&X1") << 0.0;
    QTest::newRow("blank between digits") << QStringLiteral("1 2") << 12.0;
    QTest::newRow("blanks everywhere") << QStringLiteral(" - 1 . 5 ") << -1.5;
    QTest::newRow("tab and line feed") << QStringLiteral("\t1\n2") << 12.0;
    QTest::newRow("blank inside hexadecimal") << QStringLiteral("& H 1 0") << 16.0;
    QTest::newRow("carriage return stops") << QStringLiteral("1\r2") << 1.0;
    // Only one sign is taken: a second sign, or a sign with no digits after it, gives 0.
    QTest::newRow("double sign") << QStringLiteral("--3") << 0.0;
    QTest::newRow("sign alone") << QStringLiteral("-") << 0.0;
    // Only ASCII digits count, so the non-ASCII digit ends the number after the 1.
    QTest::newRow("non-ASCII digit stops") << QString::fromUtf8("1\u0663") << 1.0;
}

void TestConversions::leadingNumberReadsTheStartOfTheText()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    // QCOMPARE on doubles compares fuzzily, so rows such as 0.4 and 1.2 need not match bit for
    // bit.
    QCOMPARE(leadingNumber(text), expected);
}

// A value past the double range does not fail: it becomes infinity with the matching sign. An
// exponent far below the range gives 0.
void TestConversions::leadingNumberOfAHugeExponentIsInfinite()
{
    QVERIFY(std::isinf(leadingNumber(QStringLiteral("1e400"))));
    QVERIFY(leadingNumber(QStringLiteral("-1e400")) < 0);
    QCOMPARE(leadingNumber(QStringLiteral("1e-400")), 0.0);
    // An infinite count is still refused where a 16-bit whole number is made of it.
    QVERIFY_THROWS_EXCEPTION(Failure, toInteger16(leadingNumber(QStringLiteral("1e400"))));
}

// Exact halves go to the even neighbour in both directions, so -0.5 gives 0 and -2.5 gives -2.
// Anything off the half, such as 2.51 or -2.6, rounds to the nearest whole number.
void TestConversions::roundHalfEvenGoesToTheEvenNeighbour_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("0.4") << 0.4 << 0.0;
    QTest::newRow("0.5") << 0.5 << 0.0;
    QTest::newRow("1.5") << 1.5 << 2.0;
    QTest::newRow("2.5") << 2.5 << 2.0;
    QTest::newRow("3.5") << 3.5 << 4.0;
    QTest::newRow("2.51") << 2.51 << 3.0;
    QTest::newRow("-0.5") << -0.5 << 0.0;
    QTest::newRow("-1.5") << -1.5 << -2.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("-2.6") << -2.6 << -3.0;
    QTest::newRow("whole") << 7.0 << 7.0;
}

void TestConversions::roundHalfEvenGoesToTheEvenNeighbour()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    QCOMPARE(roundHalfEven(value), expected);
}

// toInteger16 rounds first and checks the range after. So 32767.4 rounds to 32767 and fits, and
// -32768.5 rounds to the even -32768 and fits too.
void TestConversions::toInteger16HoldsSixteenBits_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("upper limit") << 32767.0 << 32767;
    QTest::newRow("lower limit") << -32768.0 << -32768;
    QTest::newRow("rounds down into range") << 32767.4 << 32767;
    QTest::newRow("half rounds to even inside range") << -32768.5 << -32768;
}

void TestConversions::toInteger16HoldsSixteenBits()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    // The cast to int lets the result be compared with the int column.
    QCOMPARE(int(toInteger16(value)), expected);
}

// A value fails if it rounds to something outside -32768..32767: 32767.5 rounds to the even 32768
// and is refused. NaN, which has no neighbour, is refused the same way.
void TestConversions::toInteger16RefusesWhatDoesNotFit_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("32768") << 32768.0;
    QTest::newRow("32767.5 rounds to 32768") << 32767.5;
    QTest::newRow("-32769") << -32769.0;
    QTest::newRow("huge") << 1e12;
    QTest::newRow("not a number") << std::nan("");
}

void TestConversions::toInteger16RefusesWhatDoesNotFit()
{
    QFETCH(double, value);
    // failureOf is handed the call. Its result must hold a Failure, which the QVERIFY checks,
    // before the number and description are read from it.
    const auto failure = failureOf([&] { toInteger16(value); });
    QVERIFY(failure);
    QCOMPARE(failure->number(), 6);
    QCOMPARE(failure->description(), QStringLiteral("Overflow"));
}

// truthValue takes True and False in any letter case. It also takes any number, with or without
// blanks around it, as true unless it is 0, so both 0.5 and -1 are true.
void TestConversions::truthValueOfStoredTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("True") << QStringLiteral("True") << true;
    QTest::newRow("False") << QStringLiteral("False") << false;
    QTest::newRow("lower case") << QStringLiteral("true") << true;
    QTest::newRow("upper case") << QStringLiteral("FALSE") << false;
    QTest::newRow("1") << QStringLiteral("1") << true;
    QTest::newRow("0") << QStringLiteral("0") << false;
    QTest::newRow("-1") << QStringLiteral("-1") << true;
    QTest::newRow("fraction") << QStringLiteral("0.5") << true;
    QTest::newRow("blanks around") << QStringLiteral(" 0 ") << false;
}

void TestConversions::truthValueOfStoredTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(truthValue(text), expected);
}

// Unlike leadingNumber, truthValue needs the whole text to be a word or a number. Empty text,
// other words and a number followed by letters all fail with number 13.
void TestConversions::truthValueRefusesOtherTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("word") << QStringLiteral("yes");
    QTest::newRow("number then letters") << QStringLiteral("1abc");
}

void TestConversions::truthValueRefusesOtherTexts()
{
    QFETCH(QString, text);
    const auto failure = failureOf([&] { truthValue(text); });
    QVERIFY(failure);
    QCOMPARE(failure->number(), 13);
    QCOMPARE(failure->description(), QStringLiteral("Type mismatch"));
}

void TestConversions::wholeNumberOfStoredTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("85") << QStringLiteral("85") << 85;
    QTest::newRow("blanks around") << QStringLiteral(" 42 ") << 42;
    QTest::newRow("negative") << QStringLiteral("-7") << -7;
    QTest::newRow("half to even down") << QStringLiteral("2.5") << 2;
    QTest::newRow("half to even up") << QStringLiteral("3.5") << 4;
    QTest::newRow("exponent") << QStringLiteral("1e2") << 100;
    QTest::newRow("32-bit limit") << QStringLiteral("2147483647") << 2147483647;
}

void TestConversions::wholeNumberOfStoredTexts()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(wholeNumber(text), expected);
}

// Refusals carry one of two numbers. 13 means the text is not a number as a whole, which includes
// a blank between digits that leadingNumber would skip. 6 means the value lies outside
// -2147483648..2147483647.
void TestConversions::wholeNumberRefusals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("empty") << QString() << 13;
    QTest::newRow("letters") << QStringLiteral("abc") << 13;
    QTest::newRow("number then letters") << QStringLiteral("85x") << 13;
    QTest::newRow("blank inside") << QStringLiteral("8 5") << 13;
    QTest::newRow("too big") << QStringLiteral("2147483648") << 6;
    QTest::newRow("too small") << QStringLiteral("-2147483649") << 6;
}

void TestConversions::wholeNumberRefusals()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    const auto failure = failureOf([&] { wholeNumber(text); });
    QVERIFY(failure);
    QCOMPARE(failure->number(), number);
}

// QTEST_GUILESS_MAIN provides a main that runs every private slot without a GUI application. The
// .moc include adds the meta-object code for a QObject class that is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestConversions)
#include "test_conversions.moc"
