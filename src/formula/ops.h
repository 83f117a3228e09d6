#pragma once
// Instructions of a compiled formula and their arithmetic, shared by the
// compiler (constant folding), the point evaluator and the block evaluator
// so that all three give bit-identical values.
//
// Undefined is a real state during evaluation: any non-finite double (NaN or
// an infinity) means "undefined here". Operations that could turn an
// undefined operand back into a finite number (x/inf = 0, exp(-inf) = 0,
// atan(inf), pow(nan, 0) = 1, ...) check their operands; the others let NaN
// and infinities flow on by themselves. The final value is mapped to Infini.

// a*b+c stays two roundings everywhere (no fused multiply-add), so that the
// point evaluator, the block evaluator and constant folding give the same
// bits: this applies to the rest of every file that includes this one.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <type_traits>

namespace kal::fx {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

inline bool isFinite(double x) { return std::fabs(x) <= std::numeric_limits<double>::max(); }

// The operations, in the order of ops.def; OpEnd ends every program.
enum Op : std::uint8_t {
#define KAL_OP(e, name, arity, fn, ...) e,
#include "formula/ops.def"
#undef KAL_OP
    OpEnd,
    OpCount
};

// Number of operands of each operation (0 for OpEnd).
inline constexpr std::uint8_t Arity[OpCount] = {
#define KAL_OP(e, name, arity, fn, ...) arity,
#include "formula/ops.def"
#undef KAL_OP
    0};

inline bool isBinary(int op) { return Arity[op] == 2; }
inline bool isTernary(int op) { return Arity[op] == 3; }
inline bool isUnary(int op) { return Arity[op] == 1; }

// ---- binary ----
inline double add(double a, double b) { return a + b; }
inline double sub(double a, double b) { return a - b; }
inline double mul(double a, double b) { return a * b; }
inline double div(double a, double b)
{
    // Division by zero gives inf or nan: undefined. The check is on the
    // operand so that the loops over columns stay free of branches.
    return a / (isFinite(b) ? b : NaN);
}
// Integer division: operands rounded half to even to 32-bit integers,
// quotient truncated toward zero.
inline double idiv(double a, double b)
{
    if (!(std::fabs(a) < 2147483649.0 && std::fabs(b) < 2147483649.0))
        return NaN;
    const double ra = std::nearbyint(a), rb = std::nearbyint(b);
    if (ra > 2147483647.0 || ra < -2147483648.0 || rb > 2147483647.0 || rb < -2147483648.0
        || rb == 0)
        return NaN;
    return double(std::int64_t(ra) / std::int64_t(rb));
}
inline double pow(double a, double b)
{
    const double r = std::pow(a, b);
    return (isFinite(a) && isFinite(b)) ? r : NaN;
}
inline double muladd(double a, double b, double c) { return a * b + c; }
inline double mulsub(double a, double b, double c) { return a * b - c; }
inline double nmuladd(double a, double b, double c) { return c - a * b; }

// ---- unary ----
inline double neg(double x) { return -x; }
inline double sqr(double x) { return x * x; }
inline double cube(double x) { return x * x * x; }

inline double fAbs(double x) { return std::fabs(x); }
inline double fSin(double x) { return std::sin(x); }
inline double fCos(double x) { return std::cos(x); }
inline double fTan(double x) { return std::tan(x); }
inline double fCotan(double x)
{
    const double t = std::tan(x);
    return t == 0 ? NaN : 1 / t;
}
inline double fLn(double x) { return x > 0 ? std::log(x) : NaN; }
inline double fLog(double x) { return x > 0 ? std::log10(x) : NaN; }
inline double fExp(double x) { return isFinite(x) ? std::exp(x) : NaN; }
// Square root; exactly 0 for a negative number.
inline double fSqrt(double x)
{
    if (x >= 0)
        return std::sqrt(x);
    return isFinite(x) ? 0.0 : NaN;
}
inline double fAtn(double x) { return isFinite(x) ? std::atan(x) : NaN; }
// Defined on [-1, 1], ends included.
inline double fArcSin(double x) { return std::fabs(x) <= 1 ? std::asin(x) : NaN; }
inline double fArcCos(double x) { return std::fabs(x) <= 1 ? std::acos(x) : NaN; }
// pi/2 - atan(x), with the true pi (not the program's six-decimal one).
inline double fArcCotan(double x) { return isFinite(x) ? std::numbers::pi / 2 - std::atan(x) : NaN; }
inline double fSinh(double x) { return std::sinh(x); }
inline double fCosh(double x) { return std::cosh(x); }
inline double fTanh(double x) { return isFinite(x) ? std::tanh(x) : NaN; }
inline double fCoth(double x) { return (x != 0 && isFinite(x)) ? 1 / std::tanh(x) : NaN; }
inline double fArcSinh(double x) { return std::asinh(x); }
inline double fArcCosh(double x) { return x >= 1 ? std::acosh(x) : NaN; }
inline double fArcTanh(double x) { return std::fabs(x) < 1 ? std::atanh(x) : NaN; }
inline double fArcCotanh(double x) { return (std::fabs(x) > 1 && isFinite(x)) ? std::atanh(1 / x) : NaN; }
inline double fFloor(double x) { return std::floor(x); }
// The library's cube root may be one unit in the last place off (27 gives
// 3.0000000000000004): keep the neighbour whose cube is nearest.
inline double fCbrt(double x)
{
    double r = std::cbrt(x);
    if (r != 0 && isFinite(r)) {
        double err = std::fabs(r * r * r - x);
        for (const double c : {std::nextafter(r, -HUGE_VAL), std::nextafter(r, HUGE_VAL)}) {
            const double e = std::fabs(c * c * c - x);
            if (e < err) {
                err = e;
                r = c;
            }
        }
    }
    return r;
}

using Fn1 = double (*)(double);
using Fn2 = double (*)(double, double);
using Fn3 = double (*)(double, double, double);

// The function of an operation of the wanted arity, or null.
namespace detail {
template <class Want, class Have>
constexpr Want ofArity(Have f)
{
    if constexpr (std::is_same_v<Want, Have>)
        return f;
    else
        return nullptr;
}
} // namespace detail

inline Fn1 unaryFn(int op)
{
    switch (op) {
#define KAL_OP(e, name, arity, fn, ...) case e: return detail::ofArity<Fn1>(&fx::fn);
#include "formula/ops.def"
#undef KAL_OP
    default: return nullptr;
    }
}

inline Fn2 binaryFn(int op)
{
    switch (op) {
#define KAL_OP(e, name, arity, fn, ...) case e: return detail::ofArity<Fn2>(&fx::fn);
#include "formula/ops.def"
#undef KAL_OP
    default: return nullptr;
    }
}

inline Fn3 ternaryFn(int op)
{
    switch (op) {
#define KAL_OP(e, name, arity, fn, ...) case e: return detail::ofArity<Fn3>(&fx::fn);
#include "formula/ops.def"
#undef KAL_OP
    default: return nullptr;
    }
}

// One row of the operation list, for the compiler and the tests: the listing
// name, the sample formula, and the names a user types (up to four).
struct OpInfo {
    Op op;
    const char* name;
    int arity;
    const char* sample;
    const char* words[4];
};

inline constexpr OpInfo OpTable[] = {
#define KAL_OP(e, name, arity, fn, sample, ...) {e, name, arity, sample, {__VA_ARGS__}},
#include "formula/ops.def"
#undef KAL_OP
};

inline const char* opName(int op)
{
    if (op >= 0 && op < OpEnd)
        return OpTable[op].name;
    return op == OpEnd ? "fin" : "?";
}

} // namespace kal::fx
