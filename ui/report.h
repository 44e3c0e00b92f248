#pragma once
// The service report: one document in Russian of what the settings hold,
// what the check finds in them, what changed since the crane's previous
// image in the history and when its channels were calibrated. Built as HTML
// for Qt's own text layout and written as a PDF (A4, the header line and page
// numbers on every page, tables that break across pages with their heading
// row repeated), as a standalone HTML file, or onto a printer.

#include "core/check.h"
#include "core/settings.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

class QPagedPaintDevice;
class QTextDocument;

namespace vkm {

struct ReportCalibration {
    QDateTime time;
    QString text; // the record as written beside the history entry
};

struct ReportInput {
    SettingsRecord settings{};
    QDateTime made;
    QString version;
    QString port;   // "COM1 (/dev/ttyUSB0), 9600 бит/с"; empty: none
    QString origin; // where the settings come from, one line
    QString remark;
    QList<CheckFinding> findings; // the settings check's
    bool havePrevious = false;
    SettingsRecord previous{};
    QString previousText; // which entry: its time and kind
    QList<ReportCalibration> calibrations;
};

// The SHA-256 of the 2048-byte image the settings pack to, in hexadecimal.
QString imageSha256(const SettingsRecord& r);

// The document. Curve charts are referenced as "curve-N.png" (N = 1..8);
// reportDocument() registers them, reportHtmlFile() embeds them.
QString reportHtml(const ReportInput& in);
// A small chart of curve `c` (0..7): its points joined, axes, no text.
QImage curveChart(const SettingsRecord& r, int c);
// The document laid out for `device` (fonts with Cyrillic, charts loaded).
void fillReportDocument(QTextDocument& doc, const ReportInput& in);
// The standalone HTML file, the charts as data: URLs, UTF-8.
QByteArray reportHtmlFile(const ReportInput& in);
// Paints the document page by page with the header line above and the
// page number below each page.
void paintReport(const ReportInput& in, QPagedPaintDevice& device);
// Writes the PDF or the HTML (by the extension of `path`, ".html"/".htm"
// for HTML) atomically; throws FileError.
void writeReport(const ReportInput& in, const QString& path);
// The proposed file name: "<serial>-<yyyyMMdd>.pdf" (serial made safe for
// a file name; "report" when empty).
QString proposedReportName(const SettingsRecord& r, const QDate& day);

// The crane's previous image in the history: the newest entry read from or
// written to a controller with the same serial, skipping the newest entries
// that hold exactly these settings. Fills havePrevious, previous and
// previousText.
void findPreviousImage(ReportInput& in, const QString& historyFolder = {});
// The calibration records of the crane (the same serial) in the history,
// oldest first, into `calibrations`.
void findCalibrations(ReportInput& in, const QString& historyFolder = {});

} // namespace vkm
