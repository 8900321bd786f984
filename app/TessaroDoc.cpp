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
#include "platform/TextCodec.h"
#include "platform/WaitCursor.h"
#include "platform/WinApp.h"
#include "views/DataSetView.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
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

namespace
{
// Grows the text as appending would, but never to a capacity past the limit it may reach.
void AppendWithin(std::string* text, const char* bytes, size_t count, size_t maxBytes)
{
    const size_t needed = text->size() + count;
    if (needed > text->capacity())
        text->reserve(std::min(std::max(needed, 2 * text->capacity()), std::max(needed, maxBytes)));
    text->append(bytes, count);
}

// The temporary copy of the text part could not be made: not the file's fault.
CString TempCopyFailureText(int error, const CString& folder, const CString& path)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "No room for the temporary copy in " + FileNameText(folder) + " - " + FileNameText(path);
    case ENOENT:
    case ENOTDIR:
        return "No temporary folder " + FileNameText(folder) + " - " + FileNameText(path);
    default:
        return "Can't make the temporary copy in " + FileNameText(folder) + " - " + FileNameText(path);
    }
}

// Writes the text into the file just made and still open (empty: not truncated, which on some
// file systems makes the close wait for the bytes to be allocated on the disk), then closes it.
// 0, else the failure's errno.
int WriteTextCopy(int fd, const std::string& text)
{
    int failure = WriteAllTo(fd, text.data(), text.size());
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    return failure;
}
} // namespace

TessaroDoc::ETextPart TessaroDoc::FindTextPart(std::istream& in, std::string* text, uint64_t* binaryOffset,
                                               size_t maxTextBytes)
{
    text->clear();
    // Every byte looked at comes from the stream first.
    const auto chunk = std::make_unique_for_overwrite<char[]>(kReadChunkBytes);
    for (size_t piece = kFirstReadBytes;; piece = kReadChunkBytes) {
        in.read(chunk.get(), static_cast<std::streamsize>(piece));
        const size_t n = static_cast<size_t>(in.gcount());
        if (n == 0)
            return in.bad() ? ETextPart::ReadFailed : ETextPart::NoDelimiter;
        const size_t before = text->size();
        const std::string_view got(chunk.get(), n);
        // A '#' at the end of the last piece may begin the delimiter.
        size_t at = std::string::npos;
        if (before > 0 && text->back() == '#' && got.front() == '!')
            at = before - 1;
        else if (const size_t inPiece = got.find("#!"); inPiece != std::string_view::npos)
            at = before + inPiece;
        // The text known so far; a '#' ending it may still begin the delimiter.
        const size_t known = at != std::string::npos ? at : before + n - (got.back() == '#' ? 1 : 0);
        if (known > maxTextBytes)
            return ETextPart::TooLarge;
        if (at == std::string::npos) {
            AppendWithin(text, got.data(), n, maxTextBytes);
            continue;
        }
        if (at < before)
            text->resize(at);
        else
            AppendWithin(text, got.data(), at - before, maxTextBytes);
        *binaryOffset = at + 2;
        return ETextPart::Found;
    }
}

BOOL TessaroDoc::ReadDataFile(const CString& path, CString& error)
{
    DeleteTempFile();
    try {
        return ReadCheckedDataFile(path, error);
    }
    catch (const std::bad_alloc&) {
        // What the load had made goes with it; the program and the other documents stay.
        DeleteTempFile();
        m_dataSet.Clear();
        error = CProfileSection::NoMemoryText(path).GetCString();
        return FALSE;
    }
}

BOOL TessaroDoc::ReadCheckedDataFile(const CString& path, CString& error)
{
    // Only a regular file is opened: a FIFO would block the program for good.
    if (const EFileFailure check = CheckReadableFile(path); check != EFileFailure::None) {
        error = FileFailureText(check, path);
        return FALSE;
    }
    const CString unreadable = FileFailureText(EFileFailure::Unreadable, path);
    std::ifstream in(path.GetString(), std::ios::binary);
    struct stat st;
    if (!in || ::stat(path.GetString(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = unreadable;
        return FALSE;
    }
    std::string text;
    uint64_t consumed = 0;
    switch (FindTextPart(in, &text, &consumed)) {
    case ETextPart::Found:
        break;
    case ETextPart::NoDelimiter:
        error = "Bad File: Delimiter of datas not found!";
        return FALSE;
    case ETextPart::TooLarge:
        error.Format("Text part larger than %u MiB - ", static_cast<unsigned>(kMaxTextPartBytes >> 20));
        error += FileNameText(path);
        return FALSE;
    case ETextPart::ReadFailed:
        error = unreadable;
        return FALSE;
    }

    const CString folder = GetTempFolder();
    int fd = -1;
    CString temp = CreateOpenTempFile(folder, "tqd_", ".tmp", fd);
    if (temp.IsEmpty()) {
        error = TempCopyFailureText(errno, folder, path);
        return FALSE;
    }
    // From here on the document deletes the file, whatever fails.
    m_tempFileName = std::move(temp);
    const CString& copy = m_tempFileName;
    if (const int failure = WriteTextCopy(fd, text); failure != 0) {
        error = TempCopyFailureText(failure, folder, path);
        DeleteTempFile();
        return FALSE;
    }
    bool ok = false;
    {
        // The copy's text as it lies in memory: the profile holds it from here on.
        CProfileSection profile{CStringValue(copy), CProfileStore::kInMemory, std::move(text)};
        const uint64_t tail = static_cast<uint64_t>(st.st_size) - consumed;
        ok = m_dataSet.ReadIni(&profile, kDataSetSection, tail);
        if (!ok) {
            error = m_dataSet.TakeLastError();
        }
        else {
            in.clear();
            in.seekg(static_cast<std::streamoff>(consumed));
            ok = in.good() && m_dataSet.LoadBinary(in);
            if (!ok)
                error = in.good() ? m_dataSet.TakeLastError() : unreadable;
        }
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
    const CString cannotWrite = FileFailureText(EFileFailure::Unwritable, path);
    CAtomicFile file;
    // The save's own text first, then why the file could not be written where the system said;
    // a cause without words of its own reads as the save's text does, and is not said twice.
    const auto fail = [&](const CString& text) {
        error = text;
        if (const CString cause = FileFailureText(file.GetFailure(), file.GetFailurePath(path));
            !cause.IsEmpty() && cause != text)
            error += "\n" + cause;
        return FALSE;
    };
    // A read-only file stays so: Begin refuses it before anything is made.
    if (!file.Begin(path))
        return fail(kGeneral);
    // The text part is made in memory, so the new file is all there is on the disk.
    std::string text;
    {
        CProfileSection profile{CStringValue(file.GetTargetPath()), CProfileStore::kInMemory};
        TessaroView* view = GetView();
        CDataSetView* setView = view ? view->GetDataSetView() : nullptr;
        if (!m_dataSet.WriteIni(&profile, kDataSetSection) || (setView && !setView->WriteIni(&profile, kSetViewSection)) ||
            !profile.Flush()) {
            return fail(kGeneral);
        }
        text = profile.GetText();
    }
    if (!file.Checkpoint() || !file.Write(text.data(), text.size()))
        return fail(kGeneral);
    if (!file.Write(kDelimiter, kDelimiterBytes))
        return fail(cannotWrite);
    if (!m_dataSet.SaveBinary(file.Stream()))
        return fail(m_dataSet.TakeLastError());
    if (!file.Commit())
        return fail(cannotWrite);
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
