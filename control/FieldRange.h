// CFieldRange: the values that the entry field of a block parameter on the block's panel takes.
// The panel attaches its field with the range and the block holds a value read from a parameter
// file to it, so that what the panel shows is what the block uses.
#pragma once

struct CFieldRange
{
    double min;
    double max;

    // The value when within the range, else the nearer end. NaN is held as 0 would be: a file's
    // text that is no number reads as 0.
    constexpr double Hold(double value) const
    {
        if (value != value)
            value = 0.0;
        return value < min ? min : value > max ? max : value;
    }
};
