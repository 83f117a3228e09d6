/*
 * Lets dialogs reach the main window through the DialogMainWindow interface, with the window type
 * only forward-declared here, so that including this header does not bring in the window's own.
 */
#pragma once
// The main window TRACOU seen through the services the dialogs need.

#include "dialogs/definitioneditor.h"

namespace kal {

class TRACOU;

class TracouForDialogs : public DialogMainWindow {
public:
    explicit TracouForDialogs(TRACOU& w) : w_(w) {}

    PlotState& state() override;
    DefinitionList& definitions() override;
    Host& host() override;
    Prompts& dialogs() override;
    QWidget* widget() override;
    Surface& drawing() override;
    void showDrawing() override;
    PointCache* memoire() override;
    void afmenu() override;
    void clearTracedMenu() override;
    void raiseMain() override;
    History* history() override;
    void retraceQuietly(const std::function<void()>& retrace) override;

private:
    // Not owned: the window must outlive this object.
    TRACOU& w_;
};

} // namespace kal
