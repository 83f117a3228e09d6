// Every operation of the formula language, row by row from its list: the
// value folded at compile time, the point evaluator's and the block
// evaluator's give the same bits, inside and outside each domain.

#include "formula/formula.h"
#include "formula/ops.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <vector>

using namespace kal;

namespace {

// Inside and outside the domains of the functions: around 0 and ±1 (inverse
// trigonometric and hyperbolic functions), near exp's overflow, tiny and huge
// numbers, the 32-bit bounds of "\", a cube.
const double Values[] = {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 0.9999999999999999,
                         -0.9999999999999999, 1.0000000000000002, 1.1, 2.0, -2.5, 3.0, 27.0,
                         -8.0, 3.141592, 1e-300, 1e-9, 709.5, 710.0, -710.0, 1e300, -1e300,
                         2147483647.0, 2147483648.5, -2147483648.0, 1e9};
// Fewer for the three-operand operations.
const double Few[] = {0.0, -0.5, 1.0, 1.1, -2.5, 1e-300, 1e300, -1e300, 1e9};

QString literal(double v)
{
    if (v == 0 && std::signbit(v))
        return QStringLiteral("(-0)");
    return QStringLiteral("(%1)").arg(v, 0, 'g', 17);
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The sample with each lone X, Y, Z replaced (EXP keeps its X).
QString substitute(QString text, const QString& x, const QString& y, const QString& z)
{
    static const QRegularExpression letter(QStringLiteral("(?<![A-Z])([XYZ])(?![A-Z])"));
    QString out;
    qsizetype last = 0;
    for (auto it = letter.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QChar c = m.captured(1).at(0);
        out += c == QLatin1Char('X') ? x : c == QLatin1Char('Y') ? y : z;
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

struct Point {
    double x, y, z;
};

std::vector<Point> pointsFor(int arity)
{
    std::vector<Point> pts;
    if (arity == 1)
        for (double x : Values)
            pts.push_back({x, 0.25, -0.75});
    else if (arity == 2)
        for (double x : Values)
            for (double y : Values)
                pts.push_back({x, y, -0.75});
    else
        for (double x : Few)
            for (double y : Few)
                for (double z : Few)
                    pts.push_back({x, y, z});
    return pts;
}

TEST(Operations, FoldedPointAndBlockAgreeOnEveryRow)
{
    const QString plain = QStringLiteral("X"), wrapped = QStringLiteral("(X*1)");
    for (const fx::OpInfo& row : fx::OpTable) {
        const QString sample = QString::fromLatin1(row.sample);
        const auto f = Formula::compile(sample, 3);
        ASSERT_TRUE(f) << row.name;
        const QString listing = f->dump();
        EXPECT_TRUE(listing.contains(QStringLiteral(" = %1 ").arg(QLatin1String(row.name))))
            << row.name << " is not what " << row.sample << " compiles to:\n"
            << listing.toStdString();

        // The sample as written, and with one operand the previous
        // instruction's result (the evaluator's accumulator).
        std::vector<QString> variants{sample};
        for (const char* v : {"X", "Y", "Z"})
            if (sample.contains(QLatin1String(v)))
                variants.push_back(substitute(sample, v[0] == 'X' ? wrapped : plain,
                                              v[0] == 'Y' ? QStringLiteral("(Y*1)") : QStringLiteral("Y"),
                                              v[0] == 'Z' ? QStringLiteral("(Z*1)") : QStringLiteral("Z")));

        std::vector<Point> pts = pointsFor(row.arity);
        // A written exponent of 2 or 3 is the square or cube row, not pow.
        if (row.op == fx::OpPow)
            std::erase_if(pts, [](const Point& p) { return p.y == 2 || p.y == 3; });
        std::vector<double> xs, ys, zs;
        for (const Point& p : pts) {
            xs.push_back(p.x);
            ys.push_back(p.y);
            zs.push_back(p.z);
        }
        std::vector<double> folded;
        for (const Point& p : pts) {
            const QString text = substitute(sample, literal(p.x), literal(p.y), literal(p.z));
            const auto c = Formula::compile(text, 3);
            ASSERT_TRUE(c && c->isConstant()) << text.toStdString();
            folded.push_back(c->eval(0));
        }
        for (const QString& text : variants) {
            const auto g = Formula::compile(text, 3);
            ASSERT_TRUE(g) << text.toStdString();
            std::vector<double> block(pts.size()), engineBlock(pts.size());
            g->evalBlock(xs.data(), ys.data(), zs.data(), block.data(), pts.size());
            g->evalBlockOrNaN(xs.data(), ys.data(), zs.data(), engineBlock.data(), pts.size());
            for (std::size_t i = 0; i < pts.size(); ++i) {
                const double point = g->eval(xs[i], ys[i], zs[i]);
                // The engine's values: NaN where undefined, every other value
                // the one eval gives (1000000000 too), point by point and by blocks.
                const double engine = g->evalOrNaN(xs[i], ys[i], zs[i]);
                ASSERT_TRUE(same(engine, engineBlock[i]))
                    << text.toStdString() << " at " << xs[i] << ", " << ys[i] << ", " << zs[i]
                    << ": point " << engine << ", block " << engineBlock[i];
                ASSERT_TRUE(same(point, std::isnan(engine) ? Infini : engine))
                    << text.toStdString() << " at " << xs[i] << ", " << ys[i] << ", " << zs[i]
                    << ": eval " << point << ", engine " << engine;
                ASSERT_TRUE(same(point, folded[i]))
                    << text.toStdString() << " at " << xs[i] << ", " << ys[i] << ", " << zs[i]
                    << ": point " << point << ", folded " << folded[i] << "\n"
                    << g->dump().toStdString();
                ASSERT_TRUE(same(point, block[i]))
                    << text.toStdString() << " at " << xs[i] << ", " << ys[i] << ", " << zs[i]
                    << ": point " << point << ", block " << block[i];
            }
        }
    }
}

// Each word of the list names its function, and nothing else compiles to it.
TEST(Operations, EveryWordNamesItsFunction)
{
    for (const fx::OpInfo& row : fx::OpTable)
        for (const char* w : row.words) {
            if (!w)
                continue;
            const QString text = QString::fromLatin1(w) + QStringLiteral("(X)");
            const auto f = Formula::compile(text, 1);
            ASSERT_TRUE(f) << w;
            EXPECT_TRUE(f->dump().contains(QStringLiteral(" = %1 v1").arg(QLatin1String(row.name))))
                << w << ":\n" << f->dump().toStdString();
        }
}

} // namespace
