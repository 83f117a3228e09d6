// The function-type dialog, driven through its controls.

#include "dialogfixture.h"

#include "dialogs/tipara.h"

using namespace kaltest;

namespace {

// Fixture for the function dialog. The small helpers reach the caption, field and verdict of row
// i, from 0 to 2, by object name, so the tests go through the same widgets as a user. Files are
// again compared byte for byte.
class TiparaTest : public DialogTest {
protected:
    // type is the function kind, 0 to 4, that the dialog opens on. The fixture does not delete the
    // dialog; it goes when it is closed, and dlg then turns null.
    kal::tipara* openDialog(int type)
    {
        auto* d = new kal::tipara(*window, type);
        d->open();
        QApplication::processEvents();
        dlg = d;
        return d;
    }
    QString label(int i) { return child<QLabel>(dlg, qPrintable(QStringLiteral("Label1_%1").arg(i)))->text(); }
    QString field(int i) { return child<QLineEdit>(dlg, qPrintable(QStringLiteral("Text2_%1").arg(i)))->text(); }
    void typeField(int i, const QString& t) { type(dlg, qPrintable(QStringLiteral("Text2_%1").arg(i)), t); }
    QListView* list() { return child<QListView>(dlg, "List2"); }
    // Empty when the field is accepted or holds nothing; otherwise it gives the reason and the
    // place of the error.
    QString verdict(int i) { return child<QLabel>(dlg, qPrintable(QStringLiteral("VerifText2_%1").arg(i)))->text(); }

    // Typed as the dialog class, unlike a plain widget pointer, because the recall test calls
    // code() on it.
    QPointer<kal::tipara> dlg;
};

// Record 2 is an object between two functions. It gives the tests a line whose code and text must
// both change when a function is stored over it.
const QList<TestRecord> Three = {
    {1, QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/5")},
    {9, QStringLiteral("Point:[A(1,2,3)]")},
    {2, QStringLiteral("x=f1(a,t)=A][y=f2(a,t)=T][z=f3(a,t)=A*T")},
};

TEST_F(TiparaTest, OpensOnTheAskedKindWithTheTitleLineSelectedAndTheMainWindowDisabled)
{
    open(Three);
    openDialog(3);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Choix des fonctions paramétrées"));
    EXPECT_EQ(label(0), QStringLiteral("R=f1(t)="));
    EXPECT_EQ(label(1), QStringLiteral("Agh=f2(t)="));
    EXPECT_EQ(label(2), QStringLiteral("Agv=f3(t)="));
    // Three records and the title. A line is the record number padded to four digits, a closing
    // bracket, the text, and at its end an opening bracket with the code in two digits: code 9
    // gives [09.
    ASSERT_EQ(lineCount(list()), 4);
    EXPECT_EQ(lineText(list(), 0), kal::ListTitle);
    EXPECT_TRUE(lineText(list(), 2).startsWith(QStringLiteral("0002]Point:[A(1,2,3)]")));
    EXPECT_TRUE(lineText(list(), 2).endsWith(QStringLiteral("[09")));
    EXPECT_EQ(currentRow(list()), 0);
    EXPECT_FALSE(w->isEnabled());

    // Closed by its frame: the main window comes back, nothing is stored.
    typeField(0, QStringLiteral("T"));
    dlg->close();
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isNull());
    EXPECT_TRUE(w->isEnabled());
    // The T typed above must leave no trace: closing the window is not a store.
    EXPECT_EQ(bytes(), recordBytes(Three));
}

TEST_F(TiparaTest, StoresNewAndOverwrittenRecordsByteForByte)
{
    open(Three);
    openDialog(1);
    // Space, kind 1, title line: a new record after the last one. Blanks
    // inside are kept, around are dropped, brackets become parentheses.
    typeField(0, QStringLiteral("  cos(t) "));
    typeField(1, QStringLiteral("2*[t+1]"));
    typeField(2, QStringLiteral("{t}/5"));
    click(dlg, "Command4");
    QList<TestRecord> expected = Three;
    // Each field is stored behind its caption, and the parts are joined by ][ without a bracket at
    // either end. That is why 2*[t+1] and {t}/5 must first be turned to round brackets.
    expected << TestRecord{1, QStringLiteral("x=f1(t)=cos(t)][y=f2(t)=2*(t+1)][z=f3(t)=(t)/5")};
    EXPECT_EQ(bytes(), recordBytes(expected));
    EXPECT_EQ(lineCount(list()), 5);
    EXPECT_EQ(currentRow(list()), 0);

    // Kind 4 over record 2.
    menu(dlg, "mnutip_4");
    typeField(0, QStringLiteral("2"));
    typeField(1, QStringLiteral("A"));
    typeField(2, QStringLiteral("T"));
    select(list(), 2);
    click(dlg, "Command4");
    // The point of record 2 becomes a function of kind 4. The captions in the stored text are
    // those of the kind, here with R, Agh and Agv.
    expected[1] = TestRecord{4, QStringLiteral("R=f1(a,t)=2][Agh=f2(a,t)=A][Agv=f3(a,t)=T")};
    EXPECT_EQ(bytes(), recordBytes(expected));
    EXPECT_EQ(currentRow(list()), 0);

    // Kind 0 stores its caption and the first field only, whatever the others hold.
    menu(dlg, "mnutip_0");
    EXPECT_EQ(label(0), QStringLiteral("y = f(x)="));
    typeField(0, QStringLiteral("sin(x)"));
    click(dlg, "Command4");
    // The selection went back to the title line after the previous store, so this one is appended
    // as the fifth record. A and T, typed under kind 4, do not appear in it.
    expected << TestRecord{0, QStringLiteral("y = f(x)=sin(x)")};
    EXPECT_EQ(bytes(), recordBytes(expected));
    EXPECT_TRUE(answers->messages.isEmpty()) << answers->messages.join('\n').toStdString();
}

// In plane mode the stored text ends after the second part: no third caption and no joining
// brackets are left behind.
TEST_F(TiparaTest, InThePlaneTheThirdFieldIsHiddenAndNotStored)
{
    open({}, true);
    openDialog(1);
    EXPECT_FALSE(child<QLineEdit>(dlg, "Text2_2")->isVisible());
    typeField(0, QStringLiteral("cos(t)"));
    typeField(1, QStringLiteral("sin(t)"));
    click(dlg, "Command4");
    EXPECT_EQ(bytes(), recordBytes(1, QStringLiteral("x=f1(t)=cos(t)][y=f2(t)=sin(t)")));
}

TEST_F(TiparaTest, RecallFillsTheFieldsWholeForEveryFunctionKind)
{
    const QString longText = QStringLiteral("COS(T)*SIN(T)+COS(2*T)*SIN(3*T)+1");
    // One record of each function kind and one object. The third record has two parts, as stored
    // in the plane, and the long third field of the second shows that a recall does not cut it.
    const QList<TestRecord> records = {
        {0, QStringLiteral("y = f(x)=SIN(X)/X")},
        {1, QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=") + longText},
        {2, QStringLiteral("x=f1(a,t)=A][y=f2(a,t)=T")},
        {3, QStringLiteral("R=f1(t)=1][Agh=f2(t)=T][Agv=f3(t)=T/2")},
        {4, QStringLiteral("R=f1(a,t)=2][Agh=f2(a,t)=A][Agv=f3(a,t)=T")},
        {5, QStringLiteral("D(M,u):[M(0,0,0)][(1,1,1)]")},
    };
    open(records);
    openDialog(1);
    struct Case {
        int row, kind;
        QStringList fields;
    };
    const Case testCase[] = {
        {2, 1, {QStringLiteral("COS(T)"), QStringLiteral("SIN(T)"), longText}},
        {1, 0, {QStringLiteral("SIN(X)/X"), QString(), QString()}},
        {3, 2, {QStringLiteral("A"), QStringLiteral("T"), QString()}},
        {4, 3, {QStringLiteral("1"), QStringLiteral("T"), QStringLiteral("T/2")}},
        {5, 4, {QStringLiteral("2"), QStringLiteral("A"), QStringLiteral("T")}},
        {6, 4, {QString(), QString(), QString()}}, // an object: the fields are emptied
        {0, 4, {QString(), QString(), QString()}}, // the title line
    };
    for (const Case& c : testCase) {
        SCOPED_TRACE(c.row);
        doubleClick(list(), c.row);
        EXPECT_EQ(dlg->code(), c.kind);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(field(i), c.fields[i]) << i;
    }
    // A recalled record stored again over itself is unchanged.
    doubleClick(list(), 2);
    select(list(), 2);
    click(dlg, "Command4");
    EXPECT_EQ(bytes(), recordBytes(records));
}

TEST_F(TiparaTest, LiveCheckShowsTheReasonAndItsPlaceInTheTypedText)
{
    open({});
    openDialog(2);
    typeField(0, QStringLiteral("A*T+1"));
    EXPECT_EQ(verdict(0), QString());
    // The position counts the blanks, the lower case and the caption the
    // user typed.
    struct Case {
        QString typed;
        int position;
    };
    // Positions count from 1 in the text as typed. In "z = 2 * * t" the second star is character
    // 9; in "4*sin(t" the place given is the unclosed parenthesis, character 6; in "y=x=4*[a+" it
    // is the final plus, character 9.
    const Case testCase[] = {
        {QStringLiteral("z = 2 * * t"), 9},
        {QStringLiteral("t/2 + * 1"), 7},
        {QStringLiteral("4*sin(t"), 6},
        {QStringLiteral("y=x=4*[a+"), 9},
    };
    for (const Case& c : testCase) {
        typeField(0, c.typed);
        EXPECT_TRUE(verdict(0).endsWith(QStringLiteral("(position %1)").arg(c.position)))
            << c.typed.toStdString() << " : " << verdict(0).toStdString();
    }
    // Kind 2 has two variables: X is the first, so it compiles; kind 1 has one.
    typeField(1, QStringLiteral("sin(a"));
    EXPECT_NE(verdict(1), QString());
    // Square brackets are accepted as parentheses during the check, just as the store converts
    // them.
    typeField(1, QStringLiteral("sin[a]"));
    EXPECT_EQ(verdict(1), QString());
    typeField(2, QString());
    EXPECT_EQ(verdict(2), QString());
}

TEST_F(TiparaTest, AWrongFormulaIsStoredAsTypedOnlyWhenTheUserSaysSo)
{
    open({});
    openDialog(1);
    typeField(0, QStringLiteral("cos(t"));
    typeField(1, QStringLiteral("sin(t)"));
    typeField(2, QStringLiteral("t"));
    answers->yes = false;
    click(dlg, "Command4");
    // One question for three fields: the two correct formulas are not asked about.
    ASSERT_EQ(answers->questions.size(), 1);
    EXPECT_EQ(answers->questions[0],
              QStringLiteral("La formule cos(t est incorrecte : l'enregistrer quand même ?"));
    EXPECT_EQ(bytes(), QByteArray());

    answers->yes = true;
    click(dlg, "Command4");
    // The wrong formula is kept as it is, with its parenthesis still open; no closing one is added
    // before the joining brackets.
    EXPECT_EQ(bytes(), recordBytes(1, QStringLiteral("x=f1(t)=cos(t][y=f2(t)=sin(t)][z=f3(t)=t")));
}

TEST_F(TiparaTest, ATextThatCannotBeStoredIsRefusedWholeNotCut)
{
    open(Three);
    openDialog(1);
    // 8 + 280 + 2 + 8 + 1 + 2 + 8 + 1 = 310 characters.
    typeField(0, QString(280, QLatin1Char('T')));
    typeField(1, QStringLiteral("T"));
    typeField(2, QStringLiteral("T"));
    click(dlg, "Command4");
    ASSERT_EQ(answers->messages.size(), 1);
    // The message gives the length of the whole stored text, captions included, and not the 280
    // characters of the field.
    EXPECT_TRUE(answers->messages[0].contains(QStringLiteral("310"))) << answers->messages[0].toStdString();
    EXPECT_EQ(bytes(), recordBytes(Three));

    // A character Windows-1252 cannot hold, named with its place.
    typeField(0, QStringLiteral("T"));
    typeField(2, QStringLiteral("2\u03C0"));
    click(dlg, "Command4");
    // The messages pile up, so the second refusal is at index 1. The file is compared after each,
    // since a partial write could otherwise pass unseen.
    ASSERT_EQ(answers->messages.size(), 2);
    EXPECT_TRUE(answers->messages[1].contains(QStringLiteral("\u03C0"))) << answers->messages[1].toStdString();
    EXPECT_EQ(bytes(), recordBytes(Three));
}

TEST_F(TiparaTest, PreviewDrawsARightFormulaAndNothingForAWrongOne)
{
    open({}, true);
    openDialog(0);
    auto* preview = child<kal::Preview>(dlg, "Apercu");
    typeField(0, QStringLiteral("sin(x)*3"));
    const int before = preview->drawCount();
    // Redrawn once, a little after the last key stroke.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->drawCount() > before; }, 2000));
    QTest::qWait(2 * kal::Preview::Delay);
    // Waiting twice the delay leaves time for a second drawing. One drawing for the whole text
    // shows that the key strokes were gathered; a drawing for each would push the count higher.
    EXPECT_EQ(preview->drawCount(), before + 1);
    EXPECT_TRUE(preview->traced());
    EXPECT_GT(redPixels(preview->image()), 100);

    // Removing the last operand makes the formula wrong. The curve drawn before must disappear, so
    // that an old picture is not taken for the new formula.
    typeField(0, QStringLiteral("sin(x)*"));
    const int after = preview->drawCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->drawCount() > after; }, 2000));
    EXPECT_FALSE(preview->traced());
    EXPECT_EQ(redPixels(preview->image()), 0);
    // Nothing was traced on the main window nor remembered.
    EXPECT_EQ(w->state().NbRangs, 0);
}

TEST_F(TiparaTest, PreviewOfYOfXInSpaceSaysWhyItIsBlankAsTheTraceDoes)
{
    open({});
    openDialog(0);
    auto* preview = child<kal::Preview>(dlg, "Apercu");
    const int before = preview->drawCount();
    typeField(0, QStringLiteral("sin(x)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->drawCount() > before; }, 2000));
    EXPECT_FALSE(preview->traced());
    // Copied now, since the preview no longer exists when the trace's message is compared with it.
    const QString reason = preview->reason();
    ASSERT_FALSE(reason.isEmpty());
    EXPECT_EQ(preview->toolTip(), reason);

    // The same words as the trace of the stored definition (the preview
    // goes with its window).
    click(dlg, "Command4");
    dlg->close();
    QApplication::processEvents();
    answers->messages.clear();
    // The list was empty, so the definition stored just before is record 1.
    trace({1});
    ASSERT_FALSE(answers->messages.isEmpty());
    EXPECT_EQ(answers->messages.last(), reason);
}

TEST_F(TiparaTest, PreviewOfARightDefinitionCarriesNoReason)
{
    open({}, true);
    openDialog(0);
    auto* preview = child<kal::Preview>(dlg, "Apercu");
    typeField(0, QStringLiteral("sin(x)*"));
    // The waits below capture n by reference, so it must be read again before each change of the
    // text that is waited for.
    int n = preview->drawCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->drawCount() > n; }, 2000));
    EXPECT_TRUE(preview->reason().contains(QStringLiteral("sin(x)*"))) << preview->reason().toStdString();
    typeField(0, QStringLiteral("sin(x)"));
    n = preview->drawCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->drawCount() > n; }, 2000));
    EXPECT_TRUE(preview->traced());
    // The wrong formula typed first left a reason; a correct drawing has to clear both it and the
    // tooltip.
    EXPECT_EQ(preview->reason(), QString());
    EXPECT_EQ(preview->toolTip(), QString());
}

} // namespace

TEST_F(TiparaTest, ALongListShowsEveryLineAndStoresAndRecallsFarDownIt)
{
    // Record numbers past 9999 take five digits; every line is read from
    // the file only when asked.
    QList<TestRecord> records;
    // The first formula of record i is the number i itself, so the text of a line proves which
    // record it was read from.
    for (int i = 1; i <= 12000; ++i)
        records << TestRecord{1, QStringLiteral("x=f1(t)=%1][y=f2(t)=T][z=f3(t)=1").arg(i)};
    open(records);
    openDialog(1);
    ASSERT_EQ(lineCount(list()), 12001);
    // The last number with four digits, then one with five: the padding is a minimum width and
    // cuts nothing.
    EXPECT_TRUE(lineText(list(), 9999).startsWith(QStringLiteral("9999]x=f1(t)=9999]")));
    EXPECT_TRUE(lineText(list(), 12000).startsWith(QStringLiteral("12000]x=f1(t)=12000]")));
    EXPECT_TRUE(lineText(list(), 12000).endsWith(QStringLiteral("[01")));
    EXPECT_EQ(lineRecord(list(), 11000), 11000);

    // The last line, brought into sight, recalls its record.
    list()->scrollToBottom();
    doubleClick(list(), 12000);
    EXPECT_EQ(field(0), QStringLiteral("12000"));
    EXPECT_EQ(field(1), QStringLiteral("T"));

    // A store over a line far down overwrites that record, and the line
    // shows the new text.
    typeField(0, QStringLiteral("COS(T)"));
    select(list(), 11000);
    click(dlg, "Command4");
    records[10999] = TestRecord{1, QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=T][z=f3(t)=1")};
    EXPECT_EQ(bytes(), recordBytes(records));
    EXPECT_EQ(lineCount(list()), 12001);
    EXPECT_TRUE(lineText(list(), 11000).startsWith(QStringLiteral("11000]x=f1(t)=COS(T)]")));
    EXPECT_TRUE(answers->messages.isEmpty()) << answers->messages.join('\n').toStdString();
}

namespace {

// A character the list cannot hold is told at its place in the typed
// field, not in the stored text behind the field's caption; an empty
// definition is refused with a word.
TEST_F(TiparaTest, StoreRefusalsPointIntoTheTypedFieldAndAnEmptyDefinitionIsRefused)
{
    open({});
    openDialog(1);
    // The letter is the first character of the field. Behind the eight characters of the caption
    // x=f1(t)= it would be the ninth of the stored text, so position 1 shows which of the two is
    // counted.
    typeField(0, QStringLiteral("\u03b1+T"));
    typeField(1, QStringLiteral("SIN(T)"));
    click(dlg, "Command4");
    ASSERT_EQ(answers->messages.size(), 1);
    EXPECT_TRUE(answers->messages[0].contains(QStringLiteral("« \u03b1 » (position 1)")))
        << answers->messages[0].toStdString();
    EXPECT_EQ(bytes(), QByteArray());

    answers->messages.clear();
    // Blanks in one field and nothing in the others: the captions alone do not make a definition.
    typeField(0, QStringLiteral("  "));
    typeField(1, QString());
    typeField(2, QString());
    click(dlg, "Command4");
    ASSERT_EQ(answers->messages.size(), 1);
    EXPECT_TRUE(answers->messages[0].contains(QStringLiteral("champs sont vides")));
    EXPECT_EQ(bytes(), QByteArray());
}

} // namespace
