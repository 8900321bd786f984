// The roughness tools' rows in the Result panel: a title, the measured size (area or length, in
// the lateral unit), then the six statistics of Roughness.h in the value unit, each "%.3g" with
// magnitudes below 1e-6 shown as 0. A measurement that could not be taken shows one row naming
// it, with an empty value.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

class CDataSetView;
class CResultPanel;
struct RoughnessStats;

struct RoughnessKind
{
    const char* title;
    // The statistics are named prefix + "a", "q", "y", "p", "v", "m".
    char prefix;
    const char* sizeName;
    const char* sizeFormat;
    const char* failure;
};

inline constexpr RoughnessKind kAreaRoughnessRows{"Area Roughness", 'S', "Area", "%.5g%s^2", "No valid area selected"};
inline constexpr RoughnessKind kLineRoughnessRows{"Line Roughness", 'R', "Length", "%.4g%s", "No valid line selected"};

// The Result panel of the application's view panels; NULL without it.
CResultPanel* FindResultPanel();

// The panel follows view, is cleared and titled, then gets the size and the statistics, or
// the failure row when stats is NULL. Nothing without a panel.
void ShowRoughness(CResultPanel* panel, CDataSetView* view, const RoughnessKind& kind, const RoughnessStats* stats,
                   double size, const CString& sizeUnit, const CString& valueUnit);
