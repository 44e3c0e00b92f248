// vkm-sim driven with raw frames over its pseudo-terminal, as a controller
// would be: reply lengths and sums, memories, the address byte, the speed
// change, live values, the control channel and the injected faults.

#include "simfixture.h"

#include "core/defaults.h"
#include "core/image.h"
#include "core/settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

using namespace vkm;

namespace {

// Adds the bytes modulo 256 and returns the byte that brings the total to 0xFF. For example, 06 22
// 10 00 02 sums to 0x3A, giving 0xFF - 0x3A = 0xC5.
uint8_t complement(const QByteArray& b)
{
    unsigned s = 0;
    for (char c : b)
        s += static_cast<uint8_t>(c);
    return static_cast<uint8_t>(0xFF - (s & 0xFF));
}

// A reply is taken as whole when all its bytes, including its final sum byte, add up to 0xFF
// modulo 256.
bool sumsToFF(const QByteArray& b)
{
    unsigned s = 0;
    for (char c : b)
        s += static_cast<uint8_t>(c);
    return (s & 0xFF) == 0xFF;
}

// The configurator's side of the line, in plain termios.
class RawPort {
public:
    explicit RawPort(const QString& path, speed_t speed = B9600)
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal; the speed is set only if the open succeeded.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
        if (fd_ >= 0)
            setSpeed(speed);
    }
    ~RawPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    void setSpeed(speed_t speed)
    {
        termios t {};
        tcgetattr(fd_, &t);
        // Raw mode passes bytes such as 0x0D, 0x11 and 0x13 through unchanged. CSTOPB adds a
        // second stop bit, so each byte is 11 bits on the line: a start bit, 8 data bits and 2
        // stop bits.
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD | CSTOPB;
        cfsetspeed(&t, speed);
        tcsetattr(fd_, TCSANOW, &t);
    }
    // Sends an address byte (unless address < 0) and the frame with its sum;
    // collects up to `want` bytes, each within `byteMs`, then whatever else
    // comes within 100 ms.
    QByteArray exchange(int address, QByteArray frame, int want, int byteMs = 700, int extraMs = 100)
    {
        // Drops anything still queued from an earlier exchange, such as a late reply, so it is not
        // counted as part of this one.
        tcflush(fd_, TCIOFLUSH);
        // The sum is computed before the address byte is prepended, so the address is not included
        // in it.
        frame.append(static_cast<char>(complement(frame)));
        if (address >= 0)
            frame.prepend(static_cast<char>(address));
        sendRaw(frame);
        return receive(want, byteMs, extraMs);
    }
    void sendRaw(const QByteArray& b) { [[maybe_unused]] auto w = ::write(fd_, b.constData(), b.size()); }
    // Polls with byteMs while fewer than `want` bytes have arrived and with extraMs afterwards.
    // With extraMs 0 it returns as soon as `want` is reached. Each read takes up to 512 bytes, so
    // the result can exceed `want`; it stops at the first timeout, EOF or read error.
    QByteArray receive(int want, int byteMs = 700, int extraMs = 100)
    {
        QByteArray in;
        for (;;) {
            pollfd p {fd_, POLLIN, 0};
            if (::poll(&p, 1, in.size() < want ? byteMs : extraMs) <= 0)
                break;
            char c[512];
            const ssize_t n = ::read(fd_, c, sizeof c);
            if (n <= 0)
                break;
            in.append(c, n);
        }
        return in;
    }

private:
    int fd_ = -1;
};

// Each int is truncated to its low byte, so values from 0 to 255 are written as is.
QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray b;
    for (int x : v)
        b.append(static_cast<char>(x));
    return b;
}

// Command 4 followed by the address as three little-endian bytes, then count and space. For
// example, 0xEFF80 goes out as 80 FF 0E.
QByteArray readBlockFrame(uint32_t addr, int count, int space)
{
    return bytes({4, int(addr & 0xFF), int((addr >> 8) & 0xFF), int((addr >> 16) & 0xFF), count, space});
}

// Command 6 has no count; the reply carries the two bytes at addr and addr+1 at offsets 1 and 2.
QByteArray readWordFrame(uint32_t addr, int space)
{
    return bytes({6, int(addr & 0xFF), int((addr >> 8) & 0xFF), int((addr >> 16) & 0xFF), space});
}

// Command 5 carries its data right after the space byte; the caller's byte count is not sent.
QByteArray writeBlockFrame(uint32_t addr, int space, const QByteArray& data)
{
    return bytes({5, int(addr & 0xFF), int((addr >> 8) & 0xFF), int((addr >> 16) & 0xFF), space}) + data;
}

QByteArray writeByteFrame(uint32_t addr, int value, int space)
{
    return bytes({1, int(addr & 0xFF), int((addr >> 8) & 0xFF), int((addr >> 16) & 0xFF), value, space});
}

} // namespace

class TestSim : public QObject {
    Q_OBJECT
private slots:
    void workedExample();
    void flashBlock();
    void eepromRoundTrip_data();
    void eepromRoundTrip();
    void erasedAndLoadedEeprom();
    void mathAndLiveRequests();
    void liveNoiseAndDrift();
    void panelFrame();
    void speedChange();
    void resyncAfterGarbage();
    void faults_data();
    void faults();
    void faultSelectors();
    void swapFault_data();
    void swapFault();
    void faultRanges_data();
    void faultRanges();
    void randomFaultsAreSeeded();
    void slowReplies();
    void paceAndLink();
    void reopenAndSurviveKill();
};

void TestSim::workedExample()
{
    SimFixture sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    RawPort port(sim.ptyPath());
    QVERIFY(port.isOpen());
    // Sends 01 06 22 10 00 02 C5, and checks that the two data bytes come from 0x1022 and 0x1023.
    const QByteArray reply = port.exchange(1, bytes({6, 0x22, 0x10, 0x00, 0x02}), 4);
    QCOMPARE(reply.size(), 4);
    QVERIFY(sumsToFF(reply));
    QCOMPARE(uint8_t(reply[1]), SimFixture::memoryByte(0x1022));
    QCOMPARE(uint8_t(reply[2]), SimFixture::memoryByte(0x1023));
    // The log holds the frame exactly as sent, with the leading address byte and the trailing sum
    // byte.
    QCOMPARE(sim.requestLog(), QStringList{"01 06 22 10 00 02 C5"});
}

void TestSim::flashBlock()
{
    SimFixture sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    RawPort port(sim.ptyPath());
    // Last block of the last sector.
    const uint32_t addr = 0xEFF80;
    // 0xEFF80 + 128 = 0xF0000, so the block ends exactly at that address. In the 131-byte reply,
    // the data sits at offsets 1..128.
    const QByteArray reply = port.exchange(1, readBlockFrame(addr, 128, 2), 131);
    QCOMPARE(reply.size(), 131);
    QVERIFY(sumsToFF(reply));
    for (int i = 0; i < 128; ++i)
        QCOMPARE(uint8_t(reply[1 + i]), SimFixture::memoryByte(addr + i));
    // The fixture's own view of memory must match what the serial reply returned.
    QCOMPARE(sim.readMemory(2, addr, 128), reply.mid(1, 128));
}

void TestSim::eepromRoundTrip_data()
{
    QTest::addColumn<int>("address");
    QTest::newRow("address 1") << 1;
    // With -1, exchange sends the frame with no leading address byte.
    QTest::newRow("no address byte") << -1;
}

void TestSim::eepromRoundTrip()
{
    QFETCH(int, address);
    SimFixture sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    RawPort port(sim.ptyPath());
    // Data that starts like a command and holds the bytes a cooked tty mangles.
    const QByteArray data = bytes({0x01, 0x03, 0x0D, 0x0A, 0x11, 0x13, 0xFF, 0x00});
    QByteArray reply = port.exchange(address, writeBlockFrame(1400, 3, data), 2);
    QCOMPARE(reply.size(), 2);
    QVERIFY(sumsToFF(reply));
    reply = port.exchange(address, readBlockFrame(1400, 8, 3), 11);
    QCOMPARE(reply.size(), 11);
    QVERIFY(sumsToFF(reply));
    QCOMPARE(reply.mid(1, 8), data);
    QCOMPARE(sim.eeprom().mid(1400, 8), data);
    // A single byte through WriteByte, read back as a word.
    QCOMPARE(port.exchange(address, writeByteFrame(1401, 0x5A, 3), 2).size(), 2);
    reply = port.exchange(address, readWordFrame(1400, 3), 4);
    QCOMPARE(reply.size(), 4);
    QCOMPARE(uint8_t(reply[1]), 0x01);
    QCOMPARE(uint8_t(reply[2]), 0x5A);
}

void TestSim::erasedAndLoadedEeprom()
{
    QTemporaryDir dir;
    {
        SimFixture sim;
        QVERIFY2(sim.start({"--save-eeprom", dir.filePath("out.bin")}), qPrintable(sim.error()));
        QCOMPARE(sim.eeprom(), QByteArray(2048, char(0xFF)));
        QVERIFY(sim.writeMemory(3, 10, bytes({1, 2, 3})));
        QVERIFY(sim.stop());
    }
    QFile out(dir.filePath("out.bin"));
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray saved = out.readAll();
    QCOMPARE(saved.size(), 2048);
    // Offsets 8 and 9 are still erased, 10..12 hold the written bytes, and 13 is erased again.
    QCOMPARE(saved.mid(8, 6), bytes({0xFF, 0xFF, 1, 2, 3, 0xFF}));

    // A settings file is packed on load.
    auto rec = std::make_unique<SettingsRecord>();
    ResetDefaults(*rec);
    rec->InputFilterMs[0] = 300;
    QFile f(dir.filePath("set.bin"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file holds the raw record; the expected EEPROM is PackImage of that record over a
    // zero-filled image, compared on its first 2048 bytes.
    f.write(reinterpret_cast<const char*>(rec->bytes()), kSettingsSize);
    f.close();
    auto image = std::make_unique<ImageBuffer>();
    image->fill(0);
    PackImage(*rec, *image);
    SimFixture sim;
    QVERIFY2(sim.start({"--eeprom", f.fileName()}), qPrintable(sim.error()));
    QCOMPARE(sim.eeprom(), QByteArray(reinterpret_cast<const char*>(image->data()), 2048));

    SimFixture bad;
    // A missing EEPROM file makes start fail.
    QVERIFY(!bad.start({"--eeprom", dir.filePath("missing.bin")}));
}

void TestSim::mathAndLiveRequests()
{
    SimFixture sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    RawPort port(sim.ptyPath());
    // Space 255 turns math off and counts in offCount; the space-254 request below turns it on and
    // counts in onCount.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(port.exchange(1, readWordFrame(0, 255), 4).size(), 4);
    QCOMPARE(sim.mathState().on, false);
    QCOMPARE(sim.mathState().offCount, 3);
    QCOMPARE(port.exchange(1, readWordFrame(0, 254), 4).size(), 4);
    QCOMPARE(sim.mathState().on, true);
    QCOMPARE(sim.mathState().onCount, 1);

    // Channel 2 scaled 0..40000 -> -100.00..300.00 from its EEPROM words.
    QByteArray e = sim.eeprom();
    // Stores v as a little-endian 16-bit word; -10000 goes in as its two's-complement low 16 bits.
    auto put = [&](int off, int v) { e[off] = char(v & 0xFF); e[off + 1] = char((v >> 8) & 0xFF); };
    // Offset 4 into each of four tables that start 20 bytes apart set channel 2's input low/high
    // and output low/high words.
    put(66 + 4, 0);
    put(86 + 4, 40000);
    put(106 + 4, -10000);
    put(126 + 4, 30000);
    QVERIFY(sim.setEeprom(e));
    QVERIFY(sim.setLive(5, 2, 10000));
    QByteArray r = port.exchange(1, readWordFrame(2, 6), 4);
    QCOMPARE(r.size(), 4);
    // Input span 40000 - 0 maps onto output span 30000 - (-10000) = 40000, so input 10000 lands at
    // -10000 + 10000 = 0.
    QCOMPARE(int16_t(uint8_t(r[1]) | uint8_t(r[2]) << 8), int16_t(0)); // -10000 + 10000*40000/40000
    QVERIFY(sim.setLive(11, 0, 0x8001));
    // Code 11 returns the value set for it unscaled, bit pattern 0x8001 included.
    r = port.exchange(1, readWordFrame(0, 11), 4);
    QCOMPARE(uint8_t(r[1]) | uint8_t(r[2]) << 8, 0x8001);

    // Live ADC codes move with time unless fixed.
    QVERIFY(sim.clearLive(5, 2));
    // With the clock frozen, only a change of the simulated time can make the two readings differ.
    QVERIFY(sim.freezeTime(0));
    const QByteArray a0 = port.exchange(1, readWordFrame(2, 5), 4);
    QVERIFY(sim.freezeTime(5));
    QVERIFY(port.exchange(1, readWordFrame(2, 5), 4) != a0);

    // Output commands are kept.
    port.exchange(1, readWordFrame(0x0105, 12), 4);
    port.exchange(1, readWordFrame(0x0080, 13), 4);
    port.exchange(1, readWordFrame(1234, 7), 4);
    r = port.exchange(1, readWordFrame(4321, 8), 4);
    QCOMPARE(uint8_t(r[1]) | uint8_t(r[2]) << 8, 4321);
    QCOMPARE(sim.lastRelayMasks(), (QPair<quint16, quint16>(0x0105, 0x0080)));
    QCOMPARE(sim.lastDacCodes(), (QPair<quint16, quint16>(1234, 4321)));
}

void TestSim::liveNoiseAndDrift()
{
    SimFixture sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    RawPort port(sim.ptyPath());
    const auto word = [&](int code, uint32_t param) {
        const QByteArray r = port.exchange(1, readWordFrame(param, code), 4);
        // A short reply yields -1, which fails the range check instead of passing by accident.
        return r.size() == 4 ? int(uint8_t(r[1]) | uint8_t(r[2]) << 8) : -1;
    };
    QVERIFY(sim.setLive(5, 1, 30000));
    QVERIFY(sim.freezeTime(0));
    // Noise of 50 keeps every reading within 30000 ± 50. More than 5 distinct values among 20
    // shows it really varies while time stands still.
    QVERIFY(sim.command(QStringLiteral("live-noise 5 1 50")));
    QSet<int> seen;
    for (int i = 0; i < 20; ++i) {
        const int w = word(5, 1);
        QVERIFY2(w >= 29950 && w <= 30050, qPrintable(QString::number(w)));
        seen.insert(w);
    }
    QVERIFY(seen.size() > 5);
    QCOMPARE(word(5, 0), word(5, 0)); // other channels stay quiet
    // Drift: per second of the simulator's clock, from when it was set.
    QVERIFY(sim.command(QStringLiteral("live-noise 5 1 0")));
    // Drift was set at frozen time 0; at time 10, -100 per second gives 30000 - 1000 = 29000.
    QVERIFY(sim.command(QStringLiteral("live-drift 5 1 -100")));
    QVERIFY(sim.freezeTime(10));
    QCOMPARE(word(5, 1), 29000);
    // live-clear drops the drift as well, so the value set afterwards reads back unchanged.
    QVERIFY(sim.command(QStringLiteral("live-clear")));
    QVERIFY(sim.setLive(5, 1, 30000));
    QCOMPARE(word(5, 1), 30000);
    // A noise command without its amplitude is refused.
    QVERIFY(!sim.command(QStringLiteral("live-noise 5 1")));
}

void TestSim::panelFrame()
{
    SimFixture sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(sim.setTare(0x1234));
    RawPort port(sim.ptyPath());
    QByteArray params;
    for (int i = 0; i < 22; ++i)
        params.append(char(i + 0xD0));
    // Command 8 and 22 parameter bytes go to address 2. The 6-byte reply carries the tare
    // little-endian at offsets 3 and 4.
    const QByteArray r = port.exchange(2, bytes({8}) + params, 6);
    QCOMPARE(r.size(), 6);
    QVERIFY(sumsToFF(r));
    QCOMPARE(uint8_t(r[3]) | uint8_t(r[4]) << 8, 0x1234);
    QCOMPARE(sim.lastPanelFrame(), params);
}

void TestSim::speedChange()
{
    SimFixture sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    RawPort port(sim.ptyPath());
    // 57600: address bytes 00 E1 00; answered at the old speed.
    const QByteArray frame = writeByteFrame(57600, 0, 10);
    QCOMPARE(frame.mid(1, 3), bytes({0x00, 0xE1, 0x00}));
    QCOMPARE(port.exchange(1, frame, 2).size(), 2);
    QCOMPARE(sim.controllerSpeed(), 57600L);
    // After the switch the simulator listens at 57600, so a request sent at 9600 gets nothing
    // within the shortened 300 ms wait.
    QCOMPARE(port.exchange(1, readWordFrame(0, 254), 4, 300).size(), 0);
    port.setSpeed(B57600);
    QCOMPARE(sim.lineSpeed(), 57600L);
    QCOMPARE(port.exchange(1, readWordFrame(0, 254), 4).size(), 4);

    SimFixture fast;
    // --speed starts the line at 19200, so the default 9600 port is not answered until it matches.
    QVERIFY2(fast.start({"--speed", "19200"}), qPrintable(fast.error()));
    RawPort p2(fast.ptyPath());
    QCOMPARE(p2.exchange(1, readWordFrame(0, 254), 4, 300).size(), 0);
    p2.setSpeed(B19200);
    QCOMPARE(p2.exchange(1, readWordFrame(0, 254), 4).size(), 4);
}

void TestSim::resyncAfterGarbage()
{
    SimFixture sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    RawPort port(sim.ptyPath());
    // A partial frame, then a pause, then a whole one.
    port.sendRaw(bytes({0x01, 0x04, 0x00}));
    QCOMPARE(port.receive(1, 200).size(), 0);
    QCOMPARE(port.exchange(1, readWordFrame(0x1022, 2), 4).size(), 4);
    // Garbage just ahead of a frame.
    port.sendRaw(bytes({0x77, 0x99, 0x42}));
    const QByteArray r = port.exchange(1, readWordFrame(0x1022, 2), 4);
    QCOMPARE(r.size(), 4);
    QVERIFY(sumsToFF(r));
}

void TestSim::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sumOk");
    // Expected sizes: extra:3 adds 3 bytes to the 4-byte reply (7), noise puts 2 bytes ahead of it
    // (6), and short:2 cuts it to 2.
    QTest::newRow("noreply") << "noreply" << 0 << false;
    QTest::newRow("short") << "short:2" << 2 << false;
    QTest::newRow("badsum") << "badsum" << 4 << false;
    QTest::newRow("extra") << "extra:3" << 7 << false;
    QTest::newRow("garbage") << "garbage" << 4 << false;
    QTest::newRow("noise ahead") << "noise" << 6 << false;
    // A 150 ms delay stays inside the 300 ms per-byte wait used in faults(), so the reply is whole
    // and its sum is right.
    QTest::newRow("slow within") << "slow:150" << 4 << true;
}

void TestSim::faults()
{
    QFETCH(QString, fault);
    QFETCH(int, size);
    QFETCH(bool, sumOk);
    SimFixture sim;
    // count=1 makes the fault fire once only.
    QVERIFY2(sim.start({"--fault", fault + ",count=1"}), qPrintable(sim.error()));
    RawPort port(sim.ptyPath());
    // The 300 ms per-byte wait keeps the noreply row from waiting the default 700 ms.
    const QByteArray r = port.exchange(1, readWordFrame(0x1022, 2), 4, 300);
    QCOMPARE(r.size(), size);
    if (size == 4)
        QCOMPARE(sumsToFF(r), sumOk);
    if (fault.startsWith("extra"))
        QVERIFY(sumsToFF(r.left(4)));
    if (fault.startsWith("noise")) {
        // A reader that takes the first 4 bytes sees a wrong sum; the
        // correct reply follows the noise.
        QVERIFY(!sumsToFF(r.left(4)));
        QVERIFY(sumsToFF(r.right(4)));
        // With 2 noise bytes ahead, the real reply starts at index 2, and its first byte equals
        // the command code 6.
        QCOMPARE(uint8_t(r[2]), 6);
    }
    // The fault has expired: the next request is answered normally.
    const QByteArray next = port.exchange(1, readWordFrame(0x1022, 2), 4);
    QCOMPARE(next.size(), 4);
    QVERIFY(sumsToFF(next));
}

// A swapped pair: the WriteBlock is acknowledged with a good sum, the
// EEPROM holds the block with two neighbours exchanged.
void TestSim::swapFault_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("stored");
    const QByteArray sent = bytes({0x10, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66, 0x66});
    // Bytes 0 and 1 are equal (0x10, 0x10), so the first differing pair is 1 and 2. With swap:4,
    // bytes 4 and 5 differ and are exchanged. From 6 on, only the equal 0x66 pair remains, so
    // nothing changes.
    QTest::newRow("first pair that differs") << "swap" << sent << bytes({0x10, 0x22, 0x10, 0x33, 0x44, 0x55, 0x66, 0x66});
    QTest::newRow("from byte 4") << "swap:4" << sent << bytes({0x10, 0x10, 0x22, 0x33, 0x55, 0x44, 0x66, 0x66});
    QTest::newRow("nothing left to swap") << "swap:6" << sent << sent;
}

void TestSim::swapFault()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, stored);
    SimFixture sim;
    // cmd=5 limits the fault to WriteBlock requests.
    QVERIFY2(sim.start({"--fault", fault + ",cmd=5,count=1"}), qPrintable(sim.error()));
    RawPort port(sim.ptyPath());
    const QByteArray reply = port.exchange(1, writeBlockFrame(800, 3, sent), 2);
    QCOMPARE(reply.size(), 2);
    QVERIFY(sumsToFF(reply));
    QCOMPARE(sim.eeprom().mid(800, 8), stored);
    // expired: the next block lands as sent
    QCOMPARE(port.exchange(1, writeBlockFrame(808, 3, sent), 2).size(), 2);
    QCOMPARE(sim.eeprom().mid(808, 8), sent);
}

void TestSim::faultSelectors()
{
    SimFixture sim;
    QVERIFY2(sim.start({"--silent-after", "3"}), qPrintable(sim.error()));
    RawPort port(sim.ptyPath());
    // Block reads from address 800 on, twice, after one passes.
    QVERIFY(sim.fault("noreply,cmd=4,addr=800,skip=1,count=2"));
    QVERIFY(!sim.fault("nonsense"));
    // 792 is below addr=800, so it does not match. 800 matches but is the one skipped, and 808 is
    // the first to go unanswered.
    QCOMPARE(port.exchange(1, readBlockFrame(792, 8, 3), 11).size(), 11);
    QCOMPARE(port.exchange(1, readBlockFrame(800, 8, 3), 11).size(), 11); // skipped
    QCOMPARE(port.exchange(1, readBlockFrame(808, 8, 3), 11, 200).size(), 0);
    // Fourth request: silent from now on whatever it is.
    QCOMPARE(port.exchange(1, readWordFrame(0, 254), 4, 200).size(), 0);
    // requestCount includes the fourth request, which went unanswered.
    QCOMPARE(sim.requestCount(), 4);
    // Clearing faults also ends the silence set by --silent-after, so the fifth request is
    // answered.
    QVERIFY(sim.clearFaults());
    QCOMPARE(port.exchange(1, readWordFrame(0, 254), 4).size(), 4);
}

void TestSim::faultRanges_data()
{
    // Block reads at 0xF8, 0x100, 0x108, 0x110; X marks a wrong sum.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");
    // addr..addrto 0x100..0x10F matches the reads at 0x100 and 0x108. addrto alone matches 0xF8
    // and 0x100. cmd=6 and space=2 match none of these space-3 block reads.
    QTest::newRow("addr..addrto") << "badsum,cmd=4,addr=0x100,addrto=0x10F" << ".XX.";
    QTest::newRow("addrto alone") << "badsum,addrto=0x100" << "XX..";
    QTest::newRow("from request 3, once") << "badsum,req=3,count=1" << "..X.";
    QTest::newRow("other command") << "badsum,cmd=6" << "....";
    QTest::newRow("other space") << "badsum,space=2" << "....";
}

void TestSim::faultRanges()
{
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    SimFixture sim;
    QVERIFY2(sim.start({"--fault", fault}), qPrintable(sim.error()));
    RawPort port(sim.ptyPath());
    QString got;
    for (uint32_t addr : {0xF8u, 0x100u, 0x108u, 0x110u}) {
        // extraMs 0 returns as soon as the 11 bytes are in, which keeps the four requests quick.
        const QByteArray r = port.exchange(1, readBlockFrame(addr, 8, 3), 11, 700, 0);
        QCOMPARE(r.size(), 11);
        got += sumsToFF(r) ? '.' : 'X';
    }
    QCOMPARE(got, expected);
}

void TestSim::randomFaultsAreSeeded()
{
    // Which of 60 requests get a wrong sum, at a rate of 0.3.
    auto pattern = [](SimFixture& sim) {
        RawPort port(sim.ptyPath());
        QString p;
        for (int i = 0; i < 60; ++i)
            p += sumsToFF(port.exchange(1, readWordFrame(0x1022, 2), 4, 700, 0)) ? '.' : 'X';
        return p;
    };
    const QString fault = "badsum,rate=0.3";
    SimFixture a, b, c;
    QVERIFY2(a.start({"--seed", "7", "--fault", fault}), qPrintable(a.error()));
    QVERIFY2(b.start({"--seed", "7", "--fault", fault}), qPrintable(b.error()));
    QVERIFY2(c.start({"--seed", "8", "--fault", fault}), qPrintable(c.error()));
    const QString first = pattern(a);
    QCOMPARE(pattern(b), first);
    QVERIFY(pattern(c) != first);
    // Roughly the rate asked for (18 expected; bounds far outside chance).
    QVERIFY2(first.count('X') >= 5 && first.count('X') <= 35, qPrintable(first));
    // The control channel's seed restarts the same sequence.
    QVERIFY(a.command("seed 7"));
    QCOMPARE(pattern(a), first);
    // rate=0 never fires, and a bad rate is refused.
    QVERIFY(a.clearFaults());
    QVERIFY(a.fault("badsum,rate=0"));
    QVERIFY(!a.fault("badsum,rate=1.5"));
    // The earlier rate=0.3 fault was cleared, so rate=0 is the only fault left and must never
    // fire.
    QCOMPARE(pattern(a), QString(60, '.'));
}

void TestSim::slowReplies()
{
    SimFixture sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    RawPort port(sim.ptyPath());
    // Past the timeout: the first byte is not there within 605 ms; the next
    // request gets its own reply with no byte of the late one mixed in.
    QVERIFY(sim.fault("slow,count=1"));
    // Per-byte wait 605 ms and no extra wait: the delayed first byte misses it, so nothing is
    // received.
    QCOMPARE(port.exchange(1, writeByteFrame(100, 0x42, 3), 2, 605, 0).size(), 0);
    // The 300 ms extra wait would collect any stray byte of the late reply, making the size check
    // fail.
    QByteArray r = port.exchange(1, readWordFrame(100, 3), 4, 700, 300);
    QCOMPARE(r.size(), 4);
    QVERIFY(sumsToFF(r));
    QCOMPARE(uint8_t(r[1]), 0x42); // the slow request was carried out
    // Just within it: every byte arrives within 605 ms of the one before.
    QVERIFY(sim.fault("slowok,count=1"));
    r = port.exchange(1, writeByteFrame(100, 0x43, 3), 2, 605);
    QCOMPARE(r.size(), 2);
    QVERIFY(sumsToFF(r));
    // bytes=2: only the first two bytes of a long reply wait
    QVERIFY(sim.fault("slow:400,bytes=2,count=1"));
    // A 400 ms delay on the first two bytes exceeds the 300 ms wait, so nothing arrives. The
    // following receive, with 605 ms per byte, gets all 131.
    QCOMPARE(port.exchange(1, readBlockFrame(0x10000, 128, 2), 131, 300, 0).size(), 0);
    r = port.receive(131, 605, 0);
    QCOMPARE(r.size(), 131);
    QVERIFY(sumsToFF(r));
    QCOMPARE(uint8_t(r[1]), SimFixture::memoryByte(0x10000));
}

void TestSim::paceAndLink()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyVKM");
    SimFixture sim;
    QVERIFY2(sim.start({"--pace", "--link", link}), qPrintable(sim.error()));
    // --link makes a symlink that points at the simulator's pseudo-terminal.
    QCOMPARE(QFile::symLinkTarget(link), sim.ptyPath());
    RawPort port(link);
    QVERIFY(port.isOpen());
    // 8 request bytes and a 131-byte reply at 9600 bit/s, 11 bits each: at
    // least 159 ms on the wire. Only a loose lower bound is checked.
    QElapsedTimer t;
    t.start();
    const QByteArray r = port.exchange(1, readBlockFrame(0x10000, 128, 2), 131, 700, 0);
    const qint64 paced = t.elapsed();
    QCOMPARE(r.size(), 131);
    QVERIFY(sumsToFF(r));
    QVERIFY2(paced >= 120, qPrintable(QString::number(paced)));
    // Pacing can be switched off; the bytes are the same.
    QVERIFY(sim.command("pace off"));
    // Unpaced, the reply must match the paced one byte for byte.
    QCOMPARE(port.exchange(1, readBlockFrame(0x10000, 128, 2), 131, 700, 0), r);
    QVERIFY(sim.stop());
    // Stopping the simulator removes the link.
    QVERIFY(!QFileInfo::exists(link) && !QFileInfo(link).isSymLink());
}

void TestSim::reopenAndSurviveKill()
{
    SimFixture sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    {
        // The port closes at the end of this scope; the simulator must still answer a fresh open
        // of the same path.
        RawPort port(sim.ptyPath());
        QCOMPARE(port.exchange(1, readWordFrame(0, 254), 4).size(), 4);
    }
    RawPort again(sim.ptyPath());
    QCOMPARE(again.exchange(1, readWordFrame(0, 254), 4).size(), 4);
    QVERIFY(sim.running());
    sim.kill();
    QVERIFY(!sim.running());
    // After the kill, a request gets nothing within 200 ms.
    QCOMPARE(again.exchange(1, readWordFrame(0, 254), 4, 200).size(), 0);
}

QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
