#include "mainwindow/startup.h"

#include "definitions/safefile.h"
#include "mainwindow/tracou.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kal {

namespace {

QString markerPath(const QString& appPath)
{
    return appPath + QStringLiteral("/Kalimbre_finir.exe");
}

} // namespace

QString Startup::finishedMarkerText()
{
    return QStringLiteral("L'installation est terminée");
}

Startup::Startup(const QString& appPath, std::unique_ptr<Prompts> prompts,
                     QWidget* parent)
    : QWidget(parent), appPath_(appPath),
      prompts_(prompts ? std::move(prompts) : std::make_unique<Prompts>())
{
    setObjectName(QStringLiteral("dem"));
    setWindowTitle(QStringLiteral("Démarrage du kalimbre"));
    auto* l = new QVBoxLayout(this);
    text_ = new QLabel(QStringLiteral("Cliquez sur Install , patientez  le temps de la "
                                       "décompression , puis cliquez OK suite"),
                        this);
    text_->setObjectName(QStringLiteral("Label1"));
    text_->setWordWrap(true);
    l->addWidget(text_);
    command1_ = new QPushButton(QStringLiteral("Ok suite"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->hide();
    l->addWidget(command1_);
    connect(command1_, &QPushButton::clicked, this, &Startup::continueAfterOk);
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setSingleShot(true);
    connect(timer1_, &QTimer::timeout, this, [this] {
        command1_->show();
        timer1_->stop();
    });
    resize(420, 140);
}

Startup::~Startup() = default;

void Startup::start()
{
    hide();
    verifinstal();
}

void Startup::verifinstal()
{
    timer1_->stop();
    const QFileInfo m(markerPath(appPath_));
    if (m.isFile() && m.size() > 200) {
        // The marker is only read, never run: it lies in the data folder,
        // and whatever can write a file there would have it run. The user
        // finishes the installation and says so with "Ok suite".
        show();
        raise();
        patientons();
        return;
    }
    openTracou();
    close();
}

void Startup::patientons()
{
    timer1_->setInterval(5000);
    timer1_->start();
}

void Startup::continueAfterOk()
{
    // Replaced as a whole, never over a marker the user protected against
    // writing; a failure is told, and the main window opens all the same.
    const QString filePath = markerPath(appPath_);
    QString err;
    if (!writeFileAtomically(filePath, finishedMarkerText().toUtf8() + "\r\n", &err))
        prompts_->message(this, QStringLiteral("L'installation n'a pas pu être marquée "
                                                 "terminée : %1")
                                      .arg(err));
    openTracou();
    close();
}

void Startup::openTracou()
{
    if (openWindow) {
        openWindow();
        return;
    }
    if (window_)
        return;
    window_ = new TRACOU(appPath_);
    window_->setAttribute(Qt::WA_DeleteOnClose);
    connect(window_, &QObject::destroyed, this, [this] { window_ = nullptr; });
    window_->load();
}

} // namespace kal
