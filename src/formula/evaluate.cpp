// Evaluation of a compiled formula: one point at a time, or a block of points
// per pass through the program (each instruction runs over a chunk of values).

#include "formula/formula.h"
#include "formula/ops.h"

// a*b+c stays two roundings everywhere, so that the point evaluator, the
// block evaluator and constant folding give the same bits.
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

#include <algorithm>
#include <cstring>

namespace kal {

using namespace fx;

namespace {

constexpr int LocalRegs = 256;   // registers of the point evaluator's stack buffer
constexpr int BigRegs = 4096;    // ... and of the one for long formulas
constexpr int Chunk = 256;       // points per pass of the block evaluator
constexpr int BlockTemps = 12;   // temporaries the block evaluator keeps on its stack

inline double finish(double r) { return fini(r) ? r : Infini; }

// The point evaluator. Every result is kept in the accumulator as well as
// stored in its register; an operand that is the previous instruction's
// result (Instr::acc says which) is read from the accumulator, so chained
// instructions do not wait for a store and a load. Threaded dispatch (one
// indirect jump per handler) where the compiler offers it, a switch
// otherwise. Every program ends with OpEnd.
#if defined(__GNUC__) && !defined(KAL_NO_THREADED)
#define KAL_THREADED 1
#endif

// V: which operand is the accumulator (0 none, 1 a, 2 b, 3 c).
#define A (V == 1 ? acc : r[in->a])
#define B (V == 2 ? acc : r[in->b])
#define C (V == 3 ? acc : r[in->c])

double run(const Formula::Instr* in, double* r)
{
    double acc = 0;
#ifdef KAL_THREADED
#define NEXT ++in; goto* labels[in->op * 4 + in->acc]
#define H(name, v, expr) l##name##v: { constexpr int V = v; acc = (expr); r[in->dst] = acc; NEXT; }
    static const void* const labels[OpCount * 4] = {
        &&lAdd0, &&lAdd1, &&lAdd2, &&lAdd3,
        &&lSub0, &&lSub1, &&lSub2, &&lSub3,
        &&lMul0, &&lMul1, &&lMul2, &&lMul3,
        &&lDiv0, &&lDiv1, &&lDiv2, &&lDiv3,
        &&lIDiv0, &&lIDiv1, &&lIDiv2, &&lIDiv3,
        &&lPow0, &&lPow1, &&lPow2, &&lPow3,
        &&lMulAdd0, &&lMulAdd1, &&lMulAdd2, &&lMulAdd3,
        &&lMulSub0, &&lMulSub1, &&lMulSub2, &&lMulSub3,
        &&lNMulAdd0, &&lNMulAdd1, &&lNMulAdd2, &&lNMulAdd3,
        &&lNeg0, &&lNeg1, &&lNeg2, &&lNeg3,
        &&lSqr0, &&lSqr1, &&lSqr2, &&lSqr3,
        &&lCube0, &&lCube1, &&lCube2, &&lCube3,
        &&lAbs0, &&lAbs1, &&lAbs2, &&lAbs3,
        &&lSin0, &&lSin1, &&lSin2, &&lSin3,
        &&lCos0, &&lCos1, &&lCos2, &&lCos3,
        &&lTan0, &&lTan1, &&lTan2, &&lTan3,
        &&lCotan0, &&lCotan1, &&lCotan2, &&lCotan3,
        &&lLn0, &&lLn1, &&lLn2, &&lLn3,
        &&lLog0, &&lLog1, &&lLog2, &&lLog3,
        &&lExp0, &&lExp1, &&lExp2, &&lExp3,
        &&lRac0, &&lRac1, &&lRac2, &&lRac3,
        &&lAtn0, &&lAtn1, &&lAtn2, &&lAtn3,
        &&lArcSin0, &&lArcSin1, &&lArcSin2, &&lArcSin3,
        &&lArcCos0, &&lArcCos1, &&lArcCos2, &&lArcCos3,
        &&lArcCotan0, &&lArcCotan1, &&lArcCotan2, &&lArcCotan3,
        &&lSinh0, &&lSinh1, &&lSinh2, &&lSinh3,
        &&lCosh0, &&lCosh1, &&lCosh2, &&lCosh3,
        &&lTanh0, &&lTanh1, &&lTanh2, &&lTanh3,
        &&lCoth0, &&lCoth1, &&lCoth2, &&lCoth3,
        &&lArcSinh0, &&lArcSinh1, &&lArcSinh2, &&lArcSinh3,
        &&lArcCosh0, &&lArcCosh1, &&lArcCosh2, &&lArcCosh3,
        &&lArcTanh0, &&lArcTanh1, &&lArcTanh2, &&lArcTanh3,
        &&lArcCotanh0, &&lArcCotanh1, &&lArcCotanh2, &&lArcCotanh3,
        &&lEnt0, &&lEnt1, &&lEnt2, &&lEnt3,
        &&lCbrt0, &&lCbrt1, &&lCbrt2, &&lCbrt3,
        &&lEnd, &&lEnd, &&lEnd, &&lEnd};
    goto* labels[in->op * 4 + in->acc];
    H(Add, 0, A + B)
    H(Add, 1, A + B)
    H(Add, 2, A + B)
    H(Add, 3, A + B)
    H(Sub, 0, A - B)
    H(Sub, 1, A - B)
    H(Sub, 2, A - B)
    H(Sub, 3, A - B)
    H(Mul, 0, A * B)
    H(Mul, 1, A * B)
    H(Mul, 2, A * B)
    H(Mul, 3, A * B)
    H(Div, 0, fx::div(A, B))
    H(Div, 1, fx::div(A, B))
    H(Div, 2, fx::div(A, B))
    H(Div, 3, fx::div(A, B))
    H(IDiv, 0, idiv(A, B))
    H(IDiv, 1, idiv(A, B))
    H(IDiv, 2, idiv(A, B))
    H(IDiv, 3, idiv(A, B))
    H(Pow, 0, fx::pow(A, B))
    H(Pow, 1, fx::pow(A, B))
    H(Pow, 2, fx::pow(A, B))
    H(Pow, 3, fx::pow(A, B))
    H(MulAdd, 0, A * B + C)
    H(MulAdd, 1, A * B + C)
    H(MulAdd, 2, A * B + C)
    H(MulAdd, 3, A * B + C)
    H(MulSub, 0, A * B - C)
    H(MulSub, 1, A * B - C)
    H(MulSub, 2, A * B - C)
    H(MulSub, 3, A * B - C)
    H(NMulAdd, 0, C - A * B)
    H(NMulAdd, 1, C - A * B)
    H(NMulAdd, 2, C - A * B)
    H(NMulAdd, 3, C - A * B)
    H(Neg, 0, -A)
    H(Neg, 1, -A)
    H(Neg, 2, -A)
    H(Neg, 3, -A)
    H(Sqr, 0, A * A)
    H(Sqr, 1, A * A)
    H(Sqr, 2, A * A)
    H(Sqr, 3, A * A)
    H(Cube, 0, A * A * A)
    H(Cube, 1, A * A * A)
    H(Cube, 2, A * A * A)
    H(Cube, 3, A * A * A)
    H(Abs, 0, std::fabs(A))
    H(Abs, 1, std::fabs(A))
    H(Abs, 2, std::fabs(A))
    H(Abs, 3, std::fabs(A))
    H(Sin, 0, std::sin(A))
    H(Sin, 1, std::sin(A))
    H(Sin, 2, std::sin(A))
    H(Sin, 3, std::sin(A))
    H(Cos, 0, std::cos(A))
    H(Cos, 1, std::cos(A))
    H(Cos, 2, std::cos(A))
    H(Cos, 3, std::cos(A))
    H(Tan, 0, std::tan(A))
    H(Tan, 1, std::tan(A))
    H(Tan, 2, std::tan(A))
    H(Tan, 3, std::tan(A))
    H(Cotan, 0, fCotan(A))
    H(Cotan, 1, fCotan(A))
    H(Cotan, 2, fCotan(A))
    H(Cotan, 3, fCotan(A))
    H(Ln, 0, fLn(A))
    H(Ln, 1, fLn(A))
    H(Ln, 2, fLn(A))
    H(Ln, 3, fLn(A))
    H(Log, 0, fLog(A))
    H(Log, 1, fLog(A))
    H(Log, 2, fLog(A))
    H(Log, 3, fLog(A))
    H(Exp, 0, fExp(A))
    H(Exp, 1, fExp(A))
    H(Exp, 2, fExp(A))
    H(Exp, 3, fExp(A))
    H(Rac, 0, fRac(A))
    H(Rac, 1, fRac(A))
    H(Rac, 2, fRac(A))
    H(Rac, 3, fRac(A))
    H(Atn, 0, fAtn(A))
    H(Atn, 1, fAtn(A))
    H(Atn, 2, fAtn(A))
    H(Atn, 3, fAtn(A))
    H(ArcSin, 0, fArcSin(A))
    H(ArcSin, 1, fArcSin(A))
    H(ArcSin, 2, fArcSin(A))
    H(ArcSin, 3, fArcSin(A))
    H(ArcCos, 0, fArcCos(A))
    H(ArcCos, 1, fArcCos(A))
    H(ArcCos, 2, fArcCos(A))
    H(ArcCos, 3, fArcCos(A))
    H(ArcCotan, 0, fArcCotan(A))
    H(ArcCotan, 1, fArcCotan(A))
    H(ArcCotan, 2, fArcCotan(A))
    H(ArcCotan, 3, fArcCotan(A))
    H(Sinh, 0, std::sinh(A))
    H(Sinh, 1, std::sinh(A))
    H(Sinh, 2, std::sinh(A))
    H(Sinh, 3, std::sinh(A))
    H(Cosh, 0, std::cosh(A))
    H(Cosh, 1, std::cosh(A))
    H(Cosh, 2, std::cosh(A))
    H(Cosh, 3, std::cosh(A))
    H(Tanh, 0, fTanh(A))
    H(Tanh, 1, fTanh(A))
    H(Tanh, 2, fTanh(A))
    H(Tanh, 3, fTanh(A))
    H(Coth, 0, fCoth(A))
    H(Coth, 1, fCoth(A))
    H(Coth, 2, fCoth(A))
    H(Coth, 3, fCoth(A))
    H(ArcSinh, 0, std::asinh(A))
    H(ArcSinh, 1, std::asinh(A))
    H(ArcSinh, 2, std::asinh(A))
    H(ArcSinh, 3, std::asinh(A))
    H(ArcCosh, 0, fArcCosh(A))
    H(ArcCosh, 1, fArcCosh(A))
    H(ArcCosh, 2, fArcCosh(A))
    H(ArcCosh, 3, fArcCosh(A))
    H(ArcTanh, 0, fArcTanh(A))
    H(ArcTanh, 1, fArcTanh(A))
    H(ArcTanh, 2, fArcTanh(A))
    H(ArcTanh, 3, fArcTanh(A))
    H(ArcCotanh, 0, fArcCotanh(A))
    H(ArcCotanh, 1, fArcCotanh(A))
    H(ArcCotanh, 2, fArcCotanh(A))
    H(ArcCotanh, 3, fArcCotanh(A))
    H(Ent, 0, std::floor(A))
    H(Ent, 1, std::floor(A))
    H(Ent, 2, std::floor(A))
    H(Ent, 3, std::floor(A))
    H(Cbrt, 0, fCbrt(A))
    H(Cbrt, 1, fCbrt(A))
    H(Cbrt, 2, fCbrt(A))
    H(Cbrt, 3, fCbrt(A))
lEnd:
    return acc;
#undef NEXT
#undef H
#else
#define H(op, v, expr) case op * 4 + v: { constexpr int V = v; acc = (expr); r[in->dst] = acc; break; }
    for (;; ++in) {
        switch (in->op * 4 + in->acc) {
        H(OpAdd, 0, A + B)
        H(OpAdd, 1, A + B)
        H(OpAdd, 2, A + B)
        H(OpAdd, 3, A + B)
        H(OpSub, 0, A - B)
        H(OpSub, 1, A - B)
        H(OpSub, 2, A - B)
        H(OpSub, 3, A - B)
        H(OpMul, 0, A * B)
        H(OpMul, 1, A * B)
        H(OpMul, 2, A * B)
        H(OpMul, 3, A * B)
        H(OpDiv, 0, fx::div(A, B))
        H(OpDiv, 1, fx::div(A, B))
        H(OpDiv, 2, fx::div(A, B))
        H(OpDiv, 3, fx::div(A, B))
        H(OpIDiv, 0, idiv(A, B))
        H(OpIDiv, 1, idiv(A, B))
        H(OpIDiv, 2, idiv(A, B))
        H(OpIDiv, 3, idiv(A, B))
        H(OpPow, 0, fx::pow(A, B))
        H(OpPow, 1, fx::pow(A, B))
        H(OpPow, 2, fx::pow(A, B))
        H(OpPow, 3, fx::pow(A, B))
        H(OpMulAdd, 0, A * B + C)
        H(OpMulAdd, 1, A * B + C)
        H(OpMulAdd, 2, A * B + C)
        H(OpMulAdd, 3, A * B + C)
        H(OpMulSub, 0, A * B - C)
        H(OpMulSub, 1, A * B - C)
        H(OpMulSub, 2, A * B - C)
        H(OpMulSub, 3, A * B - C)
        H(OpNMulAdd, 0, C - A * B)
        H(OpNMulAdd, 1, C - A * B)
        H(OpNMulAdd, 2, C - A * B)
        H(OpNMulAdd, 3, C - A * B)
        H(OpNeg, 0, -A)
        H(OpNeg, 1, -A)
        H(OpNeg, 2, -A)
        H(OpNeg, 3, -A)
        H(OpSqr, 0, A * A)
        H(OpSqr, 1, A * A)
        H(OpSqr, 2, A * A)
        H(OpSqr, 3, A * A)
        H(OpCube, 0, A * A * A)
        H(OpCube, 1, A * A * A)
        H(OpCube, 2, A * A * A)
        H(OpCube, 3, A * A * A)
        H(FAbs, 0, std::fabs(A))
        H(FAbs, 1, std::fabs(A))
        H(FAbs, 2, std::fabs(A))
        H(FAbs, 3, std::fabs(A))
        H(FSin, 0, std::sin(A))
        H(FSin, 1, std::sin(A))
        H(FSin, 2, std::sin(A))
        H(FSin, 3, std::sin(A))
        H(FCos, 0, std::cos(A))
        H(FCos, 1, std::cos(A))
        H(FCos, 2, std::cos(A))
        H(FCos, 3, std::cos(A))
        H(FTan, 0, std::tan(A))
        H(FTan, 1, std::tan(A))
        H(FTan, 2, std::tan(A))
        H(FTan, 3, std::tan(A))
        H(FCotan, 0, fCotan(A))
        H(FCotan, 1, fCotan(A))
        H(FCotan, 2, fCotan(A))
        H(FCotan, 3, fCotan(A))
        H(FLn, 0, fLn(A))
        H(FLn, 1, fLn(A))
        H(FLn, 2, fLn(A))
        H(FLn, 3, fLn(A))
        H(FLog, 0, fLog(A))
        H(FLog, 1, fLog(A))
        H(FLog, 2, fLog(A))
        H(FLog, 3, fLog(A))
        H(FExp, 0, fExp(A))
        H(FExp, 1, fExp(A))
        H(FExp, 2, fExp(A))
        H(FExp, 3, fExp(A))
        H(FRac, 0, fRac(A))
        H(FRac, 1, fRac(A))
        H(FRac, 2, fRac(A))
        H(FRac, 3, fRac(A))
        H(FAtn, 0, fAtn(A))
        H(FAtn, 1, fAtn(A))
        H(FAtn, 2, fAtn(A))
        H(FAtn, 3, fAtn(A))
        H(FArcSin, 0, fArcSin(A))
        H(FArcSin, 1, fArcSin(A))
        H(FArcSin, 2, fArcSin(A))
        H(FArcSin, 3, fArcSin(A))
        H(FArcCos, 0, fArcCos(A))
        H(FArcCos, 1, fArcCos(A))
        H(FArcCos, 2, fArcCos(A))
        H(FArcCos, 3, fArcCos(A))
        H(FArcCotan, 0, fArcCotan(A))
        H(FArcCotan, 1, fArcCotan(A))
        H(FArcCotan, 2, fArcCotan(A))
        H(FArcCotan, 3, fArcCotan(A))
        H(FSinh, 0, std::sinh(A))
        H(FSinh, 1, std::sinh(A))
        H(FSinh, 2, std::sinh(A))
        H(FSinh, 3, std::sinh(A))
        H(FCosh, 0, std::cosh(A))
        H(FCosh, 1, std::cosh(A))
        H(FCosh, 2, std::cosh(A))
        H(FCosh, 3, std::cosh(A))
        H(FTanh, 0, fTanh(A))
        H(FTanh, 1, fTanh(A))
        H(FTanh, 2, fTanh(A))
        H(FTanh, 3, fTanh(A))
        H(FCoth, 0, fCoth(A))
        H(FCoth, 1, fCoth(A))
        H(FCoth, 2, fCoth(A))
        H(FCoth, 3, fCoth(A))
        H(FArcSinh, 0, std::asinh(A))
        H(FArcSinh, 1, std::asinh(A))
        H(FArcSinh, 2, std::asinh(A))
        H(FArcSinh, 3, std::asinh(A))
        H(FArcCosh, 0, fArcCosh(A))
        H(FArcCosh, 1, fArcCosh(A))
        H(FArcCosh, 2, fArcCosh(A))
        H(FArcCosh, 3, fArcCosh(A))
        H(FArcTanh, 0, fArcTanh(A))
        H(FArcTanh, 1, fArcTanh(A))
        H(FArcTanh, 2, fArcTanh(A))
        H(FArcTanh, 3, fArcTanh(A))
        H(FArcCotanh, 0, fArcCotanh(A))
        H(FArcCotanh, 1, fArcCotanh(A))
        H(FArcCotanh, 2, fArcCotanh(A))
        H(FArcCotanh, 3, fArcCotanh(A))
        H(FEnt, 0, std::floor(A))
        H(FEnt, 1, std::floor(A))
        H(FEnt, 2, std::floor(A))
        H(FEnt, 3, std::floor(A))
        H(FCbrt, 0, fCbrt(A))
        H(FCbrt, 1, fCbrt(A))
        H(FCbrt, 2, fCbrt(A))
        H(FCbrt, 3, fCbrt(A))
        default:
            return acc;
        }
    }
#undef H
#endif
}

#undef A
#undef B
#undef C

// ---- block kernels: an operand is either a column of values or one value.

struct Src {
    const double* p; // null: the scalar s for every point
    double s;
};

template <class F, bool PA>
[[gnu::always_inline]] inline void un(F f, const Src& a, double* __restrict d, int m)
{
    const double* __restrict ap = a.p;
    const double as = a.s;
    for (int i = 0; i < m; ++i)
        d[i] = f(PA ? ap[i] : as);
}

template <class F>
[[gnu::always_inline]] inline void unary(F f, const Src& a, double* __restrict d, int m)
{
    if (a.p)
        un<F, true>(f, a, d, m);
    else
        std::fill(d, d + m, f(a.s));
}

template <class F, bool PA, bool PB>
[[gnu::always_inline]] inline void bin(F f, const Src& a, const Src& b, double* __restrict d, int m)
{
    const double* __restrict ap = a.p;
    const double* __restrict bp = b.p;
    const double as = a.s, bs = b.s;
    for (int i = 0; i < m; ++i)
        d[i] = f(PA ? ap[i] : as, PB ? bp[i] : bs);
}

template <class F>
[[gnu::always_inline]] inline void binary(F f, const Src& a, const Src& b, double* __restrict d, int m)
{
    if (a.p) {
        if (b.p)
            bin<F, true, true>(f, a, b, d, m);
        else
            bin<F, true, false>(f, a, b, d, m);
    } else if (b.p) {
        bin<F, false, true>(f, a, b, d, m);
    } else {
        std::fill(d, d + m, f(a.s, b.s));
    }
}

template <class F, bool PA, bool PB, bool PC>
[[gnu::always_inline]] inline void ter(F f, const Src& a, const Src& b, const Src& c, double* __restrict d, int m)
{
    const double* __restrict ap = a.p;
    const double* __restrict bp = b.p;
    const double* __restrict cp = c.p;
    const double as = a.s, bs = b.s, cs = c.s;
    for (int i = 0; i < m; ++i)
        d[i] = f(PA ? ap[i] : as, PB ? bp[i] : bs, PC ? cp[i] : cs);
}

template <class F>
[[gnu::always_inline]] inline void ternary(F f, const Src& a, const Src& b, const Src& c, double* __restrict d, int m)
{
    switch ((a.p ? 4 : 0) | (b.p ? 2 : 0) | (c.p ? 1 : 0)) {
    case 0: std::fill(d, d + m, f(a.s, b.s, c.s)); break;
    case 1: ter<F, false, false, true>(f, a, b, c, d, m); break;
    case 2: ter<F, false, true, false>(f, a, b, c, d, m); break;
    case 3: ter<F, false, true, true>(f, a, b, c, d, m); break;
    case 4: ter<F, true, false, false>(f, a, b, c, d, m); break;
    case 5: ter<F, true, false, true>(f, a, b, c, d, m); break;
    case 6: ter<F, true, true, false>(f, a, b, c, d, m); break;
    default: ter<F, true, true, true>(f, a, b, c, d, m); break;
    }
}

// fin: the instruction is the program's last one and writes the finished
// value (Infini where undefined) straight into the caller's column.
#define KAL_UN(op, expr)                                                                      \
    case op:                                                                                 \
        if (fin)                                                                             \
            unary([](double x) { return finish(expr); }, A, d, m);                           \
        else                                                                                 \
            unary([](double x) { return expr; }, A, d, m);                                   \
        break;
#define KAL_BIN(op, expr)                                                                     \
    case op:                                                                                 \
        if (fin)                                                                             \
            binary([](double x, double y) { return finish(expr); }, A, B, d, m);             \
        else                                                                                 \
            binary([](double x, double y) { return expr; }, A, B, d, m);                     \
        break;
#define KAL_TER(op, expr)                                                                     \
    case op:                                                                                 \
        if (fin)                                                                             \
            ternary([](double x, double y, double z) { return finish(expr); }, A, B, C, d, m); \
        else                                                                                 \
            ternary([](double x, double y, double z) { return expr; }, A, B, C, d, m);       \
        break;

// The kernels run over whole columns: worth the wider vector units where the
// processor has them (same IEEE operations, so the same bits).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define KAL_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KAL_CLONES
#endif

KAL_CLONES void finishColumn(const double* __restrict r, double* __restrict o, int m)
{
    for (int i = 0; i < m; ++i)
        o[i] = finish(r[i]);
}

KAL_CLONES void runBlock(int op, const Src& A, const Src& B, const Src& C, double* __restrict d, int m,
                         bool fin)
{
    switch (op) {
        KAL_BIN(OpAdd, x + y)
        KAL_BIN(OpSub, x - y)
        KAL_BIN(OpMul, x * y)
        KAL_BIN(OpDiv, fx::div(x, y))
        KAL_BIN(OpIDiv, idiv(x, y))
        KAL_BIN(OpPow, fx::pow(x, y))
        KAL_TER(OpMulAdd, x * y + z)
        KAL_TER(OpMulSub, x * y - z)
        KAL_TER(OpNMulAdd, z - x * y)
        KAL_UN(OpNeg, -x)
        KAL_UN(OpSqr, x * x)
        KAL_UN(OpCube, x * x * x)
        KAL_UN(FAbs, std::fabs(x))
        KAL_UN(FSin, std::sin(x))
        KAL_UN(FCos, std::cos(x))
        KAL_UN(FTan, std::tan(x))
        KAL_UN(FCotan, fCotan(x))
        KAL_UN(FLn, fLn(x))
        KAL_UN(FLog, fLog(x))
        KAL_UN(FExp, fExp(x))
        KAL_UN(FRac, fRac(x))
        KAL_UN(FAtn, fAtn(x))
        KAL_UN(FArcSin, fArcSin(x))
        KAL_UN(FArcCos, fArcCos(x))
        KAL_UN(FArcCotan, fArcCotan(x))
        KAL_UN(FSinh, std::sinh(x))
        KAL_UN(FCosh, std::cosh(x))
        KAL_UN(FTanh, fTanh(x))
        KAL_UN(FCoth, fCoth(x))
        KAL_UN(FArcSinh, std::asinh(x))
        KAL_UN(FArcCosh, fArcCosh(x))
        KAL_UN(FArcTanh, fArcTanh(x))
        KAL_UN(FArcCotanh, fArcCotanh(x))
        KAL_UN(FEnt, std::floor(x))
        KAL_UN(FCbrt, fCbrt(x))
    default: break;
    }
}

#undef KAL_UN
#undef KAL_BIN
#undef KAL_TER

} // namespace

double Formula::eval(double v1, double v2, double v3) const
{
    if (constant_)
        return constValue_;
    if (nbRegs_ > LocalRegs)
        return evalSlow(v1, v2, v3);
    double r[LocalRegs];
    r[0] = v1;
    r[1] = v2;
    r[2] = v3;
    // A short copy inline; a call to memcpy would cost more than most formulas.
    const double* k = consts_.data();
    const int nc = int(consts_.size());
    for (int i = 0; i < nc; ++i) {
        r[3 + i] = k[i];
#if defined(__GNUC__)
        asm("" : : "r"(i)); // keep it a loop, not a library call
#endif
    }
    const double acc = run(code_.data(), r);
    return finish(accResult_ ? acc : r[result_]);
}

// Long formulas (beyond what a record holds): a bigger stack buffer in a
// function of its own, so that the usual path keeps a small frame.
[[gnu::noinline]] double Formula::evalSlow(double v1, double v2, double v3) const
{
    double local[BigRegs];
    double* r = local;
    if (nbRegs_ > BigRegs) {
        if (bigRegs_.size() < std::size_t(nbRegs_))
            bigRegs_.resize(std::size_t(nbRegs_));
        r = bigRegs_.data();
    }
    r[0] = v1;
    r[1] = v2;
    r[2] = v3;
    std::copy(consts_.begin(), consts_.end(), r + 3);
    const double acc = run(code_.data(), r);
    return finish(accResult_ ? acc : r[result_]);
}

void Formula::evalBlock(const double* v1, double* out, std::size_t n) const
{
    evalBlock(v1, nullptr, nullptr, out, n);
}

void Formula::evalBlock(const double* v1, const double* v2, const double* v3, double* out,
                        std::size_t n) const
{
    if (constant_) {
        std::fill(out, out + n, constValue_);
        return;
    }
    if (maxStack_ > BlockTemps) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = eval(v1 ? v1[i] : 0, v2 ? v2[i] : 0, v3 ? v3[i] : 0);
        return;
    }

    alignas(64) double temps[BlockTemps][Chunk];
    const int nc = int(consts_.size());
    const int tempBase = 3 + nc;
    const double* vars[3] = {v1, v2, v3};

    for (std::size_t off = 0; off < n; off += Chunk) {
        const int m = int(std::min<std::size_t>(Chunk, n - off));
        auto src = [&](int reg) -> Src {
            if (reg < 3)
                return vars[reg] ? Src{vars[reg] + off, 0} : Src{nullptr, 0};
            if (reg < tempBase)
                return Src{nullptr, consts_[reg - 3]};
            return Src{temps[reg - tempBase], 0};
        };
        const Instr* last = code_.size() >= 2 ? &code_[code_.size() - 2] : nullptr;
        const bool direct = last && last->dst == result_;
        double* __restrict o = out + off;
        for (const Instr& in : code_) {
            if (in.op == OpEnd)
                break;
            const Src a = src(in.a);
            const Src b = (isBinary(in.op) || isTernary(in.op)) ? src(in.b) : Src{nullptr, 0};
            const Src c = isTernary(in.op) ? src(in.c) : Src{nullptr, 0};
            if (direct && &in == last)
                runBlock(in.op, a, b, c, o, m, true);
            else
                runBlock(in.op, a, b, c, temps[in.dst - tempBase], m, false);
        }
        if (direct)
            continue;
        const Src r = src(result_);
        if (r.p)
            finishColumn(r.p, o, m);
        else
            std::fill(o, o + m, finish(r.s));
    }
}

} // namespace kal
