// The protocol against vkm-sim on a pseudo-terminal, and its single
// exchanges against the in-memory scripted line.

#include "link/infolog.h"
#include "link/porterror.h"
#include "link/protocol.h"
#include "link/qserial.h"
#include "scriptedlink.h"
#include "simfixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace vkm;

class TstProtocol : public QObject {
    Q_OBJECT

    struct Link {
        QtSerialLink port;
        InfoLog log;
        Protocol p{port, log};
        explicit Link(const QString& dev) { port.setDevice(dev); }
    };

private slots:
    void workedExampleOnTheWire_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("wire");
        QTest::newRow("address 1") << 1 << "01 06 22 10 00 02 C5";
        QTest::newRow("address 0: no address byte") << 0 << "06 22 10 00 02 C5";
    }
    void workedExampleOnTheWire()
    {
        QFETCH(int, address);
        QFETCH(QString, wire);
        SimFixture sim;
        QVERIFY2(sim.start({"--address", QString::number(address)}), qPrintable(sim.error()));
        Link l(sim.ptyPath());
        QVERIFY(l.port.open());
        l.p.LinkAddress = uint8_t(address);
        uint16_t v = 0;
        QVERIFY(!l.p.ReadWord(0x1022, SpaceMemory, v));
        QCOMPARE(v, uint16_t(SimFixture::memoryByte(0x1022) + 256 * SimFixture::memoryByte(0x1023)));
        QCOMPARE(l.log.lines(), QStringList({"Read data...", "Ok!"}));
        const QStringList req = sim.requestLog();
        QCOMPARE(req.size(), 1);
        QVERIFY2(req[0].startsWith(wire), qPrintable(req[0]));
    }

    // One exchange against each fault: the result code tells a short reply
    // (a timeout) from a wrong sum; the next exchange is not disturbed.
    void faultsOfOneExchange_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("result");
        QTest::newRow("no reply") << "noreply,count=1" << 1;
        QTest::newRow("short: 2 of 4 bytes") << "short:2,count=1" << 1;
        QTest::newRow("wrong sum") << "badsum,count=1" << 2;
        QTest::newRow("extra bytes after the reply") << "extra:5,count=1" << 0;
        QTest::newRow("bytes slower than the timeout") << "slow,count=1" << 1;
        QTest::newRow("bytes just within the timeout") << "slowok,count=1" << 0;
    }
    void faultsOfOneExchange()
    {
        QFETCH(QString, fault);
        QFETCH(int, result);
        SimFixture sim;
        QVERIFY2(sim.start({"--fault", fault}), qPrintable(sim.error()));
        Link l(sim.ptyPath());
        QVERIFY(l.port.open());
        // ReadWord at 0x1022 of space 2, built by hand as the panel exchange does.
        const uint8_t params[] = {0x22, 0x10, 0x00, 0x02};
        std::copy(std::begin(params), std::end(params), l.p.FrameBuffer.begin() + 1);
        QCOMPARE(int(l.p.ExchangeFrame(6, 4, 4)), result);
        if (result == 1 && fault.startsWith("short"))
            QCOMPARE(l.p.lastFault(), QString("reply stopped after 2 of 4 bytes"));
        // A slow reply goes on arriving after the timeout: let it end.
        if (fault.startsWith("slow,"))
            QTest::qWait(3000);
        uint16_t v = 0;
        QVERIFY(!l.p.ReadWord(0x1022, SpaceMemory, v));
        QCOMPARE(v, uint16_t(SimFixture::memoryByte(0x1022) + 256 * SimFixture::memoryByte(0x1023)));
    }

    void garbageNeverHangs()
    {
        SimFixture sim;
        QVERIFY(sim.start({"--fault", "garbage:40,rate=0.5", "--seed", "7"}));
        Link l(sim.ptyPath());
        QVERIFY(l.port.open());
        for (int i = 0; i < 6; ++i) {
            uint16_t v;
            l.p.ReadWord(0x1022, SpaceMemory, v);
        }
        QVERIFY(sim.clearFaults());
        uint16_t v = 0;
        QVERIFY(!l.p.ReadWord(0x1022, SpaceMemory, v));
        QCOMPARE(v, uint16_t(SimFixture::memoryByte(0x1022) + 256 * SimFixture::memoryByte(0x1023)));
    }

    void retriesAndTheirLogLines_data()
    {
        QTest::addColumn<int>("badReplies");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("error");
        QTest::newRow("one") << 1 << QStringList{"Read data...", "...", "Ok!"} << false;
        QTest::newRow("two") << 2 << QStringList{"Read data...", "...", "...", "Ok!"} << false;
        QTest::newRow("three") << 3 << QStringList{"Read data...", "...", "...", "...", "!!! Error !!!"} << true;
    }
    void retriesAndTheirLogLines()
    {
        QFETCH(int, badReplies);
        QFETCH(QStringList, log);
        QFETCH(bool, error);
        ScriptedLink port;
        InfoLog lines;
        Protocol p(port, lines);
        const uint8_t lo = SimFixture::memoryByte(0x1022), hi = SimFixture::memoryByte(0x1023);
        const uint8_t sum = uint8_t(0xFF - (6 + lo + hi));
        for (int i = 0; i < badReplies; ++i)
            port.chunks.push_back({6, lo, hi, uint8_t(sum + 1)});
        port.chunks.push_back({6, lo, hi, sum});
        uint16_t v = 0;
        QCOMPARE(p.ReadWord(0x1022, SpaceMemory, v), error);
        QCOMPARE(lines.lines(), log);
        const auto frames = std::count_if(port.sent.begin(), port.sent.end(), [](const auto& b) { return b.size() > 1; });
        QCOMPARE(int(frames), std::min(badReplies + 1, 3));
        if (!error)
            QCOMPARE(v, uint16_t(lo + 256 * hi));
    }

    // What the protocol relies on from a line, for each line the tests use:
    // it opens, a frame is answered with the reply's bytes in order, and
    // nothing follows them.
    void serialLinkContract_data()
    {
        QTest::addColumn<bool>("pty");
        QTest::newRow("pseudo-terminal to vkm-sim") << true;
        QTest::newRow("in memory") << false;
    }
    void serialLinkContract()
    {
        QFETCH(bool, pty);
        // ReadWord of 0x1022 in space 2, without an address byte.
        const uint8_t frame[] = {6, 0x22, 0x10, 0x00, 0x02, 0xC5};
        const uint8_t lo = SimFixture::memoryByte(0x1022), hi = SimFixture::memoryByte(0x1023);
        const QList<uint8_t> reply{6, lo, hi, uint8_t(0xFF - (6 + lo + hi))};
        SimFixture sim;
        std::unique_ptr<SerialLink> line;
        if (pty) {
            QVERIFY2(sim.start(), qPrintable(sim.error()));
            auto q = std::make_unique<QtSerialLink>();
            q->setDevice(sim.ptyPath());
            line = std::move(q);
        } else {
            auto s = std::make_unique<ScriptedLink>();
            s->chunks.push_back(ScriptedLink::Bytes(reply.begin(), reply.end()));
            line = std::move(s);
        }
        QVERIFY(line->open());
        QVERIFY(line->isOpen());
        line->flushInput();
        QVERIFY(line->putBlock(frame, int(sizeof frame)));
        QList<uint8_t> got;
        QElapsedTimer t;
        t.start();
        while (got.size() < reply.size() && t.elapsed() < 2000) {
            if (line->byteReady())
                got << line->getByte();
            else
                line->waitForByte(50);
        }
        QCOMPARE(got, reply);
        QCOMPARE(line->outputPending(), 0);
        line->waitForByte(100);
        QVERIFY(!line->byteReady());
        line->close();
        if (pty)
            QVERIFY(!line->isOpen());
    }

    void blocksOfEveryLength()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        Link l(sim.ptyPath());
        QVERIFY(l.port.open());
        // 128 bytes of program memory: a 131-byte reply.
        QVERIFY(!l.p.ReadBlock(0x10000, 128, SpaceMemory));
        for (int i = 0; i < 128; ++i)
            QCOMPARE(l.p.ReplyBuffer[1 + i], SimFixture::memoryByte(0x10000 + i));
        // A write of 8 bytes: address byte + 14 frame bytes, stored unchanged.
        const uint8_t data[8] = {1, 2, 3, 0x0A, 0x0D, 0x11, 0x03, 0xFF};
        QVERIFY(!l.p.WriteBlock(0x3A8, 8, SpaceEeprom, data));
        QCOMPARE(sim.requestLog().last().section(" -> ", 0, 0).split(' ').size(), 15);
        QCOMPARE(sim.eeprom().mid(0x3A8, 8), QByteArray(reinterpret_cast<const char*>(data), 8));
        QVERIFY(!l.p.WriteByte(0x20, 0x1234, SpaceEeprom));
        QCOMPARE(uint8_t(sim.eeprom()[0x20]), uint8_t(0x34));
        QCOMPARE(l.log.lines().mid(l.log.lines().size() - 2), QStringList({"Transmit data...", "Ok!"}));
    }

    // A request started inside another's wait is refused without touching
    // the line; a command given to whenIdle runs right after the request,
    // before its caller goes on.
    void reentryIsRefusedAndWhenIdleRunsAfter()
    {
        SimFixture sim;
        QVERIFY(sim.start({"--fault", "slowok,count=1"}));
        Link l(sim.ptyPath());
        QVERIFY(l.port.open());
        QStringList events;
        bool nestedError = false;
        QTimer::singleShot(300, [&] {
            QVERIFY(l.p.busy());
            uint16_t w;
            nestedError = l.p.ReadWord(0, SpaceMemory, w);
            events << "timer";
            l.p.whenIdle([&] {
                events << "queued";
                uint16_t w2;
                events << (l.p.ReadWord(0x1022, SpaceMemory, w2) ? "queued read failed" : "queued read ok");
            });
        });
        uint16_t v = 0;
        const bool error = l.p.ReadWord(0x1022, SpaceMemory, v);
        events << "caller";
        QVERIFY(!error);
        QVERIFY(nestedError);
        QCOMPARE(events, QStringList({"timer", "queued", "queued read ok", "caller"}));
        QCOMPARE(sim.requestCount(), 2); // the refused request never reached the line
        bool ran = false;
        l.p.whenIdle([&] { ran = true; });
        QVERIFY(ran); // idle: at once
    }

    // The panel request holds the line from its first attempt to its last:
    // a command queued during the first attempt goes out after the third,
    // at LinkAddress; only the panel frames carry the panel address, and
    // LinkAddress never changes. An operation's Hold keeps a queued command
    // back until the operation ends, and a queued command leaves the reply
    // of the request it waited for as that request's caller finds it.
    void panelHoldsTheLineAcrossItsAttempts()
    {
        SimFixture sim;
        QVERIFY(sim.start({"--fault", "noreply,cmd=8,count=2"}));
        Link l(sim.ptyPath());
        QVERIFY(l.port.open());
        bool refused = false;
        QTimer::singleShot(300, [&] {
            uint16_t w;
            refused = l.p.ReadWord(0, SpaceMemory, w) && l.p.lastFault() == QStringLiteral("line busy");
            QCOMPARE(int(l.p.LinkAddress), 1);
            l.p.whenIdle([&] {
                uint16_t w2;
                QVERIFY(!l.p.ReadWord(0x1022, SpaceMemory, w2));
            });
        });
        const uint8_t params[22] = {};
        QCOMPARE(int(l.p.ExchangeFrames(2, 8, params, 22, 6)), int(ExchangeOk));
        QVERIFY(refused);
        const QStringList wire = sim.requestLog();
        QCOMPARE(wire.size(), 4);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(wire[i].startsWith(QStringLiteral("02 08 ")), qPrintable(wire[i]));
        QCOMPARE(wire[3], QStringLiteral("01 06 22 10 00 02 C5"));
        QCOMPARE(l.log.lines().mid(0, 5), (QStringList{"Read data...", "...", "...", "Ok!", "Read data..."}));

        sim.resetCounters();
        QByteArray reply;
        bool ran = false;
        {
            const Protocol::Hold hold(l.p);
            l.p.whenIdle([&] { ran = true; });
            QVERIFY(!l.p.ReadBlock(0x10000, 8, SpaceMemory));
            QVERIFY(!ran);
            QVERIFY(!l.p.idle());
        }
        QVERIFY(ran);
        l.p.whenIdle([] {}); // idle: runs at once
        QTimer::singleShot(100, [&] {
            l.p.whenIdle([&] {
                uint16_t w;
                l.p.ReadWord(0x1022, SpaceMemory, w); // another reply into the buffer
            });
        });
        QVERIFY(sim.fault("slow:60,cmd=4,count=1"));
        QVERIFY(!l.p.ReadBlock(0x10000, 8, SpaceMemory));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(l.p.ReplyBuffer[1 + i], SimFixture::memoryByte(0x10000 + i));
        QCOMPARE(sim.requestCount(), 3);
    }

    void missingDeviceAndClosedPort()
    {
        QtSerialLink port;
        InfoLog log;
        Protocol p(port, log);
        port.setDevice("/nonexistent/tty");
        QVERIFY(!port.open());
        QVERIFY2(port.errorString().contains("/nonexistent/tty"), qPrintable(port.errorString()));
        uint16_t v;
        // abandoned at once, with the port's message, after one attempt
        QVERIFY_THROWS_EXCEPTION(PortClosedError, p.ReadWord(0, SpaceEeprom, v));
        QCOMPARE(log.lines(), QStringList({"Read data...", "...", "!!! Error !!!"}));
        QCOMPARE(p.lastFault(), QString("port not open"));
    }

    // The controller vanishes while the port is open: one report, the port
    // closes itself, requests fail, and the next opening works.
    void deviceVanishesAndReopens()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        Link l(sim.ptyPath());
        QSignalSpy failed(&l.port, &SerialLink::failed);
        QVERIFY(l.port.open());
        uint16_t v;
        QVERIFY(!l.p.ReadWord(0x1022, SpaceMemory, v));
        sim.kill();
        QTest::qWait(200);
        QVERIFY_THROWS_EXCEPTION(PortClosedError, l.p.ReadWord(0x1022, SpaceMemory, v));
        QTest::qWait(200);
        QVERIFY(!l.port.isOpen());
        QVERIFY(failed.size() <= 1);
        QVERIFY_THROWS_EXCEPTION(PortClosedError, l.p.ReadWord(0x1022, SpaceMemory, v));

        SimFixture again;
        QVERIFY(again.start());
        l.port.setDevice(again.ptyPath());
        QVERIFY(l.port.open());
        QVERIFY(!l.p.ReadWord(0x1022, SpaceMemory, v));
    }

    void logIsEmptiedPast100Lines()
    {
        InfoLog log;
        for (int i = 0; i < 100; ++i)
            log.add(QString::number(i));
        QCOMPARE(log.lines().size(), 100);
        log.add("101st");
        QVERIFY(log.lines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstProtocol)
#include "tst_protocol.moc"
