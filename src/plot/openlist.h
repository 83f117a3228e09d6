#pragma once
// Opening a definition list for the program: the list itself, and the tables
// of the plot state that have one entry per record.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kal {

class DefinitionList;
struct PlotState;

// Sizes the per-record tables for a list of count records: NbFiches = count,
// DejaTrace one flag per record (indices 0..count, earlier flags kept), and
// MemCourbes at least rows 0 and 1 (every row kept, so that re-tracing all
// rows never meets a row that is gone). No count (a list that could not be
// opened): no records and every flag cleared.
void sizeRecordTables(PlotState& s, std::optional<std::int32_t> count);

// Opens (or re-opens) the list at path and sizes the tables. False, with the
// French reason in err, when it can be neither opened nor created.
bool ouvreliste(PlotState& s, DefinitionList& list, const QString& path,
                QString* err = nullptr);

// Re-opens the list, sizes the tables and returns the list-box lines (title
// line first). A list never opened gives the title line alone.
QStringList chargeliste(PlotState& s, DefinitionList& list);

} // namespace kal
