// CString to and from QString at the toolkit boundary. Private to platform .cpp files.
#pragma once

#include "platform/String.h"
#include "platform/TextCodec.h"

#include <QByteArray>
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
