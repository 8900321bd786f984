/*
 * Feeds file dialogs from a queue through a callback that captures the object, keeping each
 * request for the test to read. The constructor holds on to the callback it replaced and the
 * destructor installs that again, so nested responders must end in the reverse order of their
 * making.
 */
#include "tests/support/FileDialogResponder.h"

#include <gtest/gtest.h>

CFileDialogResponder::CFileDialogResponder()
{
    m_previous = SetFileDialogResponder([this](const SFileDialogRequest& request, CString* chosen, int* filterIndex) {
        m_requests.push_back(request);
        if (m_answers.empty()) {
            ADD_FAILURE() << "file dialog \"" << request.title.GetString() << "\" with no answer left";
            return FALSE;
        }
        const SAnswer answer = m_answers.front();
        m_answers.pop_front();
        if (answer.path == kCancel)
            return FALSE;
        *chosen = answer.path;
        // An index of 0 leaves the caller's filter untouched.
        if (answer.filterIndex > 0)
            *filterIndex = answer.filterIndex;
        return TRUE;
    });
}

CFileDialogResponder::~CFileDialogResponder()
{
    SetFileDialogResponder(std::move(m_previous));
}

void InstallFailingFileDialogResponder()
{
    SetFileDialogResponder([](const SFileDialogRequest& request, CString*, int*) {
        ADD_FAILURE() << "unexpected file dialog \"" << request.title.GetString()
                      << "\"; answer it with a CFileDialogResponder";
        return FALSE;
    });
}
