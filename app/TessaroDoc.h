// TessaroDoc: the document of one data file (".tqd"). It owns the data set that its windows
// show, reads and writes it as a data file and carries the window layout of a loaded file to
// its form view through a temporary copy of the file's text part.
//
// A data file: a profile text (section "DataSet" and the sections it names, then "SetView"
// and its sections when there was a view), the delimiter "\r\n#!", then the samples as the
// data set writes them; no trailer. A reader ends the text at the first "#!". Saving replaces
// the file atomically, so a failure leaves the old file as it was and the document modified.
#pragma once

#include "core/AppServices.h"
#include "core/DataSet.h"
#include "platform/Document.h"
#include "platform/Types.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class TessaroView;

class TessaroDoc : public CDocument, public CDocumentData
{
public:
    static constexpr const char* kDelimiter = "\r\n#!";
    static constexpr int kDelimiterBytes = 4;
    static constexpr const char* kDataSetSection = "DataSet";
    static constexpr const char* kSetViewSection = "SetView";
    // The registry's "Directories" value of the Save As folder.
    static constexpr const char* kFileSavePathKey = "FileSavePath";
    static constexpr const char* kFilter = "Tessaro Files (*.tqd)";
    static constexpr const char* kExtension = "tqd";
    // A data file's text part is looked for in a first piece of this size, most text parts
    // being shorter, then in pieces of kReadChunkBytes: what follows the text is read again.
    static constexpr size_t kFirstReadBytes = size_t(1) << 12;
    static constexpr size_t kReadChunkBytes = size_t(1) << 16;
    // The longest text part read: far above what the largest data set writes, and the most
    // memory a file's text may take.
    static constexpr size_t kMaxTextPartBytes = size_t(256) << 20;
    // The preferred view size of a new document.
    static constexpr int kInitialViewSide = 5;

    TessaroDoc();
    ~TessaroDoc() override;   // with its temporary file

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(const CString& path) override;
    // Clears the modified flag only when the file was written.
    BOOL OnSaveDocument(const CString& path) override;
    void DeleteContents() override;
    // Save As (57604): the file dialog in FileSavePath, then the save under the new name.
    BOOL OnFileSaveAs() override;
    // The data set is loading its samples.
    BOOL IsBusy() const override { return m_dataSet.IsLoading(); }

    // Reads (save FALSE) or writes the data file; every failure is shown in one message box.
    BOOL LoadSaveDataFile(const CString& path, BOOL save);
    enum class ETextPart
    {
        Found,
        NoDelimiter,
        TooLarge,    // no "#!" within the first maxTextBytes + 2 bytes
        ReadFailed,
    };
    // Reads the stream up to the first "#!": the text before it and the offset right after it.
    static ETextPart FindTextPart(std::istream& in, std::string* text, uint64_t* binaryOffset,
                                  size_t maxTextBytes = kMaxTextPartBytes);

    CDataSet* GetDataSet() { return &m_dataSet; }
    // A copy of the source's data set (with its channels and infos as asked); FALSE for NULL.
    BOOL CopyDataSet(const CDataSet* source, BOOL channels, BOOL infos) override;
    // The raw samples of the area of source as a new frame of the named channel (created at
    // position when missing): CDataSet::AddCutOut. NULL without source or area.
    CDataBuffer* MergeScan(const CDataBuffer* source, const CRect* area, const CString& channel,
                           int position) override;

    // The copy of the last loaded file's text part, present from a good load until the form
    // view has read its layout.
    const CString& GetTempFileName() const { return m_tempFileName; }
    BOOL HasTempFile() const { return m_hasTempFile; }
    void DeleteTempFile();

    // The client size the document window is fitted to while the temporary file is present.
    CSize GetPreferredViewSize() const { return m_preferredViewSize; }
    void SetPreferredViewSize(CSize size) { m_preferredViewSize = size; }

    // This document's Save As folder, with its trailing "/" (or empty).
    const CString& GetFileSavePath() const { return m_fileSavePath; }

    // The first form view showing the document; NULL before it exists and after it is gone.
    TessaroView* GetView() const { return m_views.empty() ? nullptr : m_views.front(); }
    void AddView(TessaroView* view);
    void RemoveView(TessaroView* view);
    // Kept for callers of one view: AddView, or NULL to forget every view.
    void SetView(TessaroView* view);

private:
    BOOL ReadDataFile(const CString& path, CString& error);
    BOOL ReadCheckedDataFile(const CString& path, CString& error);
    BOOL WriteDataFile(const CString& path, CString& error);

    CDataSet m_dataSet;
    CString m_tempFileName;
    BOOL m_hasTempFile = FALSE;
    CString m_fileSavePath;
    CSize m_preferredViewSize{kInitialViewSide, kInitialViewSide};
    std::vector<TessaroView*> m_views;
};
