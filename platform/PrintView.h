// CPrintView: the printing steps of a view and the two commands that run them, print and print
// preview. A job runs the steps in this order: OnPreparePrinting (the print dialog, through
// DoPreparePrinting; FALSE ends the job with nothing printed), the printer context for the
// printer chosen, OnBeginPrinting, StartDoc, then per page OnPrepareDC, the page's drawing
// rectangle (the whole page in logical units), StartPage, OnPrint and EndPage, then EndDoc
// and OnEndPrinting. The preview runs the same steps without dialog, one shown page at a time,
// onto a raster page shown in a modal "Print Preview" window as large as the main window's
// client area, whose "&Print..." closes it and prints. While the steps run, a close of the main
// window is held for the top-level loop and the view's window object stays alive.
#pragma once

#include "platform/PrintInfo.h"
#include "platform/String.h"
#include "platform/Types.h"

class CDC;
class CWnd;

class CPrintView
{
public:
    virtual ~CPrintView() = default;

    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
    virtual void OnPrepareDC(CDC* dc, CPrintInfo* info);
    virtual void OnPrint(CDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);

    // The print dialog on the job's printer (the preview asks nothing): FALSE when cancelled.
    // A confirmed choice becomes the application's printer.
    BOOL DoPreparePrinting(CPrintInfo* info);

    // Command 57607: TRUE when a job was printed; an error is shown in a message box.
    BOOL OnFilePrint();
    // Command 57609: the preview; its "&Print..." then runs OnFilePrint.
    void OnFilePrintPreview();

    // The pages of a prepared job onto a printer context, from OnBeginPrinting to
    // OnEndPrinting; FALSE when the context refused a step (the job is aborted then).
    BOOL PrintPages(CDC* dc, CPrintInfo* info);
    // The same steps for the one page of a prepared job (the preview's): FALSE also when the
    // job has no such page (the view ended it before).
    BOOL PrintOnePage(CDC* dc, CPrintInfo* info, UINT page);

private:
    // The steps for the pages first to last; *printed counts the pages the view printed.
    BOOL RunPages(CDC* dc, CPrintInfo* info, UINT first, UINT last, UINT* printed);

protected:
    // The view's window: the owner of the dialogs, kept alive while the steps run.
    virtual CWnd* GetPrintWnd() = 0;
    // The job's name in the printer's queue and the PDF's title.
    virtual CString GetPrintTitle();
};
