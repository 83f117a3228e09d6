/*
 * Calls from the engine leave their trace in public fields, as counters or as values in call
 * order, which a test reads afterwards. Waits, reloads and basic frames are recorded before their
 * optional hook runs, so a hook already sees its own call counted.
 */
#pragma once
// A window-less host for the engine tests: it records what the engine asks
// of the window, and lets a test answer waits, reloads and progress checks.

#include "plot/host.h"

#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

struct TestHost : kal::SilentHost {
    QStringList messages, captions, list;
    std::map<int, QString> menu;
    std::vector<int> waits;
    int beeps = 0, busyOn = 0, busyOff = 0;
    int readouts = 0, reloads = 0, basics = 0, progressCalls = 0;
    bool cancel = false;
    std::chrono::milliseconds interval{100};
    std::function<void()> onWait, onReload, onBasic;

    // Counts calls, not changes of state: two setBusy(true) in a row make busyOn 2.
    void setBusy(bool b) override { ++(b ? busyOn : busyOff); }
    // With no caption set yet the index is -1, for which value() gives an empty string.
    QString caption() const override { return captions.value(captions.size() - 1); }
    void setCaption(const QString& t) override { captions << t; }
    void waitWithEvents(int ms) override
    {
        // No time passes here unless onWait spends it.
        waits.push_back(ms);
        if (onWait)
            onWait();
    }
    void message(const QString& t) override { messages << t; }
    void beep() override { ++beeps; }
    // A repeated n replaces the earlier text.
    void tracedMenuEntry(int n, const QString& c) override { menu[n] = c; }
    void tracedListClear() override { list.clear(); }
    void tracedListAppend(const QString& e) override { list << e; }
    void refreshRangesReadout() override { ++readouts; }
    void reloadLastingParameters() override
    {
        ++reloads;
        if (onReload)
            onReload();
    }
    void basicFrame() override
    {
        ++basics;
        if (onBasic)
            onBasic();
    }
    std::chrono::milliseconds progressInterval() const override { return interval; }
    bool progress() override
    {
        // The answer stays the same at every call until a test or hook changes cancel.
        ++progressCalls;
        return cancel;
    }
};
