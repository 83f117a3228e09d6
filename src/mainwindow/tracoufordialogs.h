#pragma once
// The main window TRACOU seen through the services the dialogs need.

#include "dialogs/definitiondialogs_common.h"

namespace kal {

class TRACOU;

class TracouForDialogs : public FenetrePrincipale {
public:
    explicit TracouForDialogs(TRACOU& w) : w_(w) {}

    PlotState& etat() override;
    DefinitionList& liste() override;
    Host& hote() override;
    Dialogues& dialogues() override;
    QWidget* widget() override;
    Surface& dessin() override;
    void montreDessin() override;
    PointCache* memoire() override;
    void afmenu() override;
    void videMenuTraces() override;
    void rendMain() override;
    History* historique() override;
    void retraceEnSilence(const std::function<void()>& retrace) override;

private:
    TRACOU& w_;
};

} // namespace kal
