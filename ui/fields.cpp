#include "ui/fields.h"

#include <QComboBox>
#include <QLineEdit>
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

QSpinBox* wholeNumber(const char* name)
{
    auto* s = named(new QSpinBox, name);
    s->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return s;
}

} // namespace vkm
