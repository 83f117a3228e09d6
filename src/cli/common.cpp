/*
 * Gives the commands their common ground: UTF-8 output, error messages, the usage text, the
 * version and option parsing. Errors and usage go to stderr, the version to stdout. parseOptions
 * returns true only when the arguments parsed and no help was asked; otherwise it has printed what
 * was needed and set *exitCode, and its caller has only to return that code. usage itself returns
 * ExitError, so asking for help ends with the same code as a mistake.
 */
#include "cli/common.h"

#include "cli/tour.h"

#include "definitions/kinds.h"
#include "kalimbre_version.h"

#include <QtGlobal>

namespace cli {

// The length written is that of the encoded bytes, not of the QString: "é" is one character but
// two bytes, and the shorter count would cut the text.
void writeUtf8(std::FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out);
}

// Adds the tool's name in front and the line end, so callers pass neither. In a text of several
// lines only the first carries the name.
void error(const QString& text)
{
    writeUtf8(stderr, QStringLiteral("kalimbre-cli : ") + text + QLatin1Char('\n'));
}

namespace {

// The kinds a script names, one a line with the caption of the dialog's
// menu item and the fields it takes.
QString kindUsageLines()
{
    QString lines;
    for (const kal::KindName& n : kal::kindNames()) {
        const kal::KindFacts& k = *n.kind;
        QString fields;
        switch (n.mode) {
        case kal::NamedMode::Plane:
            fields = QStringLiteral("%1 champ(s), dans le plan").arg(k.fieldCount(false));
            break;
        case kal::NamedMode::Space:
            fields = QStringLiteral("%1 champ(s), dans l'espace").arg(k.fieldCount(true));
            break;
        case kal::NamedMode::Either:
            // One count is enough when both modes take as many fields; otherwise 3 in space and 2
            // in the plane give "3 champs (2 dans le plan)".
            fields = k.fieldCount(true) == k.fieldCount(false)
                         ? QStringLiteral("%1 champ(s)").arg(k.fieldCount(true))
                         : QStringLiteral("%1 champs (%2 dans le plan)")
                               .arg(k.fieldCount(true))
                               .arg(k.fieldCount(false));
            break;
        }
        // Names are padded to 10 characters to line up the captions; a longer one is not cut and
        // pushes its caption right. The three texts go in through one arg call, so a "%1" inside a
        // caption would not be replaced.
        lines += QStringLiteral("      %1 %2 ; %3\n")
                     .arg(n.name.leftJustified(10), n.caption().simplified(), fields);
    }
    return lines;
}

} // namespace

// The kinds and the tour's lines are built at run time and set between the fixed parts, so a kind
// added to kindNames appears here without an edit.
int usage()
{
    writeUtf8(stderr, QStringLiteral(
        "Utilisation :\n"
        "  kalimbre-cli eval [--vars 1|2|3] FORMULE [NOM=VALEUR ...]\n"
        "      calcule la formule et affiche sa valeur (17 chiffres significatifs).\n"
        "      Une variable (par défaut) : x=, t= ou a= ; deux : a= (ou x=) et t= (ou y=) ;\n"
        "      trois : x=, y= et z=. Une valeur non donnée vaut 0 ; le point est le\n"
        "      séparateur décimal.\n"
        "  kalimbre-cli list FICHIER.lsu\n"
        "      affiche les lignes de la liste des définitions, le titre en premier.\n"
        "  kalimbre-cli add FICHIER.lsu --genre GENRE [--plane] [--force] TEXTE...\n"
        "      ajoute une définition à la fin de la liste (créée si besoin) et affiche\n"
        "      son numéro de fiche. Chaque TEXTE est un champ de la fenêtre de\n"
        "      définition, dans l'ordre ; un champ omis est vide. Les formules sont\n"
        "      vérifiées comme dans la fenêtre : une formule incorrecte n'est\n"
        "      enregistrée qu'avec --force. --plane : la définition du plan (l'espace\n"
        "      par défaut, sauf pour un genre du plan seulement). GENRE :\n") + kindUsageLines() + QStringLiteral(
        "  kalimbre-cli render --list FICHIER.lsu --record N [--record M ...] [--plane]\n"
        "                      [--params mem.log] [--size LARGEURxHAUTEUR]\n"
        "                      [--ordre 0..3] [--moirure] [--rendu fil|cache|eclaire]\n"
        "                      [CADRE ET VUE] -o IMAGE\n"
        "      dessine les axes et les définitions choisies (numéros de fiche) dans\n"
        "      IMAGE (.png, .svg ou .pdf) ; --plane pour le plan (l'espace par défaut),\n"
        "      --size en pixels (1280x960 par défaut) ; --ordre choisit les familles de\n"
        "      courbes d'une surface (0 : en t, 1 : en a, 2 : les deux, 3 : les deux en\n"
        "      deux couleurs ; 0 par défaut), --moirure les colore courbe par courbe.\n"
        "      --rendu dessine les surfaces en fil de fer (par défaut), faces cachées\n"
        "      ou surface éclairée.\n"
        "  kalimbre-cli render --def GENRE:CHAMP1[:CHAMP2[:CHAMP3]] [--def ...] [--plane]\n"
        "                      [--params mem.log] [les options ci-dessus] -o IMAGE\n"
        "      dessine les définitions données, sans fichier de liste : les genres et\n"
        "      les champs de add, séparés par « : ». Un genre du plan seulement (yx,\n"
        "      droite-eq) dessine dans le plan, un genre de l'espace dans l'espace.\n"
        "  CADRE ET VUE (sur le fichier de paramètres, ou les valeurs par défaut) :\n"
        "      --x MIN:MAX  --y MIN:MAX  --z MIN:MAX  --t MIN:MAX:PAS  --a MIN:MAX:PAS\n"
        "      --n NX,NY,NZ (nombres de calculs)  --oeil X,Y,Z  --direction X,Y,Z\n"
        "      --orthonorme  --fond blanc|noir  --sans-axes\n"
        "      --couleur NOM|R,G,B (une par définition, dans l'ordre ; NOM : noir,\n"
        "      rouge, vert, bleu, jaune ou blanc ; R, G, B de 0 à 255).\n"
        "      Chaque valeur se lit comme dans la fenêtre des paramètres (P, 1/3,\n"
        "      -1,5) ; les valeurs se séparent par « : » ou « ; », ou par « , »\n"
        "      quand aucune n'a de virgule décimale.\n"
        "  kalimbre-cli render --figure FIGURE.fig [--list FICHIER.lsu] [--params mem.log]\n"
        "                      [--size LARGEURxHAUTEUR] [--rendu fil|cache|eclaire]\n"
        "                      -o IMAGE\n"
        "      dessine une figure mémorisée, ses courbes et ses labels ; sa liste est\n"
        "      cherchée dans le dossier des courbes de son mode, à côté de son dossier\n"
        "      de figures, sauf si --list la donne.\n") + kal::tourUsage() + QStringLiteral(
        "  kalimbre-cli --version\n"
        "      affiche la version de l'outil et celle de Qt.\n"
        "  kalimbre-cli --help, ou -h (ou --help) après une commande\n"
        "      affiche cette aide.\n"
        "Code de sortie : 0 si tout va bien, 2 en cas d'erreur.\n"));
    return ExitError;
}

int version()
{
    // A version of four numbers shows its fourth as the revision, as the
    // about box does.
    const int revision = KALIMBRE_VERSION_TWEAK > 0 ? KALIMBRE_VERSION_TWEAK
                                                    : KALIMBRE_VERSION_PATCH;
    // With patch 0 and tweak 2, version 1.4 shows as 1.4.2; a tweak of 0 shows the patch.
    // qVersion() names the Qt library loaded at run time and QT_VERSION_STR the one compiled
    // against, which can differ.
    writeUtf8(stdout, QStringLiteral("kalimbre-cli %1.%2.%3\nQt %4 (compilé avec %5)\n")
                          .arg(KALIMBRE_VERSION_MAJOR)
                          .arg(KALIMBRE_VERSION_MINOR)
                          .arg(revision)
                          .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR)));
    return ExitOk;
}

const QCommandLineOption HelpOption({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("affiche l'utilisation"));

// Reduces an argument to the bare name that Qt reports for it: "--size=10x20" gives "size" and
// "-o" gives "o". Without "=" the length -1 takes the rest of the text.
static QString optionName(const QString& arg)
{
    qsizetype start = 0;
    while (start < arg.size() && arg.at(start) == QLatin1Char('-'))
        ++start;
    const qsizetype eq = arg.indexOf(QLatin1Char('='), start);
    return arg.mid(start, eq < 0 ? -1 : eq - start);
}

// A failed parse has three causes told apart here: an unknown option, a switch given a value, and
// an option lacking its value. The first two print the usage as well, the last only its message.
bool parseOptions(QCommandLineParser& p, const QList<QCommandLineOption>& options,
                  const QStringList& args, int* exitCode,
                  const std::function<QString(const QString&)>& missingValue)
{
    // Makes "-plane" one option instead of the letters p, l, a, n and e. It has to be set before
    // the parse.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    p.addOptions(options);
    p.addOption(HelpOption);
    // parse skips its first entry as the program name, so one is put before the arguments; without
    // it the first argument would be lost.
    if (!p.parse(QStringList{QStringLiteral("kalimbre-cli")} + args)) {
        // Switches are the options without a value name. They are gathered because "--plane=1"
        // fails although its name is known, so the list of unknown names would not show it.
        QStringList switches = HelpOption.names();
        for (const QCommandLineOption& o : options)
            if (o.valueName().isEmpty())
                switches << o.names();
        const QStringList unknown = p.unknownOptionNames();
        QString culprit;
        for (const QString& a : args) {
            // What follows "--" is plain text to the parser and cannot be the cause.
            if (a == QLatin1String("--"))
                break;
            const QString name = optionName(a);
            if (a.startsWith(QLatin1Char('-'))
                && (unknown.contains(name)
                    || (a.contains(QLatin1Char('=')) && switches.contains(name)))) {
                culprit = a;
                break;
            }
        }
        // With no culprit found, a value is missing. That can only concern the last argument,
        // since an option with a value takes the next argument whatever it is.
        if (culprit.isEmpty() && !args.isEmpty()) {
            // An option that takes a value, given last without one.
            const QString& last = args.last();
            error(missingValue ? missingValue(last)
                               : QStringLiteral("%1 demande une valeur").arg(last));
            *exitCode = ExitError;
            return false;
        }
        error(QStringLiteral("option inconnue : %1").arg(culprit));
        *exitCode = usage();
        return false;
    }
    // Help is looked at after a successful parse, so a mistake elsewhere in the arguments is
    // reported first.
    if (p.isSet(HelpOption)) {
        *exitCode = usage();
        return false;
    }
    return true;
}

// The value name does more than fill the help: a non-empty one makes Qt expect a value, and
// parseOptions relies on it to tell such options from switches.
QCommandLineOption valueOption(const char* name, const char* description, const char* valueName)
{
    return QCommandLineOption(QString::fromUtf8(name), QString::fromUtf8(description),
                              QString::fromUtf8(valueName));
}

QCommandLineOption switchOption(const char* name, const char* description)
{
    return QCommandLineOption(QString::fromUtf8(name), QString::fromUtf8(description));
}

// Positions count from 1, and size + 1 points just after the text, where something is missing. For
// "X+*2" and position 3, two blanks put the caret under "*"; both lines share the indent of two. A
// position outside that range, such as 0, gives the text without a caret.
QString showPosition(const QString& typed, int position)
{
    QString text = QStringLiteral("  ") + typed;
    if (position >= 1 && position <= typed.size() + 1)
        text += QStringLiteral("\n  ") + QString(position - 1, QLatin1Char(' ')) + QLatin1Char('^');
    return text;
}

} // namespace cli
