#include "services/conversions.h"

#include "services/failure.h"

#include <cmath>
#include <limits>

namespace tessarine {

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Blanks, tabs and line feeds never stop a leading number: they are dropped wherever they stand.
bool isSkippedInNumber(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    return value >= 0 && value < base ? value : -1;
}

// Reads "&H1F" / "&O17" style numbers: the digits of the base after the prefix, as an unsigned value.
double readPrefixedNumber(const QString& text, qsizetype start, int base)
{
    double value = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const int digit = digitValue(text.at(i), base);
        if (digit < 0)
            break;
        value = value * base + digit;
    }
    return value;
}

// Copies an optional sign at `i` into `out`.
void takeSign(const QString& text, qsizetype& i, QByteArray& out)
{
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        out.append(char(text.at(i++).unicode()));
}

// Copies the run of ASCII digits at `i` into `out`; returns how many there were.
qsizetype takeDigits(const QString& text, qsizetype& i, QByteArray& out)
{
    const qsizetype first = i;
    while (i < text.size() && isAsciiDigit(text.at(i)))
        out.append(char(text.at(i++).unicode()));
    return i - first;
}

// The longest decimal number at the start of `text`: sign, digits, one point, digits, an exponent with E or D.
// Returns the number of characters that form it (0 when none does) and the text in C form in `cForm`.
qsizetype scanDecimal(const QString& text, QByteArray& cForm)
{
    qsizetype i = 0;
    cForm.clear();
    takeSign(text, i, cForm);
    qsizetype digits = takeDigits(text, i, cForm);
    if (i < text.size() && text.at(i) == QLatin1Char('.')) {
        cForm.append('.');
        ++i;
        digits += takeDigits(text, i, cForm);
    }
    if (digits == 0)
        return 0;
    // An exponent counts only when at least one digit follows its letter (and optional sign).
    if (i < text.size()) {
        const char16_t letter = text.at(i).toUpper().unicode();
        if (letter == u'E' || letter == u'D') {
            qsizetype j = i + 1;
            QByteArray exponent("e");
            takeSign(text, j, exponent);
            if (takeDigits(text, j, exponent) > 0) {
                cForm.append(exponent);
                i = j;
            }
        }
    }
    return i;
}

double parseCForm(const QByteArray& cForm)
{
    bool ok = false;
    const double value = cForm.toDouble(&ok);
    if (ok)
        return value;
    // toDouble refuses values out of range; the sign of the mantissa and exponent tell which way it went.
    const bool negative = cForm.startsWith('-');
    const bool tiny = cForm.contains("e-");
    if (tiny)
        return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

const QString kTypeMismatch = QStringLiteral("Type mismatch");
const QString kOverflow = QStringLiteral("Overflow");

// A stored text that must be one decimal number as a whole, blanks around it allowed.
bool strictDecimal(const QString& text, double& value)
{
    const QString trimmed = text.trimmed();
    QByteArray cForm;
    const qsizetype used = scanDecimal(trimmed, cForm);
    if (used == 0 || used != trimmed.size())
        return false;
    value = parseCForm(cForm);
    return true;
}

} // namespace

double leadingNumber(const QString& text)
{
    QString packed;
    packed.reserve(text.size());
    for (const QChar c : text) {
        if (!isSkippedInNumber(c))
            packed.append(c);
    }
    if (packed.size() >= 2 && packed.at(0) == QLatin1Char('&')) {
        const QChar kind = packed.at(1).toUpper();
        if (kind == QLatin1Char('H'))
            return readPrefixedNumber(packed, 2, 16);
        if (kind == QLatin1Char('O'))
            return readPrefixedNumber(packed, 2, 8);
        return 0;
    }
    QByteArray cForm;
    if (scanDecimal(packed, cForm) == 0)
        return 0;
    return parseCForm(cForm);
}

double roundHalfEven(double value)
{
    if (!std::isfinite(value))
        return value;
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction < 0.5)
        return lower;
    if (fraction > 0.5)
        return lower + 1;
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

qint16 toInteger16(double value)
{
    const double rounded = roundHalfEven(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        throw Failure(FailureNumber::Overflow, kOverflow);
    return static_cast<qint16>(rounded);
}

bool truthValue(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    double value = 0;
    if (!strictDecimal(trimmed, value))
        throw Failure(FailureNumber::TypeMismatch, kTypeMismatch);
    return value != 0;
}

int wholeNumber(const QString& text)
{
    double value = 0;
    if (!strictDecimal(text, value))
        throw Failure(FailureNumber::TypeMismatch, kTypeMismatch);
    const double rounded = roundHalfEven(value);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        throw Failure(FailureNumber::Overflow, kOverflow);
    return static_cast<int>(rounded);
}

} // namespace tessarine
