/*
 * Backs the combo box window with a Qt combo box and answers its messages in ComboProc. Each
 * window's widget holds a list of byte strings with their item data, kept index for index beside
 * Qt's own entries: item texts, searches and data come from that list, while the selection and the
 * field's text come from Qt. Mouse and key messages are forwarded to the widget. A flag on the
 * widget tells the program's changes from the user's, so that only the latter notify the parent.
 */
#include "platform/ComboBox.h"

#include "platform/Controls_p.h"
#include "platform/Input_p.h"
#include "platform/QtText_p.h"
#include "platform/WndClass_p.h"
#include "platform/Wnd_p.h"

#include <QComboBox>

#include <cstring>
#include <vector>

namespace
{
struct SItem
{
    CString text;
    LONG_PTR data = 0;
};

class CComboWidget : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // Must change together with Qt's entries, in the same order, since one index is used for both.
    std::vector<SItem> items;
    bool programmatic = false;     // the program changes the selection: no notification
};

CComboWidget* ComboOf(HWND hwnd)
{
    return dynamic_cast<CComboWidget*>(WidgetOfWindow(hwnd));
}

int IndexArg(WPARAM wParam)
{
    // The wrapper passes an int widened to WPARAM, so -1 arrives as a huge unsigned value; going
    // back through the signed type restores -1.
    return static_cast<int>(static_cast<intptr_t>(wParam));
}

QWidget* MakeComboWidget(HWND hwnd, DWORD style, DWORD, QWidget* parent, Qt::WindowFlags)
{
    auto* combo = new CComboWidget(parent);
    combo->setFocusPolicy(Qt::NoFocus);
    // Compares both low bits, because the list style (3) contains the bit of the editable style
    // (2).
    combo->setEditable((style & 0x3) == CBS_DROPDOWN);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Qt emits this signal for changes made by code too, hence the flag test. Every call below
    // that can move the current index has to be wrapped in the flag.
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo, hwnd](int) {
        if (!combo->programmatic)
            NotifyParent(hwnd, CBN_SELCHANGE);
    });
    return combo;
}

int Insert(CComboWidget* combo, HWND hwnd, int index, const CString& text)
{
    const SWndState* s = WindowState(hwnd);
    const int count = static_cast<int>(combo->items.size());
    // Only a negative index asks for the sorted place, which CB_ADDSTRING passes. The search steps
    // past equal texts, so a new one lands after them: adding "B" to "a", "b", "c" gives index 2.
    if (s && (s->style & CBS_SORT) && index < 0) {
        index = 0;
        while (index < count && combo->items[static_cast<size_t>(index)].text.CompareNoCase(text) <= 0)
            ++index;
    } else if (index < 0 || index > count) {
        if (index > count)
            return CB_ERR;
        index = count;
    }
    combo->items.insert(combo->items.begin() + index, SItem{text, 0});
    // Inserting can move Qt's current index by itself, for instance when the list was empty, and
    // that must not look like a choice by the user.
    combo->programmatic = true;
    combo->insertItem(index, ToQString(text));
    combo->programmatic = false;
    return index;
}

LRESULT ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CComboWidget* combo = ComboOf(hwnd);
    if (!combo)
        return DefWindowProc(hwnd, message, wParam, lParam);
    const int count = static_cast<int>(combo->items.size());
    const int index = IndexArg(wParam);
    const bool valid = index >= 0 && index < count;
    CWidgetBusyScope busy(combo);
    switch (message) {
    case CB_ADDSTRING:
        return Insert(combo, hwnd, -1, CString(reinterpret_cast<const char*>(lParam)));
    case CB_INSERTSTRING:
        // A negative index becomes the count here, so the text goes to the end even in a sorted
        // combo box.
        return Insert(combo, hwnd, index < 0 ? count : index, CString(reinterpret_cast<const char*>(lParam)));
    case CB_DELETESTRING:
        if (!valid)
            return CB_ERR;
        combo->items.erase(combo->items.begin() + index);
        combo->programmatic = true;
        combo->removeItem(index);
        combo->programmatic = false;
        // The count was taken before the removal, so this is the number of items left.
        return count - 1;
    case CB_RESETCONTENT:
        combo->items.clear();
        combo->programmatic = true;
        combo->clear();
        combo->programmatic = false;
        return 0;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
    case CB_SETCURSEL:
        combo->programmatic = true;
        // An index out of range, -1 included, clears the selection and yields CB_ERR.
        combo->setCurrentIndex(valid ? index : -1);
        combo->programmatic = false;
        return valid ? index : CB_ERR;
    case CB_GETLBTEXTLEN:
        return valid ? combo->items[static_cast<size_t>(index)].text.GetLength() : CB_ERR;
    case CB_GETLBTEXT: {
        if (!valid || !lParam)
            return CB_ERR;
        const CString& text = combo->items[static_cast<size_t>(index)].text;
        std::memcpy(reinterpret_cast<char*>(lParam), text.GetString(), static_cast<size_t>(text.GetLength()) + 1);
        return text.GetLength();
    }
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
        const CString wanted(reinterpret_cast<const char*>(lParam));
        // The search begins after the given index and wraps round, testing that item last: with 3
        // items and index 1 the order is 2, 0, 1. An index outside the list starts at 0. With no
        // items the loop body never runs, so the remainder is never taken by zero.
        const int start = index < 0 || index >= count ? 0 : index + 1;
        int found = CB_ERR;
        for (int i = 0; i < count && found == CB_ERR; ++i) {
            const int at = (start + i) % count;
            const CString& text = combo->items[static_cast<size_t>(at)].text;
            // Both messages ignore case, but CB_FINDSTRINGEXACT compares the whole text and
            // CB_SELECTSTRING only the beginning.
            const bool match = message == CB_FINDSTRINGEXACT ? text.CompareNoCase(wanted) == 0
                                                              : text.Left(wanted.GetLength()).CompareNoCase(wanted) == 0;
            if (match)
                found = at;
        }
        if (message == CB_SELECTSTRING && found != CB_ERR) {
            combo->programmatic = true;
            combo->setCurrentIndex(found);
            combo->programmatic = false;
        }
        return found;
    }
    case CB_GETITEMDATA:
        return valid ? combo->items[static_cast<size_t>(index)].data : CB_ERR;
    case CB_SETITEMDATA:
        if (!valid)
            return CB_ERR;
        combo->items[static_cast<size_t>(index)].data = lParam;
        return 0;
    case WM_SETTEXT:
        if (combo->isEditable())
            combo->setEditText(ToQString(CString(reinterpret_cast<const char*>(lParam))));
        return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
        // Taken from Qt and not from the items, as an editable field can hold text that is in no
        // item.
        const CString text = FromQString(combo->currentText());
        if (message == WM_GETTEXTLENGTH)
            return text.GetLength();
        if (wParam == 0 || !lParam)
            return 0;
        // wParam is the buffer size including the terminator: a 10-byte text with wParam 4 gives 3
        // bytes and the zero, and the result is 3. The zero size has returned above, so the
        // subtraction cannot wrap.
        const size_t n = std::min<size_t>(static_cast<size_t>(text.GetLength()), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), text.GetString(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        NotifyParent(hwnd, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        NotifyParent(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (CWnd* wnd = CWnd::FromHandle(hwnd))
            wnd->SetFocus();
        [[fallthrough]];
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        // Setting the focus runs other message handlers, which may destroy this window, so the
        // handle is tested again before the input is passed on.
        if (IsWindow(hwnd))
            ForwardInputToWidget(hwnd, message, wParam, lParam);
        return 0;
    case WM_PAINT:
        combo->update();
        return DefWindowProc(hwnd, message, wParam, lParam);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
} // namespace

void CComboBox::GetLBText(int index, CString& text) const
{
    // The length comes first, both to size the buffer and to detect a bad index, which gives
    // CB_ERR and leaves the text empty. The extra byte takes the terminator that CB_GETLBTEXT
    // copies, and is cut off again afterwards.
    const int length = GetLBTextLen(index);
    if (length < 0) {
        text.Empty();
        return;
    }
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    Self()->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(length));
    text = CString(std::move(buffer));
}

void RegisterComboBoxClass()
{
    SWndClass record;
    record.name = "ComboBox";
    record.style = CS_DBLCLKS;
    record.proc = &ComboProc;
    record.cursor = LoadStandardCursor(IDC_ARROW);
    record.makeWidget = &MakeComboWidget;
    record.makeWrapper = [] { return static_cast<CWnd*>(new CComboBox); };
    record.fixedHeight = 21;
    RegisterBuiltInClass(record);
}
