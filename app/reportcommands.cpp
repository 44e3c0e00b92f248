// The main window's report commands: "Отчёт...", "Печать..." and
// "Сохранить данные для поддержки...".

#include "app/historykeeper.h"
#include "app/sdimain.h"
#include "app/supportbundle.h"

#include "core/check.h"
#include "core/files.h"
#include "core/state.h"
#include "core/version.h"
#include "link/session.h"
#include "ui/prompter.h"
#include "ui/report.h"

#include <QDir>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

namespace vkm {

// Gathers what a report shows at the moment of the call: a copy of Settings, the time, the
// version, the port with its baud rate, the origin, and the check's findings. It adds what the
// history folder holds of an earlier image and of calibrations.
ReportInput TSDIAppForm::reportInput(const QString& remark) const
{
    ReportInput in;
    in.settings = Settings;
    in.made = QDateTime::currentDateTime();
    in.version = QLatin1String(kVersionText);
    in.port = QStringLiteral("%1, %2 бит/с").arg(link_.port.label()).arg(link_.port.baud());
    in.origin = history_->origin;
    in.remark = remark;
    in.findings = checkSettings(Settings);
    findPreviousImage(in, history_->store.folder());
    findCalibrations(in, history_->store.folder());
    return in;
}

void TSDIAppForm::ReportExecute()
{
    const auto remark = prompts_.inputText(QStringLiteral("Отчёт"), QStringLiteral("Примечание к отчёту:"), {});
    // A cancelled remark box ends the command with nothing written.
    if (!remark)
        return;
    // PDF or HTML may be chosen, with pdf as the default suffix; the proposed name comes from the
    // settings and today's date.
    const auto path = prompts_.saveFileName(QStringLiteral("PDF (*.pdf);;HTML (*.html)"), QStringLiteral("pdf"),
                                            proposedReportName(Settings, QDate::currentDate()));
    if (!path)
        return;
    // The input is built only after both questions were answered, so its time is the moment of
    // saving.
    const auto in = std::make_unique<ReportInput>(reportInput(*remark));
    writeReport(*in, *path);
    prompts_.information(QStringLiteral("Отчёт сохранён: %1").arg(*path));
}

void TSDIAppForm::PrintExecute()
{
    const auto remark = prompts_.inputText(QStringLiteral("Печать"), QStringLiteral("Примечание к отчёту:"), {});
    if (!remark)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // A4 is only the starting page size; the dialog may change it along with the other printer
    // settings.
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto in = std::make_unique<ReportInput>(reportInput(*remark));
    paintReport(*in, printer);
}

void TSDIAppForm::SupportBundleExecute()
{
    // The proposed name carries the current time to the second, so bundles saved in different
    // seconds get different names.
    const QString proposed = QStringLiteral("vkm-support-%1.zip")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const auto path = prompts_.saveFileName(QStringLiteral("Zip (*.zip)"), QStringLiteral("zip"), proposed);
    if (!path)
        return;
    const auto in = std::make_unique<BundleInput>();
    in->settings = Settings;
    // The bundle's report is built without a remark.
    in->reportHtml = reportHtmlFile(reportInput({}));
    in->linkLogPath = link_.linkLog.path();
    in->iniPath = link_.ini.path();
    in->historyFolder = history_->store.folder();
    in->infoLog = link_.log.lines();
    writeSupportBundle(*path, *in);
    prompts_.information(QStringLiteral("Данные для поддержки сохранены: %1").arg(*path));
}

} // namespace vkm
