// The main window's part of the settings check: the status bar's counts, the
// check dialog, the log after a read or an open and the question before a
// write.

#include "app/sdimain.h"

#include "app/checkdialog.h"
#include "app/writecontroller.h"
#include "core/check.h"
#include "core/state.h"
#include "editors/analogmodule.h"
#include "editors/charactermodule.h"
#include "editors/curves.h"
#include "editors/display.h"
#include "editors/formula.h"
#include "editors/relay.h"
#include "editors/strings.h"
#include "editors/switchpoint.h"
#include "editors/switsh.h"
#include "link/infolog.h"
#include "link/protocol.h"
#include "service/acp.h"
#include "service/cap.h"

#include <QRegularExpression>

namespace vkm {
namespace {

// How many findings the information log names after a read or before a write.
constexpr int kLoggedFindings = 5;

QString logLine(const CheckFinding& f)
{
    return QStringLiteral("check: %1 %2 %3").arg(levelName(f.level), f.id, f.text());
}

} // namespace

void TSDIAppForm::recheck()
{
    CheckStatus->showCounts(countFindings(checkSettings(Settings)));
}

void TSDIAppForm::settingsArrived()
{
    const QList<CheckFinding> findings = checkSettings(Settings);
    const CheckCounts c = countFindings(findings);
    CheckStatus->showCounts(c);
    if (c.errors == 0)
        return;
    InfoLog& log = ctx_.protocol.log();
    log.add(QStringLiteral("check: the settings have %1 error(s) and %2 warning(s) (Файл → Проверить настройки...)")
                .arg(c.errors)
                .arg(c.warnings));
    for (qsizetype i = 0; i < findings.size() && i < kLoggedFindings; ++i)
        log.add(logLine(findings[i]));
}

bool TSDIAppForm::confirmWrite()
{
    const QList<CheckFinding> findings = checkSettings(Settings);
    const CheckCounts c = countFindings(findings);
    CheckStatus->showCounts(c);
    InfoLog& log = ctx_.protocol.log();
    // Warnings never stop a write; they are listed.
    int listed = 0;
    for (const CheckFinding& f : findings)
        if (f.level == CheckLevel::Warning && listed++ < kLoggedFindings)
            log.add(logLine(f));
    if (listed > kLoggedFindings)
        log.add(QStringLiteral("check: %1 more warning(s)").arg(listed - kLoggedFindings));
    if (c.errors == 0)
        return true;
    const QString question =
        QStringLiteral("В настройках %1. Записать в контроллер всё равно?").arg(errorsText(c.errors));
    const Prompter::Answer answer = prompts_.askShowing(Prompter::Kind::Confirmation, question,
                                                        QStringLiteral("Показать"), [this] { showCheck(false); });
    const bool yes = answer == Prompter::Answer::Yes;
    log.add(QStringLiteral("check: %1 error(s) in the settings; written anyway: %2")
                .arg(c.errors)
                .arg(yes ? QStringLiteral("Да") : QStringLiteral("Нет")));
    if (!yes)
        log.add(QStringLiteral("write: not begun, the settings have errors"));
    return yes;
}

void TSDIAppForm::CheckSettingsExecute()
{
    showCheck(true);
}

void TSDIAppForm::showCheck(bool openEditors)
{
    CheckDialog d(checkSettings(Settings), this);
    QString chosen;
    bool picked = false;
    connect(&d, &CheckDialog::itemChosen, this, [&](const QString& field, const QString&) {
        chosen = field;
        picked = true;
    });
    d.exec();
    if (picked && openEditors)
        openEditorFor(chosen);
}

void TSDIAppForm::openEditorFor(const QString& field)
{
    static const QRegularExpression shape(QStringLiteral("^([A-Za-z]+)(?:\\[(\\d+)\\])?"));
    const QRegularExpressionMatch m = shape.match(field);
    if (!m.hasMatch())
        return;
    const QString name = m.captured(1);
    const int slot = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    const Dialogs& d = *dialogs_;
    QDialog* editor = nullptr;
    const auto starts = [&](const char* prefix) { return name.startsWith(QLatin1String(prefix)); };
    if (starts("Scale"))
        editor = slot < 8 ? static_cast<QDialog*>(d.FormACP) : d.FormCAP;
    else if (starts("Channel") || starts("Input"))
        editor = slot < 8 ? static_cast<QDialog*>(d.FormAnalogModule) : d.FormCAP;
    else if (starts("Output"))
        editor = d.FormCAP;
    else if (starts("Curve"))
        editor = d.FormCurves;
    else if (starts("Formula"))
        editor = d.FormFormula;
    else if (starts("Display"))
        editor = d.FormDisplay;
    else if (starts("Point"))
        editor = d.FormSwitchPoint;
    else if (starts("Switch"))
        editor = d.FormSwitsh;
    else if (starts("Relay"))
        editor = d.FormRelay;
    else if (starts("Characteristic"))
        editor = d.FormCharacterModule;
    else if (starts("Crane") || starts("Recorder"))
        editor = d.FormStrings;
    showDialog(editor);
}

} // namespace vkm
