// Connecting without traps, below the windows: the advice for a device the
// user may not open, the port of a first start, and against vkm-sim the
// search for the controller's speed and a speed change the port follows.

#include "link/infolog.h"
#include "link/inifile.h"
#include "link/portaccess.h"
#include "link/porterror.h"
#include "link/protocol.h"
#include "link/qserial.h"
#include "link/setspeed.h"
#include "link/speedsearch.h"
#include "link/startport.h"
#include "simfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vkm;

namespace {

// The port and protocol of one test, on the simulator's pty at `baud`.
struct Line {
    QtSerialLink port;
    InfoLog log;
    Protocol protocol{port, log};
    Line(const QString& device, int baud)
    {
        port.setDevice(device);
        port.setBaud(baud);
    }
};

const QString kUdevTail = QStringLiteral(
    "\", GROUP=\"dialout\", MODE=\"0660\"' | sudo tee /etc/udev/rules.d/50-vkm-serial.rules && "
    "sudo udevadm control --reload && sudo udevadm trigger && sudo usermod -aG dialout $USER");

} // namespace

class TstSpeedSearch : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // A group is named only when its members may read and write the device
    // and it is not root; otherwise the owner alone may, and a udev rule in
    // one line gives the device to dialout (not for a pty, which no rule makes).
    void permissionAdvice_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("pty");
        QTest::addColumn<QString>("advice");
        const auto member = [](const char* g) {
            return QStringLiteral("Пользователь должен входить в группу «%1», которой принадлежит устройство "
                                  "(sudo usermod -aG %1 $USER), после чего нужно выйти из системы и войти снова")
                .arg(QLatin1String(g));
        };
        const QString ownerOnly = QStringLiteral("устройство доступно только его владельцу (root). Передать его "
                                                 "группе «dialout» (после чего выйти из системы и войти снова): "
                                                 "echo 'KERNEL==\"ttyUSB0") + kUdevTail;
        QTest::newRow("root:root 0600") << "root" << "root" << 0600 << false << ownerOnly;
        QTest::newRow("root:root 0660, group root") << "root" << "root" << 0660 << false << ownerOnly;
        QTest::newRow("root:dialout 0660") << "root" << "dialout" << 0660 << false << member("dialout");
        QTest::newRow("root:dialout 0640, group may not write") << "root" << "dialout" << 0640 << false << ownerOnly;
        QTest::newRow("root:plugdev 0660, an ordinary group") << "root" << "plugdev" << 0660 << false << member("plugdev");
        QTest::newRow("pty alice:tty 0620") << "alice" << "tty" << 0620 << true
                                            << QStringLiteral("устройство доступно только его владельцу (alice)");
    }
    void permissionAdvice()
    {
        QFETCH(QString, owner);
        QFETCH(QString, group);
        QFETCH(int, mode);
        QFETCH(bool, pty);
        QFETCH(QString, advice);
        DeviceAccess a;
        a.path = QStringLiteral("/dev/serial/by-id/usb-FTDI-if00-port0");
        a.kernelName = QStringLiteral("ttyUSB0");
        a.owner = owner;
        a.group = group;
        a.mode = mode_t(mode);
        a.pty = pty;
        QCOMPARE(accessAdvice(a), advice);
        // and in the port's message
        PortError e{PortFault::PermissionDenied, usefulGroup(a), {}, accessAdvice(a)};
        QCOMPARE(portReason(e), QStringLiteral("нет прав на доступ к устройству. ") + advice);
    }

    // What the system says of real files: a symlink is followed to the
    // device's own name; a pty is known as one.
    void deviceAccessOfRealFiles()
    {
        const QString file = dir.filePath(QStringLiteral("ttyFAKE0"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::link(file, dir.filePath(QStringLiteral("by-name"))));
        const DeviceAccess a = deviceAccess(dir.filePath(QStringLiteral("by-name")));
        QCOMPARE(a.kernelName, QStringLiteral("ttyFAKE0"));
        QCOMPARE(int(a.mode), 0600);
        QVERIFY(!a.pty);
        QVERIFY(usefulGroup(a).isEmpty());
        QVERIFY(accessAdvice(a).contains(QStringLiteral("KERNEL==\"ttyFAKE0\"")));

        SimFixture sim;
        QVERIFY(sim.start());
        QVERIFY(deviceAccess(sim.ptyPath()).pty);
        QVERIFY(deviceAccess(dir.filePath(QStringLiteral("gone"))).kernelName.isEmpty());
    }

    // The port of a start: a vkm.ini of its own (or of an older version)
    // keeps its port; otherwise only a single adapter is taken.
    void startPortChoice_data()
    {
        QTest::addColumn<bool>("iniExisted");
        QTest::addColumn<int>("chosen"); // -1: the key is missing
        QTest::addColumn<int>("adapters");
        QTest::addColumn<int>("choice");
        const int configured = int(StartChoice::Configured), mapped = int(StartChoice::AdapterMapped),
                  none = int(StartChoice::NotChosen);
        QTest::newRow("first start, no adapter") << false << -1 << 0 << none;
        QTest::newRow("first start, one adapter") << false << -1 << 1 << mapped;
        QTest::newRow("first start, two adapters") << false << -1 << 2 << none;
        QTest::newRow("an older vkm.ini") << true << -1 << 0 << configured;
        QTest::newRow("chosen") << true << 1 << 2 << configured;
        QTest::newRow("none chosen yet, one adapter now") << true << 0 << 1 << mapped;
        QTest::newRow("none chosen yet, none there") << true << 0 << 0 << none;
    }
    void startPortChoice()
    {
        QFETCH(bool, iniExisted);
        QFETCH(int, chosen);
        QFETCH(int, adapters);
        QFETCH(int, choice);
        QStringList list;
        for (int i = 0; i < adapters; ++i)
            list << QStringLiteral("/dev/serial/by-id/usb-%1").arg(i);
        const StartPort s = chooseStartPort(iniExisted, chosen < 0 ? std::nullopt : std::optional<int>(chosen), list);
        QCOMPARE(int(s.choice), choice);
        QCOMPARE(s.device, choice == int(StartChoice::AdapterMapped) ? list.value(0) : QString());
    }

    // The adapters of a by-id folder: one per device, dangling names left out.
    void usbAdaptersOfAByIdFolder()
    {
        QTemporaryDir byId, devs;
        for (const char* n : {"ttyUSB0", "ttyUSB1"}) {
            QFile f(devs.filePath(QLatin1String(n)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::link(devs.filePath("ttyUSB0"), byId.filePath("usb-FTDI_A-if00-port0")));
        QCOMPARE(usbSerialAdapters(byId.path()), QStringList{byId.filePath("usb-FTDI_A-if00-port0")});
        QVERIFY(QFile::link(devs.filePath("ttyUSB0"), byId.filePath("usb-FTDI_A-second-name")));
        QVERIFY(QFile::link(devs.filePath("ttyUSB9"), byId.filePath("usb-gone")));
        QCOMPARE(usbSerialAdapters(byId.path()).size(), 1);
        QVERIFY(QFile::link(devs.filePath("ttyUSB1"), byId.filePath("usb-Prolific_B")));
        QCOMPARE(usbSerialAdapters(byId.path()).size(), 2);
        QVERIFY(usbSerialAdapters(dir.filePath("no-such-folder")).isEmpty());
    }

    void searchOrderStartsWhereItWorked()
    {
        QCOMPARE(searchOrder(38400, 9600), QList<int>({38400, 9600, 4800, 14400, 19200, 57600, 115200}));
        QCOMPARE(searchOrder(0, 9600), QList<int>({9600, 4800, 14400, 19200, 38400, 57600, 115200}));
        QCOMPARE(searchOrder(12345, 9600).size(), 7); // not a port speed: left out
        QCOMPARE(searchOrder(9600, 9600).size(), 7);
    }

    // A controller at 38400 while the port starts at 9600: found, the port
    // stays there, one probe per speed tried; the progress names each speed.
    void findsTheControllersSpeed()
    {
        SimFixture sim;
        QVERIFY(sim.start({"--speed", "38400"}));
        Line line(sim.ptyPath(), 9600);
        QVERIFY(line.port.open());
        QVERIFY(sim.resetCounters());
        QList<int> tried;
        SpeedSearchHooks hooks;
        hooks.trying = [&](int baud, int place, int count) {
            tried << baud;
            QCOMPARE(place, tried.size());
            QCOMPARE(count, 7);
        };
        const SpeedSearchResult r = findControllerSpeed(line.port, line.protocol, searchOrder(0, 9600), hooks);
        QCOMPARE(r.baud, 38400);
        QVERIFY(!r.cancelled);
        QCOMPARE(tried, QList<int>({9600, 4800, 14400, 19200, 38400}));
        QCOMPARE(r.tried, 5);
        QCOMPARE(line.port.baud(), 38400);
        QVERIFY(line.port.isOpen());
        QCOMPARE(sim.requestCount(), 5); // one probe each, no second attempt
        QCOMPARE(sim.requestLog().value(4), QStringLiteral("01 06 00 00 00 FE FB"));
        QVERIFY(!line.protocol.MathOn()); // the line works at the speed found
    }

    // Nobody answers: every speed tried once, the port back at its speed.
    // Cancelled: it ends before the next probe, the port back too.
    void notFoundAndCancelledGoBack()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        QVERIFY(sim.silentAfter(0));
        Line line(sim.ptyPath(), 19200);
        QVERIFY(line.port.open());
        SpeedSearchResult r = findControllerSpeed(line.port, line.protocol, searchOrder(0, 19200));
        QCOMPARE(r.baud, 0);
        QCOMPARE(r.tried, 7);
        QCOMPARE(line.port.baud(), 19200);
        QVERIFY(line.port.isOpen());

        int probes = 0;
        SpeedSearchHooks hooks;
        hooks.trying = [&](int, int, int) { ++probes; };
        hooks.cancelled = [&] { return probes == 2; };
        r = findControllerSpeed(line.port, line.protocol, searchOrder(0, 19200), hooks);
        QVERIFY(r.cancelled);
        QCOMPARE(r.tried, 2);
        QCOMPARE(line.port.baud(), 19200);
        QVERIFY(line.port.isOpen());
    }

    // The port goes away during the search: the closed port is reported,
    // not a speed.
    void aVanishedDeviceEndsTheSearch()
    {
        SimFixture sim;
        const QString link = dir.filePath(QStringLiteral("vanishing"));
        QVERIFY(sim.start({"--link", link, "--speed", "115200"}));
        Line line(link, 9600);
        QVERIFY(line.port.open());
        SpeedSearchHooks hooks;
        hooks.trying = [&](int, int place, int) {
            if (place == 2)
                sim.kill();
        };
        QVERIFY_THROWS_EXCEPTION(PortClosedError,
                                 findControllerSpeed(line.port, line.protocol, searchOrder(0, 9600), hooks));
        QCOMPARE(line.port.baud(), 9600);
    }

    // After the controller was set to 57600: the port follows; a controller
    // that acknowledged but kept its speed brings the port back to the old
    // speed; one that answers at neither says so, the port at the old speed.
    void followTheSpeedChange_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("silence");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("baud");
        QTest::newRow("followed") << QStringList{} << false << int(FollowOutcome::Followed) << 57600;
        QTest::newRow("refused: back to the old speed") << QStringList{"--keep-speed"} << false
                                                        << int(FollowOutcome::Reverted) << 9600;
        QTest::newRow("answers at neither") << QStringList{} << true << int(FollowOutcome::Lost) << 9600;
    }
    void followTheSpeedChange()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, silence);
        QFETCH(int, result);
        QFETCH(int, baud);
        SimFixture sim;
        QVERIFY(sim.start(options));
        Line line(sim.ptyPath(), 9600);
        QVERIFY(line.port.open());
        QVERIFY(!setControllerSpeed(line.protocol, 57600));
        if (silence)
            QVERIFY(sim.silentAfter(0));
        const FollowOutcome o = followSpeed(line.port, line.protocol, 57600);
        QCOMPARE(int(o.result), result);
        QCOMPARE(line.port.baud(), baud);
        QVERIFY(line.port.isOpen());
        QCOMPARE(o.oldBaud, 9600);
        QVERIFY(o.text().contains(QStringLiteral("57600")));
        if (!silence)
            QVERIFY(!line.protocol.MathOn());
    }
};

QTEST_GUILESS_MAIN(TstSpeedSearch)
#include "tst_speedsearch.moc"
