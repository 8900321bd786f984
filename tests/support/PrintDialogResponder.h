// CPrintDialogResponder: answers the print and print set-up dialogs shown while it lives, as an
// operator would: OK with the printer set to a PDF file (and, for the set-up, the paper and
// orientation asked for), or Cancel; it records which dialogs were asked. Without one, a print
// dialog fails the running test and is cancelled (the test main's), and every test starts with
// the application's printer as the program starts with it.
#pragma once

#include "platform/Printer.h"

#include <vector>

class CPrintDialogResponder
{
public:
    explicit CPrintDialogResponder(const CString& pdf);
    ~CPrintDialogResponder();                // puts the previous responder back

    CPrintDialogResponder(const CPrintDialogResponder&) = delete;
    CPrintDialogResponder& operator=(const CPrintDialogResponder&) = delete;

    void SetAnswer(BOOL ok) { m_ok = ok; }
    // What the set-up dialog chooses besides the file.
    void SetSetup(EPaper paper, BOOL landscape)
    {
        m_paper = paper;
        m_landscape = landscape;
    }
    const std::vector<EPrintDialog>& GetAsked() const { return m_asked; }

private:
    CString m_pdf;
    BOOL m_ok = TRUE;
    EPaper m_paper = EPaper::A4;
    BOOL m_landscape = FALSE;
    std::vector<EPrintDialog> m_asked;
    PrintDialogResponder m_previous;
};

// The test main's: every print dialog fails the test; the printer goes back to its start.
void InstallFailingPrintDialogResponder();
