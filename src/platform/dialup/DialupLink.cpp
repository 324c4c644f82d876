/*
 * Defines the dial-up link interface's virtual destructor out of line.
 */
#include "platform/dialup/DialupLink.h"

DialupLink::~DialupLink() = default;
