// Tessaro: until the application shell exists, the platform's application object with an empty
// main window.
#include "platform/Messages.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"

namespace
{
class CShellApp : public CWinApp
{
public:
    using CWinApp::CWinApp;

    BOOL InitInstance() override
    {
        SetAppName("Tessaro");
        if (!m_mainWindow.Create(nullptr, "Veltrion Tessaro DFM", WS_OVERLAPPEDWINDOW,
                                 CRect(0, 0, 1024, 768), nullptr, 0))
            return FALSE;
        SetMainWnd(&m_mainWindow);
        m_mainWindow.ShowWindow(SW_SHOWMAXIMIZED);
        return TRUE;
    }

private:
    CWnd m_mainWindow;
};
} // namespace

int main(int argc, char** argv)
{
    CShellApp app(argc, argv);
    return app.Execute();
}
