// The formula language: values, errors with their positions, preparation,
// the number reader and block evaluation.

#include "formula/formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using namespace kal;

namespace {

// Full-precision pi for arguments and expected values such as ARCCOS(-1). The letter P of the
// formula language is a different number, exactly 3.141592, so rows about P spell out their
// decimals instead of using this constant.
const double pi = std::acos(-1.0);

// One row of the value table: a text, how many variables it is compiled for, the point it is
// evaluated at and the result wanted there.
struct ValueCase {
    const char* text;
    // From 1 to 3, and it decides which letters are known. With 1, X, T and A each read v1; with
    // 2, both A*T and X*Y read v1 and v2; with 3, X, Y and Z read v1, v2 and v3. Values beyond the
    // count are still passed to eval.
    int vars;
    double v1, v2, v3;
    double expected;
    // Largest absolute difference allowed. Zero asks for exact equality, which suits whole results
    // and Infini, the value eval returns where a formula is undefined.
    double tol;
};

// GoogleTest prints a failing parameter through this operator; without it the struct would show as
// raw bytes. It has to stay in the namespace of ValueCase to be found.
std::ostream& operator<<(std::ostream& os, const ValueCase& c)
{
    return os << c.text << " (" << c.vars << " var.) at " << c.v1 << ", " << c.v2 << ", " << c.v3;
}

// Inside this namespace the bare name Values means this fixture, so GoogleTest's generator of the
// same name has to be written ::testing::Values below.
class Values : public ::testing::TestWithParam<ValueCase> {};

TEST_P(Values, Evaluate)
{
    const ValueCase& c = GetParam();
    FormulaError err;
    // The result is tested before it is dereferenced: a refused text stops the test here with the
    // compiler's own message and position instead of reading an empty result.
    const auto f = Formula::compile(QString::fromUtf8(c.text), c.vars, &err);
    ASSERT_TRUE(f) << err.message().toStdString();
    const double v = f->eval(c.v1, c.v2, c.v3);
    // Exact rows cannot go through the tolerance branch unnoticed: a row that starts to fail by
    // one last digit shows that the order of the operations has changed. The dump of the compiled
    // program is printed to help find where.
    if (c.tol == 0)
        EXPECT_EQ(v, c.expected) << f->dump().toStdString();
    else
        EXPECT_NEAR(v, c.expected, c.tol) << f->dump().toStdString();
}

// Absolute tolerance for rows whose expected value is computed in C++ by a slightly different
// sequence of operations, so the last bits may differ.
const double E = 1e-12;

// Some rows settle how a text is read. 1/2X at 4 gives 2, that is (1/2)*4 and not 1/(2*4). 2^3^2
// gives 512, grouped from the right. 2.5\1+3.5\1 gives 6, that is 2+4: operands of the whole
// division are rounded to the nearest integer, halves to the even one, before dividing. RAC(-4) is
// 0, yet RAC(-EXP(X)) at 1000 is undefined, because the overflow inside it spreads to the whole
// formula.
INSTANTIATE_TEST_SUITE_P(Formulas, Values, ::testing::Values(
    // Values the earlier readers already gave.
    ValueCase{"", 1, 1, 0, 0, 0, 0},
    ValueCase{"X^2-3*X+1", 1, 2, 0, 0, -1, 0},
    ValueCase{"2*SIN(X)", 1, pi / 2, 0, 0, 2, E},
    ValueCase{"-SIN(X)", 1, pi / 2, 0, 0, -1, E},
    ValueCase{"SIN(X)^2", 1, pi / 2, 0, 0, 1, E},
    ValueCase{"(2)*SIN(X)+COS(X)", 1, 0, 0, 0, 1, 0},
    ValueCase{"2*SIN(X)+3*COS(X)-(X)", 1, 1, 0, 0, 2 * std::sin(1) + 3 * std::cos(1) - 1, E},
    ValueCase{"X+LN(ABS(X))", 1, 1, 0, 0, 1, 0},
    ValueCase{"SIN(X)/(1+X^2)", 1, 2, 0, 0, std::sin(2) / 5, E},
    ValueCase{"1-EXP(-X)", 1, 1, 0, 0, 1 - std::exp(-1), E},
    ValueCase{"(X+1)^2", 1, 2, 0, 0, 9, 0},
    ValueCase{"A+T", 2, 1, 2, 0, 3, 0},
    ValueCase{"X^2+Y^2", 3, 3, 4, 0, 25, 0},
    ValueCase{"RAC(-4)", 1, 0, 0, 0, 0, 0},
    ValueCase{"ENT(-2.5)", 1, 0, 0, 0, -3, 0},
    ValueCase{"EXPONENTIELLE(1)", 1, 0, 0, 0, std::exp(1.0), 0},
    ValueCase{"ARCCOTAN(1)", 1, 0, 0, 0, pi / 4, E},
    ValueCase{"ARCCOTAN(-1)", 1, 0, 0, 0, 3 * pi / 4, E},
    ValueCase{"LN(X)", 1, 0, 0, 0, Infini, 0},
    // What the earlier readers got wrong.
    ValueCase{"SIN(X)+X^2-1", 1, 2, 0, 0, std::sin(2) + 3, E},
    ValueCase{"X/2", 1, 4, 0, 0, 2, 0},
    ValueCase{"SIN(X)^2+COS(X)^2", 1, 0.7, 0, 0, 1, 1e-15},
    ValueCase{"2*SIN(X)^2", 1, 1, 0, 0, 2 * std::sin(1) * std::sin(1), E},
    ValueCase{"(X)+(X)+(X)*(X)+(X)", 1, 3, 0, 0, 18, 0},
    ValueCase{"A*T", 2, 2, 3, 0, 6, 0},
    ValueCase{"SIN(A)*T", 2, 0.5, 3, 0, 3 * std::sin(0.5), E},
    ValueCase{"3(X+1)", 1, 1, 0, 0, 6, 0},
    ValueCase{"(SIN(X)^2)+(COS(X)^2)", 1, 0.3, 0, 0, 1, 1e-15},
    ValueCase{"X*SIN(X)+COS(X)", 1, 1, 0, 0, std::sin(1) + std::cos(1), E},
    ValueCase{"X^1/2", 1, 9, 0, 0, 4.5, 0},
    ValueCase{"X^(1/2)", 1, 9, 0, 0, 3, 0},
    ValueCase{"1.5E3*X", 1, 2, 0, 0, 3000, 0},
    ValueCase{"2-3+4", 1, 0, 0, 0, 3, 0},
    ValueCase{"8/2/2", 1, 0, 0, 0, 2, 0},
    // Precedence.
    ValueCase{"-X^2", 1, 3, 0, 0, -9, 0},
    ValueCase{"2^-1", 1, 0, 0, 0, 0.5, 0},
    ValueCase{"2*3^2", 1, 0, 0, 0, 18, 0},
    ValueCase{"2^3^2", 1, 0, 0, 0, 512, 0},
    ValueCase{"-2^2", 1, 0, 0, 0, -4, 0},
    ValueCase{"X^-2", 1, 2, 0, 0, 0.25, 0},
    ValueCase{"2--X", 1, 3, 0, 0, 5, 0},
    ValueCase{"2*-X", 1, 3, 0, 0, -6, 0},
    // Implicit products.
    ValueCase{"3X", 1, 2, 0, 0, 6, 0},
    ValueCase{"2X^2", 1, 3, 0, 0, 18, 0},
    ValueCase{"1/2X", 1, 4, 0, 0, 2, 0},
    ValueCase{"2SIN(X)", 1, pi / 2, 0, 0, 2, E},
    ValueCase{"25SIN(X)", 1, pi / 2, 0, 0, 25, E},
    ValueCase{"3SQR(X)", 1, 4, 0, 0, 6, 0},
    ValueCase{"(X+1)(X-1)", 1, 3, 0, 0, 8, 0},
    ValueCase{"(X+1)X", 1, 3, 0, 0, 12, 0},
    ValueCase{"XCOS(X)", 1, pi, 0, 0, -pi, E},
    ValueCase{"X(X+1)", 1, 2, 0, 0, 6, 0},
    ValueCase{"XYZ", 3, 2, 3, 4, 24, 0},
    ValueCase{"2PX", 1, 1, 0, 0, 6.283184, 0},
    // P and variables.
    ValueCase{"P", 1, 5, 0, 0, 3.141592, 0},
    ValueCase{"PI", 1, 5, 0, 0, 3.141592, 0},
    ValueCase{"2P", 1, 0, 0, 0, 6.283184, 0},
    ValueCase{"3P/4", 1, 0, 0, 0, 2.356194, 1e-15},
    ValueCase{"T", 1, 5, 0, 0, 5, 0},
    ValueCase{"A", 1, 5, 0, 0, 5, 0},
    ValueCase{"X*Y", 2, 2, 3, 0, 6, 0},
    ValueCase{"sin(x) + [x]*{2}", 1, 1, 0, 0, std::sin(1) + 2, E},
    // Functions.
    ValueCase{"RAC3(-8)", 1, 0, 0, 0, -2, 0},
    ValueCase{"CUBR(27)", 1, 0, 0, 0, 3, 0},
    ValueCase{"XRAC3(X)", 1, 8, 0, 0, 16, 0},
    ValueCase{"TG(1)+TANGEANTE(1)", 1, 0, 0, 0, 2 * std::tan(1), E},
    ValueCase{"COTG(1)", 1, 0, 0, 0, 1 / std::tan(1), E},
    ValueCase{"LOG(1000)", 1, 0, 0, 0, 3, 0},
    ValueCase{"ATN(1)+ARCTG(1)", 1, 0, 0, 0, pi / 2, E},
    ValueCase{"ARCSIN(0.5)", 1, 0, 0, 0, pi / 6, E},
    ValueCase{"ARCSIN(0.999999)", 1, 0, 0, 0, std::asin(0.999999), 1e-9},
    // Defined on [-1, 1], both ends included; undefined beyond.
    ValueCase{"ARCSIN(1)", 1, 0, 0, 0, pi / 2, 0},
    ValueCase{"ARCSIN(-1)", 1, 0, 0, 0, -pi / 2, 0},
    ValueCase{"ARCCOS(1)", 1, 0, 0, 0, 0, 0},
    ValueCase{"ARCCOS(-1)", 1, 0, 0, 0, pi, 0},
    ValueCase{"ARCSIN(X)", 1, 1.0000000000000002, 0, 0, Infini, 0},
    ValueCase{"ARCCOS(X)", 1, -1.0000000000000002, 0, 0, Infini, 0},
    ValueCase{"TANH(800)", 1, 0, 0, 0, 1, 0},
    ValueCase{"HTAN(0.5)", 1, 0, 0, 0, std::tanh(0.5), E},
    ValueCase{"ARCSINH(-1E9)", 1, 0, 0, 0, -21.416413017506358, 1e-13},
    ValueCase{"HSIN(1)+HCOS(1)", 1, 0, 0, 0, std::exp(1.0), E},
    ValueCase{"ARCCOSH(1)", 1, 0, 0, 0, 0, 0},
    ValueCase{"HARCTAN(0.5)", 1, 0, 0, 0, std::atanh(0.5), E},
    ValueCase{"HARCCOTANH(2)", 1, 0, 0, 0, std::atanh(0.5), E},
    ValueCase{"E(2.7)+INT(-0.5)", 1, 0, 0, 0, 1, 0},
    ValueCase{"7\\2", 1, 0, 0, 0, 3, 0},
    ValueCase{"-7\\2", 1, 0, 0, 0, -3, 0},
    ValueCase{"2.5\\1+3.5\\1", 1, 0, 0, 0, 6, 0},
    // Undefined, and undefined through the whole formula.
    ValueCase{"COSH(800)", 1, 0, 0, 0, Infini, 0},
    ValueCase{"COTH(0)", 1, 0, 0, 0, Infini, 0},
    ValueCase{"COTAN(X)", 1, 0, 0, 0, Infini, 0},
    ValueCase{"1/LN(X)", 1, 0, 0, 0, Infini, 0},
    ValueCase{"1/X", 1, 0, 0, 0, Infini, 0},
    ValueCase{"X\\0", 1, 7, 0, 0, Infini, 0},
    ValueCase{"(-8)^(1/3)", 1, 0, 0, 0, Infini, 0},
    ValueCase{"X^-1", 1, 0, 0, 0, Infini, 0},
    ValueCase{"X^0", 1, 1, 0, 0, 1, 0},
    ValueCase{"1/EXP(X)", 1, 1000, 0, 0, Infini, 0},
    ValueCase{"EXP(-EXP(X))", 1, 1000, 0, 0, Infini, 0},
    ValueCase{"0*EXP(X)", 1, 1000, 0, 0, Infini, 0},
    ValueCase{"RAC(-EXP(X))", 1, 1000, 0, 0, Infini, 0},
    ValueCase{"ATN(X*1E308*10)", 1, 1, 0, 0, Infini, 0},
    ValueCase{"(1/X)^0", 1, 0, 0, 0, Infini, 0},
    ValueCase{"X^2*0", 1, 1e200, 0, 0, Infini, 0},
    ValueCase{"ARCSIN(X)", 1, 2, 0, 0, Infini, 0},
    ValueCase{"ARCTANH(X)", 1, 1, 0, 0, Infini, 0},
    ValueCase{"ARCCOSH(X)", 1, 0.5, 0, 0, Infini, 0},
    ValueCase{"1E400+X", 1, 0, 0, 0, Infini, 0},
    ValueCase{"1E-400+X", 1, 0, 0, 0, 0, 0}));

// One text that must be refused, with the exact French reason and the place it is reported at.
struct ErrorCase {
    const char* text;
    int vars;
    // Counted from 1 in the text as typed, spaces included: Q is at 3 in "X+Q" but at 6 in "X +
    // Q", which has three spaces before it.
    int position;
    const char* reason;
};

std::ostream& operator<<(std::ostream& os, const ErrorCase& c)
{
    return os << c.text << " (" << c.vars << " var.)";
}

class Errors : public ::testing::TestWithParam<ErrorCase> {};

// The texts and reasons hold accented letters, guillemets and signs such as ², so they are decoded
// as UTF-8 going in and compared as UTF-8 coming out.
TEST_P(Errors, RefusedWithPosition)
{
    const ErrorCase& c = GetParam();
    FormulaError err;
    const auto f = Formula::compile(QString::fromUtf8(c.text), c.vars, &err);
    ASSERT_FALSE(f) << c.text;
    // Checked apart from the reason, as the same reason can be reported at the wrong place.
    EXPECT_EQ(err.position, c.position) << c.text;
    EXPECT_EQ(err.reason.toStdString(), c.reason) << c.text;
}

// The position depends on the kind of error. A missing closing bracket is reported at the opening
// one (4 in "SIN(X"), a missing operand at the operator waiting for it (2 in "X+"), a missing
// operator at the item that follows (2 in "X2"). With several errors the first stray bracket wins:
// "(X))+((X)" gives 4, not the unclosed one further on. In "XSINE(X)" the X is taken as a variable
// first, so the unknown name starts at 2.
INSTANTIATE_TEST_SUITE_P(Formulas, Errors, ::testing::Values(
    ErrorCase{"X+Q", 1, 3, "lettre inconnue « Q »"},
    ErrorCase{"X +  Q", 1, 6, "lettre inconnue « Q »"},
    ErrorCase{"Z*2", 1, 1, "lettre inconnue « Z »"},
    ErrorCase{"A*Z", 2, 3, "lettre inconnue « Z »"},
    ErrorCase{"T", 3, 1, "lettre inconnue « T »"},
    ErrorCase{"2,5*X", 1, 2,
              "virgule refusée : le séparateur décimal est le point (écrire 2.5 et non 2,5)"},
    ErrorCase{"(X+1", 1, 1, "parenthèse fermante manquante"},
    ErrorCase{"SIN(X", 1, 4, "parenthèse fermante manquante"},
    ErrorCase{"X+1)", 1, 4, "parenthèse fermante sans parenthèse ouvrante"},
    ErrorCase{"(X))+((X)", 1, 4, "parenthèse fermante sans parenthèse ouvrante"},
    ErrorCase{"SIN()", 1, 4, "parenthèses vides"},
    ErrorCase{"2*()", 1, 3, "parenthèses vides"},
    ErrorCase{"FOO(X)", 1, 1, "fonction inconnue « FOO »"},
    ErrorCase{"XSINE(X)", 1, 2, "fonction inconnue « SINE »"},
    ErrorCase{"SINX", 1, 1, "la fonction « SIN » doit être suivie de son argument entre parenthèses"},
    // A name covering the letter that does not fit, without its "(".
    ErrorCase{"ABSX", 1, 1, "la fonction « ABS » doit être suivie de son argument entre parenthèses"},
    ErrorCase{"2+XABS", 1, 4, "la fonction « ABS » doit être suivie de son argument entre parenthèses"},
    ErrorCase{"ARCSINX", 2, 1, "la fonction « ARCSIN » doit être suivie de son argument entre parenthèses"},
    ErrorCase{"ACOTAN(X)", 1, 1,
              "« ACOTAN » est ambigu : écrire ARCCOTAN(…) pour la fonction, ou A*COTAN(…) pour un produit"},
    ErrorCase{"2*ACOT(X)", 2, 3,
              "« ACOT » est ambigu : écrire ARCCOTAN(…) pour la fonction, ou A*COTAN(…) pour un produit"},
    ErrorCase{"ATAN(X)", 1, 1,
              "« ATAN » est ambigu : écrire ARCTAN(…) pour la fonction, ou A*TAN(…) pour un produit"},
    ErrorCase{"X+", 1, 2, "opérande manquant après « + »"},
    ErrorCase{"2^", 1, 2, "opérande manquant après « ^ »"},
    ErrorCase{"(X-)", 1, 3, "opérande manquant après « - »"},
    ErrorCase{"*X", 1, 1, "opérateur « * » mal placé"},
    ErrorCase{"X**2", 1, 3, "opérateur « * » mal placé"},
    ErrorCase{"X2", 1, 2, "opérateur manquant"},
    ErrorCase{"(X)2", 1, 4, "opérateur manquant"},
    ErrorCase{"1.2.3", 1, 1, "nombre mal écrit"},
    ErrorCase{".", 1, 1, "nombre mal écrit"},
    ErrorCase{"X=1", 1, 2, "caractère inattendu « = »"},
    ErrorCase{"X²", 1, 2, "caractère inattendu « ² »"}));

TEST(FormulaErrors, MessageAndDeepNesting)
{
    FormulaError err;
    EXPECT_FALSE(Formula::compile(QStringLiteral("X+Q"), 1, &err));
    // message() is the reason followed by the position in brackets, the form a user reads; the
    // table above checks the two parts separately.
    EXPECT_EQ(err.message(), QStringLiteral("lettre inconnue « Q » (position 3)"));

    // Far deeper than anyone types: refused, never a stack overflow.
    const QString deep = QString(5000, QLatin1Char('(')) + QLatin1Char('X');
    // The brackets are never closed, so a refusal is due in any case; what counts is that compile
    // returns at all from 5000 levels.
    EXPECT_FALSE(Formula::compile(deep, 1, &err));
    // Repeated signs are legal (2--X is accepted above), so here the refusal has to come from a
    // limit on depth or size, not from the grammar.
    EXPECT_FALSE(Formula::compile(QString(3000, QLatin1Char('-')) + QLatin1Char('X'), 1, &err));
    // A run of letters is a legal implicit product, like XYZ, so this too is refused for its size
    // alone.
    EXPECT_FALSE(Formula::compile(QString(100000, QLatin1Char('X')), 1, &err));
}

TEST(FormulaCompile, FoldsConstants)
{
    // 2P becomes 6.283184 and 1/4 becomes 0.25 while compiling. No variable is left, so the
    // argument 123 given to eval has no effect.
    const auto c = Formula::compile(QStringLiteral("2P+1/4"), 1);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isConstant());
    EXPECT_EQ(c->eval(123), 6.283184 + 0.25);

    // Dividing by zero is not a compile error: the text is well formed and its constant value is
    // the undefined one. lisnombre, tested further down, does refuse the same text.
    const auto undefined = Formula::compile(QStringLiteral("1/0"), 1);
    ASSERT_TRUE(undefined);
    EXPECT_EQ(undefined->eval(0), Infini);

    // A constant part is folded even when the whole formula depends on X; the dump must show the
    // product 6.283184, not 2 and P apart.
    const auto x = Formula::compile(QStringLiteral("2P*X"), 1);
    ASSERT_TRUE(x);
    EXPECT_FALSE(x->isConstant());
    EXPECT_TRUE(x->dump().contains(QStringLiteral("6.283184"))) << x->dump().toStdString();

    // A default-constructed formula behaves as the empty text does: a constant equal to 0 whatever
    // the argument.
    EXPECT_TRUE(Formula().isConstant());
    EXPECT_EQ(Formula().eval(5), 0);
}

// Formulas whose program does not fit the evaluators' fixed buffers.
TEST(FormulaCompile, LargeFormulas)
{
    QString many = QStringLiteral("X"); // 600 distinct constants
    // Starts at 2, the value X is given below. The terms 1 to 600 add 180300, so the sum is
    // 180302; these are whole numbers that a double holds exactly, hence the exact comparison.
    double expected = 2;
    for (int k = 1; k <= 600; ++k) {
        many += QStringLiteral("+%1").arg(k);
        expected += k;
    }
    const auto f = Formula::compile(many, 1);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->eval(2), expected);

    QString huge = QStringLiteral("X"); // beyond the usual stack buffer
    // The second operand is computed here, not in the formula: an odd k gives k, an even k gives
    // minus its half. The text starts X+X*1+X*-1+X*3+X*-2.
    for (int k = 1; k <= 1300; ++k)
        huge += QStringLiteral("+X*%1").arg(k % 2 ? k : -k / 2);
    // The cut has to leave a well-formed text. At 3990 characters it falls inside a number: the
    // term +X*639 is shortened to +X*63, which still compiles. Changing the pattern or the length
    // can move the cut onto an operator and make compile refuse the text.
    const auto h = Formula::compile(huge.left(3990), 1);
    ASSERT_TRUE(h);
    EXPECT_NE(h->eval(1), Infini);

    QString nested = QStringLiteral("X");
    // Each turn wraps the previous text: SIN(X+0*(X)), then SIN(X+1*(SIN(X+0*(X)))), up to 40
    // levels. The outer X and factor must be kept while the inner part is worked out, so the
    // number of temporaries grows with the depth.
    for (int k = 0; k < 40; ++k)
        nested = QStringLiteral("SIN(X+%1*(%2))").arg(k).arg(nested);
    const auto g = Formula::compile(nested, 1);
    ASSERT_TRUE(g);
    std::vector<double> xs(300), out(300);
    for (std::size_t i = 0; i < xs.size(); ++i)
        xs[i] = 0.01 * double(i);
    // The one-variable form: input column, output column, number of points. The results must equal
    // those of eval exactly, with no tolerance.
    g->evalBlock(xs.data(), out.data(), xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_EQ(out[i], g->eval(xs[i]));
}

// One compiled formula evaluated from several threads at once, through both
// evaluators and each of their paths (column kernels, registers beyond the
// stack buffers, temporaries beyond the block evaluator's), gives what it
// gives on one thread: evaluating keeps no state in the formula.
TEST(FormulaThreads, SharedFormulaGivesTheSameValues)
{
    QString huge = QStringLiteral("X");
    for (int k = 1; k <= 1300; ++k)
        huge += QStringLiteral("+X*%1").arg(k % 2 ? k : -k / 2);
    QString nested = QStringLiteral("X");
    for (int k = 0; k < 40; ++k)
        nested = QStringLiteral("SIN(X+%1*(%2))").arg(k).arg(nested);
    // All three texts are compiled for three variables, though the last two use X alone, so that
    // the same calls serve each of them.
    for (const QString& text : {QStringLiteral("X^2+Y*Z-1/X"), huge.left(3990), nested}) {
        SCOPED_TRACE(text.left(40).toStdString());
        const auto f = Formula::compile(text, 3);
        ASSERT_TRUE(f);
        constexpr int Threads = 8, PerThread = 3000;
        std::vector<double> x(Threads * PerThread), y(x.size()), z(x.size()), expected(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            // Runs from -7 to nearly 17 and meets 0 at index 7000, where 1/X is undefined, so the
            // threads also go through that case.
            x[i] = 0.001 * double(i) - 7;
            y[i] = std::sin(double(i));
            z[i] = double(i % 17);
            // Computed on this one thread before the others start; it is the reference for both
            // evaluators.
            expected[i] = f->eval(x[i], y[i], z[i]);
        }
        std::vector<double> block(x.size()), point(x.size());
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t) {
            // t is captured by value because the loop changes it while the threads run. The rest
            // is captured by reference and outlives them, as they are joined before the end of
            // this turn.
            threads.emplace_back([&, t] {
                // Each thread writes to its own slice, for example 6000 to 8999 for t = 2. The
                // formula is the one object they share while evaluating, and they do not modify
                // the input columns.
                const std::size_t o = std::size_t(t) * PerThread;
                for (int pass = 0; pass < 2; ++pass) {
                    f->evalBlock(x.data() + o, y.data() + o, z.data() + o, block.data() + o, PerThread);
                    for (std::size_t i = o; i < o + PerThread; ++i)
                        point[i] = f->eval(x[i], y[i], z[i]);
                }
            });
        }
        // The join must come before any assertion. A failing ASSERT returns from the test, and
        // destroying a thread that is still joinable ends the whole program; the results are also
        // complete only after it.
        for (std::thread& t : threads)
            t.join();
        for (std::size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(block[i], expected[i]) << "block, point " << i;
            ASSERT_EQ(point[i], expected[i]) << "point " << i;
        }
    }
}

// The block evaluator gives the point evaluator's bits, undefined points included.
TEST(FormulaBlock, SameAsPointByPoint)
{
    const char* formulas[] = {
        "X^2-3*X+1", "SIN(X)*COS(X)", "EXP(-X^2)*SIN(5*X)", "RAC(1-X^2)+LN(ABS(X)+1)",
        "(X+1)^3/(X^2+1)", "ARCTAN(X)+COSH(X/10)-TANH(X)", "1/X", "X\\(X-2)", "X^X",
        "COTAN(X)+ARCSIN(X)-ARCCOSH(X)", "-X", "X", "2", "X*Y-Z", "Y^2+X", "ENT(X)*RAC3(Y)",
        "1/LN(X-Y)", "Z-X*Y", "X*Y+Z", "(X*Y)-(Z*X)"};
    // A fixed seed, so that a failure comes back at the same points on the next run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-3, 3);
    const std::size_t n = 517; // several chunks and a partial one
    std::vector<double> x(n), y(n), z(n), out(n), out2(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Every fiftieth point is exactly 0, which random draws would practically never give; 1/X,
        // COTAN(X) and X^X need it to reach their special cases.
        x[i] = i % 50 == 0 ? 0.0 : u(rng);
        y[i] = u(rng);
        z[i] = u(rng);
    }
    for (const char* text : formulas) {
        const auto f = Formula::compile(QString::fromLatin1(text), 3);
        ASSERT_TRUE(f) << text;
        f->evalBlock(x.data(), y.data(), z.data(), out.data(), n);
        // A null column must count as a variable left out of eval: out2 is compared below with
        // eval called with x alone.
        f->evalBlock(x.data(), nullptr, nullptr, out2.data(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const double p = f->eval(x[i], y[i], z[i]);
            // Compares bytes, not values: == would accept -0 for 0, a difference that -X at 0
            // could otherwise hide.
            ASSERT_EQ(std::memcmp(&p, &out[i], sizeof p), 0)
                << text << " at " << x[i] << ", " << y[i] << ", " << z[i] << ": " << p
                << " vs " << out[i] << "\n" << f->dump().toStdString();
            const double q = f->eval(x[i]);
            ASSERT_EQ(std::memcmp(&q, &out2[i], sizeof q), 0) << text << " at " << x[i];
        }
    }
}

// Undefined is known as undefined, not by its size: the plot engine's
// evaluation gives NaN there and keeps every finite value, however large;
// eval and the evaluators give 1000000000 for undefined, and the same values
// elsewhere. Through the point evaluator, the block evaluator and constant
// folding.
TEST(FormulaEngineValues, UndefinedIsNaNAndLargeValuesStay)
{
    const double U = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* text;
        int vars;
        double x, y, z;
        double value; // U: undefined
    } cases[] = {
        {"LN(X)", 1, 0, 0, 0, U},
        {"LN(0)", 1, 0, 0, 0, U},
        {"1/X", 1, 0, 0, 0, U},
        {"1/0", 1, 0, 0, 0, U},
        {"COSH(X)", 1, 800, 0, 0, U},          // overflow
        {"ARCSIN(X)", 1, 2, 0, 0, U},
        {"RAC(X)", 1, -1, 0, 0, 0},              // the root of a negative number is 0
        {"RAC(-1)", 1, 0, 0, 0, 0},
        {"1000000000", 1, 0, 0, 0, 1e9},        // exactly the value eval gives for undefined
        {"X", 1, 1e9, 0, 0, 1e9},
        {"-X", 1, 1e9, 0, 0, -1e9},
        {"X*1E3", 1, 1e9, 0, 0, 1e12},
        {"EXP(X)", 1, 30, 0, 0, std::exp(30.0)},
        {"A*T", 2, 1e5, 1e5, 0, 1e10},
        {"X+Y+Z", 3, 1e9, 1e9, -1, 2e9 - 1},
        {"1/(X+Y-Z)", 3, 1, 1, 2, U},
    };
    // Each row goes through five routes: evalOrNaN and evalBlockOrNaN, which mark undefined with
    // NaN, then eval, evalBlock and the free evaluator, which mark it with Infini.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto f = Formula::compile(QString::fromLatin1(c.text), c.vars);
        ASSERT_TRUE(f);
        const double engine = f->evalOrNaN(c.x, c.y, c.z);
        double block = 0, shownBlock = 0;
        // The addresses of single values serve as columns of length 1.
        f->evalBlockOrNaN(&c.x, &c.y, &c.z, &block, 1);
        f->evalBlock(&c.x, &c.y, &c.z, &shownBlock, 1);
        const double shown = f->eval(c.x, c.y, c.z);
        // The free functions differ by number of variables, so the one matching the compiled count
        // is chosen.
        const double evaluator = c.vars == 1   ? evalue(*f, c.x)
                                 : c.vars == 2 ? evalue2(*f, c.x, c.y)
                                               : evalue3(*f, c.x, c.y, c.z);
        // NaN is equal to nothing, itself included, so undefined rows need isnan and cannot share
        // the comparison below.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(engine)) << engine;
            EXPECT_TRUE(std::isnan(block)) << block;
            EXPECT_EQ(shown, Infini);
        } else {
            // The row "1000000000" shows why both families exist: eval gives the same number there
            // as for 1/0, while evalOrNaN gives 1e9 for the first and NaN for the second.
            EXPECT_EQ(engine, c.value);
            EXPECT_EQ(block, c.value);
            EXPECT_EQ(shown, c.value);
        }
        EXPECT_EQ(shownBlock, shown);
        EXPECT_EQ(evaluator, shown);
    }
    // A column of points, with undefined ones between large values.
    const auto f = Formula::compile(QStringLiteral("1E9*X/(X-2)"), 1);
    ASSERT_TRUE(f);
    std::vector<double> x(600), engine(600);
    // X cycles through 0, 1, 2, 3, 4. At 2 the divisor is 0; at 3 the result is 3e9 and at 4 it is
    // 2e9, both above the value eval uses for undefined, and both must stay.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = double(i % 5);
    f->evalBlockOrNaN(x.data(), engine.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] == 2)
            EXPECT_TRUE(std::isnan(engine[i])) << i;
        else
            EXPECT_EQ(engine[i], 1e9 * x[i] / (x[i] - 2)) << i;
    }
}

TEST(Nettoie, Preparation)
{
    // Without a second argument, spaces go, letters become capitals and a leading "y=" is dropped.
    EXPECT_EQ(nettoie(QStringLiteral("y = sin ( x )")), QStringLiteral("SIN(X)"));
    EXPECT_EQ(nettoie(QStringLiteral("Y=2SIN(X)")), QStringLiteral("2SIN(X)"));
    EXPECT_EQ(nettoie(QStringLiteral("F(X)=2*X"), Preparation::Formula), QStringLiteral("2*X"));
    // An equation keeps its "=0", which the formula preparation would have no use for; the next
    // check shows that it also keeps small letters as typed.
    EXPECT_EQ(nettoie(QStringLiteral("2X+3Y-Z+1=0"), Preparation::Equation),
              QStringLiteral("2X+3Y-Z+1=0"));
    EXPECT_EQ(nettoie(QStringLiteral("2x + 3y = 0"), Preparation::Equation),
              QStringLiteral("2x+3y=0"));
    // Square brackets and braces both become round ones, whatever their nesting.
    EXPECT_EQ(crochets(QStringLiteral("[X+{1}]")), QStringLiteral("(X+(1))"));

    // The two steps chained: compile refuses "=" by itself, as "X=1" shows in the error table, so
    // the "y=" must be removed first.
    const auto f = Formula::compile(nettoie(QStringLiteral("y = sin ( x )")), 1);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->eval(1), std::sin(1.0));
}

// Reads a number typed as a formula. Unlike compile, it takes a comma as decimal separator: "2,5"
// gives 2.5, while "1,2,3" is refused. Blank text gives 0, not the variable's value.
TEST(Lisnombre, Table)
{
    struct Case {
        const char* text;
        // What a lone X or t stands for: with 7 here, the text "X" reads as 7.
        double variable;
        double expected;
    };
    const Case cases[] = {
        {"P", 5, 3.141592},     {"PI", 5, 3.141592},    {"-2P", 0, -6.283184},
        {"2P", 0, 6.283184},    {"P/2", 0, 1.570796},   {"3P/4", 0, 3 * 3.141592 / 4},
        {"1/3", 0, 1.0 / 3},    {"", 7, 0},             {"  ", 7, 0},
        {"X", 7, 7},            {"t", 7, 7},            {"7", 0, 7},
        {"1E3", 0, 1000},       {"2-3", 0, -1},         {"2,5", 0, 2.5},
        {" -0,05 ", 0, -0.05},  {".5", 0, 0.5},         {"RAC(4)", 0, 2},
    };
    for (const Case& c : cases) {
        FormulaError err;
        const auto v = lisnombre(QString::fromUtf8(c.text), c.variable, &err);
        ASSERT_TRUE(v) << c.text << ": " << err.message().toStdString();
        EXPECT_EQ(*v, c.expected) << c.text;
    }
    // Well-formed but undefined texts fail too, since no number can be given for 1/0 or LN(0).
    // "2X" is refused although "X" alone is accepted.
    for (const char* bad : {"1/0", "abc", "2X", "1,2,3", "LN(0)"}) {
        // Declared anew for each text, so a reason left by the previous one cannot satisfy the
        // last check.
        FormulaError err;
        EXPECT_FALSE(lisnombre(QString::fromUtf8(bad), 1, &err)) << bad;
        EXPECT_FALSE(err.reason.isEmpty()) << bad;
    }
}

} // namespace
