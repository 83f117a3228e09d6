#pragma once
// The frame and view options of kalimbre-cli render (--x, --t, --oeil,
// --fond, --couleur...), laid over the parameters file or the defaults.

#include "plot/plotstate.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

#include <vector>

namespace cli {

class ViewOptions {
public:
    ViewOptions();

    // Every option, for the parser.
    QList<QCommandLineOption> all() const;
    // Whether any of them is given.
    bool anySet(const QCommandLineParser& p) const;

    // Sets the fields the given options name, in the order of the
    // parameters dialog, each value read by the dialog's number reader (a
    // lone letter is the field's variable as it stands). False, after the
    // message naming the option, at the first value that cannot be read.
    bool apply(const QCommandLineParser& p, kal::PlotState& s) const;

    // The colours of --couleur, in order. False, after the message, when
    // one cannot be read.
    bool colours(const QCommandLineParser& p, std::vector<kal::Colour>* out) const;

private:
    struct Fields {
        QCommandLineOption option;
        std::vector<const char*> fields; // plot fields, in the order of the values
        int optional = 0;                // how many of the last may be left out
    };
    std::vector<Fields> values_;
    QCommandLineOption orthonormal_;
    QCommandLineOption background_;
    QCommandLineOption noAxes_;
    QCommandLineOption colour_;
};

// The values of an option's text: separated by ":" or ";" when it holds
// one, by "," otherwise (so that "," may be the decimal point of values
// separated by ":").
QStringList splitValues(const QString& text);

} // namespace cli
