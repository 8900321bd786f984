// Icons as Qt sees them. Private to platform .cpp files.
#pragma once

#include "platform/Icon.h"

#include <QIcon>
#include <QPixmap>

QIcon IconOf(HICON icon);                    // empty for NULL or an unknown handle
QPixmap PixmapOf(HICON icon, int size);
