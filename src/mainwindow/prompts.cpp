/*
 * Shows the program's modal message, question and text input boxes with Qt dialogs and French
 * button captions. Each call blocks until the user answers, and the answer comes back as the
 * return value.
 */
#include "mainwindow/prompts.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace kal {

QString titreProgramme()
{
    return QStringLiteral("Kalimbre");
}

void Dialogues::message(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, titreProgramme(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool Dialogues::question(QWidget* parent, const QString& text, const QString& title)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    // Pressing Enter at once answers No, so a yes has to be deliberate.
    box.setDefaultButton(QMessageBox::No);
    // Only the caption changes; the button stays the standard Yes that the result is compared
    // with.
    if (auto* oui = box.button(QMessageBox::Yes))
        oui->setText(QStringLiteral("&Oui"));
    if (auto* non = box.button(QMessageBox::No))
        non->setText(QStringLiteral("&Non"));
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> Dialogues::inputText(QWidget* parent, const QString& prompt,
                                            const QString& title, const QString& defaut)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaut);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Annuler"));
    // Cancelling gives nullopt, which callers can tell from an empty text that was accepted.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

} // namespace kal
