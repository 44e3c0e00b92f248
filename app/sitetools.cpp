/*
 * Wires the site dialogs into the main window: both calibration dialogs report to the history
 * through one shared callback, and the channel test's mathStopped signal shows or hides a red
 * permanent status bar label.
 */
#include "app/sitetools.h"

#include "app/historykeeper.h"
#include "app/sdimain.h"
#include "core/state.h"
#include "service/acp.h"
#include "service/cap.h"
#include "service/testall.h"

#include <QLabel>
#include <QStatusBar>

namespace vkm {

void connectSiteTools(TSDIAppForm& window)
{
    Dialogs& d = window.dialogs();
    HistoryKeeper& history = window.history();
    // The history is owned by the window, so the captured reference lives as long as the window.
    const auto record = [&history](const CalibrationRecord& c) { history.calibration(Settings, c); };
    d.FormACP->calibrated = record;
    d.FormCAP->calibrated = record;

    auto* banner = new QLabel(TFormTestAll::stoppedText(), &window);
    banner->setObjectName(QStringLiteral("MathStopped"));
    banner->setStyleSheet(QStringLiteral("QLabel { color: white; background: #c00000; font-weight: bold; padding: 0 4px; }"));
    // Hidden until the channel test first signals.
    banner->setVisible(false);
    window.statusBar()->addPermanentWidget(banner);
    QObject::connect(d.FormTestAll, &TFormTestAll::mathStopped, banner, &QLabel::setVisible);
}

} // namespace vkm
