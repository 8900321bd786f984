// CSignal: one analogue channel of the electronics as the operator sees it (id, internal name,
// display name, unit and the physical values at 0 % and 100 % of the converter's range), with
// the conversion between a fraction of full scale and a physical value.
#pragma once

#include "core/EventSource.h"
#include "core/StringValue.h"

class CSignal : public CEventSource
{
public:
    // The only notification, sent by the signal itself: it changed.
    static constexpr CNotice<1001, CSignal*> kChanged{};  // the signal

    // Id -1, empty texts, full scale 1.0, zero 0.0.
    CSignal();
    CSignal(int id, const CStringValue& name, const CStringValue& displayName, const CStringValue& unit,
            double fullScaleValue, double zeroValue);
    // The six values; the copy has listeners of its own (none) and nobody is notified.
    CSignal(const CSignal& other);
    // Listeners get no destroy notice: the owning calibration announces its own end instead.
    ~CSignal() override;

    // All six values, then 1001.
    CSignal& Assign(const CSignal& other);
    CSignal& operator=(const CSignal& other) { return Assign(other); }
    // Display name, unit, full scale and zero; id and name stay. Then 1001.
    void AssignProperties(const CSignal& other);

    int GetId() const { return m_id; }
    // The one setter that notifies nothing.
    void SetId(int id) { m_id = id; }
    CStringValue GetName() const { return m_name; }
    CStringValue GetDisplayName() const { return m_displayName; }
    CStringValue GetUnit() const { return m_unit; }
    double GetFullScaleValue() const { return m_fullScaleValue; }
    double GetZeroValue() const { return m_zeroValue; }

    // Each stores and then notifies 1001, also when the value is unchanged.
    void SetName(const CStringValue& name);
    void SetDisplayName(const CStringValue& displayName);
    void SetUnit(const CStringValue& unit);
    void SetFullScaleValue(double value);
    void SetZeroValue(double value);

    // (v - Z) / (F - Z) and (F - Z) * f + Z; not clamped, and F == Z is not guarded.
    double ToFraction(double value) const;
    double FromFraction(double fraction) const;

private:
    void NotifyChanged();

    int m_id = -1;
    CStringValue m_name;
    CStringValue m_displayName;
    CStringValue m_unit;
    double m_fullScaleValue = 1.0;
    double m_zeroValue = 0.0;
};
