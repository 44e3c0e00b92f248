#pragma once
// vkmtool's controller commands: the configurator's own protocol and
// transfer code over a serial device named on the command line.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vkmtool {

// Options that stand before a controller command.
struct LinkOptions {
    QString port;          // --port DEVICE or COMn (required by every controller command but find)
    int baud = 9600;       // --baud N, one of the port speeds
    bool baudGiven = false;
    int address = 1;       // --address A (0: no address byte)
    QString logFile;       // --log FILE: every exchange, one line each
    bool given = false;    // any of them was given
};

// Takes the leading --port/--baud/--address/--log options off `args` into `opts`;
// throws ToolError (status 2) on a bad or incomplete option.
QStringList takeLinkOptions(const QStringList& args, LinkOptions& opts);

// A decimal or 0x-hexadecimal number in lo..hi; throws ToolError (status 2)
// naming `what` otherwise.
uint32_t parseNumber(const QString& text, uint32_t lo, uint32_t hi, const char* what);

int cmdReadImage(const LinkOptions& opts, const QStringList& args);
int cmdRead(const LinkOptions& opts, const QStringList& args);
int cmdWrite(const LinkOptions& opts, const QStringList& args);
int cmdPeek(const LinkOptions& opts, const QStringList& args);
int cmdPoke(const LinkOptions& opts, const QStringList& args);
int cmdDumpFlash(const LinkOptions& opts, const QStringList& args);
int cmdSetSpeed(const LinkOptions& opts, const QStringList& args);
// The speed a controller answers at, on --port or on every device present.
int cmdFind(const LinkOptions& opts, const QStringList& args);
// The serial devices present and the COM numbers of vkm.ini mapped to each.
int cmdPorts(const QStringList& args);

// Usage lines of the controller commands, for vkmtool --help.
extern const char* kLinkUsage;

} // namespace vkmtool
