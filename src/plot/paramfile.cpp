#include "plot/paramfile.h"

#include "definitions/safefile.h"
#include "plot/plotstate.h"

#include <QDir>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kal {

namespace {

// Most of a parameters file that is ever looked at: six short lines fit many
// times over; anything beyond is not read at all.
constexpr qint64 TailleMaxLue = 64 * 1024;

using Champ = std::variant<double PlotState::*, float PlotState::*, Flag PlotState::*>;

struct Valeur {
    const char* nom;
    Champ champ;
};

// Lines 1 to 5, in the order of the file. Every value is read back.
const Valeur Ligne1[] = {{"Xmin", &PlotState::Xmin}, {"Xmax", &PlotState::Xmax},
                         {"Ymin", &PlotState::Ymin}, {"Ymax", &PlotState::Ymax},
                         {"Zmin", &PlotState::Zmin}, {"Zmax", &PlotState::Zmax}};
const Valeur Ligne2[] = {{"Tmin", &PlotState::Tmin}, {"Tmax", &PlotState::Tmax},
                         {"PasT", &PlotState::PasT}, {"Amin", &PlotState::Amin},
                         {"Amax", &PlotState::Amax}, {"PasA", &PlotState::PasA}};
const Valeur Ligne3[] = {{"NbrCalX", &PlotState::NbrCalX}, {"NbrCalY", &PlotState::NbrCalY},
                         {"NbrCalZ", &PlotState::NbrCalZ}, {"Xviseur", &PlotState::Xviseur},
                         {"Yviseur", &PlotState::Yviseur}, {"Zviseur", &PlotState::Zviseur}};
const Valeur Ligne4[] = {{"PasRota", &PlotState::PasRota},
                         {"Xdirection", &PlotState::Xdirection},
                         {"Ydirection", &PlotState::Ydirection},
                         {"Zdirection", &PlotState::Zdirection},
                         {"Rotadir", &PlotState::Rotadir},
                         {"RepereOrthonorme", &PlotState::RepereOrthonorme},
                         {"TraceContinu", &PlotState::TraceContinu},
                         {"SegmentTangent", &PlotState::SegmentTangent}};
const Valeur Ligne5[] = {{"ProjXOy", &PlotState::ProjXOy},   {"ProjXOz", &PlotState::ProjXOz},
                         {"ProjYOz", &PlotState::ProjYOz},   {"ProjOx", &PlotState::ProjOx},
                         {"ProjOy", &PlotState::ProjOy},     {"ProjOz", &PlotState::ProjOz},
                         {"AxesVisibles", &PlotState::AxesVisibles},
                         {"AvecRayon", &PlotState::AvecRayon},
                         {"FondBlanc", &PlotState::FondBlanc}};

struct Ligne {
    const Valeur* valeurs;
    int nombre;
};
const Ligne Lignes[5] = {{Ligne1, 6}, {Ligne2, 6}, {Ligne3, 6}, {Ligne4, 8}, {Ligne5, 9}};

// Numbers are written in the C locale whatever the user's: "." decimals, no
// grouping, a leading zero before the point. At most `digits` significant
// digits (15 for doubles, 7 for singles), trailing zeros dropped, integers
// without a point (10, not 10.0). Magnitudes of 1E+15 (1E+07 for singles) and
// more, or below 1E-04, are written in exponent form: mantissa, "E", sign and
// at least two digits (1E-05, 1.5E+20). A value that is not a number (NaN,
// infinite) holds nothing that can be written: its field is left empty.
template <typename T>
void ajouteNombre(QByteArray& out, T v, int digits)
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

void ajouteChamp(QByteArray& out, const PlotState& s, const Champ& c)
{
    if (auto d = std::get_if<double PlotState::*>(&c))
        ajouteNombre(out, s.**d, 15);
    else if (auto f = std::get_if<float PlotState::*>(&c))
        ajouteNombre(out, s.**f, 7);
    else
        out.append(QByteArray::number(s.*std::get<Flag PlotState::*>(c)));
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

// A number as earlier versions wrote it as well: optional sign, digits with an
// optional point (the leading zero may be missing: .05, -.5), an optional
// exponent (1E-05, 1.5E+20). Returns the text in the form from_chars reads
// ("-0.5"), or nothing when it is not such a number.
std::optional<std::string> normalise(std::string_view t)
{
    std::string out;
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-')
            out += '-';
        ++i;
    }
    size_t chiffres = 0;
    std::string mantisse;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        mantisse += t[i++];
        ++chiffres;
    }
    if (i < t.size() && t[i] == '.') {
        mantisse += t[i++];
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            mantisse += t[i++];
            ++chiffres;
        }
    }
    if (chiffres == 0)
        return std::nullopt;
    if (mantisse.front() == '.')
        mantisse.insert(mantisse.begin(), '0');
    if (mantisse.back() == '.')
        mantisse.pop_back();
    out += mantisse;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        out += 'e';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            out += t[i++];
        size_t exp = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            out += t[i++];
            ++exp;
        }
        if (exp == 0)
            return std::nullopt;
    }
    if (i != t.size())
        return std::nullopt;
    return out;
}

enum class Lecture { Ok, Vide, PasNombre, HorsLimites };

template <typename T>
Lecture litNombre(std::string_view texte, T& v)
{
    if (texte.empty())
        return Lecture::Vide;
    const auto n = normalise(texte);
    if (!n)
        return Lecture::PasNombre;
    T lu{};
    const auto r = std::from_chars(n->data(), n->data() + n->size(), lu, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(lu))
        return Lecture::HorsLimites;
    if (r.ec != std::errc() || r.ptr != n->data() + n->size())
        return Lecture::PasNombre;
    v = lu;
    return Lecture::Ok;
}

// A 16-bit integer; a fractional value is rounded to the nearest (half to even).
Lecture litEntier16(std::string_view texte, std::int16_t& v)
{
    double d = 0;
    const Lecture l = litNombre(texte, d);
    if (l != Lecture::Ok)
        return l;
    d = std::nearbyint(d);
    if (d < std::numeric_limits<std::int16_t>::min() || d > std::numeric_limits<std::int16_t>::max())
        return Lecture::HorsLimites;
    v = static_cast<std::int16_t>(d);
    return Lecture::Ok;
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

QString probleme(int ligne, const char* nom, std::string_view texte, Lecture l, bool drapeau)
{
    const QString n = QString::fromLatin1(nom);
    switch (l) {
    case Lecture::Vide:
        return QStringLiteral("Paramètres, ligne %1 : la valeur de %2 est vide ; %2 garde sa "
                              "valeur.")
            .arg(ligne)
            .arg(n);
    case Lecture::PasNombre:
        return QStringLiteral("Paramètres, ligne %1 : « %3 » n'est pas un nombre ; %2 garde sa "
                              "valeur.")
            .arg(ligne)
            .arg(n, montre(texte));
    case Lecture::HorsLimites:
        if (drapeau)
            return QStringLiteral("Paramètres, ligne %1 : %2 vaut 0 ou 1, pas « %3 » ; %2 garde "
                                  "sa valeur.")
                .arg(ligne)
                .arg(n, montre(texte));
        return QStringLiteral("Paramètres, ligne %1 : « %3 » est hors des valeurs possibles pour "
                              "%2 ; %2 garde sa valeur.")
            .arg(ligne)
            .arg(n, montre(texte));
    case Lecture::Ok:
        break;
    }
    return {};
}

Lecture litChamp(std::string_view texte, PlotState& s, const Champ& c)
{
    if (auto d = std::get_if<double PlotState::*>(&c))
        return litNombre(texte, s.**d);
    if (auto f = std::get_if<float PlotState::*>(&c))
        return litNombre(texte, s.**f);
    // A drawing flag: 0 or 1 and nothing else (not 0.4, not -1).
    double v = 0;
    const Lecture l = litNombre(texte, v);
    if (l != Lecture::Ok)
        return l;
    if (v != 0 && v != 1)
        return Lecture::HorsLimites;
    s.*std::get<Flag PlotState::*>(c) = static_cast<Flag>(v);
    return Lecture::Ok;
}

std::vector<std::string_view> decoupe(std::string_view ligne)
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

QString listeNoms(const Ligne& l)
{
    QStringList noms;
    for (int i = 0; i < l.nombre; ++i)
        noms << QString::fromLatin1(l.valeurs[i].nom);
    return noms.join(QStringLiteral(", "));
}

} // namespace

QByteArray parametersToText(const PlotState& s)
{
    QByteArray out;
    for (const Ligne& l : Lignes) {
        for (int i = 0; i < l.nombre; ++i) {
            if (i)
                out.append(',');
            ajouteChamp(out, s, l.valeurs[i].champ);
        }
        out.append("\r\n");
    }
    out.append(QByteArray::number(s.Pause));
    out.append(',');
    out.append(QByteArray::number(s.OrdreBoucles));
    out.append(',');
    out.append(s.Moirure ? "#TRUE#" : "#FALSE#");
    out.append("\r\n");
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

    for (int numero = 1; numero <= 5; ++numero) {
        const Ligne& l = Lignes[numero - 1];
        if (static_cast<int>(lignes.size()) < numero) {
            found << QStringLiteral("Paramètres : la ligne %1 manque ; %2 gardent leur valeur.")
                         .arg(numero)
                         .arg(listeNoms(l));
            continue;
        }
        const auto valeurs = decoupe(lignes[numero - 1]);
        for (int i = 0; i < l.nombre; ++i) {
            const Valeur& v = l.valeurs[i];
            if (i >= static_cast<int>(valeurs.size())) {
                found << QStringLiteral("Paramètres, ligne %1 : la valeur de %2 manque ; %2 garde "
                                        "sa valeur.")
                             .arg(numero)
                             .arg(QString::fromLatin1(v.nom));
                continue;
            }
            const Lecture r = litChamp(valeurs[i], s, v.champ);
            if (r != Lecture::Ok)
                found << probleme(numero, v.nom, valeurs[i], r,
                                  std::holds_alternative<Flag PlotState::*>(v.champ));
        }
    }

    // Line 6: only the pause is read; OrdreBoucles and Moirure stay as they are.
    if (lignes.size() < 6) {
        found << QStringLiteral("Paramètres : la ligne 6 manque ; Pause garde sa valeur.");
    } else {
        const auto valeurs = decoupe(lignes[5]);
        const Lecture r = litEntier16(valeurs.front(), s.Pause);
        if (r != Lecture::Ok)
            found << probleme(6, "Pause", valeurs.front(), r, false);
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
            *err = QStringLiteral("Le fichier des paramètres %1 n'a pas pu être écrit : %2.")
                       .arg(QDir::toNativeSeparators(path), f.reason());
        return false;
    }
    return true;
}

bool lisParametres(PlotState& s, const QString& path, QStringList* problems)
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
    const auto text = readRegularFile(path, TailleMaxLue, &why);
    if (!text) {
        if (problems)
            *problems << why + QStringLiteral(" Les paramètres en mémoire sont gardés.");
        return false;
    }
    return parametersFromText(*text, s, problems);
}

} // namespace kal
