#pragma once
// Whether the settings in memory are kept anywhere: in the file they were
// last opened from or saved to (or, for settings never saved, what was last
// read or defaulted), and in the controller (the image last read from it or
// written to it in this session).

#include "settings.h"

#include <memory>

namespace vkm {

class ChangeMarks {
public:
    ChangeMarks();
    ~ChangeMarks();

    // The settings as their file holds them now.
    void setBaseline(const SettingsRecord& r);
    // The controller holds the settings `r` (read from it).
    void controllerHolds(const SettingsRecord& r);
    // The controller holds bytes from..to (inclusive, image offsets; the
    // whole 8-byte blocks that cover them) of `image` (written to it).
    void controllerWrote(const ImageBuffer& image, int from, int to);
    // Nothing is known of the controller (a new session).
    void forgetController();

    // The settings differ from their file ("*" in the caption).
    bool unsaved(const SettingsRecord& r) const;
    // The settings differ from the controller's last known image; false
    // when none is known.
    bool unwritten(const SettingsRecord& r) const;
    bool controllerKnown() const { return controller_ != nullptr; }

private:
    std::unique_ptr<SettingsRecord> baseline_;
    std::unique_ptr<ImageBuffer> controller_;
};

} // namespace vkm
