/*
 * Checks the list files down to their bytes: the one-byte text encoding, the fixed-size record,
 * and the DefinitionList that reads and writes records by number. Records are numbered from 1 and
 * pass through the list's own record buffer, which lisfiche fills and ecritfiche stores; a write
 * may replace a record or add the one just after the last. Opening a list also settles who may
 * write it, so many tests put a lock file, a second list object, a permission or a full disk in
 * the way and look at readOnly and its reason. The tests work on files of their own, in a
 * temporary directory or on a small tmpfs.
 */
#include "definitions/definitionlist.h"

#include "asuser.h"
#include "fullfs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kal;

namespace {

QString padded(const QString& t)
{
    // Text in memory has the full stored length, so "R3" is followed by 298 blanks. The text given
    // must not be longer than RecordTextSize.
    return t + QString(RecordTextSize - t.size(), QLatin1Char(' '));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // EXPECT rather than ASSERT, which needs a function returning void. If the file cannot be
    // opened the failure is recorded and the result is empty.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// A list of n records "y = f(x)=<i>*X" with code 0, written by the program.
void makeList(const QString& path, int n)
{
    // The list is local, so its lock is gone on return and the caller can open the file for
    // writing. A failed ASSERT leaves only this helper, not the test that called it.
    DefinitionList l;
    ASSERT_TRUE(l.open(path));
    for (int i = 1; i <= n; ++i) {
        l.videfiche();
        ASSERT_TRUE(l.record.setText(QStringLiteral("y = f(x)=%1*X").arg(i)));
        // Each i is one past the present count, so every write here is an append when the file is
        // new.
        ASSERT_TRUE(l.ecritfiche(i));
    }
}

// The fixture: three records with accents, then 10 bytes of a partial record.
const ListRecord FixtureRecords[] = {
    {0, padded(QStringLiteral("y = f(x)=SIN(X)"))},
    {1, padded(QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/5"))},
    {9, padded(QStringLiteral("Point:[M(1,2,3)] é è à ç ² ° € …"))},
};

} // namespace

TEST(Cp1252, EveryByteRoundTripsToOneDistinctCharacter)
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    const QString text = decodeCp1252(all);
    ASSERT_EQ(text.size(), 256);
    // 256 different characters mean that no two bytes decode alike, without which encoding could
    // not give every byte back.
    QSet<QChar> distinct(text.begin(), text.end());
    EXPECT_EQ(distinct.size(), 256);
    const auto back = encodeCp1252(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
}

TEST(Cp1252, KnownCharacters)
{
    // The last five bytes have no character assigned in the code page. They map to the control
    // character of the same value, so that any byte found in a file survives being read and
    // written back.
    const struct {
        unsigned char byte;
        char16_t ch;
    } cases[] = {{0xE9, u'é'}, {0xE8, u'è'}, {0xE0, u'à'}, {0xE7, u'ç'}, {0xB2, u'²'},
                 {0xB0, u'°'}, {0x80, u'€'}, {0x85, u'…'}, {0x9C, u'œ'}, {0x41, u'A'},
                 {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}};
    for (const auto& c : cases) {
        EXPECT_EQ(decodeCp1252(QByteArray(1, char(c.byte))), QString(QChar(c.ch))) << int(c.byte);
        // The result is an optional: a refused character compares unequal to the byte and fails
        // here as well.
        EXPECT_EQ(encodeCp1252(QString(QChar(c.ch))), QByteArray(1, char(c.byte))) << int(c.byte);
    }
}

TEST(Cp1252, CharactersOutsideTheCodePageAreRefused)
{
    // U+0080 is refused although byte 0x80 exists, because that byte already means the euro sign;
    // U+0082 is the same case. The last text is one character outside the 16-bit range, held by
    // QString as two units.
    for (const QString& t : {QStringLiteral("\u0080"), QStringLiteral("\u0082"),
                             QStringLiteral("x\u2211"), QStringLiteral("\u0100"),
                             QString::fromUtf8("\xF0\x9F\x98\x80")})
        EXPECT_FALSE(encodeCp1252(t).has_value()) << t.toStdString();
}

// A record takes 302 bytes: the code as a signed 16-bit number, low byte first, then 300 bytes of
// text filled up with blanks.
TEST(ListRecord, ByteLayout)
{
    ListRecord r;
    r.code = 5;
    ASSERT_TRUE(r.setText(QStringLiteral("D(M,u):[é]")));
    const QByteArray b = r.toBytes();
    ASSERT_EQ(b.size(), RecordSize);
    EXPECT_EQ(b.left(2), QByteArray("\x05\x00", 2));
    EXPECT_EQ(b.mid(2, 10), QByteArray("D(M,u):[\xE9]"));
    // The text takes 10 bytes after the 2 of the code, é being a single byte, which leaves 300 -
    // 10 = 290 blanks.
    EXPECT_EQ(b.mid(12), QByteArray(290, ' '));

    // In two's complement -2 is 0xFFFE, hence FE then FF.
    r.code = -2;
    EXPECT_EQ(r.toBytes().left(2), QByteArray("\xFE\xFF", 2));
    r.code = 0x1234;
    EXPECT_EQ(r.toBytes().left(2), QByteArray("\x34\x12", 2));

    const auto back = ListRecord::fromBytes(r.toBytes());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->code, 0x1234);
    EXPECT_EQ(back->text, padded(QStringLiteral("D(M,u):[é]")));
    // One byte short of a record is no record: nothing is made from a partial one.
    EXPECT_FALSE(ListRecord::fromBytes(r.toBytes().left(RecordSize - 1)));
}

TEST(ListRecord, SetTextRefusesWhatCannotBeStored)
{
    ListRecord r;
    ASSERT_TRUE(r.setText(QStringLiteral("avant")));
    QString err;
    // One character over the limit. The message has to give both the length found and the length
    // allowed.
    EXPECT_FALSE(r.setText(QString(301, QLatin1Char('X')), &err));
    EXPECT_TRUE(err.contains(QStringLiteral("301"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("300"))) << err.toStdString();
    err.clear();
    EXPECT_FALSE(r.setText(QStringLiteral("X\u2211Y"), &err));
    // Positions are counted from 1 for the user: X is 1 and the refused sign is 2.
    EXPECT_TRUE(err.contains(QStringLiteral("« \u2211 » (position 2)"))) << err.toStdString();
    EXPECT_EQ(r.text, padded(QStringLiteral("avant"))); // unchanged

    // Exactly 300 characters is the upper limit, stored with no blank added.
    EXPECT_TRUE(r.setText(QString(300, QLatin1Char('Z'))));
    EXPECT_EQ(r.text, QString(300, QLatin1Char('Z')));
}

TEST(DefinitionList, FixtureReadsByteForByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trois.lsu"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KAL_TEST_DATA "/trois_fiches.lsu"), path));
    // QFile::copy also copies the permissions. A data file without write permission would give a
    // protected copy, and the list would open for reading only.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray fixture = readAll(path);
    // 3 * 302 + 10 = 916 bytes.
    ASSERT_EQ(fixture.size(), 3 * RecordSize + 10);

    DefinitionList l;
    ASSERT_TRUE(l.open(path));
    EXPECT_EQ(l.NbFiches(), 3); // the partial record is not counted
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(l.lisfiche(n));
        EXPECT_EQ(l.record.code, FixtureRecords[n - 1].code);
        EXPECT_EQ(l.record.text, FixtureRecords[n - 1].text);
    }
    EXPECT_FALSE(l.lisfiche(4));

    // The same records written by the program give the same bytes.
    const QString copy = dir.filePath(QStringLiteral("copie.lsu"));
    DefinitionList w;
    ASSERT_TRUE(w.open(copy));
    for (int n = 1; n <= 3; ++n) {
        w.record.code = FixtureRecords[n - 1].code;
        // The blanks are cut first, so that setText has to put them back for the bytes to match.
        ASSERT_TRUE(w.record.setText(FixtureRecords[n - 1].text.trimmed()));
        ASSERT_TRUE(w.ecritfiche(n));
    }
    w.close();
    // The 10 trailing bytes of the fixture are left out of the comparison, since only whole
    // records were written.
    EXPECT_EQ(readAll(copy), fixture.left(3 * RecordSize));
}

// A line is the number on at least four digits, "]", the 300 characters of text, "[" and the code
// on at least two digits.
TEST(DefinitionList, ListLines)
{
    ListRecord r;
    r.code = 5;
    ASSERT_TRUE(r.setText(QStringLiteral("D(M,u):[A(0,0,0)][(1,1,1)]")));
    const QString line = listLine(12, r);
    EXPECT_TRUE(line.startsWith(QStringLiteral("0012]D(M,u):["))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("[05")));
    EXPECT_EQ(line.size(), 5 + 300 + 3);

    // Two digits are a minimum and the sign comes on top of them: -5 gives "-05", while 123 takes
    // the three it needs.
    const struct {
        std::int16_t code;
        const char* end;
    } codes[] = {{0, "[00"}, {15, "[15"}, {123, "[123"}, {-5, "[-05"}};
    for (const auto& c : codes) {
        r.code = c.code;
        EXPECT_TRUE(listLine(3, r).endsWith(QLatin1String(c.end))) << c.code;
    }
    EXPECT_TRUE(listLine(12345, r).startsWith(QStringLiteral("12345]")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("l.lsu"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KAL_TEST_DATA "/trois_fiches.lsu"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    DefinitionList l;
    ASSERT_TRUE(l.open(path));
    const QStringList lines = l.chargeliste();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral(" Listes des courbes ou surfaces"));
    EXPECT_EQ(lines[3], QStringLiteral("0003]") + FixtureRecords[2].text + QStringLiteral("[09"));
}

TEST(DefinitionList, MissingListIsCreatedEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lisurf.lsu"));
    DefinitionList l;
    EXPECT_TRUE(l.chargeliste() == QStringList{ListTitle}); // never opened
    // On success open gives the number of records. The 0 of an empty list still tests as true
    // here, unlike a failure.
    ASSERT_TRUE(l.open(path));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(l.NbFiches(), 0);
    // Asked a second time, the count has to stay the same.
    EXPECT_EQ(l.NbFiches(), 0);
    EXPECT_FALSE(l.readOnly());
    EXPECT_EQ(l.chargeliste(), QStringList{ListTitle});
    EXPECT_FALSE(l.lisfiche(1));
}

TEST(DefinitionList, SaveAppendsOrOverwrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sept.lsu"));
    makeList(path, 7);

    DefinitionList l;
    QStringList lines = l.chargeliste(); // never opened: title alone
    ASSERT_TRUE(l.open(path));
    lines = l.chargeliste();
    ASSERT_EQ(lines.size(), 8);

    // Title line selected: a new record, number 8.
    const int n = numerofiche(0, lines.size());
    // The eight lines are the title and seven records, so the number of lines is itself the number
    // of the next new record.
    EXPECT_EQ(n, 8);
    l.videfiche();
    l.record.code = 14;
    ASSERT_TRUE(l.record.setText(QStringLiteral("X^2<Y<X+1")));
    ASSERT_TRUE(l.ecritfiche(n));
    lines = l.chargeliste();
    ASSERT_EQ(lines.size(), 9);
    // The blank closing the expected prefix shows that nothing of a longer text follows.
    EXPECT_TRUE(lines[8].startsWith(QStringLiteral("0008]X^2<Y<X+1 ")));
    EXPECT_EQ(l.NbFiches(), 8);

    // Line 3 selected: record 3 overwritten.
    EXPECT_EQ(numerofiche(3, lines.size()), 3);
    EXPECT_EQ(numerofiche(-1, lines.size()), 9); // nothing selected: a new record
    ASSERT_TRUE(l.record.setText(QStringLiteral("y = f(x)=COS(X)")));
    l.record.code = 0;
    ASSERT_TRUE(l.ecritfiche(3));
    lines = l.chargeliste();
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("0003]y = f(x)=COS(X) ")));
    // The neighbour of the overwritten record must still hold what makeList wrote.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("0002]y = f(x)=2*X ")));

    // Two appends before re-opening go one after the other.
    ASSERT_TRUE(l.ecritfiche(9));
    // Record 10 is accepted only because writing 9 has already raised the count; no reopening is
    // needed in between.
    ASSERT_TRUE(l.ecritfiche(10));
    EXPECT_EQ(QFileInfo(path).size(), 10 * RecordSize);

    QString err;
    // With ten records, 11 would be the next append. 12 would leave a gap, and 0 and -1 lie before
    // the first record.
    for (int bad : {0, -1, 12}) {
        err.clear();
        EXPECT_FALSE(l.ecritfiche(bad, &err)) << bad;
        EXPECT_FALSE(err.isEmpty());
    }
    EXPECT_EQ(QFileInfo(path).size(), 10 * RecordSize);
}

TEST(DefinitionList, InvalidBufferTextIsRefusedNotMangled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("l.lsu"));
    makeList(path, 1);
    DefinitionList l;
    ASSERT_TRUE(l.open(path));
    QString err;
    // Assigning the text directly goes round the checks of setText, so ecritfiche has to check the
    // buffer itself. 310 characters would run over into the next record.
    l.record.text = QString(310, QLatin1Char('A'));
    EXPECT_FALSE(l.ecritfiche(1, &err));
    // The length is right this time, but the character has no byte in the code page.
    l.record.text = padded(QStringLiteral("\u4E2D"));
    EXPECT_FALSE(l.ecritfiche(2, &err));
    EXPECT_FALSE(err.isEmpty());
    // Still one record: neither the overwrite of 1 nor the append of 2 has reached the file.
    EXPECT_EQ(QFileInfo(path).size(), RecordSize);
    ASSERT_TRUE(l.lisfiche(1));
    EXPECT_EQ(l.record.text, padded(QStringLiteral("y = f(x)=1*X")));
}

TEST(DefinitionList, ReadsOutOfRangeOrPastAShrunkFileFail)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("l.lsu"));
    makeList(path, 3);
    DefinitionList l;
    ASSERT_TRUE(l.open(path));
    ASSERT_TRUE(l.lisfiche(2));
    const ListRecord before = l.record;
    // 1 << 30 is there for the arithmetic: multiplied by the 302 bytes of a record it no longer
    // fits in 32 bits.
    for (int n : {0, -1, 4, 1 << 30})
        EXPECT_FALSE(l.lisfiche(n)) << n;

    // Another program cuts the file to one record and a half.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // 302 + 151 = 453 bytes, of which only record 1 is whole.
        ASSERT_TRUE(f.resize(RecordSize + RecordSize / 2));
    }
    EXPECT_TRUE(l.lisfiche(1));
    // The list counted three records when it was opened, so this read has to notice the present
    // end of the file.
    EXPECT_FALSE(l.lisfiche(2));
    EXPECT_FALSE(l.lisfiche(3));
    // A failed read leaves the buffer alone: it still holds record 1, the last one read with
    // success.
    EXPECT_EQ(l.record.text, padded(QStringLiteral("y = f(x)=1*X")));
    // A valid record goes back into the buffer, so that the write below can only be refused for
    // its number.
    l.record = before;
    QString err;
    // Number 4 followed the last record before the cut; now only 2 would.
    EXPECT_FALSE(l.ecritfiche(4, &err)); // would leave a hole
    EXPECT_EQ(l.chargeliste().size(), 2);
    // The count has followed the file down from 3 to the one whole record.
    EXPECT_EQ(l.NbFiches(), 1);
}

TEST(DefinitionList, SecondCopyOpensReadOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lisurf.lsu"));
    makeList(path, 2);

    // Two objects in one process stand for two copies of the program.
    DefinitionList first, second;
    ASSERT_TRUE(first.open(path));
    EXPECT_FALSE(first.readOnly());
    EXPECT_TRUE(first.readOnlyReason().isEmpty());
    EXPECT_TRUE(QFile::exists(DefinitionList::lockPath(path)));

    // A list held by another copy still opens with success: only readOnly tells the caller that it
    // may not write.
    ASSERT_TRUE(second.open(path));
    EXPECT_TRUE(second.readOnly());
    EXPECT_TRUE(second.readOnlyReason().contains(
        QStringLiteral("est ouverte par un autre exemplaire du programme : elle est ouverte en "
                       "lecture seule.")))
        << second.readOnlyReason().toStdString();
    EXPECT_EQ(second.NbFiches(), 2);
    ASSERT_TRUE(second.lisfiche(2));
    QString err;
    EXPECT_FALSE(second.ecritfiche(3, &err));
    EXPECT_TRUE(err.contains(QStringLiteral("lecture seule"))) << err.toStdString();
    EXPECT_EQ(QFileInfo(path).size(), 2 * RecordSize);

    // Re-opening keeps the first copy the writer.
    ASSERT_TRUE(first.open(path));
    EXPECT_FALSE(first.readOnly());
    ASSERT_TRUE(first.ecritfiche(3));

    // Once the first copy has closed the list, the second may write.
    first.close();
    EXPECT_FALSE(QFile::exists(DefinitionList::lockPath(path)));
    // The right to write is settled by open, so the second copy has to open the list again. That
    // also brings in record 3, which makes 4 the next append.
    ASSERT_TRUE(second.open(path));
    EXPECT_FALSE(second.readOnly());
    EXPECT_TRUE(second.ecritfiche(4));
}

TEST(DefinitionList, ListOpenedForReadingIsNeitherLockedNorCreated)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lisurf.lsu"));
    makeList(path, 2);

    // Beside a copy that edits the list, and alone: read, never locked.
    DefinitionList editor;
    ASSERT_TRUE(editor.open(path));
    // The first pass runs while the editor holds the list, the second after it has closed.
    for (const bool alone : {false, true}) {
        if (alone)
            editor.close();
        DefinitionList reader;
        ASSERT_EQ(reader.open(path, nullptr, DefinitionList::Access::Reading), 2);
        EXPECT_TRUE(reader.readOnly());
        // A reason is given even when no other copy is there, since reading was all that was asked
        // for.
        EXPECT_FALSE(reader.readOnlyReason().isEmpty());
        ASSERT_TRUE(reader.lisfiche(2));
        QString err;
        EXPECT_FALSE(reader.ecritfiche(3, &err));
        EXPECT_EQ(QFileInfo(path).size(), 2 * RecordSize);
        // The lock file exists exactly as long as the editor has the list open: the reader adds
        // none.
        EXPECT_EQ(QFile::exists(DefinitionList::lockPath(path)), !alone);
        reader.close();
        // The editor's lock is still its own.
        EXPECT_EQ(QFile::exists(DefinitionList::lockPath(path)), !alone);
    }

    // A missing list is not created.
    const QString absent = dir.filePath(QStringLiteral("Absente.lsu"));
    DefinitionList reader;
    QString err;
    EXPECT_FALSE(reader.open(absent, &err, DefinitionList::Access::Reading));
    EXPECT_TRUE(err.contains(QStringLiteral("ne peut pas être lue"))) << err.toStdString();
    EXPECT_FALSE(QFile::exists(absent));
    EXPECT_FALSE(QFile::exists(DefinitionList::lockPath(absent)));
}

TEST(DefinitionList, LockOfAVanishedCopyIsTakenOver)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lisurf.lsu"));
    {
        // A lock left by a process that no longer exists.
        QFile lock(DefinitionList::lockPath(path));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // Laid out as QLockFile writes it: process id, program name, then a host name, empty here.
        lock.write("4194000\nkalimbre\n\n");
    }
    DefinitionList l;
    // The lock has only just been written, yet it is taken over at once: a named process that is
    // gone does not have to grow old first.
    ASSERT_TRUE(l.open(path));
    EXPECT_FALSE(l.readOnly()) << l.readOnlyReason().toStdString();
}

TEST(DefinitionList, ALockThatIsNotARegularFileIsReportedWithoutWaiting)
{
    // A FIFO would hold an open() for ever: the program would never start.
    // Whatever it is, the list opens for reading only and says what is there.
    ::alarm(60); // a hang ends the tests instead of blocking them
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lisurf.lsu"));
    makeList(path, 2);
    // The system calls below take bytes, so the name is put into the encoding of the file system.
    const QByteArray lockFile = QFile::encodeName(DefinitionList::lockPath(path));
    // Each make puts something else under the name of the lock, and found is the wording expected
    // for it. The link leads to /dev/zero, which has no end: reading the lock through it would not
    // come to a close, so the link itself has to be recognised.
    const struct {
        const char* what;
        std::function<bool()> make;
        const char* found;
    } cases[] = {
        {"fifo", [&] { return ::mkfifo(lockFile.constData(), 0600) == 0; }, "tube nommé"},
        {"directory", [&] { return ::mkdir(lockFile.constData(), 0700) == 0; }, "c'est un dossier"},
        {"link", [&] { return ::symlink("/dev/zero", lockFile.constData()) == 0; },
         "lien symbolique"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.make()) << c.what;
        DefinitionList l;
        ASSERT_EQ(l.open(path), 2) << c.what;
        EXPECT_TRUE(l.readOnly()) << c.what;
        EXPECT_TRUE(l.readOnlyReason().contains(QStringLiteral("n'est pas un fichier ordinaire")))
            << l.readOnlyReason().toStdString();
        EXPECT_TRUE(l.readOnlyReason().contains(QString::fromUtf8(c.found)))
            << l.readOnlyReason().toStdString();
        EXPECT_TRUE(l.readOnlyReason().contains(QStringLiteral("lecture seule")));
        // Only writing is lost: the records can still be read.
        EXPECT_TRUE(l.lisfiche(2));
        // Afterwards unlink takes away the fifo and the link, and rmdir the directory. The call
        // that does not suit the entry fails without effect, and the name is free for the next
        // case.
        l.close();
        ::unlink(lockFile.constData());
        ::rmdir(lockFile.constData());
    }
    ::alarm(0);
}

TEST(DefinitionList, AStaleOrDamagedLockIsTakenOverAndALiveOneIsNot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lisurf.lsu"));
    makeList(path, 2);
    const QString lockFile = DefinitionList::lockPath(path);
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray self = QByteArray::number(::getpid());
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The age tells the two empty locks apart: at 60 seconds it is a leftover, at 0 another copy
    // may be about to fill it.
    const qint64 longAgo = 60; // seconds
    // The content follows the lines of QLockFile: process id, program name, host, machine id, boot
    // id. The id of this very process shows that a running number is not enough: with another
    // program name, or another boot id, the lock is stale. A process on another machine cannot be
    // looked up from here, so its lock is respected whatever its age.
    const struct {
        const char* what;
        // The garbage case gives its length of 10, because it begins with a zero byte that would
        // end a C string.
        QByteArray content;
        qint64 age;
        bool taken;
        const char* found; // in the reason when it is not taken
    } cases[] = {
        {"gone", "4194000\nkalimbre\n" + host + "\n", longAgo, true, ""},
        {"other boot", self + "\n" + program.toUtf8() + "\n" + host + "\n"
                           + QSysInfo::machineUniqueId() + "\nun-autre-demarrage\n",
         longAgo, true, ""},
        {"reused number", self + "\nun-autre-programme\n" + host + "\n", longAgo, true, ""},
        {"empty", "", longAgo, true, ""},
        {"garbage", QByteArray("\x00\xff\x13garbage", 10), longAgo, true, ""},
        {"running, no flock", self + "\n" + program.toUtf8() + "\n" + host + "\n", longAgo,
         false, "tenu par le processus"},
        {"another machine", "12\nkalimbre\nune-autre-machine\nautre-id\n", longAgo, false,
         "sur la machine une-autre-machine"},
        {"being written", "", 0, false, "en train d'être pris"},
    };
    for (const auto& c : cases) {
        {
            QFile lock(lockFile);
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
            lock.write(c.content);
            lock.close();
            const QDateTime when = QDateTime::currentDateTime().addSecs(-c.age);
            // The file is closed first and reopened without truncating: bytes flushed after
            // setFileTime would set the time to now again. setFileTime itself needs an open file.
            ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
            ASSERT_TRUE(lock.setFileTime(when, QFileDevice::FileModificationTime));
        }
        DefinitionList l;
        ASSERT_EQ(l.open(path), 2) << c.what;
        EXPECT_EQ(l.readOnly(), !c.taken) << c.what << ": " << l.readOnlyReason().toStdString();
        if (c.taken) {
            // Taken over, then left as nothing when the list is closed.
            ASSERT_TRUE(l.ecritfiche(3)) << c.what;
            l.close();
            EXPECT_FALSE(QFile::exists(lockFile)) << c.what;
        } else {
            EXPECT_TRUE(l.readOnlyReason().contains(
                QStringLiteral("est ouverte par un autre exemplaire du programme")))
                << l.readOnlyReason().toStdString();
            EXPECT_TRUE(l.readOnlyReason().contains(QString::fromUtf8(c.found)))
                << c.what << ": " << l.readOnlyReason().toStdString();
            // Closing must not remove a lock that this list does not own.
            l.close();
            EXPECT_TRUE(QFile::exists(lockFile)) << c.what;
        }
        // The lock goes first: a live one would make the list read-only for makeList, whose writes
        // would then fail. The list is made anew because a case that took over has added a third
        // record, and the next one expects two.
        QFile::remove(lockFile);
        QFile::remove(path);
        makeList(path, 2);
    }

    // A lock QLockFile holds, in this process: that copy is alive.
    QLockFile other(lockFile);
    // A timeout of 0 tries once and does not wait.
    ASSERT_TRUE(other.tryLock(0));
    DefinitionList l;
    ASSERT_TRUE(l.open(path));
    EXPECT_TRUE(l.readOnly());
    EXPECT_TRUE(l.readOnlyReason().contains(QStringLiteral("tenu par le processus %1").arg(::getpid())))
        << l.readOnlyReason().toStdString();
    other.unlock();
    // The same object, read-only until now, becomes the writer by opening again.
    ASSERT_TRUE(l.open(path));
    EXPECT_FALSE(l.readOnly());
    // And ours is one QLockFile reads as alive.
    QLockFile again(lockFile);
    // The other direction: a QLockFile must respect the lock that the list has written.
    EXPECT_FALSE(again.tryLock(0));
    qint64 pid = 0;
    // Read from the file, so this also checks that the process id is where QLockFile looks for it.
    ASSERT_TRUE(again.getLockInfo(&pid, nullptr, nullptr));
    EXPECT_EQ(pid, ::getpid());
}

TEST(DefinitionList, AStaleLockThatCannotBeRemovedSaysWhatWasFound)
{
    // Root is not held back by permissions, so the refusal expected below needs an ordinary user.
    KALTEST_AS_NORMAL_USER();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lisurf.lsu"));
    makeList(path, 2);
    const QString lockFile = DefinitionList::lockPath(path);
    {
        QFile lock(lockFile);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("4194000\nkalimbre\n\n");
    }
    // Removing a file takes write permission on its directory. The lock can still be read, which
    // is how the message can name its process.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    DefinitionList l;
    const auto count = l.open(path);
    // Restored before the first ASSERT, which could leave the test at once: the temporary
    // directory cannot be emptied while it is protected.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(count, 2);
    EXPECT_TRUE(l.readOnly());
    EXPECT_TRUE(l.readOnlyReason().contains(QStringLiteral("le processus 4194000 (kalimbre), qui "
                                                           "ne tourne plus")))
        << l.readOnlyReason().toStdString();
    EXPECT_TRUE(l.readOnlyReason().contains(QStringLiteral("ne peut pas être supprimé : accès "
                                                           "refusé")))
        << l.readOnlyReason().toStdString();
}

TEST(DefinitionList, UnopenablePathIsReported)
{
    QTemporaryDir dir;
    DefinitionList l;
    QString err;
    // The folder does not exist either: open creates a list, not the folders leading to it.
    EXPECT_FALSE(l.open(dir.filePath(QStringLiteral("absent/l.lsu")), &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_FALSE(l.isOpen());
    // After a failed open the object can still be used: it counts no records and refuses to read
    // or write.
    EXPECT_EQ(l.NbFiches(), 0);
    EXPECT_FALSE(l.lisfiche(1));
    EXPECT_FALSE(l.ecritfiche(1, &err));
}

// What undoing a store needs of the list: every write reported with the
// record's bytes before and after, the last record taken back whole, the
// whole list replaced under the lock it holds; none of it on a list open for
// reading only.
TEST(DefinitionList, WritesAreReportedAndCanBeTakenBackWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lisurf.lsu"));
    makeList(path, 3);
    const QByteArray three = readAll(path);

    DefinitionList l;
    ASSERT_TRUE(l.open(path));
    std::vector<RecordWrite> written;
    // Called for records that were stored. The refused write of 9 adds nothing, hence two entries
    // after three calls.
    l.setOnRecordWrite([&](const RecordWrite& f) { written.push_back(f); });
    l.videfiche();
    ASSERT_TRUE(l.record.setText(QStringLiteral("y = f(x)=X^3")));
    ASSERT_TRUE(l.ecritfiche(2));
    ASSERT_TRUE(l.ecritfiche(4));
    EXPECT_FALSE(l.ecritfiche(9));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].n, 2);
    // Record 2 occupies the 302 bytes from offset 302, as they were before the overwrite.
    EXPECT_EQ(written[0].before, three.mid(RecordSize, RecordSize));
    EXPECT_EQ(written[0].after, l.record.toBytes());
    EXPECT_EQ(written[1].n, 4);
    // An appended record replaces nothing, so it has no earlier bytes. That is how undoing can
    // tell it from an overwrite.
    EXPECT_TRUE(written[1].before.isEmpty());
    EXPECT_EQ(written[1].path, path);

    // Only the last record can be taken back.
    QString err;
    // There are four records now. Taking out the third would move the fourth to another number.
    EXPECT_FALSE(l.removeLast(3, &err));
    EXPECT_TRUE(err.contains(QStringLiteral("n'est pas la dernière"))) << err.toStdString();
    ASSERT_TRUE(l.removeLast(4, &err)) << err.toStdString();
    EXPECT_EQ(l.NbFiches(), 3);
    EXPECT_EQ(QFileInfo(path).size(), 3 * RecordSize);

    // Replaced whole: partial records refused, the list as given otherwise,
    // still this copy's to write.
    const ListContent before = ListContent::of(path);
    // 307 bytes are one record and five bytes over, so the replacement is refused before the file
    // is touched.
    EXPECT_FALSE(l.replaceAll(three.left(RecordSize + 5), &err));
    EXPECT_EQ(ListContent::of(path), before);
    ASSERT_TRUE(l.replaceAll(three, &err)) << err.toStdString();
    EXPECT_EQ(readAll(path), three);
    // Record 2 still held X^3 when before was taken, so putting back the first bytes has to show
    // as a change.
    EXPECT_NE(ListContent::of(path), before);
    EXPECT_EQ(l.NbFiches(), 3);
    EXPECT_FALSE(l.readOnly());
    DefinitionList other;
    // That a second copy comes in read-only shows that the lock has outlived the replacement.
    ASSERT_TRUE(other.open(path));
    EXPECT_TRUE(other.readOnly());
    EXPECT_FALSE(other.removeLast(3, &err));
    // One whole record is a valid length, so only the read-only state can be the cause of the
    // refusal.
    EXPECT_FALSE(other.replaceAll(three.left(RecordSize), &err));
    EXPECT_TRUE(err.contains(QStringLiteral("lecture seule"))) << err.toStdString();
    EXPECT_EQ(readAll(path), three);
    EXPECT_FALSE(ListContent::of(dir.filePath(QStringLiteral("absente.lsu"))).read);
}

namespace {

// Record n of the list at path, as the program reads it.
QString recordText(const QString& path, int n)
{
    // Opened for reading, so that looking at a record neither takes nor disturbs the lock of the
    // list under test.
    DefinitionList l;
    if (!l.open(path, nullptr, DefinitionList::Access::Reading) || !l.lisfiche(n))
        return QStringLiteral("<none>");
    return l.record.text.trimmed();
}

} // namespace

TEST(DefinitionList, OnAFullDiskTheListIsStillWrittenWhereNoRoomIsNeeded)
{
    kaltest::FullDisk disk;
    if (!disk.tmpfs())
        GTEST_SKIP() << "no small tmpfs can be mounted here";
    const QString path = disk.filePath(QStringLiteral("Lisurf.lsu"));
    // 13 records end 170 bytes short of a memory page of the tmpfs: one
    // more needs a new page.
    const int n = 13;
    // 13 * 302 = 3926 bytes fit in a page of 4096; a fourteenth record would end at 4228. The list
    // is made before the disk is filled, while there is still room.
    makeList(path, n);
    disk.fill();

    // No room for the lock file: the list opens for writing all the same.
    DefinitionList l;
    ASSERT_EQ(l.open(path), n);
    EXPECT_FALSE(l.readOnly()) << l.readOnlyReason().toStdString();
    EXPECT_TRUE(l.readOnlyReason().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(DefinitionList::lockPath(path)));

    // An overwrite takes no new room.
    l.videfiche();
    ASSERT_TRUE(l.record.setText(QStringLiteral("y = f(x)=COS(X)")));
    QString err;
    // Bytes 302 to 603 lie in the page the file already has.
    EXPECT_TRUE(l.ecritfiche(2, &err)) << err.toStdString();
    // An append needs room: refused for that reason, the list kept whole.
    EXPECT_FALSE(l.ecritfiche(n + 1, &err));
    EXPECT_TRUE(err.contains(QStringLiteral("le disque est plein"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("gardée telle qu'elle était"))) << err.toStdString();
    // No part of the refused record is left at the end, where it would be a partial one.
    EXPECT_EQ(QFileInfo(path).size(), n * RecordSize);
    EXPECT_EQ(recordText(path, 2), QStringLiteral("y = f(x)=COS(X)"));

    // A second copy finds the list held, without any lock file.
    DefinitionList other;
    ASSERT_EQ(other.open(path), n);
    EXPECT_TRUE(other.readOnly());
    EXPECT_TRUE(other.readOnlyReason().contains(QStringLiteral("ouverte par un autre exemplaire")))
        << other.readOnlyReason().toStdString();
    EXPECT_FALSE(other.ecritfiche(1, &err));

    // A copy that took its lock file while there was room keeps out one
    // that cannot make its own.
    l.close();
    other.close();
    disk.release();
    DefinitionList first;
    // With room again, this copy does get a lock file; filling the disk afterwards leaves the
    // second copy unable to make one.
    ASSERT_EQ(first.open(path), n);
    EXPECT_FALSE(first.readOnly());
    disk.fill();
    DefinitionList second;
    ASSERT_EQ(second.open(path), n);
    EXPECT_TRUE(second.readOnly());
    EXPECT_TRUE(second.readOnlyReason().contains(QStringLiteral("ouverte par un autre exemplaire")))
        << second.readOnlyReason().toStdString();
    first.close();
    second.close();
    disk.fill(); // the page of the lock file just removed

    // A missing list is not made empty on a full disk: the reason is the
    // disk, said once.
    const QString absent = disk.filePath(QStringLiteral("Nouvelle.lsu"));
    DefinitionList none;
    EXPECT_FALSE(none.open(absent, &err));
    // The whole message is compared, so a reason given twice would not pass.
    EXPECT_EQ(err, QStringLiteral("La liste %1 ne peut pas être créée : le disque est plein.")
                       .arg(QDir::toNativeSeparators(absent)));
    EXPECT_FALSE(QFileInfo::exists(absent));
    EXPECT_FALSE(QFileInfo::exists(DefinitionList::lockPath(absent)));
}

TEST(DefinitionList, AListInAFolderThatCannotBeWrittenIsWrittenWhenTheFileCanBe)
{
    KALTEST_AS_NORMAL_USER();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lisurf.lsu"));
    const QString protectedList = dir.filePath(QStringLiteral("Lico.lsu"));
    // Both lists are made first, as no file can be created once the folder is protected.
    makeList(path, 2);
    makeList(protectedList, 2);
    ASSERT_TRUE(QFile::setPermissions(protectedList, QFile::ReadOwner));
    // Without write permission on the folder no lock file can be made in it, but a file already
    // there can be written if its own permissions allow.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Gives the permission back even when an ASSERT leaves the test early. Declared after dir, it
    // is destroyed before it, in time for the temporary directory to remove its content.
    struct Restore {
        QString d;
        ~Restore()
        {
            QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    } restore{dir.path()};

    DefinitionList l;
    ASSERT_EQ(l.open(path), 2);
    EXPECT_FALSE(l.readOnly()) << l.readOnlyReason().toStdString();
    l.videfiche();
    ASSERT_TRUE(l.record.setText(QStringLiteral("y = f(x)=3*X")));
    QString err;
    // An append makes the file longer in place, so it needs nothing from the folder.
    EXPECT_TRUE(l.ecritfiche(3, &err)) << err.toStdString();
    EXPECT_TRUE(l.ecritfiche(1, &err)) << err.toStdString();
    EXPECT_EQ(recordText(path, 1), QStringLiteral("y = f(x)=3*X"));

    // The file itself protected: that is the reason given.
    DefinitionList p;
    ASSERT_EQ(p.open(protectedList), 2);
    EXPECT_TRUE(p.readOnly());
    EXPECT_EQ(p.readOnlyReason(), QStringLiteral("La liste %1 est protégée en écriture : elle est "
                                                 "ouverte en lecture seule.")
                                      .arg(QDir::toNativeSeparators(protectedList)));

    const QString absent = dir.filePath(QStringLiteral("Nouvelle.lsu"));
    DefinitionList none;
    // Creating a list does need the folder, which is what the message has to blame.
    EXPECT_FALSE(none.open(absent, &err));
    EXPECT_EQ(err, QStringLiteral("La liste %1 ne peut pas être créée : accès refusé.")
                       .arg(QDir::toNativeSeparators(absent)));
}

TEST(DefinitionList, RecordsAreReadApartAndFoundByKindAcrossBlocks)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("l.lsu"));
    // More records than one block of reading, the points spread over them,
    // a negative code among the others.
    const auto codeOf = [](int i) { return i % 7 == 0 ? 9 : i == 5 ? -9 : 1; };
    // The numbers expected for code 9, in rising order: 7, 14 and so on up to 2499, 357 in all.
    std::vector<std::int32_t> points;
    {
        DefinitionList l;
        ASSERT_TRUE(l.open(path));
        for (int i = 1; i <= 2500; ++i) {
            l.videfiche();
            l.record.code = std::int16_t(codeOf(i));
            ASSERT_TRUE(l.record.setText(QStringLiteral("R%1").arg(i)));
            ASSERT_TRUE(l.ecritfiche(i));
            if (codeOf(i) == 9)
                points.push_back(i);
        }
    }
    DefinitionList l;
    ASSERT_EQ(l.open(path), 2500);
    EXPECT_EQ(l.recordsWithCode(9), points);
    // The sign counts: record 5, with code -9, is found here and was not among the points.
    EXPECT_EQ(l.recordsWithCode(-9), std::vector<std::int32_t>{5});

    // Reading a record apart leaves the record buffer as it was.
    ASSERT_TRUE(l.lisfiche(3));
    for (int n : {1, 1024, 1025, 2500}) {
        const auto r = l.readRecord(n);
        ASSERT_TRUE(r) << n;
        EXPECT_EQ(r->code, codeOf(n));
        EXPECT_EQ(r->text, padded(QStringLiteral("R%1").arg(n)));
    }
    EXPECT_EQ(l.record.text, padded(QStringLiteral("R3")));
    for (int n : {0, -1, 2501})
        EXPECT_FALSE(l.readRecord(n)) << n;

    // Cut in the middle of record 1100: the whole records before it only.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The file ends 100 bytes into record 1100, while the list stays open with the 2500
        // records it counted.
        ASSERT_TRUE(f.resize(qint64(RecordSize) * 1099 + 100));
    }
    std::vector<std::int32_t> kept;
    for (std::int32_t n : points)
        if (n <= 1099)
            kept.push_back(n);
    // 1099 is 7 * 157, so the last whole record is itself a point and must still be found.
    EXPECT_EQ(l.recordsWithCode(9), kept);
    EXPECT_TRUE(l.readRecord(1099));
    EXPECT_FALSE(l.readRecord(1100));
}
