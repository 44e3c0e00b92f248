/*
 * Parses vkm's arguments with QCommandLineParser before any QApplication exists. Besides help and
 * version, it registers Qt's standard GUI options, valued or flag, so the parser accepts them
 * instead of rejecting them as unknown. The list overload takes the arguments and three
 * environment values and returns what to print and whether to exit. The argc/argv overload gathers
 * those inputs from the process and does the printing. The exit code is 2 for a parse error or
 * extra files, 0 for help or version, and 1 when the platform needs a display and none is set.
 */
#include "app/commandline.h"

#include "app/buildversion.h"

#include <QCommandLineParser>

#include <cstdio>

namespace vkm {
namespace {

// Qt's options of every GUI application: taken here so that they are no
// error, used by QApplication.
const char* const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                       "qwindowicon", "qwindowtitle", "style", "stylesheet", "display", "geometry",
                                       "title", "name", "session"};
// Qt options that take no value; each option in the list above takes one.
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Printed alone for --help, and after the message for every usage error.
const char* const kUsage =
    "usage: vkm [FILE]\n"
    "\n"
    "The configurator of the Tenzar crane controller (\"Управление ВКМ\").\n"
    "FILE, a settings file (.bin), is opened once the window is up, as\n"
    "\"Открыть\" opens it; a file of the previous layout is offered for\n"
    "conversion.\n"
    "\n"
    "  -h, --help       this text\n"
    "  -v, --version    the version\n"
    "\n"
    "Qt's options of every application are taken too, for example\n"
    "-platform offscreen, -style fusion.\n";

// Whether the platform Qt will use needs a display server.
bool needsDisplay(const QString& platform)
{
    // An unset QT_QPA_PLATFORM means Qt's default, which is treated as needing a display.
    if (platform.isEmpty())
        return true;
    // A list needs a display only if every entry is xcb or starts with wayland: "wayland;xcb"
    // needs one, while "xcb;offscreen" returns false at offscreen.
    for (const QString& p : platform.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (p != QLatin1String("xcb") && !p.startsWith(QLatin1String("wayland")))
            return false;
    return true;
}

} // namespace

QString noDisplayText()
{
    return QStringLiteral("vkm: нет дисплея (переменная DISPLAY или WAYLAND_DISPLAY не задана)");
}

CommandLine parseCommandLine(const QStringList& args, const QString& platform, const QString& display,
                             const QString& waylandDisplay)
{
    CommandLine line;
    QCommandLineParser parser;
    // In this mode "-platform" and "-style" parse as long options, and "-hv" is one unknown
    // option, not -h plus -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : kQtValueOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), {}, QStringLiteral("value")));
    for (const char* name : kQtFlagOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    // parse, unlike process, returns errors as text instead of exiting the process itself.
    if (!parser.parse(args)) {
        line.err = QStringLiteral("vkm: %1\n%2").arg(parser.errorText(), QString::fromUtf8(kUsage));
        line.exitCode = 2;
        return line;
    }
    // Help wins when both help and version are given.
    if (parser.isSet(help)) {
        line.out = QString::fromUtf8(kUsage);
        line.exitCode = 0;
        return line;
    }
    if (parser.isSet(version)) {
        line.out = QStringLiteral("vkm %1\n").arg(packageVersion());
        line.exitCode = 0;
        return line;
    }
    // args[0], the program name, is not counted as a positional argument.
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        line.err = QStringLiteral("vkm: one file at most, not %1\n%2").arg(files.size()).arg(QString::fromUtf8(kUsage));
        line.exitCode = 2;
        return line;
    }
    line.file = files.value(0);
    // A -platform on the command line takes precedence over QT_QPA_PLATFORM for the display check.
    const QString chosen = parser.isSet(QStringLiteral("platform")) ? parser.value(QStringLiteral("platform")) : platform;
    // Either DISPLAY or WAYLAND_DISPLAY is enough. file is still filled in this case.
    if (needsDisplay(chosen) && display.isEmpty() && waylandDisplay.isEmpty()) {
        line.err = noDisplayText() + QLatin1Char('\n');
        line.exitCode = 1;
    }
    return line;
}

CommandLine parseCommandLine(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    CommandLine line = parseCommandLine(args, qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
                                        qEnvironmentVariable("WAYLAND_DISPLAY"));
    // Printed here, so the caller only has to check exitCode.
    if (!line.out.isEmpty())
        std::fputs(line.out.toLocal8Bit().constData(), stdout);
    if (!line.err.isEmpty())
        std::fputs(line.err.toLocal8Bit().constData(), stderr);
    return line;
}

} // namespace vkm
