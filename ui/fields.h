#pragma once
// The fields the dialogs build, each created under its object name (the name
// the tests find it by).

#include <QLatin1String>

class QComboBox;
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
// A spin box over the whole 32-bit range (ADC codes, the panel's words).
QSpinBox* wholeNumber(const char* name);

} // namespace vkm
