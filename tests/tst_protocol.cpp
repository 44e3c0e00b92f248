// The protocol against vkm-sim on a pseudo-terminal, and its single
// exchanges against the in-memory scripted line.

#include "link/frame.h"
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
            QCOMPARE(l.p.lastFault(), QString("short: 2 of 4"));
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
        p.setClock(port.clock);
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

    // The frame functions over bytes: the worked example, the checksum as
    // the complement of the byte sum, a reply judged complete, short or
    // wrong, little-endian words and the 24-bit address.
    void frameFunctions()
    {
        const uint8_t params[] = {0x22, 0x10, 0x00, 0x02};
        QCOMPARE(frame::request(6, params, 4), (std::vector<uint8_t>{0x06, 0x22, 0x10, 0x00, 0x02, 0xC5}));
        const uint8_t zero[] = {0, 0};
        QCOMPARE(int(frame::checksum(zero, 0)), 0xFF);
        const uint8_t wrap[] = {0xFF, 0x02}; // 0x101: the sum is taken modulo 256
        QCOMPARE(int(frame::checksum(wrap, 2)), 0xFE);
        QCOMPARE(frame::addressBytes(0x12345678), (std::array<uint8_t, 3>{0x78, 0x56, 0x34}));
        QCOMPARE(int(frame::leWord(0x34, 0x12)), 0x1234);
        uint8_t out[4] = {};
        frame::putLittleEndian(out, -2, 4);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(out), 4), QByteArray("\xFE\xFF\xFF\xFF", 4));

        struct Case {
            std::vector<uint8_t> bytes;
            std::size_t expected;
            LineFault kind;
            const char* text;
        };
        const Case cases[] = {
            {{0x06, 0x12, 0x34, 0xB3}, 4, LineFault::None, ""},
            {{}, 4, LineFault::NoReply, "no reply"},
            {{0x06, 0x12}, 4, LineFault::Short, "short: 2 of 4"},
            {{0x06, 0x12, 0x34, 0xB4}, 4, LineFault::WrongSum, "wrong sum"},
            {{0xFF, 0x00}, 2, LineFault::None, ""}, // the reply of a write
            {{0x00, 0xFE}, 2, LineFault::WrongSum, "wrong sum"},
        };
        for (const Case& c : cases) {
            const FaultReport f = frame::judgeReply(c.bytes.data(), c.bytes.size(), c.expected);
            QCOMPARE(int(f.kind), int(c.kind));
            QCOMPARE(faultText(f), QString::fromLatin1(c.text));
        }
    }

    // The reply timeout on the manual clock: 10 ticks of 55 ms from the tick
    // in which a byte's wait began, so 551 to 605 ms after it, each byte
    // afresh; no real time passes.
    void byteTimeoutOnTheLineClock_data()
    {
        QTest::addColumn<int>("startMs");
        QTest::addColumn<int>("firstByteMs");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<QString>("fault");
        QTest::newRow("wait begins at a tick: 600 ms is in time") << 0 << 600 << 0 << "";
        QTest::newRow("wait begins at a tick: 610 ms is late") << 0 << 610 << 0 << "no reply";
        QTest::newRow("wait begins late in a tick: 550 ms is in time") << 54 << 550 << 0 << "";
        QTest::newRow("wait begins late in a tick: 560 ms is late") << 54 << 560 << 0 << "no reply";
        QTest::newRow("every byte has its own timeout") << 0 << 540 << 540 << "";
        QTest::newRow("a late second byte: short") << 0 << 0 << 700 << "short: 1 of 4";
    }
    void byteTimeoutOnTheLineClock()
    {
        QFETCH(int, startMs);
        QFETCH(int, firstByteMs);
        QFETCH(int, gapMs);
        QFETCH(QString, fault);
        ScriptedLink port;
        InfoLog log;
        Protocol p(port, log);
        p.setClock(port.clock);
        port.clock.advance(startMs);
        port.firstByteMs = firstByteMs;
        port.gapMs = gapMs;
        port.chunks.push_back({0x06, 0x12, 0x34, 0xB3});
        const uint8_t params[] = {0x22, 0x10, 0x00, 0x02};
        std::copy(std::begin(params), std::end(params), p.FrameBuffer.begin() + 1);
        QList<ExchangeRecord> records;
        connect(&p, &Protocol::exchanged, this, [&](const ExchangeRecord& r) { records << r; });
        const int result = p.ExchangeFrame(6, 4, 4);
        QCOMPARE(result, fault.isEmpty() ? int(ExchangeOk) : int(ExchangeNoReply));
        QCOMPARE(p.lastFault(), fault.isEmpty() ? QString() : fault);
        QCOMPARE(records.size(), 1);
        const ExchangeRecord r = records[0];
        QCOMPARE(r.fault, fault);
        // the attempt's duration is counted on the same clock
        QVERIFY(r.durationMs >= (fault.isEmpty() ? firstByteMs + 3 * gapMs : 551));
    }

    // A request made while another waits for its reply is refused with its
    // own result: nothing sent, nothing logged, the reply of the waiting
    // request untouched. The plain operations' callers never meet one; a
    // refusal there throws rather than look like a silent controller. A
    // command given to whenIdle runs right after the request, before its
    // caller goes on, and the caller still has its own reply.
    void refusalAndTheQueueDuringAWait()
    {
        ScriptedLink port;
        InfoLog log;
        Protocol p(port, log);
        p.setClock(port.clock);
        port.chunks.push_back({0x04, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0xD7}); // block of 8, its sum right
        port.chunks.push_back({0x06, 0x12, 0x34, 0xB3});
        port.firstByteMs = 20;
        QStringList events;
        WordReply nested;
        port.duringWait = [&] {
            QVERIFY(p.busy() && p.refusing());
            nested = p.tryReadWord(0, SpaceMemory);
#ifdef QT_NO_DEBUG // a debug build asserts instead: nobody handles this refusal
            uint16_t w;
            QVERIFY_THROWS_EXCEPTION(LineRefused, p.ReadWord(0, SpaceMemory, w));
#endif
            events << "refused";
            p.whenIdle([&] {
                events << "queued";
                const WordReply q = p.tryReadWord(0x1022, SpaceMemory);
                events << (q.ok() && q.value == 0x3412 ? "queued read ok" : "queued read failed");
            });
        };
        uint8_t block[8] = {};
        const bool error = p.ReadBlock(0x10000, 8, SpaceMemory, block);
        events << "caller";
        QVERIFY(!error);
        QVERIFY(nested.refused());
        QCOMPARE(p.lastFaultKind(), LineFault::None);
        QCOMPARE(events, QStringList({"refused", "queued", "queued read ok", "caller"}));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(block), 8), QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08"));
        QCOMPARE(port.frames(), 2); // the refused requests never reached the line
        QCOMPARE(log.lines(), QStringList({"Read data...", "Ok!", "Read data...", "Ok!"}));
        bool ran = false;
        p.whenIdle([&] { ran = true; });
        QVERIFY(ran); // idle: at once
    }

    // A Hold: its own requests go out and queued commands wait for its end;
    // a request made while it lets the windows run (Gap) is refused, also
    // the panel's. Its normal end runs the queue at once; a Hold left by an
    // exception leaves the queue to the event loop.
    void holdRefusesForeignRequestsInItsGaps()
    {
        ScriptedLink port;
        InfoLog log;
        Protocol p(port, log);
        p.setClock(port.clock);
        for (int i = 0; i < 4; ++i)
            port.chunks.push_back({0x06, 0x12, 0x34, 0xB3});
        bool ran = false;
        {
            Protocol::Hold hold(p);
            p.whenIdle([&] { ran = true; });
            QVERIFY(p.tryReadWord(0, SpaceMemory).ok());
            {
                const Protocol::Gap gap(p);
                QVERIFY(p.tryReadWord(0, SpaceMemory).refused());
                const uint8_t params[22] = {};
                QCOMPARE(int(p.ExchangeFrames(2, 8, params, 22, 6)), int(ExchangeRefused));
            }
            QVERIFY(p.tryReadWord(0, SpaceMemory).ok());
            QVERIFY(!ran);
            QVERIFY(!p.idle());
            hold.end();
            QVERIFY(ran);
        }
        QCOMPARE(port.frames(), 2);

        ran = false;
        try {
            Protocol::Hold hold(p);
            p.whenIdle([&] { ran = true; });
            throw std::runtime_error("abandoned");
        } catch (const std::runtime_error&) {
            QVERIFY(!ran); // not while the exception unwound
        }
        QTRY_VERIFY(ran);
    }

    // A port that closes under a request: the error comes once the line is
    // free again, and what was queued during the request runs afterwards
    // from the event loop, not while the error unwinds. A queued command
    // that fails reports through commandFailed.
    void closedPortAndFailingQueuedCommands()
    {
        ScriptedLink port;
        InfoLog log;
        Protocol p(port, log);
        p.setClock(port.clock);
        bool ran = false;
        bool freeAtThrow = false;
        port.duringWait = [&] {
            p.whenIdle([&] { ran = true; });
            port.close();
        };
        try {
            uint16_t w;
            p.ReadWord(0, SpaceMemory, w);
            QFAIL("no error for the port that closed");
        } catch (const PortClosedError&) {
            freeAtThrow = !p.busy() && !p.refusing();
            QVERIFY(!ran);
        }
        QVERIFY(freeAtThrow);
        QCOMPARE(p.lastFault(), QStringLiteral("port closed"));
        QTRY_VERIFY(ran);

        QSignalSpy failed(&p, &Protocol::commandFailed);
        p.whenIdle([] { throw std::runtime_error("a queued command failed"); });
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("a queued command failed"));
    }

    // The panel request holds the line from its first attempt to its last,
    // goes to the panel address, and leaves LinkAddress alone.
    void panelHoldsTheLineAcrossItsAttempts()
    {
        SimFixture sim;
        QVERIFY(sim.start({"--fault", "noreply,cmd=8,count=2"}));
        Link l(sim.ptyPath());
        QVERIFY(l.port.open());
        const uint8_t params[22] = {};
        uint8_t reply[6] = {};
        QCOMPARE(int(l.p.ExchangeFrames(2, 8, params, 22, 6, reply)), int(ExchangeOk));
        QCOMPARE(int(l.p.LinkAddress), 1);
        uint16_t w;
        QVERIFY(!l.p.ReadWord(0x1022, SpaceMemory, w));
        const QStringList wire = sim.requestLog();
        QCOMPARE(wire.size(), 4);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(wire[i].startsWith(QStringLiteral("02 08 ")), qPrintable(wire[i]));
        QCOMPARE(wire[3], QStringLiteral("01 06 22 10 00 02 C5"));
        QCOMPARE(l.log.lines().mid(0, 5), (QStringList{"Read data...", "...", "...", "Ok!", "Read data..."}));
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
        QCOMPARE(p.lastFault(), QString("port closed"));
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
