/*
 * Shows the point records of the definition list, adds new ones, and draws points or the segment
 * between two of them. A typed point is composed, checked, compared with the points shown and
 * appended, after which the list view is refilled. Drawing starts from the selected rows, turned
 * into record numbers; joining two points builds a segment text from their records and hands it to
 * relie, which finds or appends that record before tracing it. Reading and writing share the
 * list's single current record, so its text must be used before the next read replaces it.
 */
#include "dialogs/lipo.h"

#include "definitions/kinds.h"
#include "definitions/definitionlist.h"
#include "formula/formula.h"
#include "services/windowservices.h"
#include "plot/openlist.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kal {

namespace {

// The preview and the store both compose their text here, so what is previewed is what would be
// recorded.
QString pointText(const QString& typed)
{
    return composeText(kindFacts(RecordKind::Point), {typed}, true);
}

// "[A(1,2,3)]" of "Point:[A(1,2,3)]": the whole bracketed point.
QString pointPart(const QString& text)
{
    // In "Point:[A(1,2,3)]" the mark ":[" is at 5, and the text from 6 on keeps its opening
    // bracket. A text without the mark comes back whole, trimmed.
    const QString t = text.trimmed();
    const qsizetype p = t.indexOf(QStringLiteral(":["));
    return p < 0 ? t : t.mid(p + 1);
}

} // namespace

lipo::lipo(DialogMainWindow& mainWindow)
    : DialogWindow(mainWindow, QStringLiteral("lipo"), QStringLiteral("Points en mémoire"))
{
    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    root->addLayout(left, 1);

    list1_ = new RecordListView(mainWindow.definitions(), this);
    list1_->setObjectName(QStringLiteral("List1"));
    // Each click adds a line to the selection or takes it out, without a modifier key, which is
    // how two points are picked for joinTwo.
    list1_->setSelectionMode(QAbstractItemView::MultiSelection);
    list1_->setFont(fixedPitchFont());
    left->addWidget(list1_, 1);

    auto* frame1 = new QGroupBox(QStringLiteral("Création de M(x,y,z)"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame1);
    text1_ = new QLineEdit(frame1);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->installEventFilter(this);
    auto* command5 = new QPushButton(QStringLiteral("Je &crée le point"), frame1);
    command5->setObjectName(QStringLiteral("Command5"));
    auto* verdict = new QLabel(frame1);
    // The mode is read once, as the window is built, and the check keeps that copy.
    const bool inSpace = state().ModeEspace;
    check_ = new CheckedField(text1_, verdict,
                              [inSpace](const QString& t) { return checkPoint(t, inSpace); }, this);
    grid->addWidget(text1_, 0, 0);
    grid->addWidget(command5, 0, 1);
    grid->addWidget(verdict, 1, 0, 1, 2);
    left->addWidget(frame1);
    connect(command5, &QPushButton::clicked, this, &lipo::memoirepoint);
    connect(text1_, &QLineEdit::returnPressed, this, &lipo::memoirepoint);
    // preview_ is still null here. The lambda reads it when the text changes, and nothing changes
    // the text before the preview is created below.
    connect(text1_, &QLineEdit::textChanged, this,
            [this] { preview_->request(codeOf(RecordKind::Point), pointText(text1_->text())); });

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    connect(button("Command1", QStringLiteral("&Je place le(s) point(s)")), &QPushButton::clicked,
            this, &lipo::placePoints);
    connect(button("Command2", QStringLiteral("Je &place et relie 2 points")),
            &QPushButton::clicked, this, &lipo::joinTwo);
    connect(button("Command4", QStringLiteral("Je &blanchis")), &QPushButton::clicked,
            list1_, &QAbstractItemView::clearSelection);
    connect(button("Command3", QStringLiteral("&Retour")), &QPushButton::clicked, this,
            &QWidget::close);
    left->addLayout(buttons);

    preview_ = new Preview(mainWindow, this);
    root->addWidget(preview_, 0, Qt::AlignTop);
    resize(1000, 480);

    charge();
    // No text has changed yet, so the preview gets its first request from here, with an empty
    // point.
    preview_->request(codeOf(RecordKind::Point), QString());
}

bool lipo::eventFilter(QObject* o, QEvent* e)
{
    // A double click empties the field instead of selecting a word: returning true keeps the event
    // from the field. The clearing also sends the preview an empty point, through textChanged.
    if (o == text1_ && e->type() == QEvent::MouseButtonDblClick) {
        text1_->clear();
        return true;
    }
    return DialogWindow::eventFilter(o, e);
}

QWidget* lipo::firstField() const
{
    return text1_;
}

// Serves the opening of the window, the end of a store and each undo or redo. A list that fails to
// open is reported, and the view is still filled from what the list object then holds.
void lipo::charge()
{
    DefinitionList& list = mainWindow().definitions();
    QString err;
    if (!ouvreliste(state(), list, list.path(), &err))
        message(err);
    // Only the kind codes are read here: the lines are read as they are shown.
    RecordNumbers points;
    list.forEachRecordWithCode(codeOf(RecordKind::Point), [&points](std::int32_t n) { points.append(n); });
    points.squeeze();
    list1_->lines()->showRecords(std::move(points),
                                 [](int, std::int32_t n, const ListRecord& r) {
                                     return listLine(n, r);
                                 },
                                 [](int, std::int32_t n) { return listLineHead(n); });
    if (list1_->lines()->rowCount() > 0)
        list1_->setCurrentRow(0);
}

// A row is not a record number: with points in records 3 and 7, rows 0 and 1 stand for 3 and 7.
// The order kept here is the order of drawing and of the segment's two ends.
QList<int> lipo::selection() const
{
    QList<int> numbers;
    for (const int row : list1_->selectedRowsInOrder())
        numbers << list1_->lines()->recordAt(row);
    return numbers;
}

void lipo::memoirepoint()
{
    if (state().traceRunning)
        return;
    if (text1_->text().trimmed().isEmpty()) {
        message(QStringLiteral("Tapez d'abord le point, par exemple A(1,2,3) : un point vide "
                               "n'est pas enregistré."));
        return;
    }
    const QString t = pointText(text1_->text());
    // The composed text is checked, not just what was typed. The user cannot override this
    // refusal, unlike the live verdict asked about next.
    const Verdict v = checkTextField(t);
    if (!v.ok) {
        message(v.reason + QStringLiteral("\nLe point n'est pas enregistré."));
        return;
    }
    if (!acceptDespiteVerdicts({check_}))
        return;
    DefinitionList& list = mainWindow().definitions();
    QString err;
    if (!ouvreliste(state(), list, list.path(), &err)) {
        message(err);
        return;
    }
    // The whole texts are compared: a long name is found like a short one.
    for (int i = 0; i < list1_->lines()->rowCount(); ++i) {
        const std::int32_t n = list1_->lines()->recordAt(i);
        // A record that cannot be read counts as different and does not stop the store. Only the
        // points shown are compared, not records of other kinds.
        const auto r = list.readRecord(n);
        if (r && r->text.trimmed() == t) {
            message(QStringLiteral("Le point %1 existe déjà (fiche %2) : il n'est pas enregistré "
                                   "une seconde fois.")
                        .arg(t)
                        .arg(n));
            return;
        }
    }
    list.videfiche();
    list.record.code = codeOf(RecordKind::Point);
    list.record.setText(t);
    // The point goes after the last record: with 12 records it becomes number 13. The view is
    // refilled even when the write fails.
    if (!list.ecritfiche(list.NbFiches() + 1, &err))
        message(err);
    charge();
}

void lipo::placePoints()
{
    PlotState& s = state();
    if (s.traceRunning)
        return;
    s.Support = &mainWindow().drawing();
    const QList<int> numbers = selection();
    {
        BusyGuard busy(mainWindow().host());
        // The drawing is not cleared, so the points join what is there: with NbRangs at 4, three
        // points take rows 5, 6 and 7.
        int r = s.NbRangs;
        for (const int n : numbers) {
            ++r;
            s.NumCourbe = n;
            double number = n;
            tracecourbe(s, mainWindow().host(), mainWindow().definitions(), number, 0, 1, r, *s.Support,
                        nullptr, mainWindow().memoire());
        }
    }
    mainWindow().showDrawing();
}

void lipo::joinTwo()
{
    const QList<int> numbers = selection();
    if (numbers.size() != 2) {
        message(QStringLiteral("VOUS DEVEZ CHOISIR 2 POINTS EXACTEMENT"));
        return;
    }
    DefinitionList& list = mainWindow().definitions();
    // Points A(1,2,3) and B(4,5,6) give "Segment:[A(1,2,3)][B(4,5,6)]". If either record cannot be
    // read, the method returns before anything is stored or drawn.
    QString s = QStringLiteral("Segment:");
    for (const int n : numbers) {
        if (!list.lisfiche(n)) {
            message(QStringLiteral("La fiche %1 de la liste ne peut pas être lue.").arg(n));
            return;
        }
        s += pointPart(list.record.text);
    }
    relie(s);
}

void lipo::relie(const QString& text)
{
    PlotState& s = state();
    if (s.traceRunning)
        return;
    const Verdict v = checkTextField(text.trimmed());
    if (!v.ok) {
        message(v.reason + QStringLiteral("\nLe segment n'est pas enregistré."));
        return;
    }
    DefinitionList& list = mainWindow().definitions();
    QString err;
    if (!ouvreliste(s, list, list.path(), &err)) {
        message(err);
        return;
    }
    // Here 0 means not found, as records count from 1. The search covers records of every kind,
    // skips unreadable ones and stops at the first match; that record is then drawn without being
    // stored again.
    std::int32_t n = 0;
    for (std::int32_t i = 1; i <= list.NbFiches() && n == 0; ++i)
        if (list.lisfiche(i) && list.record.text.trimmed() == text.trimmed())
            n = i;
    if (n == 0) {
        list.videfiche();
        list.record.code = codeOf(RecordKind::Segment);
        list.record.setText(text.trimmed());
        // n is set before the write because the trace below uses it too. A failed write returns
        // first, so no curve is drawn for a record that was not stored.
        n = list.NbFiches() + 1;
        if (!list.ecritfiche(n, &err)) {
            message(err);
            return;
        }
    }
    mainWindow().afmenu();
    s.Support = &mainWindow().drawing();
    s.NumCourbe = n;
    {
        BusyGuard busy(mainWindow().host());
        double number = n;
        tracecourbe(s, mainWindow().host(), list, number, 0, 1, s.NbRangs + 1, *s.Support, nullptr,
                    mainWindow().memoire());
    }
    mainWindow().showDrawing();
}

} // namespace kal
