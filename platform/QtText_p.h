// CString to and from QString at the toolkit boundary. Private to platform .cpp files.
#pragma once

#include "platform/String.h"
#include "platform/TextCodec.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <string_view>

inline QString ToQString(const CString& text)
{
    const std::string utf8 = ToDisplayUtf8(text.Str());
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline CString FromQString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return FromDisplayUtf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// A file's path to and from the toolkit, which lists and names files by its own decoding of their
// bytes: back to the same bytes wherever it could decode them (a name typed or chosen in a
// dialog is never taken for Windows-1252 text).
inline QString PathToQString(const CString& path)
{
    return QFile::decodeName(QByteArray(path.GetString(), static_cast<qsizetype>(path.GetLength())));
}

inline CString PathFromQString(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return CString(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
}
