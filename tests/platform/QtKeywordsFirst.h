// Included first by the build's check of the public headers: Qt's keywords (signals, slots,
// emit, foreach) are macros from here on, as in every file of ours that includes a Qt header.
#pragma once

#include <QObject>
