/*
 * Fills the Result panel with one roughness measurement. ShowRoughness attaches the panel to the
 * view, empties and titles it, then adds either a single failure row or the size followed by the
 * statistics.
 */
#include "tools/RoughnessResults.h"

#include "core/AppServices.h"
#include "core/PanelManager.h"
#include "core/StringValue.h"
#include "tools/ResultPanel.h"
#include "tools/Roughness.h"
#include "views/ToolInfoPanel.h"

CResultPanel* FindResultPanel()
{
    CAppServices* app = GetAppServices();
    CPanelManager* panels = app ? app->GetViewPanels() : nullptr;
    // A panel of another class comes out of the cast as null, just like a missing one, and
    // ShowRoughness accepts null.
    return panels ? dynamic_cast<CResultPanel*>(panels->FindPanel(CPanelManager::kResultPanel)) : nullptr;
}

void ShowRoughness(CResultPanel* panel, CDataSetView* view, const RoughnessKind& kind, const RoughnessStats* stats,
                   double size, const CString& sizeUnit, const CString& valueUnit)
{
    if (!panel)
        return;
    panel->SetView(view);
    panel->Clear();
    panel->SetTitle(kind.title);
    if (!stats) {
        panel->AddResult(kind.failure, CStringValue(""));
        return;
    }
    panel->AddResult(kind.sizeName, CStringValue(CToolInfoPanel::FormatValue(kind.sizeFormat, size, sizeUnit)));
    const struct
    {
        char suffix;
        double value;
    } rows[] = {
        {'a', stats->meanAbsDev}, {'q', stats->rms},    {'y', stats->peakToValley},
        {'p', stats->peak},       {'v', stats->valley}, {'m', stats->mean},
    };
    for (const auto& row : rows) {
        // The terminator makes a C string of the two characters: prefix 'S' with suffix 'q' names
        // the row "Sq".
        const char name[] = {kind.prefix, row.suffix, '\0'};
        panel->AddResult(name, CStringValue(CToolInfoPanel::FormatValue("%.3g%s", row.value, valueUnit)));
    }
}
