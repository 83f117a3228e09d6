#pragma once
// Where Kalimbre keeps its files (AppPath) and what a first start puts there.
//
// AppPath is the directory of the executable when that directory can be
// written (a copy unpacked by the user, or the build tree) and the program
// is not installed (no share/kalimbre/ beside its bin/); otherwise the
// user's application data directory. Under it live the four working
// directories: "Espace_courbes/" and "Plan_courbes/" (definition lists and
// parameters files of each mode), "Espace_fig/" and "Plan_fig/" (figures).

#include <QString>
#include <QStringList>

namespace kal {

struct AppPaths {
    QString AppPath;              // without trailing separator
    QString DossierEspaceCourbes; // each with a trailing "/"
    QString DossierEspaceFig;
    QString DossierPlanCourbes;
    QString DossierPlanFig;

    static AppPaths under(const QString& appPath);
};

// The AppPath rule: the executable's directory when writable and not an
// installation's bin/, else the application data directory (created when
// missing).
QString defaultAppPath();

// The default list of each mode.
extern const QString DefaultSpaceList; // "Lisurf.lsu"
extern const QString DefaultPlaneList;   // "Lico.lsu"

// Creates the four working directories when missing, removes the temporary
// files an interrupted write left in them, and gives each curve directory
// whichever of "mem.log", "memprovi.log" (default parameters) and its
// default list (examples of every kind) is missing. An existing file is
// never replaced. Problems (French) are appended to problems; nothing is
// ever thrown. The files that could not be made (each one told in
// problems) are appended to unmade.
void prepareFolders(const AppPaths& paths, QStringList* problems = nullptr,
                     QStringList* unmade = nullptr);

// The default parameters file content, and the default lists' records
// (code, text) of each mode.
struct Example {
    int code;
    QString text;
};
QList<Example> spaceExamples();
QList<Example> planeExamples();

// Writes the examples into a new list file at path, atomically (nothing when
// a file is there).
bool writeExampleList(const QString& path, const QList<Example>& examples,
                        QString* err = nullptr);

} // namespace kal
