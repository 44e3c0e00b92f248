#pragma once
// vkmtool report: the service report of a settings file as PDF or HTML.

#include <QStringList>

namespace vkmtool {

// report SETTINGS OUT [--remark TEXT] [--no-history]
int cmdReport(const QStringList& args);

} // namespace vkmtool
