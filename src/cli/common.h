#pragma once
// What the subcommands of kalimbre-cli share: the exit codes, the messages
// on standard error, the usage, and the reading of the options.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

namespace cli {

constexpr int ExitOk = 0;
constexpr int ExitError = 2;

void writeUtf8(std::FILE* out, const QString& text);
// "kalimbre-cli : <text>" on standard error.
void error(const QString& text);
// The usage on standard error; returns ExitError.
int usage();
// The version of the tool and of Qt on standard output; returns ExitOk.
int version();

// The usage asked for by -h or --help, in every subcommand.
extern const QCommandLineOption HelpOption;

// Parses the options of a subcommand (args without the program name); "-x"
// is the option "x" as "--x" is. False when the subcommand stops: the usage
// was asked for, or an option is unknown, lacks its value or is a switch
// given one; the message is given and *exitCode set. missingValue words the
// message for an option given last without its value.
bool parseOptions(QCommandLineParser& p, const QList<QCommandLineOption>& options,
                  const QStringList& args, int* exitCode,
                  const std::function<QString(const QString&)>& missingValue = {});

// An option given with a value: --name VALUE.
QCommandLineOption valueOption(const char* name, const char* description, const char* valueName);
// An option given alone: --name.
QCommandLineOption switchOption(const char* name, const char* description);

// A typed text and a caret under its position (1-based), as the messages
// show where a formula goes wrong; the text alone without a position.
QString showPosition(const QString& typed, int position);

} // namespace cli
