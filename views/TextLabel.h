// CTextLabel: a child window showing one line of text, horizontal or turned by 90 degrees, that
// keeps one of nine anchor points of its rectangle fixed when its text or size changes. The
// views place their axis values, units and titles with it.
#pragma once

#include "core/BaseWnd.h"
#include "platform/String.h"
#include "platform/Types.h"

class CDC;

class CTextLabel : public CBaseWnd
{
public:
    // Anchor points of the label's rectangle, row by row.
    enum
    {
        kTopLeft = 0,
        kTopCentre = 1,
        kTopRight = 2,
        kMiddleLeft = 3,
        kCentre = 4,
        kMiddleRight = 5,
        kBottomLeft = 6,
        kBottomCentre = 7,
        kBottomRight = 8,
    };
    static constexpr WORD kDefaultFontSize = 8;

    CTextLabel() = default;
    ~CTextLabel() override;

    // A visible child of parent, font size 8, placed around its anchor point at once.
    BOOL Create(CWnd* parent, int anchor, BOOL vertical, const CString& text, const CString& face);

    // Each places the label again when the value changes.
    void SetText(const CString& text);
    const CString& GetText() const { return m_text; }
    void SetFontSize(WORD size);
    WORD GetFontSize() const { return m_fontSize; }
    int GetAnchor() const { return m_anchor; }
    BOOL IsVertical() const { return m_vertical; }

    // Moves the label, keeping its size, so that its anchor point lies at (x, y).
    void SetAnchorPosition(int x, int y);
    // The anchor point in the parent's client coordinates.
    CPoint GetAnchorPoint() const;

    // The text at (x, y) of dc, in black on a transparent background; fill asks for the face
    // colour as background colour.
    void Draw(CDC* dc, int x, int y, BOOL fill);

protected:
    void OnPaint() override;

private:
    // Measures the text and moves and sizes the label around its anchor point.
    void Relayout();
    // The label's font; turned when asked and vertical. The caller deletes it.
    HFONT MakeFont(BOOL turned) const;
    // The top-left corner that puts the anchor of a w x h rectangle at (x, y).
    CPoint TopLeftFor(int x, int y, int w, int h) const;

    CString m_face;
    CString m_text;
    int m_anchor = kTopLeft;
    WORD m_fontSize = kDefaultFontSize;
    BOOL m_vertical = FALSE;
    CSize m_extent;
    LONG m_textHeight = 0;
    LONG m_descent = 0;
    LONG m_overhang = 0;
};
