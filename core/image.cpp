/*
 * Translates between the settings record and the controller's EEPROM image with one template walk
 * over every field's offset and width, run with one of three visitors: a packer that writes bytes,
 * an unpacker that reads them back, and a range finder that finds one field by its address and
 * reports what its entry can carry. PackImage, UnpackImage and imageRange each build their visitor
 * over the buffer or field and run the same walk, so a layout change made in walk reaches all
 * three at once. Bytes the walk names no field for are left as they are.
 */
#include "image.h"

#include "textfields.h"

namespace vkm {
namespace {

// One walk over the layout serves both directions, so packing and unpacking
// cannot disagree about where a field lives.
struct Packer {
    uint8_t* img;

    // Only the low 8 bits are stored: a value of 300 packs as 44.
    void byte(int off, const int32_t& v) { img[off] = static_cast<uint8_t>(v); }
    // Low byte first: 0x1234 packs as 34 12, and -1 packs as FF FF, which the unpacker reads back
    // as 65535 because it never sign-extends.
    void word(int off, const int32_t& v)
    {
        img[off] = static_cast<uint8_t>(v);
        img[off + 1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
    }
    // Flag j lands at bit j, summed into one byte: flags {1,0,1} give 0b101 = 5.
    void flags(int off, const int32_t* f, int count)
    {
        uint32_t sum = 0;
        for (int j = 0; j < count; ++j)
            sum += static_cast<uint32_t>(static_cast<uint8_t>(f[j])) << j;
        img[off] = static_cast<uint8_t>(sum);
    }
    void text(const TextField& f, const SettingsRecord& r)
    {
        const TextView t = textAt(r, f);
        const int len = t.length();
        // The field's whole capacity is filled: with capacity 4, "AB" packs as 41 42 20 20, and a
        // zero byte inside the text also becomes a space.
        for (int i = 0; i < f.capacity; ++i) {
            const uint8_t c = i < len ? t.chars()[i] : 0x20;
            img[f.imageOffset + i] = c == 0 ? 0x20 : c;
        }
    }
};

struct Unpacker {
    const uint8_t* img;

    void byte(int off, int32_t& v) { v = img[off]; }
    // The result is always 0..65535, never negative.
    void word(int off, int32_t& v) { v = img[off] | (img[off + 1] << 8); }
    void flags(int off, int32_t* f, int count)
    {
        // Only bits 0..count-1 are read, so for count 2 the other six bits of the byte are
        // ignored.
        for (int j = 0; j < count; ++j)
            f[j] = (img[off] >> j) & 1;
    }
    void text(const TextField& f, SettingsRecord& r)
    {
        const uint8_t* src = img + f.imageOffset;
        int len = f.capacity;
        // Trailing bytes up to 0x20 (spaces, control bytes, zero) are trimmed, undoing
        // Packer::text's padding: "AB  " gives length 2, and an all-space field gives an empty
        // text.
        while (len > 0 && src[len - 1] <= 0x20)
            --len;
        setTextBytes(r, f, src, len);
    }
};

// Finds the entry a field is packed into.
struct RangeFinder {
    // Matched by address, not by value, so the walk must run over the very record the field
    // belongs to.
    const int32_t* field;
    std::optional<ImageRange> found;

    void byte(int, const int32_t& v)
    {
        if (&v == field)
            found = ImageRange{0, 0xFF};
    }
    void word(int, const int32_t& v)
    {
        if (&v == field)
            found = ImageRange{0, 0xFFFF};
    }
    void flags(int, const int32_t* f, int count)
    {
        // A flag field matches when its address falls inside the run handed to flags, e.g.
        // r.ChannelUse + 9 within the two slots starting at r.ChannelUse + 8.
        if (field >= f && field < f + count)
            found = ImageRange{0, 1};
    }
    // Texts are not numbers, so they never report a range.
    void text(const TextField&, const SettingsRecord&) {}
};

// Rec is const for packing and range finding and non-const for unpacking, so the same body binds
// each visitor's const or non-const references.
template <typename Rec, typename Op>
void walk(Rec& r, Op& op)
{
    using namespace image;
    op.flags(kChannelUse, r.ChannelUse, 8);
    // Slots 8 and 9 take bits 0 and 1 of the next byte.
    op.flags(kChannelUse + 1, r.ChannelUse + 8, 2);
    for (int i = 0; i < 8; ++i) {
        op.word(kInputFilterMs + 2 * i, r.InputFilterMs[i]);
        op.word(kInputShortLevel + 2 * i, r.InputShortLevel[i]);
        op.word(kInputBreakLevel + 2 * i, r.InputBreakLevel[i]);
        op.byte(kInputRelay + i, r.InputRelay[i]);
        op.byte(kInputSensorType + i, r.InputSensorType[i]);
    }
    for (int i = 0; i < 10; ++i) {
        op.word(kScaleInMin + 2 * i, r.ScaleInMin[i]);
        op.word(kScaleInMax + 2 * i, r.ScaleInMax[i]);
        op.word(kScaleOutMin + 2 * i, r.ScaleOutMin[i]);
        op.word(kScaleOutMax + 2 * i, r.ScaleOutMax[i]);
        op.byte(kInputCorrection + i, r.InputCorrection[i]);
    }
    for (int c = 0; c < 10; ++c)
        for (int p = 0; p < 20; ++p) {
            // Point p of curve c starts at 156 + 80c + 4p: curve 1, point 2 starts at 244, and its
            // second word is at 246.
            op.word(kCurves + kCurveBytes * c + 4 * p, r.CurvePoints[c][p][0]);
            op.word(kCurves + kCurveBytes * c + 4 * p + 2, r.CurvePoints[c][p][1]);
        }
    for (int f = 0; f < 16; ++f) {
        op.byte(kFormulaUse + f, r.FormulaUse[f]);
        op.byte(kFormulaOperation + f, r.FormulaOperation[f]);
        for (int k = 0; k < 4; ++k)
            op.flags(kFormulaOperands + 4 * f + k, r.FormulaOperands[f] + 8 * k, 8);
        op.word(kFormulaConstant + 2 * f, r.FormulaConstant[f]);
        op.byte(kFormulaFirstOperand + f, r.FormulaFirstOperand[f]);
    }
    op.byte(kDisplayLoad, r.DisplayLoadSource);
    op.byte(kDisplayOutreach, r.DisplayOutreachSource);
    for (int p = 0; p < 16; ++p) {
        // Parameter and condition alternate, one two-byte pair per point.
        op.byte(kPointParam + 2 * p, r.PointParam[p]);
        op.byte(kPointParam + 2 * p + 1, r.PointCondition[p]);
        op.byte(kPointRelay + p, r.PointRelay[p]);
        op.word(kPointLevel + 2 * p, r.PointLevel[p]);
        op.word(kPointHysteresis + 2 * p, r.PointHysteresis[p]);
        op.word(kPointOnDelay + 2 * p, r.PointOnDelayMs[p]);
        op.word(kPointOffDelay + 2 * p, r.PointOffDelayMs[p]);
        // Each point's four bytes hold mask 0..7, mask 8..15, state 0..7 and state 8..15, in that
        // order.
        op.flags(kPointInputs + 4 * p, r.PointInputMask[p], 8);
        op.flags(kPointInputs + 4 * p + 1, r.PointInputMask[p] + 8, 8);
        op.flags(kPointInputs + 4 * p + 2, r.PointInputState[p], 8);
        op.flags(kPointInputs + 4 * p + 3, r.PointInputState[p] + 8, 8);
    }
    for (int o = 0; o < 2; ++o) {
        op.byte(kOutputSource + o, r.OutputSource[o]);
        op.flags(kOutputInputs + 4 * o, r.OutputInputMask[o], 8);
        op.flags(kOutputInputs + 4 * o + 1, r.OutputInputMask[o] + 8, 8);
        op.flags(kOutputInputs + 4 * o + 2, r.OutputInputState[o], 8);
        op.flags(kOutputInputs + 4 * o + 3, r.OutputInputState[o] + 8, 8);
    }
    for (int s = 0; s < 8; ++s) {
        op.byte(kSwitchUse + s, r.SwitchUse[s]);
        op.byte(kSwitchParam1 + s, r.SwitchParam1[s]);
        op.byte(kSwitchParam2 + s, r.SwitchParam2[s]);
        op.flags(kSwitchInputs + 4 * s, r.SwitchInputMask[s], 8);
        op.flags(kSwitchInputs + 4 * s + 1, r.SwitchInputMask[s] + 8, 8);
        op.flags(kSwitchInputs + 4 * s + 2, r.SwitchInputState[s], 8);
        op.flags(kSwitchInputs + 4 * s + 3, r.SwitchInputState[s] + 8, 8);
    }
    for (int k = 0; k < 16; ++k) {
        op.byte(kRelayUse + k, r.RelayUse[k]);
        op.byte(kRelayExtra + k, r.RelayExtra[k]);
        op.flags(kRelayInputs + 4 * k, r.RelayInputMask[k], 8);
        op.flags(kRelayInputs + 4 * k + 1, r.RelayInputMask[k] + 8, 8);
        op.flags(kRelayInputs + 4 * k + 2, r.RelayInputState[k], 8);
        op.flags(kRelayInputs + 4 * k + 3, r.RelayInputState[k] + 8, 8);
    }
    op.byte(kDisplayLimit, r.DisplayLimitSource);
    for (int i = 0; i < 8; ++i) {
        op.byte(kCharacteristicInput + i, r.CharacteristicInput[i]);
        op.byte(kCharacteristicCorrection + i, r.CharacteristicCorrection[i]);
    }
    for (int p = 0; p < 16; ++p)
        op.byte(kPointLevelSource + p, r.PointLevelSource[p]);
    for (const auto& f : kTextFields)
        op.text(f, r);
}

} // namespace

void PackImage(const SettingsRecord& r, ImageBuffer& image)
{
    Packer op{image.data()};
    walk(r, op);
}

std::optional<ImageRange> imageRange(const SettingsRecord& r, const int32_t& field)
{
    // found stays nullopt unless some entry's address matches, which is the "not carried" answer.
    RangeFinder op{&field, std::nullopt};
    walk(r, op);
    return op.found;
}

void UnpackImage(const ImageBuffer& image, SettingsRecord& r)
{
    Unpacker op{image.data()};
    walk(r, op);
}

} // namespace vkm
