// The data views' scenes as an operator sees them, written as PNG window images for people to
// look at (the view gallery of make screenshots) and run offscreen by a views test. Needs a
// started application.
#pragma once

#include <string>
#include <vector>

struct SGalleryShot
{
    std::string file;      // the PNG's name in the folder
    int width = 0;         // the image's size
    int height = 0;
};

// Builds each scene, writes its PNG into the folder (which must exist) and takes it down
// again; the shots written, in order. Empty when a scene cannot be built.
std::vector<SGalleryShot> RunViewGallery(const std::string& folder);

// The View panel on a TopView, the Data Info panel with scan infos and the Tool Info panel
// with its section display, as the main frame's panels show them.
std::vector<SGalleryShot> RunPanelGallery(const std::string& folder);

// The measuring and steering tools on the 64 x 64 gradient image (shown at 256 pixels): each
// committed marker (length, distance, angle, zoom, path, point) with the Tool Info panel's
// readout beside it, and one zoom band in the middle of its drag.
std::vector<SGalleryShot> RunToolGallery(const std::string& folder);

// The 128 x 128 scanned test image ("X*" along the points) the scenes show: a tilted plane
// with bumps, a pit and fine ripples, filling most of the sample range.
signed char GalleryTestSample(int x, int y);
