#pragma once
// The one description of the settings block by field: vkmtool show prints
// it, the comparisons (the compare dialog, vkmtool diff) walk it. A field
// added to the block is added here once.

#include "settings.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vkm {

struct FieldText {
    QString group; // what the user edits it in: "Аналоговый вход 3", "Реле K-5", "Идентификация"
    QString name;  // "ScaleInMax[2]", "CurvePoints[1][4]", "CraneType"
    QString value; // the stored value, as vkmtool show prints it
    QString shown; // in the units the editors show: decimals with the locale's separator
};

// Every field of the record, in block order. Names and values: Name=value,
// Name[slot]=value, Name[row][entry]=value, CurvePoints[curve][point]=x,y,
// texts as "..." (control characters, quotes and backslashes escaped) and
// the unnamed bytes in hexadecimal.
QList<FieldText> describeFields(const SettingsRecord& r);

// describeFields as "name=value" lines (vkmtool show); two records compare
// field by field with diff.
QStringList describeSettings(const SettingsRecord& r);

// The fields whose values differ between a and b, in block order, each with
// its group and name from the description and both values.
struct FieldDifference {
    QString group;
    QString name;
    QString valueA;
    QString valueB;
    QString shownA;
    QString shownB;
};
QList<FieldDifference> compareSettings(const SettingsRecord& a, const SettingsRecord& b);

} // namespace vkm
