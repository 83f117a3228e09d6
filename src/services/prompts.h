#pragma once
// The message boxes and input dialogs of the main window. The window asks
// through this interface, so that the tests can answer in place of a user.

#include <QString>

#include <optional>

class QWidget;

namespace kal {

class Prompts {
public:
    virtual ~Prompts() = default;

    // Message box with one OK button and the program's title.
    virtual void message(QWidget* parent, const QString& text);
    // Yes/No box, No being the default; true for Yes.
    virtual bool question(QWidget* parent, const QString& text, const QString& title);
    // One-line input box; std::nullopt when cancelled.
    virtual std::optional<QString> inputText(QWidget* parent, const QString& prompt,
                                             const QString& title, const QString& initial);
};

// The title of the program's message boxes.
QString programTitle();

// A title too long for a title bar goes into the dialog's text, above the
// prompt, and the dialog takes the program's title.
struct DialogText {
    QString title;
    QString text;
};
DialogText dialogText(const QString& prompt, const QString& title);

} // namespace kal
