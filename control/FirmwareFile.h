// CFirmwareFile: the electronics' firmware file (Intel HEX) as the download reads it: bytes,
// lines ended by LF with a CR before it dropped, the position in bytes and the file's length.
#pragma once

#include "platform/String.h"
#include "platform/Types.h"

#include <cstdint>
#include <cstdio>

class CFirmwareFile
{
public:
    enum class ReadResult
    {
        Line,      // a line, without its line end
        Failed,    // an I/O error, or a line longer than the limit (its text is dropped)
    };

    CFirmwareFile() = default;
    ~CFirmwareFile();

    CFirmwareFile(const CFirmwareFile&) = delete;
    CFirmwareFile& operator=(const CFirmwareFile&) = delete;

    // Opens an existing file for reading; FALSE when it cannot be opened.
    BOOL Open(const CString& path);
    BOOL IsOpen() const { return m_file != nullptr; }
    // The length in bytes taken at opening; 1 for an empty file, so it can divide.
    int64_t GetLength() const { return m_length; }
    // The byte position of the next read.
    int64_t Tell() const;
    BOOL Rewind();
    // TRUE when no character is left to read.
    BOOL AtEnd();
    // The next line, up to LF (or the end of the file); a CR right before the LF is dropped.
    // A line of more than maxLength characters fails.
    ReadResult ReadLine(CString& line, int maxLength);

private:
    std::FILE* m_file = nullptr;
    int64_t m_length = 1;
};
