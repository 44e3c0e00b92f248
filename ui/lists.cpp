/*
 * Fills and reads the shared drop-down lists, whose item lists put the none entry first, mapping
 * positions to codes through listIndexForCode and codeForListIndex.
 */
#include "ui/lists.h"

#include "core/describe.h"
#include "core/rules.h"
#include "core/settings.h"

#include <QComboBox>

namespace vkm {

QStringList parameterItems(int codes)
{
    QStringList items{parameterName(kNone)};
    // At most 40 codes follow the none item; a zero or negative count leaves that item alone.
    for (int c = 0; c < codes && c < 40; ++c)
        items << parameterName(c);
    return items;
}

QStringList relayItems()
{
    QStringList items{QStringLiteral("Нет")};
    for (int r = 1; r <= 16; ++r)
        items << QStringLiteral("K-%1").arg(r);
    return items;
}

QComboBox* makeList(QWidget* parent, const QString& objectName, const QStringList& items,
                    const QString& placeholder)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->addItems(items);
    box->setPlaceholderText(placeholder);
    box->setMaxVisibleItems(20);
    // addItems on an empty box selects item 0; resetting to -1 shows the placeholder until a
    // choice is made.
    box->setCurrentIndex(-1);
    return box;
}

void loadCodeList(QComboBox* box, int32_t code)
{
    box->setCurrentIndex(listIndexForCode(code, box->count()));
}

int32_t saveCodeList(const QComboBox* box)
{
    const int i = box->currentIndex();
    // Both no selection (-1) and the none item (0) save kNone.
    return i <= 0 ? kNone : codeForListIndex(i);
}

void storeChosenCode(const QComboBox* box, int32_t& field)
{
    // With nothing chosen the field keeps its value.
    if (box->currentIndex() >= 0)
        field = codeForListIndex(box->currentIndex());
}

void storeChosenIndex(const QComboBox* box, int32_t& field)
{
    if (box->currentIndex() >= 0)
        field = box->currentIndex();
}

} // namespace vkm
