// Printer settings at the toolkit boundary. Private to platform .cpp files.
#pragma once

#include "platform/PrinterSettings.h"

#include <QPageLayout>
#include <QPageSize>

class QPrinter;

QPageSize::PageSizeId QtPageSizeId(EPaper paper);
// The page without margins, in the settings' paper and orientation.
QPageLayout QtPageLayout(const SPrinterSettings& printer);
// Settings to a printer of Qt's dialogs and back: its queue or PDF file, paper, orientation.
void ApplyToQPrinter(const SPrinterSettings& printer, QPrinter& qprinter);
SPrinterSettings FromQPrinter(const QPrinter& qprinter, const SPrinterSettings& before);
