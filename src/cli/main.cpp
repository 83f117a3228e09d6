// kalimbre-cli: the formula evaluator, the definition lists and the drawing
// of pictures from the command line, for scripts and checks. One function
// per subcommand.

#include "cli/add.h"
#include "cli/common.h"
#include "cli/options.h"
#include "cli/tour.h"
#include "definitions/definitionlist.h"
#include "definitions/safefile.h"
#include "formula/quote.h"
#include "formula/formula.h"
#include "formula/number.h"
#include "platform/paintersurface.h"
#include "platform/quiethost.h"
#include "plot/openlist.h"
#include "plot/figure.h"
#include "plot/paramfile.h"
#include "plot/plotstate.h"
#include "plot/render.h"
#include "plot/turn.h"
#include "plot/workers.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QScopeGuard>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using kal::ExportFile;
using namespace cli;

// "<what> introuvable : <path>" for a file that is not there; for one that a
// symbolic link keeps out of reach (a loop, a link to nothing), what the
// links do.
QString absentFile(const QString& what, const QString& path)
{
    const QString link = kal::brokenLinkReason(path);
    if (!link.isEmpty())
        return QStringLiteral("%1 inaccessible : %2 (%3)").arg(what, path, link);
    return QStringLiteral("%1 introuvable : %2").arg(what, path);
}

// The temporary pictures that renders killed before their end left in the
// output's folder go before a new one is written there (only the files of
// this program's naming whose process is gone).
void removeLeftoversBeside(const QString& outPath)
{
    QStringList problems;
    kal::removeLeftoverTemporaries(QFileInfo(outPath).absolutePath(), &problems);
    for (const QString& m : problems)
        error(m);
}

// A number as typed on the command line, "." as the decimal separator.
std::optional<double> readValue(const QString& text)
{
    return kal::readNumber(text, kal::NumberMode::File);
}

// Seventeen significant digits are enough to read the same double back, at the price of forms such
// as 0.10000000000000001 for 0.1. The longest result, with sign, point and exponent, is about 24
// characters, so the buffer of 64 cannot run out and the error code of to_chars is not tested.
QString formatValue(double v)
{
    // -0.0 compares equal to 0, so this assignment replaces it with the positive zero.
    if (v == 0)
        v = 0; // no "-0"
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
    // to_chars writes no closing NUL; the end of the text is known only from res.ptr.
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

// Which of the evaluator's variables (0, 1, 2) a name sets, or -1.
int variableIndex(const QString& name, int variableCount)
{
    const QString n = name.trimmed().toLower();
    switch (variableCount) {
    case 1:
        if (n == QLatin1String("x") || n == QLatin1String("t") || n == QLatin1String("a"))
            return 0;
        break;
    case 2:
        if (n == QLatin1String("a") || n == QLatin1String("x"))
            return 0;
        if (n == QLatin1String("t") || n == QLatin1String("y"))
            return 1;
        break;
    case 3:
        if (n == QLatin1String("x"))
            return 0;
        if (n == QLatin1String("y"))
            return 1;
        if (n == QLatin1String("z"))
            return 2;
        break;
    }
    return -1;
}

QString variableNames(int variableCount)
{
    switch (variableCount) {
    case 2:
        return QStringLiteral("a (ou x) et t (ou y)");
    case 3:
        return QStringLiteral("x, y et z");
    default:
        return QStringLiteral("x, t ou a");
    }
}

int cmdEval(const QStringList& arguments)
{
    // A formula may begin with "-" ("-X^2"): whatever stands where the
    // formula is expected is the formula, not an option.
    QStringList args = arguments;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--vars")) {
            ++i;
        } else if (a == QLatin1String("--") || a.isEmpty() || !a.startsWith(QLatin1Char('-'))) {
            break;
        } else if (!a.startsWith(QLatin1String("--vars=")) && a != QLatin1String("-h")
                   && a != QLatin1String("--help")) {
            args.insert(i, QStringLiteral("--"));
            break;
        }
    }

    QCommandLineParser p;
    p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption varsOption(QStringLiteral("vars"),
                                        QStringLiteral("nombre de variables (1, 2 ou 3)"),
                                        QStringLiteral("N"), QStringLiteral("1"));
    int exitCode = ExitOk;
    if (!parseOptions(p, {varsOption}, args, &exitCode, [](const QString&) {
            return QStringLiteral("--vars demande un nombre de variables (1, 2 ou 3)");
        }))
        return exitCode;

    const QString n = p.value(varsOption);
    if (n != QLatin1String("1") && n != QLatin1String("2") && n != QLatin1String("3")) {
        error(QStringLiteral("nombre de variables impossible : « %1 » (1, 2 ou 3)").arg(n));
        return ExitError;
    }
    const int variableCount = n.toInt();

    QStringList assignments = p.positionalArguments();
    if (assignments.isEmpty()) {
        error(QStringLiteral("eval demande une formule"));
        return usage();
    }
    const QString formula = assignments.takeFirst();
    double values[3] = {0, 0, 0};

    for (const QString& a : assignments) {
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            error(QStringLiteral("valeur attendue sous la forme NOM=VALEUR : « %1 »").arg(a));
            return ExitError;
        }
        const QString name = a.left(eq);
        const int index = variableIndex(name, variableCount);
        if (index < 0) {
            error(QStringLiteral("variable inconnue « %1 » : avec %2 variable(s), on donne %3")
                      .arg(name.trimmed())
                      .arg(variableCount)
                      .arg(variableNames(variableCount)));
            return ExitError;
        }
        const auto v = readValue(a.mid(eq + 1));
        if (!v) {
            error(QStringLiteral("valeur illisible pour %1 : « %2 » (nombre avec un point décimal)")
                      .arg(name.trimmed(), a.mid(eq + 1)));
            return ExitError;
        }
        values[index] = *v;
    }

    // Prepared as a traced formula would be; the error points into the typed text.
    kal::FormulaError err;
    const auto compiled = kal::compileTyped(formula, variableCount, &err);
    if (!compiled) {
        QString text = QStringLiteral("formule invalide : ") + err.message();
        // A long formula is shown around the place the error points at.
        const kal::Quote q = kal::quoteText(formula, err.position);
        text += QStringLiteral("\n  ") + q.text;
        if (q.position >= 1 && q.position <= q.text.size() + 1)
            text += QStringLiteral("\n  ") + QString(q.position - 1, QLatin1Char(' '))
                    + QLatin1Char('^');
        error(text);
        return ExitError;
    }

    double v = 0;
    switch (variableCount) {
    case 1:
        v = kal::evalue(*compiled, values[0]);
        break;
    case 2:
        v = kal::evalue2(*compiled, values[0], values[1]);
        break;
    default:
        v = kal::evalue3(*compiled, values[0], values[1], values[2]);
        break;
    }
    writeUtf8(stdout, formatValue(v) + QLatin1Char('\n'));
    return ExitOk;
}

// A list line as the terminal gets it: control characters (NUL, ESC, CR,
// LF, the C1 controls) are shown as U+FFFD, so that each record is one line
// and no byte of a record acts on the terminal.
QString printable(QString line)
{
    for (QChar& c : line) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0))
            c = QChar(0xFFFD);
    }
    return line;
}

int cmdList(const QStringList& arguments)
{
    QCommandLineParser p;
    int exitCode = ExitOk;
    if (!parseOptions(p, {}, arguments, &exitCode))
        return exitCode;
    const QStringList args = p.positionalArguments();
    if (args.size() != 1) {
        error(QStringLiteral("list demande un seul fichier de liste"));
        return usage();
    }
    const QString path = args[0];
    const QFileInfo info(path);
    // Opening a list creates it when missing: only open one that is there.
    if (!info.exists()) {
        error(absentFile(QStringLiteral("fichier"), path));
        return ExitError;
    }
    if (!info.isFile()) {
        error(QStringLiteral("ce n'est pas un fichier de liste : %1 n'est pas un fichier "
                             "ordinaire")
                  .arg(path));
        return ExitError;
    }
    kal::DefinitionList list;
    QString err;
    if (!list.open(path, &err, kal::DefinitionList::Access::Reading)) {
        error(QStringLiteral("impossible d'ouvrir la liste %1 : %2").arg(path, err));
        return ExitError;
    }
    // Line by line: the output never waits whole in memory.
    writeUtf8(stdout, kal::ListTitle + QLatin1Char('\n'));
    for (std::int32_t n = 1; n <= list.NbFiches() && !std::ferror(stdout); ++n) {
        if (!list.lisfiche(n))
            break; // the file shrank meanwhile: what could be read is shown
        writeUtf8(stdout, printable(kal::listLine(n, list.record)) + QLatin1Char('\n'));
    }
    list.close();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        error(QStringLiteral("la liste n'a pas pu être écrite en entier : %1")
                  .arg(kal::systemErrorReason(errno)));
        return ExitError;
    }
    return ExitOk;
}

// The trace's progress on standard error, when it is a terminal and the
// render has lasted a second: one line rewritten in place, erased at the end.
class CliHost : public kal::QuietHost {
public:
    explicit CliHost(kal::PlotState* state)
        : QuietHost(state, false), terminal_(::isatty(STDERR_FILENO) == 1)
    {
        clock_.start();
    }
    ~CliHost() override { eraseLine(); }

    void traceProgress(std::int64_t done, std::int64_t expected) override
    {
        if (!terminal_ || clock_.elapsed() < 1000 || (shown_ && last_.elapsed() < 250))
            return;
        QString text = QStringLiteral("\rtracé en cours : %1 points").arg(QLocale(QLocale::French).toString(qlonglong(done)));
        if (expected > 0)
            text += QStringLiteral(" sur %1 (%2 %)")
                        .arg(QLocale(QLocale::French).toString(qlonglong(expected)))
                        .arg(std::min<std::int64_t>(100, done * 100 / expected));
        text += QStringLiteral(", %1 s ").arg(clock_.elapsed() / 1000);
        writeUtf8(stderr, text);
        std::fflush(stderr);
        width_ = std::max<qsizetype>(width_, text.size());
        shown_ = true;
        last_.start();
    }
    void message(const QString& text) override
    {
        eraseLine();
        QuietHost::message(text);
    }
    void eraseLine()
    {
        if (!shown_)
            return;
        writeUtf8(stderr, QLatin1Char('\r') + QString(width_, QLatin1Char(' ')) + QLatin1Char('\r'));
        std::fflush(stderr);
        shown_ = false;
    }

private:
    bool terminal_;
    bool shown_ = false;
    qsizetype width_ = 0;
    QElapsedTimer clock_;
    QElapsedTimer last_;
};

// "1280x960"
std::optional<QSize> readSize(const QString& text)
{
    // Lower-casing first lets "1280X960" through. The split must give exactly two parts, so "1280"
    // and "1x2x3" are both refused.
    const QStringList parts = text.toLower().split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    bool okW = false, okH = false;
    const int w = parts[0].toInt(&okW), h = parts[1].toInt(&okH);
    // Each side goes from 1 to 20000 pixels. An empty side, as in "1280x", fails in toInt.
    if (!okW || !okH || w < 1 || h < 1 || w > 20000 || h > 20000)
        return std::nullopt;
    return QSize(w, h);
}

// The value of option o as read makes it (nothing when it cannot), put in
// *out; *out is left alone when o is not given. False, after saying
// "<what> illisible : « value » (<expected>)", when read cannot make it.
template <typename T, typename Read>
bool readOption(const QCommandLineParser& p, const QCommandLineOption& o, const QString& what,
                const QString& expected, Read read, T* out)
{
    if (!p.isSet(o))
        return true;
    const QString v = p.value(o);
    const auto value = read(v);
    if (!value) {
        error(QStringLiteral("%1 illisible : « %2 » (%3)").arg(what, v, expected));
        return false;
    }
    *out = *value;
    return true;
}

std::optional<int> readOrder(const QString& text)
{
    bool ok = false;
    const int order = text.trimmed().toInt(&ok);
    if (!ok || order < 0 || order > 3)
        return std::nullopt;
    return order;
}

std::optional<kal::SurfaceRendering> readRendering(const QString& text)
{
    const QString v = text.trimmed().toLower();
    if (v == QLatin1String("fil"))
        return kal::SurfaceRendering::WireFrame;
    if (v == QLatin1String("cache"))
        return kal::SurfaceRendering::HiddenLines;
    if (v == QLatin1String("eclaire"))
        return kal::SurfaceRendering::Shaded;
    return std::nullopt;
}

int cmdRender(const QStringList& args)
{
    QCommandLineParser p;
    const auto listOption = valueOption("list", "liste des définitions", "FICHIER.lsu");
    const auto recordOption = valueOption("record", "numéro de fiche à dessiner", "N");
    const auto paramsOption = valueOption("params", "fichier des paramètres", "mem.log");
    const auto sizeOption = valueOption("size", "taille en pixels", "LARGEURxHAUTEUR");
    const auto outOption = valueOption("o", "image à écrire (.png, .svg ou .pdf)", "IMAGE");
    const auto planeOption = switchOption("plane", "dessine dans le plan");
    const auto figureOption = valueOption("figure", "figure mémorisée à dessiner", "FIGURE.fig");
    const auto orderOption = valueOption("ordre", "familles de courbes d'une surface", "0..3");
    const auto moireOption = switchOption("moirure", "une couleur par courbe d'une surface");
    const auto renderingOption = valueOption("rendu",
                                         "rendu des surfaces : fil (fil de fer), cache (faces "
                                         "cachées) ou eclaire (surface éclairée)",
                                         "fil|cache|eclaire");
    const auto defOption = valueOption("def", "définition à dessiner, sans liste",
                                       "GENRE:CHAMP1[:CHAMP2[:CHAMP3]]");
    const ViewOptions view;
    int exitCode = ExitOk;
    if (!parseOptions(p, QList<QCommandLineOption>{listOption, recordOption, paramsOption,
                                                   sizeOption, outOption, planeOption,
                                                   figureOption, orderOption, moireOption,
                                                   renderingOption, defOption}
                             + view.all() + kal::tourOptions(),
                      args, &exitCode))
        return exitCode;
    if (!p.positionalArguments().isEmpty()) {
        error(QStringLiteral("option inconnue : %1").arg(p.positionalArguments().first()));
        return usage();
    }

    QString listPath = p.value(listOption);
    const QString figurePath = p.value(figureOption);
    const QString paramsPath = p.value(paramsOption);
    const QString outPath = p.value(outOption);
    bool plane = p.isSet(planeOption);
    QSize size(1280, 960);
    int order = 0;
    std::optional<kal::SurfaceRendering> rendering;
    if (!readOption(p, sizeOption, QStringLiteral("taille"),
                    QStringLiteral("LARGEURxHAUTEUR en pixels, par exemple 1280x960"), readSize,
                    &size)
        || !readOption(p, orderOption, QStringLiteral("ordre des boucles"),
                       QStringLiteral("0, 1, 2 ou 3"), readOrder, &order)
        || !readOption(p, renderingOption, QStringLiteral("rendu des surfaces"),
                       QStringLiteral("fil, cache ou eclaire"), readRendering, &rendering))
        return ExitError;
    std::vector<std::int32_t> records;
    for (const QString& v : p.values(recordOption)) {
        bool ok = false;
        const int n = v.toInt(&ok);
        if (!ok || n < 1) {
            error(QStringLiteral("numéro de fiche illisible : « %1 »").arg(v));
            return ExitError;
        }
        records.push_back(n);
    }
    // Definitions given on the command line are drawn from a list of their
    // own, made for the render and removed after it.
    std::optional<QTemporaryDir> defsFolder;
    if (p.isSet(defOption)) {
        if (!listPath.isEmpty() || !records.empty() || !figurePath.isEmpty()) {
            error(QStringLiteral("--def dessine sans liste : il ne se combine ni avec --list, ni "
                                 "avec --record, ni avec --figure"));
            return ExitError;
        }
        std::vector<NamedDefinition> defs;
        for (const QString& v : p.values(defOption)) {
            const auto d = readDef(v);
            if (!d)
                return ExitError;
            defs.push_back(*d);
        }
        const auto inSpace = modeOf(defs, plane);
        if (!inSpace)
            return ExitError;
        plane = !*inSpace;
        std::vector<NewRecord> made;
        for (const NamedDefinition& d : defs) {
            const auto r = checkedRecord(d, *inSpace, false,
                                         QStringLiteral("La définition ne peut pas être "
                                                        "dessinée."));
            if (!r)
                return ExitError;
            made.push_back(*r);
        }
        defsFolder.emplace(QDir::tempPath() + QStringLiteral("/kalimbre-cli-XXXXXX"));
        if (!defsFolder->isValid()) {
            error(QStringLiteral("impossible de créer un dossier temporaire : %1")
                      .arg(defsFolder->errorString()));
            return ExitError;
        }
        listPath = defsFolder->filePath(QStringLiteral("definitions.lsu"));
        if (!appendRecords(listPath, made, &records))
            return ExitError;
    }
    std::vector<kal::Colour> colours;
    if (!view.colours(p, &colours))
        return ExitError;
    std::optional<kal::Figure> figure;
    if (!figurePath.isEmpty()) {
        if (view.anySet(p)) {
            error(QStringLiteral("--figure ne se combine pas avec les options du cadre et de la "
                                 "vue : la figure dit les siens"));
            return ExitError;
        }
        if (!records.empty() || plane) {
            error(QStringLiteral("--figure ne se combine ni avec --record ni avec --plane : la "
                                 "figure dit ce qu'elle dessine"));
            return ExitError;
        }
        QString err;
        // A figure of a thousand curves and labels is well under a megabyte.
        const auto bytes = kal::readRegularFile(figurePath, 64 << 20, &err);
        if (!bytes) {
            error(err);
            return ExitError;
        }
        figure = kal::figureFromText(*bytes, &err);
        if (!figure) {
            error(QStringLiteral("%1 : %2").arg(figurePath, err));
            return ExitError;
        }
        if (listPath.isEmpty()) {
            QString why;
            if (!kal::validFigureName(figure->FichierListe, &why)) {
                error(QStringLiteral("%1 : la liste « %2 » n'est pas un nom simple de liste")
                          .arg(figurePath, figure->FichierListe));
                return ExitError;
            }
            // The figure folder (Espace_fig or Plan_fig) stands beside the
            // folders of the lists.
            const QDir folder = QFileInfo(figurePath).absoluteDir();
            listPath = QDir(folder.absolutePath() + QStringLiteral("/..")).absoluteFilePath(
                (figure->settings.ModePlan ? QStringLiteral("Plan_courbes/")
                                           : QStringLiteral("Espace_courbes/"))
                + figure->FichierListe);
            listPath = QDir::cleanPath(listPath);
        }
    }
    if (listPath.isEmpty() || outPath.isEmpty()) {
        error(QStringLiteral("render demande --list FICHIER.lsu (ou --figure FIGURE.fig, ou "
                             "--def GENRE:CHAMP) et -o IMAGE"));
        return usage();
    }
    QString err;
    std::optional<kal::TourRequest> tour;
    if (kal::tourAsked(p) && !(tour = kal::readTour(p, &err))) {
        error(err);
        return ExitError;
    }
    if (!tour && !ExportFile::formatOf(outPath)) {
        error(QStringLiteral("format d'image inconnu : %1 (.png, .svg ou .pdf)").arg(outPath));
        return ExitError;
    }

    kal::PlotState state;
    if (!paramsPath.isEmpty()) {
        QStringList problems;
        if (!QFileInfo(paramsPath).isFile()) {
            error(QFileInfo::exists(paramsPath)
                      ? QStringLiteral("fichier de paramètres illisible : %1 n'est pas un fichier "
                                       "ordinaire")
                            .arg(paramsPath)
                      : absentFile(QStringLiteral("fichier de paramètres"), paramsPath));
            return ExitError;
        }
        if (!kal::readParameters(state, paramsPath, &problems)) {
            error(QStringLiteral("fichier de paramètres illisible : %1\n  %2")
                      .arg(paramsPath, problems.join(QStringLiteral("\n  "))));
            return ExitError;
        }
    }
    // The parameters file does not carry these two: the command line says.
    state.OrdreBoucles = std::uint8_t(order);
    state.Moirure = p.isSet(moireOption);
    if (rendering) {
        state.Rendering = *rendering;
        if (figure)
            figure->settings.Rendering = *rendering;
    }
    const bool inPlane = figure ? figure->settings.ModePlan : plane;
    state.ModePlan = inPlane;
    state.ModeEspace = !inPlane;
    // A turn the options cannot give is said before the output is looked at
    // (a format this build does not write, a folder that cannot be written).
    if (tour) {
        const QString why = kal::turnRefusal(state, tour->plan);
        if (!why.isEmpty()) {
            error(why);
            return ExitError;
        }
    }
    if (figure)
        state.FondBlanc = figure->settings.FondBlanc;
    // The frame and the view of the command line, over the parameters file.
    if (!view.apply(p, state))
        return ExitError;
    if (colours.size() > records.size()) {
        error(QStringLiteral("--couleur est donnée %1 fois pour %2 définition(s)")
                  .arg(colours.size())
                  .arg(records.size()));
        return ExitError;
    }
    state.defaultColours();

    const QFileInfo info(listPath);
    if (!info.isFile()) {
        error(info.exists() ? QStringLiteral("ce n'est pas un fichier de liste : %1 n'est pas un "
                                             "fichier ordinaire")
                                  .arg(listPath)
                            : absentFile(QStringLiteral("fichier"), listPath));
        return ExitError;
    }
    kal::DefinitionList list;
    // Only read: neither created nor locked.
    const auto count = list.open(listPath, &err, kal::DefinitionList::Access::Reading);
    kal::sizeRecordTables(state, count);
    if (!count) {
        error(QStringLiteral("impossible d'ouvrir la liste %1 : %2").arg(listPath, err));
        return ExitError;
    }

    removeLeftoversBeside(outPath);
    std::unique_ptr<ExportFile> out;
    std::unique_ptr<kal::TourFile> film;
    if (tour ? !(film = kal::TourFile::open(outPath, size, *tour, &err))
             : !(out = ExportFile::open(outPath, size, &err))) {
        error(err);
        return ExitError;
    }
    CliHost host(&state);
    std::vector<int> skipped;
    const bool drawn = film ? film->draw(state, host, list, figure ? &*figure : nullptr, records,
                                         &skipped, &err, colours)
                     : figure ? kal::drawFigure(state, host, list, out->surface(), *figure,
                                                   &skipped, &err)
                              : kal::drawAll(state, host, list, out->surface(), records, &err,
                                                 nullptr, colours);
    if (!skipped.empty()) {
        QStringList rowCount;
        for (int r : skipped)
            rowCount.append(QString::number(r));
        error(QStringLiteral("%1 courbe(s) de la figure nomment une fiche que la liste n'a plus "
                             "(rang %2) : elles ne sont pas dessinées")
                  .arg(skipped.size())
                  .arg(rowCount.join(QStringLiteral(", "))));
    }
    host.eraseLine();
    // Messages of the engine (refusals and warnings alike) go to standard error.
    for (const QString& m : host.messages())
        error(m);
    if (!drawn) {
        if (!host.messages().contains(err))
            error(err);
        return ExitError; // the picture is dropped: nothing is left behind
    }
    if (!(film ? film->commit(&err) : out->commit(&err))) {
        error(err);
        return ExitError;
    }
    return ExitOk;
}

} // namespace

// Qt's own notices that say nothing to a user of the tool (a window-less
// run has no runtime directory) are dropped; the rest goes on as usual.
static QtMessageHandler defaultHandler = nullptr;

static void messageFilter(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Both the type and the beginning of the text must match, so other warnings from
    // QStandardPaths still get through.
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    // The pointer is null until run() has stored the previous handler in it.
    if (defaultHandler)
        defaultHandler(type, context, text);
}

// Filling Qt's font database is the longest step of a render's start: once
// the application exists, a thread of its own fills it while the list is
// read and the picture prepared, and the first text waits for it. The
// database is shared and guarded: whichever thread fills it, the fonts are
// the same.
class FontDatabaseWarmUp {
public:
    // A helper of its own starts at once; with no thread to be had, the
    // fonts are read when the first text needs them. The destructor joins it.
    FontDatabaseWarmUp() = default;
    FontDatabaseWarmUp(const FontDatabaseWarmUp&) = delete;
    FontDatabaseWarmUp& operator=(const FontDatabaseWarmUp&) = delete;

private:
    const kal::WorkerTeam::Job work_ = [](int) { QFontDatabase::families(); };
    kal::WorkerTeam helper_{1, work_};
};

static int run(int argc, char** argv);

int main(int argc, char** argv)
{
    // No allocation failure ends the tool without a word.
    try {
        // By the time the handler below runs, run() has been unwound: its objects are destroyed
        // and their memory is free again. Exceptions other than bad_alloc are not caught here.
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // A static array written with fwrite needs no QString and thus no new allocation, at a
        // moment when one could fail again. The "- 1" leaves out the closing NUL.
        static const char text[] = "kalimbre-cli : mémoire insuffisante : l'opération est "
                                   "abandonnée.\n";
        std::fwrite(text, 1, sizeof text - 1, stderr);
        return ExitError;
    }
}

static int run(int argc, char** argv)
{
    defaultHandler = qInstallMessageHandler(messageFilter);
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Drawing needs the GUI part of Qt (fonts), but never a display.
    std::optional<FontDatabaseWarmUp> fonts;
    std::unique_ptr<QCoreApplication> app;
    // The warm-up ends before the application does.
    const auto endFonts = qScopeGuard([&fonts] { fonts.reset(); });
    if (command == QLatin1String("render")) {
        // Ctrl+C, a kill or a closed terminal leave no partial picture.
        kal::removeTemporariesOnSignals();
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
        fonts.emplace();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (args.isEmpty())
        return usage();
    args.removeFirst();
    if (command == QLatin1String("eval"))
        return cmdEval(args);
    if (command == QLatin1String("list"))
        return cmdList(args);
    if (command == QLatin1String("render")) {
        // Everything the render wrote is complete and closed when it returns:
        // the tool ends there, without taking Qt and its font database apart
        // piece by piece (the warm-up thread, if still at work, ends with it).
        // Against returning from main, on 400x300 renders of a line of the
        // plane and of a torus in space (18 to 21 ms a run): 2 to 3.5 % less
        // processor time and 1 to 4 % less wall time, medians of three
        // series of 100 alternating pairs each. Small, but the pictures of
        // the help and of the tests are such runs, by the hundred.
        const int code = cmdRender(args);
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(code);
    }
    if (command == QLatin1String("add"))
        return cmdAdd(args);
    if (command == QLatin1String("--version"))
        return version();
    if (command == QLatin1String("--help") || command == QLatin1String("-h")
        || command == QLatin1String("help"))
        return usage();
    error(QStringLiteral("commande inconnue : %1").arg(command));
    return usage();
}
