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
constexpr int Chunk = 256;       // points per pass of the block evaluator
constexpr int BlockTemps = 12;   // temporaries the block evaluator keeps on its stack

inline double finish(double r) { return fini(r) ? r : Infini; }

// The point evaluator: threaded dispatch (one indirect jump per handler)
// where the compiler offers it, a switch otherwise. Every program ends with
// OpEnd.
#if defined(__GNUC__)
#define KAL_THREADED 1
#endif

void run(const Formula::Instr* in, double* r)
{
#define A r[in->a]
#define B r[in->b]
#define C r[in->c]
#define D r[in->dst]
#ifdef KAL_THREADED
    static const void* const labels[OpCount] = {
        &&lAdd, &&lSub, &&lMul, &&lDiv, &&lIDiv, &&lPow, &&lMulAdd, &&lMulSub, &&lNMulAdd,
        &&lNeg, &&lSqr, &&lCube, &&lAbs, &&lSin, &&lCos, &&lTan, &&lCotan, &&lLn, &&lLog,
        &&lExp, &&lRac, &&lAtn, &&lArcSin, &&lArcCos, &&lArcCotan, &&lSinh, &&lCosh,
        &&lTanh, &&lCoth, &&lArcSinh, &&lArcCosh, &&lArcTanh, &&lArcCotanh, &&lEnt, &&lCbrt,
        &&lEnd};
#define CASE(label, op) label:
#define NEXT goto* labels[(++in)->op]
    goto* labels[in->op];
#else
#define CASE(label, op) case op:
#define NEXT ++in; continue
    for (;;) {
        switch (in->op) {
#endif
    CASE(lAdd, OpAdd) D = A + B; NEXT;
    CASE(lSub, OpSub) D = A - B; NEXT;
    CASE(lMul, OpMul) D = A * B; NEXT;
    CASE(lDiv, OpDiv) D = fx::div(A, B); NEXT;
    CASE(lIDiv, OpIDiv) D = idiv(A, B); NEXT;
    CASE(lPow, OpPow) D = fx::pow(A, B); NEXT;
    CASE(lMulAdd, OpMulAdd) D = A * B + C; NEXT;
    CASE(lMulSub, OpMulSub) D = A * B - C; NEXT;
    CASE(lNMulAdd, OpNMulAdd) D = C - A * B; NEXT;
    CASE(lNeg, OpNeg) D = -A; NEXT;
    CASE(lSqr, OpSqr) D = A * A; NEXT;
    CASE(lCube, OpCube) D = A * A * A; NEXT;
    CASE(lAbs, FAbs) D = std::fabs(A); NEXT;
    CASE(lSin, FSin) D = std::sin(A); NEXT;
    CASE(lCos, FCos) D = std::cos(A); NEXT;
    CASE(lTan, FTan) D = std::tan(A); NEXT;
    CASE(lCotan, FCotan) D = fCotan(A); NEXT;
    CASE(lLn, FLn) D = fLn(A); NEXT;
    CASE(lLog, FLog) D = fLog(A); NEXT;
    CASE(lExp, FExp) D = fExp(A); NEXT;
    CASE(lRac, FRac) D = fRac(A); NEXT;
    CASE(lAtn, FAtn) D = fAtn(A); NEXT;
    CASE(lArcSin, FArcSin) D = fArcSin(A); NEXT;
    CASE(lArcCos, FArcCos) D = fArcCos(A); NEXT;
    CASE(lArcCotan, FArcCotan) D = fArcCotan(A); NEXT;
    CASE(lSinh, FSinh) D = std::sinh(A); NEXT;
    CASE(lCosh, FCosh) D = std::cosh(A); NEXT;
    CASE(lTanh, FTanh) D = fTanh(A); NEXT;
    CASE(lCoth, FCoth) D = fCoth(A); NEXT;
    CASE(lArcSinh, FArcSinh) D = std::asinh(A); NEXT;
    CASE(lArcCosh, FArcCosh) D = fArcCosh(A); NEXT;
    CASE(lArcTanh, FArcTanh) D = fArcTanh(A); NEXT;
    CASE(lArcCotanh, FArcCotanh) D = fArcCotanh(A); NEXT;
    CASE(lEnt, FEnt) D = std::floor(A); NEXT;
    CASE(lCbrt, FCbrt) D = fCbrt(A); NEXT;
    CASE(lEnd, OpEnd) return;
#ifndef KAL_THREADED
        default: return;
        }
    }
#endif
#undef CASE
#undef NEXT
#undef A
#undef B
#undef C
#undef D
}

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
    run(code_.data(), r);
    return finish(r[result_]);
}

double Formula::evalSlow(double v1, double v2, double v3) const
{
    if (bigRegs_.size() < std::size_t(nbRegs_))
        bigRegs_.resize(std::size_t(nbRegs_));
    double* r = bigRegs_.data();
    r[0] = v1;
    r[1] = v2;
    r[2] = v3;
    std::copy(consts_.begin(), consts_.end(), r + 3);
    run(code_.data(), r);
    return finish(r[result_]);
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
