#pragma once
// Small rules that every editor and live dialog applies alike.

#include <QString>

class QLocale;

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace vkm {

// Lists holding a code show "Нет" (or "Все") first: a stored 255 chooses item
// 0, any other value v item v+1; -1 when the list has no such item.
int listIndexForCode(int32_t code, int itemCount);
// Item 0 stores 255, item i stores i-1.
int32_t codeForListIndex(int index);

// Decimal settings are scaled integers rounded to the nearest whole number,
// halves to the even neighbour: 0.125 x100 is 12, 0.375 x100 is 38.
int32_t roundHalfEven(double v);
// A decimal value in units of 1/factor, rounded half to even as the decimal
// number it stands for: 2.135 is 213.5 hundredths and stores 214, although
// the nearest double times 100 lies just below 213.5.
int32_t scaleDecimal(double value, int factor);
// The same whole number before it is clamped to the 32-bit range.
double scaleDecimalWhole(double value, int factor);
// The low 32 bits of a whole number in two's complement: what a 32-bit
// field of the controller receives of it.
uint32_t low32Bits(double whole);

// A live reply word: 0..32768 stands for itself, 32769..65535 for w - 65536.
constexpr int SignedWord(uint16_t w) { return w > 32768 ? int(w) - 65536 : int(w); }

// Numbers are read and shown with the decimal separator of the user's locale
// (QLocale's default). A decimal also takes the other of "." and "," unless
// the locale groups digits with it: under ru_RU "25.5" and "25,5" are both
// 25,5, under en_US and C "25,5" is no number. A text that is not a number
// gives nullopt; so does a text with a group separator or a space inside
// ("1,500" under en_US, "1 000"). parseInteger takes no decimal separator.
std::optional<double> parseDecimal(const QString& text);
std::optional<int> parseInteger(const QString& text);
// The decimal separators a decimal takes under `loc`: its own first, then
// the other of "." and "," where the locale does not group digits with it.
QString decimalSeparators(const QLocale& loc);
// The allowed form of a number, for the tooltip of a field that holds none.
QString decimalHint();
QString integerHint();
// "%2.2f" with the locale's separator.
QString formatFixed2(double v);

struct SettingsRecord;

// The texts of the error box for a number that does not convert.
QString notAnIntegerMessage(const QString& text);  // "'%s' is not a valid integer value"
QString notAFloatMessage(const QString& text);     // "'%s' is not a valid floating point value"

// A text that does not convert to the number a field holds; what() is the
// error box's text. The command in progress is abandoned and the general
// error box shows it.
class InputError : public std::runtime_error {
public:
    static InputError notAnInteger(const QString& text) { return InputError(notAnIntegerMessage(text)); }
    static InputError notAFloat(const QString& text) { return InputError(notAFloatMessage(text)); }
    // "Значение 70000 вне диапазона 0..65535"
    static InputError outOfRange(const QString& text, const QString& min, const QString& max);

private:
    explicit InputError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A typed value for `field` (a number of `r`), in units of 1/factor as it is
// stored: refused with InputError::outOfRange when the image entry the field
// travels in cannot hold it (the controller would get its low bits only).
// The value the field already holds passes as it is: a file may bring values
// outside the range, and they stay until the user types another. `typed` is
// the text the error box names; the range is shown in the same units.
int32_t carriedValue(const SettingsRecord& r, const int32_t& field, int32_t value, const QString& typed,
                     int factor = 1);

} // namespace vkm
