// The one renderer of the page model: every back end (preview, printer,
// PDF, page images) paints pages through it, so all of them show the same
// report.
//
// Coordinates: the painter is scaled so that one logical unit is 0.01 mm
// (a tenth of the page model's unit), which keeps font pixel sizes exact
// enough; PaintPage sets that scale from the device resolution.
#pragma once

#include <QPainter>
#include <QRectF>
#include <string>

#include "data/report/page_model.h"

namespace report::qt {

// Paints the page into target (device coordinates of the painter, before
// any scale); the page keeps its proportions, scaled to target's width.
// highlight, when given, marks that item (a find result).
void PaintPage(QPainter& painter, const TPreparedPage& page, const QRectF& target, int highlightItem = -1);

// The painter's scale for a device of that resolution: device pixels per
// 0.01 mm.
inline double DeviceScale(double dotsPerInch) { return dotsPerInch / 2540.0; }

}  // namespace report::qt
