/*
 * Implements vkmtool's controller commands. takeLinkOptions strips the leading link options into
 * LinkOptions. Each command then checks its own arguments before building a Link, which opens the
 * serial port with its protocol and optional exchange log. Reads and writes go through the link
 * layer's transfer, settings-write, flash-dump and speed functions, with progress on stderr and
 * results on stdout or in files. rememberSpeed stores speeds that worked back into an existing
 * vkm.ini. Input problems throw inputError, and link failures throw ToolError with kExitLink.
 */
#include "linkcommands.h"

#include "checkcommand.h"
#include "filecommands.h"
#include "toolerror.h"

#include "core/image.h"
#include "core/interruptedwrite.h"
#include "core/files.h"
#include "core/settings.h"
#include "link/dumpmanifest.h"
#include "link/flashdump.h"
#include "link/infolog.h"
#include "link/inifile.h"
#include "link/linklog.h"
#include "link/protocol.h"
#include "link/qserial.h"
#include "link/serialdevices.h"
#include "link/dtrans.h"
#include "link/setspeed.h"
#include "link/settingswrite.h"
#include "link/speedsearch.h"
#include "link/transfer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>
#include <memory>

namespace vkmtool {

using namespace vkm;

// Help text in the format commandHelp reads: a line indented two spaces starts an entry, and
// deeper lines continue it. Because the heading starts with "Controller commands", every command
// under it also gets the "--" entries as link options in its help.
const char* kLinkUsage =
    "Controller commands (options before the command; numbers decimal or 0x-hex):\n"
    "  --port DEVICE [--baud N] [--address A] [--log FILE] COMMAND ...\n"
    "      --port      the serial device (required), e.g. /dev/ttyUSB0, or COM1..COM9\n"
    "                  as section \"Ports\" of vkm.ini maps them\n"
    "      --baud      line speed: 4800, 9600, 14400, 19200, 38400, 57600 or\n"
    "                  115200 (9600)\n"
    "      --address   controller address byte, 0 for none (1)\n"
    "      --log       append every exchange to FILE, one line each (the\n"
    "                  configurator's link log format, rotated at 1 MB)\n"
    "  read-image OUT               read the 2048-byte EEPROM image into OUT\n"
    "  read BASE OUT                read the controller's settings over BASE into OUT\n"
    "  write SETTINGS [--verify] [--changed] [--force]\n"
    "                               write SETTINGS (or a 2048-byte image, 2049: flash.bin)\n"
    "                               to the controller; --verify reads it back; --changed\n"
    "                               reads the controller first, writes only the blocks\n"
    "                               that differ and reads them back (\"N of 256 blocks\n"
    "                               written\"). The settings are checked first (as check):\n"
    "                               warnings go to stderr, errors stop the write (status 2)\n"
    "                               unless --force. A write that stops part way leaves its\n"
    "                               record and the two images in the settings history\n"
    "                               folder; writing either image with --changed\n"
    "                               finishes or undoes it\n"
    "  peek ADDR SPACE              print the word at ADDR of memory space SPACE\n"
    "  poke ADDR VALUE SPACE        write the byte VALUE at ADDR of memory space SPACE\n"
    "  dump-flash [--sectors LIST] [--dir DIR] [--replace | --resume]\n"
    "                               read flash sectors (LIST like 1-3,7; all 14) into\n"
    "                               DIR/sector1.bin .. sector14.bin with the manifest\n"
    "                               DIR/dump.txt (DIR: ., created when missing); a\n"
    "                               DIR holding another dump is refused unless\n"
    "                               --replace (its files removed first) or --resume\n"
    "                               (that dump goes on: failed blocks, unread sectors)\n"
    "  set-speed BAUD [--follow]    tell the controller to use BAUD (4800, 9600, 14400,\n"
    "                               19200, 38400, 57600); the port keeps --baud, or\n"
    "                               with --follow switches to BAUD and probes, going\n"
    "                               back to --baud when the controller does not answer\n"
    "                               there (status 1 then)\n"
    "  find                         the speed the controller answers at: one probe at\n"
    "                               each port speed, the last working one first, on\n"
    "                               --port or on every serial device present; prints\n"
    "                               DEVICE BAUD; the speed found becomes the speed of\n"
    "                               the port of vkm.ini that maps to the device\n"
    "\n"
    "Serial devices (no link options):\n"
    "  ports                        the serial devices present, one a line, fields\n"
    "                               separated by tabs: path, description, manufacturer,\n"
    "                               serial number, /dev/serial/by-id name and the COM\n"
    "                               numbers of vkm.ini that map to it (- for none); then\n"
    "                               every other existing device vkm.ini maps\n";

// Accepts 0x or 0X followed by hex digits, or a string that starts with a decimal digit. Signs,
// spaces, an empty string or a bare "0x" fail. The range is inclusive: with 0..255, "0x1F" gives
// 31 and "256" fails.
uint32_t parseNumber(const QString& text, uint32_t lo, uint32_t hi, const char* what)
{
    bool ok = false;
    qulonglong v = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = text.mid(2).toULongLong(&ok, 16);
    else if (!text.isEmpty() && text[0].isDigit())
        v = text.toULongLong(&ok, 10);
    if (!ok || v < lo || v > hi)
        throw inputError(QStringLiteral("%1 '%2' is not a number from %3 to %4")
                             .arg(QLatin1String(what), text).arg(lo).arg(hi));
    return static_cast<uint32_t>(v);
}

QStringList takeLinkOptions(const QStringList& args, LinkOptions& opts)
{
    int i = 0;
    // Options are taken in value pairs, and only at the front; the first argument not starting
    // with "--" ends them.
    while (i < args.size() && args[i].startsWith(QLatin1String("--"))) {
        const QString& o = args[i];
        // An unknown "--" argument also ends the options and is left for the command.
        if (o != QLatin1String("--port") && o != QLatin1String("--baud") && o != QLatin1String("--address")
            && o != QLatin1String("--log"))
            break;
        if (i + 1 >= args.size())
            throw inputError(QStringLiteral("%1 needs a value").arg(o));
        const QString& v = args[i + 1];
        if (o == QLatin1String("--port")) {
            if (v.isEmpty())
                throw inputError(QStringLiteral("--port needs a device"));
            opts.port = v;
        } else if (o == QLatin1String("--log")) {
            if (v.isEmpty())
                throw inputError(QStringLiteral("--log needs a file"));
            opts.logFile = v;
        } else if (o == QLatin1String("--baud")) {
            // Parsed over a wide range first, so a non-number gets the number message; then
            // checked against the port speeds.
            opts.baud = static_cast<int>(parseNumber(v, 1, 100000000, "--baud"));
            if (!isPortSpeed(opts.baud))
                throw inputError(QStringLiteral("--baud %1 is not one of 4800, 9600, 14400, 19200, 38400, 57600, 115200")
                                     .arg(v));
            opts.baudGiven = true;
        } else {
            opts.address = static_cast<int>(parseNumber(v, 0, 255, "--address"));
        }
        // Any recognised option marks the options as given, and a repeated option keeps its last
        // value.
        opts.given = true;
        i += 2;
    }
    // For example, --port /dev/ttyUSB0 --baud 19200 read-image x returns read-image x.
    return args.mid(i);
}

namespace {

// "COM1".."COM9": the port number of vkm.ini's section "Ports"; 0 for a
// device named directly.
int comNumberOf(const QString& port)
{
    // Only COM1 to COM9 match, in any case; COM10 and other names count as device paths.
    static const QRegularExpression com(QStringLiteral("^COM([1-9])$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = com.match(port);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The port, the log and the protocol of one command.
struct Link {
    // Members are built in declaration order. So ini exists before port, which is given its
    // address, and port and log exist before protocol and linkLog.
    IniFile ini; // section "Ports" names the device of a COM number
    QtSerialLink port{&ini};
    InfoLog log;
    Protocol protocol{port, log};
    LinkLog linkLog{protocol, &log};

    explicit Link(const LinkOptions& o)
    {
        if (o.port.isEmpty())
            throw inputError(QStringLiteral("controller commands need --port DEVICE"));
        if (!o.logFile.isEmpty()) {
            linkLog.setPath(o.logFile);
            // The log names the port as given on the command line, so COM3 stays COM3 rather than
            // the mapped device.
            linkLog.setPortName([device = o.port] { return device; });
            linkLog.setEnabled(true);
            // The command goes on without its log.
            QObject::connect(&linkLog, &LinkLog::turnedOff, [](const QString& why) {
                std::fprintf(stderr, "vkmtool: link log off: %s\n", qPrintable(why));
            });
        }
        // The port, speed and address are all set before open. An open failure is a link error
        // with kExitLink, not an input error.
        setPort(o.port);
        port.setBaud(o.baud);
        protocol.LinkAddress = static_cast<uint8_t>(o.address);
        if (!port.open())
            throw ToolError(kExitLink, port.errorString());
    }

    // A device, or COMn as the configurator maps it.
    void setPort(const QString& name)
    {
        // vkm.ini is loaded only for a COM name. The device is cleared so that the port resolves
        // the number through section Ports.
        if (const int n = comNumberOf(name)) {
            ini.load();
            port.setComNumber(n);
            port.setDevice({});
        } else {
            port.setDevice(name);
        }
    }
};

// The speed a controller answered at on `device`: the last working speed of
// vkm.ini and, when a port number of it maps to the device and is the
// configurator's port, that port's speed. Only an existing vkm.ini is
// changed. Returns the port number set, or 0.
int rememberSpeed(const QString& device, int baud)
{
    IniFile ini;
    // Without an existing vkm.ini nothing is created or written.
    if (!QFileInfo::exists(ini.path()))
        return 0;
    try {
        ini.load();
        DtransValues d;
        d.load(ini);
        const QtSerialLink ports(&ini);
        // The last working speed is always recorded. The configured port's speed is stored only
        // when its COM number maps to this device.
        ini.setInt(ini::kSpeedSearch, ini::kLastWorking, baud);
        const bool configured = sameDevice(ports.deviceFor(d.comNumber), device);
        if (configured) {
            d.baud = baud;
            d.store(ini);
        }
        ini.save();
        return configured ? d.comNumber : 0;
    } catch (const FileError& e) {
        std::fprintf(stderr, "vkmtool: %s\n", qPrintable(e.message()));
        return 0;
    }
}

void needArgs(const QStringList& args, int lo, int hi, const char* usage)
{
    // An inclusive range of argument counts; the message puts --port DEVICE before the usage.
    if (args.size() < lo || args.size() > hi)
        throw inputError(QStringLiteral("usage: vkmtool --port DEVICE %1").arg(QLatin1String(usage)));
}

// Progress on stderr: one line every 32 blocks and the outcome.
TransferProgress progressOn(const char* what)
{
    TransferProgress p;
    // `what` is captured as a pointer, so it must outlive the progress; the callers pass string
    // literals.
    p.position = [what](int pos) {
        // pos is a byte offset at 8 bytes per block. pos 256 is block 32, printed as "block 32 of
        // 256", and block 0 is never printed.
        const int block = pos / 8;
        if (block % 32 == 0 && block > 0)
            std::fprintf(stderr, "%s: block %d of 256\n", what, block);
    };
    p.status = [what](const QString& s) { std::fprintf(stderr, "%s: %s\n", what, qPrintable(s)); };
    return p;
}

void readAll(Link& link, ImageBuffer& image, const char* what)
{
    const TransferOutcome o = readImage(link.protocol, image, progressOn(what));
    // A failed read becomes a link error that carries the transfer's own detail.
    if (!o.ok)
        throw ToolError(kExitLink, o.detail);
}

QByteArray imageBytes(const ImageBuffer& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.data()), int(kImageSize));
}

} // namespace

int cmdReadImage(const LinkOptions& opts, const QStringList& args)
{
    // Arguments are checked before the port opens, so a usage error sends nothing.
    needArgs(args, 1, 1, "read-image OUT");
    Link link(opts);
    auto image = std::make_unique<ImageBuffer>();
    image->fill(0);
    readAll(link, *image, "read-image");
    writeOutput(args[0], imageBytes(*image));
    return kExitOk;
}

int cmdRead(const LinkOptions& opts, const QStringList& args)
{
    needArgs(args, 2, 2, "read BASE OUT");
    // The base file is read before the link opens, so a bad base fails without touching the
    // controller.
    auto record = std::make_unique<SettingsRecord>(readSettingsFile(args[0]));
    Link link(opts);
    auto image = std::make_unique<ImageBuffer>();
    image->fill(0);
    readAll(link, *image, "read");
    // Fields the image does not hold keep the base file's values.
    UnpackImage(*image, *record);
    writeOutput(args[1], QByteArray(reinterpret_cast<const char*>(record->bytes()), int(kSettingsSize)));
    return kExitOk;
}

namespace {

// A settings file packed, or an image (2048 bytes, 2049: flash.bin) as it is.
void intendedImage(const QString& path, ImageBuffer& image)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw inputError(QStringLiteral("%1: cannot open: %2").arg(path, f.errorString()));
    const qint64 size = f.size();
    // Chosen by file size. Exactly 2048 or 2049 bytes is an image, and only its first 2048 bytes
    // are used. Any other size is read as a settings file, which needs 15072 bytes or more.
    if (size == qint64(kImageSize) || size == qint64(kExportSize)) {
        const QByteArray data = f.read(qint64(kImageSize));
        if (data.size() != qsizetype(kImageSize))
            throw inputError(QStringLiteral("%1: cannot read: %2").arg(path, f.errorString()));
        std::memcpy(image.data(), data.constData(), kImageSize);
        return;
    }
    const auto record = std::make_unique<SettingsRecord>(readSettingsFile(path));
    PackImage(*record, image);
}

} // namespace

int cmdWrite(const LinkOptions& opts, const QStringList& options)
{
    // --force: write settings the check finds errors in
    QStringList args = options;
    // --force may stand anywhere; what remains must be the file followed by at most two options.
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    needArgs(args, 1, 3, "write SETTINGS [--verify] [--changed] [--force]");
    bool verify = false;
    bool changed = false;
    // After the file, only --verify and --changed are accepted.
    for (const QString& o : args.mid(1)) {
        if (o == QLatin1String("--verify"))
            verify = true;
        else if (o == QLatin1String("--changed"))
            changed = true;
        else
            throw inputError(QStringLiteral("write: unknown option '%1'").arg(o));
    }
    // an image is checked unpacked over the factory defaults, as check does
    checkBeforeWrite(settingsOrImage(args[0]), force);
    // The check has already run before the image is built and the port opened, so settings it
    // refuses send nothing.
    auto image = std::make_unique<ImageBuffer>();
    image->fill(0);
    intendedImage(args[0], *image);

    Link link(opts);
    // Store of interrupted-write records; a write that stops part way leaves its record here for
    // the message below.
    const InterruptedWriteStore records;
    SettingsWriteJob job;
    job.intended = image.get();
    job.readFirst = changed;
    job.verify = verify || changed; // --changed reads back as the configurator's write does
    job.records = &records;
    job.port = opts.port;
    // The port name as given is the device key under which the record is stored and looked up
    // again below.
    job.device = opts.port;
    job.recordFailed = [](const QString& why) { std::fprintf(stderr, "vkmtool: %s\n", qPrintable(why)); };
    const SettingsWriteResult r = writeSettingsImage(link.protocol, job, progressOn("write"));
    using End = SettingsWriteResult::End;
    // Unchanged also counts as success. The block count goes to stdout only with --changed.
    if (r.end == End::Written || r.end == End::Unchanged) {
        if (job.verify)
            std::fprintf(stderr, "verify: the controller holds the image written\n");
        if (changed)
            std::printf("%d of 256 blocks written\n", r.written);
        return kExitOk;
    }
    // With a record, the message names the images beside the record's path. Writing the intended
    // image with --changed finishes the write, and the backup, when there is one, restores the
    // earlier settings.
    if (r.record && r.end == End::Interrupted) {
        const QString path = records.pathFor(job.device);
        std::fprintf(stderr,
                     "vkmtool: write interrupted: %d of %d blocks written, the controller holds mixed settings;\n"
                     "  the record: %s\n"
                     "  vkmtool --port %s write %s --changed finishes the write%s\n",
                     r.written, r.planned, qPrintable(path), qPrintable(opts.port),
                     qPrintable(InterruptedWriteStore::intendedPath(path)),
                     r.record->hasBackup()
                         ? qPrintable(QStringLiteral(",\n  vkmtool --port %1 write %2 --changed restores the earlier settings")
                                          .arg(opts.port, InterruptedWriteStore::backupPath(path)))
                         : "");
    }
    // Every other end fails with kExitLink, using the outcome's detail when it has one.
    throw ToolError(kExitLink, r.outcome.detail.isEmpty() ? QStringLiteral("write failed") : r.outcome.detail);
}

int cmdPeek(const LinkOptions& opts, const QStringList& args)
{
    needArgs(args, 2, 2, "peek ADDR SPACE");
    const uint32_t addr = parseNumber(args[0], 0, 0xFFFFFF, "address");
    const uint32_t space = parseNumber(args[1], 0, 255, "space");
    Link link(opts);
    uint16_t value = 0;
    // A non-zero return is a failure. The message reports Protocol::RetryCount attempts and the
    // protocol's last fault.
    if (link.protocol.ReadWord(addr, static_cast<uint8_t>(space), value))
        throw ToolError(kExitLink, QStringLiteral("reading the word at 0x%1 of space %2 failed after %3 attempts: %4")
                                       .arg(QString::number(addr, 16).toUpper()).arg(space)
                                       .arg(Protocol::RetryCount).arg(link.protocol.lastFault()));
    // The word is printed in decimal.
    std::printf("%u\n", unsigned(value));
    return kExitOk;
}

int cmdPoke(const LinkOptions& opts, const QStringList& args)
{
    needArgs(args, 3, 3, "poke ADDR VALUE SPACE");
    const uint32_t addr = parseNumber(args[0], 0, 0xFFFFFF, "address");
    // The value must fit a byte, though WriteByte takes it as 16 bits.
    const uint32_t value = parseNumber(args[1], 0, 255, "value");
    const uint32_t space = parseNumber(args[2], 0, 255, "space");
    Link link(opts);
    if (link.protocol.WriteByte(addr, static_cast<uint16_t>(value), static_cast<uint8_t>(space)))
        throw ToolError(kExitLink, QStringLiteral("writing the byte at 0x%1 of space %2 failed after %3 attempts: %4")
                                       .arg(QString::number(addr, 16).toUpper()).arg(space)
                                       .arg(Protocol::RetryCount).arg(link.protocol.lastFault()));
    return kExitOk;
}

int cmdDumpFlash(const LinkOptions& opts, const QStringList& args)
{
    const QString usage = QStringLiteral(
        "usage: vkmtool --port DEVICE dump-flash [--sectors LIST] [--dir DIR] [--replace | --resume]");
    // By default every sector is read into the current folder.
    SectorSet sectors = allSectors();
    bool sectorsGiven = false, replace = false, resume = false;
    QString dir = QStringLiteral(".");
    for (int i = 0; i < args.size(); ++i) {
        const QString& o = args[i];
        if (o == QLatin1String("--replace")) {
            replace = true;
            continue;
        }
        if (o == QLatin1String("--resume")) {
            resume = true;
            continue;
        }
        // Anything other than the four options, or --sectors or --dir without a value, is a usage
        // error.
        if ((o != QLatin1String("--sectors") && o != QLatin1String("--dir")) || i + 1 >= args.size())
            throw inputError(usage);
        const QString& v = args[++i];
        if (o == QLatin1String("--dir")) {
            if (v.isEmpty())
                throw inputError(QStringLiteral("--dir needs a folder"));
            dir = v;
            continue;
        }
        QString why;
        // parseSectorList fills `why` when it refuses the list.
        const auto chosen = parseSectorList(v, &why);
        if (!chosen)
            throw inputError(QStringLiteral("--sectors: %1").arg(why));
        sectors = *chosen;
        sectorsGiven = true;
    }
    if (replace && resume)
        throw inputError(QStringLiteral("--replace and --resume exclude each other"));
    // A resumed dump takes its sectors from DIR/dump.txt, so --sectors is refused with --resume.
    if (resume && sectorsGiven)
        throw inputError(QStringLiteral("--resume reads the sectors of DIR/dump.txt; --sectors is not taken with it"));

    // The folder before the line: a folder that cannot be made or a dump in
    // the way is refused before anything is sent.
    try {
        if (!QDir().mkpath(dir))
            throw FileError(QStringLiteral("%1: the folder cannot be created").arg(dir));
        if (resume) {
            // Loaded only as a check: its result is dropped, and any FileError it throws becomes
            // an input error before the line opens.
            DumpManifest::load(dir);
        } else if (const QStringList others = dumpFilesIn(dir); !others.isEmpty()) {
            if (!replace)
                throw FileError(QStringLiteral("%1 holds another dump (%2); --resume goes on with it, --replace removes it")
                                    .arg(dir, others.join(QStringLiteral(", "))));
            // With --replace, the old dump's files are removed before reading starts.
            removeDumpFiles(dir);
        }
    } catch (const FileError& e) {
        throw inputError(e.message());
    }

    Link link(opts);
    FlashDumpProgress progress;
    progress.status = [](const QString& s) { std::fprintf(stderr, "dump-flash: %s\n", qPrintable(s)); };
    progress.position = [](int done, int total, qint64 msLeft) {
        // Printed at blocks 256, 768, 1280 and so on, and at the end. msLeft is shown as minutes
        // and zero-padded seconds, so 125000 ms reads 2:05.
        if (done % 512 == 256 || done == total)
            std::fprintf(stderr, "dump-flash: %d of %d blocks%s\n", done, total,
                         msLeft > 0 ? qPrintable(QStringLiteral(", %1:%2 left").arg(msLeft / 60000)
                                                     .arg(msLeft / 1000 % 60, 2, 10, QLatin1Char('0')))
                                    : "");
    };
    FlashDumpOutcome o;
    try {
        // File errors during the dump are input errors with status 2; a failed read is handled
        // below.
        o = resume ? resumeFlashDump(link.protocol, dir, progress) : dumpFlash(link.protocol, sectors, dir, progress);
    } catch (const FileError& e) {
        throw inputError(e.message());
    }
    if (o.result != FlashDumpOutcome::Ok)
        throw ToolError(kExitLink, o.failedBlocks ? QStringLiteral("%1 (%2 failed blocks marked in %3)")
                                                        .arg(o.detail).arg(o.failedBlocks)
                                                        .arg(QDir(dir).filePath(QLatin1String(DumpManifest::kFileName)))
                                                  : o.detail);
    std::fprintf(stderr, "dump-flash: Read data Ok! (%d extra attempts)\n", o.retries);
    return kExitOk;
}

int cmdSetSpeed(const LinkOptions& opts, const QStringList& args)
{
    needArgs(args, 1, 2, "set-speed BAUD [--follow]");
    bool follow = false;
    if (args.size() == 2) {
        if (args[1] != QLatin1String("--follow"))
            throw inputError(QStringLiteral("set-speed: unknown option '%1'").arg(args[1]));
        follow = true;
    }
    // Parsed over a wide range, then checked against the controller speeds, which do not include
    // 115200.
    const int baud = static_cast<int>(parseNumber(args[0], 0, 0xFFFFFF, "speed"));
    if (!isControllerSpeed(baud))
        throw inputError(QStringLiteral("speed %1 is not one of 4800, 9600, 14400, 19200, 38400, 57600").arg(baud));
    Link link(opts);
    // A non-zero return means the controller did not take the new speed.
    if (setControllerSpeed(link.protocol, baud))
        throw ToolError(kExitLink, QStringLiteral("setting the controller's speed to %1 failed after %2 attempts: %3")
                                       .arg(baud).arg(Protocol::RetryCount).arg(link.protocol.lastFault()));
    // Without --follow the port stays at --baud, so later commands must be given the new speed.
    if (!follow) {
        std::fprintf(stderr, "set-speed: the controller now runs at %d; use --baud %d from here on\n", baud, baud);
        return kExitOk;
    }
    const FollowOutcome o = followSpeed(link.port, link.protocol, baud);
    switch (o.result) {
    case FollowOutcome::Followed:
        std::fprintf(stderr, "set-speed: the controller answers at %d\n", baud);
        // When the controller answers at the new speed, that speed is remembered in vkm.ini.
        if (const int com = rememberSpeed(link.port.device(), baud))
            std::fprintf(stderr, "set-speed: COM%d of vkm.ini now runs at %d\n", com, baud);
        return kExitOk;
    case FollowOutcome::Reverted:
        // The old speed, where the controller still answers, is remembered instead, and the status
        // is kExitLink.
        rememberSpeed(link.port.device(), o.oldBaud);
        std::fprintf(stderr, "set-speed: the controller does not answer at %d; it still answers at %d\n", baud,
                     o.oldBaud);
        return kExitLink;
    case FollowOutcome::Lost:
        // Lost falls through to the message below.
        break;
    }
    std::fprintf(stderr, "set-speed: the controller answers neither at %d nor at %d; try vkmtool find\n", baud,
                 o.oldBaud);
    return kExitLink;
}

int cmdFind(const LinkOptions& opts, const QStringList& args)
{
    needArgs(args, 0, 0, "find");
    IniFile ini;
    ini.load();
    QStringList devices;
    // --port limits the search to that device; otherwise every serial device present is tried in
    // turn.
    if (!opts.port.isEmpty()) {
        devices << opts.port;
    } else {
        const QtSerialLink ports(&ini);
        for (const SerialDevice& d : serialDevices(ports))
            devices << d.path;
    }
    if (devices.isEmpty())
        throw ToolError(kExitLink, QStringLiteral("find: no serial device present"));
    // The probe order is built from vkm.ini's last working speed and --baud.
    const QList<int> order = searchOrder(lastWorkingSpeed(ini), opts.baud);
    QElapsedTimer took;
    took.start();
    for (const QString& device : devices) {
        LinkOptions o = opts;
        o.port = device;
        // Each device's port opens at the first speed of the order.
        o.baud = order.front();
        std::unique_ptr<Link> link;
        try {
            // A device that cannot be opened is reported and skipped.
            link = std::make_unique<Link>(o);
        } catch (const ToolError& e) {
            std::fprintf(stderr, "find: %s\n", e.what());
            continue;
        }
        SpeedSearchHooks hooks;
        // Captures link by reference, so the hook names the device of the Link built in this pass.
        hooks.trying = [&](int baud, int place, int count) {
            std::fprintf(stderr, "find: %s at %d bit/s (%d of %d)\n", qPrintable(link->port.device()), baud, place,
                         count);
        };
        SpeedSearchResult r;
        try {
            r = findControllerSpeed(link->port, link->protocol, order, hooks);
        } catch (const PortClosedError& e) {
            std::fprintf(stderr, "find: %s\n", e.what());
            continue;
        }
        // A speed of 0 means no speed answered on this device.
        if (r.baud == 0)
            continue;
        // The first device that answers ends the search: DEVICE BAUD goes to stdout, the details
        // to stderr, and later devices are not tried.
        std::printf("%s %d\n", qPrintable(link->port.device()), r.baud);
        std::fprintf(stderr, "find: the controller answers at %d bit/s on %s after %d probes, %lld ms\n", r.baud,
                     qPrintable(link->port.device()), r.tried, static_cast<long long>(took.elapsed()));
        if (const int com = rememberSpeed(link->port.device(), r.baud))
            std::fprintf(stderr, "find: COM%d of vkm.ini now runs at %d\n", com, r.baud);
        return kExitOk;
    }
    // took spans all devices, so the time printed covers the whole search.
    std::fprintf(stderr, "find: no controller answered on %s at any speed (%lld ms)\n",
                 qPrintable(devices.join(QStringLiteral(", "))), static_cast<long long>(took.elapsed()));
    return kExitLink;
}

int cmdPorts(const QStringList& args)
{
    if (!args.isEmpty())
        throw inputError(QStringLiteral("usage: vkmtool ports"));
    IniFile ini;
    ini.load();
    const QtSerialLink ports(&ini);
    // Empty fields print as -, so every line has six tab-separated fields.
    const auto field = [](const QString& v) { return v.isEmpty() ? QStringLiteral("-") : v; };
    for (const SerialDevice& d : serialDevices(ports)) {
        // Spaces are removed from the COM numbers text so the field contains no blanks.
        const QString numbers = comNumbersText(d.comNumbers).remove(QLatin1Char(' '));
        const QString line = QStringList{d.path, field(d.description), field(d.manufacturer),
                                         field(d.serialNumber), field(d.byId), field(numbers)}
                                 .join(QLatin1Char('\t'));
        std::printf("%s\n", qPrintable(line));
    }
    return kExitOk;
}

} // namespace vkmtool
