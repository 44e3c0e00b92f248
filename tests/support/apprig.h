#pragma once
// The main window against vkm-sim, for the suites that drive the whole
// application: the simulator, the link session on a vkm.ini, the window
// shown, and scripted boxes. A suite derives from it beside QObject and
// writes its own vkm.ini (what the ini holds is the suite's business):
//
//     class TestX : public QObject, private AppRig { ... };
//     sim = std::make_unique<SimFixture>();
//     QVERIFY(sim->start({"--eeprom", file}));
//     writeIni(...);  // COM1=sim->ptyPath()
//     QVERIFY(showWindow(ini) && link->port.isOpen());
//     ...
//     cleanup(): VKM_VERIFY_NO_UNEXPECTED_BOX(prompts); closeAll();

#include "app/sdimain.h"
#include "link/session.h"
#include "scriptedprompter.h"
#include "simfixture.h"

#include <QString>
#include <QTest>

#include <memory>

namespace vkm {

struct AppRig {
    std::unique_ptr<SimFixture> sim;
    std::unique_ptr<LinkSession> link;
    std::unique_ptr<TSDIAppForm> form;
    ScriptedPrompter prompts;

    // A session on `ini` and the main window over it, shown; false when the
    // window was not exposed.
    bool showWindow(const QString& ini)
    {
        link = std::make_unique<LinkSession>(ini);
        form = std::make_unique<TSDIAppForm>(*link, prompts);
        form->show();
        return QTest::qWaitForWindowExposed(form.get());
    }
    // The window and its session gone, the simulator left running.
    void closeWindow()
    {
        form.reset();
        link.reset();
    }
    // The window, its session and the simulator gone.
    void closeAll()
    {
        closeWindow();
        sim.reset();
    }
};

} // namespace vkm
