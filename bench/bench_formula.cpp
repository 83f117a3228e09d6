// Cost per point of the formula evaluator: compiled program point by point
// and by blocks, beside the same function written in C++ and beside muParser.
// Counter "ns_pt" = nanoseconds per point.

#include "formula/formula.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef KAL_HAVE_MUPARSER
#include <muParser.h>
#ifdef KAL_HAVE_OPENMP
#include <omp.h>
#endif
#endif

namespace {

// Times six functions of one variable, each given as formula text, as a C++ function and as a C++
// array loop, with a muParser text when that library is built in. main compiles each formula,
// compares its values with the C++ function and only then registers its benchmarks, which run
// together at the end. Each benchmark takes the same N sample points and goes through all of them
// in one iteration, so the ns_pt figures can be read side by side.
constexpr int N = 1024;

using CxxFn = double (*)(double);

// noinline keeps c1 to c6 as real calls; inlined, they would no longer show the cost of one call
// per point.
__attribute__((noinline)) double c1(double x) { return x * x - 3 * x + 1; }
__attribute__((noinline)) double c2(double x) { return std::sin(x) * std::cos(x); }
__attribute__((noinline)) double c3(double x) { return std::exp(-x * x) * std::sin(5 * x); }
__attribute__((noinline)) double c4(double x) { return std::sqrt(1 - x * x) + std::log(std::fabs(x) + 1); }
__attribute__((noinline)) double c5(double x) { return (x + 1) * (x + 1) * (x + 1) / (x * x + 1); }
__attribute__((noinline)) double c6(double x) { return std::atan(x) + std::cosh(x / 10) - std::tanh(x); }

// The same functions, inlined into a loop over an array.
template <int K>
void cxxArray(const double* x, double* out, int n)
{
    for (int i = 0; i < n; ++i) {
        const double v = x[i];
        // K is known at compile time, so one assignment is left in each instance and the loop
        // carries no test that could hinder vectorising.
        if constexpr (K == 1) out[i] = v * v - 3 * v + 1;
        if constexpr (K == 2) out[i] = std::sin(v) * std::cos(v);
        if constexpr (K == 3) out[i] = std::exp(-v * v) * std::sin(5 * v);
        if constexpr (K == 4) out[i] = std::sqrt(1 - v * v) + std::log(std::fabs(v) + 1);
        if constexpr (K == 5) out[i] = (v + 1) * (v + 1) * (v + 1) / (v * v + 1);
        if constexpr (K == 6) out[i] = std::atan(v) + std::cosh(v / 10) - std::tanh(v);
    }
}

// One function in its several notations. They must stay mathematically equal, or the timings of a
// row compare different work.
struct BenchCase {
    const char* name;
    const char* kal;
    const char* mu;
    CxxFn cxx;
    void (*array)(const double*, double*, int);
};

// A new row needs its own scalar function and its own K branch in cxxArray; the name becomes the
// first part of the benchmark names, as in "poly/kal_point".
const BenchCase benchCases[] = {
    {"poly", "X^2-3*X+1", "x^2-3*x+1", c1, cxxArray<1>},
    {"sincos", "SIN(X)*COS(X)", "sin(x)*cos(x)", c2, cxxArray<2>},
    {"gauss", "EXP(-X^2)*SIN(5*X)", "exp(-(x^2))*sin(5*x)", c3, cxxArray<3>},
    {"raclog", "RAC(1-X^2)+LN(ABS(X)+1)", "sqrt(1-x^2)+ln(abs(x)+1)", c4, cxxArray<4>},
    {"ratio", "(X+1)^3/(X^2+1)", "(x+1)^3/(x^2+1)", c5, cxxArray<5>},
    {"hyper", "ARCTAN(X)+COSH(X/10)-TANH(X)", "atan(x)+cosh(x/10)-tanh(x)", c6, cxxArray<6>},
};

// Evenly spaced from -0.99 (i = 0) to 0.99 (i = 1023). At both ends 1-x^2 is still 0.0199, so the
// square root stays real.
std::vector<double> points()
{
    std::vector<double> x(N);
    for (int i = 0; i < N; ++i)
        x[i] = -0.99 + 1.98 * i / (N - 1); // inside every formula's domain
    return x;
}

// Calls eval once per point. The values are summed and the sum handed to DoNotOptimize, otherwise
// the compiler could drop work whose result is unused.
void perPoint(benchmark::State& st, kal::Formula f)
{
    const std::vector<double> x = points();
    for (auto _ : st) {
        double sum = 0;
        for (int i = 0; i < N; ++i)
            sum += f.eval(x[i]);
        benchmark::DoNotOptimize(sum);
    }
    // The library multiplies the value by the iterations, divides by the time and inverts: time /
    // (iterations * N * 1e-9), which is nanoseconds per point. An iteration of 10.24 microseconds
    // over 1024 points gives 10.
    st.counters["ns_pt"] = benchmark::Counter(double(N) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void block(benchmark::State& st, kal::Formula f)
{
    const std::vector<double> x = points();
    std::vector<double> out(N);
    for (auto _ : st) {
        // One call fills the whole output array, so the cost of the call is spread over N points.
        f.evalBlock(x.data(), out.data(), N);
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the array as read here, so the stores of each iteration are
        // really done.
        benchmark::ClobberMemory();
    }
    st.counters["ns_pt"] = benchmark::Counter(double(N) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void cxxPoint(benchmark::State& st, CxxFn fn)
{
    const std::vector<double> x = points();
    // volatile has the pointer read again at each call, which keeps the compiler from settling on
    // a known target and inlining it.
    CxxFn volatile vf = fn; // called through a pointer, like one call per point
    for (auto _ : st) {
        double sum = 0;
        for (int i = 0; i < N; ++i)
            sum += vf(x[i]);
        benchmark::DoNotOptimize(sum);
    }
    st.counters["ns_pt"] = benchmark::Counter(double(N) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The loop is inside fn, so the indirect call is paid once per N points, unlike cxxPoint.
void cxxArrayBench(benchmark::State& st, void (*fn)(const double*, double*, int))
{
    const std::vector<double> x = points();
    std::vector<double> out(N);
    for (auto _ : st) {
        fn(x.data(), out.data(), N);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    st.counters["ns_pt"] = benchmark::Counter(double(N) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

#ifdef KAL_HAVE_MUPARSER
void muPoint(benchmark::State& st, const char* expr)
{
    const std::vector<double> xs = points();
    double x = 0;
    mu::Parser p;
    // The parser keeps the address of x, not its value: assigning x is enough to change the next
    // Eval, without parsing again.
    p.DefineVar("x", &x);
    p.SetExpr(expr);
    p.Eval(); // parse once
    for (auto _ : st) {
        double sum = 0;
        for (int i = 0; i < N; ++i) {
            x = xs[i];
            sum += p.Eval();
        }
        benchmark::DoNotOptimize(sum);
    }
    st.counters["ns_pt"] = benchmark::Counter(double(N) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void muBulk(benchmark::State& st, const char* expr)
{
    std::vector<double> xs = points();
    std::vector<double> out(N);
    mu::Parser p;
    // In bulk mode the variable's address is taken as the start of an array, and result i is
    // computed from element i. xs must therefore hold at least N values and not be reallocated
    // while p is in use.
    p.DefineVar("x", xs.data());
    p.SetExpr(expr);
    p.Eval();
    for (auto _ : st) {
        p.Eval(out.data(), N);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The benchmark is registered with UseRealTime, so this rate is taken over wall time; CPU time
    // of the calling thread would miss work done by other threads.
    st.counters["ns_pt"] = benchmark::Counter(double(N) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
#endif

// Every method must give the same values before anything is timed.
bool check(const BenchCase& s, const kal::Formula& f)
{
    const std::vector<double> x = points();
    std::vector<double> out(N);
    f.evalBlock(x.data(), out.data(), N);
    for (int i = 0; i < N; ++i) {
        const double ref = s.cxx(x[i]);
        // The 1 + |ref| makes the tolerance absolute near zero and relative for large values: for
        // poly at -0.99, ref is 4.9501 and the allowed gap about 6e-12.
        if (std::fabs(f.eval(x[i]) - ref) > 1e-12 * (1 + std::fabs(ref))
            || std::fabs(out[i] - ref) > 1e-12 * (1 + std::fabs(ref))) {
            std::fprintf(stderr, "%s: wrong value at %g\n", s.kal, x[i]);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
#ifdef KAL_HAVE_MUPARSER
    // muParser's bulk mode runs on OpenMP threads, as many as there are cores
    // unless told: held to one, its figures compare with ours, which are one
    // thread's. The OpenMP runtime reads OMP_NUM_THREADS as it loads, before
    // main, so the count is set through its own call (an OMP_NUM_THREADS
    // given by the user is kept).
#ifdef KAL_HAVE_OPENMP
    if (!std::getenv("OMP_NUM_THREADS"))
        omp_set_num_threads(1);
#else
    // The last argument, 0, tells setenv to leave a value already present alone.
    setenv("OMP_NUM_THREADS", "1", 0);
#endif
#endif
    for (const BenchCase& s : benchCases) {
        kal::FormulaError err;
        const auto f = kal::Formula::compile(QString::fromLatin1(s.kal), 1, &err);
        // The first formula that does not compile or gives a wrong value stops the program, before
        // any timing has run.
        if (!f || !check(s, *f)) {
            std::fprintf(stderr, "%s: %s\n", s.kal, qPrintable(err.message()));
            return 1;
        }
        const std::string n = s.name;
        // Registered at run time because the compiled formula is passed as an argument, handed by
        // value to the benchmark function.
        benchmark::RegisterBenchmark((n + "/kal_point").c_str(), perPoint, *f);
        benchmark::RegisterBenchmark((n + "/kal_block").c_str(), block, *f);
        benchmark::RegisterBenchmark((n + "/cxx_point").c_str(), cxxPoint, s.cxx);
        benchmark::RegisterBenchmark((n + "/cxx_array").c_str(), cxxArrayBench, s.array);
#ifdef KAL_HAVE_MUPARSER
        benchmark::RegisterBenchmark((n + "/mu_point").c_str(), muPoint, s.mu);
        // Wall-clock time, should OMP_NUM_THREADS allow it more threads.
        benchmark::RegisterBenchmark((n + "/mu_bulk").c_str(), muBulk, s.mu)->UseRealTime();
#endif
    }
    // Reads the command line options, the name filter among them, so it must come before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
