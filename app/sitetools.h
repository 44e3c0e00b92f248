#pragma once
// The main window's side of the site tools: the calibration dialogs' changed
// points go into the settings history as calibration entries, and while the
// channel test has the controller's calculations stopped the status bar
// says so in red.

namespace vkm {

class TSDIAppForm;

void connectSiteTools(TSDIAppForm& window);

} // namespace vkm
