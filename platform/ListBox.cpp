/*
 * Runs the list box window class on a Qt list widget. Each row is held twice, as the caller's
 * bytes with a data value in a deque and as a converted string in the Qt item that gets painted,
 * and both are changed together so that row numbers agree. Messages come in through ListProc,
 * which checks the row and hands the work to helpers. LB_SETCURSEL goes straight to Select, while
 * mouse and keys go through Choose, which adds the notice to the parent. Scrolling to a selected
 * row is put off to a timer or the next show.
 */
#include "platform/ListBox.h"

#include "platform/Controls_p.h"
#include "platform/QtText_p.h"
#include "platform/WndClass_p.h"
#include "platform/Wnd_p.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>

#include <cstring>
#include <deque>
#include <vector>

namespace
{
// LB_GETTEXT and LB_GETTEXTLEN answer from these bytes, so nothing has to be converted back from
// the Qt string.
struct SItem
{
    CString text;
    LONG_PTR data = 0;
};

// A list brings its newest selection into view at most this often.
constexpr int kScrollDelayMs = 100;
// The left margin of an item's text within its row.
constexpr int kTextMargin = 2;
// The default tab distance, in dialog units.
constexpr int kDefaultTabUnits = 32;

class CListWidget : public QListWidget
{
public:
    using QListWidget::QListWidget;
    std::deque<SItem> items;     // a deque: the oldest row of a full log goes at no cost
    // Pixels are dialog units x 6 / 4, so the default is 32 x 6 / 4 = 48.
    int tabPixels = kDefaultTabUnits * 6 / 4;
    // Taken from the style once, when the widget is made.
    bool useTabs = false;

    // The x (relative to the row's left) of the text after the first tab; -1 without one.
    int TabTextX(const QString& text) const
    {
        const int tab = text.indexOf(QLatin1Char('\t'));
        if (!useTabs || tab < 0 || tabPixels <= 0)
            return -1;
        const int before = QFontMetrics(font()).horizontalAdvance(text.left(tab));
        // The + 1 picks the stop strictly after the text. With stops 48 pixels apart, text 47 wide
        // continues at 2 + 48 = 50, and text 48 wide at 2 + 96 = 98.
        return kTextMargin + (before / tabPixels + 1) * tabPixels;
    }

    // Brings the row into view. Laying the rows out costs the whole list, so it happens once
    // Qt's events are next handled (or when the list is shown), never per call.
    void ScrollLater(int row)
    {
        // Stored even when a scroll is queued or the list is hidden, so the newest row wins.
        m_scrollRow = row;
        if (m_scrollQueued || !isVisible())
            return;
        m_scrollQueued = true;
        // The list is the timer's context object: if it is destroyed first, Qt drops the call.
        QTimer::singleShot(kScrollDelayMs, this, [this] {
            m_scrollQueued = false;
            ScrollNow();
        });
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QListWidget::showEvent(event);
        // A hidden list starts no timer, so its row is caught up with here.
        ScrollNow();
    }

private:
    void ScrollNow()
    {
        // The row may have been deleted since the scroll was asked for.
        if (m_scrollRow >= 0 && m_scrollRow < count())
            scrollToItem(item(m_scrollRow));
    }

    int m_scrollRow = -1;
    bool m_scrollQueued = false;
};

// Paints an item's text in the control's font, the part after a tab at its tab stop.
class CTabDelegate : public QStyledItemDelegate
{
public:
    // A view does not own its delegate; the list as QObject parent deletes it.
    explicit CTabDelegate(CListWidget* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString();
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        painter->save();
        // The base class does not paint here, so background and selection must be filled by hand.
        painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
        painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        painter->setFont(m_list->font());
        const int tab = text.indexOf(QLatin1Char('\t'));
        const int tabX = m_list->TabTextX(text);
        QRect r = option.rect;
        if (tabX < 0) {
            QString shown = text;
            // Without a tab stop each tab shows as one blank.
            shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
            painter->drawText(r.adjusted(kTextMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, shown);
        } else {
            painter->drawText(r.adjusted(kTextMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text.left(tab));
            painter->drawText(r.adjusted(tabX, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text.mid(tab + 1));
        }
        painter->restore();
    }

private:
    CListWidget* m_list;
};

// Null when the window's widget is of another type; ListProc then leaves the message to
// DefWindowProc.
CListWidget* ListOf(HWND hwnd)
{
    return dynamic_cast<CListWidget*>(WidgetOfWindow(hwnd));
}

// An int of -1 sent as WPARAM arrives as a huge unsigned number; the signed type of pointer width
// turns it back into -1.
int IndexArg(WPARAM wParam)
{
    return static_cast<int>(static_cast<intptr_t>(wParam));
}

QWidget* MakeListWidget(HWND, DWORD style, DWORD, QWidget* parent, Qt::WindowFlags)
{
    auto* list = new CListWidget(parent);
    list->useTabs = (style & LBS_USETABSTOPS) != 0;
    list->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Qt gives this widget no keyboard focus; ListProc sets the focus on the CWnd and gets the
    // keys as WM_KEYDOWN.
    list->setFocusPolicy(Qt::NoFocus);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt may then measure one row and use its size for the others, which matters in long lists.
    list->setUniformItemSizes(true);
    list->setItemDelegate(new CTabDelegate(list));
    return list;
}

// A negative index means "find the place": sorted in with LBS_SORT, else at the end. An index
// equal to the count appends, a larger one gives LB_ERR and changes nothing.
int Insert(CListWidget* list, HWND hwnd, int index, const CString& text)
{
    const SWndState* s = WindowState(hwnd);
    const int count = static_cast<int>(list->items.size());
    if (s && (s->style & LBS_SORT) && index < 0) {
        index = 0;
        // The <= puts a new text behind those equal to it without regard to case: "b" into "A",
        // "B", "C" gets index 2.
        while (index < count && list->items[static_cast<size_t>(index)].text.CompareNoCase(text) <= 0)
            ++index;
    } else if (index < 0) {
        index = count;
    } else if (index > count) {
        return LB_ERR;
    }
    list->items.insert(list->items.begin() + index, SItem{text, 0});
    list->insertItem(index, ToQString(text));
    return index;
}

// Does not check the upper bound; callers pass a row in range or -1.
void Select(CListWidget* list, int index)
{
    if (index < 0) {
        list->clearSelection();
        list->setCurrentRow(-1, QItemSelectionModel::Clear);
        return;
    }
    // The selection is brought into view. Only the current row is looked at: with tens of
    // thousands of rows, searching the list for the selected item would cost every call.
    {
        // The view's own answer to a changed selection lays out every row; one repaint
        // shows it as well.
        const QSignalBlocker blocker(list->selectionModel());
        // Makes the row current and selected in one step, which Selected relies on.
        list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    }
    list->viewport()->update();
    list->ScrollLater(index);
}

int Selected(const CListWidget* list)
{
    // Single selection: the selected row is always the current one.
    const int row = list->currentRow();
    // A row can be current without being selected; that counts as no selection.
    const QListWidgetItem* item = row >= 0 ? list->item(row) : nullptr;
    return item && item->isSelected() ? row : LB_ERR;
}

// The operator picked an item: selected, and told when it is a change.
void Choose(CListWidget* list, HWND hwnd, int index)
{
    const int count = static_cast<int>(list->items.size());
    // A step past either end arrives as -1 or count and is dropped here, so the selection stays.
    if (index < 0 || index >= count || IsInputBlocked(hwnd))
        return;
    // Must be read before Select, after which the two would agree.
    const bool changed = Selected(list) != index;
    Select(list, index);
    const SWndState* s = WindowState(hwnd);
    // Sent last, so a parent that asks for LB_GETCURSEL in its handler gets the new row.
    if (changed && s && (s->style & LBS_NOTIFY))
        NotifyParent(hwnd, LBN_SELCHANGE);
}

// The item rectangle in client coordinates; empty when the item is not laid out.
CRect ItemRect(CListWidget* list, int index)
{
    QListWidgetItem* item = list->item(index);
    if (!item)
        return CRect();
    // Qt gives the rectangle relative to the viewport; its position is added to get client
    // coordinates.
    const QRect r = list->visualItemRect(item).translated(list->viewport()->pos());
    CRect rect;
    rect.left = r.left();
    rect.top = r.top();
    // QRect's right is the last pixel inside, CRect's the first one outside: left 0 and width 100
    // give 99, stored as 100.
    rect.right = r.right() + 1;
    rect.bottom = r.bottom() + 1;
    return rect;
}

LRESULT ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CListWidget* list = ListOf(hwnd);
    if (!list)
        return DefWindowProc(hwnd, message, wParam, lParam);
    const int count = static_cast<int>(list->items.size());
    const int index = IndexArg(wParam);
    const bool valid = index >= 0 && index < count;
    CWidgetBusyScope busy(list);
    switch (message) {
    case LB_ADDSTRING:
        return Insert(list, hwnd, -1, CString(reinterpret_cast<const char*>(lParam)));
    case LB_INSERTSTRING:
        // A negative index becomes count here, since Insert would take it as a wish to sort; an
        // insert thus ignores LBS_SORT.
        return Insert(list, hwnd, index < 0 ? count : index, CString(reinterpret_cast<const char*>(lParam)));
    case LB_DELETESTRING:
        if (!valid)
            return LB_ERR;
        list->items.erase(list->items.begin() + index);
        // takeItem hands the item over to the caller, who has to delete it.
        delete list->takeItem(index);
        // count was read before the removal, so this is the number of rows left.
        return count - 1;
    case LB_RESETCONTENT:
        list->items.clear();
        list->clear();
        return 0;
    case LB_GETCOUNT:
        return count;
    case LB_GETCURSEL:
        return Selected(list);
    case LB_SETCURSEL:
        // Any index out of range clears the selection, not only -1.
        Select(list, valid ? index : -1);
        return valid ? index : LB_ERR;
    case LB_GETTEXTLEN:
        return valid ? list->items[static_cast<size_t>(index)].text.GetLength() : LB_ERR;
    case LB_GETTEXT: {
        if (!valid || !lParam)
            return LB_ERR;
        const CString& text = list->items[static_cast<size_t>(index)].text;
        // Copies the closing null too, hence length + 1 bytes in the caller's buffer.
        std::memcpy(reinterpret_cast<char*>(lParam), text.GetString(), static_cast<size_t>(text.GetLength()) + 1);
        return text.GetLength();
    }
    case LB_GETITEMDATA:
        // A stored value of -1 looks the same as a bad index.
        return valid ? list->items[static_cast<size_t>(index)].data : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid)
            return LB_ERR;
        list->items[static_cast<size_t>(index)].data = lParam;
        return 0;
    case LB_GETITEMRECT:
        if (!valid || !lParam)
            return LB_ERR;
        *reinterpret_cast<CRect*>(lParam) = ItemRect(list, index);
        return 0;
    case LB_SETTABSTOPS: {
        const int n = static_cast<int>(wParam);
        const int* stops = reinterpret_cast<const int*>(lParam);
        if (n < 0 || (n > 0 && !stops))
            return FALSE;
        // Only the first stop is used, as a repeating distance: 20 units give 30 pixels.
        const int units = n == 0 ? kDefaultTabUnits : stops[0];
        if (units <= 0)
            return FALSE;
        list->tabPixels = units * 6 / 4;
        list->viewport()->update();
        return TRUE;
    }
    case WM_GETDLGCODE:
        // Tells a dialog to leave the arrow keys to the list instead of moving the focus with
        // them.
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (CWnd* wnd = CWnd::FromHandle(hwnd))
            wnd->SetFocus();
        // The casts to short keep the sign, so a point left of or above the window stays negative.
        const QPoint at(static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam))),
                        static_cast<short>(HIWORD(static_cast<uintptr_t>(lParam))));
        // itemAt wants viewport coordinates, the reverse of the shift in ItemRect. A click below
        // the last row finds no item and changes nothing.
        if (QListWidgetItem* item = list->itemAt(at - list->viewport()->pos()))
            Choose(list, hwnd, list->row(item));
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_UP || wParam == VK_DOWN) {
            const int current = Selected(list);
            // With nothing selected, either key picks row 0.
            const int next = current < 0 ? 0 : current + (wParam == VK_UP ? -1 : 1);
            Choose(list, hwnd, next);
        }
        return 0;
    case WM_PAINT:
        list->update();
        return DefWindowProc(hwnd, message, wParam, lParam);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
} // namespace

void CListBox::GetText(int index, CString& text) const
{
    const int length = GetTextLen(index);
    if (length < 0) {
        text.Empty();
        return;
    }
    // One byte more than the text, for the null that LB_GETTEXT writes; the resize below takes it
    // off again.
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    Self()->SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(length));
    text = CString(std::move(buffer));
}

void RegisterListBoxClass()
{
    SWndClass record;
    record.name = "ListBox";
    record.style = CS_DBLCLKS;
    record.proc = &ListProc;
    record.cursor = LoadStandardCursor(IDC_ARROW);
    record.makeWidget = &MakeListWidget;
    record.makeWrapper = [] { return static_cast<CWnd*>(new CListBox); };
    RegisterBuiltInClass(record);
}

int GetListBoxTabTextX(CWnd* wnd, int index)
{
    CListWidget* list = wnd ? ListOf(wnd->GetSafeHwnd()) : nullptr;
    if (!list || index < 0 || index >= static_cast<int>(list->items.size()))
        return -1;
    const int x = list->TabTextX(ToQString(list->items[static_cast<size_t>(index)].text));
    // TabTextX counts from the row's left edge, so the margin is taken off: 50 becomes 48.
    return x < 0 ? -1 : x - kTextMargin;
}
