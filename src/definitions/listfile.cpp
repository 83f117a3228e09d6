#include "definitions/listfile.h"

#include "definitions/safefile.h"

#include <QDir>
#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <limits>

#include <unistd.h>

namespace kal {

const QString TitreListe = QStringLiteral(" Listes des courbes ou surfaces");

// ---------------------------------------------------------------------------
// Windows-1252

namespace {

// Bytes 0x80..0x9F. The five bytes the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same
// number, so that every byte has exactly one character and back: any file
// reads and writes unchanged.
constexpr std::array<char16_t, 32> HautTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

// The byte for a character, or -1 when Windows-1252 has none.
int cp1252Byte(char16_t c)
{
    // In these two ranges the character number and the byte are the same: U+00E9 gives 0xE9.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // The position in the table is the byte's distance from 0x80: the euro sign, U+20AC, is at
    // index 0 and gives 0x80.
    for (int i = 0; i < 32; ++i)
        if (HautTable[i] == c)
            return 0x80 + i;
    return -1;
}

// i counts from 0, while the message gives the position from 1. A scan from the start stops at the
// high half of a surrogate pair, since neither half has a byte, so i points at the beginning of
// the character.
QString refusCaractere(const QString& text, qsizetype i)
{
    // Show the whole character, surrogate pair included.
    QString shown = text.mid(i, 1);
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        shown = text.mid(i, 2);
    return QStringLiteral("Le caractère « %1 » (position %2) ne peut pas être enregistré dans une "
                          "liste de définitions : il n'existe pas dans le jeu de caractères "
                          "Windows-1252.")
        .arg(shown)
        .arg(i + 1);
}

} // namespace

QString decodeCp1252(const QByteArray& bytes)
{
    // Left uninitialized because the loop fills each position: one byte gives exactly one
    // character, so both lengths agree.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* o = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Plain char may be signed; without the cast a byte such as 0xE9 could turn negative and
        // miss the range test.
        const auto b = static_cast<unsigned char>(bytes[i]);
        o[i] = QChar(b >= 0x80 && b < 0xA0 ? HautTable[b - 0x80] : char16_t(b));
    }
    return out;
}

// All or nothing: one character without a byte rejects the whole text, where toBytes puts a
// question mark in its place.
std::optional<QByteArray> encodeCp1252(const QString& text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = cp1252Byte(text.at(i).unicode());
        if (b < 0)
            return std::nullopt;
        out[i] = static_cast<char>(b);
    }
    return out;
}

// ---------------------------------------------------------------------------
// ListRecord

QByteArray ListRecord::toBytes() const
{
    // Starting from blanks is what pads a short text to the full record.
    QByteArray out(RecordSize, ' ');
    const auto code16 = static_cast<std::uint16_t>(code);
    // The code is stored low byte first, whatever the machine's own order: 14 is written as 0E 00
    // and -2 as FE FF. The unsigned copy makes the shift well defined for negative codes.
    out[0] = static_cast<char>(code16 & 0xFF);
    out[1] = static_cast<char>(code16 >> 8);
    // A text that is too long is cut here without notice. ecritfiche calls checkText beforehand,
    // so on that path nothing is cut or replaced.
    const qsizetype n = std::min<qsizetype>(text.size(), RecordTextSize);
    for (qsizetype i = 0; i < n; ++i) {
        const int b = cp1252Byte(text.at(i).unicode());
        out[2 + i] = static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

std::optional<ListRecord> ListRecord::fromBytes(const QByteArray& bytes)
{
    // Extra bytes are ignored, but a partial record gives nothing rather than a shortened text.
    if (bytes.size() < RecordSize)
        return std::nullopt;
    ListRecord r;
    const auto lo = static_cast<unsigned char>(bytes[0]);
    const auto hi = static_cast<unsigned char>(bytes[1]);
    // Going through the unsigned 16-bit type brings the sign back: FE FF is first 0xFFFE, then -2.
    r.code = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    // The padding blanks stay in the text, so its length does not tell how long the definition is.
    r.text = decodeCp1252(bytes.mid(2, RecordTextSize));
    return r;
}

bool ListRecord::checkText(const QString& text, QString* err)
{
    // size() counts UTF-16 units. For an accepted text that equals the number of bytes, since each
    // accepted unit becomes one byte.
    if (text.size() > RecordTextSize) {
        if (err)
            *err = QStringLiteral("La définition compte %1 caractères : une fiche de la liste en "
                                  "contient au plus %2. Raccourcissez-la.")
                       .arg(text.size())
                       .arg(RecordTextSize);
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (cp1252Byte(text.at(i).unicode()) < 0) {
            if (err)
                *err = refusCaractere(text, i);
            return false;
        }
    }
    return true;
}

bool ListRecord::setText(const QString& t, QString* err)
{
    // A refused text leaves the former one in place. The code is not touched in either case.
    if (!checkText(t, err))
        return false;
    text = t;
    // Padding here gives a text set by the program the same length as one read back from the file.
    if (text.size() < RecordTextSize)
        text.append(QString(RecordTextSize - text.size(), QLatin1Char(' ')));
    return true;
}

// ---------------------------------------------------------------------------
// DefinitionList

struct DefinitionList::Impl {
    QFile file;
    // Held only while the list is open for writing.
    std::unique_ptr<QLockFile> lock;
    // Survives close(), because chargeliste opens the list again from it.
    QString path;
    QString readOnlyReason;
    // Not the same as file.isOpen(): a list that another copy has locked but not yet created is
    // open with no file behind it.
    bool open = false;
    bool readOnly = false;
    // Counted at opening and then adjusted by appends and removals; it does not follow changes
    // made to the file by others.
    std::int32_t nbFiches = 0;
    // Also survives close(), so it stays in force when the list is reopened or another one is
    // opened.
    std::function<void(const FicheEcrite&)> surEcriture;
};

DefinitionList::DefinitionList() : d(std::make_unique<Impl>()) {}

DefinitionList::~DefinitionList()
{
    close();
}

QString DefinitionList::lockPath(const QString& listPath)
{
    // A hidden file beside the list, e.g. ".Lisurf.lsu.lck": it never shows in
    // the directory listings of "*.lsu" files.
    const QFileInfo fi(listPath);
    return fi.dir().filePath(QLatin1Char('.') + fi.fileName() + QStringLiteral(".lck"));
}

void DefinitionList::close()
{
    // The file is closed before the lock is released, so a copy that obtains the lock does not
    // find this one still holding the file.
    if (d->file.isOpen())
        d->file.close();
    if (d->lock) {
        d->lock->unlock();
        d->lock.reset();
    }
    d->open = false;
    d->readOnly = false;
    d->readOnlyReason.clear();
    d->nbFiches = 0;
}

std::optional<std::int32_t> DefinitionList::open(const QString& path, QString* err, Access access)
{
    close();
    d->path = path;
    const QString nom = QDir::toNativeSeparators(path);

    // The lock says that this copy of the program writes the list. The list
    // stays open for hours, so a lock is never stale by age, only when the
    // copy that made it has gone (QLockFile then takes it over).
    // Taking it writes the lock file through to the disk: a list that is
    // only read takes none.
    const bool reading = access == Access::Reading;
    auto lock = reading ? nullptr : std::make_unique<QLockFile>(lockPath(path));
    if (lock)
        lock->setStaleLockTime(0);
    bool writable = lock && lock->tryLock(0);
    const bool lockedByOther = lock && !writable && lock->error() == QLockFile::LockFailedError;
    if (writable) {
        d->lock = std::move(lock);
    } else if (reading) {
        d->readOnlyReason = QStringLiteral("La liste %1 est ouverte pour être lue seulement.")
                                .arg(nom);
    } else if (lockedByOther) {
        d->readOnlyReason = QStringLiteral("La liste %1 est ouverte par un autre exemplaire du "
                                           "programme : elle est ouverte en lecture seule.")
                                .arg(nom);
    } else {
        d->readOnlyReason = QStringLiteral("La liste %1 ne peut pas être verrouillée (dossier "
                                           "protégé en écriture ?) : elle est ouverte en "
                                           "lecture seule.")
                                .arg(nom);
    }

    // Only a regular file is a list: a directory, a FIFO or a device is
    // refused before it is opened (opening a FIFO would wait for a writer).
    QString why;
    int errnum = 0;
    const QString nature = pasFichierOrdinaire(path);
    // Unbuffered: a record goes to the file in one write, or not at all; no
    // part of a failed record waits in a buffer.
    const auto mode = QIODevice::Unbuffered;
    bool ok = false;
    if (!nature.isEmpty()) {
        writable = false;
    } else if (writable) {
        ok = openRegularFile(d->file, path, QIODevice::ReadWrite | mode, &why, &errnum); // creates it
        if (!ok && QFileInfo::exists(path) && pasFichierOrdinaire(path).isEmpty()) {
            ok = openRegularFile(d->file, path, QIODevice::ReadOnly | mode, &why, &errnum);
            if (ok) {
                writable = false;
                d->readOnlyReason = QStringLiteral("La liste %1 est protégée en écriture : elle "
                                                   "est ouverte en lecture seule.")
                                        .arg(nom);
            }
        }
    } else {
        ok = openRegularFile(d->file, path, QIODevice::ReadOnly | mode, &why, &errnum);
        if (!ok && lockedByOther && !QFileInfo::exists(path)) {
            // Nothing to read yet: an empty list, for reading only.
            d->open = true;
            d->readOnly = true;
            d->nbFiches = 0;
        }
    }

    if (!ok && !d->open) {
        if (err) {
            if (!nature.isEmpty())
                *err = QStringLiteral("La liste %1 n'est pas un fichier ordinaire (%2) : elle "
                                      "n'est pas ouverte.")
                           .arg(nom, nature);
            else
                *err = (reading ? QStringLiteral("La liste %1 ne peut pas être lue : %2")
                                : QStringLiteral("La liste %1 ne peut être ni ouverte ni créée : %2"))
                           .arg(nom, errnum ? raisonSysteme(errnum) + QLatin1Char('.') : why);
        }
        if (d->lock) {
            d->lock->unlock();
            d->lock.reset();
        }
        d->readOnlyReason.clear();
        return std::nullopt;
    }

    if (ok) {
        const qint64 count = d->file.size() / RecordSize;
        if (count > MaxFiches) {
            // Not a list the dialogs could ever have written; reading it
            // would only exhaust the memory.
            if (err)
                *err = QStringLiteral("Le fichier %1 compterait %2 fiches : une liste de "
                                      "définitions en compte au plus %3. Ce n'est sans doute "
                                      "pas une liste ; il n'est pas ouvert.")
                           .arg(nom)
                           .arg(count)
                           .arg(MaxFiches);
            close();
            return std::nullopt;
        }
        d->open = true;
        d->readOnly = !writable;
        d->nbFiches = static_cast<std::int32_t>(count);
    }
    if (!d->readOnly) {
        d->readOnlyReason.clear();
    } else if (d->lock) {
        d->lock->unlock();
        d->lock.reset();
    }

    return d->nbFiches;
}

bool DefinitionList::isOpen() const
{
    return d->open;
}

bool DefinitionList::readOnly() const
{
    return d->readOnly;
}

const QString& DefinitionList::readOnlyReason() const
{
    return d->readOnlyReason;
}

const QString& DefinitionList::path() const
{
    return d->path;
}

std::int32_t DefinitionList::NbFiches() const
{
    return d->nbFiches;
}

bool DefinitionList::lisfiche(std::int32_t n)
{
    // The separate test of the file covers the list that is open without one.
    if (!d->open || !d->file.isOpen() || n < 1 || n > d->nbFiches)
        return false;
    // Record 1 is at offset 0 and record 3 at twice the record size. Widening before the
    // multiplication keeps a large n from overflowing 32 bits.
    const qint64 pos = qint64(n - 1) * RecordSize;
    if (!d->file.seek(pos))
        return false;
    const QByteArray bytes = d->file.read(RecordSize);
    auto r = ListRecord::fromBytes(bytes); // the file may have shrunk: fewer bytes, nothing
    if (!r)
        return false;
    // Assigned only after a complete read, so a failure leaves the previous record in place.
    record = std::move(*r);
    return true;
}

bool DefinitionList::ecritfiche(std::int32_t n, QString* err)
{
    auto fail = [err](const QString& why) {
        if (err)
            *err = why;
        return false;
    };
    const QString nom = QDir::toNativeSeparators(d->path);
    if (!d->open || !d->file.isOpen())
        return fail(QStringLiteral("Aucune liste de définitions n'est ouverte : la définition "
                                   "n'est pas enregistrée."));
    if (d->readOnly)
        return fail(d->readOnlyReason + QStringLiteral(" La définition n'est pas enregistrée."));
    // One past the count is an append. With 5 records, 6 is accepted and 7 refused, since it would
    // leave a hole.
    if (n < 1 || n > d->nbFiches + 1)
        return fail(QStringLiteral("La fiche %1 n'existe pas dans la liste %2, qui en compte %3 : "
                                   "la définition n'est pas enregistrée.")
                        .arg(n)
                        .arg(nom)
                        .arg(d->nbFiches));
    QString why;
    // Checked before the file is touched, because toBytes would quietly cut the text or replace
    // characters.
    if (!ListRecord::checkText(record.text, &why))
        return fail(why);

    // Only an append can reach this, as open() refuses a list with more than MaxFiches records.
    if (n > MaxFiches)
        return fail(QStringLiteral("La liste %1 compte déjà %2 fiches, le plus qu'une liste "
                                   "puisse tenir : la définition n'est pas enregistrée.")
                        .arg(nom)
                        .arg(MaxFiches));

    const qint64 pos = qint64(n - 1) * RecordSize;
    // The size is asked again rather than derived from the count, since the file may have changed
    // since it was opened. It also decides how a failed write is undone.
    const qint64 oldSize = d->file.size();
    if (pos > oldSize)
        return fail(QStringLiteral("La liste %1 a été raccourcie depuis son ouverture : "
                                   "la définition n'est pas enregistrée.")
                        .arg(nom));
    // One write straight to the file (it is opened unbuffered): nothing of a
    // failed record stays behind in a buffer to be written later.
    const QByteArray bytes = record.toBytes();
    const int fd = d->file.handle();
    QByteArray before;
    // Kept both to undo a failed overwrite and to tell the callback what was replaced. It stays
    // empty when the record starts at the end of the file.
    if (pos < oldSize && d->file.seek(pos))
        before = d->file.read(RecordSize);
    int errnum = 0;
    if (fd < 0 || !writeAllAt(fd, pos, bytes.constData(), RecordSize, &errnum)) {
        QString text = QStringLiteral("La fiche %1 n'a pas pu être écrite dans la liste %2 : %3.")
                           .arg(n)
                           .arg(nom, raisonSysteme(errnum));
        // Larger offsets were refused above, so here pos equals oldSize and cutting back to
        // oldSize removes just the new bytes.
        if (pos >= oldSize) {
            // An append is whole or nothing: the part that reached the file
            // is cut off again.
            if (::ftruncate(fd, oldSize) == 0)
                text += QStringLiteral(" La liste est gardée telle qu'elle était.");
            else
                text += QStringLiteral(" La liste n'a pas pu être remise à sa longueur (%1) : "
                                       "sa dernière fiche est incomplète.")
                            .arg(raisonSysteme(errno));
        } else if (before.size() == RecordSize) {
            // An overwrite puts the former record back.
            int again = 0;
            // The message speaks of the former definition only when it was really put back. The
            // separate error variable leaves the first cause untouched.
            if (writeAllAt(fd, pos, before.constData(), RecordSize, &again))
                text += QStringLiteral(" La fiche garde sa définition précédente.");
        }
        return fail(text);
    }
    if (n == d->nbFiches + 1)
        ++d->nbFiches; // a second append before the next opening goes after this one
    // Runs last, after a successful write and with the count already updated, so the callback sees
    // the list as it now is. retireDerniere and remplace do not call it.
    if (d->surEcriture)
        d->surEcriture({d->path, n, pos < oldSize ? before : QByteArray(), bytes});
    return true;
}

void DefinitionList::setSurEcriture(std::function<void(const FicheEcrite&)> f)
{
    // Replaces any earlier callback; an empty function turns the notice off.
    d->surEcriture = std::move(f);
}

bool DefinitionList::retireDerniere(std::int32_t n, QString* err)
{
    auto fail = [err](const QString& why) {
        if (err)
            *err = why;
        return false;
    };
    const QString nom = QDir::toNativeSeparators(d->path);
    if (!d->open || !d->file.isOpen())
        return fail(QStringLiteral("Aucune liste de définitions n'est ouverte."));
    if (d->readOnly)
        return fail(d->readOnlyReason);
    // n does not choose a record, it confirms that the caller and the list agree on which is last.
    // The test for n below 1 matters for an empty list, where 0 would equal the count.
    if (n < 1 || n != d->nbFiches)
        return fail(QStringLiteral("La fiche %1 n'est pas la dernière de la liste %2, qui en "
                                   "compte %3.")
                        .arg(n)
                        .arg(nom)
                        .arg(d->nbFiches));
    const int fd = d->file.handle();
    // The file ends where record n began: removing record 5 leaves four. An incomplete remnant
    // after it goes too.
    if (fd < 0 || ::ftruncate(fd, qint64(n - 1) * RecordSize) != 0)
        return fail(QStringLiteral("La liste %1 n'a pas pu être raccourcie : %2.")
                        .arg(nom, raisonSysteme(errno)));
    --d->nbFiches;
    return true;
}

bool DefinitionList::remplace(const QByteArray& contenu, QString* err)
{
    const QString nom = QDir::toNativeSeparators(d->path);
    auto fail = [err](const QString& why) {
        if (err)
            *err = why;
        return false;
    };
    // No test of the file is needed: a list open without one is read-only and stops at the next
    // test.
    if (!d->open)
        return fail(QStringLiteral("Aucune liste de définitions n'est ouverte."));
    if (d->readOnly)
        return fail(d->readOnlyReason);
    // Empty contents pass, since 0 is a multiple of the record size, and leave a list of no
    // records.
    if (contenu.size() % RecordSize != 0)
        return fail(QStringLiteral("Le contenu donné pour la liste %1 n'est pas fait de fiches "
                                   "entières.")
                        .arg(nom));
    QString why;
    // A failure returns before close(), so this object keeps its open file, lock and count.
    if (!writeFileAtomically(d->path, contenu, &why))
        return fail(QStringLiteral("La liste %1 n'a pas pu être récrite : %2").arg(nom, why));
    // The file under the name is a new one: it is opened again (the lock
    // stays this copy's, taken again at once).
    const QString chemin = d->path;
    // The count is taken afresh from the new file. The path is copied beforehand so that it does
    // not depend on members that open() changes.
    if (!open(chemin, &why))
        return fail(why);
    return true;
}

ContenuListe ContenuListe::de(const QString& path)
{
    ContenuListe c;
    // open() ignores an incomplete last record, so it accepts files up to almost one record longer
    // than a full list; this limit covers those sizes.
    const std::optional<QByteArray> b =
        readRegularFile(path, qint64(MaxFiches) * RecordSize + RecordSize);
    if (!b)
        return c;
    // Set apart from the size because an empty file is also a successful read, with taille 0.
    c.lu = true;
    c.taille = b->size();
    // Taken over all the bytes, so two contents of the same length can still be told apart.
    c.empreinte = QCryptographicHash::hash(*b, QCryptographicHash::Sha256);
    return c;
}

void DefinitionList::videfiche()
{
    // 0 is also the code of CurveYX, so the code alone does not mark a record as blank. The file
    // is not touched.
    record.code = 0;
    record.text = QString(RecordTextSize, QLatin1Char(' '));
}

QStringList DefinitionList::chargeliste()
{
    QStringList lines;
    lines.append(TitreListe);
    if (d->path.isEmpty())
        return lines;
    // Opening again counts the records anew, but also gives up the lock and asks for it again, so
    // the list may come back read-only. A failure shows the title alone.
    if (!open(d->path))
        return lines;
    // Each turn overwrites the shared record, so a definition waiting there to be written is lost.
    for (std::int32_t n = 1; n <= d->nbFiches; ++n) {
        if (!lisfiche(n))
            break; // the file shrank under us: show what could be read
        lines.append(ligneListe(n, record));
    }
    return lines;
}

// ---------------------------------------------------------------------------

QString ligneListe(std::int32_t n, const ListRecord& r)
{
    const int code = r.code;
    // The sign is added afterwards so that the zero padding applies to the digits alone: 5 gives
    // "05" and -5 gives "-05". Working in int lets even -32768 be negated.
    QString codeText = QStringLiteral("%1").arg(code < 0 ? -code : code, 2, 10, QLatin1Char('0'));
    if (code < 0)
        codeText.prepend(QLatin1Char('-'));
    // Record 7 with code 5 gives "0007]", the text, then "[05". The widths are minimums, so 12345
    // is shown whole. The text is appended rather than passed to arg, so a percent sign in it
    // stays as it is.
    return QStringLiteral("%1]").arg(n, 4, 10, QLatin1Char('0')) + r.text + QLatin1Char('[')
        + codeText;
}

std::int32_t numerofiche(int selectedLine, int lineCount)
{
    // The title line, or no selection, means a new record. With 5 records and the title there are
    // 6 lines, and 6 is the number that ecritfiche takes as an append.
    if (selectedLine <= 0)
        return lineCount;
    return selectedLine;
}

} // namespace kal
