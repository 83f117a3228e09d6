// Fuzz target: any bytes as a definition list file.
#include "definitions/definitionlist.h"
#include "plot/openlist.h"
#include "plot/plotstate.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// One list path per process, rewritten for every input; the directory goes
// when the process ends.
const QString& listPath()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kalimbre-fuzz-list-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("fuzz.lsu"));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Records cut out of the input at every offset the record size allows.
    for (qsizetype off = 0; off < bytes.size(); off += 97) {
        if (auto r = kal::ListRecord::fromBytes(bytes.mid(off, kal::RecordSize))) {
            const auto back = kal::ListRecord::fromBytes(r->toBytes());
            if (!back || back->code != r->code || back->text != r->text)
                std::abort();
            (void)kal::listLine(static_cast<std::int32_t>(off), *r);
        }
    }
    // Text of any content into the record buffer.
    kal::ListRecord rec;
    QString err;
    const QString text = kal::decodeCp1252(bytes);
    if (rec.setText(text, &err) != (text.size() <= kal::RecordTextSize))
        std::abort();
    const QString utf = QString::fromUtf8(bytes);
    (void)rec.setText(utf, &err);

    // The input as a list file: open, read every record, build the lines.
    {
        QFile f(listPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(bytes);
    }
    kal::PlotState s;
    kal::DefinitionList list;
    if (!ouvreliste(s, list, listPath()))
        return 0;
    if (list.NbFiches() != static_cast<std::int32_t>(size / kal::RecordSize))
        std::abort();
    for (std::int32_t n = 0; n <= list.NbFiches() + 1; ++n)
        (void)list.lisfiche(n);
    const QStringList lines = chargeliste(s, list);
    if (lines.size() != list.NbFiches() + 1
        || s.DejaTrace.size() != static_cast<std::size_t>(list.NbFiches()) + 1)
        std::abort();
    // Overwrite the first record with what was read and check the bytes stay.
    if (list.NbFiches() > 0 && list.lisfiche(1) && list.ecritfiche(1)) {
        QFile f(listPath());
        if (f.open(QIODevice::ReadOnly) && f.read(kal::RecordSize) != bytes.left(kal::RecordSize))
            std::abort();
    }
    list.close();
    return 0;
}
