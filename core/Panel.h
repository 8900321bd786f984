// CPanel: the base of the application's tool windows. A panel is a modeless dialog that floats
// over the main window: Escape and the close box only hide it, Enter only takes its data, the
// main window's accelerators work while it has the focus, and its window owns the object, which
// is deleted after the window's final destroy. Each panel creates its window hidden in its own
// constructor and registers with its manager (CPanelManager::AddPanel) in its OnInitDialog; the
// registration ends by itself when the object goes.
#pragma once

#include "core/StringValue.h"
#include "platform/Dialog.h"
#include "platform/String.h"

class CPanelManager;
class CProfileSection;

class CPanel : public CDialog
{
public:
    // The icon resource every panel shows: the application's.
    static constexpr UINT kIconId = 128;
    // The largest outer width or height a panel takes from a workspace: its window's surface
    // costs 4 bytes a pixel (64 MiB at this size). Panels written by the program stay below.
    static constexpr int kMaxStoredSide = 4096;

    explicit CPanel(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}
    // Leaves the manager the panel is registered in.
    ~CPanel() override;

    // Shows the window (normal show) and brings it to the top.
    virtual void Show();
    virtual CString GetTitle() = 0;
    // The panel's own settings in that profile section.
    virtual BOOL ReadIni(CProfileSection* profile, CStringValue section) = 0;
    virtual BOOL WriteIni(CProfileSection* profile, CStringValue section) = 0;
    // The last error (filled by a failing ReadIni), cleared by taking it.
    virtual CString TakeLastError();

    // Keys go to the main window's accelerators first, so its shortcuts work in the panel.
    BOOL PreTranslateMessage(MSG* msg) override;

    // The manager that holds the panel; NULL when none does.
    CPanelManager* GetManager() const { return m_manager; }

protected:
    // The dialog's initialisation, then the application icon; TRUE.
    BOOL OnInitDialog() override;
    // Enter takes the data; the window stays, since its owners keep pointers to the panel.
    void OnOK() override;
    // Escape and the close box hide the panel; it stays alive.
    void OnCancel() override;
    // The window owns the object.
    void PostNcDestroy() override;

    void SetLastError(const CString& text) { m_lastError = text; }
    // Switches the profile to the panel's section and reads its "Version" (default 1); from 2
    // on the last error becomes the version message naming [name], and the answer is FALSE.
    BOOL EnterSection(CProfileSection* profile, CStringValue section, const char* name);

private:
    friend class CPanelManager;

    CString m_lastError;
    CPanelManager* m_manager = nullptr;   // kept by the manager itself
};
