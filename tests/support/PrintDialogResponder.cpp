/*
 * Answers print dialogs by filling in the settings they hand over, with paper and orientation
 * changed only for the set-up. The callback reads the members when a dialog appears, so SetAnswer
 * and SetSetup hold for every later dialog until changed.
 */
#include "tests/support/PrintDialogResponder.h"

#include <gtest/gtest.h>

#include <utility>

CPrintDialogResponder::CPrintDialogResponder(const CString& pdf) : m_pdf(pdf)
{
    m_previous = SetPrintDialogResponder([this](EPrintDialog kind, SPrinterSettings* settings) {
        m_asked.push_back(kind);
        if (!m_ok)
            return FALSE;
        settings->queue = CString();
        settings->outputFile = m_pdf;
        if (kind == EPrintDialog::Setup) {
            settings->paper = m_paper;
            settings->landscape = m_landscape;
        }
        return TRUE;
    });
}

CPrintDialogResponder::~CPrintDialogResponder()
{
    SetPrintDialogResponder(std::move(m_previous));
}

void InstallFailingPrintDialogResponder()
{
    SetPrintDialogResponder([](EPrintDialog kind, SPrinterSettings*) {
        ADD_FAILURE() << "unexpected " << (kind == EPrintDialog::Print ? "print" : "print set-up")
                      << " dialog; answer it with a CPrintDialogResponder";
        return FALSE;
    });
    // This overwrites the application's own printer settings, so one test's output file does not
    // reach the next.
    GetAppPrinter() = GetDefaultPrinter();
}
