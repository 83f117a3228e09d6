/*
 * Edits the text, font, size, colour and style of one figure label, with a live preview. When the
 * window is activated, raffich rebuilds the menu of stored labels, takes the last label as the one
 * to edit and has affmem load it into the controls. A change in the controls leads to
 * updatePreview, which draws the label that chosen assembles from the members and the controls.
 * Only ok writes to the source of the labels, again through chosen.
 */
#include "dialogs/texto.h"

#include "platform/paintersurface.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kal {

// Index-matched with FontCaptions: the id of the button picks the name here, so id 3, shown as
// "Grec", gives "Symbol".
const char* const TextoFonts[5] = {"Arial", "Bookman Old Style", "Courier New", "Symbol",
                                     "Algerian"};

QString textoFontName(int i)
{
    return (i >= 0 && i < 5) ? QString::fromLatin1(TextoFonts[i]) : QString();
}

QFont fontOf(const FigureLabel& l)
{
    QFont f = labelFont(l.font, l.bold, l.italic, l.underline);
    // A point size must be positive, so 0, a negative, NaN or infinity falls back to 8; anything
    // above 400 is cut to 400.
    f.setPointSizeF(l.size > 0 && std::isfinite(l.size) ? std::min(l.size, 400.0) : 8);
    return f;
}

QString shownText(const FigureLabel& l)
{
    return labelShownText(l.font, l.text);
}

namespace {

const char* const FontCaptions[5] = {"Arial", "Bookman", "Courier", "Grec", "Algerian"};
const char* const ColourCaptions[5] = {"Blanc ou noir selon le fond", "Rouge", "Vert", "Jaune",
                                         "Bleu"};
// In the order of ColourCaptions, with red in the lowest byte: 255 is red, 16711680 blue. Entry 0
// only keeps the places aligned, since the handler of the buttons computes that colour.
const Colour TextoColours[5] = {0, 255, 65280, 65535, 16711680};

// Enter moves the focus to "OK,Retour" without pressing it; a double click
// empties the field.
class LabelTextField : public QLineEdit {
public:
    QPushButton* ok = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Returning without the base class keeps the key from going on to the dialog; ok is null
        // until the constructor sets it, hence the test.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && ok) {
            ok->setFocus();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { clear(); }
};

} // namespace

texto::texto(LabelsSource& labels, QWidget* parent) : QDialog(parent), labels_(labels)
{
    setObjectName(QStringLiteral("texto"));
    setWindowTitle(QStringLiteral("Choisissez bien"));
    setWindowFlag(Qt::Tool);

    auto* root = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    root->setMenuBar(menus);
    menu_ = menus->addMenu(QStringLiteral("Labels en mémoire"));
    menu_->setObjectName(QStringLiteral("mnulabels"));
    // raffich takes the action at position i for label i, so these eleven must come first and in
    // this order, with the submenu after them.
    for (int k = 0; k <= 10; ++k) {
        QAction* a = menu_->addAction(k == 0 ? QStringLiteral("Nouveau") : QStringLiteral("%1)").arg(k));
        a->setObjectName(QStringLiteral("mnul_%1").arg(k));
        connect(a, &QAction::triggered, this, [this, k] { affmem(k); });
    }
    // Labels beyond the tenth stay reachable.
    nextLabels_ = menu_->addMenu(QStringLiteral("Suivants"));
    nextLabels_->setObjectName(QStringLiteral("mnulsuivants"));

    auto* frame1 = new QGroupBox(QStringLiteral("Police----------taille-----------Saisie du texte"), this);
    auto* g1 = new QGridLayout(frame1);
    option1_ = new QButtonGroup(this);
    auto* fonts = new QVBoxLayout;
    for (int i = 0; i < 5; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(FontCaptions[i]), frame1);
        b->setObjectName(QStringLiteral("Option1_%1").arg(i));
        option1_->addButton(b, i);
        fonts->addWidget(b);
    }
    g1->addLayout(fonts, 0, 0, 2, 1);
    list1_ = new QListWidget(frame1);
    list1_->setObjectName(QStringLiteral("List1"));
    for (int t = 6; t <= 40; t += 2)
        list1_->addItem(QString::number(t));
    list1_->setMaximumWidth(list1_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 40);
    g1->addWidget(list1_, 0, 1, 2, 1);
    auto* field = new LabelTextField;
    field->setParent(frame1);
    text1_ = field;
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setMinimumWidth(260);
    g1->addWidget(text1_, 0, 2);
    preview_ = new QLabel(frame1);
    preview_->setObjectName(QStringLiteral("Apercu"));
    preview_->setAutoFillBackground(true);
    preview_->setMinimumHeight(60);
    preview_->setAlignment(Qt::AlignCenter);
    g1->addWidget(preview_, 1, 2);
    root->addWidget(frame1);

    auto* bottom = new QHBoxLayout;
    auto* frame2 = new QGroupBox(QStringLiteral("Couleur du texte"), this);
    auto* v2 = new QVBoxLayout(frame2);
    option2_ = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(ColourCaptions[i]), frame2);
        b->setObjectName(QStringLiteral("Option2_%1").arg(i));
        option2_->addButton(b, i);
        v2->addWidget(b);
    }
    option2_->button(0)->setChecked(true);
    bottom->addWidget(frame2);
    auto* frame3 = new QGroupBox(QStringLiteral("Style"), this);
    auto* v3 = new QVBoxLayout(frame3);
    const char* styles[3] = {"Gras", "Italique", "Souligné"};
    for (int i = 0; i < 3; ++i) {
        check1_[i] = new QCheckBox(QString::fromUtf8(styles[i]), frame3);
        check1_[i]->setObjectName(QStringLiteral("Check1_%1").arg(i));
        v3->addWidget(check1_[i]);
        connect(check1_[i], &QCheckBox::toggled, this, [this] { updatePreview(); });
    }
    v3->addStretch();
    bottom->addWidget(frame3);
    root->addLayout(bottom);
    auto* command1 = new QPushButton(QStringLiteral("OK,Retour"), this);
    command1->setObjectName(QStringLiteral("Command1"));
    // A push button in a dialog is auto-default unless told otherwise, and Enter could then press
    // it.
    command1->setAutoDefault(false);
    field->ok = command1;
    root->addWidget(command1);

    connect(option1_, &QButtonGroup::idClicked, this, [this](int i) {
        fontName_ = textoFontName(i);
        updatePreview();
    });
    connect(list1_, &QListWidget::currentTextChanged, this, [this](const QString& t) {
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (ok) {
            size_ = v;
            updatePreview();
        }
    });
    // idClicked comes from the user's clicks and not from setChecked, so affmem can check a button
    // without replacing the label's own colour.
    connect(option2_, &QButtonGroup::idClicked, this, [this](int i) {
        // "Blanc ou noir selon le fond": the colour that shows on the drawing.
        colour_ = i == 0 ? complement(labels_.drawingBackground()) : TextoColours[i];
        updatePreview();
    });
    connect(text1_, &QLineEdit::textChanged, this, [this] { updatePreview(); });
    connect(command1, &QPushButton::clicked, this, &texto::ok);
}

bool texto::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        raffich();
    return QDialog::event(e);
}

void texto::raffich()
{
    // The count includes label 0, the one behind "Nouveau": with n = 3, labels 1 and 2 are listed
    // and items 3 to 10 hidden; with n = 13, labels 11 and 12 go to the submenu.
    const int n = labels_.labelCount();
    const QList<QAction*> items = menu_->actions();
    for (int i = 1; i <= 10; ++i) {
        QAction* a = items[i];
        if (i <= n - 1) {
            a->setText(labels_.label(i).text);
            a->setVisible(true);
        } else {
            a->setVisible(false);
        }
    }
    // clear() deletes the actions this menu owns, and their connections with them, so repeated
    // activations don't pile up entries.
    nextLabels_->clear();
    for (int i = 11; i <= n - 1; ++i) {
        QAction* a = nextLabels_->addAction(labels_.label(i).text);
        a->setObjectName(QStringLiteral("mnul_%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { affmem(i); });
    }
    nextLabels_->menuAction()->setVisible(n - 1 > 10);
    current_ = n - 1;
    affmem(current_);
}

// Loads label k into the members and controls; a k out of range changes nothing. current_ is left
// alone, so a label picked from the menu lends its values to the label being edited, and ok still
// writes to that one.
void texto::affmem(int k)
{
    if (k < 0 || k >= labels_.labelCount())
        return;
    const FigureLabel l = labels_.label(k);
    fontName_ = l.font;
    colour_ = l.colour;
    size_ = l.size;
    {
        // Signals are held back while the controls are filled, otherwise each change would refresh
        // the preview from a mix of two labels; one refresh follows at the end.
        const QSignalBlocker b(text1_);
        text1_->setText(l.text);
    }
    const bool styles[3] = {l.bold, l.italic, l.underline};
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker b(check1_[i]);
        check1_[i]->setChecked(styles[i]);
    }
    // White and black both belong to button 0. Any other colour without a case leaves the buttons
    // as they are, while colour_ keeps the exact value.
    int opt = -1;
    switch (l.colour) {
    case 16711680: opt = 4; break;
    case 16777215:
    case 0: opt = 0; break;
    case 65535: opt = 3; break;
    case 255: opt = 1; break;
    case 65280: opt = 2; break;
    default: break;
    }
    if (opt >= 0)
        option2_->button(opt)->setChecked(true);
    {
        const QSignalBlocker b(list1_);
        // A size of 12.0 is written "12" and finds its row; 13 or 12.5 has none, so the current
        // row is cleared and size_ alone carries the value.
        const auto found = list1_->findItems(QString::number(l.size), Qt::MatchExactly);
        if (!found.isEmpty())
            list1_->setCurrentItem(found.first());
        else
            list1_->setCurrentRow(-1);
    }
    updatePreview();
}

FigureLabel texto::chosen() const
{
    // Starting from the stored label keeps whatever the dialog has no control for.
    FigureLabel l = labels_.label(current_);
    l.font = fontName_;
    l.size = size_;
    l.colour = colour_;
    l.bold = check1_[0]->isChecked();
    l.italic = check1_[1]->isChecked();
    l.underline = check1_[2]->isChecked();
    l.text = text1_->text();
    return l;
}

void texto::updatePreview()
{
    // Never sets the text of text1_, so running from its textChanged can't loop; the field keeps
    // the typed text while the preview shows what shownText makes of it.
    const FigureLabel l = chosen();
    const QFont f = fontOf(l);
    text1_->setFont(f);
    preview_->setFont(f);
    preview_->setText(shownText(l));
    QPalette p = preview_->palette();
    p.setColor(QPalette::Window, toQColor(labels_.drawingBackground()));
    p.setColor(QPalette::WindowText, toQColor(l.colour));
    preview_->setPalette(p);
    QPalette pt = text1_->palette();
    pt.setColor(QPalette::Base, toQColor(labels_.drawingBackground()));
    pt.setColor(QPalette::Text, toQColor(l.colour));
    text1_->setPalette(pt);
}

void texto::ok()
{
    labels_.applyLabel(current_, chosen());
    accept();
}

} // namespace kal
