#pragma once
// The one description of the settings block by field: vkmtool show prints
// it, the comparisons (the compare dialog, vkmtool diff), "Все параметры",
// the settings check and the report walk it. A field added to the block is
// added here once, with the name its editor gives it.

#include "settings.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vkm {

// Where a field is edited: the dialog, and the item chosen in it.
enum class EditorKind {
    None,            // no editor sets it (spare slots, carried values)
    AnalogInputs,    // "Аналоговые входы", item: channel 0..7
    AdcCalibration,  // "Регулировка АЦП", item: channel 0..7
    DacCalibration,  // "Регулировка ЦАП", item: output 0..1
    Curves,          // item: curve 0..7
    Formulas,        // item: formula 0..15
    Display,
    SwitchPoints,    // item: point 0..15
    Switches,        // item: switch 0..7
    Relays,          // item: relay 0..15
    Characteristics, // item: characteristic 0..7
    Identification,  // item: text 0..16
};

struct FieldText {
    QString group; // what the user edits it in: "Аналоговый вход 3", "Реле K-5", "Идентификация"
    QString name;  // "ScaleInMax[2]", "CurvePoints[1][4]", "CraneType"
    QString value; // the stored value, as vkmtool show prints it
    QString shown; // as the editors show it: units, the locale's separator, list codes as their texts
    QString label; // the editor's name, 1-based: "Канал-3 · Фильтрация, мс", "Кривая 1 · точка 4"
    EditorKind editor = EditorKind::None;
    int item = -1;
};

// Every field of the record, in block order. Names and values: Name=value,
// Name[slot]=value, Name[row][entry]=value, CurvePoints[curve][point]=x,y,
// texts as "..." (control characters, quotes and backslashes escaped) and
// the unnamed bytes in hexadecimal.
QList<FieldText> describeFields(const SettingsRecord& r);

// The editor's name of the field `name` as describeFields names it
// ("InputFilterMs[2]" gives "Канал-3 · Фильтрация, мс"); `name` itself for
// a name the description does not hold.
QString label(const QString& name);
// The editor and item of the field `name`; EditorKind::None for a field no
// editor sets or a name the description does not hold.
struct FieldPlace {
    EditorKind editor = EditorKind::None;
    int item = -1;
};
FieldPlace placeOf(const QString& name);

// The texts of the lists that hold a code: "Канал-1".."Канал-8", "Формула
// 1".."Формула 16", "Переключение 1".."Переключение 8", "Характеристика
// 1".."Характеристика 8" for codes 0..39, "Нет" for 255; a code without an
// item as its number.
QString parameterName(int32_t code);

// describeFields as "name=value" lines (vkmtool show); two records compare
// field by field with diff. With `labels`, the editors' names and values as
// they show them: "label=shown".
QStringList describeSettings(const SettingsRecord& r, bool labels = false);

// The fields whose values differ between a and b, in block order, each with
// its group, name and label from the description and both values.
struct FieldDifference {
    QString group;
    QString name;
    QString valueA;
    QString valueB;
    QString shownA;
    QString shownB;
    QString label;
};
QList<FieldDifference> compareSettings(const SettingsRecord& a, const SettingsRecord& b);

} // namespace vkm
