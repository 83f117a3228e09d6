#include "mainwindow/motion.h"

#include "formula/number.h"
#include "plot/frame.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <string>

namespace kal {

namespace {

// Axis codes as CodeRotation counts them.
constexpr int Ox = 1, Oy = 2, Oz = 3;

// Polar angle of (u, v) from the u axis towards the v axis; 0 at the origin.
double anglepolaire(double u, double v)
{
    if (u == 0 && v == 0)
        return 0;
    return std::atan2(v, u);
}

} // namespace

Rotations::Rotations(PlotState& st, MotionHost& host, QObject* parent)
    : QObject(parent), st_(st), host_(host)
{
    timer2_ = new QTimer(this);
    timer2_->setObjectName(QStringLiteral("Timer2"));
    timer2_->setInterval(500);
    connect(timer2_, &QTimer::timeout, this, &Rotations::tickTour);

    timer3_ = new QTimer(this);
    timer3_->setObjectName(QStringLiteral("Timer3"));
    timer3_->setInterval(1000);
    connect(timer3_, &QTimer::timeout, this, &Rotations::tickRoulis);
}

Rotations::~Rotations() = default;

bool Rotations::tourEnCours() const { return timer2_->isActive(); }
bool Rotations::roulisEnCours() const { return timer3_->isActive(); }

// u and v of the rotation plane of an axis: Oz (X, Y), Oy (X, Z), Ox (Y, Z).
void Rotations::mesure(int axe, double& rayon, double& angle) const
{
    double u = 0, v = 0;
    switch (axe) {
    case Oz: u = st_.Xviseur; v = st_.Yviseur; break;
    case Oy: u = st_.Xviseur; v = st_.Zviseur; break;
    case Ox: u = st_.Yviseur; v = st_.Zviseur; break;
    default: break;
    }
    rayon = std::sqrt(u * u + v * v);
    angle = anglepolaire(u, v);
}

void Rotations::place(int axe, double rayon, double angle)
{
    const double u = rayon * std::cos(angle);
    const double v = rayon * std::sin(angle);
    switch (axe) {
    case Oz: st_.Xviseur = u; st_.Yviseur = v; break;
    case Oy: st_.Xviseur = u; st_.Zviseur = toSingle(v); break;
    case Ox: st_.Yviseur = u; st_.Zviseur = toSingle(v); break;
    default: break;
    }
}

void Rotations::regardeOrigine()
{
    st_.Xdirection = -st_.Xviseur;
    st_.Ydirection = -st_.Yviseur;
    st_.Zdirection = -static_cast<double>(st_.Zviseur);
}

void Rotations::pas(int axe, int sens)
{
    if (st_.traceRunning)
        return;
    // The saved viewpoint belongs to the full turn (it is restored when the
    // turn ends); a single step does not need it and leaves it alone.
    double rayon = 0, depart = 0;
    mesure(axe, rayon, depart);
    const double angle = depart - sens * Pas;
    place(axe, rayon, angle);
    if (axe == Oz) {
        st_.Xdirection = -st_.Xviseur;
        st_.Ydirection = -st_.Yviseur;
    } else {
        regardeOrigine();
    }
    if (!tourEnCours()) {
        RayonRot = rayon;
        AngleDepart = depart;
        AngleRot = angle;
    }
    host_.affviseur();
    host_.redessineEnMouvement();
}

void Rotations::demarreTour(int axe, int sens)
{
    if (st_.traceRunning)
        return;
    // A turn started while another runs starts from the viewpoint the running
    // one started from, so that viewpoint is never lost.
    if (tourEnCours()) {
        timer2_->stop();
        st_.Xviseur = VueSauvX;
        st_.Yviseur = VueSauvY;
        st_.Zviseur = VueSauvZ;
        regardeOrigine();
    }
    VueSauvX = st_.Xviseur;
    VueSauvY = st_.Yviseur;
    VueSauvZ = st_.Zviseur;
    mesure(axe, RayonRot, AngleDepart);
    AngleRot = AngleDepart - sens * Pas;
    if (axe == Oz)
        st_.PauseActive = false;
    CodeRotation = static_cast<std::int16_t>(sens * axe);
    horlogeTour_.invalidate();
    timer2_->setInterval(turnDuration_ == PasAPas ? 500 : frameInterval_);
    timer2_->start();
}

void Rotations::tournicotiz(int mode, int sens)
{
    if (mode == 0)
        pas(Oz, sens);
    else
        demarreTour(Oz, sens);
}

void Rotations::tournicotiy(int mode, int sens)
{
    if (mode == 0)
        pas(Oy, sens);
    else
        demarreTour(Oy, sens);
}

void Rotations::tournicotix(int mode, int sens)
{
    if (mode == 0)
        pas(Ox, sens);
    else
        demarreTour(Ox, sens);
}

double Rotations::avancement(QElapsedTimer& horloge) const
{
    if (!horloge.isValid()) {
        horloge.start();
        return 0;
    }
    return std::min(1.0, double(horloge.elapsed()) / turnDuration_);
}

void Rotations::tickTourContinu()
{
    st_.PauseActive = false;
    const int axe = std::abs(CodeRotation);
    const double part = avancement(horlogeTour_);
    if (part >= 1 || CodeRotation == 0 || axe > 3) {
        timer2_->stop();
        st_.Xviseur = VueSauvX;
        st_.Yviseur = VueSauvY;
        st_.Zviseur = VueSauvZ;
        regardeOrigine();
        st_.PauseActive = true;
        host_.affviseur();
        host_.redessineEspace();
        return;
    }
    AngleRot = AngleDepart + (CodeRotation > 0 ? 1 : -1) * TourComplet * part;
    place(axe, RayonRot, AngleRot);
    regardeOrigine();
    host_.affviseur();
    st_.PauseActive = false;
    host_.redessineEnMouvement();
}

void Rotations::tickTour()
{
    if (st_.traceRunning)
        return;
    if (turnDuration_ != PasAPas) {
        tickTourContinu();
        return;
    }
    st_.PauseActive = false;
    const int axe = std::abs(CodeRotation);
    if (CodeRotation != 0 && axe <= 3) {
        AngleRot += CodeRotation > 0 ? Pas : -Pas;
        place(axe, RayonRot, AngleRot);
        regardeOrigine();
    }
    host_.affviseur();
    st_.PauseActive = false;
    host_.redessineEnMouvement();
    // Stopped while it drew (Escape, Reset): it stays where it is.
    if (!tourEnCours())
        return;
    if (AngleRot > AngleDepart + TourComplet || AngleRot < AngleDepart - TourComplet
        || CodeRotation == 0 || axe > 3) {
        timer2_->stop();
        st_.Xviseur = VueSauvX;
        st_.Yviseur = VueSauvY;
        st_.Zviseur = VueSauvZ;
        regardeOrigine();
        st_.PauseActive = true;
        host_.affviseur();
        host_.redessineEspace();
    }
}

void Rotations::tournirot(int sens)
{
    st_.Rotadir = 0;
    host_.choisitRotvi();
    SensVision = static_cast<std::int16_t>(sens >= 0 ? 1 : -1);
    horlogeRoulis_.invalidate();
    timer3_->setInterval(turnDuration_ == PasAPas ? 1000 : frameInterval_);
    timer3_->start();
}

void Rotations::tickRoulisContinu()
{
    const double part = avancement(horlogeRoulis_);
    if (part >= 1) {
        timer3_->stop();
        st_.Rotadir = 0;
        host_.redessineEspace();
        host_.affviseur();
        return;
    }
    st_.Rotadir = SensVision * TourComplet * part;
    host_.redessineEnMouvement();
    host_.affviseur();
}

void Rotations::tickRoulis()
{
    if (st_.traceRunning)
        return;
    if (turnDuration_ != PasAPas) {
        tickRoulisContinu();
        return;
    }
    host_.appuiePas(SensVision == 1 ? 1 : -1);
    host_.affviseur();
    st_.Rotadir += SensVision * PasRoulis;
    if (st_.Rotadir > TourComplet || st_.Rotadir < -TourComplet) {
        timer3_->stop();
        st_.Rotadir = 0;
        // The picture and the readout follow the value the roll ends with.
        host_.redessineEspace();
        host_.affviseur();
    } else {
        host_.redessineEnMouvement();
        host_.affviseur();
    }
}

void Rotations::tournicotons(int axe, float a)
{
    if (st_.traceRunning)
        return;
    if (axe >= 0 && axe <= 2) {
        const int code = axe == 0 ? Oz : axe == 1 ? Oy : Ox;
        double rayon = 0, depart = 0;
        mesure(code, rayon, depart);
        place(code, rayon, depart + a);
        regardeOrigine();
        if (!tourEnCours()) {
            RayonRot = rayon;
            AngleDepart = depart;
            AngleRot = depart + a;
        }
    } else if (axe == 3) {
        st_.Rotadir += a;
    } else {
        return;
    }
    host_.affviseur();
    host_.redessineEspace();
}

void Rotations::bouton(int index)
{
    const int sens = index % 2 == 0 ? 1 : -1;
    switch (index) {
    case 0: case 1: tournicotiz(0, sens); break;
    case 2: case 3: tournicotiy(0, sens); break;
    case 4: case 5: tournicotix(0, sens); break;
    default: break;
    }
}

void Rotations::tourComplet(int item)
{
    if (item < 0 || item > 7 || st_.traceRunning)
        return;
    host_.setPointer(Pointeur::Occupe);
    st_.PauseActive = false;
    const int sens = item % 2 == 0 ? 1 : -1;
    switch (item) {
    case 0: case 1: tournicotiz(1, sens); break;
    case 2: case 3: tournicotiy(1, sens); break;
    case 4: case 5: tournicotix(1, sens); break;
    case 6: case 7: tournirot(sens); break;
    default: break;
    }
    st_.PauseActive = true;
    host_.setPointer(Pointeur::Normal);
}

double Rotations::valeurTexte(const QString& texte)
{
    // The number the answer starts with; too large is outside every range.
    const QByteArray b = texte.trimmed().toLatin1();
    double v = 0;
    switch (readDecimal(std::string_view(b.constData(), std::size_t(b.size())), v,
                        DecimalEnd::Anything)) {
    case DecimalStatus::Ok: return v;
    case DecimalStatus::TooLarge: return HUGE_VAL;
    default: return 0;
    }
}

void Rotations::demandeAngle(int item)
{
    static const char* const titres[] = {
        "Autour de l'axe (zz')", "Autour de l'axe (yy')", "Autour de l'axe (xx')",
        "Rotation de la tête"};
    if (item < 0 || item > 3 || st_.traceRunning)
        return;
    const QString titre = QString::fromUtf8(titres[item]);
    const QString invite = QStringLiteral("valeur d'un angle en radian entre -pi et pi , svp");
    // Asked again after an answer out of range, the question says the range.
    const QString encore = QStringLiteral("L'angle doit être entre -3.1416 et 3.1416.\n") + invite;
    for (bool premiere = true;; premiere = false) {
        const std::optional<QString> reponse =
            host_.inputText(premiere ? invite : encore, titre, QString());
        const double v = reponse ? valeurTexte(*reponse) : 0.0;
        // Checked in double first, so that narrowing a huge value never happens.
        if (std::isfinite(v) && std::fabs(v) <= 4.0) {
            const float angle = static_cast<float>(v);
            if (angle >= -BorneAngle && angle <= BorneAngle) {
                tournicotons(item, angle);
                return;
            }
        }
    }
}

void Rotations::stop()
{
    timer2_->stop();
    timer3_->stop();
    st_.PauseActive = true;
}

} // namespace kal
