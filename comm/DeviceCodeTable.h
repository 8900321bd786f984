// Names and kinds of the command and attribute codes of the electronics (45 to 137).
#pragma once

#include "platform/Types.h"

struct DeviceCodeEntry
{
    // The kind doubles as the trace class of a job's trace line ("Attr: " 2, "Cmd : " 4).
    enum : int
    {
        Attribute = 2, // read with an empty text, written with a decimal text
        Command = 4,   // an action, possibly with a parameter text
    };

    const char* name;
    int kind;
};

class DeviceCodeTable
{
public:
    static constexpr int FirstCode = 45;
    static constexpr int LastCode = 137;
    static constexpr int EntryCount = LastCode - FirstCode + 1;

    static constexpr BOOL Contains(int code) { return code >= FirstCode && code <= LastCode; }

    // The entry of a code, NULL for a code without one (0, the empty command of a cancelled
    // job, and anything else outside 45 .. 137).
    static const DeviceCodeEntry* Lookup(int code);
};
