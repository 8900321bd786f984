// CInfoEntry: one text info of a data set, {name, value}. A name beginning with "-- " marks the
// header of an info group.
#pragma once

#include "core/EventSource.h"
#include "core/StringValue.h"
#include "platform/String.h"

class CInfoEntry : public CEventSource
{
public:
    // Sent by SetValue (the data set sets the value): the entry's name, valid during the call.
    static constexpr CNotice<1001, CAddressOf<CString>> kValueSet{};

    CInfoEntry(const CString& name, const CStringValue& value);

    const CString& GetName() const { return m_name; }
    const CStringValue& GetValue() const { return m_value; }
    // Stores the value and notifies 1001, also when it is the same.
    void SetValue(const CStringValue& value);

    // Asked for every entry a group search passes: settled once, the name never changes.
    BOOL IsGroupHeader() const { return m_groupHeader; }

private:
    CString m_name;
    CStringValue m_value;
    BOOL m_groupHeader;
};
