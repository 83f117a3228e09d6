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
    if (!std::isfinite(v))
        v = 0;
    if (v == 0) {
        out.append('0');
        return;
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (char* p = buf; p != r.ptr; ++p)
        out.append(*p == 'e' ? 'E' : *p);
}

void appendField(QByteArray& out, const PlotState& s, const PlotField& f)
{
    switch (f.type) {
    case FieldType::Double: appendNumber(out, f.value(s)); break;
    case FieldType::Single: appendNumber(out, float(f.value(s))); break;
    default: out.append(QByteArray::number(qlonglong(f.value(s)))); break;
    }
}

// A text on one line: Windows-1252 when it can be, UTF-8 otherwise.
QByteArray lineText(QString t)
{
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
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString t = utf8.decode(b);
    if (!utf8.hasError())
        return t;
    return decodeCp1252(b);
}

void lineEnd(QByteArray& out) { out.append("\r\n"); }

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : bytes_(bytes) {}

    bool ligne(QByteArray& l)
    {
        if (pos_ >= bytes_.size())
            return false;
        qsizetype fin = bytes_.indexOf('\n', pos_);
        if (fin < 0)
            fin = bytes_.size();
        l = bytes_.mid(pos_, fin - pos_);
        if (l.endsWith('\r'))
            l.chop(1);
        pos_ = fin + 1;
        ++numero_;
        return true;
    }
    int numero() const { return numero_; }
    bool fini() const { return pos_ >= bytes_.size(); }

private:
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
    int numero_ = 0;
};

// A number as an earlier version may have written it: "." or "," as the
// decimal point, blanks around.
std::optional<double> nombre(QByteArray t)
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
std::optional<bool> motBooleen(QByteArray t)
{
    t = t.trimmed().toLower();
    if (t == "true" || t == "vrai" || t == "#true#")
        return true;
    if (t == "false" || t == "faux" || t == "#false#")
        return false;
    return std::nullopt;
}

// A boolean as a word or as a number (-1 or 1 true, 0 false).
std::optional<bool> booleen(QByteArray t)
{
    if (const auto b = motBooleen(t))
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
double nombreDuBooleen(bool b, const PlotField* champ)
{
    if (!b)
        return 0;
    return champ && champ->type == FieldType::Flag ? 1 : -1;
}

// A value of lines 3 to 5 or of a row: a number, or a boolean written as the
// figure writes booleans (True/False and the other forms of line 1). Flags
// written as 0/1 and counts as integers are numbers already.
std::optional<double> fieldValue(const QByteArray& t, const PlotField* champ)
{
    if (const auto x = nombre(t))
        return x;
    if (const auto b = motBooleen(t))
        return nombreDuBooleen(*b, champ);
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

QList<QByteArray> valeurs(const QByteArray& l)
{
    QList<QByteArray> v;
    for (const QByteArray& p : l.simplified().split(' '))
        if (!p.isEmpty())
            v.append(p);
    return v;
}

QString ligneFausse(int n, const QString& pourquoi)
{
    return QStringLiteral("La figure n'est pas lisible : ligne %1, %2.").arg(n).arg(pourquoi);
}

} // namespace

bool Figure::operator==(const Figure& o) const
{
    if (settings.ModePlan != o.settings.ModePlan || settings.Rendering != o.settings.Rendering)
        return false;
    for (const PlotField& c : plotFields())
        if (c.figureLine && c.value(settings) != c.value(o.settings))
            return false;
    return FichierListe == o.FichierListe && window == o.window && rows == o.rows
           && labels == o.labels;
}

Figure figureOf(const PlotState& s, const QString& fichierListe, const FigureGeometry& fenetre,
                std::vector<FigureLabel> labels)
{
    Figure f;
    f.settings.setSpaceMode(!s.ModePlan);
    for (const PlotField& c : plotFields())
        if (c.figureLine)
            c.copy(s, f.settings);
    f.settings.Rendering = s.Rendering;
    f.FichierListe = fichierListe;
    f.window = fenetre;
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
        bool premier = true;
        const auto separe = [&] {
            if (!premier)
                out.append(' ');
            premier = false;
        };
        if (n == CountsLine) {
            separe();
            out.append(QByteArray::number(qsizetype(f.rows.size())));
            separe();
            out.append(QByteArray::number(qsizetype(f.labels.size())));
        }
        for (const PlotField* c : figureFileLine(n)) {
            separe();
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
        for (size_t k = MemCol::First; k <= MemCol::Last; ++k) {
            if (memColumnKept(k))
                appendNumber(out, r[k]);
            lineEnd(out);
        }
    }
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
        out.append(lineText(l.texte));
        lineEnd(out);
        appendNumber(out, l.left);
        lineEnd(out);
        appendNumber(out, l.top);
        lineEnd(out);
    }
    if (f.settings.Rendering != SurfaceRendering::WireFrame) {
        out.append(QByteArray::number(int(f.settings.Rendering)));
        lineEnd(out);
    }
    return out;
}

std::optional<Figure> figureFromText(const QByteArray& bytes, QString* err)
{
    auto refus = [&](int n, const QString& pourquoi) -> std::optional<Figure> {
        if (err)
            *err = ligneFausse(n, pourquoi);
        return std::nullopt;
    };
    Reader in(bytes);
    QByteArray l;
    Figure f;

    if (!in.ligne(l))
        return refus(1, QStringLiteral("le fichier est vide"));
    const auto plan = booleen(l);
    if (!plan)
        return refus(1, QStringLiteral("le mode (True ou False) est attendu"));
    f.settings.setSpaceMode(!*plan);

    if (!in.ligne(l))
        return refus(2, QStringLiteral("le nom de la liste manque"));
    f.FichierListe = textOf(l).trimmed();

    // Lines 3 to 5 through the table of fields: each value is checked against
    // the range of its field and kept as the field keeps it. Line 5 starts
    // with the counts.
    double nbRangs = 0, nbLabels = 0;
    for (int n = FirstFieldsLine; n <= LastFieldsLine; ++n) {
        if (!in.ligne(l))
            return refus(n, QStringLiteral("la ligne manque"));
        const QList<QByteArray> v = valeurs(l);
        const std::vector<const PlotField*> champs = figureFileLine(n);
        const qsizetype comptes = countsOnLine(n);
        const qsizetype attendues = comptes + qsizetype(champs.size());
        if (v.size() != attendues)
            return refus(n, QStringLiteral("%1 valeurs sont attendues").arg(attendues));
        if (comptes) {
            const auto r = nombre(v[0]), nl = nombre(v[1]);
            if (!r || *r < 0 || *r > FigureMaxRows || *r != std::floor(*r))
                return refus(n, QStringLiteral("le nombre de fonctions n'est pas lisible"));
            if (!nl || *nl < 0 || *nl > FigureMaxLabels || *nl != std::floor(*nl))
                return refus(n, QStringLiteral("le nombre de labels n'est pas lisible"));
            nbRangs = *r;
            nbLabels = *nl;
        }
        // A value its field cannot hold is named; the fields after the
        // counts are named together.
        QStringList noms;
        for (const PlotField* c : champs)
            noms << QLatin1String(c->name);
        for (size_t i = 0; i < champs.size(); ++i) {
            const auto x = fieldValue(v[comptes + qsizetype(i)], champs[i]);
            if (!x || !champs[i]->set(f.settings, *x)) {
                const QString nom =
                    comptes ? noms.join(QStringLiteral(" ou ")) : noms[qsizetype(i)];
                return refus(n, QStringLiteral("%1 n'est pas lisible").arg(nom));
            }
        }
    }
    // Each row takes 32 lines and each label 9: a count the file cannot hold
    // is refused before anything is read.
    const double lignes = 6 + 32 * nbRangs + 9 * nbLabels;
    if (lignes > double(bytes.size()) + 1)
        return refus(CountsLine, QStringLiteral("le fichier est plus court que ses comptes"));
    f.rows.resize(size_t(nbRangs));
    f.labels.resize(size_t(nbLabels));

    if (!in.ligne(l))
        return refus(6, QStringLiteral("la ligne manque"));
    {
        const QList<QByteArray> v = valeurs(l);
        if (v.size() != 4)
            return refus(6, QStringLiteral("4 valeurs sont attendues"));
        const auto g = nombre(v[0]), h = nombre(v[1]), w = nombre(v[2]), ht = nombre(v[3]);
        if (!g || !h || !w || !ht || !std::isfinite(*g) || !std::isfinite(*h) ||
            !std::isfinite(*w) || *ht < std::numeric_limits<std::int16_t>::min() ||
            *ht > std::numeric_limits<std::int16_t>::max())
            return refus(6, QStringLiteral("la position de la fenêtre n'est pas lisible"));
        f.window = {*g, *h, *w, std::int16_t(std::lround(*ht))};
    }

    std::array<const PlotField*, MemColumnCount> colonnes{};
    for (size_t k = MemCol::First; k <= MemCol::Last; ++k)
        colonnes[k] = fieldOfColumn(k);
    for (MemRow& r : f.rows) {
        r = MemRow{};
        for (size_t k = MemCol::First; k <= MemCol::Last; ++k) {
            if (!in.ligne(l))
                return refus(in.numero() + 1, QStringLiteral("le fichier s'arrête avant la fin des courbes"));
            if (l.trimmed().isEmpty())
                continue;
            // The record number is a number; any other column may hold a
            // boolean (the loop order's and the moiré's are written so).
            const auto x = k == MemCol::Number ? nombre(l) : fieldValue(l, colonnes[k]);
            if (!x || !std::isfinite(*x))
                return refus(in.numero(), QStringLiteral("un nombre est attendu"));
            r[k] = *x;
        }
        const double num = r[MemCol::Number];
        if (num < 1 || num != std::floor(num) || num > MaxRecords)
            return refus(in.numero() - 31, QStringLiteral("le numéro de fiche n'est pas lisible"));
    }

    for (FigureLabel& lab : f.labels) {
        auto lire = [&](QByteArray& x) -> bool { return in.ligne(x); };
        QByteArray p[9];
        for (QByteArray& x : p)
            if (!lire(x))
                return refus(in.numero() + 1, QStringLiteral("le fichier s'arrête avant la fin des labels"));
        const int premiere = in.numero() - 8;
        lab.font = textOf(p[0]).trimmed();
        const auto taille = nombre(p[1]);
        if (!taille || !std::isfinite(*taille) || *taille < 0 || *taille > 1000)
            return refus(premiere + 1, QStringLiteral("la taille du label n'est pas lisible"));
        lab.size = *taille;
        const auto gras = booleen(p[2]), ital = booleen(p[3]), soul = booleen(p[4]);
        if (!gras)
            return refus(premiere + 2, QStringLiteral("True ou False est attendu"));
        if (!ital)
            return refus(premiere + 3, QStringLiteral("True ou False est attendu"));
        if (!soul)
            return refus(premiere + 4, QStringLiteral("True ou False est attendu"));
        lab.bold = *gras;
        lab.italic = *ital;
        lab.underline = *soul;
        const auto c = nombre(p[5]);
        if (!c || *c < 0 || *c > 16777215)
            return refus(premiere + 5, QStringLiteral("la couleur du label n'est pas lisible"));
        lab.colour = Colour(std::lround(*c));
        lab.texte = textOf(p[6]);
        const auto x = nombre(p[7]), y = nombre(p[8]);
        if (!x || !std::isfinite(*x))
            return refus(premiere + 7, QStringLiteral("la position du label n'est pas lisible"));
        if (!y || !std::isfinite(*y))
            return refus(premiere + 8, QStringLiteral("la position du label n'est pas lisible"));
        lab.left = *x;
        lab.top = *y;
    }
    // The surface rendering, when the figure has the line; any other value
    // leaves the wire frame.
    if (in.ligne(l)) {
        const auto r = nombre(l);
        if (r && (*r == 1 || *r == 2))
            f.settings.Rendering = SurfaceRendering(int(*r));
    }
    return f;
}

QString symbolToGreek(const QString& texte)
{
    // The letters of the Symbol font on the keys A..Z and a..z.
    static const char16_t Majuscules[] = u"ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ";
    static const char16_t Minuscules[] = u"αβχδεφγηιϕκλμνοπθρστυϖωξψζ";
    QString out = texte;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            c = QChar(Majuscules[u - 'A']);
        else if (u >= 'a' && u <= 'z')
            c = QChar(Minuscules[u - 'a']);
    }
    return out;
}

namespace {

bool isSymbol(const QString& fontName)
{
    return fontName.trimmed().compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString labelShownText(const QString& fontName, const QString& text)
{
    return isSymbol(fontName) ? symbolToGreek(text) : text;
}

bool isLabelFontName(const QString& fontName)
{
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
        f.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")});
        f.setStyleHint(QFont::Serif);
    } else if (key == QLatin1String("ALGERIAN")) {
        f.setFamilies({name, QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")});
        f.setStyleHint(QFont::Decorative);
        f.setCapitalization(QFont::AllUppercase);
        bold = true;
    } else {
        f.setFamily(name);
    }
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

bool validFigureName(const QString& name, QString* err)
{
    auto refus = [&](const QString& pourquoi) {
        if (err)
            *err = pourquoi;
        return false;
    };
    if (name.trimmed().isEmpty())
        return refus(QStringLiteral("Le nom de la figure est vide."));
    if (name.startsWith(QLatin1Char('.')))
        return refus(QStringLiteral("Le nom de la figure ne peut pas commencer par un point."));
    if (name.contains(QLatin1String("..")))
        return refus(QStringLiteral("Le nom de la figure ne peut pas contenir « .. »."));
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return refus(QStringLiteral("Le nom de la figure doit être un nom simple, sans « %1 ».")
                             .arg(c));
        if (c.unicode() < 32 || c.unicode() == 127)
            return refus(QStringLiteral("Le nom de la figure contient un caractère de contrôle."));
    }
    return true;
}

} // namespace kal
