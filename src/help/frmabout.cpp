/*
 * Builds the About dialog and, on request, a second window listing facts about the system. The
 * facts callback is called only when the system button is clicked, so the list shows the state at
 * that moment. StartSysInfo passes its result through systemInfo and shows the lines as read-only
 * text with a copy button. With nothing to list, the message callback is used instead, a message
 * box by default. Both windows delete themselves on closing, so the dialog must be created with
 * new.
 */
#include "help/frmabout.h"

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

// systemInfo drops the first eight characters of this text, "Version ", to keep the number alone:
// the prefix and that count must change together.
QString versionText(int majorVersion, int minorVersion, int revision)
{
    return QStringLiteral("Version %1.%2.%3").arg(majorVersion).arg(minorVersion).arg(revision);
}

QString programVersionText()
{
    // A version of four numbers shows its fourth as the revision; one of
    // three numbers its third.
    const int revision = KALIMBRE_VERSION_TWEAK > 0 ? KALIMBRE_VERSION_TWEAK
                                                    : KALIMBRE_VERSION_PATCH;
    return versionText(KALIMBRE_VERSION_MAJOR, KALIMBRE_VERSION_MINOR, revision);
}

QPixmap programIcon(int side)
{
    QPixmap p(side, side);
    // A new pixmap has undefined content. Filling it first also means that an unreadable SVG gives
    // an empty transparent image of the requested size.
    p.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/kalimbre/kalimbre.svg"));
    if (svg.isValid()) {
        // The painter lives only in this block, so painting on p has ended before p is returned.
        QPainter painter(&p);
        svg.render(&painter);
    }
    return p;
}

QStringList systemInfo(const ProgramFacts& facts)
{
    auto orNone = [](const QString& s) {
        return s.isEmpty() ? QStringLiteral("(aucun)") : QDir::toNativeSeparators(s);
    };
    QStringList l;
    l << QStringLiteral("Kalimbre %1").arg(programVersionText().mid(8));
    l << QStringLiteral("Système : %1").arg(QSysInfo::prettyProductName());
    // Passing the strings in one arg call replaces all markers in a single pass, so a "%" inside a
    // value is not taken for a marker.
    l << QStringLiteral("Noyau : %1 %2 (%3)")
             .arg(QSysInfo::kernelType(), QSysInfo::kernelVersion(),
                  QSysInfo::currentCpuArchitecture());
    // qVersion() is the library loaded at run time and QT_VERSION_STR the one compiled against;
    // the two can differ.
    l << QStringLiteral("Qt : %1 (compilé avec %2), plate-forme %3")
             .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR),
                  QGuiApplication::platformName());
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        const QScreen* e = screens[i];
        // size() is in device-independent pixels: a panel 3840 pixels wide at scale 2 is listed as
        // 1920, so the scale is needed to find the real size.
        l << QStringLiteral("Écran %1 : %2 x %3 pixels, %4 x %5 ppp (logiques), échelle %6")
                 .arg(i + 1)
                 .arg(e->size().width())
                 .arg(e->size().height())
                 .arg(e->logicalDotsPerInchX(), 0, 'f', 0)
                 .arg(e->logicalDotsPerInchY(), 0, 'f', 0)
                 .arg(e->devicePixelRatio(), 0, 'g', 3);
    }
    if (screens.isEmpty())
        l << QStringLiteral("Écran : aucun");
    l << QStringLiteral("AppPath : %1").arg(orNone(facts.AppPath));
    for (const QString& d : facts.folders)
        l << QStringLiteral("Dossier : %1").arg(orNone(d));
    l << QStringLiteral("Liste ouverte : %1").arg(orNone(facts.openList));
    return l;
}

// facts is kept and called later, so whatever it captures must outlive the dialog. It may be
// empty: the button then shows the "not available" message.
frmAbout::frmAbout(std::function<ProgramFacts()> facts, QWidget* parent,
                   std::function<void(QWidget*, const QString&)> message)
    : QDialog(parent), facts_(std::move(facts)), message_(std::move(message))
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = QStringLiteral("Kalimbre");
    setWindowTitle(QStringLiteral("À propos de ") + title);
    if (!message_) {
        message_ = [](QWidget* w, const QString& text) {
            QMessageBox::information(w, QStringLiteral("Kalimbre"), text);
        };
    }

    auto* picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setPixmap(programIcon(64));
    picIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* lblTitle = new QLabel(title, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont f = lblTitle->font();
    f.setPointSizeF(f.pointSizeF() * 1.8);
    f.setBold(true);
    lblTitle->setFont(f);

    auto* lblVersion = new QLabel(programVersionText(), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));

    auto* lblDescription = new QLabel(
        QStringLiteral("tracez toutes les courbes dont les équations vous passent par la tête"),
        this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);

    // Makes a new frame at each call, because a widget can occupy only one place in the grid.
    auto line = [this] {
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

    auto* grid = new QGridLayout(this);
    grid->addWidget(picIcon, 0, 0, 3, 1);
    grid->addWidget(lblTitle, 0, 1);
    grid->addWidget(lblVersion, 1, 1);
    grid->addWidget(lblDescription, 2, 1);
    grid->addWidget(line(), 3, 0, 1, 2);
    grid->addWidget(line(), 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    // The stretch comes before the buttons and takes the spare width, which pushes them to the
    // right.
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    grid->addLayout(buttons, 5, 0, 1, 2);
    // The text column takes the extra width, so the icon column stays as narrow as its content.
    grid->setColumnStretch(1, 1);
    setMinimumWidth(420);
}

void frmAbout::StartSysInfo()
{
    // Calling an empty std::function throws, hence the test; an empty list then leads to the
    // message below.
    const QStringList lines = facts_ ? systemInfo(facts_()) : QStringList();
    if (lines.isEmpty()) {
        message_(this, QStringLiteral("Les informations système ne sont pas disponibles "
                                      "actuellement"));
        return;
    }
    // As a child of the dialog, this window is destroyed with it if it is still open.
    auto* infoWindow = new QDialog(this);
    infoWindow->setObjectName(QStringLiteral("frmSysInfo"));
    infoWindow->setAttribute(Qt::WA_DeleteOnClose);
    infoWindow->setWindowTitle(QStringLiteral("Infos système"));
    auto* text = new QPlainTextEdit(lines.join(QLatin1Char('\n')), infoWindow);
    text->setObjectName(QStringLiteral("txtInfos"));
    text->setReadOnly(true);
    // Each fact stays on one line; long paths scroll sideways.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, infoWindow);
    // ActionRole does not emit accepted, so copying leaves the window open.
    QPushButton* copyButton = buttons->addButton(QStringLiteral("&Copier"),
                                             QDialogButtonBox::ActionRole);
    copyButton->setObjectName(QStringLiteral("cmdCopier"));
    // lines is captured by value because the local list is gone once this function returns, while
    // the button can still be clicked.
    connect(copyButton, &QPushButton::clicked, infoWindow,
            [lines] { QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n'))); });
    connect(buttons, &QDialogButtonBox::accepted, infoWindow, &QDialog::accept);
    auto* v = new QVBoxLayout(infoWindow);
    v->addWidget(text);
    v->addWidget(buttons);
    infoWindow->resize(640, 320);
    // show() returns at once, unlike exec(), so the window lives on after this function and relies
    // on WA_DeleteOnClose to be freed.
    infoWindow->show();
}

} // namespace kal
