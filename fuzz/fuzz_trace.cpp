// Fuzz target: any record (kind code and text) traced in space and in the
// plane onto a recording surface. Splitting, formula compilation, object
// coordinates, plane equations, loops and the point pipeline must never
// crash, hang or read out of bounds, whatever the record holds.
#include "definitions/definitionlist.h"
#include "platform/quiethost.h"
#include "plot/openlist.h"
#include "plot/plotstate.h"
#include "plot/recordingsurface.h"
#include "plot/tracedriver.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

const QString& listPath()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kalimbre-fuzz-trace-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("fuzz.lsu"));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1 + kal::RecordTextSize)
        return 0;
    // First byte: the kind code (-2..17, so that unknown codes come too);
    // the rest: the record text as stored bytes, padded with blanks.
    const auto code = static_cast<std::int16_t>(data[0] % 20) - 2;
    QByteArray record(kal::RecordSize, ' ');
    record[0] = static_cast<char>(code & 0xFF);
    record[1] = static_cast<char>((code >> 8) & 0xFF);
    for (std::size_t i = 1; i < size; ++i)
        record[static_cast<qsizetype>(i + 1)] = static_cast<char>(data[i]);
    {
        QFile f(listPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(record);
    }

    for (const bool inSpace : {true, false}) {
        kal::PlotState s;
        s.setSpaceMode(inSpace);
        // Small counts keep each input fast; the ranges stay the usual ones.
        s.NbrCalX = 40;
        s.NbrCalY = 8;
        s.NbrCalZ = 8;
        s.SegmentTangent = 1;
        s.ProjOx = s.ProjOy = s.ProjOz = s.ProjXOy = s.ProjXOz = s.ProjYOz = 1;
        s.AvecRayon = 1;
        kal::QuietHost host(nullptr, false); // messages kept, not printed
        kal::DefinitionList list;
        if (!ouvreliste(s, list, listPath()))
            return 0;
        kal::RecordingSurface surface({10000, 8000});
        s.Support = &surface;
        double number = 1;
        kal::tracecourbe(s, host, list, number, 0, 1, s.NbRangs + 1, surface);
        // The same record again from its row, as a redraw does.
        kal::retracer(s, host, list, 0);
        list.close();
    }
    return 0;
}
