#pragma once
// The parameter lists and the rules of a drop-down list that holds a code.

#include <QStringList>

#include <cstdint>

class QComboBox;
class QWidget;

namespace vkm {

// "Нет" followed by the first `codes` parameters in code order: "Канал-1" to
// "Канал-8", "Формула 1" to "Формула 16", "Переключение 1" to
// "Переключение 8", "Характеристика 1" to "Характеристика 8" (codes 0..39).
QStringList parameterItems(int codes = 40);
// "Нет", "K-1" to "K-16".
QStringList relayItems();

// A drop-down list that shows `placeholder` while no item is chosen.
QComboBox* makeList(QWidget* parent, const QString& objectName, const QStringList& items,
                    const QString& placeholder = QStringLiteral("Выбрать"));

// A stored code into a list: 255 chooses "Нет", v chooses item v+1, a value
// with no item leaves the list with none chosen.
void loadCodeList(QComboBox* box, int32_t code);
// "Нет" or no item stores 255, item i stores i-1.
int32_t saveCodeList(const QComboBox* box);

// The lists that keep the stored value when they show no item (the value
// loaded had none and the user chose none): item i stores i-1 ("Нет" 255),
// or, for a list of positions, i itself.
void storeChosenCode(const QComboBox* box, int32_t& field);
void storeChosenIndex(const QComboBox* box, int32_t& field);

} // namespace vkm
