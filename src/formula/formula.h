#pragma once
// The formula language: a formula text is compiled once into a compact
// program, then evaluated for every point without allocating.

#include "formula/constants.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kal {


// A compile error: French reason and 1-based position in the text.
struct FormulaError {
    QString reason;
    int position = 0;
    // "<reason> (position <n>)", or the reason alone when there is no position.
    QString message() const;
};

// A compiled formula holds no evaluation state: every evaluation keeps its
// registers to itself, so one formula (or copies of it) may be evaluated
// from several threads at once.
class Formula {
public:
    // The empty formula: evaluates to 0.
    Formula();

    // variableCount: 1 (X, T, A are the variable), 2 (A or X is a; T or Y is t),
    // 3 (X, Y, Z); 0 compiles a constant formula (no variable letter at all).
    // Returns nothing and fills err when the text is not a formula.
    static std::optional<Formula> compile(const QString& text, int variableCount,
                                          FormulaError* err = nullptr);

    int variableCount() const;
    // True when the value does not depend on the variables (folded at compile).
    bool isConstant() const;

    // The value at one point; Infini where the formula is undefined.
    double eval(double v1, double v2 = 0, double v3 = 0) const;
    // n points at once: out[i] = f(v1[i]) (one variable) ...
    void evalBlock(const double* v1, double* out, std::size_t n) const;
    // ... or out[i] = f(v1[i], v2[i], v3[i]); v2/v3 may be null (read as 0).
    // Gives exactly what eval gives point by point.
    void evalBlock(const double* v1, const double* v2, const double* v3, double* out,
                   std::size_t n) const;

    // The same values with NaN where the formula is undefined, for the plot
    // engine: there a finite value of any size, 1000000000 included, is a
    // coordinate, and only NaN marks a point that does not exist.
    double evalOrNaN(double v1, double v2 = 0, double v3 = 0) const;
    void evalBlockOrNaN(const double* v1, double* out, std::size_t n) const;
    void evalBlockOrNaN(const double* v1, const double* v2, const double* v3, double* out,
                        std::size_t n) const;

    // Readable listing of the compiled program, for failing tests.
    QString dump() const;

    // One instruction: reg[dst] = op(reg[a], reg[b], reg[c]). Registers 0..2
    // are the variables, then the constants, then the temporaries.
    // acc: which operand (1 a, 2 b, 3 c; 0 none) is the previous result.
    struct Instr {
        std::uint8_t op = 0;
        std::uint8_t acc = 0;
        std::uint16_t dst = 0, a = 0, b = 0, c = 0;
    };

private:
    friend struct FormulaCompiler;
    // The evaluators; asNaN: undefined results become NaN, else Infini.
    double evalAs(double v1, double v2, double v3, bool asNaN) const;
    double evalSlow(double v1, double v2, double v3, bool asNaN) const;
    void evalBlockAs(const double* v1, const double* v2, const double* v3, double* out,
                     std::size_t n, bool asNaN) const;

    std::vector<Instr> code_;
    std::vector<double> consts_;
    int variableCount_ = 1;
    int maxStack_ = 0;         // number of temporaries
    int registerCount_ = 3;     // variables + constants + temporaries
    std::uint16_t result_ = 0; // register holding the value
    bool accResult_ = false;   // ... which is the last instruction's result
    bool constant_ = true;
    double constValue_ = 0;    // the value when constant_ (NaN when undefined)
};

// Preparation of a formula taken from a record, before tracing: blanks removed;
// for a formula (not a plane's equation) only the text after the last "=" is
// kept, in upper case.
enum class Preparation { Formula, Equation };
QString nettoie(const QString& text, Preparation p = Preparation::Formula);

// The prepared text with, for each of its characters, where it was typed, so
// that a message points into the text as the user typed it.
struct PreparedFormula {
    QString text;
    std::vector<int> typed; // typed[i]: 1-based position in the typed text of text[i]
    int typedLength = 0;
    // The typed position of a 1-based position in text; one past its end is
    // just after the last character typed (0 stays 0: no position).
    int typedPosition(int position) const;
};
// nettoie (and, with brackets, crochets after it), keeping the map.
PreparedFormula prepare(const QString& typed, Preparation p = Preparation::Formula,
                        bool brackets = false);

// A formula as the user typed it (in a dialog's field, a record's part, the
// command line), compiled as a trace compiles it: the formula, or the French
// reason with its position in the typed text in err.
std::optional<Formula> compileTyped(const QString& typed, int variableCount,
                                    FormulaError* err = nullptr,
                                    Preparation p = Preparation::Formula);

// "[" and "{" become "(", "]" and "}" become ")".
QString crochets(const QString& text);

// The number reader of the dialogs' fields: readNumber in its Formula mode
// (formula/number.h): a constant formula, "," accepted as the decimal point;
// empty gives 0; a single letter other than P gives valeurVariable.
// Unreadable or undefined (1/0): returns nothing and fills err.
std::optional<double> lisnombre(const QString& text, double valeurVariable,
                                FormulaError* err = nullptr);

// Evaluators used by the plotters, on formulas compiled when the trace starts.
double evalue(const Formula& f, double x);
double evalue2(const Formula& f, double a, double t);
double evalue3(const Formula& f, double x, double y, double z);

} // namespace kal
