/*
 * Builds named combo boxes, read-only lines and WholeNumberBox spin boxes, and turns a spin box's
 * text into the value carried for a settings field through the box's typedValue, so a bad text
 * throws.
 */
#include "ui/fields.h"

#include "core/rules.h"
#include "core/state.h"
#include "ui/numberfield.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>

#include <limits>

namespace vkm {

QComboBox* pickList(const char* name, const QString& placeholder)
{
    auto* c = named(new QComboBox, name);
    c->setPlaceholderText(placeholder);
    return c;
}

QLineEdit* readingField(const char* name)
{
    auto* e = named(new QLineEdit, name);
    e->setReadOnly(true);
    return e;
}

bool hasGroupSeparator(const QString& text, const QLocale& locale)
{
    const QString group = locale.groupSeparator();
    if (!group.isEmpty() && text.contains(group))
        return true;
    const bool spaceLike = group.size() == 1 && group.at(0).isSpace();
    // With a space-like separator any inner ordinary space counts too: "1 000" is refused, while "
    // 5 " trims to "5" and passes.
    return spaceLike && text.trimmed().contains(QLatin1Char(' '));
}

QSpinBox* numberBox(const char* name, int min, int max)
{
    auto* s = named(new WholeNumberBox, name);
    s->setRange(min, max);
    return s;
}

QSpinBox* wholeNumber(const char* name)
{
    // The full int range, so the box's range adds no bound beyond int itself.
    return numberBox(name, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

int32_t carriedSpinValue(const QSpinBox* box, const int32_t& field)
{
    return carriedValue(Settings, field, typedValue(box), box->cleanText());
}

int32_t carriedSpinValue(const QDoubleSpinBox* box, const int32_t& field, int factor)
{
    // A plain QDoubleSpinBox gives value() with no text check; a DecimalBox throws on bad text.
    const auto* decimal = dynamic_cast<const DecimalBox*>(box);
    return carriedValue(Settings, field, scaleDecimal(decimal ? decimal->typedValue() : box->value(), factor),
                        box->cleanText(), factor);
}

} // namespace vkm
