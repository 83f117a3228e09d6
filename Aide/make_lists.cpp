// Writes the definition lists of the help pages' examples: one list per
// example, with that example as its only record.
//   make_lists EXAMPLES.txt OUTPUT_DIR
// Each line of EXAMPLES.txt is "picture|mode|code|text" ("#" starts a
// comment); the list is OUTPUT_DIR/picture.lsu.

#include "definitions/definitionlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>

// Builds each list under a temporary name beside its destination and renames it into place only
// once the record is written and the list closed. A bad line or a failed step ends the run with
// status 2, so lists made from earlier lines stay while later lines are not reached.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make_lists EXAMPLES.txt OUTPUT_DIR\n");
        return 2;
    }
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 2;
    }
    QDir().mkpath(args[2]);
    QTextStream ts(&in);
    ts.setEncoding(QStringConverter::Utf8);
    int lineNo = 0;
    while (!ts.atEnd()) {
        const QString line = ts.readLine();
        // Counted before blank lines and comments are skipped, so the number in an error message
        // is the line's place in the file.
        ++lineNo;
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char('|'));
        bool ok = false;
        // value(2) gives an empty string when the line has too few fields; toInt then clears ok,
        // and the size test can come after.
        const int code = f.value(2).toInt(&ok);
        if (f.size() != 4 || !ok) {
            std::fprintf(stderr, "%s:%d: expected picture|mode|code|text\n",
                         qPrintable(args[1]), lineNo);
            return 2;
        }
        const QString path = args[2] + QLatin1Char('/') + f[0] + QStringLiteral(".lsu");
        const QString tmp = path + QStringLiteral(".tmp");
        // An interrupted or failed run leaves its .tmp behind; removed here, it cannot lend old
        // content to the new list.
        QFile::remove(tmp);
        QString err;
        {
            kal::DefinitionList list;
            if (!list.open(tmp, &err)) {
                std::fprintf(stderr, "%s\n", qPrintable(err));
                return 2;
            }
            list.videfiche();
            list.record.code = static_cast<std::int16_t>(code);
            if (!list.record.setText(f[3], &err) || !list.ecritfiche(1, &err)) {
                std::fprintf(stderr, "%s:%d: %s\n", qPrintable(args[1]), lineNo, qPrintable(err));
                return 2;
            }
            list.close();
        }
        // QFile::rename refuses to replace an existing file, so the old list goes first.
        QFile::remove(path);
        if (!QFile::rename(tmp, path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
    }
    return 0;
}
