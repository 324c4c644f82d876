/*
 * Gives TrayItem's virtual destructor an out-of-line default body.
 */
#include "platform/tray/TrayItem.h"

TrayItem::~TrayItem() = default;
