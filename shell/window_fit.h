#pragma once
// Windows on screens too small for their designed size (a high scale factor on
// a small screen): a window's frame is kept inside the available area of its
// screen.
#include <QRect>

class QWidget;

namespace korvel {

// The frame fitted into the area: a side that does not fit is cut to the
// area's, then the frame moves as little as puts it inside. A frame that fits
// stays as it is.
QRect fitIntoArea(const QRect& frame, const QRect& area);

// Fits `window` into its screen's available area each time it is shown, and
// again when the desktop has put its frame around it: it keeps its designed
// size where that fits, and is made smaller where not (a fixed side stays
// fixed, at the size that fits).
void keepWindowOnScreen(QWidget* window);

}  // namespace korvel
