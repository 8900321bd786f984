#include "platform/FrameWnd.h"

#include "platform/ControlBar.h"
#include "platform/Input_p.h"
#include "platform/QtText_p.h"
#include "platform/Screens.h"
#include "platform/StatusBar.h"
#include "platform/SystemMetrics.h"
#include "platform/Wnd_p.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <atomic>
#include <functional>

namespace
{
CCmdTarget* g_appTarget = nullptr;
std::atomic<int> g_liveMenus{0};

// The Qt menus of menu bars, counted while they live. Every key goes to its frame first, which
// takes them all while it cannot take input and the keys that lead out of a popup (the arrows to
// the next popup, Escape back to the bar, Alt and F10 away): takeKey gets the virtual key of
// those (0 for any other) and whether the active item opens a submenu, and is true when it took
// the key.
class CBarMenu : public QMenu
{
public:
    CBarMenu(const QString& title, QWidget* parent) : QMenu(title, parent) { ++g_liveMenus; }
    ~CBarMenu() override { --g_liveMenus; }

    std::function<bool(UINT vk, bool opensSubmenu)> takeKey;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        UINT vk = VirtualKeyOfQtKey(event->key(), false);
        if (vk != VK_LEFT && vk != VK_RIGHT && vk != VK_ESCAPE && vk != VK_MENU && vk != VK_F(10))
            vk = 0;
        if (vk == VK_MENU && event->isAutoRepeat())
            vk = 0;
        const QAction* active = activeAction();
        const bool opensSubmenu = active && active->menu() && active->isEnabled();
        if (takeKey && takeKey(vk, opensSubmenu)) {
            event->accept();
            return;
        }
        QMenu::keyPressEvent(event);
    }
};

// The Qt menu bar: it shows the item the keyboard selected while no popup shows, and takes no key
// itself (a popup hands it those it does not use).
class CMenuBarWidget : public QMenuBar
{
public:
    using QMenuBar::QMenuBar;

    QPointer<QAction> keyboardItem;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override
    {
        QMenuBar::initStyleOption(option, action);
        if (action && action == keyboardItem)
            option->state |= QStyle::State_Selected | QStyle::State_Sunken;
    }
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
    void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }
};

// The first item the keyboard can choose.
QAction* FirstChoosableAction(const QMenu* menu)
{
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled() && action->isVisible())
            return action;
    return nullptr;
}

// A menu on the screen may be inside its own event: it goes once that has returned.
void DeleteBarMenu(QMenu* menu)
{
    if (!menu)
        return;
    if (menu->isVisible()) {
        menu->hide();
        menu->deleteLater();
    } else {
        delete menu;
    }
}

// The submenus a popup made for its items.
void DeleteSubMenus(QMenu* menu)
{
    for (CBarMenu* sub : menu->findChildren<CBarMenu*>(Qt::FindDirectChildrenOnly))
        DeleteBarMenu(sub);
}

constexpr int kMenuBarHeight = 20;
constexpr const char* kIdleMessage = "Ready";

// The host window of the Qt menu bar: a plain child of the frame at its top.
class CMenuBarHost : public CWnd
{
};
} // namespace

struct CFrameWnd::SMenuBar
{
    CMenuBarHost host;
    QPointer<CMenuBarWidget> bar;
    std::vector<QPointer<CBarMenu>> popups;   // by index in the menu bar
    CMenu* openPopup = nullptr;               // the popup opened last (test support)

    // The keyboard's way through the bar: SC_KEYMENU, the keys while the bar is selected, the
    // keys that lead out of a popup.
    static void KeyMenu(CFrameWnd& frame, WPARAM character);
    static void BarKey(CFrameWnd& frame, const MSG& msg);
    static bool PopupKey(CFrameWnd& frame, int index, bool submenu, UINT vk, bool opensSubmenu);
    // Selects the bar's item with no popup shown (-1: leaves the bar).
    static void Select(CFrameWnd& frame, int index);
    // Opens the popup with its first item active, as its letter does.
    static void OpenByKey(CFrameWnd& frame, int index);
    // Whether the frame can take input now: enabled, shown and not minimised. Keys that reach the
    // bar of a frame that cannot do nothing.
    static bool TakesInput(const CFrameWnd& frame);
    // The frame can no longer take input, or another window became the active one: its popups
    // close.
    static void CloseShownPopups(CFrameWnd& frame);
    // The popup whose title's underlined letter is the character; -1: none.
    static int PopupOfMnemonic(const CFrameWnd& frame, WPARAM character);
    static int SelectedIndex(const CFrameWnd& frame);
    static int ShownIndex(const CFrameWnd& frame);
    // The frame of the handle while it still has a menu bar.
    static CFrameWnd* FrameWithBar(HWND hwnd);
    // What a popup's keys do: takeKey of the popup of the index, or of a submenu in it.
    static std::function<bool(UINT, bool)> PopupKeys(HWND frame, int index, bool submenu);
};

void SetAppCommandTarget(CCmdTarget* target)
{
    g_appTarget = target;
}

CCmdTarget* GetAppCommandTarget()
{
    return g_appTarget;
}

int GetLiveBarMenuCount()
{
    return g_liveMenus.load();
}

CFrameWnd::CFrameWnd()
{
    // The framework's own toggles of the first toolbar and of the status bar: enabled while the
    // bar exists, checked while it shows. A handler of the frame's owner replaces them.
    for (const UINT id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
        SetCommandHandler(id, [this, id] {
            if (CControlBar* bar = ToggledBar(id))
                ShowControlBar(bar, !bar->IsBarVisible());
        });
        SetUpdateRule(id, [this, id](CCmdUI* ui) {
            const CControlBar* bar = ToggledBar(id);
            ui->Enable(bar != nullptr);
            ui->SetCheck(bar && bar->IsBarVisible() ? 1 : 0);
        });
    }
}

CControlBar* CFrameWnd::ToggledBar(UINT id) const
{
    for (CControlBar* bar : m_bars)
        if ((id == ID_VIEW_STATUS_BAR) == (bar == m_statusBar) && bar->GetSafeHwnd())
            return bar;
    return nullptr;
}

CFrameWnd::~CFrameWnd()
{
    // The bars and the menu bar go with the window; they must not call back into a half-gone frame.
    DestroyWindow();
}

int CFrameWnd::OnCreate(CREATESTRUCT* cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_normalRect = CRect(cs->x, cs->y, cs->x + cs->cx, cs->y + cs->cy);
    return 0;
}

void CFrameWnd::SetMenu(CMenu* menu)
{
    if (m_menuBar)
        SMenuBar::Select(*this, -1);
    m_menu = menu;
    if (!m_menu) {
        if (m_menuBar)
            m_menuBar->host.DestroyWindow();
        m_menuBar.reset();
        RecalcLayout();
        return;
    }
    if (!m_menuBar) {
        m_menuBar = std::make_unique<SMenuBar>();
        CRect client;
        GetClientRect(&client);
        if (!m_menuBar->host.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, client.Width(), kMenuBarHeight), this, 0)) {
            m_menuBar.reset();
            return;
        }
        m_menuBar->bar = new CMenuBarWidget(WidgetOfWindow(m_menuBar->host.GetSafeHwnd()));
        m_menuBar->bar->setNativeMenuBar(false);
        // The bar in the face colour of the frame's other bars.
        QPalette palette = m_menuBar->bar->palette();
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        palette.setColor(QPalette::Window, QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
        palette.setColor(QPalette::Button, QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
        m_menuBar->bar->setPalette(palette);
        m_menuBar->bar->setAutoFillBackground(true);
        m_menuBar->bar->show();
    }
    QMenuBar* bar = m_menuBar->bar;
    // The bar's popups are its children: cleared away, they would live as long as the bar.
    for (const QPointer<CBarMenu>& popup : m_menuBar->popups)
        DeleteBarMenu(popup);
    bar->clear();
    m_menuBar->popups.clear();
    const HWND self = GetSafeHwnd();
    for (int i = 0; i < m_menu->GetMenuItemCount(); ++i) {
        CMenu* popup = m_menu->GetSubMenu(i);
        if (!popup)
            continue;
        auto* qmenu = new CBarMenu(ToQString(m_menu->Items()[static_cast<size_t>(i)].text), bar);
        bar->addMenu(qmenu);
        m_menuBar->popups.emplace_back(qmenu);
        const UINT index = static_cast<UINT>(i);
        qmenu->takeKey = SMenuBar::PopupKeys(self, i, false);
        QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [self, index] {
            if (auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandle(self))) {
                // A popup on the screen leaves the bar's selection behind.
                if (frame->m_menuBar)
                    SMenuBar::Select(*frame, -1);
                frame->OpenMenuPopup(static_cast<int>(index));
            }
        });
        QObject::connect(qmenu, &QMenu::aboutToHide, qmenu, [self] {
            ::PostMessage(self, WM_MENUSELECT, MAKEWPARAM(0xFFFF, 0), 0);
        });
    }
    RecalcLayout();
}

BOOL CFrameWnd::OpenMenuPopup(int index, BOOL showIt)
{
    if (!m_menu || index < 0 || index >= m_menu->GetMenuItemCount())
        return FALSE;
    CMenu* popup = m_menu->GetSubMenu(index);
    if (!popup)
        return FALSE;
    const HWND self = GetSafeHwnd();
    SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), static_cast<LPARAM>(index));
    if (!IsWindow(self) || !m_menuBar)
        return FALSE;
    m_menuBar->openPopup = popup;
    // Rebuilt from the menu as it now stands, with the states the rules gave.
    if (static_cast<size_t>(index) >= m_menuBar->popups.size() || !m_menuBar->popups[static_cast<size_t>(index)])
        return TRUE;
    QMenu* qmenu = m_menuBar->popups[static_cast<size_t>(index)];
    const std::function<bool(UINT, bool)> submenuKeys = SMenuBar::PopupKeys(self, index, true);
    std::function<void(QMenu*, CMenu*)> fill = [&](QMenu* target, CMenu* menu) {
        DeleteSubMenus(target);
        target->clear();
        for (const CMenu::SItem& item : menu->Items()) {
            if (item.separator) {
                target->addSeparator();
                continue;
            }
            if (item.popup) {
                auto* sub = new CBarMenu(ToQString(item.text), target);
                sub->takeKey = submenuKeys;
                target->addMenu(sub);
                fill(sub, item.popup.get());
                continue;
            }
            QAction* action = target->addAction(ToQString(item.text));
            action->setEnabled(item.enabled);
            action->setCheckable(item.checked);
            action->setChecked(item.checked);
            const UINT id = item.id;
            QObject::connect(action, &QAction::triggered, action, [self, id] {
                ::PostMessage(self, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
            });
            QObject::connect(action, &QAction::hovered, action, [self, id] {
                ::SendMessage(self, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
            });
        }
    };
    if (!showIt) {
        fill(qmenu, popup);
        return TRUE;
    }
    // Shown as from the menu bar; showing it runs the opening above.
    if (!qmenu->isVisible()) {
        const QRect item = m_menuBar->bar->actionGeometry(qmenu->menuAction());
        qmenu->popup(m_menuBar->bar->mapToGlobal(item.bottomLeft()));
    }
    return TRUE;
}

BOOL CFrameWnd::SaveMenuPopupPng(int index, const CString& path) const
{
    if (!m_menuBar || index < 0 || static_cast<size_t>(index) >= m_menuBar->popups.size())
        return FALSE;
    QMenu* qmenu = m_menuBar->popups[static_cast<size_t>(index)];
    if (!qmenu || !qmenu->isVisible())
        return FALSE;
    return qmenu->grab().save(ToQString(path), "PNG") ? TRUE : FALSE;
}

void CFrameWnd::CloseMenuPopup()
{
    if (m_menuBar) {
        for (const QPointer<CBarMenu>& menu : m_menuBar->popups) {
            if (menu && menu->isVisible())
                menu->hide();
        }
    }
    if (m_menuBar && m_menuBar->bar)
        m_menuBar->bar->setActiveAction(nullptr);
    if (m_menuBar)
        m_menuBar->openPopup = nullptr;
    SendMessage(WM_MENUSELECT, MAKEWPARAM(0xFFFF, 0), 0);
}

int CFrameWnd::GetShownMenuPopup() const
{
    return m_menuBar ? SMenuBar::ShownIndex(*this) : -1;
}

int CFrameWnd::GetSelectedMenuBarItem() const
{
    return m_menuBar ? SMenuBar::SelectedIndex(*this) : -1;
}

CString CFrameWnd::GetActiveMenuItemText() const
{
    const int shown = GetShownMenuPopup();
    if (shown < 0)
        return CString();
    const QMenu* menu = m_menuBar->popups[static_cast<size_t>(shown)];
    const QAction* active = menu->activeAction();
    // Down through the submenus that show.
    while (active && active->menu() && active->menu()->isVisible() && active->menu()->activeAction()) {
        menu = active->menu();
        active = menu->activeAction();
    }
    return active ? FromQString(active->text()) : CString();
}

void CFrameWnd::HoverMenuItem(UINT id)
{
    SendMessage(WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(id == 0 ? 0xFFFF : id), 0), 0);
}

BOOL CFrameWnd::ChooseMenuItem(UINT id)
{
    if (!m_menuBar || !m_menuBar->openPopup)
        return FALSE;
    const CMenu::SItem* item = m_menuBar->openPopup->FindItem(id, MF_BYCOMMAND);
    if (!item || !item->enabled)
        return FALSE;
    CloseMenuPopup();
    return PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT)
{
    UpdatePopupItems(popup);
}

void CFrameWnd::UpdatePopupItems(CMenu* popup)
{
    for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
        const CMenu::SItem& item = popup->Items()[static_cast<size_t>(i)];
        if (item.separator)
            continue;
        if (item.popup) {
            UpdatePopupItems(item.popup.get());
            continue;
        }
        CCmdUI ui(item.id);
        UpdateCommand(ui);
        popup->EnableMenuItem(static_cast<UINT>(i), MF_BYPOSITION | (ui.IsEnabled() ? MF_ENABLED : MF_GRAYED));
        popup->CheckMenuItem(static_cast<UINT>(i), MF_BYPOSITION | (ui.GetCheck() ? MF_CHECKED : MF_UNCHECKED));
    }
}

void CFrameWnd::AddControlBar(CControlBar* bar)
{
    if (bar && std::find(m_bars.begin(), m_bars.end(), bar) == m_bars.end())
        m_bars.push_back(bar);
}

void CFrameWnd::RemoveControlBar(CControlBar* bar)
{
    std::erase(m_bars, bar);
    if (m_statusBar == bar)
        m_statusBar = nullptr;
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL)
{
    if (!bar || !bar->GetSafeHwnd())
        return;
    if (CWnd* floating = bar->GetFloatingFrame())
        floating->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    RecalcLayout();
}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT side, CPoint floatAt)
{
    if (!bar || side > kDockFloating)
        return;
    bar->SetDockSide(side, floatAt);
    RecalcLayout();
}

void CFrameWnd::RecalcLayout()
{
    if (!GetSafeHwnd())
        return;
    CRect rest;
    GetClientRect(&rest);
    if (m_menuBar && m_menuBar->host.GetSafeHwnd()) {
        m_menuBar->host.MoveWindow(0, 0, rest.Width(), kMenuBarHeight);
        if (m_menuBar->bar)
            m_menuBar->bar->setGeometry(0, 0, rest.Width(), kMenuBarHeight);
        rest.top += kMenuBarHeight;
    }
    // The status bar lies lowest, across the whole width, then the bars in docking order.
    if (m_statusBar && m_statusBar->GetSafeHwnd() && (m_statusBar->GetStyle() & WS_VISIBLE)) {
        const int height = m_statusBar->CalcFixedLayout(TRUE).cy;
        m_statusBar->MoveWindow(rest.left, rest.bottom - height, rest.Width(), height);
        rest.bottom -= height;
    }
    for (CControlBar* bar : m_bars) {
        if (bar == m_statusBar || !bar->GetSafeHwnd() || bar->IsFloating() || !(bar->GetStyle() & WS_VISIBLE))
            continue;
        const bool horizontal = bar->GetDockSide() == kDockTop || bar->GetDockSide() == kDockBottom;
        const CSize size = bar->CalcFixedLayout(horizontal);
        switch (bar->GetDockSide()) {
        case kDockTop:
            bar->MoveWindow(rest.left, rest.top, rest.Width(), size.cy);
            rest.top += size.cy;
            break;
        case kDockBottom:
            bar->MoveWindow(rest.left, rest.bottom - size.cy, rest.Width(), size.cy);
            rest.bottom -= size.cy;
            break;
        case kDockLeft:
            bar->MoveWindow(rest.left, rest.top, size.cx, rest.Height());
            rest.left += size.cx;
            break;
        default:
            bar->MoveWindow(rest.right - size.cx, rest.top, size.cx, rest.Height());
            rest.right -= size.cx;
            break;
        }
    }
    if (rest.right < rest.left)
        rest.right = rest.left;
    if (rest.bottom < rest.top)
        rest.bottom = rest.top;
    m_inner = rest;
    LayoutInnerArea(rest);
}

void CFrameWnd::LayoutInnerArea(const CRect&) {}

void CFrameWnd::SetMessageText(const char* text)
{
    if (m_statusBar && m_statusBar->GetSafeHwnd())
        m_statusBar->SetPaneText(0, text && *text ? text : kIdleMessage);
}

void CFrameWnd::GetCommandRoute(std::vector<CCmdTarget*>& route)
{
    route.push_back(this);
    route.push_back(g_appTarget);
}

void CFrameWnd::UpdateCommand(CCmdUI& ui)
{
    // Asked for every bar button after every message: the route's few targets in one go.
    std::vector<CCmdTarget*> route;
    route.reserve(8);
    GetCommandRoute(route);
    UpdateCommandOnRoute(route, ui);
}

BOOL CFrameWnd::ExecuteCommand(UINT id)
{
    std::vector<CCmdTarget*> route;
    GetCommandRoute(route);
    return RunCommandOnRoute(route, id);
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    // Copied: an update may add or remove bars.
    const std::vector<CControlBar*> bars = m_bars;
    const HWND self = GetSafeHwnd();
    for (CControlBar* bar : bars) {
        if (!IsWindow(self))
            return;
        if (std::find(m_bars.begin(), m_bars.end(), bar) != m_bars.end() && bar->GetSafeHwnd())
            bar->OnUpdateCmdUI(this, TRUE);
    }
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (lParam != 0)
        return CWnd::OnCommand(wParam, lParam);
    ExecuteCommand(LOWORD(wParam));
    return TRUE;
}

void CFrameWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (type == SIZE_MAXIMIZED) {
        m_showCmd = SW_SHOWMAXIMIZED;
    } else if (type == SIZE_MINIMIZED) {
        m_showCmd = SW_SHOWMINIMIZED;
    } else if (!m_placing) {
        m_showCmd = SW_SHOWNORMAL;
        GetWindowRect(&m_normalRect);
    }
    RecalcLayout();
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU && m_menuBar) {
            SMenuBar::KeyMenu(*this, static_cast<WPARAM>(lParam));
            return 0;
        }
        break;
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(reinterpret_cast<CMenu*>(wParam), static_cast<UINT>(lParam));
        return 0;
    case WM_ENABLE:
    case WM_SHOWWINDOW:
        if (!wParam && m_menuBar)
            SMenuBar::CloseShownPopups(*this);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE && m_menuBar)
            SMenuBar::CloseShownPopups(*this);
        break;
    case WM_MENUSELECT: {
        const UINT id = LOWORD(wParam);
        SetMessageText(id == 0xFFFF || id == 0 ? nullptr : GetCommandPrompt(id).GetString());
        return 0;
    }
    case WM_MOVE:
        if (!m_placing && m_showCmd == SW_SHOWNORMAL && GetSafeHwnd())
            GetWindowRect(&m_normalRect);
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CFrameWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const
{
    if (!placement || !GetSafeHwnd())
        return FALSE;
    placement->flags = 0;
    placement->showCmd = IsWindowVisible() ? m_showCmd : SW_HIDE;
    if (placement->showCmd == SW_SHOWMINIMIZED)
        placement->flags = WPF_SETMINPOSITION;
    placement->rcNormalPosition = m_normalRect;
    return TRUE;
}

BOOL CFrameWnd::SetWindowPlacement(const WINDOWPLACEMENT* placement)
{
    if (!placement || !GetSafeHwnd())
        return FALSE;
    // Taken as the desktop takes a placement: a window it can reach, in a state it can show.
    const CRect r = PlaceOnScreen(this, SStoredPlace::Of(placement->rcNormalPosition));
    int show = SW_SHOWNORMAL;
    if (placement->showCmd == SW_SHOWMAXIMIZED)
        show = SW_SHOWMAXIMIZED;
    else if (placement->showCmd == SW_SHOWMINIMIZED || placement->showCmd == SW_MINIMIZE ||
             placement->showCmd == SW_SHOWMINNOACTIVE)
        show = SW_SHOWMINIMIZED;
    m_placing = true;
    MoveWindow(r.left, r.top, r.Width(), r.Height());
    m_placing = false;
    // What the window took: its limits may have held the size.
    CRect placed;
    GetWindowRect(&placed);
    m_showCmd = static_cast<UINT>(show);
    m_placing = true;
    ShowWindow(show);
    m_placing = false;
    m_normalRect = placed;
    return TRUE;
}

// The keyboard and the menu bar

CFrameWnd* CFrameWnd::SMenuBar::FrameWithBar(HWND hwnd)
{
    auto* frame = IsWindow(hwnd) ? dynamic_cast<CFrameWnd*>(CWnd::FromHandle(hwnd)) : nullptr;
    return frame && frame->m_menuBar && frame->m_menuBar->bar ? frame : nullptr;
}

std::function<bool(UINT, bool)> CFrameWnd::SMenuBar::PopupKeys(HWND frame, int index, bool submenu)
{
    return [frame, index, submenu](UINT vk, bool opensSubmenu) {
        CFrameWnd* owner = FrameWithBar(frame);
        return owner && PopupKey(*owner, index, submenu, vk, opensSubmenu);
    };
}

int CFrameWnd::SMenuBar::ShownIndex(const CFrameWnd& frame)
{
    const auto& popups = frame.m_menuBar->popups;
    for (size_t i = 0; i < popups.size(); ++i)
        if (popups[i] && popups[i]->isVisible())
            return static_cast<int>(i);
    return -1;
}

int CFrameWnd::SMenuBar::SelectedIndex(const CFrameWnd& frame)
{
    const SMenuBar& bar = *frame.m_menuBar;
    if (!bar.bar || !bar.bar->keyboardItem)
        return -1;
    for (size_t i = 0; i < bar.popups.size(); ++i)
        if (bar.popups[i] && bar.popups[i]->menuAction() == bar.bar->keyboardItem)
            return static_cast<int>(i);
    return -1;
}

int CFrameWnd::SMenuBar::PopupOfMnemonic(const CFrameWnd& frame, WPARAM character)
{
    if (!frame.m_menu)
        return -1;
    const QString typed = TextOfCharCode(character).toUpper();
    const int count = std::min(frame.m_menu->GetMenuItemCount(), static_cast<int>(frame.m_menuBar->popups.size()));
    for (int i = 0; i < count; ++i) {
        const CString& text = frame.m_menu->Items()[static_cast<size_t>(i)].text;
        for (int at = 0; at + 1 < text.GetLength(); ++at) {
            if (text[at] != '&')
                continue;
            if (text[at + 1] != '&') {
                if (TextOfCharCode(static_cast<unsigned char>(text[at + 1])).toUpper() == typed)
                    return i;
                break;
            }
            ++at;      // "&&" is an ampersand
        }
    }
    return -1;
}

void CFrameWnd::SMenuBar::Select(CFrameWnd& frame, int index)
{
    SMenuBar& menuBar = *frame.m_menuBar;
    CMenuBarWidget* bar = menuBar.bar;
    if (!bar)
        return;
    const bool selected = bar->keyboardItem != nullptr;
    QAction* item = nullptr;
    if (index >= 0 && static_cast<size_t>(index) < menuBar.popups.size() && menuBar.popups[static_cast<size_t>(index)])
        item = menuBar.popups[static_cast<size_t>(index)]->menuAction();
    if (!item) {
        if (!selected)
            return;
        bar->keyboardItem = nullptr;
        bar->update();
        EndMenuKeyMode();
        return;
    }
    if (!selected) {
        const HWND self = frame.GetSafeHwnd();
        BeginMenuKeyMode({self,
                          [self](const MSG& msg) {
                              if (CFrameWnd* owner = FrameWithBar(self))
                                  BarKey(*owner, msg);
                              else
                                  EndMenuKeyMode();
                          },
                          [self] {
                              if (CFrameWnd* owner = FrameWithBar(self)) {
                                  owner->m_menuBar->bar->keyboardItem = nullptr;
                                  owner->m_menuBar->bar->update();
                              }
                          }});
    }
    bar->keyboardItem = item;
    bar->update();
}

bool CFrameWnd::SMenuBar::TakesInput(const CFrameWnd& frame)
{
    if (!frame.IsWindowEnabled() || !frame.IsWindowVisible())
        return false;
    const QWidget* widget = WidgetOfWindow(frame.GetSafeHwnd());
    return widget && !(widget->isWindow() && widget->isMinimized());
}

void CFrameWnd::SMenuBar::CloseShownPopups(CFrameWnd& frame)
{
    bool shown = false;
    for (const QPointer<CBarMenu>& popup : frame.m_menuBar->popups) {
        if (popup && popup->isVisible()) {
            popup->hide();
            shown = true;
        }
    }
    if (shown)
        frame.CloseMenuPopup();
}

void CFrameWnd::SMenuBar::OpenByKey(CFrameWnd& frame, int index)
{
    SMenuBar& menuBar = *frame.m_menuBar;
    if (!TakesInput(frame)) {
        Select(frame, -1);
        return;
    }
    if (index < 0 || static_cast<size_t>(index) >= menuBar.popups.size() || !menuBar.popups[static_cast<size_t>(index)])
        return;
    Select(frame, -1);
    const QPointer<CBarMenu> popup = menuBar.popups[static_cast<size_t>(index)];
    // As from a click on its title; showing it fills it.
    menuBar.bar->setActiveAction(popup->menuAction());
    if (popup && popup->isVisible())
        if (QAction* first = FirstChoosableAction(popup))
            popup->setActiveAction(first);
}

void CFrameWnd::SMenuBar::KeyMenu(CFrameWnd& frame, WPARAM character)
{
    if (!TakesInput(frame) || frame.m_menuBar->popups.empty())
        return;
    if (character == 0) {
        Select(frame, SelectedIndex(frame) >= 0 ? -1 : 0);
        return;
    }
    const int index = PopupOfMnemonic(frame, character);
    if (index >= 0)
        OpenByKey(frame, index);
}

void CFrameWnd::SMenuBar::BarKey(CFrameWnd& frame, const MSG& msg)
{
    const int selected = SelectedIndex(frame);
    const int count = static_cast<int>(frame.m_menuBar->popups.size());
    if (selected < 0 || count == 0 || !TakesInput(frame)) {
        Select(frame, -1);
        // The mode outlived its item (the bar was rebuilt): the keys are the windows' again.
        EndMenuKeyMode();
        return;
    }
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        switch (msg.wParam) {
        case VK_LEFT:
            Select(frame, (selected + count - 1) % count);
            break;
        case VK_RIGHT:
            Select(frame, (selected + 1) % count);
            break;
        case VK_UP:
        case VK_DOWN:
        case VK_RETURN:
            OpenByKey(frame, selected);
            break;
        case VK_ESCAPE:
            Select(frame, -1);
            break;
        default:
            break;
        }
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Alt and F10 select the bar at their release, and leave it so.
        if (msg.wParam == VK_MENU || msg.wParam == VK_F(10))
            Select(frame, -1);
        break;
    case WM_CHAR:
    case WM_SYSCHAR:
        if (const int index = PopupOfMnemonic(frame, msg.wParam); index >= 0)
            OpenByKey(frame, index);
        break;
    default:
        break;
    }
}

bool CFrameWnd::SMenuBar::PopupKey(CFrameWnd& frame, int index, bool submenu, UINT vk, bool opensSubmenu)
{
    SMenuBar& menuBar = *frame.m_menuBar;
    const int count = static_cast<int>(menuBar.popups.size());
    if (index < 0 || index >= count || !menuBar.popups[static_cast<size_t>(index)])
        return false;
    CBarMenu* popup = menuBar.popups[static_cast<size_t>(index)];
    if (!TakesInput(frame)) {
        CloseShownPopups(frame);
        return true;
    }
    switch (vk) {
    case VK_RIGHT:
    case VK_LEFT: {
        // Into a submenu, or back out of one, stays the popup's own.
        if ((vk == VK_RIGHT && opensSubmenu) || (vk == VK_LEFT && submenu))
            return false;
        const int next = (index + (vk == VK_RIGHT ? 1 : count - 1)) % count;
        if (next != index) {
            popup->hide();
            OpenByKey(frame, next);
        }
        return true;
    }
    case VK_ESCAPE:
        if (submenu)
            return false;
        popup->hide();
        Select(frame, index);
        return true;
    case VK_MENU:
    case VK_F(10):
        popup->hide();
        return true;
    default:
        return false;
    }
}
