/*
 * Builds one frame of three formula fields that serves both kinds of cloud, so a change of kind
 * alters the captions and the checks but not the widgets. The kind lives in code_, which the
 * constructor presets to kind 0 and copies to the shared CodeCourbe; choose updates both, then
 * rechecks what is already typed. Storing goes through the base class.
 */
#include "dialogs/tinu.h"

#include "definitions/kinds.h"
#include "definitions/definitionlist.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kal {

tinu::tinu(DialogMainWindow& mainWindow)
    : DefinitionEditor(mainWindow, DefinitionDialog::Clouds, QStringLiteral("tinu"),
                       QStringLiteral("Nuages "))
{
    code_ = kindAt(0).code;
    auto* root = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    root->setMenuBar(menus);
    addKindMenu(menus, QStringLiteral("CHOIX"), QStringLiteral("mnuc"), QStringLiteral("mnuch"));
    addReturnMenu(menus, QStringLiteral("Page Principale"), QStringLiteral("mnurt"));

    auto* top = new QHBoxLayout;
    root->addLayout(top);
    auto* left = new QVBoxLayout;
    top->addLayout(left, 1);
    // The caption stays empty until a kind is chosen.
    frame1_ = new QGroupBox(this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame1_);
    for (int i = 0; i < 3; ++i) {
        CheckedField* f = addField(frame1_, QStringLiteral("Text1_%1").arg(i),
                                   [this](const QString& t) {
                                       // code_ is read at each check, not captured as a value, so
                                       // the three fields follow the kind chosen last.
                                       return checkFormula(t, std::int16_t(code_));
                                   });
        f->field()->setFont(fixedPitchFont());
        // Over each field, the part of the inequality it holds.
        captions_[i] = new QLabel(frame1_);
        captions_[i]->setObjectName(QStringLiteral("LegendeText1_%1").arg(i));
        captions_[i]->setTextFormat(Qt::PlainText);
        captions_[i]->setAlignment(Qt::AlignHCenter);
        grid->addWidget(captions_[i], 0, i);
        grid->addWidget(f->field(), 1, i);
        grid->addWidget(f->label(), 2, i);
        checks_ << f;
    }
    left->addWidget(frame1_);
    addStoreButton(left);
    addPreview(top);
    list2_ = addDefinitionList(mainWindow, this, root, PickLineCaption);
    recallOnDoubleClick(list2_);
    resize(1000, 560);

    state().CodeCourbe = std::int16_t(code_);
    chargeliste(list2_);
    updatePreview();
}

void tinu::choose(int i)
{
    if (i < 0 || i > 1)
        return;
    code_ = kindAt(i).code;
    state().CodeCourbe = std::int16_t(code_);
    const QString caption = kindAt(i).frameCaptionIn(state().ModeEspace);
    frame1_->setTitle(caption);
    // The labels are filled through value(j), which yields an empty string past the end: a caption
    // that splits into fewer than three parts blanks the remaining labels.
    const QStringList parts = captionParts(caption, 3);
    for (int j = 0; j < 3; ++j)
        captions_[j]->setText(parts.value(j));
    // The typed text has not changed but the code it is checked against has, so this must follow
    // the assignment to code_.
    for (CheckedField* v : checks_)
        v->recheck();
    updatePreview();
}

void tinu::memoire()
{
    // A "<" in a formula is refused before anything is asked.
    storeDefinition();
}

} // namespace kal
