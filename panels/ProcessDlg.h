// CProcessDlg: the modeless progress window "Tessaro process window": one centred line of text
// and a progress bar. Its owner shows it and destroys it; the object deletes itself once its
// window is gone.
#pragma once

#include "platform/Dialog.h"

class CProcessDlg : public CDialog
{
public:
    static constexpr UINT IDD = 139;
    enum : int
    {
        IDC_TEXT = 1013,
        IDC_PROGRESS = 1014,
    };

    // Creates the dialog at once (without a parent it belongs to the main window), at
    // progress 0, centred; the caller shows it.
    explicit CProcessDlg(CWnd* parent = nullptr);

    void SetText(const char* text);
    // Remembers the value and moves the bar to the whole percent nearest to it, within 0 to
    // 100; a value that is no number moves it to 0.
    void SetProgress(float percent);
    float GetProgress() const { return m_progress; }
    void ShowProgress(BOOL show);

    // The bar position that a value gives.
    static int BarPosition(float percent);

protected:
    void PostNcDestroy() override;

private:
    float m_progress = 0.0f;
};
