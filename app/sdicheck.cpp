// The main window's part of the settings check: the status bar's counts, the
// check dialog, the log after a read or an open and the question before a
// write.

#include "app/sdimain.h"

#include "app/checkdialog.h"
#include "app/writecontroller.h"
#include "core/check.h"
#include "core/state.h"
#include "link/infolog.h"
#include "link/protocol.h"

namespace vkm {
namespace {

// How many findings the information log names after a read or before a write.
constexpr int kLoggedFindings = 5;

// One log line per finding: the level name, the finding's id and its text.
QString logLine(const CheckFinding& f)
{
    return QStringLiteral("check: %1 %2 %3").arg(levelName(f.level), f.id, f.text());
}

} // namespace

void TSDIAppForm::recheck()
{
    // Only the status bar changes; nothing is logged.
    CheckStatus->showCounts(countFindings(checkSettings(Settings)));
}

void TSDIAppForm::settingsArrived()
{
    const QList<CheckFinding> findings = checkSettings(Settings);
    const CheckCounts c = countFindings(findings);
    CheckStatus->showCounts(c);
    // Without errors nothing is logged, even when there are warnings.
    if (c.errors == 0)
        return;
    InfoLog& log = ctx_.protocol.log();
    log.add(QStringLiteral("check: the settings have %1 error(s) and %2 warning(s) (Файл → Проверить настройки...)")
                .arg(c.errors)
                .arg(c.warnings));
    // At most the first five findings are logged, of any level, in the order checkSettings
    // returned them.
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
    // listed grows for every warning, including those past the limit, because the post-increment
    // runs whenever the level test passes. With 7 warnings the first 5 are logged and listed ends
    // at 7.
    for (const CheckFinding& f : findings)
        if (f.level == CheckLevel::Warning && listed++ < kLoggedFindings)
            log.add(logLine(f));
    // The rest become one line: 7 warnings give "2 more warning(s)".
    if (listed > kLoggedFindings)
        log.add(QStringLiteral("check: %1 more warning(s)").arg(listed - kLoggedFindings));
    if (c.errors == 0)
        return true;
    const QString question =
        QStringLiteral("В настройках %1. Записать в контроллер всё равно?").arg(errorsText(c.errors));
    // Показать runs showCheck(false): the findings are shown, but choosing one opens no editor.
    const Prompter::Answer answer = prompts_.askShowing(Prompter::Kind::Confirmation, question,
                                                        QStringLiteral("Показать"), [this] { showCheck(false); });
    const bool yes = answer == Prompter::Answer::Yes;
    log.add(QStringLiteral("check: %1 error(s) in the settings; written anyway: %2")
                .arg(c.errors)
                .arg(yes ? QStringLiteral("Да") : QStringLiteral("Нет")));
    // Both answers are logged, so the log tells whether a write with errors went ahead.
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
    // If the dialog reports more than one choice, the last one counts.
    connect(&d, &CheckDialog::itemChosen, this, [&](const QString& field, const QString&) {
        chosen = field;
        picked = true;
    });
    d.exec();
    // The editor opens only after the dialog has closed, and only for the check command itself.
    if (picked && openEditors)
        openEditorAt(chosen);
}

} // namespace vkm
