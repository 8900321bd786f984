// CCrossSectionTool: a line drawn across an image whose profile shows live in the Tool Info
// panel's section display, following every drag step, every committed change of the line and
// every change of what the source view shows. A double click opens the profile, with its length
// and value range in the info group "Section", as a new document.
#pragma once

#include "core/EventSubscription.h"
#include "tools/MeasureLengthTool.h"

class CDataSetView;
class CEventInfo;

// The readout is the length tool's; the line has one arrow, at its end, and stays inside the
// area.
class CCrossSectionTool : public CMeasureLengthTool
{
public:
    CCrossSectionTool() = default;
    ~CCrossSectionTool() override;

    int GetType() const override { return kCrossSection; }
    BOOL Attach(CViewArea* area) override;
    // Stops listening to the source view; the marker goes.
    void Cancel() override;
    // The length readout, then the profile.
    void UpdateReadout() override;
    void OnMarkerChanged(CMarker* marker) override;

    // The source view replaced its data, buffer, size, channel, frame, line operation or Z
    // range: the profile follows; its destruction ends the listening.
    void OnSourceViewEvent(CEventInfo* info);
    // The profile along the line, sampled anew.
    void UpdateSection();

    // The physical length the profile spans: the shown length, or the width.
    double GetSectionLength() const { return m_sectionLength; }

protected:
    BOOL Compute() override;

    // The section display's data-set view; NULL without panel or display.
    CDataSetView* GetSectionDisplay() const;
    // A new document with a copy of the section display, its buffer view in the source view's
    // graph mode, view mode and view size, the window fitted around it.
    void OpenSection(CDataSetView* display) const;

    double m_sectionLength = 0.0;

private:
    // The length that row 1 of the readout shows: on an image without z, else the width.
    double ShownLength() const;

    // The horizontal and vertical units agree.
    BOOL m_unitsEqual = FALSE;
    CEventSubscription m_sourceEvents;
};
