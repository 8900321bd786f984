/*
 * Keeps a single table of icons: registered pictures enter it at registration, system icons when
 * first asked for, taken from the Qt style. A handle is the address of a table entry, and a lookup
 * compares addresses without reading through the handle it was given. Entries are added or
 * overwritten, not removed.
 */
#include "platform/Icon.h"

#include "platform/Icon_p.h"

#include <QApplication>
#include <QImage>
#include <QStyle>

#include <deque>

namespace
{
struct SIcon
{
    // Unique only together with standard, so a resource may carry the number of a system icon
    // without clashing.
    UINT id;
    bool standard;
    QImage image;          // registered icons
    QIcon icon;
};

// Entries never move: a handle is the address of its entry.
std::deque<SIcon>& Icons()
{
    static std::deque<SIcon> icons;
    return icons;
}

SIcon* Find(HICON icon)
{
    for (SIcon& entry : Icons())
        if (reinterpret_cast<HICON>(&entry) == icon)
            return &entry;
    return nullptr;
}

SIcon* FindId(UINT id, bool standard)
{
    for (SIcon& entry : Icons())
        if (entry.id == id && entry.standard == standard)
            return &entry;
    return nullptr;
}

HICON HandleOf(SIcon& entry)
{
    return reinterpret_cast<HICON>(&entry);
}
} // namespace

HICON RegisterIcon(UINT resourceId, int cx, int cy, const DWORD* pixels)
{
    // The 256 limit also keeps the pixel index small: at most 255 * 256 + 255 = 65535.
    if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256 || !pixels)
        return nullptr;
    QImage image(cx, cy, QImage::Format_ARGB32);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            image.setPixel(x, y, pixels[y * cx + x]);
    SIcon* entry = FindId(resourceId, false);
    if (!entry) {
        Icons().push_back(SIcon{resourceId, false, QImage(), QIcon()});
        entry = &Icons().back();
    }
    // Both forms change together: GetIconSize and PixmapOf read the image, IconOf hands out the
    // icon.
    entry->image = image;
    entry->icon = QIcon(QPixmap::fromImage(image));
    return HandleOf(*entry);
}

HICON LoadIcon(UINT resourceId)
{
    SIcon* entry = FindId(resourceId, false);
    return entry ? HandleOf(*entry) : nullptr;
}

HICON LoadStandardIcon(UINT id)
{
    QStyle::StandardPixmap pixmap;
    switch (id) {
    case IDI_APPLICATION:
        pixmap = QStyle::SP_DesktopIcon;
        break;
    case IDI_HAND:
        pixmap = QStyle::SP_MessageBoxCritical;
        break;
    case IDI_QUESTION:
        pixmap = QStyle::SP_MessageBoxQuestion;
        break;
    case IDI_EXCLAMATION:
        pixmap = QStyle::SP_MessageBoxWarning;
        break;
    case IDI_ASTERISK:
        pixmap = QStyle::SP_MessageBoxInformation;
        break;
    default:
        return nullptr;
    }
    // Unknown ids have already returned above, so they add no entry.
    if (SIcon* entry = FindId(id, true))
        return HandleOf(*entry);
    QIcon icon = qApp ? QApplication::style()->standardIcon(pixmap) : QIcon();
    Icons().push_back(SIcon{id, true, QImage(), icon});
    return HandleOf(Icons().back());
}

BOOL GetIconSize(HICON icon, CSize* size)
{
    const SIcon* entry = Find(icon);
    if (!entry)
        return FALSE;
    // A standard icon reports a nominal 32 x 32, whatever the style supplies.
    if (size)
        *size = entry->standard ? CSize(32, 32) : CSize(entry->image.width(), entry->image.height());
    return TRUE;
}

QIcon IconOf(HICON icon)
{
    const SIcon* entry = Find(icon);
    return entry ? entry->icon : QIcon();
}

QPixmap PixmapOf(HICON icon, int size)
{
    const SIcon* entry = Find(icon);
    if (!entry)
        return QPixmap();
    // The size counts for standard icons only: a registered 48 x 48 picture comes back as 48 x 48
    // even when 16 is asked for.
    if (!entry->standard)
        return QPixmap::fromImage(entry->image);
    return entry->icon.pixmap(size, size);
}
