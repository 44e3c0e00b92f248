// A port that is not open: the words each failure is reported in, the
// diagnosis of a device that will not open (missing, not permitted for an
// unprivileged user, held by another program), a request that meets a
// closed port (abandoned at once, never retried), the watcher that opens
// the port again once the simulator is back on the same link path, and the
// serial device list's stable names.

#include "link/infolog.h"
#include "link/inifile.h"
#include "link/porterror.h"
#include "link/portwatcher.h"
#include "link/protocol.h"
#include "link/qserial.h"
#include "link/serialdevices.h"
#include "link/session.h"
#include "link/traffic.h"
#include "scriptedlink.h"
#include "simfixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vkm;

namespace {

// A line that will not open, for the messages of a failure the suite (as
// root) cannot cause on a real device.
class RefusingLink : public ScriptedLink {
public:
    explicit RefusingLink(const PortError& e) { setPortError(e); }
    bool isOpen() const override { return false; }
    QString device() const override { return QStringLiteral("/dev/ttyUSB0"); }
};

} // namespace

class TstPortError : public QObject {
    Q_OBJECT

private slots:
    // Every failure in the words the error box shows.
    void wording_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("text");
        const QString head = QStringLiteral("Порт COM1 (/dev/ttyUSB0) не открыт: ");
        QTest::newRow("missing") << int(PortFault::Missing) << "" << ""
                                 << head + "устройство не найдено (адаптер не подключён или путь указан неверно)";
        QTest::newRow("permission, dialout")
            << int(PortFault::PermissionDenied) << "dialout" << ""
            << head + "нет прав на доступ к устройству. Пользователь должен входить в группу «dialout», "
                      "которой принадлежит устройство (sudo usermod -aG dialout $USER), "
                      "после чего нужно выйти из системы и войти снова";
        QTest::newRow("permission, group unknown")
            << int(PortFault::PermissionDenied) << "" << ""
            << head + "нет прав на доступ к устройству. Пользователь должен входить в группу «dialout», "
                      "которой принадлежит устройство (sudo usermod -aG dialout $USER), "
                      "после чего нужно выйти из системы и войти снова";
        QTest::newRow("busy") << int(PortFault::Busy) << "" << "" << head + "устройство занято другой программой";
        QTest::newRow("vanished") << int(PortFault::Vanished) << "" << ""
                                  << head + "устройство отключено во время работы";
        QTest::newRow("other, the system's text")
            << int(PortFault::Other) << "" << "Ошибка ввода/вывода" << head + "Ошибка ввода/вывода";
        QTest::newRow("never opened") << int(PortFault::NotOpened) << "" << "" << head + "порт закрыт";
    }
    void wording()
    {
        QFETCH(int, fault);
        QFETCH(QString, group);
        QFETCH(QString, system);
        QFETCH(QString, text);
        const PortError e{PortFault(fault), group, system, {}};
        QCOMPARE(portNotOpenText(portLabel(1, QStringLiteral("/dev/ttyUSB0")), e), text);
        // a device named directly (vkmtool --port) has no port number
        QVERIFY(portNotOpenText(portLabel(0, QStringLiteral("/dev/ttyUSB0")), e)
                    .startsWith(QStringLiteral("Порт /dev/ttyUSB0 не открыт: ")));
    }

    void missingDevice()
    {
        QTemporaryDir dir;
        const QString gone = dir.filePath(QStringLiteral("ttyUSB7"));
        QtSerialLink port;
        port.setDevice(gone);
        QVERIFY(!port.open());
        QCOMPARE(port.portError().fault, PortFault::Missing);
        QCOMPARE(port.errorString(), QStringLiteral("Порт %1 не открыт: устройство не найдено (адаптер не подключён "
                                                    "или путь указан неверно)").arg(gone));
        // a dangling symlink (a simulator gone) is a missing device too
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("link"))));
        port.setDevice(dir.filePath(QStringLiteral("link")));
        QVERIFY(!port.open());
        QCOMPARE(port.portError().fault, PortFault::Missing);
    }

    // A real device the user may not read: a pseudo-terminal's slave belongs
    // to root and group tty, mode 0620. An unprivileged child tries to open
    // it and reports what it was told: group tty may only write, so no group
    // is named; the owner alone may use it.
    void permissionDeniedForAnUnprivilegedUser()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to drop privileges in a child");
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QString slave = QString::fromLocal8Bit(::ptsname(master));
        struct stat st{};
        QVERIFY(::stat(slave.toLocal8Bit().constData(), &st) == 0);
        const struct group* g = ::getgrgid(st.st_gid);
        QVERIFY(g);
        const QString owner = QString::fromLocal8Bit(g->gr_name);
        QVERIFY(::chmod(slave.toLocal8Bit().constData(), 0620) == 0);

        int pipeFd[2];
        QVERIFY(::pipe(pipeFd) == 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFd[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            QtSerialLink port;
            port.setDevice(slave);
            const QByteArray out = port.open() ? QByteArray("opened") : port.errorString().toUtf8();
            (void)!::write(pipeFd[1], out.constData(), size_t(out.size()));
            ::_exit(0);
        }
        ::close(pipeFd[1]);
        QByteArray got;
        char buf[512];
        ssize_t n;
        while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0)
            got.append(buf, int(n));
        ::close(pipeFd[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(master);
        QCOMPARE(WEXITSTATUS(status), 0);
        const QString text = QString::fromUtf8(got);
        QVERIFY2(text.startsWith(QStringLiteral("Порт %1 не открыт: нет прав на доступ к устройству").arg(slave)),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("группу «%1»").arg(owner)), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("устройство доступно только его владельцу (root)")), qPrintable(text));
    }

    // Another program holds the device: the second opening is refused.
    void busyDevice()
    {
        SimFixture sim;
        QVERIFY(sim.start());
        QtSerialLink first, second;
        first.setDevice(sim.ptyPath());
        second.setDevice(sim.ptyPath());
        QVERIFY(first.open());
        if (second.open())
            QSKIP("this system lets a second program open the same terminal");
        QCOMPARE(second.portError().fault, PortFault::Busy);
        QCOMPARE(second.errorString(),
                 QStringLiteral("Порт %1 не открыт: устройство занято другой программой").arg(sim.ptyPath()));
    }

    // A request on a closed port: one attempt, nothing sent, abandoned with
    // the message (here an open refused for permission, through the link
    // interface), and the link log's record says "port closed".
    void closedPortAbandonsTheRequest()
    {
        RefusingLink port(PortError{PortFault::PermissionDenied, QStringLiteral("dialout"), {}, {}});
        InfoLog log;
        Protocol p(port, log);
        QList<ExchangeRecord> records;
        connect(&p, &Protocol::exchanged, this, [&](const ExchangeRecord& r) { records << r; });
        QSignalSpy ended(&p, &Protocol::requestEnded);
        uint16_t v = 0;
        try {
            p.ReadWord(0x1022, SpaceMemory, v);
            QFAIL("no error on a closed port");
        } catch (const PortClosedError& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("Порт COM1 (/dev/ttyUSB0) не открыт: нет прав")), qPrintable(e.text()));
            QVERIFY(e.text().contains(QStringLiteral("«dialout»")));
        }
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].fault, QStringLiteral("port closed"));
        QVERIFY(!records[0].sent);
        QVERIFY(port.sent.empty());
        QCOMPARE(log.lines(), QStringList({"Read data...", "...", "!!! Error !!!"}));
        QCOMPARE(ended.size(), 1);
        // the panel's bare exchange too
        QVERIFY_THROWS_EXCEPTION(PortClosedError, p.ExchangeFrame(8, 22, 6));
    }

    // The simulator dies: the request in flight is abandoned with one
    // message, the watcher waits for the link path, and once the simulator
    // is started again on it the port opens by itself at its speed and the
    // next read works.
    void reopensWhenTheSimulatorIsBack()
    {
        QTemporaryDir dir;
        const QString line = dir.filePath(QStringLiteral("line"));
        auto sim = std::make_unique<SimFixture>();
        QVERIFY(sim->start({"--link", line}));
        IniFile seed(dir.filePath(QStringLiteral("vkm.ini")));
        seed.setValue(ini::kPorts, ini::portKey(2), line);
        seed.setInt(ini::kDtrans, ini::kComNumber, 2);
        seed.setInt(ini::kDtrans, ini::kBaud, 9600);
        seed.save();
        LinkSession s(dir.filePath(QStringLiteral("vkm.ini")));
        s.loadDtrans();
        QVERIFY(s.openPort());
        QSignalSpy changed(&s.port, &SerialLink::openChanged);
        uint16_t v = 0;
        QVERIFY(!s.protocol.ReadWord(0x1022, SpaceMemory, v));

        QVERIFY(sim->fault(QStringLiteral("slowok:100,count=1")));
        QTimer::singleShot(150, [&] { sim->kill(); });
        QString text;
        try {
            s.protocol.ReadWord(0x1022, SpaceMemory, v);
        } catch (const PortClosedError& e) {
            text = e.text();
        }
        QCOMPARE(text, QStringLiteral("Порт COM2 (%1) не открыт: устройство отключено во время работы").arg(line));
        QVERIFY(!s.port.isOpen());
        QVERIFY(s.watcher.watching());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(s.portStatusText(), QStringLiteral("СОМ2 (%1): закрыт").arg(line));
        // nothing to open while the simulator is away
        QTest::qWait(1300);
        QVERIFY(!s.port.isOpen());

        sim = std::make_unique<SimFixture>();
        QVERIFY(sim->start({"--link", line}));
        QTRY_VERIFY_WITH_TIMEOUT(s.port.isOpen(), 3000);
        QVERIFY(!s.watcher.watching());
        QCOMPARE(s.port.baud(), 9600);
        QCOMPARE(s.portStatusText(), QStringLiteral("СОМ2,9600,8,N,2"));
        QVERIFY(!s.protocol.ReadWord(0x1022, SpaceMemory, v));
        QCOMPARE(v, uint16_t(SimFixture::memoryByte(0x1022) | SimFixture::memoryByte(0x1023) << 8));
    }

    // A port that would not open because its device was missing is watched
    // too; one refused for another reason is not.
    void watchesOnlyAMissingDevice()
    {
        RefusingLink busy(PortError{PortFault::Busy, {}, {}, {}});
        PortWatcher w(busy, [] { return false; }, {});
        w.watchIfMissing();
        QVERIFY(!w.watching());
        RefusingLink missing(PortError{PortFault::Missing, {}, {}, {}});
        PortWatcher m(missing, [] { return false; }, {});
        m.watchIfMissing();
        QVERIFY(m.watching());
    }

    // The name stored for a device: its stable name when one leads to it,
    // otherwise the path as given; the port numbers mapped to a device.
    void stableNamesAndMapping()
    {
        QTemporaryDir dir;
        const QString byId = dir.filePath(QStringLiteral("by-id"));
        QVERIFY(QDir().mkpath(byId));
        const QString dev = dir.filePath(QStringLiteral("ttyUSB0"));
        QFile f(dev);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString stable = byId + QStringLiteral("/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        QVERIFY(QFile::link(QStringLiteral("../ttyUSB0"), stable));
        QCOMPARE(stableDeviceName(dev, byId), stable);
        QCOMPARE(stableDeviceName(stable, byId), stable);
        const QString other = dir.filePath(QStringLiteral("pty-link"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("ttyUSB0")), other));
        QCOMPARE(stableDeviceName(other, byId), stable); // leads to the same device
        const QString lone = dir.filePath(QStringLiteral("ttyACM0"));
        QVERIFY(QFile(lone).open(QIODevice::WriteOnly));
        QCOMPARE(stableDeviceName(lone, byId), lone);
        QCOMPARE(stableDeviceName(QStringLiteral("/nonexistent/tty"), byId), QStringLiteral("/nonexistent/tty"));

        IniFile ini(dir.filePath(QStringLiteral("vkm.ini")));
        ini.setValue(ini::kPorts, ini::portKey(1), stable);
        ini.setValue(ini::kPorts, ini::portKey(4), dev);
        ini.setValue(ini::kPorts, ini::portKey(5), lone);
        QtSerialLink ports(&ini);
        QCOMPARE(comNumbersOf(ports, dev), QList<int>({1, 4}));
        QCOMPARE(comNumbersText(comNumbersOf(ports, dev)), QStringLiteral("COM1, COM4"));
        const QList<SerialDevice> devices = serialDevices(ports, byId);
        const auto it = std::find_if(devices.begin(), devices.end(), [&](const SerialDevice& d) { return d.path == stable; });
        QVERIFY(it != devices.end());
        QCOMPARE(it->comNumbers, QList<int>({1, 4}));
        QCOMPARE(it->byId, stable);
        QCOMPARE(std::count_if(devices.begin(), devices.end(), [&](const SerialDevice& d) { return sameDevice(d.path, dev); }), 1);
    }
};

QTEST_GUILESS_MAIN(TstPortError)
#include "tst_porterror.moc"
