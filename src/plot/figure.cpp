/*
 * Turns the state of a plot into a figure, a figure into lines of text, and back again. figureOf()
 * takes the snapshot, figureToText() writes it, figureFromText() reads and checks it, and
 * applyFigure() puts it into a state. The table of plot fields drives these four steps and the
 * comparison, so writer and reader share one order of fields. The text has no tags: a value is
 * known only by its line and its place on it, so the two must change together. The last functions
 * choose how labels look and which figure names are accepted.
 */
#include "plot/figure.h"

#include "definitions/definitionlist.h"
#include "formula/number.h"
#include "plot/plotfields.h"

#include <QStringDecoder>
#include <QStringList>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace kal {

namespace {

// Lines 3 to 5 hold the fields the table of fields places there; line 5
// starts with the counts of rows and labels.
constexpr int FirstFieldsLine = 3, LastFieldsLine = 5;
constexpr int CountsLine = 5;
constexpr int countsOnLine(int line) { return line == CountsLine ? 2 : 0; }

// The shortest text that reads back to the same value (a float as a float).
template <typename T>
void appendNumber(QByteArray& out, T v)
{
    // to_chars would spell a NaN or an infinity as a word; 0 keeps the place filled with a number.
    if (!std::isfinite(v))
        v = 0;
    // Negative zero equals 0 too, so it is written "0" and not "-0".
    if (v == 0) {
        out.append('0');
        return;
    }
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // the error code needs no test.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (char* p = buf; p != r.ptr; ++p)
        out.append(*p == 'e' ? 'E' : *p);
}

void appendField(QByteArray& out, const PlotState& s, const PlotField& f)
{
    switch (f.type) {
    case FieldType::Double: appendNumber(out, f.value(s)); break;
    // The cast selects the float form of to_chars: 0.1 kept as a float gives "0.1", where its
    // value as a double would give "0.10000000149011612".
    case FieldType::Single: appendNumber(out, float(f.value(s))); break;
    default: out.append(QByteArray::number(qlonglong(f.value(s)))); break;
    }
}

// A text on one line: Windows-1252 when it can be, UTF-8 otherwise.
QByteArray lineText(QString t)
{
    // The pair goes first so that it becomes one blank and not two. A line break left in the text
    // would move the lines after it, and the reader finds values by line.
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (auto b = encodeCp1252(t))
        return *b;
    return t.toUtf8();
}

// A line's text: UTF-8 when it is valid UTF-8, otherwise Windows-1252 (the
// encoding of figures written by earlier versions).
QString textOf(const QByteArray& b)
{
    // Stateless makes a sequence cut off at the end an error instead of a wait for more bytes. A
    // lone byte E9, "é" in Windows-1252, thus fails here and is decoded by the fallback.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString t = utf8.decode(b);
    if (!utf8.hasError())
        return t;
    return decodeCp1252(b);
}

void lineEnd(QByteArray& out) { out.append("\r\n"); }

// A cursor over the bytes of a figure. It holds a reference, so the array must outlive it.
// lineNumber() is the 1-based number of the line last returned, and 0 before the first.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}

    bool nextLine(QByteArray& l)
    {
        // A line end that closes the file does not open another line: "a\r\n" gives one line, not
        // two. An empty line in the middle is still returned.
        if (pos_ >= bytes_.size())
            return false;
        qsizetype end = bytes_.indexOf('\n', pos_);
        if (end < 0)
            end = bytes_.size();
        l = bytes_.mid(pos_, end - pos_);
        // Lines ended by "\n" alone are read as well, because "\r" is only removed when it is
        // there.
        if (l.endsWith('\r'))
            l.chop(1);
        pos_ = end + 1;
        ++lineNumber_;
        return true;
    }
    int lineNumber() const { return lineNumber_; }
    bool atEnd() const { return pos_ >= bytes_.size(); }

private:
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
    int lineNumber_ = 0;
};

// A number as an earlier version may have written it: "." or "," as the
// decimal point, blanks around.
std::optional<double> parseNumber(QByteArray t)
{
    t = t.trimmed();
    t.replace(',', '.');
    double v = 0;
    if (readDecimal(std::string_view(t.constData(), size_t(t.size())), v) != DecimalStatus::Ok)
        return std::nullopt;
    return v;
}

// A boolean written as a word: True/False as the figure writes them, the
// French Vrai/Faux and the #TRUE#/#FALSE# of earlier versions.
std::optional<bool> booleanWord(QByteArray t)
{
    t = t.trimmed().toLower();
    if (t == "true" || t == "vrai" || t == "#true#")
        return true;
    if (t == "false" || t == "faux" || t == "#false#")
        return false;
    return std::nullopt;
}

// A boolean as a word or as a number (-1 or 1 true, 0 false).
std::optional<bool> parseBoolean(QByteArray t)
{
    if (const auto b = booleanWord(t))
        return b;
    t = t.trimmed();
    if (t == "-1" || t == "1")
        return true;
    if (t == "0")
        return false;
    return std::nullopt;
}

// The number a boolean stands for in a field: 1 for a flag (on), otherwise
// the number a true boolean converts to (-1), as the curve memory keeps one.
double numberOfBoolean(bool b, const PlotField* field)
{
    if (!b)
        return 0;
    return field && field->type == FieldType::Flag ? 1 : -1;
}

// A value of lines 3 to 5 or of a row: a number, or a boolean written as the
// figure writes booleans (True/False and the other forms of line 1). Flags
// written as 0/1 and counts as integers are numbers already.
std::optional<double> fieldValue(const QByteArray& t, const PlotField* field)
{
    // Numbers are tried first, so only text that is not a number reaches the words, and a 0 or 1
    // keeps its own value whatever the field is.
    if (const auto x = parseNumber(t))
        return x;
    if (const auto b = booleanWord(t))
        return numberOfBoolean(*b, field);
    return std::nullopt;
}

// The field a row keeps in column k (none for the record number's).
const PlotField* fieldOfColumn(std::size_t k)
{
    for (const PlotField& f : plotFields())
        if (f.memColumn == k)
            return &f;
    return nullptr;
}

QList<QByteArray> splitValues(const QByteArray& l)
{
    // simplified() turns runs of blanks and tabs into one space, so extra spacing does not change
    // the number of values. An empty line gives an empty list, which then fails the caller's
    // count.
    QList<QByteArray> v;
    for (const QByteArray& p : l.simplified().split(' '))
        if (!p.isEmpty())
            v.append(p);
    return v;
}

QString badLineMessage(int n, const QString& why)
{
    return QStringLiteral("La figure n'est pas lisible : ligne %1, %2.").arg(n).arg(why);
}

} // namespace

bool Figure::operator==(const Figure& o) const
{
    if (settings.ModePlan != o.settings.ModePlan || settings.Rendering != o.settings.Rendering)
        return false;
    // Only fields that have a line in the figure file are compared; a difference in any other
    // field of the settings does not make two figures differ.
    for (const PlotField& c : plotFields())
        if (c.figureLine && c.value(settings) != c.value(o.settings))
            return false;
    return FichierListe == o.FichierListe && window == o.window && rows == o.rows
           && labels == o.labels;
}

Figure figureOf(const PlotState& s, const QString& listFile, const FigureGeometry& window,
                std::vector<FigureLabel> labels)
{
    Figure f;
    // The mode is set before the fields are copied, so that the copied values have the last word
    // over anything setSpaceMode() changes. applyFigure() keeps the same order.
    f.settings.setSpaceMode(!s.ModePlan);
    for (const PlotField& c : plotFields())
        if (c.figureLine)
            c.copy(s, f.settings);
    f.settings.Rendering = s.Rendering;
    f.FichierListe = listFile;
    f.window = window;
    // Rows of the state count from 1 and entry 0 is not saved, so row r becomes f.rows[r - 1].
    // NbRangs may exceed what the vector holds: with NbRangs 3 and a size of 3, only rows 1 and 2
    // are taken.
    for (int r = 1; r <= s.NbRangs && r < int(s.MemCourbes.size()); ++r)
        f.rows.push_back(s.MemCourbes[size_t(r)]);
    f.labels = std::move(labels);
    return f;
}

void applyFigure(PlotState& s, const Figure& f)
{
    s.setSpaceMode(!f.settings.ModePlan);
    for (const PlotField& c : plotFields())
        if (c.figureLine)
            c.copy(f.settings, s);
    s.Rendering = f.settings.Rendering;
    // Puts back the blank entry 0 that figureOf() skips. A figure without rows still gets an entry
    // 1, so that index 1 exists while NbRangs is 0.
    s.MemCourbes.assign(1, MemRow{});
    s.MemCourbes.insert(s.MemCourbes.end(), f.rows.begin(), f.rows.end());
    if (s.MemCourbes.size() < 2)
        s.MemCourbes.resize(2, MemRow{});
    s.NbRangs = std::int16_t(f.rows.size());
}

QByteArray figureToText(const Figure& f)
{
    QByteArray out;
    out.append(f.settings.ModePlan ? "True" : "False");
    lineEnd(out);
    out.append(lineText(f.FichierListe));
    lineEnd(out);
    for (int n = FirstFieldsLine; n <= LastFieldsLine; ++n) {
        // Shared by the counts and the fields, so that the first value on the line, whichever it
        // is, has no blank before it.
        bool first = true;
        const auto separate = [&] {
            if (!first)
                out.append(' ');
            first = false;
        };
        // These counts are the only sign of where the rows end and the labels begin, so they must
        // match the loops below.
        if (n == CountsLine) {
            separate();
            out.append(QByteArray::number(qsizetype(f.rows.size())));
            separate();
            out.append(QByteArray::number(qsizetype(f.labels.size())));
        }
        for (const PlotField* c : figureFileLine(n)) {
            separate();
            appendField(out, f.settings, *c);
        }
        lineEnd(out);
    }
    appendNumber(out, f.window.left);
    out.append(' ');
    appendNumber(out, f.window.top);
    out.append(' ');
    appendNumber(out, f.window.width);
    out.append(' ');
    out.append(QByteArray::number(f.window.height));
    lineEnd(out);
    // A column no field keeps (the last) is an empty line.
    for (const MemRow& r : f.rows) {
        // A column takes its line whether it is kept or not, because the reader counts lines to
        // know which column it is in.
        for (size_t k = MemCol::First; k <= MemCol::Last; ++k) {
            if (memColumnKept(k))
                appendNumber(out, r[k]);
            lineEnd(out);
        }
    }
    // The nine lines of a label have a fixed order, the one in which the reader indexes p[0] to
    // p[8].
    for (const FigureLabel& l : f.labels) {
        out.append(lineText(l.font));
        lineEnd(out);
        appendNumber(out, l.size);
        lineEnd(out);
        out.append(l.bold ? "True" : "False");
        lineEnd(out);
        out.append(l.italic ? "True" : "False");
        lineEnd(out);
        out.append(l.underline ? "True" : "False");
        lineEnd(out);
        out.append(QByteArray::number(l.colour));
        lineEnd(out);
        out.append(lineText(l.text));
        lineEnd(out);
        appendNumber(out, l.left);
        lineEnd(out);
        appendNumber(out, l.top);
        lineEnd(out);
    }
    // Written last, and only when it differs from the wire frame, so a wire frame figure simply
    // ends with its labels. The reader takes the missing line for the wire frame.
    if (f.settings.Rendering != SurfaceRendering::WireFrame) {
        out.append(QByteArray::number(int(f.settings.Rendering)));
        lineEnd(out);
    }
    return out;
}

std::optional<Figure> figureFromText(const QByteArray& bytes, QString* err)
{
    // The caller may pass no err. Whatever was read before the bad line is dropped with f, so a
    // figure is returned whole or not at all.
    auto refuse = [&](int n, const QString& why) -> std::optional<Figure> {
        if (err)
            *err = badLineMessage(n, why);
        return std::nullopt;
    };
    Reader in(bytes);
    QByteArray l;
    Figure f;

    if (!in.nextLine(l))
        return refuse(1, QStringLiteral("le fichier est vide"));
    const auto plan = parseBoolean(l);
    if (!plan)
        return refuse(1, QStringLiteral("le mode (True ou False) est attendu"));
    f.settings.setSpaceMode(!*plan);

    if (!in.nextLine(l))
        return refuse(2, QStringLiteral("le nom de la liste manque"));
    f.FichierListe = textOf(l).trimmed();

    // Lines 3 to 5 through the table of fields: each value is checked against
    // the range of its field and kept as the field keeps it. Line 5 starts
    // with the counts.
    double rowCount = 0, labelCount = 0;
    for (int n = FirstFieldsLine; n <= LastFieldsLine; ++n) {
        if (!in.nextLine(l))
            return refuse(n, QStringLiteral("la ligne manque"));
        const QList<QByteArray> v = splitValues(l);
        const std::vector<const PlotField*> fields = figureFileLine(n);
        const qsizetype countCount = countsOnLine(n);
        const qsizetype expected = countCount + qsizetype(fields.size());
        // The count must match exactly: with one value missing or added, those after it would land
        // in the wrong fields.
        if (v.size() != expected)
            return refuse(n, QStringLiteral("%1 valeurs sont attendues").arg(expected));
        if (countCount) {
            const auto r = parseNumber(v[0]), nl = parseNumber(v[1]);
            // The floor test refuses fractions, and a NaN as well, since it differs from itself.
            // The conversion to a size below then gets a whole number within its limit.
            if (!r || *r < 0 || *r > FigureMaxRows || *r != std::floor(*r))
                return refuse(n, QStringLiteral("le nombre de fonctions n'est pas lisible"));
            if (!nl || *nl < 0 || *nl > FigureMaxLabels || *nl != std::floor(*nl))
                return refuse(n, QStringLiteral("le nombre de labels n'est pas lisible"));
            rowCount = *r;
            labelCount = *nl;
        }
        // A value its field cannot hold is named; the fields after the
        // counts are named together.
        QStringList names;
        for (const PlotField* c : fields)
            names << QLatin1String(c->name);
        for (size_t i = 0; i < fields.size(); ++i) {
            const auto x = fieldValue(v[countCount + qsizetype(i)], fields[i]);
            // set() refuses by returning false; when it accepts, the value is already in
            // f.settings.
            if (!x || !fields[i]->set(f.settings, *x)) {
                const QString name =
                    countCount ? names.join(QStringLiteral(" ou ")) : names[qsizetype(i)];
                return refuse(n, QStringLiteral("%1 n'est pas lisible").arg(name));
            }
        }
    }
    // Each row takes 32 lines and each label 9: a count the file cannot hold
    // is refused before anything is read.
    const double lineCount = 6 + 32 * rowCount + 9 * labelCount;
    // A line needs at least one byte for its end, except the last. With 2 rows and 1 label there
    // are 6 + 64 + 9 = 79 lines, so fewer than 78 bytes cannot hold them. This keeps the two
    // resizes below in proportion to the file.
    if (lineCount > double(bytes.size()) + 1)
        return refuse(CountsLine, QStringLiteral("le fichier est plus court que ses comptes"));
    f.rows.resize(size_t(rowCount));
    f.labels.resize(size_t(labelCount));

    if (!in.nextLine(l))
        return refuse(6, QStringLiteral("la ligne manque"));
    {
        const QList<QByteArray> v = splitValues(l);
        if (v.size() != 4)
            return refuse(6, QStringLiteral("4 valeurs sont attendues"));
        const auto g = parseNumber(v[0]), h = parseNumber(v[1]), w = parseNumber(v[2]), ht = parseNumber(v[3]);
        // The order on the line is left, top, width, height. The height is kept in 16 bits, so its
        // range is tested before the conversion, which rounds: 300.5 becomes 301.
        if (!g || !h || !w || !ht || !std::isfinite(*g) || !std::isfinite(*h) ||
            !std::isfinite(*w) || *ht < std::numeric_limits<std::int16_t>::min() ||
            *ht > std::numeric_limits<std::int16_t>::max())
            return refuse(6, QStringLiteral("la position de la fenêtre n'est pas lisible"));
        f.window = {*g, *h, *w, std::int16_t(std::lround(*ht))};
    }

    std::array<const PlotField*, MemColumnCount> columns{};
    // Looked up once here, because fieldOfColumn() scans the whole table and the loop below needs
    // the answer for every value of every row.
    for (size_t k = MemCol::First; k <= MemCol::Last; ++k)
        columns[k] = fieldOfColumn(k);
    for (MemRow& r : f.rows) {
        r = MemRow{};
        for (size_t k = MemCol::First; k <= MemCol::Last; ++k) {
            if (!in.nextLine(l))
                return refuse(in.lineNumber() + 1, QStringLiteral("le fichier s'arrête avant la fin des courbes"));
            // An empty line still uses up its column, which keeps the value MemRow{} gave it.
            if (l.trimmed().isEmpty())
                continue;
            // The record number is a number; any other column may hold a
            // boolean (the loop order's and the moiré's are written so).
            const auto x = k == MemCol::Number ? parseNumber(l) : fieldValue(l, columns[k]);
            if (!x || !std::isfinite(*x))
                return refuse(in.lineNumber(), QStringLiteral("un nombre est attendu"));
            r[k] = *x;
        }
        const double num = r[MemCol::Number];
        if (num < 1 || num != std::floor(num) || num > MaxRecords)
            return refuse(in.lineNumber() - 31, QStringLiteral("le numéro de fiche n'est pas lisible"));
    }

    for (FigureLabel& lab : f.labels) {
        auto readLine = [&](QByteArray& x) -> bool { return in.nextLine(x); };
        QByteArray p[9];
        // The nine lines are read before any is judged, so a label cut short is reported as the
        // end of the file and not as a bad value.
        for (QByteArray& x : p)
            if (!readLine(x))
                return refuse(in.lineNumber() + 1, QStringLiteral("le fichier s'arrête avant la fin des labels"));
        const int firstLine = in.lineNumber() - 8;
        lab.font = textOf(p[0]).trimmed();
        const auto size = parseNumber(p[1]);
        if (!size || !std::isfinite(*size) || *size < 0 || *size > 1000)
            return refuse(firstLine + 1, QStringLiteral("la taille du label n'est pas lisible"));
        lab.size = *size;
        const auto bold = parseBoolean(p[2]), italic = parseBoolean(p[3]), underlined = parseBoolean(p[4]);
        if (!bold)
            return refuse(firstLine + 2, QStringLiteral("True ou False est attendu"));
        if (!italic)
            return refuse(firstLine + 3, QStringLiteral("True ou False est attendu"));
        if (!underlined)
            return refuse(firstLine + 4, QStringLiteral("True ou False est attendu"));
        lab.bold = *bold;
        lab.italic = *italic;
        lab.underline = *underlined;
        const auto c = parseNumber(p[5]);
        // 16777215 is the largest value of 24 bits. The range is tested before the conversion to
        // an integer.
        if (!c || *c < 0 || *c > 16777215)
            return refuse(firstLine + 5, QStringLiteral("la couleur du label n'est pas lisible"));
        lab.colour = Colour(std::lround(*c));
        // Unlike the font name, the text is not trimmed: blanks around it belong to the label.
        lab.text = textOf(p[6]);
        const auto x = parseNumber(p[7]), y = parseNumber(p[8]);
        if (!x || !std::isfinite(*x))
            return refuse(firstLine + 7, QStringLiteral("la position du label n'est pas lisible"));
        if (!y || !std::isfinite(*y))
            return refuse(firstLine + 8, QStringLiteral("la position du label n'est pas lisible"));
        lab.left = *x;
        lab.top = *y;
    }
    // The surface rendering, when the figure has the line; any other value
    // leaves the wire frame.
    if (in.nextLine(l)) {
        const auto r = parseNumber(l);
        // The value is compared before the cast, so 1.5 is not taken for 1. Nothing here refuses
        // the figure, and lines after this one are not read.
        if (r && (*r == 1 || *r == 2))
            f.settings.Rendering = SurfaceRendering(int(*r));
    }
    return f;
}

QString symbolToGreek(const QString& text)
{
    // The letters of the Symbol font on the keys A..Z and a..z.
    static const char16_t Capitals[] = u"ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ";
    static const char16_t SmallLetters[] = u"αβχδεφγηιϕκλμνοπθρστυϖωξψζ";
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            c = QChar(Capitals[u - 'A']);
        else if (u >= 'a' && u <= 'z')
            c = QChar(SmallLetters[u - 'a']);
    }
    return out;
}

namespace {

bool isSymbol(const QString& fontName)
{
    // Case and blanks around the name do not count, so " symbol " matches too.
    return fontName.trimmed().compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString labelShownText(const QString& fontName, const QString& text)
{
    // Only the shown text is converted; the label keeps the keys as typed, and those are what the
    // figure file stores.
    return isSymbol(fontName) ? symbolToGreek(text) : text;
}

bool isLabelFontName(const QString& fontName)
{
    // This list is narrower than what labelFont() handles: "Courier", "Times" and the empty name
    // get a font there but are not label font names here.
    const QString key = fontName.trimmed().toUpper();
    return key == QLatin1String("ARIAL") || key == QLatin1String("BOOKMAN OLD STYLE")
           || key == QLatin1String("COURIER NEW") || key == QLatin1String("SYMBOL")
           || key == QLatin1String("ALGERIAN");
}

QFont labelFont(const QString& fontName, bool bold, bool italic, bool underline)
{
    const QString name = fontName.trimmed();
    const QString key = name.toUpper();
    QFont f;
    // An empty name is drawn as Arial. In these lists the families after the first are substitutes
    // for systems that lack it.
    if (key == QLatin1String("ARIAL") || key.isEmpty()) {
        f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                       QStringLiteral("DejaVu Sans")});
        f.setStyleHint(QFont::SansSerif);
    } else if (key == QLatin1String("COURIER NEW") || key == QLatin1String("COURIER")) {
        f.setFamilies({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                       QStringLiteral("DejaVu Sans Mono")});
        f.setStyleHint(QFont::TypeWriter);
    } else if (key == QLatin1String("BOOKMAN OLD STYLE") || key == QLatin1String("TIMES NEW ROMAN")
               || key == QLatin1String("TIMES")) {
        f.setFamilies({name, QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
        f.setStyleHint(QFont::Serif);
    } else if (isSymbol(name)) {
        // The text has already become Greek letters through labelShownText(), so it needs an
        // ordinary font that has them. The Symbol font itself is not asked for.
        f.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")});
        f.setStyleHint(QFont::Serif);
    } else if (key == QLatin1String("ALGERIAN")) {
        f.setFamilies({name, QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")});
        f.setStyleHint(QFont::Decorative);
        f.setCapitalization(QFont::AllUppercase);
        // Set before setBold() below, so this face is bold and in capitals whatever the label
        // says.
        bold = true;
    } else {
        // Any other name goes to Qt as it is, and Qt picks a substitute when the family is not
        // installed.
        f.setFamily(name);
    }
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

bool validFigureName(const QString& name, QString* err)
{
    auto refuse = [&](const QString& why) {
        if (err)
            *err = why;
        return false;
    };
    // The first test that fails gives the message, so a name such as "../a" is refused for its
    // leading point and not for its slash.
    if (name.trimmed().isEmpty())
        return refuse(QStringLiteral("Le nom de la figure est vide."));
    if (name.startsWith(QLatin1Char('.')))
        return refuse(QStringLiteral("Le nom de la figure ne peut pas commencer par un point."));
    // Refused anywhere in the name, so "a..b" fails as well.
    if (name.contains(QLatin1String("..")))
        return refuse(QStringLiteral("Le nom de la figure ne peut pas contenir « .. »."));
    for (QChar c : name) {
        // Both separators are refused on every platform, so a name is accepted or refused alike
        // wherever the program runs.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return refuse(QStringLiteral("Le nom de la figure doit être un nom simple, sans « %1 ».")
                             .arg(c));
        // Tabs and line breaks are below 32, so they are refused here too.
        if (c.unicode() < 32 || c.unicode() == 127)
            return refuse(QStringLiteral("Le nom de la figure contient un caractère de contrôle."));
    }
    return true;
}

} // namespace kal
