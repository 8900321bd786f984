/*
 * Reads a firmware file line by line through a C stream that the object owns. Open comes first and
 * takes the length; Tell against that length gives the progress. A reading loop asks AtEnd before
 * each ReadLine, because ReadLine at the end of the file yields an empty line, not a failure.
 */
#include "control/FirmwareFile.h"

CFirmwareFile::~CFirmwareFile()
{
    if (m_file)
        std::fclose(m_file);
}

BOOL CFirmwareFile::Open(const CString& path)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_file = std::fopen(path.GetString(), "rb");
    if (!m_file)
        return FALSE;
    m_length = 1;
    if (std::fseek(m_file, 0, SEEK_END) == 0) {
        const long end = std::ftell(m_file);
        if (end > 0)
            m_length = end;
    }
    std::rewind(m_file);
    return TRUE;
}

int64_t CFirmwareFile::Tell() const
{
    if (!m_file)
        return 0;
    const long position = std::ftell(m_file);
    return position < 0 ? 0 : position;
}

BOOL CFirmwareFile::Rewind()
{
    if (!m_file)
        return FALSE;
    // Seeking does not clear the stream's error flag, which would make ReadLine report a later
    // normal end as Failed.
    std::clearerr(m_file);
    return std::fseek(m_file, 0, SEEK_SET) == 0;
}

BOOL CFirmwareFile::AtEnd()
{
    if (!m_file)
        return TRUE;
    const int ch = std::getc(m_file);
    // A read error counts as not at the end, so the caller goes on to ReadLine and sees it fail.
    if (ch == EOF)
        return !std::ferror(m_file);
    std::ungetc(ch, m_file);
    return FALSE;
}

CFirmwareFile::ReadResult CFirmwareFile::ReadLine(CString& line, int maxLength)
{
    line.Empty();
    if (!m_file)
        return ReadResult::Failed;
    std::string& text = line.Str();
    for (;;) {
        const int ch = std::getc(m_file);
        if (ch == EOF) {
            if (std::ferror(m_file))
                return ReadResult::Failed;
            break;
        }
        if (ch == '\n')
            break;
        text += static_cast<char>(ch);
        // One more than the limit may be the CR of the line end.
        if (static_cast<int>(text.size()) > maxLength + 1) {
            line.Empty();
            return ReadResult::Failed;
        }
    }
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    // With a limit of 10, eleven characters pass the loop but are accepted here only if the last
    // was a CR.
    if (static_cast<int>(text.size()) > maxLength) {
        line.Empty();
        return ReadResult::Failed;
    }
    return ReadResult::Line;
}
