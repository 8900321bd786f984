/*
 * Keeps a list of file formats and runs the file dialog over it. AddFormat fills the list,
 * GetFilterText turns it into the dialog's filter string, and ChooseFile stores the chosen path
 * and format, which LoadLast and SaveLast carry through the registry. Formats should be added
 * before LoadLast, because it checks the stored index against the list.
 */
#include "tools/FileFilter.h"

#include "core/AppServices.h"
#include "core/RegistrySettings.h"
#include "platform/FileDialog.h"
#include "platform/Messages.h"

namespace
{
// Names split at '\', '/' and ':', as the stored paths may come from either system.
bool NamesOnlyAFolder(const CString& path)
{
    const int length = path.GetLength();
    return length == 0 || path[length - 1] == '\\' || path[length - 1] == '/' || path[length - 1] == ':';
}
} // namespace

void CFileFilter::AddFormat(const CString& description, const CString& mask)
{
    // The two lists run in parallel: one index, the format index, addresses both.
    m_descriptions.push_back(description);
    m_masks.push_back(mask);
}

std::string CFileFilter::GetFilterText() const
{
    // Built as a std::string because the text holds NULs inside it. One format "Text" with mask
    // "*.txt" gives "Text (*.txt)", NUL, "*.txt", NUL and the closing NUL.
    std::string text;
    for (size_t i = 0; i < m_descriptions.size(); ++i) {
        text += std::string(m_descriptions[i].GetString()) + " (" + m_masks[i].GetString() + ")";
        text += '\0';
        text += m_masks[i].GetString();
        text += '\0';
    }
    text += '\0';
    return text;
}

CString CFileFilter::GetInitialText() const
{
    CString text = m_lastFile;
    if (NamesOnlyAFolder(text))
        text += "*.*";
    // The dialog's buffer holds no more.
    if (text.GetLength() >= kFileBufferSize)
        text = text.Left(kFileBufferSize - 1);
    return text;
}

BOOL CFileFilter::ChooseFile(CWnd* owner, BOOL open)
{
    const DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_LONGNAMES |
                        (open ? OFN_FILEMUSTEXIST : OFN_PATHMUSTEXIST);
    const CString initial = GetInitialText();
    CFileDialog dialog(open, kDefaultExt, initial, flags, nullptr, owner);
    // Held in a variable so that the pointer passed on stays valid until DoModal returns.
    const std::string filters = GetFilterText();
    dialog.SetFilterList(filters.c_str());
    // The dialog counts filters from 1, m_formatIndex from 0; the 1 is taken off again after the
    // dialog.
    dialog.SetFilterIndex(m_formatIndex + 1);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    m_formatIndex = dialog.GetFilterIndex() - 1;
    m_lastFile = dialog.GetPathName();
    return TRUE;
}

void CFileFilter::LoadLast()
{
    const CRegistrySettings settings(CAppServices::kCompany, CAppServices::kProduct);
    m_lastFile = settings.GetString(kRegistrySection, GetName() + "_LastFile", kDefaultFile);
    const int index = settings.GetInt(kRegistrySection, GetName() + "_LastFilter", 0);
    // With three formats, a stored 2 is kept, while 3 or -1 becomes 0.
    m_formatIndex = index >= 0 && index < GetFormatCount() ? index : 0;
}

void CFileFilter::SaveLast() const
{
    CRegistrySettings settings(CAppServices::kCompany, CAppServices::kProduct);
    settings.SetString(kRegistrySection, GetName() + "_LastFile", m_lastFile);
    settings.SetInt(kRegistrySection, GetName() + "_LastFilter", m_formatIndex);
}
