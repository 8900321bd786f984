/*
 * Records each message box, runs the test's optional action and only then reads the answer, so the
 * action may still change it through SetAnswer. SetWhileShownInLoop wraps an action in a scripted
 * modal loop of its own. The callback captures the object and is replaced by the earlier one when
 * the object ends.
 */
#include "tests/support/MessageBoxResponder.h"

#include "platform/ModalLoop.h"

#include <gtest/gtest.h>

CMessageBoxResponder::CMessageBoxResponder(int answer) : m_answer(answer)
{
    m_previous = SetMessageBoxResponder([this](const CString& text, const CString& caption, UINT type) {
        m_records.push_back(SRecord{text, caption, type});
        if (m_whileShown)
            m_whileShown();
        return m_answer;
    });
}

void CMessageBoxResponder::SetWhileShownInLoop(std::function<void()> action)
{
    m_whileShown = [action = std::move(action)] {
        CModalLoop loop;
        loop.SetScripted(TRUE);
        // Entered through the modal script, which dialogs the action opens find as it was.
        ModalScript outer;
        outer = SetModalScript([&](CWnd*, CModalLoop& running) {
            // This passes a copy, because outer is needed once more when it is moved back after
            // the loop.
            SetModalScript(outer);
            action();
            running.End();
        });
        loop.Run();
        SetModalScript(std::move(outer));
    };
}

CMessageBoxResponder::~CMessageBoxResponder()
{
    SetMessageBoxResponder(std::move(m_previous));
}

void InstallFailingMessageBoxResponder()
{
    SetMessageBoxResponder([](const CString& text, const CString& caption, UINT type) {
        ADD_FAILURE() << "unexpected message box \"" << caption.GetString() << "\": \"" << text.GetString()
                      << "\" (type " << type << "); answer it with a CMessageBoxResponder";
        return MessageBoxCancelAnswer(type);
    });
}
