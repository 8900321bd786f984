// CDualLineViewArea: the image area of a dual line view; tools, pixel mapping and units are the
// line view's, from the own buffer.
#pragma once

#include "views/LineViewArea.h"

class CDualLineView;

class CDualLineViewArea : public CLineViewArea
{
public:
    explicit CDualLineViewArea(CDualLineView* owner);
    ~CDualLineViewArea() override;
};
