/*
 * Translates printer settings into Qt's page and printer types and back, and works out a page's
 * size in pixels. Both directions use the one table kPapers, so a new paper needs only its entry
 * there.
 */
#include "platform/PrinterSettings.h"

#include "platform/Printer_p.h"
#include "platform/QtText_p.h"

#include <QPrinter>

#include <utility>

namespace
{
struct SPaperId
{
    EPaper paper;
    QPageSize::PageSizeId id;
};

constexpr SPaperId kPapers[] = {
    {EPaper::A4, QPageSize::A4},         {EPaper::A3, QPageSize::A3},       {EPaper::A5, QPageSize::A5},
    {EPaper::Letter, QPageSize::Letter}, {EPaper::Legal, QPageSize::Legal},
};
} // namespace

// A paper without an entry in the table is treated as A4.
QPageSize::PageSizeId QtPageSizeId(EPaper paper)
{
    for (const SPaperId& entry : kPapers)
        if (entry.paper == paper)
            return entry.id;
    return QPageSize::A4;
}

QPageLayout QtPageLayout(const SPrinterSettings& printer)
{
    return QPageLayout(QPageSize(QtPageSizeId(printer.paper)),
                       printer.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// The size from Qt is that of the upright sheet, so landscape swaps the sides: A4 at 72 dpi is 595
// x 842, or 842 x 595 in landscape.
CSize PageSizePixels(const SPrinterSettings& printer, int dpi)
{
    const QSize size = QPageSize(QtPageSizeId(printer.paper)).sizePixels(dpi);
    return printer.landscape ? CSize(size.height(), size.width()) : CSize(size.width(), size.height());
}

void ApplyToQPrinter(const SPrinterSettings& printer, QPrinter& qprinter)
{
    if (printer.IsPdf()) {
        qprinter.setOutputFormat(QPrinter::PdfFormat);
        qprinter.setOutputFileName(ToQString(printer.outputFile));
    } else {
        qprinter.setOutputFormat(QPrinter::NativeFormat);
        qprinter.setPrinterName(ToQString(printer.queue));
    }
    // Places the origin at the corner of the paper instead of the printable area, in line with the
    // zero margins of QtPageLayout.
    qprinter.setFullPage(true);
    qprinter.setPageLayout(QtPageLayout(printer));
}

SPrinterSettings FromQPrinter(const QPrinter& qprinter, const SPrinterSettings& before)
{
    // What the dialog's result does not replace keeps its earlier value. A paper missing from
    // kPapers, such as B5, leaves the paper as it was, and choosing a queue leaves the output
    // file.
    SPrinterSettings printer = before;
    // Without a printer name there is no queue to print to, so this counts as file output as well.
    if (qprinter.outputFormat() == QPrinter::PdfFormat || qprinter.printerName().isEmpty()) {
        printer.queue = CString();
        printer.outputFile = FromQString(qprinter.outputFileName());
    } else {
        printer.queue = FromQString(qprinter.printerName());
    }
    const QPageLayout layout = qprinter.pageLayout();
    printer.landscape = layout.orientation() == QPageLayout::Landscape ? TRUE : FALSE;
    for (const SPaperId& entry : kPapers)
        if (entry.id == layout.pageSize().id())
            printer.paper = entry.paper;
    return printer;
}
