#pragma once
// vkmtool check, and the check that vkmtool write runs before it writes.

#include "core/settings.h"

#include <QStringList>

namespace vkmtool {

// check FILE [--json]: the findings of a settings file or an image, errors
// first; status 0 none that is an error or a warning, 1 some, 2 bad input.
int cmdCheck(const QStringList& args);

// Before a write: warnings are listed on stderr and the write goes on; with
// errors the findings go to stderr and ToolError (status 2) stops the write,
// unless `force`.
void checkBeforeWrite(const vkm::SettingsRecord& r, bool force);

} // namespace vkmtool
