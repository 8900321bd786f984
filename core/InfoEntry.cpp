/*
 * Holds a named text value, and each store sends notice 1001 carrying the name, not the value.
 */
#include "core/InfoEntry.h"

#include <cstring>

// m_groupHeader reads m_name, so m_name must stay declared before it.
CInfoEntry::CInfoEntry(const CString& name, const CStringValue& value)
    : CEventSource(TRUE), m_name(name), m_value(value),
      m_groupHeader(std::strncmp(m_name.GetString(), "-- ", 3) == 0 ? TRUE : FALSE)
{
}

void CInfoEntry::SetValue(const CStringValue& value)
{
    m_value = value;
    Notify(kValueSet, m_name);
}

