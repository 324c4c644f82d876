/*
 * Defines the defaulted virtual destructors of AppNotice and AppNoticeFactory.
 */
#include "core/AppNotice.h"

AppNotice::~AppNotice() = default;
AppNoticeFactory::~AppNoticeFactory() = default;
