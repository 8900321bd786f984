// CToolInfoReadout: what the image areas and the tools show in the Tool Info panel: the pointer's
// X, Y and Z with their units and show flags, two labelled tool values, the section display of
// the section tools, and the clearing when a tool ends. The Tool Info panel implements it; the
// areas find it as view panel 3 and work without one.
#pragma once

#include "core/Vector3.h"
#include "platform/String.h"
#include "platform/Types.h"

class CBufferView;

class CToolInfoReadout
{
public:
    // Units used by the next value written; nothing is redrawn.
    virtual void SetXUnit(const CString& unit) = 0;
    virtual void SetYUnit(const CString& unit) = 0;
    virtual void SetZUnit(const CString& unit) = 0;
    virtual void SetInfo1Unit(const CString& unit) = 0;
    virtual void SetInfo2Unit(const CString& unit) = 0;
    virtual CString GetXUnit() const = 0;
    virtual CString GetYUnit() const = 0;
    virtual CString GetZUnit() const = 0;

    // Sets (TRUE) or clears the coordinate's show flag; a value is written only while it is set.
    virtual void EnableX(BOOL enable = TRUE) = 0;
    virtual void EnableY(BOOL enable = TRUE) = 0;
    virtual void EnableZ(BOOL enable = TRUE) = 0;
    // The shown coordinates, in the order x, y, z.
    virtual void SetXYZ(const CVector3& position) = 0;
    void SetXYZ(double x, double y, double z) { SetXYZ(CVector3(x, y, z)); }

    // The info rows: the label as given ("Length:"), read back without its trailing colons.
    virtual void SetInfo1Label(const CString& label) = 0;
    virtual void SetInfo2Label(const CString& label) = 0;
    virtual CString GetInfo1Label() const = 0;
    virtual CString GetInfo2Label() const = 0;
    // A value formatted with the row's unit, or a text as it is.
    virtual void SetInfo1Value(double value) = 0;
    virtual void SetInfo2Value(double value) = 0;
    virtual void SetInfo1Text(const CString& text) = 0;
    virtual void SetInfo2Text(const CString& text) = 0;
    virtual CString GetInfo1Text() const = 0;
    virtual CString GetInfo2Text() const = 0;
    virtual void ShowInfo1() = 0;
    virtual void ShowInfo2() = 0;
    virtual void HideInfo1() = 0;
    virtual void HideInfo2() = 0;
    virtual BOOL IsInfo1Visible() const = 0;
    virtual BOOL IsInfo2Visible() const = 0;

    // Nothing shown any more (a tool ended): "-" everywhere, info rows and section display gone.
    virtual void Clear() = 0;

    // The section display of the section tools: made when there is none; its buffer view (NULL
    // without one), whose data set the tool fills; and destroyed with its data set.
    virtual void CreateSectionView() = 0;
    virtual CBufferView* GetSectionView() = 0;
    virtual void DestroySectionView() = 0;

    // The tool attaching shows the panel.
    virtual void ShowReadout() = 0;

protected:
    ~CToolInfoReadout() = default;
};
