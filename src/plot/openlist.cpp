/*
 * Opens a definition list and resizes the plot state's per-record tables in the same step, so a
 * failed open resets them as well.
 */
#include "plot/openlist.h"

#include "definitions/definitionlist.h"
#include "plot/plotstate.h"

namespace kal {

void sizeRecordTables(PlotState& s, std::optional<std::int32_t> count)
{
    if (count) {
        s.NbFiches = *count;
        // One entry more than count keeps index count valid; only added entries are zeroed.
        s.DejaTrace.resize(static_cast<std::size_t>(*count) + 1, 0);
    } else {
        s.NbFiches = 0;
        s.DejaTrace.assign(1, 0);
    }
    if (s.MemCourbes.size() < 2)
        s.MemCourbes.resize(2, MemRow{});
}

bool ouvreliste(PlotState& s, DefinitionList& list, const QString& path, QString* err)
{
    const auto count = list.open(path, err);
    sizeRecordTables(s, count);
    return count.has_value();
}

QStringList chargeliste(PlotState& s, DefinitionList& list)
{
    // Returns before sizing, so the tables stay untouched.
    if (list.path().isEmpty())
        return list.chargeliste();
    const QStringList lines = list.chargeliste();
    sizeRecordTables(s, list.isOpen() ? std::optional<std::int32_t>(list.NbFiches())
                                       : std::nullopt);
    return lines;
}

} // namespace kal
