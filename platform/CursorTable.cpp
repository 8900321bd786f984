// The table of the program's own cursor pictures, by resource id.
#include "platform/Cursor.h"
#include "platform/Cursor_p.h"

#include "platform/WndClass_p.h"

#include <QImage>
#include <QPixmap>

#include <deque>

namespace
{
struct SRegisteredCursor
{
    UINT id;
    QCursor cursor;
};

// Entries never move: a handle is the address of its entry.
std::deque<SRegisteredCursor>& Cursors()
{
    // A deque that only grows at its end keeps its elements' addresses, on which the handles
    // depend; a vector would move them.
    static std::deque<SRegisteredCursor> cursors;
    return cursors;
}

HCURSOR HandleOf(SRegisteredCursor& entry)
{
    return reinterpret_cast<HCURSOR>(&entry);
}
} // namespace

HCURSOR RegisterCursor(UINT resourceId, int cx, int cy, const DWORD* pixels, CPoint hotSpot)
{
    // For a picture of 32 by 32 the hot spot may run from 0 to 31 in each direction.
    if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256 || !pixels || hotSpot.x < 0 || hotSpot.y < 0 ||
        hotSpot.x >= cx || hotSpot.y >= cy)
        return nullptr;
    QImage image(cx, cy, QImage::Format_ARGB32);
    // Rows follow one another without padding, so pixel (2, 1) of a picture 16 wide is pixels[18].
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            image.setPixel(x, y, pixels[y * cx + x]);
    const QCursor cursor(QPixmap::fromImage(image), hotSpot.x, hotSpot.y);
    for (SRegisteredCursor& entry : Cursors()) {
        if (entry.id == resourceId) {
            entry.cursor = cursor;
            return HandleOf(entry);
        }
    }
    Cursors().push_back(SRegisteredCursor{resourceId, cursor});
    return HandleOf(Cursors().back());
}

HCURSOR LoadCursor(UINT resourceId)
{
    for (SRegisteredCursor& entry : Cursors())
        if (entry.id == resourceId)
            return HandleOf(entry);
    return nullptr;
}

QCursor QtCursorOf(HCURSOR cursor)
{
    // The handle is compared and not dereferenced, because a standard cursor's handle is no
    // entry's address; such a handle goes on to CursorShapeOf.
    for (SRegisteredCursor& entry : Cursors())
        if (HandleOf(entry) == cursor)
            return entry.cursor;
    return QCursor(CursorShapeOf(cursor));
}
