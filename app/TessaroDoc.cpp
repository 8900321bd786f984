#include "app/TessaroDoc.h"

#include "app/TessaroView.h"
#include "core/AppServices.h"
#include "core/ProfileSection.h"
#include "core/RegistrySettings.h"
#include "platform/AtomicFile.h"
#include "platform/FileDialog.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/ProfileStore.h"
#include "platform/WaitCursor.h"
#include "platform/WinApp.h"
#include "views/DataSetView.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* kDirectoriesSection = "Directories";

CRegistrySettings ProgramSettings()
{
    return CRegistrySettings(CAppServices::kCompany, CAppServices::kProduct);
}
} // namespace

TessaroDoc::TessaroDoc()
{
    m_fileSavePath = ProgramSettings().GetString(kDirectoriesSection, kFileSavePathKey, CString());
}

TessaroDoc::~TessaroDoc()
{
    DeleteTempFile();
    for (TessaroView* view : m_views)
        view->ForgetDocument();
}

BOOL TessaroDoc::OnNewDocument()
{
    return CDocument::OnNewDocument();
}

BOOL TessaroDoc::OnOpenDocument(const CString& path)
{
    DeleteContents();
    SetModifiedFlag(TRUE);
    CWaitCursor wait;
    const BOOL result = LoadSaveDataFile(path, FALSE);
    SetModifiedFlag(FALSE);
    return result;
}

BOOL TessaroDoc::OnSaveDocument(const CString& path)
{
    CWaitCursor wait;
    const BOOL result = LoadSaveDataFile(path, TRUE);
    // Writing the layout clears the flag on its way; a file not written is data not saved.
    SetModifiedFlag(!result);
    return result;
}

void TessaroDoc::DeleteContents()
{
    m_dataSet.Clear();
    CDocument::DeleteContents();
}

BOOL TessaroDoc::OnFileSaveAs()
{
    const CString name = GetPathName().IsEmpty() ? GetTitle() + "." + kExtension : GetFileNameOfPath(GetPathName());
    CFileDialog dialog(FALSE, kExtension, (m_fileSavePath + name).GetString(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES, nullptr,
                       GetMainWnd());
    dialog.SetFilterList("Tessaro Files (*.tqd)\0*.tqd\0");
    if (dialog.DoModal() != IDOK)
        return FALSE;
    const CString path = dialog.GetPathName();
    const CString folder = GetFolderOfPath(GetAbsolutePath(path));
    m_fileSavePath = folder == "/" ? folder : folder + "/";
    ProgramSettings().SetString(kDirectoriesSection, kFileSavePathKey, m_fileSavePath);
    return DoSave(path, TRUE);
}

BOOL TessaroDoc::LoadSaveDataFile(const CString& path, BOOL save)
{
    CString error;
    const BOOL result = save ? WriteDataFile(path, error) : ReadDataFile(path, error);
    if (!result)
        AppMessageBox(error);
    return result;
}

bool TessaroDoc::FindTextPart(std::istream& in, std::string* text, uint64_t* binaryOffset)
{
    text->clear();
    std::string chunk(kReadChunkBytes, '\0');
    for (;;) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const size_t n = static_cast<size_t>(in.gcount());
        if (n == 0)
            return false;
        const size_t before = text->size();
        text->append(chunk, 0, n);
        // A '#' at the end of the last piece may begin the delimiter.
        const size_t at = text->find("#!", before > 0 ? before - 1 : 0);
        if (at != std::string::npos) {
            *binaryOffset = at + 2;
            text->resize(at);
            return true;
        }
    }
}

BOOL TessaroDoc::ReadDataFile(const CString& path, CString& error)
{
    DeleteTempFile();
    static const CString kGeneral = "Bad File: General load failure!";
    std::ifstream in(path.GetString(), std::ios::binary);
    struct stat st;
    if (!in || ::stat(path.GetString(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = kGeneral;
        return FALSE;
    }
    std::string text;
    uint64_t consumed = 0;
    const bool found = FindTextPart(in, &text, &consumed);
    if (!found) {
        error = in.bad() ? kGeneral : CString("Bad File: Delimiter of datas not found!");
        return FALSE;
    }

    const CString temp = CreateTempFile(GetTempFolder(), "tqd_", ".tmp");
    if (temp.IsEmpty()) {
        error = "Can't create temporary file!";
        return FALSE;
    }
    m_tempFileName = temp;
    bool ok = false;
    {
        // The file was just made, empty: no truncation, which on some file systems makes the
        // close wait for the bytes to be allocated on the disk.
        std::ofstream out(temp.GetString(), std::ios::binary | std::ios::in | std::ios::out);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        ok = !out.fail();
    }
    if (!ok) {
        error = kGeneral;
    } else {
        CProfileSection profile{CStringValue(temp)};
        const uint64_t tail = static_cast<uint64_t>(st.st_size) - consumed;
        ok = m_dataSet.ReadIni(&profile, kDataSetSection, tail);
        if (ok) {
            in.clear();
            in.seekg(static_cast<std::streamoff>(consumed));
            ok = in.good() && m_dataSet.LoadBinary(in);
        }
        if (!ok)
            error = m_dataSet.TakeLastError();
    }
    if (!ok) {
        DeleteTempFile();
        return FALSE;
    }
    m_hasTempFile = TRUE;
    return TRUE;
}

BOOL TessaroDoc::WriteDataFile(const CString& path, CString& error)
{
    static const CString kGeneral = "Error while writing!";
    const CString cannotWrite = "Can't write to destination file - " + path;
    // A read-only file stays so: the rename would replace it all the same.
    CAtomicFile file;
    if (!CProfileStore::IsWritable(path) || !file.Begin(path)) {
        error = kGeneral;
        return FALSE;
    }
    // The text part is made in memory, so the new file is all there is on the disk.
    std::string text;
    {
        CProfileSection profile{CStringValue(file.GetTargetPath()), CProfileStore::kInMemory};
        TessaroView* view = GetView();
        CDataSetView* setView = view ? view->GetDataSetView() : nullptr;
        if (!m_dataSet.WriteIni(&profile, kDataSetSection) || (setView && !setView->WriteIni(&profile, kSetViewSection)) ||
            !profile.Flush()) {
            error = kGeneral;
            return FALSE;
        }
        text = profile.GetText();
    }
    if (!file.Checkpoint() || !file.Write(text.data(), text.size())) {
        error = kGeneral;
        return FALSE;
    }
    if (!file.Write(kDelimiter, kDelimiterBytes)) {
        error = cannotWrite;
        return FALSE;
    }
    if (!m_dataSet.SaveBinary(file.Stream())) {
        error = m_dataSet.TakeLastError();
        return FALSE;
    }
    if (!file.Commit()) {
        error = cannotWrite;
        return FALSE;
    }
    return TRUE;
}

void TessaroDoc::DeleteTempFile()
{
    if (!m_tempFileName.IsEmpty())
        ::unlink(m_tempFileName.GetString());
    m_tempFileName.Empty();
    m_hasTempFile = FALSE;
}

BOOL TessaroDoc::CopyDataSet(const CDataSet* source, BOOL channels, BOOL infos)
{
    if (!source)
        return FALSE;
    m_dataSet.CopyFrom(source, channels, infos);
    return TRUE;
}

CDataBuffer* TessaroDoc::MergeScan(const CDataBuffer* source, const CRect* area, const CString& channel, int position)
{
    if (!source || !area)
        return nullptr;
    return m_dataSet.AddCutOut(source, *area, channel, position);
}

void TessaroDoc::AddView(TessaroView* view)
{
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void TessaroDoc::RemoveView(TessaroView* view)
{
    std::erase(m_views, view);
}

void TessaroDoc::SetView(TessaroView* view)
{
    if (view)
        AddView(view);
    else
        m_views.clear();
}
