/*
 * Builds the help window and steers the page view inside it. The constructor lays out the widgets,
 * wires their signals and opens the start page last, so that the signals of that first load
 * already find their receivers. Buttons, address box and search box end in calls on the page view;
 * when its source changes, pageReached brings title, address list and status bar up to date. A 100
 * ms timer, started by the window's own commands, runs until tick finds the view idle and then
 * puts the page name in the title.
 */
#include "help/frmbrowser.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kal {

frmBrowser::frmBrowser(const QString& folder, QWidget* over)
    : QWidget(over, Qt::Window)
{
    setObjectName(QStringLiteral("frmBrowser"));
    // A pointer kept elsewhere across a close must be a guarded one, such as a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Aide de Kalimbre"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 0);
    column->setSpacing(4);

    tbToolBar_ = new QToolBar(this);
    tbToolBar_->setObjectName(QStringLiteral("tbToolBar"));
    tbToolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    struct Button {
        const char* key;
        const char* text;
        QStyle::StandardPixmap icon;
    };
    const Button buttons[6] = {
        {"Back", "Précédent", QStyle::SP_ArrowBack},
        {"Next", "Suivant", QStyle::SP_ArrowForward},
        {"Stop", "Arrêter", QStyle::SP_BrowserStop},
        {"Refresh", "Actualiser", QStyle::SP_BrowserReload},
        {"Home", "Démarrage", QStyle::SP_DirHomeIcon},
        {"Search", "Rechercher", QStyle::SP_FileDialogContentsView},
    };
    for (const Button& b : buttons) {
        QAction* a = tbToolBar_->addAction(style()->standardIcon(b.icon), QString::fromUtf8(b.text));
        const QString key = QString::fromLatin1(b.key);
        // findChild looks for Back and Next by this name, and pressButton compares the same keys,
        // so a key must be changed in all these places together.
        a->setObjectName(key);
        // The key is captured by value, because the loop's own string is gone when the button is
        // pressed.
        connect(a, &QAction::triggered, this, [this, key] { pressButton(key); });
    }
    tbToolBar_->addSeparator();
    searchBox_ = new QLineEdit(tbToolBar_);
    searchBox_->setObjectName(QStringLiteral("txtRecherche"));
    searchBox_->setPlaceholderText(QStringLiteral("Chercher"));
    searchBox_->setClearButtonEnabled(true);
    searchBox_->setMaximumWidth(220);
    tbToolBar_->addWidget(searchBox_);
    connect(searchBox_, &QLineEdit::returnPressed, this, [this] { pressButton(QStringLiteral("Search")); });
    column->addWidget(tbToolBar_);

    auto* addressRow = new QHBoxLayout;
    lblAddress_ = new QLabel(QStringLiteral("&Adresse:"), this);
    lblAddress_->setObjectName(QStringLiteral("lblAddress"));
    cboAddress_ = new QComboBox(this);
    cboAddress_->setObjectName(QStringLiteral("cboAddress"));
    cboAddress_->setEditable(true);
    // Enter in the box adds no entry by itself. Entries come from the start address below and from
    // pageReached, so a refused address stays out of the list.
    cboAddress_->setInsertPolicy(QComboBox::NoInsert);
    cboAddress_->setMaxCount(50);
    cboAddress_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lblAddress_->setBuddy(cboAddress_);
    addressRow->addWidget(lblAddress_);
    addressRow->addWidget(cboAddress_, 1);
    column->addLayout(addressRow);

    // The view must exist before startAddress is called below, which reads the folder from it.
    Wbro_ = new PageView(folder, this);
    column->addWidget(Wbro_, 1);

    auto* bottomRow = new QHBoxLayout;
    Stbw_ = new QStatusBar(this);
    Stbw_->setObjectName(QStringLiteral("Stbw"));
    Stbw_->setSizeGripEnabled(false);
    Command1_ = new QPushButton(QStringLiteral("&Retour"), this);
    Command1_->setObjectName(QStringLiteral("Command1"));
    connect(Command1_, &QPushButton::clicked, this, &QWidget::close);
    bottomRow->addWidget(Stbw_, 1);
    bottomRow->addWidget(Command1_);
    column->addLayout(bottomRow);

    timTimer_ = new QTimer(this);
    timTimer_->setObjectName(QStringLiteral("timTimer"));
    timTimer_->setInterval(100);
    connect(timTimer_, &QTimer::timeout, this, &frmBrowser::tick);

    Wbro_->onRefused = [this](const QString& reason) { showStatus(reason); };
    connect(Wbro_, &QTextBrowser::sourceChanged, this, &frmBrowser::pageReached);
    connect(Wbro_, &QTextBrowser::backwardAvailable, this,
            [this](bool b) { tbToolBar_->findChild<QAction*>(QStringLiteral("Back"))->setEnabled(b); });
    connect(Wbro_, &QTextBrowser::forwardAvailable, this,
            [this](bool b) { tbToolBar_->findChild<QAction*>(QStringLiteral("Next"))->setEnabled(b); });
    // A link is resolved against the page shown, so a relative one appears with its full address.
    // An empty URL, sent when the pointer leaves a link, clears the message.
    connect(Wbro_, &QTextBrowser::highlighted, this, [this](const QUrl& u) {
        Stbw_->showMessage(u.isEmpty() ? QString() : addressText(Wbro_->source().resolved(u)));
    });
    // There is no history yet; the two signals above enable the buttons once there is.
    for (const char* key : {"Back", "Next"})
        tbToolBar_->findChild<QAction*>(QString::fromLatin1(key))->setEnabled(false);

    // An entry chosen in the list, or Enter in the box, opens the address
    // (not while the viewer itself updates the box).
    connect(cboAddress_, &QComboBox::activated, this, [this](int i) {
        if (!updatingAddress_)
            openAddress(cboAddress_->itemText(i));
    });
    connect(cboAddress_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!updatingAddress_)
            openAddress(cboAddress_->currentText());
    });

    if (over)
        setGeometry(over->geometry());
    else
        resize(900, 700);

    const QUrl start = startAddress();
    updatingAddress_ = true;
    cboAddress_->addItem(addressText(start));
    cboAddress_->setCurrentIndex(0);
    updatingAddress_ = false;
    timTimer_->start();
    Wbro_->setSource(start);
}

QUrl frmBrowser::startAddress() const
{
    return QUrl::fromLocalFile(Wbro_->folder() + QStringLiteral("/index.htm"));
}

QString frmBrowser::addressText(const QUrl& url)
{
    if (url.isLocalFile()) {
        QString t = QDir::toNativeSeparators(url.toLocalFile());
        if (url.hasFragment())
            t += QLatin1Char('#') + url.fragment();
        return t;
    }
    return url.toString();
}

void frmBrowser::openAddress(const QString& address)
{
    const QString a = address.trimmed();
    if (a.isEmpty())
        return;
    QUrl url;
    // At least two characters must precede the colon, so the drive letter in C:\Aide\x.htm does
    // not count as a scheme, while file: does.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(a).hasMatch()) {
        url = QUrl(a);
    } else {
        QString path = a;
        QString fragment;
        // The fragment is split off first, since fromLocalFile would take # as part of the file
        // name: a.htm#note gives the file a.htm and the fragment note.
        if (const qsizetype hash = path.indexOf(QLatin1Char('#')); hash >= 0) {
            fragment = path.mid(hash + 1);
            path.truncate(hash);
        }
        if (QDir::isRelativePath(path))
            path = Wbro_->folder() + QLatin1Char('/') + path;
        url = QUrl::fromLocalFile(QDir::cleanPath(path));
        if (!fragment.isEmpty())
            url.setFragment(fragment);
    }
    // The page shown is not opened again (Enter may also choose its entry).
    if (url == Wbro_->source())
        return;
    timTimer_->start();
    Wbro_->setSource(url);
}

// Starts the timer before acting, so that tick sets the title again after the command. Enter in
// the search box arrives here too, with the key Search.
void frmBrowser::pressButton(const QString& key)
{
    timTimer_->start();
    if (key == QLatin1String("Back")) {
        Wbro_->backward();
    } else if (key == QLatin1String("Next")) {
        Wbro_->forward();
    } else if (key == QLatin1String("Refresh")) {
        Wbro_->reload();
        showStatus(QStringLiteral("Terminé"));
    } else if (key == QLatin1String("Home")) {
        Wbro_->setSource(startAddress());
    } else if (key == QLatin1String("Search")) {
        // An empty box gives the search address without words; the focus then goes to the box so
        // that they can be typed.
        Wbro_->setSource(PageView::searchAddress(searchBox_->text()));
        if (searchBox_->text().trimmed().isEmpty())
            searchBox_->setFocus();
    } else if (key == QLatin1String("Stop")) {
        // Undoes the start made above: no tick follows, so the title is set here.
        timTimer_->stop();
        setWindowTitle(pageName());
    }
}

// Falls back from the page's own title to the file name of a local page, or to the whole address
// of another one.
QString frmBrowser::pageName() const
{
    const QString title = Wbro_->documentTitle().trimmed();
    if (!title.isEmpty())
        return title;
    const QUrl s = Wbro_->source();
    return s.isLocalFile() ? QFileInfo(s.toLocalFile()).fileName() : s.toString();
}

void frmBrowser::showStatus(const QString& text)
{
    Stbw_->showMessage(text);
}

void frmBrowser::pageReached(const QUrl& url)
{
    setWindowTitle(pageName());
    const QString text = addressText(url);
    updatingAddress_ = true;
    // Going down from the last entry keeps the remaining indexes valid during removal. The address
    // is then put on top, so it stands in the list once, with the latest page first.
    for (int i = cboAddress_->count() - 1; i >= 0; --i)
        if (cboAddress_->itemText(i) == text)
            cboAddress_->removeItem(i);
    cboAddress_->insertItem(0, text);
    cboAddress_->setCurrentIndex(0);
    updatingAddress_ = false;
    showStatus(QStringLiteral("Terminé"));
}

// While the view is busy the timer keeps running under the waiting title; the first idle tick
// stops it.
void frmBrowser::tick()
{
    if (Wbro_->busy()) {
        setWindowTitle(QStringLiteral("Traitement en cours..."));
        return;
    }
    timTimer_->stop();
    setWindowTitle(pageName());
}

} // namespace kal
