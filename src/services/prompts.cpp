#include "services/prompts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

namespace kal {

namespace {

// A short message in a narrow box would leave its title bar too narrow for
// its title, which the window manager then cuts: the box is made wide
// enough for the title, the window buttons beside it and the frame.
void roomForTitle(QDialog& box, const QString& title)
{
    constexpr int Buttons = 180;
    QFont f = QApplication::font();
    f.setBold(true);
    const int width = QFontMetrics(f).horizontalAdvance(title) + Buttons;
    // The dialogs build their layout when first measured, and size
    // themselves from it: the room is a blank row of the layout.
    (void)box.sizeHint();
    auto* room = new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(room, grid->rowCount(), 0, 1, grid->columnCount());
    else if (auto* column = qobject_cast<QBoxLayout*>(box.layout()))
        column->addSpacerItem(room);
    else {
        delete room;
        box.setMinimumWidth(width);
    }
}

} // namespace

QString programTitle()
{
    return QStringLiteral("Kalimbre");
}

DialogText dialogText(const QString& prompt, const QString& title)
{
    // About what a small dialog's title bar shows whole.
    constexpr int ShortTitle = 24;
    if (title.size() <= ShortTitle)
        return {title, prompt};
    return {programTitle(), title + QLatin1Char('\n') + prompt};
}

void Prompts::message(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, programTitle(), text, QMessageBox::Ok, parent);
    roomForTitle(box, box.windowTitle());
    box.exec();
}

bool Prompts::question(QWidget* parent, const QString& text, const QString& title)
{
    const DialogText m = dialogText(text, title);
    QMessageBox box(QMessageBox::Question, m.title, m.text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::No);
    if (auto* yes = box.button(QMessageBox::Yes))
        yes->setText(QStringLiteral("&Oui"));
    if (auto* no = box.button(QMessageBox::No))
        no->setText(QStringLiteral("&Non"));
    roomForTitle(box, m.title);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> Prompts::inputText(QWidget* parent, const QString& prompt,
                                            const QString& title, const QString& initial)
{
    QInputDialog dialog(parent);
    const DialogText m = dialogText(prompt, title);
    dialog.setObjectName(QStringLiteral("Question"));
    dialog.setWindowTitle(m.title);
    dialog.setLabelText(m.text);
    dialog.setTextValue(initial);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Annuler"));
    roomForTitle(dialog, m.title);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

} // namespace kal
