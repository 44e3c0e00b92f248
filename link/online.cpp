/*
 * The on-line flag and Apply caption, changed together only by setOnlineMode.
 */
#include "link/online.h"

namespace vkm {

bool OnlineMode = false;
QString ApplyCaption = applyCaptionOffline();

void setOnlineMode(bool on)
{
    OnlineMode = on;
    ApplyCaption = on ? applyCaptionOnline() : applyCaptionOffline();
}

} // namespace vkm
