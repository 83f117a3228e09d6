/*
 * Checks how files are written, read and cleaned up by working on real files in temporary folders,
 * then comparing bytes, folder listings and the French messages. The writer tests follow one path:
 * open makes a temporary beside the target, write fills it, and commit puts it in the target's
 * place. When a step fails or the writer is dropped, they expect the old bytes and no temporary
 * left over. The other tests cover refused file types, broken links, temporaries of ended
 * processes, and the size limit and failed appends of a definition list. Several depend on their
 * order of steps, because permissions, disk space or the target change between open and commit.
 */
#include "definitions/definitionlist.h"
#include "definitions/safefile.h"

#include "asuser.h"
#include "fullfs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <optional>
#include <vector>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kal;
using kaltest::contentOf;
using kaltest::FullDisk;

namespace {

// Writes straight into the file, without AtomicWriter, so a test can prepare a target or act as
// another program changing it. An ASSERT that fails in here leaves only this helper; the calling
// test goes on.
void put(const QString& path, const QByteArray& bytes)
{
    // The file is closed, and its buffer flushed, when f goes out of scope, so the bytes can be
    // read back once put has returned.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every name in dir, hidden ones included.
QStringList namesIn(const QString& dir)
{
    // System is needed for FIFOs, sockets and links that lead nowhere, which entryList otherwise
    // leaves out. Sorting by name lets the tests compare the whole list with ==, so expected lists
    // must be written in that order.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                   | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// Repeats a to z, so a lost, repeated or misplaced piece shows in a comparison: byte 0 is 'a',
// byte 25 is 'z' and byte 26 is 'a' again.
QByteArray pattern(qsizetype n)
{
    // The bytes start with no defined value; the loop below has to set all n of them.
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char('a' + i % 26);
    return b;
}

} // namespace

TEST(SafeFile, SystemErrorsInFrench)
{
    // The last case is a number without a phrase of its own: the text falls back to the number
    // itself, so the user still has something to report.
    const struct {
        int errnum;
        const char* text;
    } cases[] = {
        {ENOSPC, "le disque est plein"},
        {EDQUOT, "le quota de disque est dépassé"},
        {EACCES, "accès refusé"},
        {EROFS, "le disque est en lecture seule"},
        {EFBIG, "le fichier dépasse la taille permise"},
        {EIO, "erreur d'entrée-sortie du disque"},
        {12345, "erreur système n° 12345"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systemErrorReason(c.errnum), QString::fromUtf8(c.text)) << c.errnum;
}

// Two writers work on the same file in turn: the first commits, the second is dropped. Comparing
// the file after each shows that commit alone changes it.
TEST(AtomicWriter, TheTargetChangesOnlyAtCommitAndKeepsItsPermissions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mem.log"));
    put(path, "ancien");
    ::chmod(QFile::encodeName(path).constData(), 0640);

    {
        AtomicWriter w(path);
        ASSERT_TRUE(w.open());
        // Larger than the write buffer, in pieces, as the generators write.
        const QByteArray big = pattern(300 * 1000);
        // 300 pieces of 1000 bytes; each write must report its whole piece as accepted, even when
        // the buffer has to be emptied on the way.
        for (qsizetype i = 0; i < big.size(); i += 1000)
            ASSERT_EQ(w.write(big.mid(i, 1000)), 1000);
        // Read while the writer is still open: the 300000 bytes have gone to the temporary, so the
        // target must still hold its first content.
        EXPECT_EQ(contentOf(path), "ancien");
        QString err;
        ASSERT_TRUE(w.commit(&err)) << err.toStdString();
        EXPECT_EQ(contentOf(path), big);
    }
    // A new file takes its permissions from the process's defaults, so 0640 survives the
    // replacement only if the writer copies it from the old file. The mask 0777 drops the file
    // type bits that st_mode also holds.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    {
        // The destructor has to remove the temporary here. The size below shows that the committed
        // content stayed, and the listing, which includes hidden names, that nothing else was
        // left.
        AtomicWriter w(path);
        ASSERT_TRUE(w.open());
        w.write("abandonné");
        // dropped without commit
    }
    EXPECT_EQ(contentOf(path).size(), 300 * 1000);
    EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("mem.log")});
}

// A rename would put a regular file in the place of a FIFO or socket, so open has to check the
// type first. Links are judged by what they lead to, and stay links after a successful write.
TEST(AtomicWriter, OnlyRegularFilesAreReplaced)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("tube.png"));
    // Opening a FIFO for writing normally waits for a reader. There is none here, so a writer that
    // opened it before checking its type could hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("dossier.svg"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString toFifo = dir.filePath(QStringLiteral("lien-tube.pdf"));
    ASSERT_TRUE(QFile::link(fifo, toFifo));
    const QString toDevice = dir.filePath(QStringLiteral("lien-null.png"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), toDevice));
    const QString socket = dir.filePath(QStringLiteral("prise"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray sp = QFile::encodeName(socket);
    // sun_path is a small fixed array. The strict comparison leaves room for the final zero, which
    // is already there because addr was zeroed.
    ASSERT_LT(size_t(sp.size()), sizeof addr.sun_path);
    std::copy(sp.begin(), sp.end(), addr.sun_path);
    // It is bind that creates the socket's name in the folder; the descriptor stays open until the
    // loop has tried it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    const struct {
        QString path;
        const char* fileType;
    } refused[] = {
        {fifo, "tube nommé"},
        {folder, "dossier"},
        {toFifo, "tube nommé"},
        {toDevice, "périphérique"},
        {QStringLiteral("/dev/null"), "périphérique"},
        {socket, "socket"},
    };
    for (const auto& c : refused) {
        AtomicWriter w(c.path);
        QString err;
        EXPECT_FALSE(w.open(&err)) << c.path.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("n'est pas un fichier ordinaire"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.fileType))) << err.toStdString();
        // Commit after a refused open must fail too, so a caller that checks only the result of
        // commit still learns that nothing was written.
        EXPECT_FALSE(w.commit());
    }
    ::close(sock);
    // The refused paths must be left as they were: the FIFO not turned into a regular file, its
    // link still a link, the folder still a folder.
    EXPECT_FALSE(QFileInfo(fifo).isSymLink() || QFileInfo(fifo).isFile());
    EXPECT_TRUE(QFileInfo(toFifo).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // A link to a regular file writes the file it names; the link stays.
    const QString real = dir.filePath(QStringLiteral("vrai.log"));
    put(real, "ancien");
    const QString link = dir.filePath(QStringLiteral("lien.log"));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(writeFileAtomically(link, "nouveau"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(real), "nouveau");
    // A link to nothing yet creates the file it names.
    const QString later = dir.filePath(QStringLiteral("plus-tard.log"));
    const QString dangling = dir.filePath(QStringLiteral("pendant.log"));
    ASSERT_TRUE(QFile::link(later, dangling));
    ASSERT_TRUE(writeFileAtomically(dangling, "créé"));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(contentOf(later), "créé");
}

// Create-only is tested at both moments: a file that is there before the write begins, and one
// that appears between open and commit.
TEST(AtomicWriter, CreateOnlyNeverReplacesAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Lisurf.lsu"));
    // An empty file counts as existing: the test is on the name, not on the content.
    put(path, "");
    QString err;
    // The last argument asks for create-only.
    EXPECT_FALSE(writeFileAtomically(path, "exemples", &err, true));
    EXPECT_EQ(contentOf(path), "");

    // The file appears while the writer works: it is still kept.
    const QString other = dir.filePath(QStringLiteral("Lico.lsu"));
    // Open succeeds because the name is still free. The check therefore has to be made again at
    // commit, or the file put there in the meantime would be lost.
    AtomicWriter w(other);
    w.setCreateOnly(true);
    ASSERT_TRUE(w.open());
    w.write("exemples");
    put(other, "de l'utilisateur");
    EXPECT_FALSE(w.commit(&err));
    EXPECT_EQ(contentOf(other), "de l'utilisateur");
    // The writer is still in scope here, so it is the failed commit, not the destructor, that has
    // removed the temporary.
    EXPECT_EQ(namesIn(dir.path()), (QStringList{QStringLiteral("Lico.lsu"), QStringLiteral("Lisurf.lsu")}));
}

TEST(AtomicWriter, TheTemporaryIsOursAndBesideTheFileALinkNames)
{
    // The list in another folder, and on another disk when there is one
    // (/dev/shm is a tmpfs on most systems): the temporary goes beside the
    // target, so that the rename is done on its disk. A file of the user's
    // named like the compaction's temporary is never touched.
    QTemporaryDir dir;
    QTemporaryDir otherFolder;
    std::optional<QTemporaryDir> otherDisk;
    // Without a writable /dev/shm the test runs with the other folder alone.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        otherDisk.emplace(QStringLiteral("/dev/shm/kalimbre-test-XXXXXX"));
    std::vector<QString> targets{otherFolder.path()};
    if (otherDisk && otherDisk->isValid())
        targets.push_back(otherDisk->path());
    for (const QString& elsewhereWindow : targets) {
        const QString target = elsewhereWindow + QStringLiteral("/Lisurf.lsu");
        const QString link = dir.filePath(QStringLiteral("Lisurf.lsu"));
        // On the second pass the link of the first is still there, and QFile::link does not
        // replace an existing name. Removing it deletes the link, not the file it names.
        QFile::remove(link);
        put(target, "ancien");
        ASSERT_TRUE(QFile::link(target, link));
        put(dir.filePath(QStringLiteral("LIBI.lcs")), "à moi");
        put(elsewhereWindow + QStringLiteral("/LIBI.lcs"), "à moi aussi");

        AtomicWriter w(link);
        // Set before open, since open makes the temporary; the label becomes the end of its name,
        // as checked below.
        w.setTemporaryLabel(QStringLiteral("LIBI.lcs"));
        ASSERT_TRUE(w.open()) << w.reason().toStdString();
        const QFileInfo temp(w.temporaryPath());
        // The temporary must be in the target's folder, not the link's: a rename cannot cross from
        // one file system to another.
        EXPECT_EQ(temp.absolutePath(), QFileInfo(target).canonicalPath());
        qint64 pid = 0;
        // The name carries the number of the process that made it. That is how a later cleanup can
        // tell a temporary in use from one left behind.
        EXPECT_TRUE(isProgramTemporary(temp.fileName(), &pid)) << temp.fileName().toStdString();
        EXPECT_EQ(pid, ::getpid());
        EXPECT_TRUE(temp.fileName().endsWith(QStringLiteral("-LIBI.lcs.tmp")));
        w.write("compacté");
        QString err;
        ASSERT_TRUE(w.commit(&err)) << err.toStdString();

        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(contentOf(target), "compacté");
        EXPECT_EQ(contentOf(dir.filePath(QStringLiteral("LIBI.lcs"))), "à moi");
        EXPECT_EQ(contentOf(elsewhereWindow + QStringLiteral("/LIBI.lcs")), "à moi aussi");
        EXPECT_EQ(namesIn(elsewhereWindow), (QStringList{QStringLiteral("LIBI.lcs"),
                                                  QStringLiteral("Lisurf.lsu")}));
    }
}

TEST(AtomicWriter, AWriteProtectedFileIsNeverReplaced)
{
    // Root may write to a file whatever its permission bits, so the protection could not be
    // observed under that account.
    KALTEST_AS_NORMAL_USER();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mem.log"));
    put(path, "protégé");
    // A rename needs write permission on the folder, not on the file it replaces. The system would
    // thus let a protected file be replaced, and the writer has to check the file itself.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup
                                                | QFile::ReadOther));
    // Directly, and through a symbolic link.
    const QString link = dir.filePath(QStringLiteral("lien.log"));
    ASSERT_TRUE(QFile::link(path, link));
    for (const QString& p : {path, link}) {
        QString err;
        EXPECT_FALSE(writeFileAtomically(p, "nouveau", &err));
        // The message names the path the caller gave: for the second pass that is the link, not
        // the file behind it.
        EXPECT_EQ(err, QStringLiteral("Le fichier %1 est protégé en écriture : il n'a pas été "
                                      "remplacé.")
                           .arg(QDir::toNativeSeparators(p)));
        AtomicWriter w(p);
        EXPECT_FALSE(w.open());
        EXPECT_TRUE(w.writeProtected());
        // A commit after the refused open repeats the reason, so the message is not lost if open
        // was called without an error string.
        EXPECT_FALSE(w.commit(&err));
        EXPECT_TRUE(err.contains(QStringLiteral("est protégé en écriture"))) << err.toStdString();
    }
    EXPECT_EQ(contentOf(path), "protégé");

    // Protected while it was being written: still kept.
    const QString other = dir.filePath(QStringLiteral("memprovi.log"));
    put(other, "ancien");
    AtomicWriter w(other);
    ASSERT_TRUE(w.open());
    w.write("nouveau");
    // The permissions change after open has accepted the file, so only a second check at commit
    // can see them.
    ASSERT_TRUE(QFile::setPermissions(other, QFile::ReadOwner));
    QString err;
    EXPECT_FALSE(w.commit(&err));
    EXPECT_EQ(err, writeProtectedPhrase(other));
    EXPECT_EQ(contentOf(other), "ancien");
    EXPECT_EQ(namesIn(dir.path()), (QStringList{QStringLiteral("lien.log"),
                                                QStringLiteral("mem.log"),
                                                QStringLiteral("memprovi.log")}));
}

// A process killed by a signal runs no destructors, so the temporaries need a handler. The work is
// done in a child process, because the signal must really end it.
TEST(AtomicWriter, ASignalRemovesTheTemporaryFilesBeingWritten)
{
    QTemporaryDir dir;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        const QString path = dir.filePath(QStringLiteral("image.png"));
        put(path, "ancienne");
        // The pipe tells the parent when both temporaries exist; a signal sent earlier could find
        // nothing to remove and prove nothing.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            removeTemporariesOnSignals();
            removeTemporariesOnSignals(); // twice changes nothing
            // Two writers at once, so that the handler must remove each open temporary and not
            // just the latest.
            AtomicWriter a(path), b(dir.filePath(QStringLiteral("autre.svg")));
            if (!a.open() || !b.open())
                ::_exit(3);
            a.write(QByteArray(200000, 'x'));
            ::write(ready[1], "!", 1);
            ::pause();
            ::_exit(4);
        }
        ::close(ready[1]);
        // The parent has closed its own writing end, so if the child ends early the read returns 0
        // and the test fails instead of waiting.
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        // Both temporaries are there until the signal.
        EXPECT_EQ(namesIn(dir.path()).filter(QStringLiteral(".kalimbre-")).size(), 2);
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must die of the signal itself, so that whoever started it sees the true cause.
        // A handler that merely returned would let pause end, and the child would exit with 4.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
        // The file autre.svg is not expected: it was never committed, so only its temporary
        // existed.
        EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("image.png")}) << sig;
        EXPECT_EQ(contentOf(path), "ancienne");
    }
}

// The old file is written before the disk is filled, so each failure has a content to preserve.
// The last step frees the space and checks that writing works again.
TEST(AtomicWriter, AFullDiskKeepsTheOldFileAndSaysWhy)
{
    FullDisk disk;
    const QString path = disk.filePath(QStringLiteral("Lisurf.lsu"));
    const QByteArray old = pattern(5000);
    put(path, old);
    disk.fill();

    // Small (the final flush fails), and large (a write on the way fails).
    for (const qsizetype size : {qsizetype(300), qsizetype(200 * 1000)}) {
        QString err;
        EXPECT_FALSE(writeFileAtomically(path, pattern(size), &err)) << size;
        EXPECT_EQ(contentOf(path), old);
        EXPECT_TRUE(err.contains(QStringLiteral("n'a pas pu être écrit"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Son contenu précédent est gardé")));
        // The exact reason is checked only on a tmpfs; elsewhere just the general phrases are
        // required.
        if (disk.tmpfs()) {
            EXPECT_TRUE(err.contains(QStringLiteral("le disque est plein"))) << err.toStdString();
        }
    }
    AtomicWriter w(path);
    ASSERT_TRUE(w.open());
    // Stops at the first write that fails, after at most 100000 bytes. The failure has to be
    // remembered, since commit is called afterwards and must refuse the incomplete file.
    for (int i = 0; i < 100 && !w.failed(); ++i)
        w.write(pattern(1000));
    EXPECT_FALSE(w.commit());
    EXPECT_EQ(contentOf(path), old);
    // The writer w is still alive, so its temporary must have been removed by the failure or by
    // commit, not by the destructor.
    EXPECT_EQ(namesIn(disk.path()).filter(QStringLiteral(".kalimbre-")), QStringList{});

    disk.release();
    EXPECT_TRUE(writeFileAtomically(path, "nouveau"));
    EXPECT_EQ(contentOf(path), "nouveau");
}

// Reading a FIFO without a writer would wait, and /dev/zero has no end, so the type must be
// checked before any content is read.
TEST(SafeFile, ReadersRefuseWhatIsNotARegularFileWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("mem.log"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, dir.path(), QStringLiteral("/dev/zero")}) {
        QString err;
        EXPECT_FALSE(readRegularFile(path, 1000, &err).has_value());
        EXPECT_TRUE(err.contains(QStringLiteral("n'est pas un fichier ordinaire"))) << err.toStdString();
    }
    QString err;
    EXPECT_FALSE(readRegularFile(dir.filePath(QStringLiteral("absent")), 10, &err));
    EXPECT_TRUE(err.contains(QStringLiteral("introuvable")));
    put(dir.filePath(QStringLiteral("vrai")), "0123456789");
    // The size is a limit on what is read, not a condition on the file: with 4, a file of ten
    // bytes gives its first four and no error.
    EXPECT_EQ(readRegularFile(dir.filePath(QStringLiteral("vrai")), 4).value_or("?"), "0123");

    // The definition list too: a FIFO is neither opened nor replaced.
    DefinitionList l;
    EXPECT_FALSE(l.open(fifo, &err));
    EXPECT_TRUE(err.contains(QStringLiteral("n'est pas un fichier ordinaire"))) << err.toStdString();
    EXPECT_EQ(l.NbFiches(), 0);
}

TEST(SafeFile, ALinkThatLeadsNowhereIsNamed)
{
    QTemporaryDir dir;
    const auto at = [&](const char* n) { return dir.filePath(QString::fromLatin1(n)); };
    const auto link = [&](const char* target, const char* name) {
        // Calls symlink directly so that the target is stored exactly as written; a relative one
        // is resolved from the folder of the link. A failed ASSERT leaves only this lambda.
        ASSERT_EQ(::symlink(target, QFile::encodeName(at(name)).constData()), 0) << name;
    };
    {
        QFile f(at("vrai.fig"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    link("b", "a");
    link("c", "b");
    link("b", "c");       // a -> b -> c -> b
    link("seul", "seul"); // a link to itself
    link("absent.fig", "perdu");
    link("vrai.fig", "bon");
    link("a/x", "sous");  // through a directory that is a loop
    // The loop is told from where it begins: a leads into it but is not part of it, so the text
    // starts at b. An empty reason means no broken link, which includes rien.fig, a name that does
    // not exist at all.
    const struct {
        const char* path;
        QString reason;
    } cases[] = {
        {"a", QStringLiteral("c'est une boucle de liens symboliques : %1 → %2 → %1").arg(at("b"), at("c"))},
        {"seul", QStringLiteral("c'est une boucle de liens symboliques : %1 → %1").arg(at("seul"))},
        {"perdu", QStringLiteral("c'est un lien symbolique vers %1, qui n'existe pas").arg(at("absent.fig"))},
        {"sous", QStringLiteral("un dossier du chemin %1 est une boucle de liens symboliques").arg(at("a/x"))},
        {"bon", QString()},
        {"vrai.fig", QString()},
        {"rien.fig", QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(brokenLinkReason(at(c.path)), c.reason) << c.path;
        // The readers give the same reason.
        QString err;
        const bool read = readRegularFile(at(c.path), 100, &err).has_value();
        // An empty reason is not enough to be readable: rien.fig has none, yet its read must fail
        // because the file is absent.
        EXPECT_EQ(read, c.reason.isEmpty() && QFileInfo::exists(at(c.path))) << c.path;
        if (!c.reason.isEmpty())
            EXPECT_EQ(err, QStringLiteral("Le fichier %1 ne peut pas être ouvert : %2.")
                               .arg(at(c.path), c.reason))
                << c.path;
    }
    QString err;
    EXPECT_FALSE(readRegularFile(at("rien.fig"), 100, &err));
    // A missing file that is not a link gets the plain "introuvable" message, without a reason
    // about links.
    EXPECT_EQ(err, QStringLiteral("Le fichier %1 est introuvable.").arg(at("rien.fig")));
}

TEST(SafeFile, OnlyTheTemporariesOfProcessesThatAreGoneAreRemoved)
{
    // A process that has ended.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    // Waiting for the child also releases its number; until then the ended process would still be
    // listed as existing.
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const QString gone = QString::number(ended);
    const QString alive = QString::number(::getppid()); // the one that started the tests
    const QString self = QString::number(::getpid());

    // The accepted form is .kalimbre-, a process number, eight characters, a label and .tmp. The
    // last names each break one point: no leading dot, seven characters, an empty label, something
    // after .tmp, process 0, or a letter before the number. 4194999 lies above 4194304, the
    // highest limit Linux allows for process numbers.
    const struct {
        QString name;
        bool ours;    // made by the program
        bool removed; // and left by a process that is gone
    } cases[] = {
        {".kalimbre-" + gone + "-Ab12Cd34-Lisurf.lsu.tmp", true, true},
        {".kalimbre-" + gone + "-00000000-LIBI.lcs.tmp", true, true},
        {".kalimbre-4194999-zzzzzzzz-vue.fig.tmp", true, true}, // beyond any process number
        {".kalimbre-" + alive + "-Ab12Cd34-mem.log.tmp", true, false},
        {".kalimbre-" + self + "-Ab12Cd34-image.png.tmp", true, false},
        // The user's files, whatever they look like.
        {"mem.log.backup", false, false},
        {"mem.log.200101", false, false},
        {"memprovi.log.ancien", false, false},
        {"memprovi.log.x7Yk2Q", false, false},
        {"Lisurf.lsu.nouveau", false, false},
        {"LIBI.lcs", false, false},
        {".Lisurf.lsu.kaltmp-Ab12Cd", false, false},
        {".Lisurf.lsu.lck", false, false},
        {"kalimbre-" + gone + "-Ab12Cd34-a.tmp", false, false},
        {".kalimbre-" + gone + "-Ab12Cd3-a.tmp", false, false},
        {".kalimbre-" + gone + "-Ab12Cd34-.tmp", false, false},
        {".kalimbre-" + gone + "-Ab12Cd34-a.tmp.bak", false, false},
        {".kalimbre-0-Ab12Cd34-a.tmp", false, false},
        {".kalimbre-x" + gone + "-Ab12Cd34-a.tmp", false, false},
    };
    QTemporaryDir dir;
    QStringList kept;
    for (const auto& c : cases) {
        EXPECT_EQ(isProgramTemporary(c.name), c.ours) << c.name.toStdString();
        // Each name becomes a real file, so the cleanup is tested on the folder as well as the
        // name check on the string.
        put(dir.filePath(c.name), "x");
        if (!c.removed)
            kept << c.name;
    }
    // Only regular files go: a FIFO or a folder of such a name stays.
    const QString fifo = ".kalimbre-" + gone + "-ZZZZZZZZ-fig.tmp";
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(fifo)).constData(), 0600), 0);
    const QString folder = ".kalimbre-" + gone + "-YYYYYYYY-fig.tmp";
    ASSERT_TRUE(QDir(dir.path()).mkdir(folder));
    kept << fifo << folder;
    QStringList problems;
    removeLeftoverTemporaries(dir.path(), &problems);
    // Passing over the FIFO and the folder is not reported as a problem.
    EXPECT_TRUE(problems.isEmpty());
    // Puts the names in the order namesIn returns, since the two lists are compared item by item.
    kept.sort();
    EXPECT_EQ(namesIn(dir.path()), kept);

    // The names made are of that kind, even for a very long name.
    for (const QString& label : {QStringLiteral("mem.log"), QString(400, QLatin1Char('e'))}) {
        const QString t = temporaryNameIn(dir.path(), label);
        const QString name = QFileInfo(t).fileName();
        EXPECT_TRUE(isProgramTemporary(name)) << name.toStdString();
        // File systems commonly limit a name to 255 bytes, so the length is taken after encoding.
        // The label of 400 letters has to be shortened without losing the form that the cleanup
        // recognizes.
        EXPECT_LE(QFile::encodeName(name).size(), 255);
        // A second call for the same folder and label must give another name, so two writers of
        // the same file do not share a temporary.
        EXPECT_NE(temporaryNameIn(dir.path(), label), t);
    }
}

// Tests both sides of the limit: one record too many is refused at open, exactly MaxRecords is
// accepted, and then no record can be added.
TEST(DefinitionList, ImplausiblySizedFileIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("enorme.lsu"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The size alone decides: MaxRecords + 1 records' worth of bytes gives the 1000001
        // announced in the message, without any record being written.
        ASSERT_TRUE(f.resize(qint64(RecordSize) * (MaxRecords + 1))); // sparse
    }
    DefinitionList l;
    QString err;
    EXPECT_FALSE(l.open(path, &err));
    EXPECT_TRUE(err.contains(QStringLiteral("1000001 fiches"))) << err.toStdString();
    EXPECT_FALSE(l.isOpen());

    ASSERT_TRUE(QFile::resize(path, qint64(RecordSize) * MaxRecords));
    EXPECT_TRUE(l.open(path, &err)) << err.toStdString();
    EXPECT_EQ(l.NbFiches(), MaxRecords);
    l.videfiche();
    EXPECT_FALSE(l.ecritfiche(MaxRecords + 1, &err));
    // The refused append must not have lengthened the file.
    EXPECT_EQ(QFileInfo(path).size(), qint64(RecordSize) * MaxRecords);
}

TEST(DefinitionList, AFailedAppendLeavesNoPartOfTheRecord)
{
    FullDisk disk;
    const QString path = disk.filePath(QStringLiteral("Lisurf.lsu"));
    // 13 records end 170 bytes before a 4 KiB block: the next one straddles
    // the block and is only partly written on a full disk.
    QByteArray old;
    // With 170 bytes left before 4096, the 13 records take 3926 bytes, 302 each. The fourteenth
    // would end at 4228, 132 bytes into the next block.
    for (int i = 1; i <= 13; ++i) {
        ListRecord r;
        r.code = 1;
        r.setText(QStringLiteral("x=f1(t)=%1").arg(i));
        old += r.toBytes();
    }
    put(path, old);
    DefinitionList l;
    // Opened before the disk is filled, so that the failure comes from the append and not from the
    // opening.
    ASSERT_TRUE(l.open(path));
    disk.fill(old.size(), 100);

    l.videfiche();
    ASSERT_TRUE(l.record.setText(QStringLiteral("y = f(x)=PERDUE")));
    QString err;
    // Records count from 1, so 14 is the one just after the last: an append, not a rewrite.
    EXPECT_FALSE(l.ecritfiche(14, &err));
    EXPECT_TRUE(err.contains(QStringLiteral("La liste est gardée telle qu'elle était"))) << err.toStdString();
    if (disk.tmpfs()) {
        EXPECT_TRUE(err.contains(QStringLiteral("le disque est plein"))) << err.toStdString();
    }
    // Bytes that did fit must be taken back. Left at the end, they would make the length no longer
    // a whole number of records.
    EXPECT_EQ(contentOf(path), old);
    EXPECT_EQ(l.NbFiches(), 13);

    // With room again, the next record is exactly one record: nothing of
    // the lost one comes back with it.
    disk.release();
    l.videfiche();
    ASSERT_TRUE(l.record.setText(QStringLiteral("y = f(x)=GARDEE")));
    ASSERT_TRUE(l.ecritfiche(14, &err)) << err.toStdString();
    l.close();
    const QByteArray now = contentOf(path);
    // The fourteenth record starts at 13 * RecordSize; the exact total shows that no remnant lies
    // before or after it.
    ASSERT_EQ(now.size(), 14 * RecordSize);
    EXPECT_FALSE(now.contains("PERDUE"));
    EXPECT_TRUE(now.mid(13 * RecordSize).contains("GARDEE"));
}
