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

const char* const PolicesTexto[5] = {"Arial", "Bookman Old Style", "Courier New", "Symbol",
                                     "Algerian"};

QString nomPoliceTexto(int i)
{
    return (i >= 0 && i < 5) ? QString::fromLatin1(PolicesTexto[i]) : QString();
}

QFont policeLabel(const FigureLabel& l)
{
    QFont f = labelFont(l.font, l.bold, l.italic, l.underline);
    f.setPointSizeF(l.size > 0 && std::isfinite(l.size) ? std::min(l.size, 400.0) : 8);
    return f;
}

QString texteAffiche(const FigureLabel& l)
{
    return labelShownText(l.font, l.texte);
}

QColor couleurQt(Colour c) { return toQColor(c); }

namespace {

const char* const CaptionsPolices[5] = {"Arial", "Bookman", "Courier", "Grec", "Algerian"};
const char* const CaptionsCouleurs[5] = {"Blanc ou noir selon le fond", "Rouge", "Vert", "Jaune",
                                         "Bleu"};
const Colour CouleursTexto[5] = {0, 255, 65280, 65535, 16711680};

// Enter moves the focus to "OK,Retour" without pressing it; a double click
// empties the field.
class ChampTexte : public QLineEdit {
public:
    QPushButton* ok = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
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

    auto* racine = new QVBoxLayout(this);
    auto* barre = new QMenuBar(this);
    racine->setMenuBar(barre);
    menu_ = barre->addMenu(QStringLiteral("Labels en mémoire"));
    menu_->setObjectName(QStringLiteral("mnulabels"));
    for (int k = 0; k <= 10; ++k) {
        QAction* a = menu_->addAction(k == 0 ? QStringLiteral("Nouveau") : QStringLiteral("%1)").arg(k));
        a->setObjectName(QStringLiteral("mnul_%1").arg(k));
        connect(a, &QAction::triggered, this, [this, k] { affmem(k); });
    }
    // Labels beyond the tenth stay reachable.
    suivants_ = menu_->addMenu(QStringLiteral("Suivants"));
    suivants_->setObjectName(QStringLiteral("mnulsuivants"));

    auto* frame1 = new QGroupBox(QStringLiteral("Police----------taille-----------Saisie du texte"), this);
    auto* g1 = new QGridLayout(frame1);
    option1_ = new QButtonGroup(this);
    auto* polices = new QVBoxLayout;
    for (int i = 0; i < 5; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(CaptionsPolices[i]), frame1);
        b->setObjectName(QStringLiteral("Option1_%1").arg(i));
        option1_->addButton(b, i);
        polices->addWidget(b);
    }
    g1->addLayout(polices, 0, 0, 2, 1);
    list1_ = new QListWidget(frame1);
    list1_->setObjectName(QStringLiteral("List1"));
    for (int t = 6; t <= 40; t += 2)
        list1_->addItem(QString::number(t));
    list1_->setMaximumWidth(list1_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 40);
    g1->addWidget(list1_, 0, 1, 2, 1);
    auto* champ = new ChampTexte;
    champ->setParent(frame1);
    text1_ = champ;
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setMinimumWidth(260);
    g1->addWidget(text1_, 0, 2);
    preview_ = new QLabel(frame1);
    preview_->setObjectName(QStringLiteral("Apercu"));
    preview_->setAutoFillBackground(true);
    preview_->setMinimumHeight(60);
    preview_->setAlignment(Qt::AlignCenter);
    g1->addWidget(preview_, 1, 2);
    racine->addWidget(frame1);

    auto* bas = new QHBoxLayout;
    auto* frame2 = new QGroupBox(QStringLiteral("Couleur du texte"), this);
    auto* v2 = new QVBoxLayout(frame2);
    option2_ = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(CaptionsCouleurs[i]), frame2);
        b->setObjectName(QStringLiteral("Option2_%1").arg(i));
        option2_->addButton(b, i);
        v2->addWidget(b);
    }
    option2_->button(0)->setChecked(true);
    bas->addWidget(frame2);
    auto* frame3 = new QGroupBox(QStringLiteral("Style"), this);
    auto* v3 = new QVBoxLayout(frame3);
    const char* styles[3] = {"Gras", "Italique", "Souligné"};
    for (int i = 0; i < 3; ++i) {
        check1_[i] = new QCheckBox(QString::fromUtf8(styles[i]), frame3);
        check1_[i]->setObjectName(QStringLiteral("Check1_%1").arg(i));
        v3->addWidget(check1_[i]);
        connect(check1_[i], &QCheckBox::toggled, this, [this] { apercu(); });
    }
    v3->addStretch();
    bas->addWidget(frame3);
    racine->addLayout(bas);
    auto* command1 = new QPushButton(QStringLiteral("OK,Retour"), this);
    command1->setObjectName(QStringLiteral("Command1"));
    command1->setAutoDefault(false);
    champ->ok = command1;
    racine->addWidget(command1);

    connect(option1_, &QButtonGroup::idClicked, this, [this](int i) {
        police_ = nomPoliceTexto(i);
        apercu();
    });
    connect(list1_, &QListWidget::currentTextChanged, this, [this](const QString& t) {
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (ok) {
            taille_ = v;
            apercu();
        }
    });
    connect(option2_, &QButtonGroup::idClicked, this, [this](int i) {
        // "Blanc ou noir selon le fond": the colour that shows on the drawing.
        couleur_ = i == 0 ? complement(labels_.fondDessin()) : CouleursTexto[i];
        apercu();
    });
    connect(text1_, &QLineEdit::textChanged, this, [this] { apercu(); });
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
    const int n = labels_.nombreElements();
    const QList<QAction*> items = menu_->actions();
    for (int i = 1; i <= 10; ++i) {
        QAction* a = items[i];
        if (i <= n - 1) {
            a->setText(labels_.label(i).texte);
            a->setVisible(true);
        } else {
            a->setVisible(false);
        }
    }
    suivants_->clear();
    for (int i = 11; i <= n - 1; ++i) {
        QAction* a = suivants_->addAction(labels_.label(i).texte);
        a->setObjectName(QStringLiteral("mnul_%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { affmem(i); });
    }
    suivants_->menuAction()->setVisible(n - 1 > 10);
    courant_ = n - 1;
    affmem(courant_);
}

void texto::affmem(int k)
{
    if (k < 0 || k >= labels_.nombreElements())
        return;
    const FigureLabel l = labels_.label(k);
    police_ = l.font;
    couleur_ = l.colour;
    taille_ = l.size;
    {
        const QSignalBlocker b(text1_);
        text1_->setText(l.texte);
    }
    const bool styles[3] = {l.bold, l.italic, l.underline};
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker b(check1_[i]);
        check1_[i]->setChecked(styles[i]);
    }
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
        const auto trouve = list1_->findItems(QString::number(l.size), Qt::MatchExactly);
        if (!trouve.isEmpty())
            list1_->setCurrentItem(trouve.first());
        else
            list1_->setCurrentRow(-1);
    }
    apercu();
}

FigureLabel texto::choix() const
{
    FigureLabel l = labels_.label(courant_);
    l.font = police_;
    l.size = taille_;
    l.colour = couleur_;
    l.bold = check1_[0]->isChecked();
    l.italic = check1_[1]->isChecked();
    l.underline = check1_[2]->isChecked();
    l.texte = text1_->text();
    return l;
}

void texto::apercu()
{
    const FigureLabel l = choix();
    const QFont f = policeLabel(l);
    text1_->setFont(f);
    preview_->setFont(f);
    preview_->setText(texteAffiche(l));
    QPalette p = preview_->palette();
    p.setColor(QPalette::Window, couleurQt(labels_.fondDessin()));
    p.setColor(QPalette::WindowText, couleurQt(l.colour));
    preview_->setPalette(p);
    QPalette pt = text1_->palette();
    pt.setColor(QPalette::Base, couleurQt(labels_.fondDessin()));
    pt.setColor(QPalette::Text, couleurQt(l.colour));
    text1_->setPalette(pt);
}

void texto::ok()
{
    labels_.applique(courant_, choix());
    accept();
}

} // namespace kal
