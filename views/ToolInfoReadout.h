// CToolInfoReadout: what an image area shows of the pointer in the Tool Info panel: the units of
// X, Y and Z, which of them are shown, and the position under the pointer. The Tool Info panel
// implements it; the area finds it as view panel 3 and works without one.
#pragma once

#include "core/Vector3.h"
#include "platform/String.h"
#include "platform/Types.h"

class CToolInfoReadout
{
public:
    virtual void SetXUnit(const CString& unit) = 0;
    virtual void SetYUnit(const CString& unit) = 0;
    virtual void SetZUnit(const CString& unit) = 0;
    virtual void EnableX(BOOL enable = TRUE) = 0;
    virtual void EnableY(BOOL enable = TRUE) = 0;
    virtual void EnableZ(BOOL enable = TRUE) = 0;
    virtual void SetXYZ(const CVector3& position) = 0;

protected:
    ~CToolInfoReadout() = default;
};
