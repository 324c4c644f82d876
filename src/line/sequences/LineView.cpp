/*
 * Defines the LineView destructor out of line, defaulted, in this file.
 */
#include "line/sequences/LineView.h"

LineView::~LineView() = default;
