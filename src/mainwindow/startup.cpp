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

QString marqueur(const QString& appPath)
{
    return appPath + QStringLiteral("/Kalimbre_finir.exe");
}

} // namespace

QString Demarrage::texteMarqueurFini()
{
    return QStringLiteral("L'installation est terminée");
}

Demarrage::Demarrage(const QString& appPath, std::unique_ptr<Prompts> dialogues,
                     QWidget* parent)
    : QWidget(parent), appPath_(appPath),
      dialogues_(dialogues ? std::move(dialogues) : std::make_unique<Prompts>())
{
    setObjectName(QStringLiteral("dem"));
    setWindowTitle(QStringLiteral("Démarrage du kalimbre"));
    auto* l = new QVBoxLayout(this);
    texte_ = new QLabel(QStringLiteral("Cliquez sur Install , patientez  le temps de la "
                                       "décompression , puis cliquez OK suite"),
                        this);
    texte_->setObjectName(QStringLiteral("Label1"));
    texte_->setWordWrap(true);
    l->addWidget(texte_);
    command1_ = new QPushButton(QStringLiteral("Ok suite"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->hide();
    l->addWidget(command1_);
    connect(command1_, &QPushButton::clicked, this, &Demarrage::okSuite);
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setSingleShot(true);
    connect(timer1_, &QTimer::timeout, this, [this] {
        command1_->show();
        timer1_->stop();
    });
    resize(420, 140);
}

Demarrage::~Demarrage() = default;

void Demarrage::demarre()
{
    hide();
    verifinstal();
}

void Demarrage::verifinstal()
{
    timer1_->stop();
    const QFileInfo m(marqueur(appPath_));
    if (m.isFile() && m.size() > 200) {
        // The marker is only read, never run: it lies in the data folder,
        // and whatever can write a file there would have it run. The user
        // finishes the installation and says so with "Ok suite".
        show();
        raise();
        patientons();
        return;
    }
    ouvreTracou();
    close();
}

void Demarrage::patientons()
{
    timer1_->setInterval(5000);
    timer1_->start();
}

void Demarrage::okSuite()
{
    // Replaced as a whole, never over a marker the user protected against
    // writing; a failure is told, and the main window opens all the same.
    const QString chemin = marqueur(appPath_);
    QString err;
    if (!writeFileAtomically(chemin, texteMarqueurFini().toUtf8() + "\r\n", &err))
        dialogues_->message(this, QStringLiteral("L'installation n'a pas pu être marquée "
                                                 "terminée : %1")
                                      .arg(err));
    ouvreTracou();
    close();
}

void Demarrage::ouvreTracou()
{
    if (ouvreFenetre) {
        ouvreFenetre();
        return;
    }
    if (fenetre_)
        return;
    fenetre_ = new TRACOU(appPath_);
    fenetre_->setAttribute(Qt::WA_DeleteOnClose);
    connect(fenetre_, &QObject::destroyed, this, [this] { fenetre_ = nullptr; });
    fenetre_->charge();
}

} // namespace kal
