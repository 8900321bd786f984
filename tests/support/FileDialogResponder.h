// CFileDialogResponder: answers the file dialogs shown while it lives, one queued answer per
// attempt, and records what each attempt was asked. A dialog with no answer left fails the
// running test and is cancelled, as is any file dialog without a responder (the test main's).
#pragma once

#include "platform/FileDialog.h"

#include <deque>
#include <vector>

class CFileDialogResponder
{
public:
    CFileDialogResponder();
    ~CFileDialogResponder();                 // puts the previous responder back

    CFileDialogResponder(const CFileDialogResponder&) = delete;
    CFileDialogResponder& operator=(const CFileDialogResponder&) = delete;

    // The next attempt chooses the path, with the 1-based filter (0: the one offered); Cancel
    // gives up.
    void Choose(const CString& path, int filterIndex = 0) { m_answers.push_back({path, filterIndex}); }
    void Cancel() { m_answers.push_back({CString(kCancel), 0}); }
    // Several files at once (a dialog with multiple selection).
    void ChooseFiles(const std::vector<CString>& paths)
    {
        CString joined;
        for (const CString& path : paths)
            joined += (joined.IsEmpty() ? "" : "\n") + path;
        m_answers.push_back({joined, 0});
    }

    const std::vector<SFileDialogRequest>& GetRequests() const { return m_requests; }
    int GetCount() const { return static_cast<int>(m_requests.size()); }
    int GetPending() const { return static_cast<int>(m_answers.size()); }

private:
    static constexpr const char* kCancel = "\x01" "cancel";

    struct SAnswer
    {
        CString path;
        int filterIndex;
    };

    std::deque<SAnswer> m_answers;
    std::vector<SFileDialogRequest> m_requests;
    FileDialogResponder m_previous;
};

// The responder of the test main: any file dialog is a failure of the running test.
void InstallFailingFileDialogResponder();
