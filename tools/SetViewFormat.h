// CSetViewFormat: the base of the formats that export a whole data-set view.
#pragma once

#include "tools/FileFormat.h"

class CDataSetView;

class CSetViewFormat : public CFileFormat
{
public:
    explicit CSetViewFormat(CDataSetView* view) : m_view(view) {}

    virtual CDataSetView* SetView(CDataSetView* view) { return m_view = view; }
    virtual CDataSetView* GetView() const { return m_view; }

private:
    CDataSetView* m_view;
};
