// CMessageBoxResponder: answers the message boxes shown while it lives and records them.
// Without one, a message box fails the running test (the test main's default responder).
#pragma once

#include "platform/MessageBox.h"
#include "platform/String.h"

#include <functional>
#include <vector>

class CMessageBoxResponder
{
public:
    struct SRecord
    {
        CString text;
        CString caption;
        UINT type = 0;
    };

    explicit CMessageBoxResponder(int answer = IDOK);
    ~CMessageBoxResponder();                 // puts the previous responder back

    CMessageBoxResponder(const CMessageBoxResponder&) = delete;
    CMessageBoxResponder& operator=(const CMessageBoxResponder&) = delete;

    void SetAnswer(int answer) { m_answer = answer; }
    // Runs while a box is up, before it is answered, as a user would act meanwhile.
    void SetWhileShown(std::function<void()> action) { m_whileShown = std::move(action); }
    // The same, inside the nested loop that a box on the screen runs (IsInNestedLoop holds).
    void SetWhileShownInLoop(std::function<void()> action);

    const std::vector<SRecord>& GetRecords() const { return m_records; }
    int GetCount() const { return static_cast<int>(m_records.size()); }

private:
    int m_answer;
    std::function<void()> m_whileShown;
    std::vector<SRecord> m_records;
    MessageBoxResponder m_previous;
};

// The responder of the test main: any message box is a failure of the running test.
void InstallFailingMessageBoxResponder();
