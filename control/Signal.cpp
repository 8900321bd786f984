/*
 * Holds the six values of a channel and converts linearly between its physical values and
 * fractions of full scale. The assigning methods store first and send the change notice last, so a
 * listener that reads the signal back finds the new values in place.
 */
#include "control/Signal.h"

#include <cstdint>

CSignal::CSignal() : CEventSource(FALSE) {}

CSignal::CSignal(int id, const CStringValue& name, const CStringValue& displayName, const CStringValue& unit,
                 double fullScaleValue, double zeroValue)
    : CEventSource(FALSE),
      m_id(id),
      m_name(name),
      m_displayName(displayName),
      m_unit(unit),
      m_fullScaleValue(fullScaleValue),
      m_zeroValue(zeroValue)
{
}

CSignal::CSignal(const CSignal& other)
    : CEventSource(FALSE),
      m_id(other.m_id),
      m_name(other.m_name),
      m_displayName(other.m_displayName),
      m_unit(other.m_unit),
      m_fullScaleValue(other.m_fullScaleValue),
      m_zeroValue(other.m_zeroValue)
{
}

CSignal::~CSignal() = default;

// One notice goes out after the sixth value, so a listener does not meet a mix of old and new
// scale. This signal keeps its own listeners; those of the other are not taken over.
CSignal& CSignal::Assign(const CSignal& other)
{
    m_id = other.m_id;
    m_name = other.m_name;
    m_displayName = other.m_displayName;
    m_unit = other.m_unit;
    m_fullScaleValue = other.m_fullScaleValue;
    m_zeroValue = other.m_zeroValue;
    NotifyChanged();
    return *this;
}

void CSignal::AssignProperties(const CSignal& other)
{
    m_displayName = other.m_displayName;
    m_unit = other.m_unit;
    m_fullScaleValue = other.m_fullScaleValue;
    m_zeroValue = other.m_zeroValue;
    NotifyChanged();
}

void CSignal::SetName(const CStringValue& name)
{
    m_name = name;
    NotifyChanged();
}

void CSignal::SetDisplayName(const CStringValue& displayName)
{
    m_displayName = displayName;
    NotifyChanged();
}

void CSignal::SetUnit(const CStringValue& unit)
{
    m_unit = unit;
    NotifyChanged();
}

void CSignal::SetFullScaleValue(double value)
{
    m_fullScaleValue = value;
    NotifyChanged();
}

void CSignal::SetZeroValue(double value)
{
    m_zeroValue = value;
    NotifyChanged();
}

// With zero -10 and full scale 10, a value of 5 gives 15 / 20 = 0.75, and FromFraction(0.75)
// returns 5.
double CSignal::ToFraction(double value) const
{
    return (value - m_zeroValue) / (m_fullScaleValue - m_zeroValue);
}

double CSignal::FromFraction(double fraction) const
{
    return (m_fullScaleValue - m_zeroValue) * fraction + m_zeroValue;
}

void CSignal::NotifyChanged()
{
    Notify(kChanged, this);
}
