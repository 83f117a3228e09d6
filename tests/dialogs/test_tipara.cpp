// The function-type dialog, driven through its controls.

#include "dialogfixture.h"

#include "dialogs/tipara.h"

using namespace kaltest;

namespace {

class TiparaTest : public DialogTest {
protected:
    kal::tipara* ouvre(int type)
    {
        auto* d = new kal::tipara(*fenetre, type);
        d->ouvre();
        QApplication::processEvents();
        dlg = d;
        return d;
    }
    QString label(int i) { return child<QLabel>(dlg, qPrintable(QStringLiteral("Label1_%1").arg(i)))->text(); }
    QString field(int i) { return child<QLineEdit>(dlg, qPrintable(QStringLiteral("Text2_%1").arg(i)))->text(); }
    void typeField(int i, const QString& t) { type(dlg, qPrintable(QStringLiteral("Text2_%1").arg(i)), t); }
    QListView* list() { return child<QListView>(dlg, "List2"); }
    QString verdict(int i) { return child<QLabel>(dlg, qPrintable(QStringLiteral("VerifText2_%1").arg(i)))->text(); }

    QPointer<kal::tipara> dlg;
};

const QList<Fiche> Trois = {
    {1, QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/5")},
    {9, QStringLiteral("Point:[A(1,2,3)]")},
    {2, QStringLiteral("x=f1(a,t)=A][y=f2(a,t)=T][z=f3(a,t)=A*T")},
};

TEST_F(TiparaTest, OpensOnTheAskedKindWithTheTitleLineSelectedAndTheMainWindowDisabled)
{
    open(Trois);
    ouvre(3);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Choix des fonctions paramétrées"));
    EXPECT_EQ(label(0), QStringLiteral("R=f1(t)="));
    EXPECT_EQ(label(1), QStringLiteral("Agh=f2(t)="));
    EXPECT_EQ(label(2), QStringLiteral("Agv=f3(t)="));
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
    EXPECT_EQ(bytes(), octets(Trois));
}

TEST_F(TiparaTest, StoresNewAndOverwrittenRecordsByteForByte)
{
    open(Trois);
    ouvre(1);
    // Space, kind 1, title line: a new record after the last one. Blanks
    // inside are kept, around are dropped, brackets become parentheses.
    typeField(0, QStringLiteral("  cos(t) "));
    typeField(1, QStringLiteral("2*[t+1]"));
    typeField(2, QStringLiteral("{t}/5"));
    click(dlg, "Command4");
    QList<Fiche> attendu = Trois;
    attendu << Fiche{1, QStringLiteral("x=f1(t)=cos(t)][y=f2(t)=2*(t+1)][z=f3(t)=(t)/5")};
    EXPECT_EQ(bytes(), octets(attendu));
    EXPECT_EQ(lineCount(list()), 5);
    EXPECT_EQ(currentRow(list()), 0);

    // Kind 4 over record 2.
    menu(dlg, "mnutip_4");
    typeField(0, QStringLiteral("2"));
    typeField(1, QStringLiteral("A"));
    typeField(2, QStringLiteral("T"));
    select(list(), 2);
    click(dlg, "Command4");
    attendu[1] = Fiche{4, QStringLiteral("R=f1(a,t)=2][Agh=f2(a,t)=A][Agv=f3(a,t)=T")};
    EXPECT_EQ(bytes(), octets(attendu));
    EXPECT_EQ(currentRow(list()), 0);

    // Kind 0 stores its caption and the first field only, whatever the others hold.
    menu(dlg, "mnutip_0");
    EXPECT_EQ(label(0), QStringLiteral("y = f(x)="));
    typeField(0, QStringLiteral("sin(x)"));
    click(dlg, "Command4");
    attendu << Fiche{0, QStringLiteral("y = f(x)=sin(x)")};
    EXPECT_EQ(bytes(), octets(attendu));
    EXPECT_TRUE(reponses->messages.isEmpty()) << reponses->messages.join('\n').toStdString();
}

TEST_F(TiparaTest, InThePlaneTheThirdFieldIsHiddenAndNotStored)
{
    open({}, true);
    ouvre(1);
    EXPECT_FALSE(child<QLineEdit>(dlg, "Text2_2")->isVisible());
    typeField(0, QStringLiteral("cos(t)"));
    typeField(1, QStringLiteral("sin(t)"));
    click(dlg, "Command4");
    EXPECT_EQ(bytes(), octets(1, QStringLiteral("x=f1(t)=cos(t)][y=f2(t)=sin(t)")));
}

TEST_F(TiparaTest, RecallFillsTheFieldsWholeForEveryFunctionKind)
{
    const QString longue = QStringLiteral("COS(T)*SIN(T)+COS(2*T)*SIN(3*T)+1");
    const QList<Fiche> fiches = {
        {0, QStringLiteral("y = f(x)=SIN(X)/X")},
        {1, QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=") + longue},
        {2, QStringLiteral("x=f1(a,t)=A][y=f2(a,t)=T")},
        {3, QStringLiteral("R=f1(t)=1][Agh=f2(t)=T][Agv=f3(t)=T/2")},
        {4, QStringLiteral("R=f1(a,t)=2][Agh=f2(a,t)=A][Agv=f3(a,t)=T")},
        {5, QStringLiteral("D(M,u):[M(0,0,0)][(1,1,1)]")},
    };
    open(fiches);
    ouvre(1);
    struct Cas {
        int ligne, genre;
        QStringList champs;
    };
    const Cas cas[] = {
        {2, 1, {QStringLiteral("COS(T)"), QStringLiteral("SIN(T)"), longue}},
        {1, 0, {QStringLiteral("SIN(X)/X"), QString(), QString()}},
        {3, 2, {QStringLiteral("A"), QStringLiteral("T"), QString()}},
        {4, 3, {QStringLiteral("1"), QStringLiteral("T"), QStringLiteral("T/2")}},
        {5, 4, {QStringLiteral("2"), QStringLiteral("A"), QStringLiteral("T")}},
        {6, 4, {QString(), QString(), QString()}}, // an object: the fields are emptied
        {0, 4, {QString(), QString(), QString()}}, // the title line
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.ligne);
        doubleClick(list(), c.ligne);
        EXPECT_EQ(dlg->genre(), c.genre);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(field(i), c.champs[i]) << i;
    }
    // A recalled record stored again over itself is unchanged.
    doubleClick(list(), 2);
    select(list(), 2);
    click(dlg, "Command4");
    EXPECT_EQ(bytes(), octets(fiches));
}

TEST_F(TiparaTest, LiveCheckShowsTheReasonAndItsPlaceInTheTypedText)
{
    open({});
    ouvre(2);
    typeField(0, QStringLiteral("A*T+1"));
    EXPECT_EQ(verdict(0), QString());
    // The position counts the blanks, the lower case and the caption the
    // user typed.
    struct Cas {
        QString tape;
        int position;
    };
    const Cas cas[] = {
        {QStringLiteral("z = 2 * * t"), 9},
        {QStringLiteral("t/2 + * 1"), 7},
        {QStringLiteral("4*sin(t"), 6},
        {QStringLiteral("y=x=4*[a+"), 9},
    };
    for (const Cas& c : cas) {
        typeField(0, c.tape);
        EXPECT_TRUE(verdict(0).endsWith(QStringLiteral("(position %1)").arg(c.position)))
            << c.tape.toStdString() << " : " << verdict(0).toStdString();
    }
    // Kind 2 has two variables: X is the first, so it compiles; kind 1 has one.
    typeField(1, QStringLiteral("sin(a"));
    EXPECT_NE(verdict(1), QString());
    typeField(1, QStringLiteral("sin[a]"));
    EXPECT_EQ(verdict(1), QString());
    typeField(2, QString());
    EXPECT_EQ(verdict(2), QString());
}

TEST_F(TiparaTest, AWrongFormulaIsStoredAsTypedOnlyWhenTheUserSaysSo)
{
    open({});
    ouvre(1);
    typeField(0, QStringLiteral("cos(t"));
    typeField(1, QStringLiteral("sin(t)"));
    typeField(2, QStringLiteral("t"));
    reponses->oui = false;
    click(dlg, "Command4");
    ASSERT_EQ(reponses->questions.size(), 1);
    EXPECT_EQ(reponses->questions[0],
              QStringLiteral("La formule cos(t est incorrecte : l'enregistrer quand même ?"));
    EXPECT_EQ(bytes(), QByteArray());

    reponses->oui = true;
    click(dlg, "Command4");
    EXPECT_EQ(bytes(), octets(1, QStringLiteral("x=f1(t)=cos(t][y=f2(t)=sin(t)][z=f3(t)=t")));
}

TEST_F(TiparaTest, ATextThatCannotBeStoredIsRefusedWholeNotCut)
{
    open(Trois);
    ouvre(1);
    // 8 + 280 + 2 + 8 + 1 + 2 + 8 + 1 = 310 characters.
    typeField(0, QString(280, QLatin1Char('T')));
    typeField(1, QStringLiteral("T"));
    typeField(2, QStringLiteral("T"));
    click(dlg, "Command4");
    ASSERT_EQ(reponses->messages.size(), 1);
    EXPECT_TRUE(reponses->messages[0].contains(QStringLiteral("310"))) << reponses->messages[0].toStdString();
    EXPECT_EQ(bytes(), octets(Trois));

    // A character Windows-1252 cannot hold, named with its place.
    typeField(0, QStringLiteral("T"));
    typeField(2, QStringLiteral("2\u03C0"));
    click(dlg, "Command4");
    ASSERT_EQ(reponses->messages.size(), 2);
    EXPECT_TRUE(reponses->messages[1].contains(QStringLiteral("\u03C0"))) << reponses->messages[1].toStdString();
    EXPECT_EQ(bytes(), octets(Trois));
}

TEST_F(TiparaTest, PreviewDrawsARightFormulaAndNothingForAWrongOne)
{
    open({}, true);
    ouvre(0);
    auto* apercu = child<kal::Apercu>(dlg, "Apercu");
    typeField(0, QStringLiteral("sin(x)*3"));
    const int avant = apercu->dessins();
    // Redrawn once, a little after the last key stroke.
    ASSERT_TRUE(QTest::qWaitFor([&] { return apercu->dessins() > avant; }, 2000));
    QTest::qWait(2 * kal::Apercu::Delai);
    EXPECT_EQ(apercu->dessins(), avant + 1);
    EXPECT_TRUE(apercu->trace());
    EXPECT_GT(rouges(apercu->image()), 100);

    typeField(0, QStringLiteral("sin(x)*"));
    const int apres = apercu->dessins();
    ASSERT_TRUE(QTest::qWaitFor([&] { return apercu->dessins() > apres; }, 2000));
    EXPECT_FALSE(apercu->trace());
    EXPECT_EQ(rouges(apercu->image()), 0);
    // Nothing was traced on the main window nor remembered.
    EXPECT_EQ(w->state().NbRangs, 0);
}

} // namespace

TEST_F(TiparaTest, ALongListShowsEveryLineAndStoresAndRecallsFarDownIt)
{
    // Record numbers past 9999 take five digits; every line is read from
    // the file only when asked.
    QList<Fiche> fiches;
    for (int i = 1; i <= 12000; ++i)
        fiches << Fiche{1, QStringLiteral("x=f1(t)=%1][y=f2(t)=T][z=f3(t)=1").arg(i)};
    open(fiches);
    ouvre(1);
    ASSERT_EQ(lineCount(list()), 12001);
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
    fiches[10999] = Fiche{1, QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=T][z=f3(t)=1")};
    EXPECT_EQ(bytes(), octets(fiches));
    EXPECT_EQ(lineCount(list()), 12001);
    EXPECT_TRUE(lineText(list(), 11000).startsWith(QStringLiteral("11000]x=f1(t)=COS(T)]")));
    EXPECT_TRUE(reponses->messages.isEmpty()) << reponses->messages.join('\n').toStdString();
}

namespace {

// A character the list cannot hold is told at its place in the typed
// field, not in the stored text behind the field's caption; an empty
// definition is refused with a word.
TEST_F(TiparaTest, StoreRefusalsPointIntoTheTypedFieldAndAnEmptyDefinitionIsRefused)
{
    open({});
    ouvre(1);
    typeField(0, QStringLiteral("\u03b1+T"));
    typeField(1, QStringLiteral("SIN(T)"));
    click(dlg, "Command4");
    ASSERT_EQ(reponses->messages.size(), 1);
    EXPECT_TRUE(reponses->messages[0].contains(QStringLiteral("« \u03b1 » (position 1)")))
        << reponses->messages[0].toStdString();
    EXPECT_EQ(bytes(), QByteArray());

    reponses->messages.clear();
    typeField(0, QStringLiteral("  "));
    typeField(1, QString());
    typeField(2, QString());
    click(dlg, "Command4");
    ASSERT_EQ(reponses->messages.size(), 1);
    EXPECT_TRUE(reponses->messages[0].contains(QStringLiteral("champs sont vides")));
    EXPECT_EQ(bytes(), QByteArray());
}

} // namespace
