/*
 * Tracks two references for the settings in memory: a copy of the record as its file holds it,
 * compared byte for byte, and the controller's packed image. The image is set whole from a read
 * and updated from writes in whole 8-byte blocks. unwritten repacks the record and compares it
 * with that image.
 */
#include "changemarks.h"

#include "image.h"

#include <algorithm>
#include <cstring>

namespace vkm {

ChangeMarks::ChangeMarks() = default;
ChangeMarks::~ChangeMarks() = default;

void ChangeMarks::setBaseline(const SettingsRecord& r)
{
    baseline_ = std::make_unique<SettingsRecord>(r);
}

void ChangeMarks::controllerHolds(const SettingsRecord& r)
{
    controller_ = std::make_unique<ImageBuffer>();
    controller_->fill(0);
    PackImage(r, *controller_);
}

void ChangeMarks::controllerWrote(const ImageBuffer& image, int from, int to)
{
    // With no image yet, only a write that spans the whole image starts one.
    if (!controller_) {
        // a part alone leaves the rest unknown, so nothing is claimed
        if (from > 0 || to < int(kImageSize) - 1)
            return;
        controller_ = std::make_unique<ImageBuffer>();
        controller_->fill(0);
    }
    // Widens to whole blocks: from 10 and to 17 copy bytes 8..23.
    const int first = std::max(0, from / 8 * 8);
    const int end = std::min(int(kImageSize), (to / 8 + 1) * 8);
    if (end > first)
        std::memcpy(controller_->data() + first, image.data() + first, std::size_t(end - first));
}

void ChangeMarks::forgetController()
{
    controller_.reset();
}

bool ChangeMarks::unsaved(const SettingsRecord& r) const
{
    return baseline_ && std::memcmp(baseline_->bytes(), r.bytes(), kSettingsSize) != 0;
}

bool ChangeMarks::unwritten(const SettingsRecord& r) const
{
    if (!controller_)
        return false;
    const auto packed = std::make_unique<ImageBuffer>();
    packed->fill(0);
    PackImage(r, *packed);
    return std::memcmp(packed->data(), controller_->data(), kImageSize) != 0;
}

} // namespace vkm
