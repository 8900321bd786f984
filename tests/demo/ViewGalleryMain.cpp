// ViewGallery: writes the data views' scenes as PNGs into the folder named on the command line
// (make screenshots runs it under a virtual display).
#include "app/TessaroApp.h"
#include "platform/Messages.h"
#include "tests/demo/ViewGallery.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "screenshots/views";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    TessaroApp app(argc, argv);
    if (!app.StartUp(SW_HIDE))
        return 1;
    std::vector<SGalleryShot> shots = RunViewGallery(folder);
    for (const SGalleryShot& shot : RunPanelGallery(folder))
        shots.push_back(shot);
    for (const SGalleryShot& shot : shots)
        std::printf("%s/%s %dx%d\n", folder.c_str(), shot.file.c_str(), shot.width, shot.height);
    app.ShutDown();
    return shots.empty() ? 1 : 0;
}
