// vkmtool's controller commands against vkm-sim.

#include "core/defaults.h"
#include "core/image.h"
#include "core/interruptedwrite.h"
#include "core/settings.h"
#include "simfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace vkm;

// Runs the vkmtool binary as a child process against vkm-sim instances started through SimFixture,
// then checks its exit status, stdout and stderr, and the simulator's memory and request counts.
// Status 0 is success, 1 a link or controller failure, and 2 a refused command line, as the tests
// below pin. dir is one temporary folder shared by every test of the object for the files they
// write.
class TstLinkCommands : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    struct Run {
        int status = -1;
        QString out, err;
    };
    static Run vkmtool(const QStringList& args)
    {
        // the record of an interrupted write goes to a folder of this run:
        // the simulator's pty names come again in other suites
        static QTemporaryDir data;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only XDG_DATA_HOME is replaced; the rest of the environment passes through, so the
        // configuration folder stays the inherited one unless vkmtoolWithConfig is used.
        env.insert("XDG_DATA_HOME", data.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VKM_BIN_DIR "/tools/vkmtool"), args);
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    QString defaultsFile()
    {
        // The defaults command writes the default settings to the given path; an empty string
        // comes back when it fails, which readImageAndRead checks before using it.
        const QString path = dir.filePath("defaults.bin");
        const Run r = vkmtool({"defaults", path});
        return r.status == 0 ? path : QString();
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // A missing or unreadable file reads as an empty array, so a later comparison fails rather
        // than the test stopping here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The lines of DIR/dump.txt without its comments.
    static QStringList manifest(const QString& dir)
    {
        QStringList lines;
        // SkipEmptyParts drops blank lines and the test below drops lines starting with '#',
        // leaving the sector lines in file order.
        for (const QString& l : QString::fromUtf8(read(QDir(dir).filePath("dump.txt"))).split('\n', Qt::SkipEmptyParts))
            if (!l.startsWith('#'))
                lines << l;
        return lines;
    }

    // The image a settings file packs to.
    static std::unique_ptr<ImageBuffer> packedFile(const QString& settings)
    {
        auto rec = std::make_unique<SettingsRecord>();
        const QByteArray b = read(settings);
        // Expects the file to hold at least kSettingsSize bytes.
        std::memcpy(rec->bytes(), b.constData(), kSettingsSize);
        auto image = std::make_unique<ImageBuffer>();
        // Zeroed first so that any image bytes PackImage does not set compare equal from one call
        // to the next.
        image->fill(0);
        PackImage(*rec, *image);
        return image;
    }

private slots:
    void badArgumentsAreStatus2_data()
    {
        // Each row must be refused as a command line error with status 2; where a port is given it
        // is /dev/null, so the refusal comes from the argument the row names.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no --port") << QStringList{"peek", "0", "2"};
        QTest::newRow("--port without value") << QStringList{"--port"};
        QTest::newRow("bad number") << QStringList{"--port", "/dev/null", "peek", "12x", "2"};
        // The last peek argument is the memory space; 256 is refused, while peekAndPoke uses 2 and
        // 3.
        QTest::newRow("space too big") << QStringList{"--port", "/dev/null", "peek", "0", "256"};
        QTest::newRow("bad --baud") << QStringList{"--port", "/dev/null", "--baud", "0", "peek", "0", "2"};
        QTest::newRow("missing settings file") << QStringList{"--port", "/dev/null", "write", "/nonexistent.bin"};
        QTest::newRow("unknown write option") << QStringList{"--port", "/dev/null", "write", "x.bin", "--check"};
    }
    void badArgumentsAreStatus2()
    {
        QFETCH(QStringList, args);
        QCOMPARE(vkmtool(args).status, 2);
    }

    void missingPortIsStatus1()
    {
        // A port that cannot be opened is a run-time failure, status 1, not an argument error, and
        // the message must name the path.
        const Run r = vkmtool({"--port", "/nonexistent/tty", "read-image", dir.filePath("x")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("/nonexistent/tty"), qPrintable(r.err));
    }

    // `vkmtool ports`: every device one a line, with the port numbers of
    // vkm.ini (in the user's configuration folder) that map to it; a
    // pseudo-terminal behind a symlink is listed under the mapped name.
    void portsListsTheMappedDevices()
    {
        SimFixture sim;
        const QString line = dir.filePath("ports-line");
        // --link makes the simulator's pseudo-terminal reachable through a symlink at line, the
        // name that vkm.ini maps to.
        QVERIFY(sim.start({"--link", line}));
        const QString config = dir.filePath("config");
        QVERIFY(QDir().mkpath(config + "/vkm"));
        QFile ini(config + "/vkm/vkm.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // COM2 and COM5 both map to the symlink and COM6 to a path that does not exist, so one
        // device line must carry two port names and no line may show the absent path.
        ini.write(QStringLiteral("[Ports]\nCOM2=%1\nCOM5=%1\nCOM6=%2\n").arg(line, dir.filePath("absent")).toUtf8());
        ini.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_CONFIG_HOME points the tool at this vkm.ini instead of the user's.
        env.insert("XDG_CONFIG_HOME", config);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VKM_BIN_DIR "/tools/vkmtool"), {"ports"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Only the line holding this test's symlink is checked exactly; other devices of the
        // machine may be listed as well.
        const QStringList mine = lines.filter(line);
        // Six tab-separated fields: the device, four columns that are '-' for the simulator, and
        // the mapped port names joined by a comma, COM2 before COM5.
        QCOMPARE(mine, QStringList{line + "\t-\t-\t-\t-\tCOM2,COM5"});
        QVERIFY(lines.filter("absent").isEmpty()); // a device that is not there is not listed
        // Every listed line, whatever device it names, has the same six columns.
        for (const QString& l : lines)
            QCOMPARE(l.split('\t').size(), 6);
        // ports takes no further argument.
        QCOMPARE(vkmtool({"ports", "extra"}).status, 2);
    }

    void readImageAndRead()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        // i * 7 + 3 wrapped into a byte makes neighbouring bytes differ (3, 10, 17, ...), so a
        // shifted or reordered block cannot match.
        QByteArray eeprom(2048, 0);
        for (int i = 0; i < eeprom.size(); ++i)
            eeprom[i] = char(i * 7 + 3);
        QVERIFY(sim.setEeprom(eeprom));
        const QString out = dir.filePath("image.bin");
        const Run r = vkmtool({"--port", sim.ptyPath(), "read-image", out});
        QCOMPARE(r.status, 0);
        QCOMPARE(read(out), eeprom);

        const QString base = defaultsFile();
        QVERIFY(!base.isEmpty());
        const QString settings = dir.filePath("read.bin");
        // read takes a base settings file and writes out the settings unpacked from the
        // controller's image over that base.
        QCOMPARE(vkmtool({"--port", sim.ptyPath(), "read", base, settings}).status, 0);
        // The expected file is rebuilt the same way here: the base record overwritten by
        // UnpackImage from the EEPROM bytes copied into a zeroed image.
        auto want = std::make_unique<SettingsRecord>();
        const QByteArray b = read(base);
        std::memcpy(want->bytes(), b.constData(), kSettingsSize);
        auto image = std::make_unique<ImageBuffer>();
        image->fill(0);
        std::copy(eeprom.begin(), eeprom.end(), image->begin());
        UnpackImage(*image, *want);
        QCOMPARE(read(settings), QByteArray(reinterpret_cast<const char*>(want->bytes()), kSettingsSize));
    }

    void readImageWritesNothingWhenABlockFails()
    {
        SimFixture sim;
        // The fault stops replies to cmd=4 at address 936, which lies in block 936 / 8 = 117,
        // 0x3A8 in hex, the numbers the error must name.
        QVERIFY(sim.start({"--fault", "noreply,cmd=4,addr=936"}));
        const QString out = dir.filePath("partial.bin");
        const Run r = vkmtool({"--port", sim.ptyPath(), "read-image", out});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("block 117 (EEPROM 0x3A8)"), qPrintable(r.err));
        // A failed block leaves no output file at all, not a partial image.
        QVERIFY(!QFile::exists(out));
    }

    void writeAndVerify()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        const QString settings = defaultsFile();
        const Run r = vkmtool({"--port", sim.ptyPath(), "--baud", "9600", "--address", "0x1", "write", settings, "--verify"});
        QCOMPARE(r.status, 0);
        const auto image = packedFile(settings);
        // The controller's EEPROM must equal the packed settings byte for byte.
        QCOMPARE(sim.eeprom(), QByteArray(reinterpret_cast<const char*>(image->data()), 2048));
        QCOMPARE(sim.mathState().offCount, 3);
        QVERIFY(sim.mathState().on);
    }

    // --changed: the controller read, the blocks that differ written and
    // read back; an image file as well as settings. A write stopped part
    // way leaves its record and images in the history folder, and writing
    // either image with --changed finishes it.
    void writeChanged()
    {
        QTemporaryDir data;
        // Same as vkmtool but with this test's own data folder, so the interrupted-write record
        // can be opened below under data/vkm/history and no record left by another test is found.
        const auto run = [&data](const QStringList& args) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_DATA_HOME", data.path());
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(VKM_BIN_DIR "/tools/vkmtool"), args);
            p.waitForFinished(60000);
            return Run{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                       QString::fromUtf8(p.readAllStandardError())};
        };
        const QString settings = defaultsFile();
        const auto packed = packedFile(settings);
        // before is what writing the settings produces; after differs from it in byte 3 of blocks
        // 7, 100 and 201, a block being 8 bytes (2048 / 8 = 256 blocks), e.g. block 100 changes at
        // offset 8 * 100 + 3 = 803.
        const QByteArray before(reinterpret_cast<const char*>(packed->data()), 2048);
        QByteArray after = before;
        // XOR with 0x5A changes the byte whatever it held.
        for (int b : {7, 100, 201})
            after[8 * b + 3] = char(after[8 * b + 3] ^ 0x5A);
        const QString image = dir.filePath("changed.img");
        QFile f(image);
        // The image file is the raw 2048 bytes; write takes it as well as a settings file.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(after) == 2048);
        f.close();

        SimFixture sim;
        QVERIFY(sim.start());
        // Brings the controller to before from whatever the simulator started with; only the
        // message's ending is checked, since the count written depends on that start.
        QVERIFY(run({"--port", sim.ptyPath(), "write", settings, "--changed"}).out.endsWith(" of 256 blocks written\n"));
        QCOMPARE(sim.eeprom(), before);
        // Counters are reset so requestCount below counts only the next run.
        QVERIFY(sim.resetCounters());
        Run r = run({"--port", sim.ptyPath(), "write", image, "--changed"});
        QCOMPARE(r.status, 0);
        // With the controller at before, --changed finds exactly blocks 7, 100 and 201 differing.
        QCOMPARE(r.out, QStringLiteral("3 of 256 blocks written\n"));
        QCOMPARE(sim.eeprom(), after);
        // The total starts with the 256 block reads of the controller; the rest is the traffic for
        // the three differing blocks, so any extra request fails the test.
        QCOMPARE(sim.requestCount(), 256 + 3 + 3 + 1 + 3);

        // the second block of the three never answers
        QVERIFY(sim.fault("noreply,cmd=5,addr=800,addrto=800"));
        // Writing before over after: block 7 is written, block 100 (address 8 * 100 = 800) gets no
        // reply, and block 201 is not written, hence 1 of 3.
        r = run({"--port", sim.ptyPath(), "write", settings, "--changed"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("write interrupted: 1 of 3 blocks written"), qPrintable(r.err));
        // The record is kept per port under the data folder: backup holds the controller's image
        // from before the write (after), written the blocks already done, and the intended file
        // holds the image being written (before).
        const InterruptedWriteStore store(data.path() + QStringLiteral("/vkm/history"));
        const auto w = store.load(sim.ptyPath());
        QVERIFY(w);
        QCOMPARE(w->backup, after);
        QCOMPARE(w->written, std::vector<int>{7});
        const QString record = store.pathFor(sim.ptyPath());
        // The error tells the user where both images were left.
        QVERIFY2(r.err.contains(InterruptedWriteStore::intendedPath(record)), qPrintable(r.err));
        QVERIFY2(r.err.contains(InterruptedWriteStore::backupPath(record)), qPrintable(r.err));
        QCOMPARE(read(InterruptedWriteStore::intendedPath(record)), before);

        // undone from the earlier image: block 7 goes back
        QVERIFY(sim.clearFaults());
        // The controller now holds block 7 from before and blocks 100 and 201 from after, so
        // writing the backup with --changed writes block 7 alone, and the finished write removes
        // the record and its file.
        r = run({"--port", sim.ptyPath(), "write", InterruptedWriteStore::backupPath(record), "--changed"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QStringLiteral("1 of 256 blocks written\n"));
        QCOMPARE(sim.eeprom(), after);
        QVERIFY(!store.load(sim.ptyPath()));
        QVERIFY(!QFile::exists(record));
    }

    void verifyMismatchIsStatus1()
    {
        SimFixture sim;
        // Every reply of the reading-back comes with a wrong sum? No: the
        // write lands, then a block read back differs because the simulator
        // corrupts... keep it simple: the writes of block 5 are answered but
        // not stored is not a fault the simulator has, so let the read-back
        // fail instead.
        QVERIFY(sim.start({"--fault", "noreply,cmd=4,addr=40,count=3"}));
        // count=3 leaves the read of address 40 unanswered three times during the read-back, which
        // the error reports as block 40 / 8 = 5, 0x28.
        const Run r = vkmtool({"--port", sim.ptyPath(), "write", defaultsFile(), "--verify"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("block 5 (EEPROM 0x28)"), qPrintable(r.err));
    }

    // Two bytes swapped on the line: acknowledged, the sum cannot see it,
    // the read-back of --verify can.
    void verifyFindsSwappedBytes()
    {
        const QString settings = defaultsFile();
        const auto image = packedFile(settings);
        // the first block a swap changes
        int block = 0;
        // Bytes 1..7 equal to bytes 0..6 means all eight bytes of a block are the same, and no
        // swap can change such a block; the loop stops at the first block holding two different
        // bytes.
        while (block < 256 && std::equal(image->begin() + 8 * block + 1, image->begin() + 8 * block + 8,
                                         image->begin() + 8 * block))
            ++block;
        QVERIFY(block < 256);
        SimFixture sim;
        // The swap fault is aimed at that block's write only, its address 8 * block given as both
        // ends of the range.
        QVERIFY(sim.start({"--fault", QStringLiteral("swap,cmd=5,addr=%1,addrto=%1").arg(8 * block)}));
        const Run r = vkmtool({"--port", sim.ptyPath(), "write", settings, "--verify"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("verify: block %1 (EEPROM 0x").arg(block)), qPrintable(r.err));
        // The list of differing blocks must hold this block alone, since the newline follows it
        // directly.
        QVERIFY2(r.err.contains(QStringLiteral("blocks that differ: %1\n").arg(block)), qPrintable(r.err));
    }

    void peekAndPoke()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        // Two bytes from space 2 at 0x1022, printed as one number with the first byte low: 0x52 +
        // 256 * 0x53.
        Run r = vkmtool({"--port", sim.ptyPath(), "peek", "0x1022", "2"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out.trimmed(), QString::number(0x52 + 256 * 0x53));
        // Space 3 lands in the simulator's EEPROM, at byte 100.
        QCOMPARE(vkmtool({"--port", sim.ptyPath(), "poke", "100", "0xAB", "3"}).status, 0);
        QCOMPARE(uint8_t(sim.eeprom()[100]), uint8_t(0xAB));
        r = vkmtool({"--port", sim.ptyPath(), "peek", "100", "3"});
        // Only the low byte, the one at address 100, is compared.
        QCOMPARE(r.out.trimmed().toInt() & 0xFF, 0xAB);

        QVERIFY(sim.fault("noreply,cmd=1"));
        r = vkmtool({"--port", sim.ptyPath(), "poke", "100", "1", "3"});
        QCOMPARE(r.status, 1);
        // The failed address is reported in hex, 100 = 0x64, together with the cause.
        QVERIFY2(r.err.contains("0x64") && r.err.contains("no reply"), qPrintable(r.err));
    }

    // --log FILE: one line per attempt, failures named; a log that cannot
    // be written is given up with one line on stderr and the command goes on.
    void logFile()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        const QString log = dir.filePath("vkmtool-link.log");
        // The first peek reply is cut to 2 of its 4 bytes once (count=1), so the peek succeeds on
        // a second attempt and logs two lines; the poke then logs one line per failed attempt.
        QVERIFY(sim.fault("short:2,cmd=6,count=1"));
        Run r = vkmtool({"--port", sim.ptyPath(), "--log", log, "peek", "0x1022", "2"});
        QCOMPARE(r.status, 0);
        QVERIFY(sim.fault("noreply,cmd=1"));
        QCOMPARE(vkmtool({"--port", sim.ptyPath(), "--log", log, "poke", "100", "1", "3"}).status, 1);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList fields;
        // section('\t', 1) drops the first field, the time, so the rest can be compared exactly.
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty())
                fields << QString::fromUtf8(line).section('\t', 1); // without the time
        // Two peek lines plus three poke attempts, both runs appending to the same log.
        QCOMPARE(fields.size(), 5);
        // The last field is taken from the line itself, so only the fields before it are pinned.
        QCOMPARE(fields[0], sim.ptyPath() + "\t1\t06 22 10 00 02 C5\t06 52  short: 2 of 4\t1\t" + fields[0].section('\t', 5));
        QCOMPARE(fields[1].section('\t', 3, 3), QStringLiteral("06 52 53 54"));
        QCOMPARE(fields[1].section('\t', 4, 4), QStringLiteral("2"));
        for (int i = 2; i < 5; ++i) {
            QCOMPARE(fields[i].section('\t', 2, 2), QStringLiteral("01 64 00 00 01 03 96"));
            // Each poke attempt is logged as no reply and numbered 1 to 3.
            QCOMPARE(fields[i].section('\t', 3, 4), QStringLiteral("no reply\t%1").arg(i - 1));
        }

        // A plain file named blocker makes blocker/link.log impossible to create.
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        sim.clearFaults();
        r = vkmtool({"--port", sim.ptyPath(), "--log", dir.filePath("blocker/link.log"), "peek", "0x1022", "2"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out.trimmed(), QString::number(0x52 + 256 * 0x53));
        // The log is given up with exactly one line on stderr, and the peek still prints its
        // value.
        QCOMPARE(r.err.count("vkmtool: link log off: "), 1);
        // --log without a file name is an argument error.
        QCOMPARE(vkmtool({"--port", sim.ptyPath(), "--log"}).status, 2);
    }

    void dumpFlashArgumentsAreStatus2_data()
    {
        QTest::addColumn<QStringList>("args");
        // dump-flash's help names sector1.bin .. sector14.bin, so sector 15 is refused.
        QTest::newRow("sector 15") << QStringList{"dump-flash", "--sectors", "1,15"};
        QTest::newRow("backwards range") << QStringList{"dump-flash", "--sectors", "3-1"};
        QTest::newRow("--sectors without list") << QStringList{"dump-flash", "--sectors"};
        QTest::newRow("unknown option") << QStringList{"dump-flash", "--all"};
        QTest::newRow("--dir without folder") << QStringList{"dump-flash", "--dir"};
        // --replace and --resume exclude each other, and --resume takes its sectors from the
        // manifest rather than from --sectors.
        QTest::newRow("--replace with --resume") << QStringList{"dump-flash", "--replace", "--resume"};
        QTest::newRow("--resume with --sectors") << QStringList{"dump-flash", "--resume", "--sectors", "1"};
        QTest::newRow("speed not offered") << QStringList{"set-speed", "115200"};
        QTest::newRow("speed not a number") << QStringList{"set-speed", "fast"};
        QTest::newRow("set-speed without speed") << QStringList{"set-speed"};
    }
    void dumpFlashArgumentsAreStatus2()
    {
        QFETCH(QStringList, args);
        QCOMPARE(vkmtool(QStringList{"--port", "/dev/null"} + args).status, 2);
    }

    // The sectors and their manifest into a folder that is made; another
    // dump's folder is refused before anything is sent, unless --replace.
    void dumpFlash()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        QTemporaryDir tmp;
        // new/dump does not exist yet; the tool has to make both levels.
        const QString out = tmp.filePath("new/dump");
        // Block 3 of sector 7 fails its first attempt (three wrong sums): one retry.
        QVERIFY(sim.fault("badsum,cmd=4,addr=0x70180,addrto=0x70180,count=3"));
        // Sector n starts at n * 0x10000 and blocks are 0x80 bytes, so 0x70180 is sector 7, offset
        // 0x180 = 384, block 384 / 128 = 3.
        Run r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--sectors", "2-3,7", "--dir", out});
        QCOMPARE(r.status, 0);
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
                 (QStringList{"dump.txt", "sector2.bin", "sector3.bin", "sector7.bin"}));
        QStringList expected;
        for (int n : {2, 3, 7}) {
            // Space 2 is the memory the dump reads; each sector is 65536 bytes from n * 0x10000.
            const QByteArray memory = sim.readMemory(2, n * 0x10000, 65536);
            QVERIFY(read(QDir(out).filePath(QStringLiteral("sector%1.bin").arg(n))) == memory);
            // Manifest line: file, state, size, SHA-256 of the sector in hex, and '-' where no
            // block failed.
            expected << QStringLiteral("sector%1.bin\tcomplete\t65536\t%2\t-")
                            .arg(n).arg(QString::fromLatin1(QCryptographicHash::hash(memory, QCryptographicHash::Sha256).toHex()));
        }
        QCOMPARE(manifest(out), expected);
        // The progress line names sector 7, and the single retry is counted in the summary.
        QVERIFY2(r.err.contains("Read sector 7 from 14...") && r.err.contains("1 extra attempts"), qPrintable(r.err));

        QVERIFY(sim.resetCounters());
        r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--sectors", "1", "--dir", out});
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains("holds another dump (dump.txt, sector2.bin, sector3.bin, sector7.bin)"), qPrintable(r.err));
        // The refusal comes before any request reaches the simulator.
        QCOMPARE(sim.requestCount(), 0);
        r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--sectors", "1", "--dir", out, "--replace"});
        QCOMPARE(r.status, 0);
        // --replace clears the old dump's files, so the sectors 2, 3 and 7 files are gone.
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), (QStringList{"dump.txt", "sector1.bin"}));
    }

    // A block that fails all its attempts is marked and skipped, status 1;
    // --resume reads only it.
    void dumpFlashFailureIsStatus1AndResumes()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        QTemporaryDir out;
        // Without a count, every attempt at 0x10100 gets a bad sum; 0x100 / 0x80 makes it block 2
        // of sector 1.
        QVERIFY(sim.fault("badsum,cmd=4,addr=0x10100,addrto=0x10100"));
        Run r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--sectors", "1-2", "--dir", out.path()});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("block 2 of sector 1 (0x10100) failed after 5 attempts") && r.err.contains("1 failed blocks marked in"),
                 qPrintable(r.err));
        // The failed block is filled with 0xFF in the file: bytes 256 to 383 for block 2.
        QCOMPARE(read(out.filePath("sector1.bin")).mid(256, 128), QByteArray(128, char(0xFF)));
        // Manifest fields 1 and 2 are the state and size, field 4 the failed block list, here
        // block 2; sector 2 stays complete.
        QCOMPARE(manifest(out.path()).value(0).section('\t', 1, 2), QStringLiteral("partial\t65536"));
        QCOMPARE(manifest(out.path()).value(0).section('\t', 4), QStringLiteral("2"));
        QCOMPARE(manifest(out.path()).value(1).section('\t', 1, 1), QStringLiteral("complete"));

        QVERIFY(sim.clearFaults());
        QVERIFY(sim.resetCounters());
        r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--dir", out.path(), "--resume"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        // --resume reads only the failed block: a single request.
        QCOMPARE(sim.requestCount(), 1);
        QVERIFY(read(out.filePath("sector1.bin")) == sim.readMemory(2, 0x10000, 65536));
        QCOMPARE(manifest(out.path()).value(0).section('\t', 1, 1), QStringLiteral("complete"));

        // No manifest to resume, a folder that cannot be made: status 2, nothing sent.
        QVERIFY(sim.resetCounters());
        r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--dir", out.filePath("other"), "--resume"});
        QCOMPARE(r.status, 2);
        // sector1.bin is a file, so a folder under it cannot be made.
        r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--sectors", "1", "--dir", out.filePath("sector1.bin/x")});
        QCOMPARE(r.status, 2);
        QVERIFY2(!r.err.contains("Read data..."), qPrintable(r.err));
        QCOMPARE(sim.requestCount(), 0);
    }

    // vkmtool with its own vkm.ini (XDG_CONFIG_HOME), so the user's is never
    // touched.
    static Run vkmtoolWithConfig(const QString& config, const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Same as vkmtool but with XDG_CONFIG_HOME replaced; XDG_DATA_HOME stays the inherited
        // one.
        env.insert("XDG_CONFIG_HOME", config);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VKM_BIN_DIR "/tools/vkmtool"), args);
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    static void writeIni(const QString& config, const QString& text)
    {
        QVERIFY(QDir().mkpath(config + "/vkm"));
        QFile ini(config + "/vkm/vkm.ini");
        // Truncate replaces any earlier text whole; an empty text gives an empty vkm.ini.
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text.toUtf8());
    }

    // `find`: a controller at 38400 while the tool starts at 9600 is found
    // with one probe per speed; vkm.ini's port that maps to the device (COM2,
    // named by its number) gets the speed, and the next search starts there.
    void findTheControllersSpeed()
    {
        SimFixture sim;
        const QString line = dir.filePath("find-line");
        // The simulator answers only at 38400, behind the symlink name that COM2 maps to.
        QVERIFY(sim.start({"--link", line, "--speed", "38400"}));
        const QString config = dir.filePath("find-config");
        // CommPort1_ComNumber=2 ties the CommPort1 entries to COM2, whose Baud key is the one
        // rewritten below.
        writeIni(config, QStringLiteral("[Ports]\nCOM2=%1\n[Dtrans]\nCommPort1_ComNumber=2\n").arg(line));
        QVERIFY(sim.resetCounters());
        // --port COM2 is resolved through [Ports] to the symlink.
        Run r = vkmtoolWithConfig(config, {"--port", "COM2", "find"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, line + " 38400\n");
        QVERIFY2(r.err.startsWith("find: " + line + " at 9600 bit/s (1 of 7)\n"), qPrintable(r.err));
        QVERIFY2(r.err.contains("COM2 of vkm.ini now runs at 38400"), qPrintable(r.err));
        // Five requests: one probe per speed tried, 9600 being the first of seven, until 38400
        // answers.
        QCOMPARE(sim.requestCount(), 5);
        QFile f(config + "/vkm/vkm.ini");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString ini = QString::fromUtf8(f.readAll());
        // Both the port's speed and the last working speed are stored back in vkm.ini.
        QVERIFY2(ini.contains("CommPort1_Baud=38400") && ini.contains("[SpeedSearch]\nLastWorking=38400"),
                 qPrintable(ini));
        // the last working speed first: one probe
        QVERIFY(sim.resetCounters());
        r = vkmtoolWithConfig(config, {"--port", line, "find"});
        QCOMPARE(r.status, 0);
        // LastWorking is tried first, so one probe finds it.
        QCOMPARE(sim.requestCount(), 1);
        // nobody answers: status 1, every speed tried
        QVERIFY(sim.resetCounters());
        // silentAfter(0) stops all answers at once, so each of the seven speeds gets a probe and
        // nothing is printed on stdout.
        QVERIFY(sim.silentAfter(0));
        r = vkmtoolWithConfig(config, {"--port", line, "find"});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(sim.requestCount(), 7);
    }

    // `set-speed --follow`: the tool's port follows the controller; one that
    // keeps its old speed brings the port back (status 1, the speed it
    // answers at named).
    void setSpeedFollow()
    {
        const QString config = dir.filePath("follow-config");
        // An empty vkm.ini, so nothing from the user's configuration is read or changed.
        writeIni(config, QString());
        SimFixture sim;
        QVERIFY(sim.start());
        Run r = vkmtoolWithConfig(config, {"--port", sim.ptyPath(), "set-speed", "38400", "--follow"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.contains("the controller answers at 38400"), qPrintable(r.err));
        // The simulator itself reports that it moved to 38400.
        QCOMPARE(sim.controllerSpeed(), 38400L);

        SimFixture refusing;
        // --keep-speed makes this simulator stay at its speed, so --follow gets no answer at 38400
        // and the error names 9600, where it still answers.
        QVERIFY(refusing.start({"--keep-speed"}));
        r = vkmtoolWithConfig(config, {"--port", refusing.ptyPath(), "set-speed", "38400", "--follow"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("does not answer at 38400; it still answers at 9600"), qPrintable(r.err));
        // A misspelled option is refused with status 2.
        QCOMPARE(vkmtool({"--port", refusing.ptyPath(), "set-speed", "38400", "--folow"}).status, 2);
    }

    // The command line's edges: COMMAND --help prints that command's help,
    // never takes --help for a file; --version; --baud only the port speeds;
    // --port COMn through vkm.ini; vkm-sim's --help on stdout.
    void commandLineEdges()
    {
        // --help after the command prints that command's help rather than being taken as a
        // settings file; write's help lists the link options.
        Run r = vkmtool({"write", "--help"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith("usage: vkmtool [LINK OPTIONS] write SETTINGS [--verify] [--changed] [--force]\n"), qPrintable(r.out));
        QVERIFY(r.out.contains("--port"));
        r = vkmtool({"--port", "/dev/null", "dump-flash", "-h"});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.contains("sector1.bin .. sector14.bin"));
        r = vkmtool({"diff", "--help"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith("usage: vkmtool diff A B\n"), qPrintable(r.out));
        // diff takes no link, so its help has no --port.
        QVERIFY(!r.out.contains("--port"));
        QCOMPARE(vkmtool({"--version"}).out, QStringLiteral("vkmtool 4.2\n"));
        // --baud accepts only the offered port speeds: an arbitrary number and two values outside
        // the set all give status 2.
        for (const char* baud : {"12345", "1200", "230400"})
            QCOMPARE(vkmtool({"--port", "/dev/null", "--baud", baud, "peek", "0", "2"}).status, 2);

        SimFixture sim;
        QVERIFY(sim.start());
        const QString config = dir.filePath("com-config");
        writeIni(config, QStringLiteral("[Ports]\nCOM4=%1\n").arg(sim.ptyPath()));
        // Port names are matched without regard to case: com4 finds COM4.
        r = vkmtoolWithConfig(config, {"--port", "com4", "--baud", "9600", "peek", "0x1022", "2"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out.toUInt(), uint(SimFixture::memoryByte(0x1022) | SimFixture::memoryByte(0x1023) << 8));
        // COM5 is not in this vkm.ini; the error names the device it maps to.
        r = vkmtoolWithConfig(config, {"--port", "COM5", "peek", "0", "2"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("COM5 (/dev/ttyS4)"), qPrintable(r.err));

        QProcess p;
        // vkm-sim's help goes to stdout with nothing on stderr.
        p.start(SimFixture::executable(), {"--help"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().startsWith("usage: vkm-sim"));
        QVERIFY(p.readAllStandardError().isEmpty());
        p.start(SimFixture::executable(), {"--version"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.readAllStandardOutput(), QByteArray("vkm-sim 4.2\n"));
    }

    void setSpeed()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        // Reset so the request log starts with set-speed's own request.
        QVERIFY(sim.resetCounters());
        Run r = vkmtool({"--port", sim.ptyPath(), "set-speed", "57600"});
        QCOMPARE(r.status, 0);
        // Seventeen characters are the first six bytes in the log's hex form, two digits each with
        // one space between: 6 * 2 + 5 = 17.
        QCOMPARE(sim.requestLog().value(0).left(17), QStringLiteral("01 01 00 E1 00 00"));
        QCOMPARE(sim.controllerSpeed(), 57600L);
        // The old speed gets no answer any more; the new one does.
        r = vkmtool({"--port", sim.ptyPath(), "set-speed", "4800"});
        QCOMPARE(r.status, 1);
        // With --baud 57600 the tool reaches the controller at its new speed and can move it on to
        // 4800.
        r = vkmtool({"--port", sim.ptyPath(), "--baud", "57600", "set-speed", "4800"});
        QCOMPARE(r.status, 0);
        QCOMPARE(sim.controllerSpeed(), 4800L);
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstLinkCommands)
#include "tst_linkcommands.moc"
