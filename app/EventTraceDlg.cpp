#include "app/EventTraceDlg.h"

CEventTraceDlg::CEventTraceDlg(CWnd* parent) : m_parent(parent) {}

CEventTraceDlg::~CEventTraceDlg() = default;

void CEventTraceDlg::AddLine(const CString& text, UINT traceClass)
{
    if ((m_mask & traceClass) == 0)
        return;
    m_lines.push_back(SLine{text, traceClass});
}

void CEventTraceDlg::Clear()
{
    m_lines.clear();
}

void CEventTraceDlg::SetMask(BYTE mask)
{
    m_mask = static_cast<BYTE>(mask | kAlwaysShown);
}
