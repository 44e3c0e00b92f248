#pragma once
// `vkmtool COMMAND --help`: one command's part of the usage texts. The
// usage texts are the one table of commands and their help: an entry is a
// line indented by two spaces that starts with the command's name, with
// the lines indented further below it; a command listed under a heading
// that names the link options ("Controller commands") gets those options
// too. A command added to a usage text has its own help with it.

#include <QString>
#include <QStringList>

namespace vkmtool {

// The help of `command` from `usageTexts` (in order); empty when no entry
// names it.
QString commandHelp(const QString& command, const QStringList& usageTexts);

// True when `args` (after the command's name) ask for its help.
bool asksForHelp(const QStringList& args);

} // namespace vkmtool
