/*
 * Computes the message box's client size, picture top and button positions from the label's size
 * and the button set, using only MsgBoxGeometry's constants.
 */
#include "ui/MsgBoxGeometry.h"

#include <algorithm>
#include <cmath>

int RoundHalfEven(double value) {
    const double down = std::floor(value);
    const double diff = value - down;
    if (diff > 0.5)
        return int(down) + 1;
    if (diff < 0.5)
        return int(down);
    // Exactly halfway, an even floor is kept and an odd one rounds up: 2.5 gives 2, and 3.5 gives
    // 4.
    return std::fmod(down, 2.0) == 0.0 ? int(down) : int(down) + 1;
}

MsgBoxGeometry ComputeMsgBoxGeometry(QSize labelSize, MsgButtons buttons) {
    using G = MsgBoxGeometry;
    G g;
    // The picture's width stands in for a right margin as wide as the left one.
    const int width =
        std::max(G::LabelLeft + labelSize.width() + G::PictureWidth + 10, G::MinWidth);
    const int labelBottom = G::LabelTop + labelSize.height();
    // Text that reaches below the picture sets the height, plus the strip and a 10-pixel margin.
    // Otherwise the picture sets it.
    int height = labelBottom > G::PictureHeight ? labelBottom + G::StripHeight + 10
                                                : G::PictureHeight + G::StripHeight;
    g.stripHeight = G::StripHeight;
    // When the set shares no bit with mbOKCancel, the strip's height is taken back out.
    if ((buttons & mbOKCancel) == 0) {
        height -= G::StripHeight;
        g.stripHeight = 0;
    }
    g.client = QSize(width, height);
    g.pictureTop =
        RoundHalfEven((height - g.stripHeight) / 2.0) - RoundHalfEven(G::PictureHeight / 2.0);

    g.hasOK = (buttons & 1) != 0;
    g.hasCancel = (buttons & 2) != 0;
    const int count = int(g.hasOK) + int(g.hasCancel);
    // The buttons' centres split the width evenly. For example, a width of 150 with both buttons
    // gives a step of 50, so OK's left edge is 50 - 23 = 27 and Cancel's is 77.
    const int step = RoundHalfEven(double(width) / (count + 1));
    const int top = height - G::ButtonHeight;
    int k = 1;
    if (g.hasOK)
        g.okPos = QPoint(k++ * step - G::ButtonWidth / 2, top);
    if (g.hasCancel)
        g.cancelPos = QPoint(k * step - G::ButtonWidth / 2, top);
    return g;
}
