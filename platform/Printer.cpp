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

#include <sys/stat.h>

#include <utility>

namespace
{
PrintDialogResponder g_responder;

template <class Dialog>
BOOL RunQtDialog(Dialog& dialog, CWnd* owner)
{
    dialog.setWindowModality(Qt::ApplicationModal);
    CModalLoop loop(owner);
    QObject::connect(&dialog, &QDialog::finished, [&loop](int) { loop.End(); });
    dialog.show();
    loop.Run();
    dialog.hide();
    return dialog.result() == QDialog::Accepted ? TRUE : FALSE;
}
} // namespace

SPrinterSettings GetDefaultPrinter()
{
    SPrinterSettings printer;
    const CString documents = GetPersonalDocumentsFolder();
    struct stat info = {};
    const bool folder = !documents.IsEmpty() && ::stat(documents.GetString(), &info) == 0 && S_ISDIR(info.st_mode);
    printer.outputFile = folder ? documents + "/" + kDefaultPdfName : CString(kDefaultPdfName);
    return printer;
}

SPrinterSettings& GetAppPrinter()
{
    static SPrinterSettings printer = GetDefaultPrinter();
    return printer;
}

BOOL RunPrintDialog(EPrintDialog kind, CWnd* owner, SPrinterSettings* settings)
{
    if (!settings)
        return FALSE;
    CWnd* parent = owner && owner->GetSafeHwnd() ? owner : GetMainWnd();
    // Copied: the responder may install another one while it answers.
    if (const PrintDialogResponder responder = g_responder) {
        CModalLoop loop(parent);
        loop.Begin();
        return responder(kind, settings);
    }
    QWidget* widget = parent ? WidgetOfWindow(parent->GetSafeHwnd()) : nullptr;
    QPrinter qprinter(QPrinter::HighResolution);
    ApplyToQPrinter(*settings, qprinter);
    BOOL accepted = FALSE;
    if (kind == EPrintDialog::Print) {
        QPrintDialog dialog(&qprinter, widget ? widget->window() : nullptr);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        accepted = RunQtDialog(dialog, parent);
    } else {
        QPageSetupDialog dialog(&qprinter, widget ? widget->window() : nullptr);
        accepted = RunQtDialog(dialog, parent);
    }
    if (accepted)
        *settings = FromQPrinter(qprinter, *settings);
    return accepted;
}

PrintDialogResponder SetPrintDialogResponder(PrintDialogResponder responder)
{
    return std::exchange(g_responder, std::move(responder));
}
