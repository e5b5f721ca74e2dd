#pragma once
// Turning texts typed or stored by the user into numbers and truth values.

#include <QString>
#include <QtGlobal>

namespace tessarine {

// The number at the start of a text: blanks, tabs and line feeds are skipped wherever they stand; an optional
// sign, digits, one decimal point and an exponent ("1e3", "2.5D1" style exponents with E or D) are read; "&H"
// and "&O" prefixes read hexadecimal and octal digits; reading stops at the first character that cannot
// continue the number. A text without a leading number reads as 0. Never throws.
double leadingNumber(const QString& text);

// The nearest whole number, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
double roundHalfEven(double value);

// roundHalfEven held in 16 bits; throws Failure 6 (Overflow) outside -32768..32767.
qint16 toInteger16(double value);

// A stored text as a truth value: "True" / "False" (any case), or any number (0 false, everything else true).
// Throws Failure 13 ("Type mismatch") for anything else.
bool truthValue(const QString& text);

// A stored text as a whole number: a decimal number (blanks around it allowed), rounded halves to even, held in
// 32 bits. Throws Failure 13 ("Type mismatch") when the text is not a number, 6 (Overflow) when it is too big.
int wholeNumber(const QString& text);

} // namespace tessarine
