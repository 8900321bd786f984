// DialogDemo: the demo dialog and the demo panel on screen (see CDemoFrame).
#include "platform/WinApp.h"
#include "tests/core/DemoFrame.h"

int main(int argc, char** argv)
{
    CWinApp app(argc, argv);
    CDemoFrame frame;
    if (!frame.Make())
        return 1;
    app.SetMainWnd(&frame);
    frame.ShowWindow(SW_SHOW);
    return app.Run();
}
