/*
 * Checks by hand that the text is decimal, then leaves the conversion to strtod_l with the cached
 * "C" handle. Formatting switches the calling thread's locale around one snprintf instead, as that
 * takes no locale.
 */
#include "platform/NumberText.h"

#include "platform/NumericLocaleScope_p.h"

#include <cstdio>
#include <cstdlib>

locale_t NumericLocaleHandle()
{
    // Never freed: number formatting may still run in static destructors.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

namespace
{
bool IsBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

bool IsDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}
} // namespace

double ParseDoubleC(const char* text, const char** end)
{
    // Set first, so that the early returns below report nothing read.
    if (end)
        *end = text;
    if (!text)
        return 0.0;

    // Only decimal notation counts: find where the number starts and check that it is one.
    const char* p = text;
    while (IsBlank(*p))
        ++p;
    const char* sign = p;
    if (*p == '+' || *p == '-')
        ++p;
    if (!(IsDigit(*p) || (*p == '.' && IsDigit(p[1]))))
        return 0.0;
    // strtod would read "0x10" as 16. Stopping at the "x" yields zero with its sign kept: "-0x10"
    // gives -0.0.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (end)
            *end = p + 1;
        return *sign == '-' ? -0.0 : 0.0;
    }

    char* stop = nullptr;
    const locale_t c = NumericLocaleHandle();
    const double value = c ? strtod_l(text, &stop, c) : std::strtod(text, &stop);
    if (end)
        *end = stop;
    return value;
}

int FormatFixedC(char* out, int size, int precision, double value)
{
    const CNumericLocaleScope scope;
    // A negative size cast to size_t would become a huge limit; as 0 it writes nothing and still
    // returns the length.
    return std::snprintf(out, size > 0 ? static_cast<size_t>(size) : 0, "%.*f", precision, value);
}
