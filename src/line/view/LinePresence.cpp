/*
 * Defines the virtual LinePresence destructor out of line, defaulted.
 */
#include "line/view/LinePresence.h"

LinePresence::~LinePresence() = default;
