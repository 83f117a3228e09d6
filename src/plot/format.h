#pragma once
// Numbers shown to the user (graduations, readouts, captions) go through
// numeric patterns such as "0.0", "00.00", "0.000", "0.00E+00", "0.00E-00".

#include <QLocale>
#include <QString>

namespace kal {

// Formats v with a numeric pattern:
//   "0"  a digit always shown (leading or trailing zeros included);
//   "#"  a digit shown only when significant;
//   "."  the decimal separator; written as the locale's separator;
//   ","  between integer digits: digits grouped by thousands with the
//        locale's group separator;
//   "E+00" / "e+00"  scientific notation, the exponent with its sign always
//        and at least as many digits as there are "0"s after the sign;
//   "E-00" / "e-00"  the same, a sign only for a negative exponent.
// Any other character before or after the number is copied as it stands.
// The value is first taken to 15 significant digits, then rounded half away
// from zero at the last digit the pattern shows. A negative value gets a
// leading "-", unless it rounds to zero (no "-0"). Scientific notation keeps
// as many integer digits as the pattern has before the point (at least one).
// NaN and infinities give "NaN", "Inf" and "-Inf".
// Drawings pass QLocale() (the user's locale).
QString formatNumber(double v, const QString& pattern, const QLocale& locale = QLocale());

} // namespace kal
