// Bulk transfers on a noisy line: vkm-sim loses, cuts short or corrupts about
// one reply in a hundred at random, and vkmtool's full write (with its
// read-back), full read and flash dump of all fourteen sectors still move
// every byte: the controller's memory and the files compare equal by SHA-256. The additive checksum cannot see
// two bytes swapped, so a write is proved by reading it back.

#include "core/image.h"
#include "core/settings.h"
#include "simfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vkm;

namespace {

QByteArray sha256(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); }

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, 0);
    for (auto& c : b)
        c = char(g.bounded(256));
    return b;
}

// The faults the protocol detects, each on 0.3 % of the requests.
QStringList noisyLine(int seed)
{
    return {"--fault", "noreply,rate=0.003", "--fault", "short,rate=0.003", "--fault", "badsum,rate=0.003",
            "--seed", QString::number(seed)};
}

struct Run {
    int status = -1;
    QString err;
};

Run vkmtool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VKM_BIN_DIR "/tools/vkmtool"), args);
    if (!p.waitForFinished(240000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestBulk : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void seeds_data()
    {
        QTest::addColumn<int>("seed");
        QTest::newRow("seed 7") << 7;
        QTest::newRow("seed 2026") << 2026;
    }

    void writeWithReadBack_data() { seeds_data(); }
    void writeWithReadBack()
    {
        QFETCH(int, seed);
        // any settings: the image is what they pack to
        const QByteArray settings = randomBytes(kSettingsSize, quint32(seed));
        const QString file = dir.filePath(QStringLiteral("settings-%1.bin").arg(seed));
        QVERIFY(writeFile(file, settings));
        auto record = std::make_unique<SettingsRecord>();
        std::memcpy(record->bytes(), settings.constData(), kSettingsSize);
        ImageBuffer image{};
        PackImage(*record, image);
        const QByteArray expected(reinterpret_cast<const char*>(image.data()), kImageSize);

        SimFixture sim;
        QVERIFY2(sim.start(noisyLine(seed)), qPrintable(sim.error()));
        // random settings are full of the check's errors: --force
        const Run r = vkmtool({"--port", sim.ptyPath(), "write", file, "--verify", "--force"});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(sha256(sim.eeprom()), sha256(expected));
        // the line was noisy: requests were repeated (3 MathOff, 256 blocks,
        // MathOn and the 256 blocks read back make 516 without a fault)
        QVERIFY2(sim.requestCount() > 516, qPrintable(QString::number(sim.requestCount())));
    }

    void fullRead_data() { seeds_data(); }
    void fullRead()
    {
        QFETCH(int, seed);
        SimFixture sim;
        QVERIFY2(sim.start(noisyLine(seed)), qPrintable(sim.error()));
        const QByteArray eeprom = randomBytes(kImageSize, quint32(seed) + 1);
        QVERIFY(sim.setEeprom(eeprom));
        // twice: the second read meets other faults than the first
        QVERIFY(sim.resetCounters());
        for (int pass = 0; pass < 2; ++pass) {
            const QString out = dir.filePath(QStringLiteral("image-%1-%2.bin").arg(seed).arg(pass));
            const Run r = vkmtool({"--port", sim.ptyPath(), "read-image", out});
            QVERIFY2(r.status == 0, qPrintable(r.err));
            QCOMPARE(sha256(readFile(out)), sha256(eeprom));
        }
        QVERIFY2(sim.requestCount() > 2 * 256, qPrintable(QString::number(sim.requestCount())));
    }

    // All fourteen sectors, 7168 requests of 131-byte replies: each file is
    // the controller's program memory exactly.
    void flashDumpOfAllSectors()
    {
        SimFixture sim;
        QVERIFY2(sim.start(noisyLine(11)), qPrintable(sim.error()));
        const QString out = dir.filePath(QStringLiteral("dump"));
        QVERIFY(QDir().mkpath(out));
        const Run r = vkmtool({"--port", sim.ptyPath(), "dump-flash", "--dir", out});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        for (int n = 1; n <= 14; ++n) {
            const QByteArray memory = sim.readMemory(2, uint32_t(n) * 0x10000, 0x10000);
            QCOMPARE(memory.size(), 0x10000);
            QCOMPARE(sha256(readFile(QDir(out).filePath(QStringLiteral("sector%1.bin").arg(n)))), sha256(memory));
        }
        QVERIFY2(sim.requestCount() > 14 * 512, qPrintable(QString::number(sim.requestCount())));
    }
};

QTEST_GUILESS_MAIN(TestBulk)
#include "tst_bulk.moc"
