#pragma once
// The reader of typed numbers, for every place that turns a text into a
// value: the dialogs' fields, the files, the command line, the window's lists.

#include <QString>

#include <optional>
#include <string_view>

namespace kal {

struct FormulaError;

enum class NumberMode {
    // A field that a user fills in: a constant formula (2P/3, -1,5, 1E3, 1/3)
    // with "," accepted as the decimal point; the empty text is 0; a single
    // letter other than P stands for the field's variable. Undefined values
    // (1/0, a number too large) are refused.
    Formula,
    // A number as files, the command line and the program's own lists write
    // it: optional sign ("+" too), digits with an optional "." (.5 and 5. too),
    // an optional exponent (1E-05, 1.5e+20); blanks around it, nothing else.
    // "inf", "nan", trailing text and numbers too large are refused.
    File,
    // The number at the start of a typed answer, written as in File; what
    // follows it is ignored ("0.5 rad" is 0.5).
    Leading,
};

// The value of a typed number, or nothing with the French reason (and its
// position in the text for the Formula mode) in err. In both modes a number
// too small to be represented (1E-400, or 0. followed by 400 zeros and a 1)
// reads as 0. valeurVariable: the value of a lone letter (Formula mode).
std::optional<double> readNumber(const QString& text, NumberMode mode,
                                 FormulaError* err = nullptr, double valeurVariable = 0);

// The File (or Leading) mode on bytes without blanks around, and what went
// wrong; value is left alone unless Ok.
enum class DecimalStatus { Ok, Empty, NotNumber, TooLarge };
enum class DecimalEnd { Whole, Anything };
DecimalStatus readDecimal(std::string_view text, double& value,
                          DecimalEnd end = DecimalEnd::Whole);
// ... read directly in single precision (too large for a float: TooLarge).
DecimalStatus readDecimal(std::string_view text, float& value,
                          DecimalEnd end = DecimalEnd::Whole);

} // namespace kal
