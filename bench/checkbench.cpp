// check_us: one settings check of a full configuration (every channel,
// formula, point, relay, switch, characteristic and curve in use), the median
// of many runs, in microseconds.

#include "core/check.h"
#include "core/defaults.h"
#include "core/textfields.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace vkm;

namespace {

// Builds a record with every slot in use and its references pointing at used items, so the timed
// check walks the populated paths instead of skipping unused items.
std::unique_ptr<SettingsRecord> fullConfiguration()
{
    auto r = std::make_unique<SettingsRecord>();
    // Zeroed first so that every byte has a known value before the defaults and the values below
    // are applied.
    std::memset(r->bytes(), 0, kSettingsSize);
    ResetDefaults(*r);
    for (int n = 0; n < 10; ++n) {
        r->ChannelUse[n] = 1;
        r->ScaleInMin[n] = 1000;
        // The maximum differs from the minimum of 1000 in every slot, so no slot has a zero span;
        // it also differs from slot to slot.
        r->ScaleInMax[n] = 3000 + n;
        r->ScaleOutMax[n] = 1000 + n;
    }
    for (int n = 0; n < 8; ++n)
        r->InputCorrection[n] = n;
    r->OutputSource[0] = 8;
    r->OutputSource[1] = 9;
    for (int c = 0; c < 8; ++c) {
        for (int p = 0; p < 20; ++p) {
            r->CurvePoints[c][p][0] = 100 * (p + 1);
            r->CurvePoints[c][p][1] = 50 * (p + 1) + c;
        }
        r->CharacteristicInput[c] = c;
        r->CharacteristicCorrection[c] = c;
    }
    for (int f = 0; f < 16; ++f) {
        r->FormulaUse[f] = 1;
        r->FormulaOperation[f] = 1 + f % 4;
        r->FormulaFirstOperand[f] = f % 8;
        r->FormulaOperands[f][f % 8] = 1;
        r->FormulaOperands[f][(f + 1) % 8] = 1;
    }
    for (int k = 0; k < 16; ++k) {
        r->RelayUse[k] = 1;
        r->PointCondition[k] = 1 + k % 2;
        r->PointParam[k] = k;
        r->PointRelay[k] = k;
        r->PointLevel[k] = 100 + k;
        r->PointInputMask[k][k] = 1;
        r->PointInputState[k][k] = 1;
    }
    for (int s = 0; s < 8; ++s) {
        r->SwitchUse[s] = 1;
        r->SwitchParam1[s] = s;
        r->SwitchParam2[s] = 8 + s;
    }
    r->DisplayLoadSource = 8;
    r->DisplayOutreachSource = 9;
    r->DisplayLimitSource = 10;
    // Fills each text to its full capacity with 'A', so the text rules scan the longest text each
    // field allows.
    for (const TextField& f : kTextFields) {
        std::vector<uint8_t> text(std::size_t(f.capacity), uint8_t('A'));
        setTextBytes(*r, f, text.data(), f.capacity);
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto r = fullConfiguration();
    std::size_t findings = 0;
    std::vector<double> us;
    // 201 rounds of 20 checks each; a round's time is divided by 20 to give microseconds per
    // check.
    for (int round = 0; round < 201; ++round) {
        QElapsedTimer t;
        t.start();
        constexpr int kRuns = 20;
        for (int i = 0; i < kRuns; ++i)
            findings += std::size_t(checkSettings(*r).size());
        us.push_back(double(t.nsecsElapsed()) / 1000.0 / kRuns);
    }
    // nth_element places the median of the 201 per-check times at index 100 without a full sort.
    std::nth_element(us.begin(), us.begin() + long(us.size() / 2), us.end());
    std::printf("check_us %.1f\n", us[us.size() / 2]);
    std::fflush(stdout);
    // Total findings over the 4020 checks gives the findings of one check. It goes to stderr so
    // that stdout carries only the figure.
    std::fprintf(stderr, "check: %zu findings in the full configuration\n", findings / (201 * 20));
    return 0;
}
