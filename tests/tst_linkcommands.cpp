// vkmtool's controller commands against vkm-sim.

#include "core/defaults.h"
#include "core/image.h"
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

class TstLinkCommands : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    struct Run {
        int status = -1;
        QString out, err;
    };
    static Run vkmtool(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(VKM_BIN_DIR "/tools/vkmtool"), args);
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    QString defaultsFile()
    {
        const QString path = dir.filePath("defaults.bin");
        const Run r = vkmtool({"defaults", path});
        return r.status == 0 ? path : QString();
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The lines of DIR/dump.txt without its comments.
    static QStringList manifest(const QString& dir)
    {
        QStringList lines;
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
        std::memcpy(rec->bytes(), b.constData(), kSettingsSize);
        auto image = std::make_unique<ImageBuffer>();
        image->fill(0);
        PackImage(*rec, *image);
        return image;
    }

private slots:
    void badArgumentsAreStatus2_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no --port") << QStringList{"peek", "0", "2"};
        QTest::newRow("--port without value") << QStringList{"--port"};
        QTest::newRow("bad number") << QStringList{"--port", "/dev/null", "peek", "12x", "2"};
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
        QVERIFY(sim.start({"--link", line}));
        const QString config = dir.filePath("config");
        QVERIFY(QDir().mkpath(config + "/vkm"));
        QFile ini(config + "/vkm/vkm.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Ports]\nCOM2=%1\nCOM5=%1\nCOM6=%2\n").arg(line, dir.filePath("absent")).toUtf8());
        ini.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VKM_BIN_DIR "/tools/vkmtool"), {"ports"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        const QStringList mine = lines.filter(line);
        QCOMPARE(mine, QStringList{line + "\t-\t-\t-\t-\tCOM2,COM5"});
        QVERIFY(lines.filter("absent").isEmpty()); // a device that is not there is not listed
        for (const QString& l : lines)
            QCOMPARE(l.split('\t').size(), 6);
        QCOMPARE(vkmtool({"ports", "extra"}).status, 2);
    }

    void readImageAndRead()
    {
        SimFixture sim;
        QVERIFY(sim.start());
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
        QCOMPARE(vkmtool({"--port", sim.ptyPath(), "read", base, settings}).status, 0);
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
        QVERIFY(sim.start({"--fault", "noreply,cmd=4,addr=936"}));
        const QString out = dir.filePath("partial.bin");
        const Run r = vkmtool({"--port", sim.ptyPath(), "read-image", out});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("block 117 (EEPROM 0x3A8)"), qPrintable(r.err));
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
        QCOMPARE(sim.eeprom(), QByteArray(reinterpret_cast<const char*>(image->data()), 2048));
        QCOMPARE(sim.mathState().offCount, 3);
        QVERIFY(sim.mathState().on);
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
        while (block < 256 && std::equal(image->begin() + 8 * block + 1, image->begin() + 8 * block + 8,
                                         image->begin() + 8 * block))
            ++block;
        QVERIFY(block < 256);
        SimFixture sim;
        QVERIFY(sim.start({"--fault", QStringLiteral("swap,cmd=5,addr=%1,addrto=%1").arg(8 * block)}));
        const Run r = vkmtool({"--port", sim.ptyPath(), "write", settings, "--verify"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("verify: block %1 (EEPROM 0x").arg(block)), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("blocks that differ: %1\n").arg(block)), qPrintable(r.err));
    }

    void peekAndPoke()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        Run r = vkmtool({"--port", sim.ptyPath(), "peek", "0x1022", "2"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out.trimmed(), QString::number(0x52 + 256 * 0x53));
        QCOMPARE(vkmtool({"--port", sim.ptyPath(), "poke", "100", "0xAB", "3"}).status, 0);
        QCOMPARE(uint8_t(sim.eeprom()[100]), uint8_t(0xAB));
        r = vkmtool({"--port", sim.ptyPath(), "peek", "100", "3"});
        QCOMPARE(r.out.trimmed().toInt() & 0xFF, 0xAB);

        QVERIFY(sim.fault("noreply,cmd=1"));
        r = vkmtool({"--port", sim.ptyPath(), "poke", "100", "1", "3"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("0x64") && r.err.contains("no reply"), qPrintable(r.err));
    }

    // --log FILE: one line per attempt, failures named; a log that cannot
    // be written is given up with one line on stderr and the command goes on.
    void logFile()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        const QString log = dir.filePath("vkmtool-link.log");
        QVERIFY(sim.fault("short:2,cmd=6,count=1"));
        Run r = vkmtool({"--port", sim.ptyPath(), "--log", log, "peek", "0x1022", "2"});
        QCOMPARE(r.status, 0);
        QVERIFY(sim.fault("noreply,cmd=1"));
        QCOMPARE(vkmtool({"--port", sim.ptyPath(), "--log", log, "poke", "100", "1", "3"}).status, 1);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList fields;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty())
                fields << QString::fromUtf8(line).section('\t', 1); // without the time
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields[0], sim.ptyPath() + "\t1\t06 22 10 00 02 C5\t06 52  short: 2 of 4\t1\t" + fields[0].section('\t', 5));
        QCOMPARE(fields[1].section('\t', 3, 3), QStringLiteral("06 52 53 54"));
        QCOMPARE(fields[1].section('\t', 4, 4), QStringLiteral("2"));
        for (int i = 2; i < 5; ++i) {
            QCOMPARE(fields[i].section('\t', 2, 2), QStringLiteral("01 64 00 00 01 03 96"));
            QCOMPARE(fields[i].section('\t', 3, 4), QStringLiteral("no reply\t%1").arg(i - 1));
        }

        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        sim.clearFaults();
        r = vkmtool({"--port", sim.ptyPath(), "--log", dir.filePath("blocker/link.log"), "peek", "0x1022", "2"});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out.trimmed(), QString::number(0x52 + 256 * 0x53));
        QCOMPARE(r.err.count("vkmtool: link log off: "), 1);
        QCOMPARE(vkmtool({"--port", sim.ptyPath(), "--log"}).status, 2);
    }

    void dumpFlashArgumentsAreStatus2_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("sector 15") << QStringList{"dump-flash", "--sectors", "1,15"};
        QTest::newRow("backwards range") << QStringList{"dump-flash", "--sectors", "3-1"};
        QTest::newRow("--sectors without list") << QStringList{"dump-flash", "--sectors"};
        QTest::newRow("unknown option") << QStringList{"dump-flash", "--all"};
        QTest::newRow("--dir without folder") << QStringList{"dump-flash", "--dir"};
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
        const QString out = tmp.filePath("new/dump");
        // Block 3 of sector 7 fails its first attempt (three wrong sums): one retry.
        QVERIFY(sim.fault("badsum,cmd=4,addr=0x70180,addrto=0x70180,count=3"));
        Run r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--sectors", "2-3,7", "--dir", out});
        QCOMPARE(r.status, 0);
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
                 (QStringList{"dump.txt", "sector2.bin", "sector3.bin", "sector7.bin"}));
        QStringList expected;
        for (int n : {2, 3, 7}) {
            const QByteArray memory = sim.readMemory(2, n * 0x10000, 65536);
            QVERIFY(read(QDir(out).filePath(QStringLiteral("sector%1.bin").arg(n))) == memory);
            expected << QStringLiteral("sector%1.bin\tcomplete\t65536\t%2\t-")
                            .arg(n).arg(QString::fromLatin1(QCryptographicHash::hash(memory, QCryptographicHash::Sha256).toHex()));
        }
        QCOMPARE(manifest(out), expected);
        QVERIFY2(r.err.contains("Read sector 7 from 14...") && r.err.contains("1 extra attempts"), qPrintable(r.err));

        QVERIFY(sim.resetCounters());
        r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--sectors", "1", "--dir", out});
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains("holds another dump (dump.txt, sector2.bin, sector3.bin, sector7.bin)"), qPrintable(r.err));
        QCOMPARE(sim.requestCount(), 0);
        r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--sectors", "1", "--dir", out, "--replace"});
        QCOMPARE(r.status, 0);
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), (QStringList{"dump.txt", "sector1.bin"}));
    }

    // A block that fails all its attempts is marked and skipped, status 1;
    // --resume reads only it.
    void dumpFlashFailureIsStatus1AndResumes()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        QTemporaryDir out;
        QVERIFY(sim.fault("badsum,cmd=4,addr=0x10100,addrto=0x10100"));
        Run r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--sectors", "1-2", "--dir", out.path()});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("block 2 of sector 1 (0x10100) failed after 5 attempts") && r.err.contains("1 failed blocks marked in"),
                 qPrintable(r.err));
        QCOMPARE(read(out.filePath("sector1.bin")).mid(256, 128), QByteArray(128, char(0xFF)));
        QCOMPARE(manifest(out.path()).value(0).section('\t', 1, 2), QStringLiteral("partial\t65536"));
        QCOMPARE(manifest(out.path()).value(0).section('\t', 4), QStringLiteral("2"));
        QCOMPARE(manifest(out.path()).value(1).section('\t', 1, 1), QStringLiteral("complete"));

        QVERIFY(sim.clearFaults());
        QVERIFY(sim.resetCounters());
        r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--dir", out.path(), "--resume"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(sim.requestCount(), 1);
        QVERIFY(read(out.filePath("sector1.bin")) == sim.readMemory(2, 0x10000, 65536));
        QCOMPARE(manifest(out.path()).value(0).section('\t', 1, 1), QStringLiteral("complete"));

        // No manifest to resume, a folder that cannot be made: status 2, nothing sent.
        QVERIFY(sim.resetCounters());
        r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--dir", out.filePath("other"), "--resume"});
        QCOMPARE(r.status, 2);
        r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--sectors", "1", "--dir", out.filePath("sector1.bin/x")});
        QCOMPARE(r.status, 2);
        QVERIFY2(!r.err.contains("Read data..."), qPrintable(r.err));
        QCOMPARE(sim.requestCount(), 0);
    }

    void setSpeed()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        QVERIFY(sim.resetCounters());
        Run r = vkmtool({"--port", sim.ptyPath(), "set-speed", "57600"});
        QCOMPARE(r.status, 0);
        QCOMPARE(sim.requestLog().value(0).left(17), QStringLiteral("01 01 00 E1 00 00"));
        QCOMPARE(sim.controllerSpeed(), 57600L);
        // The old speed gets no answer any more; the new one does.
        r = vkmtool({"--port", sim.ptyPath(), "set-speed", "4800"});
        QCOMPARE(r.status, 1);
        r = vkmtool({"--port", sim.ptyPath(), "--baud", "57600", "set-speed", "4800"});
        QCOMPARE(r.status, 0);
        QCOMPARE(sim.controllerSpeed(), 4800L);
    }
};

QTEST_GUILESS_MAIN(TstLinkCommands)
#include "tst_linkcommands.moc"
