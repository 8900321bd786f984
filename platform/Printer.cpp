/*
 * Holds the application's printer and lets the operator change printer settings. RunPrintDialog
 * works on a copy, which either the installed responder changes or a QPrinter carries through one
 * of Qt's dialogs and back. The caller's settings are written only on acceptance, with the PDF
 * path made absolute.
 */
#include "platform/Printer.h"

#include "platform/Folders.h"
#include "platform/ModalLoop.h"
#include "platform/Printer_p.h"
#include "platform/WinApp.h"
#include "platform/Wnd.h"
#include "platform/Wnd_p.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

#include <utility>

namespace
{
PrintDialogResponder g_responder;

// Takes the place of QDialog::exec, so that the wait runs in CModalLoop; the finished signal ends
// it for OK and Cancel alike.
template <class Dialog>
BOOL RunQtDialog(Dialog& dialog, CWnd* owner)
{
    // Set before show, since Qt ignores a change of modality on a visible window.
    dialog.setWindowModality(Qt::ApplicationModal);
    CModalLoop loop(owner);
    QObject::connect(&dialog, &QDialog::finished, [&loop](int) { loop.End(); });
    dialog.show();
    loop.Run();
    dialog.hide();
    return dialog.result() == QDialog::Accepted ? TRUE : FALSE;
}


// A file named without a folder is the current folder's, and is shown and kept with its path.
void MakeOutputFileAbsolute(SPrinterSettings& printer)
{
    if (printer.IsPdf() && !printer.outputFile.IsEmpty())
        printer.outputFile = GetAbsolutePath(printer.outputFile);
}
} // namespace

SPrinterSettings GetDefaultPrinter()
{
    SPrinterSettings printer;
    printer.outputFile = kDefaultPdfName;
    MakeOutputFileAbsolute(printer);
    return printer;
}

SPrinterSettings& GetAppPrinter()
{
    // Made at the first call, so the default PDF path uses the folder current at that moment.
    // Callers get the object itself and change it in place.
    static SPrinterSettings printer = GetDefaultPrinter();
    return printer;
}

BOOL RunPrintDialog(EPrintDialog kind, CWnd* owner, SPrinterSettings* settings)
{
    if (!settings)
        return FALSE;
    CWnd* parent = owner && owner->GetSafeHwnd() ? owner : GetMainWnd();
    SPrinterSettings shown = *settings;
    MakeOutputFileAbsolute(shown);
    // Copied: the responder may install another one while it answers.
    if (const PrintDialogResponder responder = g_responder) {
        CModalLoop loop(parent);
        // Begun but not run, as the responder answers at once.
        loop.Begin();
        if (!responder(kind, &shown))
            return FALSE;
        MakeOutputFileAbsolute(shown);
        *settings = shown;
        return TRUE;
    }
    QWidget* widget = parent ? WidgetOfWindow(parent->GetSafeHwnd()) : nullptr;
    QPrinter qprinter(QPrinter::HighResolution);
    ApplyToQPrinter(shown, qprinter);
    BOOL accepted = FALSE;
    if (kind == EPrintDialog::Print) {
        QPrintDialog dialog(&qprinter, widget ? widget->window() : nullptr);
        // RunPages takes its pages from the CPrintInfo, so a range chosen here would have no
        // effect.
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        accepted = RunQtDialog(dialog, parent);
    } else {
        QPageSetupDialog dialog(&qprinter, widget ? widget->window() : nullptr);
        accepted = RunQtDialog(dialog, parent);
    }
    if (accepted) {
        *settings = FromQPrinter(qprinter, shown);
        MakeOutputFileAbsolute(*settings);
    }
    return accepted;
}

PrintDialogResponder SetPrintDialogResponder(PrintDialogResponder responder)
{
    return std::exchange(g_responder, std::move(responder));
}
