/*
 * Builds the program settings dialog. A click on a port number, a speed or a listed device goes
 * through reopen, which closes the port, reloads section Dtrans, applies the choice, saves Dtrans
 * and opens the port again. FormShow runs at each non-spontaneous showing: it relabels the ports,
 * replays remembered RS choices that differ from the groups as clicks, then makes the groups show
 * the port as it is; done calls FormClose, which writes them back. The on-line toggle and the
 * search hold a Busy, which locks the choices and buttons until it ends; while busy_ is set, the
 * port, speed, device and line-button handlers and done return.
 */
#include "app/setup.h"

#include "app/historykeeper.h"
#include "app/writeoptionsbox.h"
#include "app/portdevices.h"
#include "app/siteoptionsbox.h"
#include "core/files.h"
#include "link/dtrans.h"
#include "link/inifile.h"
#include "link/online.h"
#include "link/onlineconnect.h"
#include "link/transfermeter.h"
#include "link/protocol.h"
#include "link/serial.h"
#include "link/serialdevices.h"
#include "link/session.h"
#include "link/speedsearch.h"
#include "ui/buttonrow.h"
#include "ui/guard.h"
#include "ui/scopedflag.h"
#include "ui/placement.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vkm {

TFormSetup::TFormSetup(AppContext& ctx, LinkSession& link, QWidget* parent)
    : QDialog(parent), ctx_(ctx), link_(link)
{
    setObjectName(QStringLiteral("FormSetup"));
    setWindowTitle(QStringLiteral("Настройки программы"));

    auto* rs = new QGroupBox(QStringLiteral("Настройки порта RS232"), this);
    rs->setObjectName(QStringLiteral("GroupBox1"));

    selectComPort = new QGroupBox(QStringLiteral("Номер порта:"), rs);
    selectComPort->setObjectName(QStringLiteral("selectComPort"));
    comGroup = new QButtonGroup(this);
    auto* comLayout = new QVBoxLayout(selectComPort);
    // Nine fixed items; button id i stands for port number i + 1, so checked ids and port numbers
    // differ by one everywhere below.
    for (int i = 0; i < 9; ++i) {
        comItems[i] = new QRadioButton(QStringLiteral("Com%1").arg(i + 1), selectComPort);
        comItems[i]->setObjectName(QStringLiteral("Com%1").arg(i + 1));
        comGroup->addButton(comItems[i], i);
        comLayout->addWidget(comItems[i]);
    }

    Baud = new QGroupBox(QStringLiteral("Скорость:"), rs);
    Baud->setObjectName(QStringLiteral("Baud"));
    baudGroup = new QButtonGroup(this);
    auto* baudLayout = new QVBoxLayout(Baud);
    // Button id i indexes kBauds: id 3, for example, is 19200 bit/s.
    for (int i = 0; i < 7; ++i) {
        baudItems[i] = new QRadioButton(QString::number(kBauds[i]), Baud);
        baudItems[i]->setObjectName(QStringLiteral("Baud%1").arg(kBauds[i]));
        baudGroup->addButton(baudItems[i], i);
        baudLayout->addWidget(baudItems[i]);
    }
    baudLayout->addStretch();

    Devices = new PortDeviceList(rs);

    auto* choices = new QHBoxLayout;
    choices->addWidget(selectComPort, 1);
    choices->addWidget(Baud);
    auto* rsLayout = new QVBoxLayout(rs);
    rsLayout->addLayout(choices);
    rsLayout->addWidget(Devices);

    LinkLogBox = new QCheckBox(QStringLiteral("Журнал обмена на диске"), this);
    LinkLogBox->setObjectName(QStringLiteral("LinkLogBox"));

    BackupBox = new QCheckBox(QStringLiteral("Читать и сохранять настройки контроллера перед записью"), this);
    BackupBox->setObjectName(QStringLiteral("BackupBox"));
    // Hidden until FormShow finds a history to attach it to.
    BackupBox->setVisible(false);

    // The caption follows OnlineMode and is set again in FormShow and after each toggle.
    BitBtn1 = new QPushButton(onlineButtonCaption(OnlineMode), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    FindBtn = new QPushButton(QStringLiteral("Найти контроллер"), this);
    FindBtn->setObjectName(QStringLiteral("FindBtn"));
    FindBtn->setAutoDefault(false);
    FindBtn->setToolTip(QStringLiteral("Перебрать скорости порта, пока контроллер не ответит"));
    StopBtn = new QPushButton(QStringLiteral("Отмена"), this);
    StopBtn->setObjectName(QStringLiteral("StopBtn"));
    StopBtn->setAutoDefault(false);
    StopBtn->setVisible(false);
    LabelEdit1 = new QLabel(this);
    LabelEdit1->setObjectName(QStringLiteral("LabelEdit1"));
    LabelEdit1->setVisible(false);
    pbar = new QProgressBar(this);
    pbar->setObjectName(QStringLiteral("pbar"));
    // A placeholder range; each operation sets its own before the bar is shown: the probe count,
    // the search's speed count, or 1000 for the read.
    pbar->setRange(0, 2048);
    pbar->setTextVisible(false);
    pbar->setVisible(false);
    // keep the dialog's size while the label and bar come and go
    for (QWidget* w : {static_cast<QWidget*>(LabelEdit1), static_cast<QWidget*>(pbar), static_cast<QWidget*>(StopBtn)}) {
        QSizePolicy sp = w->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        w->setSizePolicy(sp);
    }

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    OKBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);

    auto* buttons = buttonRow({OKBtn, CancelBtn});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rs);
    layout->addWidget(LinkLogBox);
    layout->addWidget(BackupBox);
    layout->addWidget(writeOptions = new WriteOptionsBox(this));
    // The site options box gets the ini and the prompter and saves its own values; the dialog
    // keeps no pointer to it.
    layout->addWidget(new SiteOptionsBox(link_.ini, ctx_.prompts, this));
    auto* lineButtons = new QHBoxLayout;
    lineButtons->addWidget(BitBtn1, 1);
    lineButtons->addWidget(FindBtn, 1);
    layout->addLayout(lineButtons);
    layout->addWidget(LabelEdit1);
    auto* progress = new QHBoxLayout;
    progress->addWidget(pbar, 1);
    progress->addWidget(StopBtn);
    layout->addLayout(progress);
    layout->addLayout(buttons);

    // Each handler that reaches the port, the ini or the history runs inside guarded with the
    // dialog's prompter; only the device refresh and Stop do not.
    connect(comGroup, &QButtonGroup::idClicked, this,
            [this](int id) { guarded(ctx_.prompts, [&] { selectComPortClick(id); }); });
    connect(baudGroup, &QButtonGroup::idClicked, this,
            [this](int id) { guarded(ctx_.prompts, [&] { BaudClick(id); }); });
    connect(Devices, &PortDeviceList::deviceChosen, this,
            [this](const QString& name) { guarded(ctx_.prompts, [&] { deviceChosen(name); }); });
    connect(Devices, &PortDeviceList::refreshRequested, this, [this] { refreshDevices(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { guarded(ctx_.prompts, [this] { BitBtn1Click(); }); });
    connect(FindBtn, &QPushButton::clicked, this, [this] { guarded(ctx_.prompts, [this] { FindBtnClick(); }); });
    // Stop only raises the flag; the running operation sees it through its cancelled hook, which
    // pumps events so that this click is delivered during the blocking work.
    connect(StopBtn, &QPushButton::clicked, this, [this] { stopRequested_ = true; });
    // Takes effect at once and is written to vkm.ini at once, like a port click.
    connect(LinkLogBox, &QCheckBox::clicked, this,
            [this](bool on) { guarded(ctx_.prompts, [&] { link_.setLinkLogEnabled(on); }); });
    connect(BackupBox, &QCheckBox::clicked, this, [this](bool on) {
        guarded(ctx_.prompts, [&] {
            // With no history the click changes nothing.
            if (history)
                history->setBackupBeforeWrite(on);
        });
    });
    // OK and Cancel both end in done, so the choices are stored either way and neither closes the
    // dialog while busy.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// checkedId is -1 while no item is checked, which deviceChosen reads as no number chosen.
int TFormSetup::selectComPortIndex() const { return comGroup->checkedId(); }
int TFormSetup::baudIndex() const { return baudGroup->checkedId(); }

namespace {
// Checks the button with id index; an id with no button, such as -1, clears the whole group
// instead.
void check(QButtonGroup* g, int index)
{
    if (QAbstractButton* b = g->button(index)) {
        b->setChecked(true);
        return;
    }
    // no choice: an exclusive group cannot be cleared otherwise
    g->setExclusive(false);
    for (QAbstractButton* b : g->buttons())
        b->setChecked(false);
    // Restored so later clicks again leave exactly one item checked.
    g->setExclusive(true);
}
} // namespace

void TFormSetup::setSelectComPortIndex(int index) { check(comGroup, index); }
void TFormSetup::setBaudIndex(int index) { check(baudGroup, index); }

// Relabels each port item with the device its number maps to: a mapped port 3 shows as Com3
// followed by the device, an unmapped one as plain Com3; then the device list reloads and the
// dialog resizes to the new text.
void TFormSetup::refreshDevices()
{
    SerialLink& port = link_.port;
    for (int i = 0; i < 9; ++i) {
        const QString device = port.deviceFor(i + 1);
        comItems[i]->setText(device.isEmpty() ? QStringLiteral("Com%1").arg(i + 1)
                                              : QStringLiteral("Com%1   %2").arg(i + 1).arg(device));
        comItems[i]->setToolTip(device);
    }
    Devices->refresh(port);
    // The layout is activated before adjustSize so the size hint reflects the new labels.
    layout()->activate();
    adjustSize();
}

void TFormSetup::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Only shows from the program reload the state; a spontaneous show, such as one from the
    // window system, leaves the user's choices as they are.
    if (!e->spontaneous())
        guarded(ctx_.prompts, [this] { FormShow(); });
}

void TFormSetup::FormShow()
{
    refreshDevices();
    BitBtn1->setText(onlineButtonCaption(OnlineMode));
    LinkLogBox->setChecked(link_.linkLog.enabled());
    LinkLogBox->setToolTip(link_.linkLog.path());
    BackupBox->setVisible(history != nullptr);
    if (history)
        BackupBox->setChecked(history->backupBeforeWrite());

    // Section "RS": the remembered choices; one that differs from the
    // group's current choice acts as a click on it.
    IniFile& ini = link_.ini;
    // Reloaded first so that values written by others since the last load are seen.
    ini.load();
    restorePlacement(*this, ini, ini::kRS);
    // When the section is not loadable both remembered values count as absent and nothing is
    // replayed.
    const bool loadable = ini.sectionLoadable(ini::kRS);
    const auto com = loadable ? ini.intValue(ini::kRS, ini::kSelectComPort) : std::nullopt;
    // Values outside the nine items are dropped; replaying the click reopens the port on the
    // remembered number.
    if (com && *com >= 0 && *com < 9 && *com != selectComPortIndex()) {
        setSelectComPortIndex(*com);
        selectComPortClick(*com);
    }
    const auto baud = loadable ? ini.intValue(ini::kRS, ini::kBaudItem) : std::nullopt;
    if (baud && *baud >= 0 && *baud < 7 && *baud != baudIndex()) {
        setBaudIndex(*baud);
        BaudClick(*baud);
    }

    // Then the groups show the port as it is (no number while none is chosen).
    SerialLink& port = link_.port;
    // comNumber is one-based while ids are zero-based: port 4 checks id 3; with no port chosen, -1
    // clears the group.
    setSelectComPortIndex(link_.portChosen ? port.comNumber() - 1 : -1);
    // A port speed not in kBauds leaves the speed group as it was.
    for (int i = 0; i < 7; ++i)
        if (kBauds[i] == port.baud())
            setBaudIndex(i);
}

void TFormSetup::FormClose()
{
    IniFile& ini = link_.ini;
    ini.load(); // keep what others wrote since (section "Dtrans")
    // -1 is stored when nothing is checked; the next FormShow ignores it through its range check.
    ini.setInt(ini::kRS, ini::kSelectComPort, selectComPortIndex());
    ini.setInt(ini::kRS, ini::kBaudItem, baudIndex());
    storePlacement(*this, ini, ini::kRS);
    ini.save();
}

void TFormSetup::done(int r)
{
    // the on-line read owns the line until it has ended
    if (busy_)
        return;
    // The choices are stored before the dialog closes, for accept and reject alike.
    guarded(ctx_.prompts, [this] { FormClose(); });
    QDialog::done(r);
}

// The common path of every port change: the port closes before Dtrans is reloaded, the choice is
// applied to the fresh values, and Dtrans is saved before the port reopens, so a failed open is
// shown as an error with the choice already saved.
void TFormSetup::reopen(const std::function<void()>& choose)
{
    link_.closePort();
    try {
        link_.loadDtrans();
    } catch (const FileError&) {
        // The values are loaded; the port keys are written with the save below,
        // which reports a failure of the file.
    }
    // choose runs while the port is closed and edits only link_.dtrans or the ini.
    choose();
    link_.markPortChosen();
    link_.saveDtrans();
    QString why;
    if (!link_.openPort(&why))
        ctx_.prompts.error(why);
}

void TFormSetup::lockPort(bool locked)
{
    // While the on-line read runs, the port it reads from stays the port:
    // nothing that changes the port, its speed or the address can be used.
    selectComPort->setEnabled(!locked);
    Baud->setEnabled(!locked);
    Devices->setEnabled(!locked);
}

void TFormSetup::selectComPortClick(int index)
{
    // Ids outside 0..8 are refused, keeping dtrans.comNumber within 1..9.
    if (busy_ || index < 0 || index >= 9)
        return;
    reopen([&] {
        // Id 0 becomes port 1, id 8 port 9.
        link_.dtrans.comNumber = index + 1;
    });
}

void TFormSetup::deviceChosen(const QString& name)
{
    if (busy_ || name.isEmpty())
        return;
    // With an item checked its number is used (id 2 gives port 3); otherwise the port's current
    // number, so the device maps to the port in use.
    const int com = selectComPortIndex() >= 0 ? selectComPortIndex() + 1 : link_.port.comNumber();
    // Section "Ports" maps the port number to the device; the port opens
    // as a click on the number opens it.
    reopen([&] {
        link_.ini.setValue(ini::kPorts, ini::portKey(com), name);
        link_.dtrans.comNumber = com;
    });
    // Checked without a click: reopen has already opened the port on com.
    setSelectComPortIndex(com - 1);
    // Relabels the items so the new mapping shows beside its number.
    refreshDevices();
}

void TFormSetup::BaudClick(int index)
{
    // Ids outside 0..6 would index past kBauds and are refused.
    if (busy_ || index < 0 || index >= 7)
        return;
    reopen([&] {
        // Id 6, for example, sets 115200 bit/s.
        link_.dtrans.baud = kBauds[index];
    });
}

// What the constructor disables, the flag's ending re-enables and hides again, so the dialog is
// freed on any return path of the operation.
TFormSetup::Busy::Busy(TFormSetup* d, bool cancellable)
    : flag(d->busy_, [d] {
          d->lockPort(false);
          for (QPushButton* b : {d->BitBtn1, d->FindBtn, d->OKBtn, d->CancelBtn})
              b->setEnabled(true);
          d->StopBtn->setVisible(false);
          d->LabelEdit1->setVisible(false);
          d->pbar->setVisible(false);
      })
{
    // A stale Stop from an earlier operation must not cancel this one.
    d->stopRequested_ = false;
    d->lockPort(true);
    for (QPushButton* b : {d->BitBtn1, d->FindBtn, d->OKBtn, d->CancelBtn})
        b->setEnabled(false);
    // Stop appears at the start only when the caller allows cancelling.
    d->StopBtn->setVisible(cancellable);
}

void TFormSetup::showOnlineState() { BitBtn1->setText(onlineButtonCaption(OnlineMode)); }

void TFormSetup::FindBtnClick()
{
    if (busy_)
        return;
    // The search is always cancellable.
    Busy busy(this, true);
    LabelEdit1->setText(QStringLiteral("Поиск контроллера..."));
    LabelEdit1->setVisible(true);
    pbar->setVisible(true);
    SpeedSearchHooks hooks;
    // place is one-based: trying speed 2 of 7 shows 2 of 7 with the bar at 1; events are pumped so
    // the label repaints during the blocking search.
    hooks.trying = [this](int baud, int place, int count) {
        LabelEdit1->setText(QStringLiteral("Поиск контроллера: %1 бит/с (%2 из %3)").arg(baud).arg(place).arg(count));
        pbar->setRange(0, count);
        pbar->setValue(place - 1);
        QApplication::processEvents();
    };
    // Polled by the search; pumping events here is what lets the Stop click set stopRequested_.
    hooks.cancelled = [this] {
        QApplication::processEvents();
        return stopRequested_;
    };
    const SpeedSearchResult r = link_.findController(hooks);
    // The speed group is resynchronised with the port's speed before any return, a cancel
    // included.
    for (int i = 0; i < 7; ++i)
        if (kBauds[i] == link_.port.baud())
            setBaudIndex(i);
    // A cancelled search shows no box.
    if (r.cancelled)
        return;
    // A zero baud in the result means no speed answered.
    if (r.baud != 0)
        ctx_.prompts.information(QStringLiteral("Контроллер найден: %1 отвечает на %2 бит/с. "
                                                "Порт переключён на эту скорость.")
                                     .arg(link_.port.label())
                                     .arg(r.baud));
    else
        ctx_.prompts.error(QStringLiteral("Контроллер не найден: %1 не отвечает ни на одной скорости. "
                                          "Проверьте кабель и номер порта.")
                               .arg(link_.port.label()));
}

void TFormSetup::BitBtn1Click()
{
    if (busy_)
        return;
    // Stop is offered at the start only while off-line, that is for the probes of going on-line;
    // showProgress shows it again for the read.
    Busy busy(this, !OnlineMode);
    // Planned once here, started when the read's progress is shown, and advanced at each step.
    TransferMeter meter(link_.port.baud());
    meter.plan(256, 0, 0, 0);

    LabelEdit1->clear();
    OnlineHooks hooks;
    // probe is one-based: probe 1 of kOnlineProbes shows the bar empty.
    hooks.probing = [this](int probe) {
        LabelEdit1->setText(QStringLiteral("Проверка связи: проба %1 из %2").arg(probe).arg(kOnlineProbes));
        LabelEdit1->setVisible(true);
        pbar->setRange(0, kOnlineProbes);
        pbar->setValue(probe - 1);
        pbar->setVisible(true);
    };
    hooks.cancelled = [this] {
        QApplication::processEvents();
        return stopRequested_;
    };
    hooks.information = [this](const QString& t) { ctx_.prompts.information(t); };
    hooks.error = [this](const QString& t) { ctx_.prompts.error(t); };
    hooks.label = [this](const QString& t) { LabelEdit1->setText(t); };
    // Switches from the probe bar to a 0..1000 bar, resets it and restarts the meter's clock; on
    // false it hides the label, bar and Stop.
    hooks.showProgress = [this, &meter](bool on) {
        LabelEdit1->setVisible(on);
        pbar->setVisible(on);
        StopBtn->setVisible(on);
        pbar->setRange(0, 1000);
        pbar->setValue(0);
        pbar->setTextVisible(false);
        meter.start();
    };
    // one bar with the blocks read and the time left; "Отмена" stops the
    // read between two blocks as it stops the probes
    hooks.stepDone = [this, &meter](TransferStep s) {
        meter.step(s);
        // The meter's permille scaled to the bar: with the range 1000 and 375 permille the bar
        // stands at 375.
        pbar->setValue(pbar->maximum() * meter.permille() / 1000);
        pbar->setFormat(meter.text());
        pbar->setTextVisible(true);
    };
    hooks.processEvents = [] { QApplication::processEvents(); };
    // Without a history the hook stays empty and the read leaves no entries.
    if (history)
        hooks.settingsRead = [this](const SettingsRecord& replaced, const SettingsRecord& read) {
            // Kept in this order: the settings replaced, then the image read, then the mark that
            // it came from the controller.
            history->replaced(replaced);
            history->read(read);
            history->readFromController();
        };

    // Returns once the toggle has ended, having called the hooks above along the way.
    const OnlineResult r = toggleOnline(ctx_.protocol, hooks);
    BitBtn1->setText(onlineButtonCaption(OnlineMode));
    // The main window's state text changes only for WentOffline, Erased and Received, and only if
    // the callback is set.
    if ((r == OnlineResult::WentOffline || r == OnlineResult::Erased || r == OnlineResult::Received) && onStateText)
        onStateText(onlineStateText(OnlineMode));
    // onlineRead follows only Erased or Received, after the button caption and state text are
    // updated.
    if ((r == OnlineResult::Erased || r == OnlineResult::Received) && onlineRead)
        onlineRead();
}

} // namespace vkm
