// CMoreButton: the expander button of the panels, "<<" while the panel is whole and ">>" while
// it is cut off below the button. Its own click toggles it. The cut is the height difference,
// taken on the first paint (or the first toggle, whichever comes first) as the parent's bottom
// minus the button's bottom minus 5, so that a collapsed parent ends 5 pixels below the button.
#pragma once

#include "platform/Button.h"
#include "platform/Types.h"

class CMoreButton : public CButton
{
public:
    CMoreButton() = default;

    // Grows or shrinks the parent by the height difference, keeping its top-left corner and
    // width, and sets the text; nothing when the state stays. Returns the previous state.
    BOOL SetExpanded(BOOL expanded);
    BOOL IsExpanded() const { return m_expanded; }
    // -1: measure on the first paint or toggle. Returns the previous value.
    short SetHeightDiff(short pixels);
    short GetHeightDiff() const { return m_heightDiff; }

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnPaint() override;

private:
    void MeasureHeightDiff();

    short m_heightDiff = -1;
    BOOL m_expanded = TRUE;
};
