#pragma once
// Putting a window of its own back where the user left it, and reading where
// that is.

#include <QWidget>

#include "settings/WindowPlace.h"

namespace orlenta {

// The position with the frame (as move() takes it) and the size without it (as
// resize() takes it), with the column widths given.
TWindowPlace PlaceOf(const QWidget &window, std::vector<int> columns);

// Sizes and moves the window; a place that lies off every screen (a monitor
// unplugged since) is pulled back onto the nearest one, and a size larger than
// it shrinks to fit.
void PutInPlace(QWidget &window, const TWindowPlace &place);

}  // namespace orlenta
