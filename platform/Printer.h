// The application's one printer and the print dialogs. The printer starts as a PDF file on A4
// portrait paper in the current folder; a PDF file named without a folder is the current
// folder's, and the dialogs show and keep it with its full path. The set-up dialog changes the
// printer for good, the print dialog for the job it starts (and keeps the choice). Both are Qt's dialogs run in the modal loop; tests install a
// responder, which answers in place of the operator.
#pragma once

#include "platform/PrinterSettings.h"
#include "platform/Types.h"

#include <functional>

class CWnd;

// The name of the PDF file the printer starts with.
constexpr const char* kDefaultPdfName = "Tessaro.pdf";

// What the application's printer starts as.
SPrinterSettings GetDefaultPrinter();
SPrinterSettings& GetAppPrinter();

enum class EPrintDialog
{
    Print,      // queue or file for one job (also its paper and orientation)
    Setup,      // queue or file, paper and orientation
};

// Shows the dialog on the settings; TRUE when the operator confirmed it, the settings then
// changed as chosen. owner NULL: the main window.
BOOL RunPrintDialog(EPrintDialog kind, CWnd* owner, SPrinterSettings* settings);

// Answers a print dialog: changes the settings as the operator would and returns TRUE for OK,
// FALSE for Cancel. Empty: the dialogs are shown. Returns the previous responder.
using PrintDialogResponder = std::function<BOOL(EPrintDialog kind, SPrinterSettings* settings)>;
PrintDialogResponder SetPrintDialogResponder(PrintDialogResponder responder);
