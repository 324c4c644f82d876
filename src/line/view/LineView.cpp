/*
 * Defines the virtual LineView destructor out of line, defaulted.
 */
#include "line/view/LineView.h"

LineView::~LineView() = default;
