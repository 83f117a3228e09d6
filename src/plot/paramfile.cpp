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
        appendNumber(out, float(v), 7);
        break;
    case FieldType::Boolean:
        out.append(v != 0 ? "#TRUE#" : "#FALSE#");
        break;
    default:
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
    auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
    while (!t.empty() && blanc(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && blanc(t.back()))
        t.remove_suffix(1);
    return t;
}

enum class NumberRead { Ok, Blank, NotANumber, OutOfRange };

// A number as earlier versions wrote it as well (.05, -.5, 1E-05, 1.5E+20):
// the file mode of the number reader, in the field's own precision.
template <typename T>
NumberRead litNombre(std::string_view texte, T& v)
{
    switch (readDecimal(texte, v)) {
    case DecimalStatus::Ok: return NumberRead::Ok;
    case DecimalStatus::Empty: return NumberRead::Blank;
    case DecimalStatus::TooLarge: return NumberRead::OutOfRange;
    case DecimalStatus::NotNumber: break;
    }
    return NumberRead::NotANumber;
}

// A 16-bit integer; a fractional value is rounded to the nearest (half to even).
NumberRead litEntier16(std::string_view texte, std::int16_t& v)
{
    double d = 0;
    const NumberRead l = litNombre(texte, d);
    if (l != NumberRead::Ok)
        return l;
    d = std::nearbyint(d);
    if (d < std::numeric_limits<std::int16_t>::min() || d > std::numeric_limits<std::int16_t>::max())
        return NumberRead::OutOfRange;
    v = static_cast<std::int16_t>(d);
    return NumberRead::Ok;
}

QString montre(std::string_view t)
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

QString probleme(int ligne, const char* nom, std::string_view texte, NumberRead l, bool drapeau)
{
    const QString n = QString::fromLatin1(nom);
    switch (l) {
    case NumberRead::Blank:
        return QStringLiteral("Paramètres, ligne %1 : la valeur de %2 est vide ; %2 garde sa "
                              "valeur.")
            .arg(ligne)
            .arg(n);
    case NumberRead::NotANumber:
        return QStringLiteral("Paramètres, ligne %1 : « %3 » n'est pas un nombre ; %2 garde sa "
                              "valeur.")
            .arg(ligne)
            .arg(n, montre(texte));
    case NumberRead::OutOfRange:
        if (drapeau)
            return QStringLiteral("Paramètres, ligne %1 : %2 vaut 0 ou 1, pas « %3 » ; %2 garde "
                                  "sa valeur.")
                .arg(ligne)
                .arg(n, montre(texte));
        return QStringLiteral("Paramètres, ligne %1 : « %3 » est hors des valeurs possibles pour "
                              "%2 ; %2 garde sa valeur.")
            .arg(ligne)
            .arg(n, montre(texte));
    case NumberRead::Ok:
        break;
    }
    return {};
}

NumberRead litChamp(std::string_view texte, PlotState& s, const PlotField& f)
{
    switch (f.type) {
    case FieldType::Double:
        return litNombre(texte, s.*std::get<double PlotState::*>(f.member));
    case FieldType::Single:
        return litNombre(texte, s.*std::get<float PlotState::*>(f.member));
    case FieldType::Int16:
        return litEntier16(texte, s.*std::get<std::int16_t PlotState::*>(f.member));
    case FieldType::Flag: {
        // A drawing flag: 0 or 1 and nothing else (not 0.4, not -1).
        double v = 0;
        const NumberRead l = litNombre(texte, v);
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

std::vector<std::string_view> splitFields(std::string_view ligne)
{
    std::vector<std::string_view> out;
    size_t debut = 0;
    for (;;) {
        const size_t virgule = ligne.find(',', debut);
        if (virgule == std::string_view::npos) {
            out.push_back(trimmed(ligne.substr(debut)));
            return out;
        }
        out.push_back(trimmed(ligne.substr(debut, virgule - debut)));
        debut = virgule + 1;
    }
}

QString listeNoms(const std::vector<const PlotField*>& champs)
{
    QStringList noms;
    for (const PlotField* f : champs)
        noms << QString::fromLatin1(f->name);
    return noms.join(QStringLiteral(", "));
}

std::vector<const PlotField*> readBackOfLine(int numero)
{
    std::vector<const PlotField*> out;
    for (const PlotField* f : paramFileLine(numero))
        if (f->readBack)
            out.push_back(f);
    return out;
}

constexpr int LineCount = 6;

} // namespace

QByteArray parametersToText(const PlotState& s)
{
    QByteArray out;
    for (int numero = 1; numero <= LineCount; ++numero) {
        bool premier = true;
        for (const PlotField* f : paramFileLine(numero)) {
            if (!premier)
                out.append(',');
            premier = false;
            appendField(out, s, *f);
        }
        out.append("\r\n");
    }
    return out;
}

bool parametersFromText(const QByteArray& text, PlotState& s, QStringList* problems)
{
    QStringList found;
    std::string_view reste(text.constData(), static_cast<size_t>(text.size()));
    if (reste.substr(0, 3) == "\xEF\xBB\xBF")
        reste.remove_prefix(3);

    // The first six lines, ended by CR LF, LF or CR alone.
    std::vector<std::string_view> lignes;
    while (lignes.size() < 6 && !reste.empty()) {
        const size_t fin = reste.find_first_of("\r\n");
        if (fin == std::string_view::npos) {
            lignes.push_back(reste);
            break;
        }
        lignes.push_back(reste.substr(0, fin));
        size_t saut = 1;
        if (reste[fin] == '\r' && fin + 1 < reste.size() && reste[fin + 1] == '\n')
            saut = 2;
        reste.remove_prefix(fin + saut);
    }

    // Every value of lines 1 to 5; of line 6 only the pause (OrdreBoucles and
    // Moirure stay as they are).
    for (int numero = 1; numero <= LineCount; ++numero) {
        const std::vector<const PlotField*> champs = paramFileLine(numero);
        if (static_cast<int>(lignes.size()) < numero) {
            const auto lus = readBackOfLine(numero);
            found << (lus.size() == 1
                          ? QStringLiteral("Paramètres : la ligne %1 manque ; %2 garde sa valeur.")
                          : QStringLiteral("Paramètres : la ligne %1 manque ; %2 gardent leur "
                                           "valeur."))
                         .arg(numero)
                         .arg(listeNoms(lus));
            continue;
        }
        const auto valeurs = splitFields(lignes[std::size_t(numero - 1)]);
        for (std::size_t i = 0; i < champs.size(); ++i) {
            const PlotField& f = *champs[i];
            if (!f.readBack)
                continue;
            if (i >= valeurs.size()) {
                found << QStringLiteral("Paramètres, ligne %1 : la valeur de %2 manque ; %2 garde "
                                        "sa valeur.")
                             .arg(numero)
                             .arg(QString::fromLatin1(f.name));
                continue;
            }
            const NumberRead r = litChamp(valeurs[i], s, f);
            if (r != NumberRead::Ok)
                found << probleme(numero, f.name, valeurs[i], r, f.type == FieldType::Flag);
        }
    }

    if (problems)
        *problems << found;
    return found.isEmpty();
}

bool ecritParametres(const PlotState& s, const QString& path, QString* err)
{
    AtomicWriter f(path);
    if (f.open())
        f.write(parametersToText(s));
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

bool readParameters(PlotState& s, const QString& path, QStringList* problems)
{
    const QString nom = QDir::toNativeSeparators(path);
    if (!QFileInfo::exists(path)) {
        if (problems)
            *problems << QStringLiteral("Le fichier des paramètres %1 est introuvable : les "
                                        "paramètres en mémoire sont gardés.")
                             .arg(nom);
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

QString shortestText(const PlotField& f, double v)
{
    if (!std::isfinite(v) || (f.type != FieldType::Double && f.type != FieldType::Single))
        return parameterText(f, v);
    if (v == 0)
        return QStringLiteral("0");
    char buf[64];
    const auto r = f.type == FieldType::Double
                       ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general)
                       : std::to_chars(buf, buf + sizeof buf, float(v), std::chars_format::general);
    QString out;
    for (char* p = buf; p != r.ptr; ++p)
        out.append(QLatin1Char(*p == 'e' ? 'E' : *p));
    return out;
}

QString parameterText(const PlotField& f, double v)
{
    QByteArray out;
    appendValue(out, f, v);
    return QString::fromLatin1(out);
}

} // namespace kal
