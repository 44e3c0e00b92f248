// vkmtool: the configurator's settings and controller operations from the
// command line, for service scripts and for checking files without the GUI.

#include "commandhelp.h"
#include "checkcommand.h"
#include "filecommands.h"
#include "linkcommands.h"
#include "reportcommand.h"
#include "toolerror.h"

#include "core/version.h"
#include "link/porterror.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

using namespace vkmtool;

namespace {

// The file commands' usage. The full help prints it followed by kLinkUsage and kExitUsage, and
// commandHelp cuts single-command help out of it.
const char* kUsage =
    "usage: vkmtool [LINK OPTIONS] COMMAND ARGS...\n"
    "\n"
    "Settings files (15072 bytes), images (2048 bytes) and legacy files (14696 bytes):\n"
    "  defaults OUT                 write the settings of a new configuration\n"
    "  export SETTINGS OUT          pack SETTINGS and write the 2049-byte flash.bin image\n"
    "  unpack IMAGE BASE OUT        unpack the first 2048 bytes of IMAGE over BASE\n"
    "  convert LEGACY BASE OUT      convert a legacy file; BASE gives the kept texts\n"
    "  show SETTINGS                print every field, one value a line\n"
    "  diff A B                     the fields that differ, \"name: valueA -> valueB\";\n"
    "                               A and B settings files or 2048-byte images\n"
    "                               (unpacked over the factory defaults); exit\n"
    "                               status 0 equal, 1 different, 2 bad input\n"
    "  report SETTINGS OUT [--remark TEXT] [--no-history]\n"
    "                               the service report as PDF (or HTML when OUT\n"
    "                               ends in .html); the history's previous image\n"
    "                               of the same crane unless --no-history\n"
    "  check FILE [--json]          the settings check: one line per finding,\n"
    "                               \"LEVEL ID ITEM: MESSAGE\", errors first; FILE a\n"
    "                               settings file or an image (as diff); --json a\n"
    "                               JSON array; status 0 no error or warning,\n"
    "                               1 some, 2 bad input\n"
    "  show --labels SETTINGS       the same under the editors' names, values as\n"
    "                               the editors show them (\"label=value\")\n"
    "  diff --labels A B            the same, \"label: valueA -> valueB\"\n"
    "\n";

const char* kExitUsage =
    "\n"
    "vkmtool COMMAND --help prints the help of COMMAND; vkmtool --version the version.\n"
    "Exit status: 0 success, 1 port or controller failure, 2 bad arguments or files.\n";

using Command = std::function<int(const QStringList&)>;

// The report lays out text and writes a PDF: that needs Qt's GUI module,
// on the offscreen platform unless the caller chose one.
bool needsGui(int argc, char* argv[])
{
    // Every argument is scanned, not just the command position, so a file or remark text equal to
    // "report" passed to another command also starts the GUI application.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "report") == 0)
            return true;
    return false;
}

// The offscreen platform asks for a runtime folder it never uses; a script
// run without a session (cron, ssh) has none, and the warning would stand
// before the tool's own lines on stderr.
QtMessageHandler qtHandler = nullptr;

void quietRuntimeWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Only this one warning is dropped, matched by its prefix. Every other message goes to the
    // handler that was installed before.
    if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    // When the saved handler is null, the message is dropped.
    if (qtHandler)
        qtHandler(type, context, text);
}

} // namespace

int main(int argc, char* argv[])
{
    // One pointer of the base type holds either application. It lives until main returns, after
    // the command has finished.
    std::unique_ptr<QCoreApplication> app;
    if (needsGui(argc, argv)) {
        // The platform is chosen only when the caller left it unset, and it must be in the
        // environment before QGuiApplication is built, since that is where the platform plugin
        // loads.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The filter is installed before the application exists, so the warning raised during
        // construction is caught.
        qtHandler = qInstallMessageHandler(quietRuntimeWarning);
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // mid(1) drops the program name.
    QStringList args = app->arguments().mid(1);
    // --version is recognised only as the very first argument, before link options are taken off.
    if (args.value(0) == QLatin1String("--version")) {
        std::printf("vkmtool %s\n", vkm::kVersionText);
        return kExitOk;
    }
    LinkOptions link;
    try {
        // The link options are removed before the command name is read, so "--port COM3 read ..."
        // leaves "read ..." here. A bad option exits with the ToolError's status.
        args = takeLinkOptions(args, link);
    } catch (const ToolError& e) {
        std::fprintf(stderr, "vkmtool: %s\n", e.what());
        return e.status;
    }
    // Controller commands take the link options; a later one (dump-flash,
    // set-speed) is one more line here.
    const auto withLink = [&link](int (*cmd)(const LinkOptions&, const QStringList&)) {
        // Binds the controller commands to the same one-argument Command form as the file
        // commands. The link reference stays valid because the map and link both live in main.
        return Command([&link, cmd](const QStringList& a) { return cmd(link, a); });
    };

    // Lookup is exact and case-sensitive on the QString name.
    const std::map<QString, Command> commands = {
        {QStringLiteral("defaults"), cmdDefaults},
        {QStringLiteral("export"), cmdExport},
        {QStringLiteral("unpack"), cmdUnpack},
        {QStringLiteral("convert"), cmdConvert},
        {QStringLiteral("show"), cmdShow},
        {QStringLiteral("diff"), cmdDiff},
        {QStringLiteral("report"), cmdReport},
        {QStringLiteral("check"), cmdCheck},
        {QStringLiteral("read-image"), withLink(cmdReadImage)},
        {QStringLiteral("read"), withLink(cmdRead)},
        {QStringLiteral("write"), withLink(cmdWrite)},
        {QStringLiteral("peek"), withLink(cmdPeek)},
        {QStringLiteral("poke"), withLink(cmdPoke)},
        {QStringLiteral("dump-flash"), withLink(cmdDumpFlash)},
        {QStringLiteral("set-speed"), withLink(cmdSetSpeed)},
        {QStringLiteral("find"), withLink(cmdFind)},
        {QStringLiteral("ports"), cmdPorts},
    };

    // With no arguments the usage goes to stderr with status 2; an explicit --help or -h sends it
    // to stdout with status 0.
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        FILE* out = args.isEmpty() ? stderr : stdout;
        std::fputs(kUsage, out);
        std::fputs(kLinkUsage, out);
        std::fputs(kExitUsage, out);
        return args.isEmpty() ? kExitInput : kExitOk;
    }
    // Only the first remaining argument names the command; the rest go to it unchanged.
    const auto it = commands.find(args[0]);
    if (it == commands.end()) {
        std::fprintf(stderr, "vkmtool: unknown command '%s' (see vkmtool --help)\n", qPrintable(args[0]));
        return kExitInput;
    }
    // COMMAND --help: that command's lines of the usage texts.
    if (asksForHelp(args.mid(1))) {
        // Both usage texts are searched for the command's lines. An empty result prints kUsage
        // alone instead.
        const QString help = commandHelp(args[0], {QString::fromUtf8(kUsage), QString::fromUtf8(kLinkUsage)});
        std::fputs(help.isEmpty() ? kUsage : qPrintable(help), stdout);
        return kExitOk;
    }
    try {
        // The command receives everything after its name. A ToolError carries its own status, a
        // PortClosedError maps to status 1, and any other exception is not caught here.
        return it->second(args.mid(1));
    } catch (const ToolError& e) {
        std::fprintf(stderr, "vkmtool: %s\n", e.what());
        return e.status;
    } catch (const vkm::PortClosedError& e) {
        // the device went away under the command
        std::fprintf(stderr, "vkmtool: %s\n", e.what());
        return kExitLink;
    }
}
