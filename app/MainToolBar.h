// CMainToolBar: the main frame's toolbar (resource 128) with, at its right end, the
// illumination box: the light of the active video camera in steps of ten percent. It listens
// to the MeassureSystem block from the first idle update that finds one, until either goes.
#pragma once

#include "platform/ComboBox.h"
#include "platform/Types.h"
#include "platform/ToolBar.h"

class CEventInfo;
class CFxBlock;

class CMainToolBar : public CToolBar
{
public:
    // The item that becomes the illumination box, its width and the height of its list.
    static constexpr int kIlluminationItem = 26;
    static constexpr int kIlluminationWidth = 70;
    static constexpr int kIlluminationListHeight = 300;
    static constexpr int kIlluminationSteps = 11;

    CMainToolBar() = default;
    ~CMainToolBar() override;

    // Item 26 becomes the box with its eleven texts, 100 % first.
    BOOL AddIlluminationCombo();
    CComboBox& GetIlluminationBox() { return m_illumination; }
    BOOL IsSubscribed() const { return m_block != nullptr; }

    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    // Shows the active camera's light value.
    void UpdateIllumination();
    // The list index a light value selects; -1 when it selects none.
    static int IlluminationIndex(double value, BOOL enabled);
    void OnIlluminationSelChange();
    void OnMeassureSystemEvent(CEventInfo* info);

protected:
    BOOL OnControlNotify(WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;

private:
    void Unsubscribe();

    CComboBox m_illumination;
    // The block listened to, kept so that the listener always goes with the toolbar (the
    // network may be gone first); forgotten when the block reports its end.
    CFxBlock* m_block = nullptr;
};
