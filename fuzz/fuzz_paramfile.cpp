// Fuzz target: any bytes as a parameters file.
#include "plot/paramfile.h"
#include "plot/plotstate.h"

#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    kal::PlotState s;
    QStringList problems;
    const bool ok = kal::parametersFromText(bytes, s, &problems);
    if (ok != problems.isEmpty())
        std::abort();
    // Whatever was read holds finite values and 0/1 flags, and writes back
    // into a file that reads again without a problem.
    if (!std::isfinite(s.Xmin) || !std::isfinite(s.Zmin) || !std::isfinite(s.PasRota)
        || (s.FondBlanc != 0 && s.FondBlanc != 1) || (s.ProjXOy != 0 && s.ProjXOy != 1))
        std::abort();
    const QByteArray text = kal::parametersToText(s);
    kal::PlotState again;
    if (!kal::parametersFromText(text, again))
        std::abort();
    if (kal::parametersToText(again) != text)
        std::abort();
    return 0;
}
