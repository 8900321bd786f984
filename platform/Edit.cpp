/*
 * Runs the "Edit" window class on a QLineEdit. RegisterEditClass hands over a window procedure, a
 * widget factory and a wrapper factory, and EditProc then turns text, selection, margin and style
 * messages into calls on the widget and passes mouse and key messages on to it. The widget holds
 * the text, while CEditWidget also remembers the bytes last set so that they read back unchanged.
 * A text change, typed or set by message, comes back through textChanged as EN_CHANGE to the
 * parent, so the parent's code may run in the middle of a message.
 */
#include "platform/Edit.h"

#include "platform/Controls_p.h"
#include "platform/Input_p.h"
#include "platform/QtText_p.h"
#include "platform/WndClass_p.h"
#include "platform/Wnd_p.h"

#include <QLineEdit>

#include <algorithm>
#include <cstring>

namespace
{
class CEditWidget : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

    // The bytes last set and how they showed: while the text still shows so, it reads back as
    // exactly those bytes (a UTF-8 text of the program stays UTF-8).
    CString setBytes;
    QString shownText;
    // Both sides are kept because EM_SETMARGINS may change just one of them, while Qt takes them
    // together.
    int leftMargin = 0;
    int rightMargin = 0;

    // Serves both WM_GETTEXT and WM_GETTEXTLENGTH, so length and bytes agree. After the UTF-8
    // bytes C3 A9 are set, those two bytes come back; once another character is typed, FromQString
    // encodes the whole text instead. Editing back to the same shown text brings the set bytes
    // back.
    CString Bytes() const
    {
        const QString shown = text();
        return shown == shownText ? setBytes : FromQString(shown);
    }
};

// Null when the window has no widget or one of another type; EditProc then leaves the message to
// DefWindowProc.
CEditWidget* EditOf(HWND hwnd)
{
    return dynamic_cast<CEditWidget*>(WidgetOfWindow(hwnd));
}

QWidget* MakeEditWidget(HWND hwnd, DWORD style, DWORD exStyle, QWidget* parent, Qt::WindowFlags)
{
    auto* edit = new CEditWidget(parent);
    // Qt must not move the focus by itself: EditProc does that with SetFocus on a button press.
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setFrame((style & WS_BORDER) || (exStyle & WS_EX_CLIENTEDGE));
    if (style & ES_PASSWORD)
        edit->setEchoMode(QLineEdit::Password);
    edit->setReadOnly((style & ES_READONLY) != 0);
    // ES_RIGHT wins when ES_CENTER is set as well.
    const Qt::Alignment horizontal = (style & ES_RIGHT) ? Qt::AlignRight : (style & ES_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft;
    edit->setAlignment(horizontal | Qt::AlignVCenter);
    edit->setTextMargins(0, 0, 0, 0);
    // With the edit as context object the connection ends with the widget, so the captured hwnd is
    // not used after it.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [hwnd] { NotifyParent(hwnd, EN_CHANGE); });
    return edit;
}

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CEditWidget* edit = EditOf(hwnd);
    if (!edit)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_SETTEXT: {
        const CString text(reinterpret_cast<const char*>(lParam));
        // Stored before setText: its textChanged may lead the parent to read the text at once, and
        // Bytes must match by then.
        edit->setBytes = text;
        edit->shownText = ToQString(text);
        {
            CWidgetBusyScope busy(edit);
            edit->setText(edit->shownText);   // clears the modified mark
        }
        // The parent's EN_CHANGE code may have destroyed the window, and then the edit must not be
        // touched again.
        if (!IsWindow(hwnd))
            return TRUE;
        edit->setModified(false);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam)
            return 0;
        const CString text = edit->Bytes();
        // wParam counts the closing NUL: with room for 4, "abcdef" gives "abc" and the result 3.
        const size_t count = std::min<size_t>(static_cast<size_t>(text.GetLength()), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), text.GetString(), count);
        reinterpret_cast<char*>(lParam)[count] = '\0';
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
        return edit->Bytes().GetLength();
    case EM_GETMODIFY:
        return edit->isModified() ? TRUE : FALSE;
    case EM_SETMODIFY:
        edit->setModified(wParam != 0);
        return 0;
    case EM_GETSEL: {
        // Without a selection both ends are the cursor. Positions count UTF-16 units of the shown
        // text, not bytes; a selection from 2 to 5 returns 2 | 5 << 16 = 327682.
        const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        const int end = edit->hasSelectedText() ? edit->selectionEnd() : start;
        return static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(start), static_cast<WORD>(end)));
    }
    case EM_SETSEL: {
        const int length = static_cast<int>(edit->text().length());
        const int start = static_cast<int>(static_cast<intptr_t>(wParam));
        const int end = static_cast<int>(lParam);
        if (start < 0) {
            edit->deselect();
            return 0;
        }
        // Positions past the text are cut to its length: in a text of 5, (2, 99) selects 3
        // characters from 2, and (0, -1) selects all. An end before the start gives a negative
        // length, which Qt selects backwards.
        const int from = std::min(start, length);
        const int to = end < 0 ? length : std::min(end, length);
        edit->setSelection(from, to - from);
        return 0;
    }
    case EM_REPLACESEL: {
        // insert marks the edit as modified, so the mark from before is put back afterwards.
        const bool modified = edit->isModified();
        CWidgetBusyScope busy(edit);
        edit->insert(ToQString(CString(reinterpret_cast<const char*>(lParam))));
        edit->setModified(modified);
        return 0;
    }
    case EM_LIMITTEXT:
        // 0 goes back to 32767, the line edit's own default.
        edit->setMaxLength(wParam ? static_cast<int>(wParam) : 32767);
        return 0;
    case EM_SETREADONLY:
        edit->setReadOnly(wParam != 0);
        // The window style follows the widget, so code that reads the style sees the present
        // state.
        if (SWndState* s = WindowState(hwnd))
            s->style = wParam ? (s->style | ES_READONLY) : (s->style & ~ES_READONLY);
        return TRUE;
    case EM_SETMARGINS:
        if (wParam & EC_LEFTMARGIN)
            edit->leftMargin = LOWORD(static_cast<uintptr_t>(lParam));
        if (wParam & EC_RIGHTMARGIN)
            edit->rightMargin = HIWORD(static_cast<uintptr_t>(lParam));
        edit->setTextMargins(edit->leftMargin, 0, edit->rightMargin, 0);
        return 0;
    case EM_GETMARGINS:
        return static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(edit->leftMargin), static_cast<WORD>(edit->rightMargin)));
    case WM_GETDLGCODE: {
        UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (const SWndState* s = WindowState(hwnd); s && (s->style & ES_MULTILINE) && (s->style & ES_WANTRETURN))
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETFOCUS:
        NotifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        NotifyParent(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
        // Focus comes before the click is forwarded; code run by the focus change may destroy the
        // window, hence the IsWindow check below.
        if (CWnd* wnd = CWnd::FromHandle(hwnd))
            wnd->SetFocus();
        [[fallthrough]];
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        if (IsWindow(hwnd)) {
            CWidgetBusyScope busy(edit);
            ForwardInputToWidget(hwnd, message, wParam, lParam);
        }
        return 0;
    case WM_PAINT:
        edit->update();
        return DefWindowProc(hwnd, message, wParam, lParam);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
} // namespace

void RegisterEditClass()
{
    SWndClass record;
    // CEdit::Create asks for the class by this name, so the two must stay equal.
    record.name = "Edit";
    record.style = CS_DBLCLKS;
    record.proc = &EditProc;
    record.cursor = LoadStandardCursor(IDC_IBEAM);
    record.makeWidget = &MakeEditWidget;
    record.makeWrapper = [] { return static_cast<CWnd*>(new CEdit); };
    RegisterBuiltInClass(record);
}
