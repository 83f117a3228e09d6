// Evaluation of a compiled formula: one point at a time, or a block of points
// per pass through the program (each instruction runs over a chunk of values).

#include "formula/formula.h"
#include "formula/ops.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kal {

using namespace fx;

namespace {

constexpr int LocalRegs = 256;   // registers of the point evaluator's stack buffer
constexpr int BigRegs = 4096;    // ... and of the one for long formulas
constexpr int Chunk = 256;       // points per pass of the block evaluator
constexpr int BlockTemps = 12;   // temporaries the block evaluator keeps on its stack

// What an undefined result (any non-finite double) becomes: Infini for eval
// and the evaluators, NaN for the plot engine (evalOrNaN).
template <bool AsNaN>
constexpr double Undefined = AsNaN ? NaN : Infini;

template <bool AsNaN>
inline double finish(double r)
{
    return isFinite(r) ? r : Undefined<AsNaN>;
}
inline double finish(double r, bool asNaN) { return asNaN ? finish<true>(r) : finish<false>(r); }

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
// One handler per operation and accumulator operand, from ops.def.
#define KAL_CALL_1(fn) fx::fn(A)
#define KAL_CALL_2(fn) fx::fn(A, B)
#define KAL_CALL_3(fn) fx::fn(A, B, C)
#define KAL_CALL(arity, fn) KAL_CALL_##arity(fn)
#ifdef KAL_THREADED
#define NEXT ++in; goto* labels[in->op * 4 + in->acc]
#define H(name, v, expr) l##name##v: { constexpr int V = v; acc = (expr); r[in->dst] = acc; NEXT; }
    static const void* const labels[] = {
#define KAL_OP(e, name, arity, fn, ...) &&l##e##0, &&l##e##1, &&l##e##2, &&l##e##3,
#include "formula/ops.def"
#undef KAL_OP
        &&lEnd, &&lEnd, &&lEnd, &&lEnd};
    static_assert(sizeof labels / sizeof labels[0] == OpCount * 4);
    goto* labels[in->op * 4 + in->acc];
#define KAL_OP(e, name, arity, fn, ...)                                                      \
    H(e, 0, KAL_CALL(arity, fn)) H(e, 1, KAL_CALL(arity, fn)) H(e, 2, KAL_CALL(arity, fn))   \
    H(e, 3, KAL_CALL(arity, fn))
#include "formula/ops.def"
#undef KAL_OP
lEnd:
    return acc;
#undef NEXT
#undef H
#else
#define H(op, v, expr) case op * 4 + v: { constexpr int V = v; acc = (expr); r[in->dst] = acc; break; }
    for (;; ++in) {
        switch (in->op * 4 + in->acc) {
#define KAL_OP(e, name, arity, fn, ...)                                                      \
    H(e, 0, KAL_CALL(arity, fn)) H(e, 1, KAL_CALL(arity, fn)) H(e, 2, KAL_CALL(arity, fn))   \
    H(e, 3, KAL_CALL(arity, fn))
#include "formula/ops.def"
#undef KAL_OP
        default:
            return acc;
        }
    }
#undef H
#endif
#undef KAL_CALL
#undef KAL_CALL_1
#undef KAL_CALL_2
#undef KAL_CALL_3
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

// isLast: the instruction is the program's last one and writes the finished
// value (Undefined<AsNaN> where undefined) straight into the caller's column.
#define KAL_UN(op, expr)                                                                      \
    case op:                                                                                 \
        if (isLast)                                                                          \
            unary([](double x) { return finish<AsNaN>(expr); }, A, d, m);                \
        else                                                                                 \
            unary([](double x) { return expr; }, A, d, m);                                   \
        break;
#define KAL_BIN(op, expr)                                                                     \
    case op:                                                                                 \
        if (isLast)                                                                          \
            binary([](double x, double y) { return finish<AsNaN>(expr); }, A, B, d, m);  \
        else                                                                                 \
            binary([](double x, double y) { return expr; }, A, B, d, m);                     \
        break;
#define KAL_TER(op, expr)                                                                     \
    case op:                                                                                 \
        if (isLast)                                                                          \
            ternary([](double x, double y, double z) { return finish<AsNaN>(expr); }, A, B, C, d, m); \
        else                                                                                 \
            ternary([](double x, double y, double z) { return expr; }, A, B, C, d, m);       \
        break;

// The kernels run over whole columns: worth the wider vector units where the
// processor has them (same IEEE operations, so the same bits). Not in the
// sanitizer builds: the choice is made by a resolver that runs while the
// program is loaded, before ThreadSanitizer's run-time is ready for the
// instrumented code.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) \
    && !defined(__SANITIZE_THREAD__)
#define KAL_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KAL_CLONES
#endif

template <bool AsNaN>
[[gnu::always_inline]] inline void finishColumnAs(const double* __restrict r, double* __restrict o, int m)
{
    for (int i = 0; i < m; ++i)
        o[i] = finish<AsNaN>(r[i]);
}

KAL_CLONES void finishColumn(const double* __restrict r, double* __restrict o, int m)
{
    finishColumnAs<false>(r, o, m);
}

KAL_CLONES void finishColumnNaN(const double* __restrict r, double* __restrict o, int m)
{
    finishColumnAs<true>(r, o, m);
}

template <bool AsNaN>
[[gnu::always_inline]] inline void runBlockAs(int op, const Src& A, const Src& B, const Src& C,
                                              double* __restrict d, int m, bool isLast)
{
#define KAL_KERNEL_1(e, fn) KAL_UN(e, fx::fn(x))
#define KAL_KERNEL_2(e, fn) KAL_BIN(e, fx::fn(x, y))
#define KAL_KERNEL_3(e, fn) KAL_TER(e, fx::fn(x, y, z))
#define KAL_KERNEL(arity, e, fn) KAL_KERNEL_##arity(e, fn)
    switch (op) {
#define KAL_OP(e, name, arity, fn, ...) KAL_KERNEL(arity, e, fn)
#include "formula/ops.def"
#undef KAL_OP
    default: break;
    }
#undef KAL_KERNEL
#undef KAL_KERNEL_1
#undef KAL_KERNEL_2
#undef KAL_KERNEL_3
}

KAL_CLONES void runBlock(int op, const Src& A, const Src& B, const Src& C, double* __restrict d, int m,
                         bool isLast)
{
    runBlockAs<false>(op, A, B, C, d, m, isLast);
}

KAL_CLONES void runBlockNaN(int op, const Src& A, const Src& B, const Src& C, double* __restrict d,
                            int m, bool isLast)
{
    runBlockAs<true>(op, A, B, C, d, m, isLast);
}

#undef KAL_UN
#undef KAL_BIN
#undef KAL_TER

} // namespace

[[gnu::always_inline]] inline double Formula::evalAs(double v1, double v2, double v3,
                                                    bool asNaN) const
{
    if (constant_)
        return finish(constValue_, asNaN);
    if (registerCount_ > LocalRegs)
        return evalSlow(v1, v2, v3, asNaN);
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
    return finish(accResult_ ? acc : r[result_], asNaN);
}

double Formula::eval(double v1, double v2, double v3) const { return evalAs(v1, v2, v3, false); }

double Formula::evalOrNaN(double v1, double v2, double v3) const
{
    return evalAs(v1, v2, v3, true);
}

// Long formulas (beyond what a record holds): a bigger stack buffer in a
// function of its own, so that the usual path keeps a small frame.
[[gnu::noinline]] double Formula::evalSlow(double v1, double v2, double v3, bool asNaN) const
{
    double local[BigRegs];
    std::vector<double> heap; // registers beyond the buffer: this evaluation's own
    double* r = local;
    if (registerCount_ > BigRegs) {
        heap.resize(std::size_t(registerCount_));
        r = heap.data();
    }
    r[0] = v1;
    r[1] = v2;
    r[2] = v3;
    std::copy(consts_.begin(), consts_.end(), r + 3);
    const double acc = run(code_.data(), r);
    return finish(accResult_ ? acc : r[result_], asNaN);
}

void Formula::evalBlock(const double* v1, double* out, std::size_t n) const
{
    evalBlockAs(v1, nullptr, nullptr, out, n, false);
}

void Formula::evalBlock(const double* v1, const double* v2, const double* v3, double* out,
                        std::size_t n) const
{
    evalBlockAs(v1, v2, v3, out, n, false);
}

void Formula::evalBlockOrNaN(const double* v1, double* out, std::size_t n) const
{
    evalBlockAs(v1, nullptr, nullptr, out, n, true);
}

void Formula::evalBlockOrNaN(const double* v1, const double* v2, const double* v3, double* out,
                             std::size_t n) const
{
    evalBlockAs(v1, v2, v3, out, n, true);
}

void Formula::evalBlockAs(const double* v1, const double* v2, const double* v3, double* out,
                          std::size_t n, bool asNaN) const
{
    if (constant_) {
        std::fill(out, out + n, finish(constValue_, asNaN));
        return;
    }
    if (maxStack_ > BlockTemps) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = evalAs(v1 ? v1[i] : 0, v2 ? v2[i] : 0, v3 ? v3[i] : 0, asNaN);
        return;
    }

    alignas(64) double temps[BlockTemps][Chunk];
    const int nc = int(consts_.size());
    const int tempBase = 3 + nc;
    const double* vars[3] = {v1, v2, v3};

    const auto kernel = [asNaN](int op, const Src& a, const Src& b, const Src& c, double* d, int m,
                             bool isLast) {
        if (asNaN)
            runBlockNaN(op, a, b, c, d, m, isLast);
        else
            runBlock(op, a, b, c, d, m, isLast);
    };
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
                kernel(in.op, a, b, c, o, m, true);
            else
                kernel(in.op, a, b, c, temps[in.dst - tempBase], m, false);
        }
        if (direct)
            continue;
        const Src r = src(result_);
        if (r.p)
            asNaN ? finishColumnNaN(r.p, o, m) : finishColumn(r.p, o, m);
        else
            std::fill(o, o + m, finish(r.s, asNaN));
    }
}

} // namespace kal
