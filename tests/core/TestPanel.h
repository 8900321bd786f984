// A small panel for the panel tests: one number edit (exchanged with value), registering in the
// manager it is given, reading and writing one key of its own, and counting its deletions. And
// a main frame that records the commands and panel changes it is told of.
#pragma once

#include "app/MainFrame.h"
#include "core/Panel.h"
#include "core/PanelManager.h"
#include "core/ProfileSection.h"
#include "platform/DataExchange.h"
#include "platform/WinApp.h"
#include "tests/support/app/TessaroTest.h"

#include <functional>
#include <memory>
#include <vector>

constexpr UINT IDD_TEST_PANEL = 9100;
constexpr int IDC_TEST_VALUE = 9101;

inline void RegisterTestPanelTemplate()
{
    // No buttons at all, so none is the default one.
    static const SDialogItem items[] = {
        {"Edit", "", IDC_TEST_VALUE, 7, 7, 60, 14, WS_BORDER | WS_TABSTOP | WS_VISIBLE},
    };
    RegisterDialogTemplate({IDD_TEST_PANEL, "Test Panel", 0, 0, 100, 40, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, items});
}

class CTestPanel : public CPanel
{
public:
    static constexpr const char* kOwnKey = "Fake";

    CTestPanel(CPanelManager* manager, DWORD id, CWnd* parent = nullptr, int* deletions = nullptr)
        : CPanel(IDD_TEST_PANEL, parent), m_registerIn(manager), m_id(id), m_deletions(deletions)
    {
        Create();
    }
    ~CTestPanel() override
    {
        if (m_deletions)
            ++*m_deletions;
    }

    CString GetTitle() override { return "Test Panel"; }
    BOOL ReadIni(CProfileSection* profile, CStringValue section) override
    {
        readSections.push_back(section.GetCString());
        ownValue = profile->GetValue(kOwnKey).GetCString();
        if (!readError.IsEmpty()) {
            SetLastError(readError);
            return FALSE;
        }
        return TRUE;
    }
    BOOL WriteIni(CProfileSection* profile, CStringValue) override
    {
        profile->SetValue(kOwnKey, ownValue);
        return TRUE;
    }

    int value = 0;
    CString ownValue;
    CString readError;                  // ReadIni fails with it when not empty
    std::vector<CString> readSections;

protected:
    BOOL OnInitDialog() override
    {
        CPanel::OnInitDialog();
        if (m_registerIn)
            m_registerIn->AddPanel(this, m_id);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, IDC_TEST_VALUE, value); }

private:
    CPanelManager* m_registerIn;
    DWORD m_id;
    int* m_deletions;
};

// Stands in for the application's main frame while it lives, and gives the real one back.
class CRecordingFrame : public CMainFrame
{
public:
    CRecordingFrame() : m_previous(GetMainWnd())
    {
        LoadFrame();
        GetApp()->SetMainWnd(this);
    }
    ~CRecordingFrame() override
    {
        GetApp()->SetMainWnd(m_previous);
        DestroyWindow();
    }

    void OnPanelsChanged() override { ++panelChanges; }

    int panelChanges = 0;
    std::vector<UINT> commands;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.push_back(LOWORD(wParam));
        return CMainFrame::OnCommand(wParam, lParam);
    }

private:
    CWnd* m_previous;
};

// A test with the test panel's template registered and a recording frame as the main window,
// which takes the panels it owns with it at the end.
class PanelFrameTest : public TessaroTest
{
protected:
    void SetUp() override
    {
        TessaroTest::SetUp();
        RegisterTestPanelTemplate();
        m_frame = std::make_unique<CRecordingFrame>();
        ASSERT_NE(m_frame->GetSafeHwnd(), nullptr);
    }
    void TearDown() override
    {
        m_frame.reset();
        TessaroTest::TearDown();
    }

    std::unique_ptr<CRecordingFrame> m_frame;
};
