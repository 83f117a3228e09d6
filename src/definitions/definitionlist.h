#pragma once
// The definition list: a file of fixed 302-byte records (16-bit little-endian
// kind code, 300 bytes of Windows-1252 text padded with blanks), no header.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kal {

constexpr int RecordSize = 302;
// The most records a list may hold (a file of 302 MB): anything longer is
// not a list the program made, and is not opened.
constexpr std::int32_t MaxRecords = 1000000;
constexpr int RecordTextSize = 300;

struct ListRecord {
    std::int16_t code = 0;
    QString text = QString(RecordTextSize, QLatin1Char(' ')); // always 300 characters

    // The 302 bytes of the record. The text is expected to be valid (as
    // setText leaves it): a character Windows-1252 cannot hold is written as
    // "?" and anything past 300 characters is dropped, which is why
    // DefinitionList::ecritfiche checks the text first with checkText.
    QByteArray toBytes() const;
    // From 302 bytes (fewer: nothing).
    static std::optional<ListRecord> fromBytes(const QByteArray& bytes);

    // Sets the text, padded with blanks to 300 characters. Refuses (false,
    // reason in err) a text longer than 300 characters or holding a
    // character Windows-1252 cannot hold; the record is then unchanged.
    bool setText(const QString& text, QString* err = nullptr);

    // Whether text can be stored (at most 300 characters, all of them in
    // Windows-1252); false with the French reason in err otherwise.
    static bool checkText(const QString& text, QString* err = nullptr);
};

// Windows-1252 both ways. encode refuses characters it cannot hold.
QString decodeCp1252(const QByteArray& bytes);
std::optional<QByteArray> encodeCp1252(const QString& text);

// One record ecritfiche wrote: its number, its 302 bytes before (empty for
// an append) and after.
struct RecordWrite {
    QString path;
    std::int32_t n = 0;
    QByteArray before;
    QByteArray after;
};

// What a list file holds, to tell later whether it changed: its size and a
// digest of its bytes. A missing or unreadable file has no content.
struct ListContent {
    bool read = false;
    qint64 size = 0;
    QByteArray digest;
    bool operator==(const ListContent&) const = default;
    static ListContent of(const QString& path);
};

class DefinitionList {
public:
    DefinitionList();
    ~DefinitionList();

    // Closes the list if open, opens path (created empty when missing) and
    // returns its record count, NbFiches. A list locked by another copy of the
    // program is opened for reading only. Nothing (reason in err) when the
    // file can be neither opened nor created. The plot engine's ouvreliste
    // (plot/openlist.h) also sizes the per-record tables of the plot state.
    // Reading says the list is only read (a command-line tool drawing it):
    // it is opened for reading only, neither created nor locked.
    enum class Access { Edit, Reading };
    std::optional<std::int32_t> open(const QString& path, QString* err = nullptr,
                                     Access access = Access::Edit);
    void close();

    bool isOpen() const;
    bool readOnly() const;
    // Why the list is open for reading only (French), empty when it is not.
    const QString& readOnlyReason() const;
    const QString& path() const;
    std::int32_t NbFiches() const;

    // Reads record n (1..NbFiches) into ListRecord; false when out of range
    // or unreadable (ListRecord then unchanged). Never reads past the file.
    bool lisfiche(std::int32_t n);
    // Record n read apart, leaving ListRecord as it is (a list box showing
    // its lines while ListRecord is in use); nothing when out of range or
    // unreadable.
    std::optional<ListRecord> readRecord(std::int32_t n) const;
    // The numbers of the records of that kind code, in order, read in large
    // blocks (only the codes are decoded).
    std::vector<std::int32_t> recordsWithCode(std::int16_t code) const;
    // The same numbers handed one by one to found, kept nowhere.
    void forEachRecordWithCode(std::int16_t code,
                               const std::function<void(std::int32_t n)>& found) const;
    // Writes ListRecord as record n and flushes it: n = NbFiches+1 appends
    // (and counts the new record), 1 <= n <= NbFiches overwrites. False with
    // a French reason otherwise: any other n, a list open for reading only,
    // a text that cannot be stored, a failed write (an append that fails is
    // taken back so that no partial record is left).
    bool ecritfiche(std::int32_t n, QString* err = nullptr);
    void videfiche();

    // Takes back the last record n (n = NbFiches): the file is cut to n - 1
    // whole records. False with a French reason otherwise (another n, a list
    // open for reading only, a failed cut).
    bool removeLast(std::int32_t n, QString* err = nullptr);
    // Replaces the whole list with content (whole records), written under a
    // temporary name and renamed over the list, then opens it again. False
    // with a French reason (the list is then as it was).
    bool replaceAll(const QByteArray& content, QString* err = nullptr);

    // Called after every record ecritfiche wrote (none when it failed).
    void setOnRecordWrite(std::function<void(const RecordWrite&)> f);

    // Re-opens the list (open on the same path), then returns the list-box
    // lines: the title line, then one line per record. A list never opened,
    // or one that cannot be re-opened, gives the title line alone.
    QStringList chargeliste();

    // The lock file kept beside an open list.
    static QString lockPath(const QString& listPath);

    ListRecord record; // ListRecord, the one record buffer

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Title line of every list box of definitions.
extern const QString ListTitle; // " Listes des courbes ou surfaces"

// List-box line of record n: "0003]" + 300-character text + "[" + code on two
// digits. Numbers above 9999 take the digits they need; a negative code is
// written with its sign before two digits ("[-05"), a code above 99 with all
// its digits ("[123").
QString listLine(std::int32_t n, const ListRecord& r);
// The start of listLine(n, r) that does not depend on the record: "0012]".
QString listLineHead(std::int32_t n);

// Record number for a save: the selected line, or lineCount when line 0 (the
// title) is selected. No selection (a negative line) also means a new record.
std::int32_t numerofiche(int selectedLine, int lineCount);

} // namespace kal
