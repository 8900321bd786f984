// The "C" locale for number text, shared by the platform's formatting and parsing.
// Private to platform .cpp files.
#pragma once

#include <locale.h>

// The "C" locale as a handle for the *_l functions and uselocale(). Created once and kept for
// the life of the process; (locale_t)0 only when the C library could not allocate it, in which
// case callers fall back to the current locale.
locale_t NumericLocaleHandle();

// Switches the calling thread to the "C" locale for its lifetime, then restores the thread's
// previous locale (which may be the global one).
class CNumericLocaleScope
{
public:
    CNumericLocaleScope()
    {
        if (locale_t c = NumericLocaleHandle())
            m_previous = uselocale(c);
    }
    ~CNumericLocaleScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    CNumericLocaleScope(const CNumericLocaleScope&) = delete;
    CNumericLocaleScope& operator=(const CNumericLocaleScope&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(nullptr);
};
