#pragma once
// A main window on a temporary AppPath, with message boxes and questions
// answered by the test.

#include "mainwindow/drawingarea.h"
#include "mainwindow/tracou.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>

namespace kaltest {

struct ScriptedPrompts : kal::Prompts {
    QStringList messages;
    QStringList prompts;
    std::deque<std::optional<QString>> answers;
    bool yes = false;

    void message(QWidget*, const QString& text) override { messages << text; }
    bool question(QWidget*, const QString&, const QString&) override { return yes; }
    std::optional<QString> inputText(QWidget*, const QString& prompt, const QString& title,
                                     const QString&) override
    {
        prompts << title + QStringLiteral(" | ") + prompt;
        if (answers.empty())
            return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

// The entries of a menu a user sees (rows still without a command are
// hidden).
inline QList<QAction*> shown(QMenu* m)
{
    QList<QAction*> v;
    for (QAction* a : m->actions())
        if (a->isVisible())
            v << a;
    return v;
}

class WindowTest : public ::testing::Test {
protected:
    // How often a trace shows its progress in the window made by open().
    std::chrono::milliseconds progressInterval{100};
    // Creates the window on dir (already prepared by the test if it wants).
    void open()
    {
        auto d = std::make_unique<ScriptedPrompts>();
        prompts = d.get();
        w = std::make_unique<kal::TRACOU>(dir.path(), std::move(d));
        w->setProgressInterval(progressInterval);
        w->setQuitAction([this] { ++ended; });
        w->load();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (w)
            w->close();
        w.reset();
    }

    kal::PlotState& st() { return w->state(); }
    QAction* act(const char* name)
    {
        QAction* a = w->action(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    void trigger(const char* name)
    {
        if (QAction* a = act(name))
            a->trigger();
        QApplication::processEvents();
    }
    template <class T> T* child(const char* name)
    {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QString label(const char* name) { return child<QLabel>(name)->text(); }
    // Lets the last picture of a rotation be drawn again antialiased, as it
    // is a moment after the rotation stops.
    void waitUntilSettled()
    {
        auto* t = w->findChild<QTimer*>(QStringLiteral("apaisement"));
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([t] { return !t->isActive(); }, 5000));
        QApplication::processEvents();
    }
    // The picture as shown: the curves and the axes above them.
    QImage image() { return w->drawingArea()->picture(); }
    // Pixels of exactly this colour in the drawing area.
    int count(QRgb colour)
    {
        const QImage& im = image();
        int n = 0;
        for (int y = 0; y < std::min(im.height(), w->drawingArea()->height()); ++y)
            for (int x = 0; x < std::min(im.width(), w->drawingArea()->width()); ++x)
                n += (im.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
        return n;
    }
    // Pixels mostly red (the curves' default colour, antialiased).
    int reddish()
    {
        const QImage& im = image();
        int n = 0;
        for (int y = 0; y < std::min(im.height(), w->drawingArea()->height()); ++y)
            for (int x = 0; x < std::min(im.width(), w->drawingArea()->width()); ++x) {
                const QColor c = im.pixelColor(x, y);
                n += c.red() > 120 && c.green() < 90 && c.blue() < 90;
            }
        return n;
    }
    // Pixels near white (or near black): the axes, antialiased.
    int whitish(bool black = false)
    {
        const QImage& im = image();
        int n = 0;
        for (int y = 0; y < std::min(im.height(), w->drawingArea()->height()); ++y)
            for (int x = 0; x < std::min(im.width(), w->drawingArea()->width()); ++x) {
                const QColor c = im.pixelColor(x, y);
                const bool grey = std::abs(c.red() - c.green()) < 30 && std::abs(c.green() - c.blue()) < 30;
                n += grey && (black ? c.lightness() < 100 : c.lightness() > 100);
            }
        return n;
    }
    // Pixels differing from the background.
    int drawn() { return (w->drawingArea()->width() * w->drawingArea()->height()) - count(kal::toQColor(w->drawingArea()->background()).rgb()); }

    QTemporaryDir dir;
    ScriptedPrompts* prompts = nullptr;
    std::unique_ptr<kal::TRACOU> w;
    int ended = 0;
};

} // namespace kaltest
