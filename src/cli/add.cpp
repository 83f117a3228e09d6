/*
 * Turns a kind name and field texts from a command line into records at the end of a definition
 * list. cmdAdd sorts the arguments itself, then readKind finds the kind, modeOf settles plane or
 * space, checkedRecord composes the record text and appendRecords writes it. A step that fails has
 * already told why on stderr and returns nothing or false, so its caller just passes the failure
 * on. The list is opened only once the definition is accepted, so a refused one leaves the file
 * untouched.
 */
#include "cli/add.h"

#include "cli/common.h"
#include "definitions/definitionlist.h"
#include "plot/fieldcheck.h"

#include <QFileInfo>

#include <algorithm>

namespace cli {

namespace {

QString kindNameList()
{
    QStringList names;
    for (const kal::KindName& n : kal::kindNames())
        names << n.name;
    return names.join(QStringLiteral(", "));
}

QString modeWords(bool inSpace)
{
    return inSpace ? QStringLiteral("dans l'espace") : QStringLiteral("dans le plan");
}

} // namespace

std::optional<kal::KindName> readKind(const QString& name)
{
    // The lookup ignores case and outer blanks, while the message below quotes the name as typed.
    if (auto k = kal::kindNamed(name.trimmed().toLower()))
        return k;
    error(QStringLiteral("genre inconnu : « %1 » (%2)").arg(name, kindNameList()));
    return std::nullopt;
}

std::optional<NamedDefinition> readDef(const QString& text)
{
    // A split gives at least one part, so takeFirst has something to take. "yx:X^2" gives the kind
    // yx and one field; "yx" alone gives no field, which checkedRecord refuses later.
    QStringList parts = text.split(QLatin1Char(':'));
    const auto kind = readKind(parts.takeFirst());
    if (!kind)
        return std::nullopt;
    return NamedDefinition{*kind, parts};
}

std::optional<bool> modeOf(const std::vector<NamedDefinition>& defs, bool planeAsked)
{
    // The first definition of each sort is kept, to be named in the message. A kind that fits both
    // modes sets neither pointer and so never causes a clash.
    const NamedDefinition* plane = nullptr;
    const NamedDefinition* space = nullptr;
    for (const NamedDefinition& d : defs) {
        if (d.kind.mode == kal::NamedMode::Plane && !plane)
            plane = &d;
        if (d.kind.mode == kal::NamedMode::Space && !space)
            space = &d;
    }
    if (space && (plane || planeAsked)) {
        error(plane ? QStringLiteral("« %1 » est du plan et « %2 » de l'espace : ils ne se "
                                     "dessinent pas ensemble")
                          .arg(plane->kind.name, space->kind.name)
                    : QStringLiteral("« %1 » est de l'espace : --plane ne s'y applique pas")
                          .arg(space->kind.name));
        return std::nullopt;
    }
    return !(plane || planeAsked);
}

// The number of fields is checked before the draft is made, so draftDefinition gets between one
// field and the most the kind takes in this mode.
std::optional<NewRecord> checkedRecord(const NamedDefinition& d, bool inSpace, bool force,
                                       const QString& notStored)
{
    const kal::KindFacts& k = *d.kind.kind;
    const int most = k.fieldCount(inSpace);
    if (d.fields.isEmpty()) {
        error(QStringLiteral("« %1 » demande au moins un champ (au plus %2 %3)")
                  .arg(d.kind.name)
                  .arg(most)
                  .arg(modeWords(inSpace)));
        return std::nullopt;
    }
    if (d.fields.size() > most) {
        error(QStringLiteral("« %1 » prend au plus %2 champ(s) %3 : %4 donnés")
                  .arg(d.kind.name)
                  .arg(most)
                  .arg(modeWords(inSpace))
                  .arg(d.fields.size()));
        return std::nullopt;
    }
    const kal::DefinitionDraft draft = kal::draftDefinition(k, d.fields, inSpace);
    if (!draft.refusal.isEmpty()) {
        error(draft.refusal);
        return std::nullopt;
    }
    // Fields may be omitted at the end, so an asked index can lie past those given; it then reads
    // as an empty text.
    const auto typed = [&](int i) { return i < d.fields.size() ? d.fields[i] : QString(); };
    for (const int i : draft.asked) {
        const kal::Verdict& v = draft.fields[std::size_t(i)];
        if (v.ok)
            continue;
        const QString what = QStringLiteral("La formule %1 est incorrecte : %2\n%3")
                                 .arg(typed(i), v.text(), showPosition(typed(i), v.position));
        // Without force the first wrong formula ends the check. With it the loop goes on, so each
        // wrong formula gets its own warning.
        if (!force) {
            error(what + QLatin1Char('\n') + notStored);
            return std::nullopt;
        }
        error(QStringLiteral("avertissement : ") + what
              + QStringLiteral("\nElle est enregistrée quand même (--force)."));
    }
    return NewRecord{k.code, draft.text};
}

bool appendRecords(const QString& path, const std::vector<NewRecord>& records,
                   std::vector<std::int32_t>* numbers)
{
    const QFileInfo info(path);
    // A missing path passes, since open creates the list; a folder is refused here with a clearer
    // message.
    if (info.exists() && !info.isFile()) {
        error(QStringLiteral("ce n'est pas un fichier de liste : %1 n'est pas un fichier "
                             "ordinaire")
                  .arg(path));
        return false;
    }
    kal::DefinitionList list;
    QString err;
    if (!list.open(path, &err)) {
        error(QStringLiteral("impossible d'ouvrir la liste %1 : %2").arg(path, err));
        return false;
    }
    for (const NewRecord& r : records) {
        list.videfiche();
        list.record.code = r.code;
        // Numbers start at 1: a list of 3 records gives 4. The count is read again on each turn,
        // as the write before it has lengthened the list.
        const std::int32_t n = list.NbFiches() + 1;
        // A text too long for the record fails in setText, and the write is then not tried.
        // Records appended before a failing one stay in the list.
        if (!list.record.setText(r.text, &err) || !list.ecritfiche(n, &err)) {
            error(QStringLiteral("la définition n'a pas pu être ajoutée à %1 : %2").arg(path, err));
            return false;
        }
        if (numbers)
            numbers->push_back(n);
    }
    list.close();
    return true;
}

int cmdAdd(const QStringList& args)
{
    // Read by hand: a formula may begin with "-" ("-X^2"), so only the
    // tool's own options are options; "--" ends them.
    QString listPath, kindName;
    // kindGiven tells a missing --genre from an empty one: "--genre=" goes on to readKind, which
    // reports an unknown kind.
    bool plane = false, force = false, kindGiven = false;
    QStringList texts;
    bool options = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString name = a.startsWith(QLatin1String("--")) ? a.mid(2)
                             : a.startsWith(QLatin1Char('-')) ? a.mid(1)
                                                              : QString();
        if (!options || name.isEmpty()) {
            if (listPath.isEmpty())
                listPath = a;
            else
                texts << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            options = false;
        } else if (name == QLatin1String("h") || name == QLatin1String("help")) {
            return usage();
        } else if (name == QLatin1String("plane")) {
            plane = true;
        } else if (name == QLatin1String("force")) {
            force = true;
        } else if (name == QLatin1String("genre")) {
            if (i + 1 >= args.size()) {
                error(QStringLiteral("--genre demande un genre (%1)").arg(kindNameList()));
                return ExitError;
            }
            // The next argument is taken as the kind whatever it looks like, even with a leading
            // dash, and the loop then skips it.
            kindName = args[++i];
            kindGiven = true;
        } else if (name.startsWith(QLatin1String("genre="))) {
            // 6 is the length of "genre=", so "genre=yx" leaves "yx".
            kindName = name.mid(6);
            kindGiven = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            // Two dashes mark a mistyped option, whereas an unknown word with a single dash is
            // kept as a path or formula below.
            error(QStringLiteral("option inconnue : %1").arg(a));
            return usage();
        } else if (listPath.isEmpty()) {
            listPath = a; // a list named "-..."
        } else {
            texts << a; // a formula such as -X^2
        }
    }
    if (listPath.isEmpty() || !kindGiven) {
        error(QStringLiteral("add demande un fichier de liste, --genre GENRE et les champs"));
        return usage();
    }
    const auto kind = readKind(kindName);
    if (!kind)
        return ExitError;
    const NamedDefinition d{*kind, texts};
    // With a single definition the one possible clash is --plane with a kind of space.
    const auto inSpace = modeOf({d}, plane);
    if (!inSpace)
        return ExitError;
    const auto record = checkedRecord(d, *inSpace, force,
                                      QStringLiteral("La définition n'est pas enregistrée "
                                                     "(--force l'enregistre quand même)."));
    if (!record)
        return ExitError;
    std::vector<std::int32_t> numbers;
    if (!appendRecords(listPath, {*record}, &numbers))
        return ExitError;
    // The number goes alone to stdout, so a script can read it; front() exists because one record
    // was appended with success.
    writeUtf8(stdout, QString::number(numbers.front()) + QLatin1Char('\n'));
    return ExitOk;
}

} // namespace cli
