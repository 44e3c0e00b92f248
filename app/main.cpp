// vkm: the configurator. Start-up creates the link session (vkm.ini, port,
// log, protocol), the main window and every dialog once, then runs the
// event loop until the main window closes. `vkm FILE` opens a settings file
// once the start-up is done; --help and --version need no display.

#include "app/application.h"
#include "app/commandline.h"
#include "app/sdimain.h"
#include "app/termination.h"
#include "link/session.h"
#include "ui/mnemonics.h"
#include "ui/qtprompter.h"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QElapsedTimer started;
    started.start();
    // --help, --version and a missing display end here, before Qt looks
    // for a display (it would abort).
    const vkm::CommandLine line = vkm::parseCommandLine(argc, argv);
    if (line.exitCode)
        return *line.exitCode;
    vkm::VkmApplication app(argc, argv);
    vkm::QtPrompter prompts;
    app.setPrompter(&prompts);

    vkm::LinkSession link(vkm::IniFile::defaultPath(), vkm::LinkLog::defaultPath());
    vkm::TSDIAppForm form(link, prompts);

    // An end asked for before the event loop runs (in the loop of a box the
    // first showing shows, such as the port's error): QCoreApplication::exit()
    // ends the loops that run, and main() ends at once after show() instead
    // of starting a loop that would know nothing of it.
    bool quitting = false;
    const auto quitNow = [&quitting] {
        quitting = true;
        QCoreApplication::exit(0);
    };

    // SIGTERM, SIGINT, SIGHUP: the dialogs close as the user would close
    // them, the exchange in progress ends, then the process exits with 0.
    vkm::TerminationSignals terminating([&form, &quitting](int) {
        quitting = true;
        form.closeOnSignal();
    });

    // VKM_AUTOSTART="STEP;STEP...": the tests' way to drive a running vkm.
    // One step every 300 ms: the text of a button or box in the dialog on
    // top clicks it; otherwise a menu item's text triggers the item.
    const QStringList steps = qEnvironmentVariable("VKM_AUTOSTART").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        QTimer::singleShot(300 * int(i + 1), &form, [&form, step = steps[i]] {
            if (QWidget* top = QApplication::activeModalWidget())
                for (auto* b : top->findChildren<QAbstractButton*>())
                    if (vkm::withoutMnemonic(b->text()) == step) {
                        b->click();
                        return;
                    }
            if (QAction* a = form.actionFor(step))
                a->trigger();
        });
    }

    // VKM_SCREENSHOT=FILE: save a picture of the main window after a moment
    // and quit (the demo script without a display).
    const QString shot = qEnvironmentVariable("VKM_SCREENSHOT");
    if (!shot.isEmpty()) {
        QTimer::singleShot(1500, &app, [&] {
            form.grab().save(shot);
            quitNow();
        });
    }

    // VKM_STARTUP_PROBE=1: print the time to the first shown window and the
    // resident size, then quit (used by the start-up benchmark).
    if (qEnvironmentVariableIntValue("VKM_STARTUP_PROBE") == 1) {
        QTimer::singleShot(0, &app, [&] {
            long rssKb = 0;
            if (FILE* f = std::fopen("/proc/self/statm", "r")) {
                long pages = 0, resident = 0;
                if (std::fscanf(f, "%ld %ld", &pages, &resident) == 2)
                    rssKb = resident * 4;
                std::fclose(f);
            }
            std::printf("startup_ms %lld\nstartup_rss_kb %ld\n", static_cast<long long>(started.elapsed()), rssKb);
            std::fflush(stdout);
            quitNow();
        });
    }
    // The command line's file opens once the start-up is done (after the
    // box of a chosen port that failed, which comes after the window is up).
    if (!line.file.isEmpty())
        form.openAfterStart(line.file);
    form.show();
    if (quitting)
        return 0;
    return app.exec();
}
