// The settings check: every rule against a record made to break it and the
// nearest record that does not; factory defaults, an erased controller and a
// random file; the rules' field lists against the image layout; vkmtool check.

#include "core/check.h"
#include "core/defaults.h"
#include "core/image.h"
#include "core/textfields.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>

using namespace vkm;

namespace {

using Edit = std::function<void(SettingsRecord&)>;

void setText(SettingsRecord& r, int field, const QByteArray& latin)
{
    // Copies the Latin-1 bytes into the text field at position field of kTextFields; the length
    // passed on is the whole QByteArray size, so an empty array writes an empty text.
    setTextBytes(r, kTextFields[field], reinterpret_cast<const uint8_t*>(latin.constData()), int(latin.size()));
}

// A small but complete configuration that trips no rule: two inputs (load and
// length), an output, a relay driven by a point, a formula over both inputs,
// the display, a curve and a characteristic on it, a switch, a date.
std::unique_ptr<SettingsRecord> configured()
{
    // Zeroing before ResetDefaults means any byte the defaults leave alone starts at 0, so every
    // case begins from the same bytes.
    auto r = std::make_unique<SettingsRecord>();
    std::memset(r->bytes(), 0, kSettingsSize);
    ResetDefaults(*r);
    // Channel 1 (index 0) maps ADC codes 1000..3000 to 0..1000 and has no correction curve; the
    // empty-curve case turns InputCorrection on to break it.
    r->ChannelUse[0] = 1;
    r->ScaleInMin[0] = 1000;
    r->ScaleInMax[0] = 3000;
    r->ScaleOutMin[0] = 0;
    r->ScaleOutMax[0] = 1000;
    r->InputCorrection[0] = 0;
    // Channel 2 (index 1) has sensor type 1, which the display rules treat as a length sensor, so
    // it can feed the outreach display but not the load display.
    r->ChannelUse[1] = 1;
    r->InputSensorType[1] = 1;
    r->ScaleInMin[1] = 500;
    r->ScaleInMax[1] = 4000;
    r->ScaleOutMax[1] = 2000;
    // Entry 8 of the channel arrays holds the analog output's use flag and scale; the output-span
    // and output-without-source cases clear ChannelUse[8] to silence their rules. Source code 8
    // names formula 1, so the output follows the formula.
    r->ChannelUse[8] = 1;
    r->OutputSource[0] = 8;
    r->ScaleInMax[8] = 1000;
    r->ScaleOutMax[8] = 4000;
    // Relay 1 is used and driven by point 1, which watches channel 1 against level 50 with
    // hysteresis 5; the hysteresis cases break it at 51 and keep it at 50.
    r->RelayUse[0] = 1;
    r->PointCondition[0] = 1;
    r->PointParam[0] = 0;
    r->PointRelay[0] = 0;
    r->PointLevel[0] = 50;
    r->PointHysteresis[0] = 5;
    // Formula 1 starts from channel 1 and flags channels 1 and 2 as operands, so it reads both
    // inputs with operation 1.
    r->FormulaUse[0] = 1;
    r->FormulaOperation[0] = 1;
    r->FormulaFirstOperand[0] = 0;
    r->FormulaOperands[0][0] = 1;
    r->FormulaOperands[0][1] = 1;
    // Load display on formula 1 (code 8) and outreach display on the length channel (code 1);
    // pointing both displays at the same source trips display-same-source.
    r->DisplayLoadSource = 8;
    r->DisplayOutreachSource = 1;
    // Curve 1 has two points, (100,100) and (200,300), with x rising; characteristic 1 applies it
    // to channel 1.
    r->CurvePoints[0][0][0] = 100;
    r->CurvePoints[0][0][1] = 100;
    r->CurvePoints[0][1][0] = 200;
    r->CurvePoints[0][1][1] = 300;
    r->CharacteristicInput[0] = 0;
    r->CharacteristicCorrection[0] = 0;
    // Switch 1 watches channel 1 and channel 2, two different sources, so switch-params-degenerate
    // stays quiet.
    r->SwitchUse[0] = 1;
    r->SwitchParam1[0] = 0;
    r->SwitchParam2[0] = 1;
    // Text field 8 takes a date in day.month.year form; other shapes trip text-date-format.
    setText(*r, 8, "07.04.2008");
    return r;
}

// A second formula, defined over channel 1.
void defineFormula2(SettingsRecord& r)
{
    // Formula 2 starts from channel 1 and flags it as its only operand. Several cases need a
    // defined formula 2 so that code 9 or operand index 9 can refer to it.
    r.FormulaUse[1] = 1;
    r.FormulaOperation[1] = 1;
    r.FormulaFirstOperand[1] = 0;
    r.FormulaOperands[1][0] = 1;
}

// The settings of an erased controller: all 0xFF unpacked over the defaults.
void erase(SettingsRecord& r)
{
    // Every byte of the image is 0xFF, and UnpackImage writes it into r, which is the image an
    // erased controller would give back.
    auto image = std::make_unique<ImageBuffer>();
    image->fill(0xFF);
    UnpackImage(*image, r);
}

QStringList ids(const QList<CheckFinding>& findings, CheckLevel level)
{
    // Keeps the findings' order and any repeated ids; findings at other levels are dropped.
    QStringList out;
    for (const CheckFinding& f : findings)
        if (f.level == level)
            out << f.id;
    return out;
}

QString describe(const QList<CheckFinding>& findings)
{
    // One line per finding, "level id text", used only in failure messages.
    QStringList lines;
    for (const CheckFinding& f : findings)
        lines << levelName(f.level) + QLatin1Char(' ') + f.id + QLatin1Char(' ') + f.text();
    return lines.join(QLatin1Char('\n'));
}

struct Case {
    // name appears only in failure messages; id and level are the rule and level that breaks must
    // produce, while keeps must produce that id at no level at all.
    const char* name;
    const char* id;
    CheckLevel level;
    Edit breaks; // the record that breaks the rule
    Edit keeps;  // the nearest one that does not
};

// Short names keep each table row on one line.
const CheckLevel E = CheckLevel::Error, W = CheckLevel::Warning, I = CheckLevel::Info;

// Each rule: a record that breaks it, and its nearest neighbour that does not.
const std::vector<Case>& cases()
{
    // Built once on first call. Each edit runs on its own fresh configured() record, so breaks and
    // keeps never see each other's changes. Indexes are zero-based while messages count from one:
    // PointRelay[0] is the relay of "Точка-1".
    static const std::vector<Case> table = {
        {"erased", "erased-image", E, erase,
         [](SettingsRecord& r) {
             // The nearest non-erased image differs from the erased one in a single byte, so any
             // non-FF byte is enough to stop the erased-image finding.
             auto image = std::make_unique<ImageBuffer>();
             image->fill(0xFF);
             (*image)[image::kInputFilterMs] = 0x00; // one byte that is not FF
             UnpackImage(*image, r);
         }},
        {"input span", "scale-zero-span", E, [](SettingsRecord& r) { r.ScaleInMax[0] = 1000; },
         [](SettingsRecord& r) { r.ScaleInMax[0] = 1001; }},
        {"output span", "scale-zero-span", E, [](SettingsRecord& r) { r.ScaleInMax[8] = 0; },
         [](SettingsRecord& r) { r.ChannelUse[8] = 0, r.ScaleInMax[8] = 0; }},
        {"display on an undefined formula", "ref-unused-source", E, [](SettingsRecord& r) { r.DisplayLoadSource = 9; },
         [](SettingsRecord& r) { r.DisplayLoadSource = 9, defineFormula2(r); }},
        {"point on an unused channel", "ref-unused-source", E, [](SettingsRecord& r) { r.PointParam[0] = 2; },
         [](SettingsRecord& r) { r.PointParam[0] = 2, r.ChannelUse[2] = 1, r.ScaleInMax[2] = 1; }},
        {"characteristic on an unused channel", "ref-unused-source", E,
         [](SettingsRecord& r) { r.CharacteristicInput[1] = 5, r.CharacteristicCorrection[1] = 0; },
         [](SettingsRecord& r) { r.CharacteristicInput[1] = 1, r.CharacteristicCorrection[1] = 0; }},
        {"switch on an unassigned characteristic", "ref-unused-source", E, [](SettingsRecord& r) { r.SwitchParam2[0] = 33; },
         [](SettingsRecord& r) { r.SwitchParam2[0] = 32; }},
        {"point without parameter", "point-no-parameter", E, [](SettingsRecord& r) { r.PointParam[0] = 255; },
         [](SettingsRecord& r) { r.PointParam[0] = 1; }},
        {"point on an unused relay", "relay-ref-unused", E, [](SettingsRecord& r) { r.PointRelay[0] = 1; },
         [](SettingsRecord& r) { r.PointRelay[0] = 1, r.RelayUse[1] = 1; }},
        {"input on an unused relay", "relay-ref-unused", E, [](SettingsRecord& r) { r.InputRelay[0] = 3; },
         [](SettingsRecord& r) { r.InputRelay[0] = 0; }},
        {"variable none", "point-variable-none", E, [](SettingsRecord& r) { r.PointLevelSource[0] = -1; },
         [](SettingsRecord& r) { r.PointLevelSource[0] = 1; }},
        {"operand channel unused", "formula-operand-undefined", E, [](SettingsRecord& r) { r.FormulaOperands[0][2] = 1; },
         [](SettingsRecord& r) { r.FormulaOperands[0][2] = 1, r.ChannelUse[2] = 1, r.ScaleInMax[2] = 1; }},
        {"operand formula undefined", "formula-operand-undefined", E,
         [](SettingsRecord& r) { r.FormulaOperands[1][8] = 1, r.FormulaUse[1] = 1, r.FormulaFirstOperand[1] = 8, r.FormulaUse[0] = 0; },
         [](SettingsRecord& r) { r.FormulaOperands[1][8] = 1, r.FormulaUse[1] = 1, r.FormulaFirstOperand[1] = 8; }},
        {"empty curve", "curve-empty-ref", E, [](SettingsRecord& r) { r.InputCorrection[0] = 1; },
         [](SettingsRecord& r) { r.InputCorrection[0] = 1, r.ChannelUse[0] = 0; }},
        {"negative hysteresis", "image-overflow", E, [](SettingsRecord& r) { r.PointHysteresis[0] = -5; },
         [](SettingsRecord& r) { r.PointHysteresis[0] = 0; }},
        {"word above 65535", "image-overflow", E, [](SettingsRecord& r) { r.InputFilterMs[7] = 65536; },
         [](SettingsRecord& r) { r.InputFilterMs[7] = 65535; }},
        {"RelayExtra above a byte", "image-overflow", E, [](SettingsRecord& r) { r.RelayExtra[3] = 256; },
         [](SettingsRecord& r) { r.RelayExtra[3] = 255; }},
        {"flag bit 2", "flag-not-0-1", E, [](SettingsRecord& r) { r.ChannelUse[1] = 2; },
         [](SettingsRecord& r) { r.ChannelUse[1] = 1; }},
        {"flag byte 2", "flag-not-0-1", E, [](SettingsRecord& r) { r.RelayUse[4] = 2; },
         [](SettingsRecord& r) { r.RelayUse[4] = 0; }},
        {"input set bit -1", "flag-not-0-1", E, [](SettingsRecord& r) { r.OutputInputState[1][15] = -1; },
         [](SettingsRecord& r) { r.OutputInputState[2][15] = -1; }}, // row 2 does not travel
        {"sensor type of a used input", "code-out-of-range", E, [](SettingsRecord& r) { r.InputSensorType[0] = 2; },
         [](SettingsRecord& r) { r.InputSensorType[0] = 1; }},
        {"sensor type of an unused input", "code-out-of-range", W, [](SettingsRecord& r) { r.InputSensorType[5] = 2; },
         [](SettingsRecord& r) { r.InputSensorType[9] = 2; }}, // slot 9 does not travel
        {"condition 7", "code-out-of-range", W, [](SettingsRecord& r) { r.PointCondition[8] = 7; },
         [](SettingsRecord& r) { r.PointCondition[8] = 0; }},
        {"characteristic input 24", "code-out-of-range", E,
         [](SettingsRecord& r) { r.CharacteristicInput[2] = 24, r.CharacteristicCorrection[2] = 0; },
         [](SettingsRecord& r) { r.CharacteristicInput[2] = 23, r.CharacteristicCorrection[2] = 0; }},
        {"active point without relay", "point-incomplete", W, [](SettingsRecord& r) { r.PointRelay[0] = 255; },
         [](SettingsRecord& r) { r.PointRelay[0] = 0; }},
        {"inactive point with parameter", "point-incomplete", W, [](SettingsRecord& r) { r.PointParam[5] = 0; },
         [](SettingsRecord& r) { r.PointLevel[5] = 30; }},
        {"hysteresis over threshold", "point-hysteresis-range", W, [](SettingsRecord& r) { r.PointHysteresis[0] = 51; },
         [](SettingsRecord& r) { r.PointHysteresis[0] = 50; }},
        {"hysteresis over span", "point-hysteresis-range", W,
         [](SettingsRecord& r) { r.PointLevel[0] = 5000, r.PointHysteresis[0] = 100; },
         [](SettingsRecord& r) { r.PointLevel[0] = 5000, r.PointHysteresis[0] = 99; }},
        {"maximum below minimum", "point-contradiction", W,
         [](SettingsRecord& r) { r.PointCondition[1] = 2, r.PointParam[1] = 0, r.PointRelay[1] = 0, r.PointLevel[1] = 80; },
         [](SettingsRecord& r) { r.PointCondition[1] = 2, r.PointParam[1] = 0, r.PointRelay[1] = 0, r.PointLevel[1] = 40; }},
        {"two equal points", "duplicate-item", W,
         [](SettingsRecord& r) {
             // Point 5 copies point 1 except for its hysteresis (9 against 5) and is still a
             // duplicate, so hysteresis alone does not make two points differ.
             r.PointCondition[4] = 1, r.PointParam[4] = 0, r.PointRelay[4] = 0, r.PointLevel[4] = 50, r.PointHysteresis[4] = 9;
         },
         [](SettingsRecord& r) {
             r.PointCondition[4] = 1, r.PointParam[4] = 0, r.PointRelay[4] = 0, r.PointLevel[4] = 50;
             // A single input-mask bit is enough to make the two points count as different.
             r.PointInputMask[4][3] = 1;
         }},
        {"two equal switches", "duplicate-item", W,
         [](SettingsRecord& r) { r.SwitchUse[5] = 1, r.SwitchParam1[5] = 0, r.SwitchParam2[5] = 1; },
         [](SettingsRecord& r) { r.SwitchUse[5] = 1, r.SwitchParam1[5] = 1, r.SwitchParam2[5] = 0; }},
        {"formula uses itself", "dependency-cycle", W, [](SettingsRecord& r) { r.FormulaOperands[0][8] = 1; },
         [](SettingsRecord& r) { defineFormula2(r), r.FormulaOperands[1][8] = 1; }},
        {"two formulas in a cycle", "dependency-cycle", W,
         [](SettingsRecord& r) { defineFormula2(r), r.FormulaOperands[1][8] = 1, r.FormulaOperands[0][9] = 1; },
         [](SettingsRecord& r) { defineFormula2(r), r.FormulaOperands[0][9] = 1; }},
        {"switch watches itself", "dependency-cycle", W, [](SettingsRecord& r) { r.SwitchParam2[0] = 24; },
         [](SettingsRecord& r) { r.SwitchParam2[0] = 24, r.SwitchUse[0] = 0; }},
        {"no first operand", "formula-operands-inconsistent", W, [](SettingsRecord& r) { r.FormulaFirstOperand[0] = 255; },
         [](SettingsRecord& r) { r.FormulaFirstOperand[0] = 1; }},
        // The editor shows a channel as the first operand whether it is
        // flagged or not, a formula only when flagged.
        {"first operand formula not flagged", "formula-operands-inconsistent", W,
         [](SettingsRecord& r) { defineFormula2(r), r.FormulaFirstOperand[1] = 8; },
         [](SettingsRecord& r) { defineFormula2(r), r.FormulaOperands[1][0] = 0; }},
        {"no operation", "formula-no-operation", W, [](SettingsRecord& r) { r.FormulaOperation[0] = 0; },
         [](SettingsRecord& r) { r.FormulaOperation[0] = 0, r.FormulaOperands[0][1] = 0; }},
        {"constant above 327,60", "signed-range", W, [](SettingsRecord& r) { r.FormulaConstant[0] = 32761; },
         [](SettingsRecord& r) { r.FormulaConstant[0] = 32760; }},
        {"real value above 327,68", "signed-range", W, [](SettingsRecord& r) { r.ScaleOutMax[0] = 32769; },
         [](SettingsRecord& r) { r.ScaleOutMax[0] = 32768; }},
        {"flat input", "scale-flat", W, [](SettingsRecord& r) { r.ScaleOutMax[0] = 0; },
         [](SettingsRecord& r) { r.ScaleOutMax[0] = 1; }},
        {"output without source", "output-no-source", W, [](SettingsRecord& r) { r.OutputSource[0] = 255; },
         [](SettingsRecord& r) { r.OutputSource[0] = 255, r.ChannelUse[8] = 0; }},
        {"display twice", "display-same-source", W, [](SettingsRecord& r) { r.DisplayLimitSource = 8; },
         [](SettingsRecord& r) { r.DisplayLimitSource = 0; }},
        {"hidden curve points", "curve-hidden-points", W, [](SettingsRecord& r) { r.CurvePoints[0][3][0] = 500; },
         [](SettingsRecord& r) { r.CurvePoints[0][2][0] = 500; }},
        {"hidden y", "curve-hidden-points", W, [](SettingsRecord& r) { r.CurvePoints[0][2][1] = 5; },
         [](SettingsRecord& r) { r.CurvePoints[0][2][0] = 5, r.CurvePoints[0][2][1] = 5; }},
        {"x falls", "curve-x-order", W, [](SettingsRecord& r) { r.CurvePoints[0][1][0] = 100; },
         [](SettingsRecord& r) { r.CurvePoints[0][1][0] = 101; }},
        {"one point", "curve-one-point", W, [](SettingsRecord& r) { r.CurvePoints[0][1][0] = 0, r.CurvePoints[0][1][1] = 0; },
         [](SettingsRecord& r) { r.CurvePoints[0][2][0] = 300; }},
        {"threshold is the parameter", "point-threshold-self", W, [](SettingsRecord& r) { r.PointLevelSource[0] = 0; },
         [](SettingsRecord& r) { r.PointLevelSource[0] = 1; }},
        {"load on a length sensor", "display-sensor-type-mismatch", W, [](SettingsRecord& r) { r.DisplayLoadSource = 1; },
         [](SettingsRecord& r) { r.DisplayLoadSource = 0; }},
        {"outreach on a load sensor", "display-sensor-type-mismatch", W, [](SettingsRecord& r) { r.InputSensorType[1] = 0; },
         [](SettingsRecord& r) { r.DisplayOutreachSource = 255, r.InputSensorType[1] = 0; }},
        {"switch watches nothing", "switch-params-degenerate", W,
         [](SettingsRecord& r) { r.SwitchParam1[0] = 255, r.SwitchParam2[0] = 255; },
         [](SettingsRecord& r) { r.SwitchParam1[0] = 255; }},
        {"switch watches one twice", "switch-params-degenerate", W, [](SettingsRecord& r) { r.SwitchParam2[0] = 0; },
         [](SettingsRecord& r) { r.SwitchParam2[0] = 8; }},
        {"state without mask", "digital-state-without-mask", W, [](SettingsRecord& r) { r.RelayInputState[0][2] = 1; },
         [](SettingsRecord& r) { r.RelayInputState[0][2] = 1, r.RelayInputMask[0][2] = 1; }},
        {"curve 9", "curve-index-unedited", W, [](SettingsRecord& r) { r.CharacteristicCorrection[0] = 8; },
         [](SettingsRecord& r) { r.CharacteristicCorrection[0] = 7; }},
        {"point and relay disagree", "point-inputs-contradict-relay", W,
         [](SettingsRecord& r) { r.PointInputMask[0][1] = r.PointInputState[0][1] = r.RelayInputMask[0][1] = 1; },
         [](SettingsRecord& r) {
             // Setting the relay's input state to match the point's, as well as its mask, removes
             // the contradiction.
             r.PointInputMask[0][1] = r.PointInputState[0][1] = r.RelayInputMask[0][1] = r.RelayInputState[0][1] = 1;
         }},
        {"load falls", "scale-inverted", W, [](SettingsRecord& r) { r.ScaleOutMin[0] = 1000, r.ScaleOutMax[0] = 0; },
         [](SettingsRecord& r) { r.ScaleOutMin[0] = 1000, r.ScaleOutMax[0] = 0, r.ScaleInMin[0] = 3000, r.ScaleInMax[0] = 1000; }},
        {"short level in span", "input-fault-level-in-span", W, [](SettingsRecord& r) { r.InputShortLevel[0] = 2999; },
         [](SettingsRecord& r) { r.InputShortLevel[0] = 3000; }},
        {"equal fault levels", "input-fault-level-in-span", W,
         [](SettingsRecord& r) { r.InputShortLevel[0] = r.InputBreakLevel[0] = 100; },
         [](SettingsRecord& r) { r.InputShortLevel[0] = 100, r.InputBreakLevel[0] = 4000; }},
        {"characteristic without curve", "characteristic-no-curve", W,
         [](SettingsRecord& r) { r.CharacteristicCorrection[0] = 255; },
         [](SettingsRecord& r) { r.CharacteristicCorrection[0] = 255, r.CharacteristicInput[0] = 255; }},
        {"relay nothing drives", "relay-not-driven", W, [](SettingsRecord& r) { r.RelayUse[2] = 1, r.InputRelay[0] = r.InputRelay[1] = 0; },
         [](SettingsRecord& r) { r.RelayUse[2] = 1, r.InputRelay[0] = 0, r.InputRelay[1] = 2; }},
        {"trailing blank", "text-not-preserved", W, [](SettingsRecord& r) { setText(r, 0, "KS-45 "); },
         [](SettingsRecord& r) { setText(r, 0, " KS-45"); }},
        {"byte 0x98", "text-not-preserved", W, [](SettingsRecord& r) { setText(r, 1, "A\x98" "1"); },
         [](SettingsRecord& r) { setText(r, 1, "A\x97" "1"); }},
        {"length byte 11", "text-length-byte", W, [](SettingsRecord& r) { r.CraneYear.len = 11; },
         [](SettingsRecord& r) { r.CraneYear.len = 10, std::memset(r.CraneYear.chars, '1', 10); }},
        {"date shape", "text-date-format", W, [](SettingsRecord& r) { setText(r, 8, "2008-04-07"); },
         [](SettingsRecord& r) { setText(r, 15, "29.02.2008"); }},
        {"no such day", "text-date-format", W, [](SettingsRecord& r) { setText(r, 15, "29.02.2007"); },
         [](SettingsRecord& r) { setText(r, 15, ""); }},
        {"later formula", "formula-forward-ref", W, [](SettingsRecord& r) { defineFormula2(r), r.FormulaOperands[0][9] = 1; },
         [](SettingsRecord& r) { defineFormula2(r), r.FormulaOperands[1][8] = 1; }},
        {"RelayExtra set", "unedited-fields-set", I, [](SettingsRecord& r) { r.RelayExtra[1] = 7; },
         [](SettingsRecord& r) { r.PointInputMask[16][3] = 7; }}, // row 16 does not travel
        {"curve 10 set", "unedited-fields-set", I, [](SettingsRecord& r) { r.CurvePoints[9][19][1] = 1; },
         [](SettingsRecord& r) { r.CurvePoints[7][2][0] = 1000; }},
    };
    return table;
}

struct Run {
    // The exit code, or -1 when the process did not end normally, so a crash never matches the
    // expected statuses 0, 1 or 2.
    int status;
    QByteArray out;
    QByteArray err;
};

Run vkmtool(const QStringList& args)
{
    // Runs the built tool from VKM_BIN_DIR and waits up to 30 seconds; stdout and stderr are read
    // after it ends.
    QProcess p;
    p.start(QStringLiteral(VKM_BIN_DIR "/tools/vkmtool"), args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

void writeRaw(const QString& path, const QByteArray& data)
{
    // A failed open is recorded as a test failure, but QVERIFY returns only from this helper, so
    // the calling test goes on.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Exactly kSettingsSize raw bytes of the record, the form vkmtool check reads as a settings file.
QByteArray bytesOf(const SettingsRecord& r) { return QByteArray(reinterpret_cast<const char*>(r.bytes()), kSettingsSize); }

QByteArray randomBytes(int n, quint32 seed)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated; bounded(256)
    // yields 0..255.
    QRandomGenerator g(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (char& c : b)
        c = char(g.bounded(256));
    return b;
}

} // namespace

class TestCheck : public QObject {
    Q_OBJECT
private slots:
    // Both the factory defaults and the fixture must produce no finding at all, at any level.
    void defaultsAndTheFixtureAreClean()
    {
        auto r = std::make_unique<SettingsRecord>();
        // Unlike configured(), the record starts filled with 0xA5 rather than zeros, so the
        // defaults must pass the check whatever the untouched bytes hold.
        std::memset(r->bytes(), 0xA5, kSettingsSize); // what New leaves alone holds old bytes
        ResetDefaults(*r);
        QVERIFY2(checkSettings(*r).isEmpty(), qPrintable(describe(checkSettings(*r))));
        QVERIFY2(checkSettings(*configured()).isEmpty(), qPrintable(describe(checkSettings(*configured()))));
    }

    void everyRuleBreaksAndItsNeighbourDoesNot()
    {
        QSet<QString> covered;
        for (const Case& c : cases()) {
            auto broken = configured();
            c.breaks(*broken);
            const QList<CheckFinding> found = checkSettings(*broken);
            // The id must appear at exactly the case's level; the same id at another level does
            // not count.
            QVERIFY2(ids(found, c.level).contains(QLatin1String(c.id)),
                     qPrintable(QStringLiteral("%1: no %2 %3 in\n%4")
                                    .arg(QLatin1String(c.name), levelName(c.level), QLatin1String(c.id), describe(found))));
            // The nearest record may not carry the rule's id at any level, so each pair pins the
            // rule's boundary from both sides.
            auto near = configured();
            c.keeps(*near);
            const QList<CheckFinding> nearFound = checkSettings(*near);
            for (const CheckFinding& f : nearFound)
                QVERIFY2(f.id != QLatin1String(c.id),
                         qPrintable(QStringLiteral("%1 (nearest): %2").arg(QLatin1String(c.name), describe(nearFound))));
            covered.insert(QLatin1String(c.id));
            // Every finding from a broken record, not only the one under test, must name an item
            // and carry a message.
            for (const CheckFinding& f : found)
                QVERIFY2(!f.item.isEmpty() && !f.message.isEmpty(), qPrintable(f.id));
        }
        // The table must cover exactly 40 distinct rule ids, so a case for a new rule means
        // raising this count.
        QCOMPARE(covered.size(), 40);
    }

    void erasedControllerIsReportedAlone()
    {
        // Starting from the fully configured record shows that erasing outranks everything: among
        // all the garbage fields, only erased-image is reported, as one error.
        auto r = configured();
        erase(*r);
        const QList<CheckFinding> found = checkSettings(*r);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].id, QStringLiteral("erased-image"));
        QCOMPARE(found[0].level, CheckLevel::Error);
    }

    // A file of random bytes: errors, listed first.
    void randomFileGivesErrorsFirst()
    {
        auto r = std::make_unique<SettingsRecord>();
        // Seed 26 fills the whole record with random bytes, which breaks at least one error rule.
        std::memcpy(r->bytes(), randomBytes(int(kSettingsSize), 26).constData(), kSettingsSize);
        const QList<CheckFinding> found = checkSettings(*r);
        QVERIFY(countFindings(found).errors > 0);
        // Levels may not decrease along the list; with errors listed first, this puts every error
        // ahead of every warning and info.
        for (qsizetype i = 1; i < found.size(); ++i)
            QVERIFY(found[i - 1].level <= found[i].level);
    }

    // Every number the image carries, set to what its entry cannot hold, is
    // found: words and RelayExtra by image-overflow, flags by flag-not-0-1,
    // the other bytes by the rules of their domains. A number the image
    // does not carry is never found.
    void everyCarriedNumberIsGuarded()
    {
        // Each pass changes one 4-byte word of the fixture and compares the result against this
        // clean check.
        const auto base = configured();
        const QList<CheckFinding> clean = checkSettings(*base);
        auto r = std::make_unique<SettingsRecord>();
        // Walks the record as a run of int32_t fields in 4-byte steps and stops at CraneType; the
        // fields from there on are not walked as numbers.
        for (std::size_t off = 0; off + 4 <= kSettingsSize; off += 4) {
            if (off >= offsetof(SettingsRecord, CraneType))
                break;
            // Copying the fixture back on each pass means only the field at off differs from it.
            std::memcpy(r.get(), base.get(), kSettingsSize);
            int32_t& field = *reinterpret_cast<int32_t*>(r->bytes() + off);
            // imageRange gives the range that the field's image entry can hold, or nothing when
            // the image does not carry the field.
            const auto range = imageRange(*r, field);
            // A flag (max 1) becomes 2; a word (max 65535) becomes 65536 + 70000 = 135536; a byte
            // with max 255 becomes 70256; a field the image does not carry becomes 70000. Every
            // carried value is pushed past its own range, and every value other than a flag's also
            // goes past 65535.
            field = range ? range->max + 1 + (range->max == 1 ? 0 : 70000) : 70000;
            const QList<CheckFinding> found = checkSettings(*r);
            // Warnings are included as well, because code-out-of-range is a warning for an unused
            // input.
            QStringList errorIds = ids(found, CheckLevel::Error) + ids(found, CheckLevel::Warning);
            if (!range) {
                // Only the count is compared: a field the image does not carry may hold anything
                // without adding a finding.
                QVERIFY2(found.size() == clean.size(), qPrintable(QStringLiteral("offset %1: %2").arg(off).arg(describe(found))));
                continue;
            }
            // Word and flag ranges each have a rule of their own; any other range passes if any of
            // the three value rules fires.
            const QString expected = range->max == 0xFFFF ? QStringLiteral("image-overflow")
                                   : range->max == 1       ? QStringLiteral("flag-not-0-1")
                                                           : QString();
            if (!expected.isEmpty())
                QVERIFY2(errorIds.contains(expected), qPrintable(QStringLiteral("offset %1: %2").arg(off).arg(describe(found))));
            else
                QVERIFY2(errorIds.contains(QStringLiteral("image-overflow")) || errorIds.contains(QStringLiteral("flag-not-0-1"))
                             || errorIds.contains(QStringLiteral("code-out-of-range")),
                         qPrintable(QStringLiteral("offset %1: %2").arg(off).arg(describe(found))));
        }
    }

    void messagesNameWhatTheyFound()
    {
        // Messages are formatted in the default locale; ru_RU gives a decimal comma and Russian
        // text.
        QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
        auto r = configured();
        // Tenths: -5 reads as -0,5. In 16 bits it wraps to 65531, shown as 6553,1, and the word
        // range 0..65535 reads as 0…6553,5. Index 2 appears as "Точка-3".
        r->PointHysteresis[2] = -5;
        // Channel 1's minimum and maximum ADC codes are now both 1000, the zero-span error quoted
        // below.
        r->ScaleInMax[0] = 1000;
        r->ChannelUse[2] = 0;
        // Point 4 watches channel index 2, which is unused, giving the «Канал-3» не используется
        // message.
        r->PointCondition[3] = 1, r->PointParam[3] = 2, r->PointRelay[3] = 0;
        // The texts are collected while ru_RU is the default locale.
        const QStringList texts = [&] {
            QStringList t;
            for (const CheckFinding& f : checkSettings(*r))
                t << f.text();
            return t;
        }();
        // The C locale is restored before any assertion, so a failed check cannot leave ru_RU set
        // for the tests after it.
        QLocale::setDefault(QLocale::c());
        QVERIFY2(texts.contains(QStringLiteral("Точка-3: «Гистерезис»: -0,5 не помещается в контроллер (0…6553,5) — "
                                               "будет передано 6553,1.")),
                 qPrintable(texts.join(QLatin1Char('\n'))));
        QVERIFY(texts.contains(QStringLiteral("Канал-1: коды АЦП минимума и максимума равны (1000) — реальное значение не "
                                              "вычисляется. Откалибруйте канал (Регулировка → АЦП).")));
        QVERIFY(texts.contains(QStringLiteral("Точка-4: «Контролируемый параметр»: «Канал-3» не используется.")));
    }

    void countsAreSpelledOut()
    {
        // An empty count reads as no remarks. In {1, 0, 4} the third number adds nothing to the
        // text, and zero counts are left out.
        QCOMPARE(countsText({}), QStringLiteral("Замечаний нет"));
        QCOMPARE(countsText({2, 3, 0}), QStringLiteral("Проверка: 2 ошибки, 3 предупреждения"));
        QCOMPARE(countsText({1, 0, 4}), QStringLiteral("Проверка: 1 ошибка"));
        QCOMPARE(countsText({0, 11, 0}), QStringLiteral("Проверка: 11 предупреждений"));
        // Russian plural forms: 21 ends in 1 but not 11, so it takes the singular. 112 ends in 12
        // and takes the genitive plural. 24 ends in 4 and takes the form used after 2, 3 and 4.
        QCOMPARE(errorsText(21), QStringLiteral("21 ошибка"));
        QCOMPARE(errorsText(112), QStringLiteral("112 ошибок"));
        QCOMPARE(warningsText(24), QStringLiteral("24 предупреждения"));
    }

    void vkmtoolCheck()
    {
        // Exit status 0 means no finding, 1 means at least one finding, and 2 means bad input.
        QTemporaryDir dir;
        const QString clean = dir.filePath(QStringLiteral("clean.bin"));
        const QString warned = dir.filePath(QStringLiteral("warned.bin"));
        const QString broken = dir.filePath(QStringLiteral("broken.bin"));
        const QString erased = dir.filePath(QStringLiteral("erased.img"));
        const QString random = dir.filePath(QStringLiteral("random.bin"));
        writeRaw(clean, bytesOf(*configured()));
        auto w = configured();
        // Output 1 is used with no source, which yields a single warning.
        w->OutputSource[0] = 255;
        writeRaw(warned, bytesOf(*w));
        auto b = configured();
        // Point 1 gets one error (hysteresis -5 does not fit) and one warning (no relay), so the
        // order of the output lines can be checked.
        b->PointHysteresis[0] = -5;
        b->PointRelay[0] = 255;
        writeRaw(broken, bytesOf(*b));
        // 2048 bytes of 0xFF are read as an erased controller image rather than a settings record.
        writeRaw(erased, QByteArray(2048, char(0xFF)));
        // Expected status 1 below, not 2, so the tool must accept a file of 15072 bytes.
        writeRaw(random, randomBytes(15072, 7));

        QCOMPARE(vkmtool({QStringLiteral("check"), clean}).status, 0);
        // A clean file prints nothing on stdout.
        QCOMPARE(vkmtool({QStringLiteral("check"), clean}).out, QByteArray());
        const Run wr = vkmtool({QStringLiteral("check"), warned});
        QCOMPARE(wr.status, 1);
        // Text lines are "level id item: message", one line per finding, each ending in a newline.
        QCOMPARE(wr.out, QStringLiteral("warning output-no-source Аналоговый выход 1: включено «Использовать», но "
                                        "«Источник» — «Нет».\n").toUtf8());
        // errors first, whatever the order of the rules
        const Run br = vkmtool({QStringLiteral("check"), broken});
        QCOMPARE(br.status, 1);
        // Two findings: the error line must come first, whatever order the rules run in.
        const QList<QByteArray> lines = br.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith("error image-overflow Точка-1: "));
        QVERIFY(lines[1].startsWith("warning point-incomplete Точка-1: "));
        const Run er = vkmtool({QStringLiteral("check"), erased});
        QCOMPARE(er.status, 1);
        QVERIFY(er.out.startsWith("error erased-image "));
        // The erased image gives exactly one output line.
        QCOMPARE(er.out.count('\n'), 1);
        const Run rr = vkmtool({QStringLiteral("check"), random});
        QCOMPARE(rr.status, 1);
        QVERIFY(rr.out.startsWith("error "));

        // --json comes before the file here and after it in cleanJson, so the option may stand on
        // either side of the file.
        const Run json = vkmtool({QStringLiteral("check"), QStringLiteral("--json"), broken});
        QCOMPARE(json.status, 1);
        const QJsonArray list = QJsonDocument::fromJson(json.out).array();
        QCOMPARE(list.size(), 2);
        const QJsonObject first = list[0].toObject();
        QCOMPARE(first[QStringLiteral("level")].toString(), QStringLiteral("error"));
        QCOMPARE(first[QStringLiteral("id")].toString(), QStringLiteral("image-overflow"));
        QCOMPARE(first[QStringLiteral("item")].toString(), QStringLiteral("Точка-1"));
        QVERIFY(first[QStringLiteral("message")].toString().startsWith(QStringLiteral("«Гистерезис»: ")));
        // Each JSON finding lists the record fields it concerns by name and index.
        QCOMPARE(first[QStringLiteral("fields")].toArray(), QJsonArray{QStringLiteral("PointHysteresis[0]")});
        const Run cleanJson = vkmtool({QStringLiteral("check"), clean, QStringLiteral("--json")});
        QCOMPARE(cleanJson.status, 0);
        // With no findings the JSON output is an empty array rather than empty output.
        QCOMPARE(QJsonDocument::fromJson(cleanJson.out).array(), QJsonArray());

        // bad input: no file, a file of neither size, extra arguments
        QCOMPARE(vkmtool({QStringLiteral("check")}).status, 2);
        QCOMPARE(vkmtool({QStringLiteral("check"), dir.filePath(QStringLiteral("missing"))}).status, 2);
        writeRaw(dir.filePath(QStringLiteral("short.bin")), QByteArray(100, 0));
        const Run shortFile = vkmtool({QStringLiteral("check"), dir.filePath(QStringLiteral("short.bin"))});
        QCOMPARE(shortFile.status, 2);
        QVERIFY(shortFile.err.contains("short.bin"));
        QCOMPARE(vkmtool({QStringLiteral("check"), clean, warned}).status, 2);
    }
};

// Runs the tests without a GUI application object; the moc include is needed because the Q_OBJECT
// class is defined in this file.
QTEST_GUILESS_MAIN(TestCheck)
#include "tst_check.moc"
