// Fuzz target for the formula language: any text compiles or is refused with
// a reason, never crashes, and a compiled formula gives the same bits point by
// point and by blocks.

#include "formula/formula.h"
#include "formula/number.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    static const double xs[] = {0.0, 1.0, -1.0, 0.5, -2.5, 3.141592, 1e-300, 1e300, 700.0, -1e9};
    constexpr std::size_t n = sizeof xs / sizeof xs[0];
    static const double ys[n] = {2.0, -0.5, 0.0, 1e9, 3.0, -3.0, 0.25, 1.0, -1.0, 7.0};
    static const double zs[n] = {-1.0, 0.0, 2.0, 0.5, -0.25, 1e-9, 4.0, -7.0, 9.0, 0.0};

    for (int vars = 1; vars <= 3; ++vars) {
        kal::FormulaError err;
        const auto f = kal::Formula::compile(text, vars, &err);
        if (!f) {
            if (err.reason.isEmpty())
                __builtin_trap();
            (void)err.message();
            continue;
        }
        (void)f->dump();
        double out[n];
        f->evalBlock(xs, vars >= 2 ? ys : nullptr, vars >= 3 ? zs : nullptr, out, n);
        for (std::size_t i = 0; i < n; ++i) {
            const double v = f->eval(xs[i], vars >= 2 ? ys[i] : 0, vars >= 3 ? zs[i] : 0);
            if (std::memcmp(&v, &out[i], sizeof v) != 0)
                __builtin_trap(); // block and point evaluation disagree
            if (v != v)
                __builtin_trap(); // undefined must come out as Infini, never NaN
        }
    }

    for (const kal::NumberMode mode :
         {kal::NumberMode::Formula, kal::NumberMode::File, kal::NumberMode::Leading}) {
        kal::FormulaError err;
        const auto v = kal::readNumber(text, mode, &err, 1.5);
        if (!v && err.reason.isEmpty())
            __builtin_trap(); // refused without a reason
        if (v && !std::isfinite(*v))
            __builtin_trap();
    }
    float single = 0;
    (void)kal::readDecimal(std::string_view(reinterpret_cast<const char*>(data), size), single);

    // A typed formula's error points inside the typed text (or just after it).
    for (int vars = 1; vars <= 3; ++vars) {
        kal::FormulaError err;
        if (!kal::compileTyped(text, vars, &err)
            && (err.position < 0 || err.position > text.size() + 1))
            __builtin_trap();
    }
    (void)kal::nettoie(text);
    (void)kal::nettoie(text, kal::Preparation::Equation);
    (void)kal::Formula::compile(kal::nettoie(kal::crochets(text)), 2);
    return 0;
}
