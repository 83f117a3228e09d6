/*
 * Lays the view options of the command line over a plot state and reads the curve colours. One
 * table, values_, ties each option that carries numbers to the plot fields it fills: all() offers
 * its options to the parser and apply() walks it after parsing. Colours go into a vector given by
 * the caller instead. A value that cannot be read is reported through error() and ends the reading
 * with false, while what was stored before it stays.
 */
#include "cli/options.h"

#include "cli/common.h"
#include "plot/plotfields.h"

#include <QRegularExpression>

namespace cli {

ViewOptions::ViewOptions()
    : orthonormal_(switchOption("orthonorme", "repère orthonormé")),
      background_(valueOption("fond", "fond blanc (axes noirs) ou noir", "blanc|noir")),
      noAxes_(switchOption("sans-axes", "sans les axes")),
      colour_(valueOption("couleur", "couleur d'une définition, dans l'ordre", "NOM|R,G,B"))
{
    // apply() fills the fields in the order of these entries, and the names of an entry must
    // follow the order of the values in its text.
    values_.push_back({valueOption("x", "bornes de x", "MIN:MAX"), {"Xmin", "Xmax"}});
    values_.push_back({valueOption("y", "bornes de y", "MIN:MAX"), {"Ymin", "Ymax"}});
    values_.push_back({valueOption("z", "bornes de z", "MIN:MAX"), {"Zmin", "Zmax"}});
    values_.push_back({valueOption("t", "bornes et pas de t", "MIN:MAX:PAS"),
                       {"Tmin", "Tmax", "PasT"}});
    values_.push_back({valueOption("a", "bornes et pas de a", "MIN:MAX:PAS"),
                       {"Amin", "Amax", "PasA"}});
    // The count in z is left out in the plane, which does not use it.
    values_.push_back({valueOption("n", "nombres de calculs en x, y et z", "NX,NY,NZ"),
                       {"NbrCalX", "NbrCalY", "NbrCalZ"}, 1});
    values_.push_back({valueOption("oeil", "position de l'œil", "X,Y,Z"),
                       {"Xviseur", "Yviseur", "Zviseur"}});
    values_.push_back({valueOption("direction", "direction de la vue", "X,Y,Z"),
                       {"Xdirection", "Ydirection", "Zdirection"}});
}

// anySet() goes through this list too, so an option left out here would be neither parsed nor
// noticed.
QList<QCommandLineOption> ViewOptions::all() const
{
    QList<QCommandLineOption> out;
    for (const Fields& f : values_)
        out << f.option;
    out << orthonormal_ << background_ << noAxes_ << colour_;
    return out;
}

bool ViewOptions::anySet(const QCommandLineParser& p) const
{
    for (const QCommandLineOption& o : all())
        if (p.isSet(o))
            return true;
    return false;
}

QStringList splitValues(const QString& text)
{
    static const QRegularExpression strong(QStringLiteral("[:;]"));
    // With "-1,5:2" the comma stays inside the number and the parts are "-1,5" and "2". Empty
    // parts are kept, so "1:" still counts as two.
    if (text.contains(strong))
        return text.split(strong);
    return text.split(QLatin1Char(','));
}

bool ViewOptions::apply(const QCommandLineParser& p, kal::PlotState& s) const
{
    for (const Fields& f : values_) {
        if (!p.isSet(f.option))
            continue;
        const QString name = QStringLiteral("--") + f.option.names().first();
        const QString text = p.value(f.option);
        const QStringList parts = splitValues(text);
        const int most = int(f.fields.size());
        // For --n this allows 2 or 3 values: "50,40" sets the counts in x and y and leaves NbrCalZ
        // as it was, as the loop below runs over the parts given.
        const int least = most - f.optional;
        if (parts.size() < least || parts.size() > most) {
            error(QStringLiteral("%1 illisible : « %2 » (%3 attendu)")
                      .arg(name, text, f.option.valueName()));
            return false;
        }
        for (int i = 0; i < parts.size(); ++i) {
            // The names in the table must be ones plotField knows, since its result is
            // dereferenced at once.
            const kal::PlotField* field = kal::plotField(f.fields[std::size_t(i)]);
            const kal::FieldReading r = kal::readFieldText(*field, s, parts[i].trimmed());
            if (!r.value) {
                error(QStringLiteral("%1 : %2 illisible : « %3 » : %4")
                          .arg(name, QLatin1String(field->name), parts[i], r.refusal));
                return false;
            }
            // Set at once, so the next part is read from a state that already holds this one.
            field->set(s, *r.value);
        }
    }
    if (p.isSet(orthonormal_))
        s.RepereOrthonorme = 1;
    if (p.isSet(noAxes_))
        s.AxesVisibles = 0;
    if (p.isSet(background_)) {
        const QString v = p.value(background_).trimmed().toLower();
        if (v == QLatin1String("blanc")) {
            s.FondBlanc = 1;
        } else if (v == QLatin1String("noir")) {
            s.FondBlanc = 0;
        } else {
            error(QStringLiteral("--fond illisible : « %1 » (blanc ou noir)").arg(p.value(background_)));
            return false;
        }
    }
    return true;
}

namespace {

std::optional<kal::Colour> readColour(const QString& text)
{
    const QString t = text.trimmed().toLower();
    for (const kal::NamedColour& n : kal::NamedColours)
        if (t == QLatin1String(n.name))
            return n.colour;
    const QStringList parts = splitValues(t);
    if (parts.size() != 3)
        return std::nullopt;
    kal::Colour c = 0;
    int shift = 0;
    // The first number goes to the lowest byte: "255,128,0" gives 255 + 128 * 256 + 0 = 33023.
    for (const QString& part : parts) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (!ok || v < 0 || v > 255)
            return std::nullopt;
        c += v << shift;
        shift += 8;
    }
    return c;
}

} // namespace

bool ViewOptions::colours(const QCommandLineParser& p, std::vector<kal::Colour>* out) const
{
    // values() gives each --couleur in the order typed, where value() would give only the last.
    // out is added to, not cleared.
    for (const QString& v : p.values(colour_)) {
        const auto c = readColour(v);
        if (!c) {
            error(QStringLiteral("--couleur illisible : « %1 » (noir, rouge, vert, bleu, jaune, "
                                 "blanc, ou R,G,B de 0 à 255)")
                      .arg(v));
            return false;
        }
        out->push_back(*c);
    }
    return true;
}

} // namespace cli
