#pragma once
// vkm's command line: `vkm [FILE]`, --help and --version, and Qt's own
// options (-platform, -style, ...), which QApplication takes. Read before
// the application object exists, so that --help, --version and a missing
// display need no display.

#include <QString>
#include <QStringList>

#include <optional>

namespace vkm {

struct CommandLine {
    QString file;                 // the settings file to open; empty: none
    std::optional<int> exitCode;  // set: exit at once with it
    QString out;                  // printed on stdout (--help, --version)
    QString err;                  // printed on stderr
};

// `args` from the program name on; `platform` is QT_QPA_PLATFORM, `display`
// and `waylandDisplay` DISPLAY and WAYLAND_DISPLAY.
CommandLine parseCommandLine(const QStringList& args, const QString& platform, const QString& display,
                             const QString& waylandDisplay);
// The same over the process's arguments and environment; prints `out` and
// `err`.
CommandLine parseCommandLine(int argc, char** argv);

// "vkm: нет дисплея (переменная DISPLAY или WAYLAND_DISPLAY не задана)"
QString noDisplayText();

} // namespace vkm
