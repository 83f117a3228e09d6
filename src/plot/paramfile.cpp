/*
 * Turns the plot parameters into six lines of comma-separated values and back, with one field
 * table driving both directions. Writing builds the whole text in memory before handing it to the
 * file writer. Reading cuts the text into lines and values, matches them to fields by position,
 * and stores each good value in the state as it goes. Bad or absent values add a French message
 * and do not stop the rest, so a partly wrong file still changes the state.
 */
#include "plot/paramfile.h"

#include "definitions/safefile.h"
#include "formula/number.h"
#include "plot/plotfields.h"
#include "plot/plotstate.h"

#include <QDir>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kal {

namespace {

// Most of a parameters file that is ever looked at: six short lines fit many
// times over; anything beyond is not read at all.
constexpr qint64 MaxReadSize = 64 * 1024;

// Numbers are written in the C locale whatever the user's: "." decimals, no
// grouping, a leading zero before the point. At most `digits` significant
// digits (15 for doubles, 7 for singles), trailing zeros dropped, integers
// without a point (10, not 10.0). Magnitudes of 1E+15 (1E+07 for singles) and
// more, or below 1E-04, are written in exponent form: mantissa, "E", sign and
// at least two digits (1E-05, 1.5E+20). A value that is not a number (NaN,
// infinite) holds nothing that can be written: its field is left empty.
template <typename T>
void appendNumber(QByteArray& out, T v, int digits)
{
    if (!std::isfinite(v))
        return;
    if (v == 0) {
        out.append('0'); // also for -0
        return;
    }
    char buf[64];
    // The 64 bytes are ample for a sign, 15 digits, a point and an exponent. The general format
    // switches to an exponent once the value needs more integer digits than allowed, so 1E+15 is
    // the first such double at 15 digits.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    for (char* p = buf; p != r.ptr; ++p)
        out.append(*p == 'e' ? 'E' : *p);
}

void appendValue(QByteArray& out, const PlotField& f, double v)
{
    switch (f.type) {
    case FieldType::Double:
        appendNumber(out, v, 15);
        break;
    case FieldType::Single:
        // Narrowed first, so that seven digits describe the value the field can really hold.
        appendNumber(out, float(v), 7);
        break;
    case FieldType::Boolean:
        out.append(v != 0 ? "#TRUE#" : "#FALSE#");
        break;
    default:
        // Int16 and Flag fields come here and are written as whole numbers.
        out.append(QByteArray::number(std::llround(v)));
        break;
    }
}

void appendField(QByteArray& out, const PlotState& s, const PlotField& f)
{
    appendValue(out, f, f.value(s));
}

// ---------------------------------------------------------------------------
// Reading

std::string_view trimmed(std::string_view t)
{
    // Quotes count as blanks at both ends, so a quoted "10" reads as 10, and a value made only of
    // quotes and spaces becomes empty.
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
    while (!t.empty() && isBlank(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && isBlank(t.back()))
        t.remove_suffix(1);
    return t;
}

// Outcome of reading one value; parametersFromText turns each outcome but Ok into a message
// through problemText.
enum class NumberRead { Ok, Blank, NotANumber, OutOfRange };

// A number as earlier versions wrote it as well (.05, -.5, 1E-05, 1.5E+20):
// the file mode of the number reader, in the field's own precision.
template <typename T>
NumberRead readNumber(std::string_view text, T& v)
{
    switch (readDecimal(text, v)) {
    case DecimalStatus::Ok: return NumberRead::Ok;
    case DecimalStatus::Empty: return NumberRead::Blank;
    case DecimalStatus::TooLarge: return NumberRead::OutOfRange;
    case DecimalStatus::NotNumber: break;
    }
    return NumberRead::NotANumber;
}

// A 16-bit integer; a fractional value is rounded to the nearest (half to even).
NumberRead readInt16(std::string_view text, std::int16_t& v)
{
    double d = 0;
    const NumberRead l = readNumber(text, d);
    if (l != NumberRead::Ok)
        return l;
    // With the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
    d = std::nearbyint(d);
    // Tested after rounding and before the cast, because converting a double outside the 16-bit
    // range is undefined. 32767.4 is accepted as 32767, while 32767.5 rounds to 32768 and is
    // refused.
    if (d < std::numeric_limits<std::int16_t>::min() || d > std::numeric_limits<std::int16_t>::max())
        return NumberRead::OutOfRange;
    v = static_cast<std::int16_t>(d);
    return NumberRead::Ok;
}

// Makes text from the file fit for a message: control characters become question marks, and bytes
// past the fortieth are replaced by an ellipsis. Each byte is taken as one Latin-1 character.
QString shown(std::string_view t)
{
    QString s;
    for (char c : t.substr(0, 40)) {
        const auto u = static_cast<unsigned char>(c);
        s += (u < 0x20 || u == 0x7F) ? QChar(u'?') : QChar(char16_t(u));
    }
    if (t.size() > 40)
        s += QStringLiteral("…");
    return s;
}

QString problemText(int line, const char* name, std::string_view text, NumberRead l, bool isFlag)
{
    const QString n = QString::fromLatin1(name);
    switch (l) {
    case NumberRead::Blank:
        return QStringLiteral("Paramètres, ligne %1 : la valeur de %2 est vide ; %2 garde sa "
                              "valeur.")
            .arg(line)
            .arg(n);
    case NumberRead::NotANumber:
        // The name and the file's text go in through one two-argument call, so a %2 inside the
        // quoted text is not itself replaced.
        return QStringLiteral("Paramètres, ligne %1 : « %3 » n'est pas un nombre ; %2 garde sa "
                              "valeur.")
            .arg(line)
            .arg(n, shown(text));
    case NumberRead::OutOfRange:
        if (isFlag)
            return QStringLiteral("Paramètres, ligne %1 : %2 vaut 0 ou 1, pas « %3 » ; %2 garde "
                                  "sa valeur.")
                .arg(line)
                .arg(n, shown(text));
        return QStringLiteral("Paramètres, ligne %1 : « %3 » est hors des valeurs possibles pour "
                              "%2 ; %2 garde sa valeur.")
            .arg(line)
            .arg(n, shown(text));
    case NumberRead::Ok:
        break;
    }
    return {};
}

// The field's type selects which kind of member pointer is taken from f.member, so the two must
// agree in the field table.
NumberRead readField(std::string_view text, PlotState& s, const PlotField& f)
{
    switch (f.type) {
    case FieldType::Double:
        return readNumber(text, s.*std::get<double PlotState::*>(f.member));
    case FieldType::Single:
        return readNumber(text, s.*std::get<float PlotState::*>(f.member));
    case FieldType::Int16:
        return readInt16(text, s.*std::get<std::int16_t PlotState::*>(f.member));
    case FieldType::Flag: {
        // A drawing flag: 0 or 1 and nothing else (not 0.4, not -1).
        double v = 0;
        // Read into a local first, so that a number such as 2 is refused before it can reach the
        // state.
        const NumberRead l = readNumber(text, v);
        if (l != NumberRead::Ok)
            return l;
        if (v != 0 && v != 1)
            return NumberRead::OutOfRange;
        f.set(s, v);
        return NumberRead::Ok;
    }
    default:
        return NumberRead::NotANumber; // never read back
    }
}

// Splits at every comma and keeps empty values, since fields are found by position: "1,,3" gives
// three values, and "1,2," also gives three, the last one empty. An empty line gives one empty
// value.
std::vector<std::string_view> splitFields(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            out.push_back(trimmed(line.substr(start)));
            return out;
        }
        out.push_back(trimmed(line.substr(start, comma - start)));
        start = comma + 1;
    }
}

QString nameList(const std::vector<const PlotField*>& fields)
{
    QStringList names;
    for (const PlotField* f : fields)
        names << QString::fromLatin1(f->name);
    return names.join(QStringLiteral(", "));
}

// The fields of a line that reading would set, used to name what keeps its value when the whole
// line is absent.
std::vector<const PlotField*> readBackOfLine(int lineNumber)
{
    std::vector<const PlotField*> out;
    for (const PlotField* f : paramFileLine(lineNumber))
        if (f->readBack)
            out.push_back(f);
    return out;
}

constexpr int LineCount = 6;

} // namespace

// Writes every field of each line, including those never read back, because their places are
// needed to find the others. A value that is not finite leaves its commas in place, and is
// reported as empty when read again.
QByteArray parametersToText(const PlotState& s)
{
    QByteArray out;
    for (int lineNumber = 1; lineNumber <= LineCount; ++lineNumber) {
        bool first = true;
        for (const PlotField* f : paramFileLine(lineNumber)) {
            if (!first)
                out.append(',');
            first = false;
            appendField(out, s, *f);
        }
        out.append("\r\n");
    }
    return out;
}

bool parametersFromText(const QByteArray& text, PlotState& s, QStringList* problems)
{
    QStringList found;
    std::string_view rest(text.constData(), static_cast<size_t>(text.size()));
    // A UTF-8 byte order mark would otherwise stick to the first value and make it unreadable as a
    // number.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);

    // The first six lines, ended by CR LF, LF or CR alone.
    std::vector<std::string_view> lines;
    while (lines.size() < 6 && !rest.empty()) {
        const size_t end = rest.find_first_of("\r\n");
        // A last line without a line ending still counts.
        if (end == std::string_view::npos) {
            lines.push_back(rest);
            break;
        }
        lines.push_back(rest.substr(0, end));
        size_t skip = 1;
        // CR LF must be skipped as one ending. For "1\r\n2", skipping only the CR would leave
        // "\n2", whose empty first line would shift every later line by one.
        if (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n')
            skip = 2;
        rest.remove_prefix(end + skip);
    }

    // Every value of lines 1 to 5; of line 6 only the pause (OrdreBoucles and
    // Moirure stay as they are).
    for (int lineNumber = 1; lineNumber <= LineCount; ++lineNumber) {
        const std::vector<const PlotField*> fields = paramFileLine(lineNumber);
        // One message covers the whole absent line, instead of one for each of its values.
        if (static_cast<int>(lines.size()) < lineNumber) {
            const auto readCount = readBackOfLine(lineNumber);
            found << (readCount.size() == 1
                          ? QStringLiteral("Paramètres : la ligne %1 manque ; %2 garde sa valeur.")
                          : QStringLiteral("Paramètres : la ligne %1 manque ; %2 gardent leur "
                                           "valeur."))
                         .arg(lineNumber)
                         .arg(nameList(readCount));
            continue;
        }
        const auto values = splitFields(lines[std::size_t(lineNumber - 1)]);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const PlotField& f = *fields[i];
            // Skipped without a message, even when its value is absent or unreadable; the index
            // still advances, so later fields keep their places.
            if (!f.readBack)
                continue;
            // Too few values are reported field by field; values beyond the last field are
            // ignored.
            if (i >= values.size()) {
                found << QStringLiteral("Paramètres, ligne %1 : la valeur de %2 manque ; %2 garde "
                                        "sa valeur.")
                             .arg(lineNumber)
                             .arg(QString::fromLatin1(f.name));
                continue;
            }
            const NumberRead r = readField(values[i], s, f);
            if (r != NumberRead::Ok)
                found << problemText(lineNumber, f.name, values[i], r, f.type == FieldType::Flag);
        }
    }

    // Appended, so messages the caller already collected are kept.
    if (problems)
        *problems << found;
    return found.isEmpty();
}

bool writeParameters(const PlotState& s, const QString& path, QString* err)
{
    AtomicWriter f(path);
    if (f.open())
        f.write(parametersToText(s));
    // Only the result of commit is tested, so this relies on it also reporting a failed open or
    // write.
    if (!f.commit()) {
        if (err)
            *err = f.writeProtected()
                       ? writeProtectedPhrase(path)
                       : QStringLiteral("Le fichier des paramètres %1 n'a pas pu être écrit : %2.")
                             .arg(QDir::toNativeSeparators(path), f.reason());
        return false;
    }
    return true;
}

// False can mean that nothing was read or that some values were bad; in the second case the good
// values are already in the state.
bool readParameters(PlotState& s, const QString& path, QStringList* problems)
{
    const QString name = QDir::toNativeSeparators(path);
    if (!QFileInfo::exists(path)) {
        if (problems)
            *problems << QStringLiteral("Le fichier des paramètres %1 est introuvable : les "
                                        "paramètres en mémoire sont gardés.")
                             .arg(name);
        return false;
    }
    QString why;
    const auto text = readRegularFile(path, MaxReadSize, &why);
    if (!text) {
        if (problems)
            *problems << why + QStringLiteral(" Les paramètres en mémoire sont gardés.");
        return false;
    }
    return parametersFromText(*text, s, problems);
}

// Gives the fewest digits that read back to exactly the same value, where parameterText stops at
// 15 or 7: one third as a double ends up with 16 digits here. Other field types, and values that
// are not finite, go through parameterText.
QString shortestText(const PlotField& f, double v)
{
    if (!std::isfinite(v) || (f.type != FieldType::Double && f.type != FieldType::Single))
        return parameterText(f, v);
    // Handled apart so that -0 does not show its sign.
    if (v == 0)
        return QStringLiteral("0");
    char buf[64];
    // A single is narrowed first; as a double, 0.1 held in a float would show the extra digits of
    // its binary value.
    const auto r = f.type == FieldType::Double
                       ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general)
                       : std::to_chars(buf, buf + sizeof buf, float(v), std::chars_format::general);
    QString out;
    for (char* p = buf; p != r.ptr; ++p)
        out.append(QLatin1Char(*p == 'e' ? 'E' : *p));
    return out;
}

// The text is the one the file would hold for this value.
QString parameterText(const PlotField& f, double v)
{
    QByteArray out;
    appendValue(out, f, v);
    return QString::fromLatin1(out);
}

} // namespace kal
