#pragma once
// The fields the dialogs build, each created under its object name (the name
// the tests find it by).

#include <QLatin1String>

#include <cstdint>

class QComboBox;
class QDoubleSpinBox;
class QLocale;
class QLineEdit;
class QSpinBox;
class QString;

namespace vkm {

// `w` named `name`.
template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// A drop-down list without items, showing `placeholder` while none is chosen.
QComboBox* pickList(const char* name, const QString& placeholder);
// A read-only line for a reading.
QLineEdit* readingField(const char* name);
// A spin box over the whole 32-bit range (ADC codes, the panel's words), a
// WholeNumberBox (ui/numberfield.h): a text that is no whole number stays as
// typed and marks the box.
QSpinBox* wholeNumber(const char* name);
// The same over min..max.
QSpinBox* numberBox(const char* name, int min, int max);

// True when `text` holds the locale's group separator, or any space where
// that separator is a kind of space (ru_RU): spin boxes refuse such a text.
bool hasGroupSeparator(const QString& text, const QLocale& locale);

// A spin box's value for `field` of the settings, x factor for a decimal
// box; throws InputError for a text that is no number, and ("Значение ...
// вне диапазона ...") when the image
// entry the field travels in cannot hold it (see carriedValue).
int32_t carriedSpinValue(const QSpinBox* box, const int32_t& field);
int32_t carriedSpinValue(const QDoubleSpinBox* box, const int32_t& field, int factor);

} // namespace vkm
