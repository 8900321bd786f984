/*
 * Runs a percentage drop-down inside a toolbar and ties it both ways to the light parameters of
 * one block. An idle update finds the block and subscribes; from then on its value-change events
 * make the box read the block again, while a user's selection is parsed from the list text and
 * written to the block. Both directions choose the top or the side light by the block's video
 * source. m_block is set just while the listener is registered, so the paths that end the
 * subscription clear it.
 */
#include "app/MainToolBar.h"

#include "app/BlockValues.h"
#include "app/resources/CommandIds.h"
#include "control/FxNet.h"
#include "control/FxBlock.h"
#include "control/FxNet.h"
#include "control/FxValue.h"
#include "control/MeassureSystem.h"
#include "core/AppServices.h"
#include "core/EventSource.h"
#include "core/NumericHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{
CFxBlock* FindMeassureSystem()
{
    return FindFxBlock(CFxBlock::kMeassureSystem);
}
} // namespace

CMainToolBar::~CMainToolBar()
{
    Unsubscribe();
}

void CMainToolBar::OnDestroy()
{
    Unsubscribe();
    CToolBar::OnDestroy();
}

// The exchange empties m_block before the listener is removed, so OnDestroy followed by the
// destructor removes it once.
void CMainToolBar::Unsubscribe()
{
    // At the normal end the block is gone before the frame and has said so.
    if (CFxBlock* block = std::exchange(m_block, nullptr))
        block->RemoveListener(CEventListener(this, &CMainToolBar::OnMeassureSystemEvent));
}

BOOL CMainToolBar::AddIlluminationCombo()
{
    SetButtonInfo(kIlluminationItem, Cmd::Illumination, TBBS_SEPARATOR, kIlluminationWidth);
    CRect rect;
    // Read after the item was widened, because this rectangle places the box; the height set below
    // covers the dropped list.
    GetItemRect(kIlluminationItem, &rect);
    rect.bottom = rect.top + kIlluminationListHeight;
    if (!m_illumination.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, rect, this, Cmd::Illumination))
        return FALSE;
    // Entry i reads 100 - 10 * i percent and the list is not sorted, which IlluminationIndex
    // relies on.
    for (int i = 0; i < kIlluminationSteps; ++i) {
        CString text;
        text.Format("%3d%%", 100 - 10 * i);
        m_illumination.AddString(text);
    }
    return TRUE;
}

void CMainToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    CToolBar::OnUpdateCmdUI(target, disableIfNoHandler);
    // A kept block ends the search here. Once the block has reported its end, the next idle update
    // looks again and can find a successor.
    if (m_block || !GetSafeHwnd())
        return;
    CFxBlock* block = FindMeassureSystem();
    if (!block)
        return;
    block->AddListener(CEventListener(this, &CMainToolBar::OnMeassureSystemEvent));
    m_block = block;
    UpdateIllumination();
}

// Rounds to the nearest ten percent and counts down from the top: 47 gives 5.2, so k is 5 and the
// index 5 (50 %). 250 is clamped to k = 10, index 0; -20 gives k = -1, index 11, hence -1. A
// disabled box shows 100 %.
int CMainToolBar::IlluminationIndex(double value, BOOL enabled)
{
    if (!enabled)
        value = 100.0;
    // Values from a file may be anything: saturate, NaN as 0, and only the list's range counts.
    int k = TruncateToInt(value * 0.1 + 0.5);
    k = std::clamp(k, -1, 10);
    const int index = 10 - k;
    return index >= 0 && index < kIlluminationSteps ? index : -1;
}

void CMainToolBar::UpdateIllumination()
{
    CFxBlock* block = FindMeassureSystem();
    if (!block || !m_illumination.GetSafeHwnd())
        return;
    LONG source = 0;
    LONG head = 0;
    double light = 0.0;
    ReadBlockLong(CFxBlock::kMeassureSystem, CMeassureSystem::ParamVideoSource, &source);
    ReadBlockDouble(CFxBlock::kMeassureSystem,
                    source == 1 ? CMeassureSystem::ParamVideoTopLight : CMeassureSystem::ParamVideoSideLight, &light);
    ReadBlockLong(CFxBlock::kMeassureSystem, CMeassureSystem::ParamHeadType, &head);
    const BOOL enabled = head == CMeassureSystem::HeadTypeDfm6 || head == CMeassureSystem::HeadTypeDfm7;
    m_illumination.EnableWindow(enabled);
    const int index = IlluminationIndex(light, enabled);
    if (m_illumination.GetCurSel() != index)
        m_illumination.SetCurSel(index);
}

void CMainToolBar::OnIlluminationSelChange()
{
    const int index = m_illumination.GetCurSel();
    if (index < 0)
        return;
    CString text;
    m_illumination.GetLBText(index, text);
    // strtod skips the padding blanks and stops at the percent sign: " 70%" gives 70.0.
    const double value = std::strtod(text.GetString(), nullptr);
    LONG source = 0;
    if (!ReadBlockLong(CFxBlock::kMeassureSystem, CMeassureSystem::ParamVideoSource, &source))
        return;
    WriteBlockDouble(CFxBlock::kMeassureSystem,
                     source == 1 ? CMeassureSystem::ParamVideoTopLight : CMeassureSystem::ParamVideoSideLight, value);
}

void CMainToolBar::OnMeassureSystemEvent(CEventInfo* info)
{
    if (info->GetId() == CEventSource::kDestroyed) {
        // Just the pointer is dropped, since the block is going; keeping it would let Unsubscribe
        // call into a deleted block.
        if (info->GetSender() == m_block)
            m_block = nullptr;
        return;
    }
    if (info->GetId() != CFxBlock::NotifyValueChanged)
        return;
    const int id = CFxBlock::ParameterIdOf(info);
    if (id == CMeassureSystem::ParamVideoSource || id == CMeassureSystem::ParamVideoTopLight ||
        id == CMeassureSystem::ParamVideoSideLight)
        UpdateIllumination();
}

BOOL CMainToolBar::OnControlNotify(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == Cmd::Illumination) {
        if (HIWORD(wParam) == CBN_SELCHANGE)
            OnIlluminationSelChange();
        return TRUE;
    }
    return CToolBar::OnControlNotify(wParam, lParam);
}
