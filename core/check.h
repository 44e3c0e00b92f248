#pragma once
// The settings check: what in a settings block contradicts itself, cannot
// reach the controller intact or is almost certainly a mistake. Each rule is
// a small function over the block; checkSettings runs them all. Nothing here
// changes the settings.

#include "settings.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vkm {

// error: the controller would get something other than what was configured,
// or the settings point at something they say does not exist. warning:
// probably a mistake. info: worth knowing, nothing wrong.
enum class CheckLevel { Error, Warning, Info };

struct CheckFinding {
    CheckLevel level;
    QString id;         // "scale-zero-span"
    QString item;       // as its editor names it: "Канал-3", "Точка-7", "Реле K-2"
    QString message;    // what is wrong, after "ITEM: "
    QStringList fields; // the fields read, as vkmtool show names them: "ScaleInMax[2]"

    // "Канал-3: коды АЦП ..."
    QString text() const { return item + QStringLiteral(": ") + message; }
};

// Every finding, errors first, then warnings, then info; within a level in
// the order of the rules. An erased controller's settings give the one
// finding "erased-image" and nothing else.
QList<CheckFinding> checkSettings(const SettingsRecord& r);

struct CheckCounts {
    int errors = 0;
    int warnings = 0;
    int infos = 0;
};
CheckCounts countFindings(const QList<CheckFinding>& findings);

// "error", "warning", "info"
QString levelName(CheckLevel level);
// "ошибка", "предупреждение", "сведения" (the check dialog's column)
QString levelText(CheckLevel level);
// "1 ошибка", "2 ошибки", "5 ошибок"
QString errorsText(int n);
// "1 предупреждение", "3 предупреждения", "7 предупреждений"
QString warningsText(int n);
// "Проверка: 2 ошибки, 3 предупреждения"; "Замечаний нет"
QString countsText(const CheckCounts& c);

} // namespace vkm
