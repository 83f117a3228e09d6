/*
 * Builds the about box and the system-information window that its second button opens. The
 * constructor lays out the widgets and stores two callbacks, one that supplies the program's facts
 * and one that shows a message. Pressing the button calls the first, infosSysteme turns the result
 * into lines of text, and those lines fill a second window that can copy them to the clipboard.
 * Both windows delete themselves when closed, so they must be created with new and a pointer kept
 * to them must be able to notice their end.
 */
#include "help/about.h"

#include "kalimbre_version.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QSysInfo>
#include <QVBoxLayout>

namespace kal {

QString texteVersion(int majeur, int mineur, int revision)
{
    return QStringLiteral("Version %1.%2.%3").arg(majeur).arg(mineur).arg(revision);
}

QString texteVersionProgramme()
{
    // A version of four numbers shows its fourth as the revision; one of
    // three numbers its third.
    const int revision = KALIMBRE_VERSION_TWEAK > 0 ? KALIMBRE_VERSION_TWEAK
                                                    : KALIMBRE_VERSION_PATCH;
    return texteVersion(KALIMBRE_VERSION_MAJOR, KALIMBRE_VERSION_MINOR, revision);
}

QPixmap iconeProgramme(int cote)
{
    QPixmap p(cote, cote);
    // A new pixmap holds undefined pixels, so it is cleared first. If the SVG can't be loaded, the
    // result is a fully transparent square of the same size, not a null pixmap.
    p.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/kalimbre/kalimbre.svg"));
    if (svg.isValid()) {
        // The painter lives only in this block: it must be finished with the pixmap before the
        // pixmap is returned.
        QPainter painter(&p);
        svg.render(&painter);
    }
    return p;
}

// Gives one fact per line. The list is never empty, since the program line is added
// unconditionally; StartSysInfo relies on this to tell "no facts" from a real answer. The screen
// and platform queries need a running QGuiApplication.
QStringList infosSysteme(const FaitsProgramme& faits)
{
    auto ou = [](const QString& s) {
        return s.isEmpty() ? QStringLiteral("(aucun)") : QDir::toNativeSeparators(s);
    };
    QStringList l;
    // Skips the eight characters of "Version ", so "Version 1.1.2" leaves "1.1.2". The offset must
    // follow any change to the text in texteVersion.
    l << QStringLiteral("Kalimbre %1").arg(texteVersionProgramme().mid(8));
    l << QStringLiteral("Système : %1").arg(QSysInfo::prettyProductName());
    l << QStringLiteral("Noyau : %1 %2 (%3)")
             .arg(QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                  QSysInfo::currentCpuArchitecture());
    // qVersion() is the library loaded at run time and QT_VERSION_STR the one compiled against;
    // the two can differ, hence both are shown.
    l << QStringLiteral("Qt : %1 (compilé avec %2), plate-forme %3")
             .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR),
                  QGuiApplication::platformName());
    const QList<QScreen*> ecrans = QGuiApplication::screens();
    for (int i = 0; i < ecrans.size(); ++i) {
        const QScreen* e = ecrans[i];
        l << QStringLiteral("Écran %1 : %2 x %3 pixels, %4 x %5 ppp (logiques), échelle %6")
                 .arg(i + 1)
                 .arg(e->size().width())
                 .arg(e->size().height())
                 .arg(e->logicalDotsPerInchX(), 0, 'f', 0)
                 .arg(e->logicalDotsPerInchY(), 0, 'f', 0)
                 .arg(e->devicePixelRatio(), 0, 'g', 3);
    }
    if (ecrans.isEmpty())
        l << QStringLiteral("Écran : aucun");
    l << QStringLiteral("AppPath : %1").arg(ou(faits.AppPath));
    for (const QString& d : faits.dossiers)
        l << QStringLiteral("Dossier : %1").arg(ou(d));
    l << QStringLiteral("Liste ouverte : %1").arg(ou(faits.liste));
    return l;
}

frmAbout::frmAbout(std::function<FaitsProgramme()> faits, QWidget* parent,
                   std::function<void(QWidget*, const QString&)> message)
    : QDialog(parent), faits_(std::move(faits)), message_(std::move(message))
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QString titre = QStringLiteral("Kalimbre");
    setWindowTitle(QStringLiteral("À propos de ") + titre);
    // From here on message_ is callable, so StartSysInfo uses it without a test. A caller can pass
    // its own function to avoid the blocking message box.
    if (!message_) {
        message_ = [](QWidget* w, const QString& texte) {
            QMessageBox::information(w, QStringLiteral("Kalimbre"), texte);
        };
    }

    auto* picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setPixmap(iconeProgramme(64));
    picIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* lblTitle = new QLabel(titre, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont f = lblTitle->font();
    f.setPointSizeF(f.pointSizeF() * 1.8);
    f.setBold(true);
    lblTitle->setFont(f);

    auto* lblVersion = new QLabel(texteVersionProgramme(), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));

    auto* lblDescription = new QLabel(
        QStringLiteral("tracez toutes les courbes dont les équations vous passent par la tête"),
        this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);

    // Makes a new separator at each call, because a widget can occupy only one place in the
    // layout.
    auto ligne = [this] {
        auto* l = new QFrame(this);
        l->setFrameShape(QFrame::HLine);
        l->setFrameShadow(QFrame::Sunken);
        return l;
    };

    auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* cmdSysInfo = new QPushButton(QStringLiteral("&Infos système..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);

    auto* grille = new QGridLayout(this);
    // The icon spans the three text rows, aligned to their top.
    grille->addWidget(picIcon, 0, 0, 3, 1);
    grille->addWidget(lblTitle, 0, 1);
    grille->addWidget(lblVersion, 1, 1);
    grille->addWidget(lblDescription, 2, 1);
    grille->addWidget(ligne(), 3, 0, 1, 2);
    grille->addWidget(ligne(), 4, 0, 1, 2);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    boutons->addWidget(cmdOK);
    boutons->addWidget(cmdSysInfo);
    grille->addLayout(boutons, 5, 0, 1, 2);
    // Extra width goes to the text column, so the icon column doesn't widen with the window.
    grille->setColumnStretch(1, 1);
    setMinimumWidth(420);
}

// Asks for the facts at each press, so the window shows the state at that moment and not the one
// when the box was opened. Without a faits_ callback the list stays empty and the message is shown
// instead.
void frmAbout::StartSysInfo()
{
    const QStringList lignes = faits_ ? infosSysteme(faits_()) : QStringList();
    if (lignes.isEmpty()) {
        message_(this, QStringLiteral("Les informations système ne sont pas disponibles "
                                      "actuellement"));
        return;
    }
    // The window is a child of the about box and is destroyed with it at the latest. It is shown
    // with show(), so this function returns at once, and a second press opens another window.
    auto* fenetre = new QDialog(this);
    fenetre->setObjectName(QStringLiteral("frmSysInfo"));
    fenetre->setAttribute(Qt::WA_DeleteOnClose);
    fenetre->setWindowTitle(QStringLiteral("Infos système"));
    auto* texte = new QPlainTextEdit(lignes.join(QLatin1Char('\n')), fenetre);
    texte->setObjectName(QStringLiteral("txtInfos"));
    texte->setReadOnly(true);
    // Long paths stay on one line and scroll sideways, which keeps one fact per line.
    texte->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok, fenetre);
    // ActionRole keeps this button from emitting accepted, so copying leaves the window open.
    QPushButton* copier = boutons->addButton(QStringLiteral("&Copier"),
                                             QDialogButtonBox::ActionRole);
    copier->setObjectName(QStringLiteral("cmdCopier"));
    connect(copier, &QPushButton::clicked, fenetre,
            [lignes] { QGuiApplication::clipboard()->setText(lignes.join(QLatin1Char('\n'))); });
    connect(boutons, &QDialogButtonBox::accepted, fenetre, &QDialog::accept);
    auto* v = new QVBoxLayout(fenetre);
    v->addWidget(texte);
    v->addWidget(boutons);
    fenetre->resize(640, 320);
    fenetre->show();
}

} // namespace kal
