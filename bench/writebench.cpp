// The settings write against vkm-sim paced at 115200 bit/s, each figure over
// the wire time of its bytes (11 bits a byte, address byte included), and
// against the paced read's own ratio measured in the same run: what the
// write adds beyond the line, the simulator and the pty.
//
//   changed_write_ratio_vs_floor  a changed-blocks write of the relays range
//                                 (14 blocks: 256 reads, 3 MathOff, 14 writes,
//                                 MathOn, 14 reads), with its record of an
//                                 interrupted write kept on disk
//   full_write_ratio_vs_floor     the full verified write (3 MathOff, 256
//                                 writes, MathOn, 256 reads)
// and the ratios themselves: read_, changed_write_, full_write_ratio_vs_wire.

#include "core/defaults.h"
#include "core/image.h"
#include "core/interruptedwrite.h"
#include "link/infolog.h"
#include "link/protocol.h"
#include "link/qserial.h"
#include "link/settingswrite.h"
#include "link/transfer.h"
#include "link/transfermeter.h"
#include "simfixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vkm;

namespace {

constexpr int kRuns = 3;
constexpr double kBitTime = 11.0 / 115200.0;

double wire(int reads, int writes, int maths)
{
    return (reads * TransferMeter::kReadBytes + writes * TransferMeter::kWriteBytes
            + maths * TransferMeter::kMathBytes)
           * kBitTime;
}

QByteArray bytesOf(const ImageBuffer& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(kImageSize));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto before = std::make_unique<SettingsRecord>();
    ResetDefaults(*before);
    auto after = std::make_unique<SettingsRecord>(*before);
    for (int k = 0; k < 16; ++k) {
        after->RelayUse[k] = 1 - (after->RelayUse[k] & 1);
        after->RelayExtra[k] = 40 + k;
        after->RelayInputMask[k][0] = 1 - (after->RelayInputMask[k][0] & 1);
    }
    after->DisplayLimitSource = 7;
    after->CharacteristicCorrection[0] = 9;
    auto old = std::make_unique<ImageBuffer>();
    auto intended = std::make_unique<ImageBuffer>();
    old->fill(0);
    intended->fill(0);
    PackImage(*before, *old);
    PackImage(*after, *intended);
    const int changed = int(changedBlocks(*old, *intended).size());

    SimFixture sim;
    if (!sim.start({QStringLiteral("--speed"), QStringLiteral("115200"), QStringLiteral("--pace")})) {
        std::fprintf(stderr, "changed_write_ratio_vs_floor: %s\n", qPrintable(sim.error()));
        return 0;
    }
    QtSerialLink port;
    InfoLog log;
    Protocol protocol(port, log);
    port.setDevice(sim.ptyPath());
    port.setBaud(115200);
    if (!port.open()) {
        std::fprintf(stderr, "changed_write_ratio_vs_floor: %s\n", qPrintable(port.errorString()));
        return 0;
    }
    QTemporaryDir records;
    const InterruptedWriteStore store(records.path());

    // One write from the old image; -1 when it failed.
    const auto write = [&](bool all) {
        if (!sim.setEeprom(bytesOf(*old)))
            return -1.0;
        SettingsWriteJob job;
        job.intended = intended.get();
        job.allBlocks = all;
        job.readFirst = !all;
        job.records = &store;
        job.port = job.device = sim.ptyPath();
        QElapsedTimer clock;
        clock.start();
        const SettingsWriteResult r = writeSettingsImage(protocol, job, {});
        return r.end == SettingsWriteResult::End::Written ? clock.nsecsElapsed() / 1e9 : -1.0;
    };
    const auto read = [&] {
        auto image = std::make_unique<ImageBuffer>();
        QElapsedTimer clock;
        clock.start();
        return readImage(protocol, *image, {}).ok ? clock.nsecsElapsed() / 1e9 : -1.0;
    };

    // Alternating, best of each: a change of the machine's load meets all.
    std::vector<double> reads, changes, fulls;
    for (int i = 0; i < kRuns; ++i) {
        reads.push_back(read());
        changes.push_back(write(false));
        fulls.push_back(write(true));
    }
    const auto best = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.front();
    };
    const double r = best(reads), c = best(changes), f = best(fulls);
    if (r <= 0 || c <= 0 || f <= 0 || changed != 14) {
        std::fprintf(stderr, "changed_write_ratio_vs_floor: a transfer failed (%d blocks differ)\n", changed);
        return 0;
    }
    const double readRatio = r / wire(256, 0, 0);
    const double changedRatio = c / wire(256 + changed, changed, 4);
    const double fullRatio = f / wire(256, 256, 4);
    std::printf("read_ratio_vs_wire %.3f\n", readRatio);
    std::printf("changed_write_ratio_vs_wire %.3f\n", changedRatio);
    std::printf("full_write_ratio_vs_wire %.3f\n", fullRatio);
    std::printf("changed_write_ratio_vs_floor %.3f\n", changedRatio / readRatio);
    std::printf("full_write_ratio_vs_floor %.3f\n", fullRatio / readRatio);
    return 0;
}
