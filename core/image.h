#pragma once
// The controller's 2048-byte EEPROM image of the settings and its translation
// to and from the settings block. Image offset k is EEPROM address k.

#include "settings.h"

#include <optional>

namespace vkm {

// Builds image offsets 0..1897 (all but 1537) from the record; the rest of
// the buffer is left as it is (zero, since nothing else writes there).
void PackImage(const SettingsRecord& r, ImageBuffer& image);

// Writes every field the image carries from image offsets 0..1897 back into
// the record; any byte pattern is accepted. Fields the image does not carry
// keep their values.
void UnpackImage(const ImageBuffer& image, SettingsRecord& r);

// What the image entry of a field carries: 0..255 for a byte, 0..65535 for a
// word, 0..1 for a flag.
struct ImageRange {
    int32_t min;
    int32_t max;
};
// The range of the entry `field` (a number of `r`) is packed into, from the
// same walk as the packing; nullopt for a field the image does not carry.
std::optional<ImageRange> imageRange(const SettingsRecord& r, const int32_t& field);

// The image layout: the first offset of each field group. The packing walks
// it, and the editors' on-line ranges are drawn from it.
namespace image {
inline constexpr int kChannelUse = 0;         // flag byte of inputs 0..7; offset 1: slots 8 and 9
inline constexpr int kInputFilterMs = 2;      // word per input
inline constexpr int kInputShortLevel = 18;   // word per input
inline constexpr int kInputBreakLevel = 34;   // word per input
inline constexpr int kInputRelay = 50;        // byte per input
inline constexpr int kInputSensorType = 58;   // byte per input
inline constexpr int kScaleInMin = 66;        // word per scaling slot (ten)
inline constexpr int kScaleInMax = 86;
inline constexpr int kScaleOutMin = 106;
inline constexpr int kScaleOutMax = 126;
inline constexpr int kInputCorrection = 146;  // byte per scaling slot
inline constexpr int kCurves = 156;           // 80 per curve: 20 points of two words
inline constexpr int kCurveBytes = 80;
inline constexpr int kFormulaUse = 956;       // byte per formula (sixteen)
inline constexpr int kFormulaOperation = 972;
inline constexpr int kFormulaOperands = 988;  // four flag bytes per formula
inline constexpr int kFormulaConstant = 1052; // word per formula
inline constexpr int kFormulaFirstOperand = 1084;
inline constexpr int kDisplayLoad = 1100;
inline constexpr int kDisplayOutreach = 1101;
inline constexpr int kPointParam = 1102;      // parameter and condition byte per point (sixteen)
inline constexpr int kPointRelay = 1134;
inline constexpr int kPointLevel = 1150;      // word per point
inline constexpr int kPointHysteresis = 1182;
inline constexpr int kPointOnDelay = 1214;
inline constexpr int kPointOffDelay = 1246;
inline constexpr int kPointInputs = 1278;     // four flag bytes per point: mask 0..15, state 0..15
inline constexpr int kOutputSource = 1342;    // byte per analog output (two)
inline constexpr int kOutputInputs = 1344;    // four flag bytes per output
inline constexpr int kSwitchUse = 1352;       // byte per switch (eight)
inline constexpr int kSwitchParam1 = 1360;
inline constexpr int kSwitchParam2 = 1368;
inline constexpr int kSwitchInputs = 1376;    // four flag bytes per switch
inline constexpr int kRelayUse = 1408;        // byte per relay (sixteen)
inline constexpr int kRelayExtra = 1424;
inline constexpr int kRelayInputs = 1440;     // four flag bytes per relay
inline constexpr int kDisplayLimit = 1504;
inline constexpr int kCharacteristicInput = 1505; // byte per characteristic (eight)
inline constexpr int kCharacteristicCorrection = 1513;
inline constexpr int kPointLevelSource = 1521; // byte per point
inline constexpr int kUnused = 1537;
inline constexpr int kTexts = 1538;
inline constexpr int kEnd = 1898;

// Every group ends where the next begins.
static_assert(kInputCorrection + 10 == kCurves && kCurves + 10 * kCurveBytes == kFormulaUse);
static_assert(kFormulaFirstOperand + 16 == kDisplayLoad && kPointInputs + 4 * 16 == kOutputSource);
static_assert(kRelayInputs + 4 * 16 == kDisplayLimit && kPointLevelSource + 16 == kUnused);
} // namespace image

} // namespace vkm
