/*
 * Defines LinePresence's defaulted destructor out of line, in this source file.
 */
#include "line/sequences/LinePresence.h"

LinePresence::~LinePresence() = default;
