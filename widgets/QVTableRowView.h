#pragma once
// The row view of the tool and report tables: the rounded selection of the
// program's lists, across the whole row (these tables have no gutter
// column beside the scroll bar).

#include "widgets/QVScanRowView.h"

class QVTableRowView : public QVScanRowView {
protected:
    bool stopsAtGutter(const QTableView &) const override { return false; }
};
