/*
 * Asks the user a question and turns the answer into a button id. ShowMessageBox settles owner and
 * caption, then takes one of three ways: an installed responder answers, a pending quit gives the
 * cancel answer at once, or RunQtBox shows a Qt box and waits in a nested loop. The responder is
 * tried first, so it answers even while a quit is pending. Beeps are sounded and also logged.
 */
#include "platform/MessageBox.h"

#include "platform/MessageQueue_p.h"
#include "platform/ModalLoop.h"
#include "platform/QtText_p.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"
#include "platform/Wnd_p.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMessageBox>

#include <utility>
#include <vector>

namespace
{
MessageBoxResponder g_responder;

struct SButton
{
    QMessageBox::StandardButton button;
    int id;
};

// The order matters: the default-button bits of the type index into this list. Unknown types get a
// single OK button, matching the default of MessageBoxCancelAnswer.
std::vector<SButton> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default:
        return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int RunQtBox(CWnd* owner, const CString& text, const CString& caption, UINT type)
{
    QWidget* parent = owner ? WidgetOfWindow(owner->GetSafeHwnd()) : nullptr;
    QMessageBox box(IconOf(type), ToQString(caption), ToQString(text), QMessageBox::NoButton,
                    parent ? parent->window() : nullptr);
    // Qt would otherwise guess the format and could render text that looks like markup as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    const std::vector<SButton> buttons = ButtonsOf(type);
    for (const SButton& b : buttons)
        box.addButton(b.button);
    // MB_DEFBUTTON2 is 0x100, which gives index 1, the second button. An index past the list, such
    // as MB_DEFBUTTON3 with MB_YESNO, sets no default here and leaves the choice to Qt.
    const size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    if (defaultIndex < buttons.size())
        box.setDefaultButton(buttons[defaultIndex].button);

    CModalLoop loop(owner);
    // Connected before the box is shown, so that closing it ends the loop; show() returns at once
    // and Run() does the waiting.
    QObject::connect(&box, &QMessageBox::finished, [&loop](int) { loop.End(); });
    // The wait cursor of a long operation does not cover the question put to the user.
    const bool waiting = GetApp() && GetApp()->GetWaitCursorDepth() > 0;
    // The test is made once, before the loop, so that the restore below matches this push even if
    // the wait depth changes while the box is open.
    if (waiting)
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    box.show();
    loop.Run();
    box.hide();
    if (waiting)
        QApplication::restoreOverrideCursor();

    // No clicked button means the loop ended without a choice, for instance by a quit.
    if (QAbstractButton* clicked = box.clickedButton()) {
        const QMessageBox::StandardButton chosen = box.standardButton(clicked);
        for (const SButton& b : buttons)
            if (b.button == chosen)
                return b.id;
    }
    return MessageBoxCancelAnswer(type);
}
} // namespace

int MessageBoxCancelAnswer(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

int ShowMessageBox(CWnd* owner, const char* text, const char* caption, UINT type)
{
    CWinApp* app = GetApp();
    if (!owner)
        owner = GetMainWnd();
    // A window object without a handle cannot own the box, so it is treated as no owner.
    if (owner && !owner->GetSafeHwnd())
        owner = nullptr;
    // Only a NULL caption is replaced; an empty one stays empty.
    const CString captionText = caption ? CString(caption) : (app ? app->GetAppName() : CString());
    const CString bodyText(text);
    if (g_responder) {
        // Copied: the responder may install another one while it answers.
        const MessageBoxResponder responder = g_responder;
        CModalLoop loop(owner);
        CWndActiveScope scope(owner);
        // Begin without Run: nothing waits here, the responder's result is returned directly.
        loop.Begin();
        return responder(bodyText, captionText, type);
    }
    if (CMessageQueue::Instance().QuitPending()) {
        CModalLoop(owner).Begin();
        return MessageBoxCancelAnswer(type);
    }
    return RunQtBox(owner, bodyText, captionText, type);
}

int AppMessageBox(const char* text, UINT type)
{
    return ShowMessageBox(nullptr, text, nullptr, type);
}

MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder)
{
    // Handing back the previous responder lets a caller restore it afterwards.
    return std::exchange(g_responder, std::move(responder));
}

namespace
{
std::vector<UINT> g_beeps;
} // namespace

BOOL MessageBeep(UINT type)
{
    g_beeps.push_back(type);
    QApplication::beep();
    return TRUE;
}

const std::vector<UINT>& GetBeepLog()
{
    // A reference to the live log: later beeps show up in it and ClearBeepLog empties it.
    return g_beeps;
}

void ClearBeepLog()
{
    g_beeps.clear();
}
