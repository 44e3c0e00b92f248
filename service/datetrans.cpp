/*
 * Runs the VKM terminal dialog over a link session. It can read and write single words in a chosen
 * memory space, run a repeating panel-frame exchange, and make two function reads; below these it
 * shows the sent and received frames, the protocol log and traffic statistics. Its field values
 * live in session_.dtrans: loadFields fills the widgets from them on each program-driven show, and
 * done stores them back with storeFields and saves them along with the window placement. Every
 * byte operation goes through byteOperation, which refuses one while another runs and queues those
 * clicked during a panel cycle; BitBtn1Click runs that queue once the cycle ends. Log and traffic
 * changes that arrive while hidden mark the panes dirty, and showEvent redraws them.
 */
#include "service/datetrans.h"

#include "core/files.h"
#include "core/rules.h"
#include "link/infolog.h"
#include "link/linefault.h"
#include "link/protocol.h"
#include "link/session.h"
#include "service/terminaltext.h"
#include "ui/context.h"
#include "ui/fields.h"
#include "ui/numberfield.h"
#include "ui/placement.h"
#include "ui/guard.h"
#include "ui/scopedflag.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>


namespace vkm {

namespace {

// Throws InputError when the text is not a decimal. In panelCycle that leaves the guarded loop, so
// a bad field ends the cycle before its frame goes out.
double decimalField(const QLineEdit* e)
{
    const auto v = parseDecimal(e->text());
    if (!v)
        throw InputError::notAFloat(e->text());
    return *v;
}

} // namespace

TDateTrans::TDateTrans(AppContext& ctx, LinkSession& session, QWidget* parent)
    : QDialog(parent), ctx_(ctx), session_(session)
{
    setObjectName(QStringLiteral("DateTrans"));
    setWindowTitle(QStringLiteral("Настройка ВКМ"));

    PageControl1 = named(new QTabWidget, "PageControl1");
    PageControl1->addTab(buildBytePage(), QStringLiteral("Работа с байтом"));
    PageControl1->addTab(buildPanelPage(), QStringLiteral("Пульт"));
    PageControl1->addTab(buildTestPage(), QStringLiteral("Тест"));

    auto* status = named(new QStatusBar, "StatusBar1");
    status->showMessage(QStringLiteral("Терминальная программа для ВКМ"));
    status->setSizeGripEnabled(false);

    auto* main = new QVBoxLayout(this);
    main->addWidget(PageControl1);
    main->addLayout(buildPanes(), 1);
    main->addLayout(buildStatistics());
    main->addLayout(buildBar());
    main->addWidget(status);
    resize(900, 600);

    // Enter in a field sends nothing: a write or a panel frame goes out
    // only when its own button is clicked.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    // These connections follow the page builders, which create the widgets they refer to.
    connect(SetAdrBtn, &QPushButton::clicked, this, &TDateTrans::SetAdrBtnClick);
    connect(SpeedButton4, &QPushButton::clicked, this, &TDateTrans::SpeedButton4Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TDateTrans::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TDateTrans::BitBtn2Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TDateTrans::BitBtn4Click);
    connect(ByteOut, &QLineEdit::textChanged, this, &TDateTrans::ByteOutChange);
    connect(ByteIn, &QLineEdit::textChanged, this, &TDateTrans::ByteInChange);
    connect(AdrConEdit, &QSpinBox::valueChanged, this, &TDateTrans::AdrConEditChange);
    // Log changes and every exchange reach the dialog even while it is hidden, where they only
    // mark the panes dirty; requestEnded refreshes the counters.
    connect(&session_.log, &InfoLog::changed, this, &TDateTrans::Memo1Change);
    connect(&session_.protocol, &Protocol::exchanged, this, &TDateTrans::trafficChange);
    connect(&session_.protocol, &Protocol::requestEnded, this, [this] { showStatistics(); });
    connect(SaveLogButton, &QPushButton::clicked, this, [this] { guarded(ctx_.prompts, [this] { saveLog(); }); });
    connect(ResetStatsButton, &QPushButton::clicked, this, &TDateTrans::resetStatistics);
    connect(ExitButton, &QPushButton::clicked, this, &TDateTrans::close);

    // Fills the binary field for the default hex text, which was set before the textChanged
    // connection existed; loadFields then puts the session's values over the defaults.
    ByteOutChange();
    loadFields();
}

QWidget* TDateTrans::buildBytePage()
{
    auto* page = named(new QWidget, "TabSheet1");
    auto* write = new QGroupBox(QStringLiteral("Запись"));
    auto* wf = new QFormLayout(write);
    SetAdrBtn = named(new QPushButton(QStringLiteral("Записать")), "SetAdrBtn");
    AdrOut = named(new QLineEdit(QStringLiteral("$1008")), "AdrOut");
    ByteOut = named(new QLineEdit(QStringLiteral("0301")), "ByteOut");
    ByteOutBin = named(new QLineEdit, "ByteOutBin");
    ByteOutBin->setReadOnly(true);
    wf->addRow(SetAdrBtn);
    wf->addRow(QStringLiteral("Адрес"), AdrOut);
    wf->addRow(QStringLiteral("Байт (hex)"), ByteOut);
    wf->addRow(QStringLiteral("Байт (bin)"), ByteOutBin);

    auto* read = new QGroupBox(QStringLiteral("Чтение"));
    auto* rf = new QFormLayout(read);
    SpeedButton4 = named(new QPushButton(QStringLiteral("Прочитать")), "SpeedButton4");
    AdrIn = named(new QLineEdit(QStringLiteral("$1022")), "AdrIn");
    ByteIn = named(new QLineEdit, "ByteIn");
    ByteInBin = named(new QLineEdit, "ByteInBin");
    ByteInBin->setReadOnly(true);
    rf->addRow(SpeedButton4);
    rf->addRow(QStringLiteral("Адрес"), AdrIn);
    rf->addRow(QStringLiteral("Байт (hex)"), ByteIn);
    rf->addRow(QStringLiteral("Байт (bin)"), ByteInBin);

    auto* spaces = named(new QGroupBox(QStringLiteral("Память")), "RadioGroupBox");
    auto* sg = new QGridLayout(spaces);
    RadioGroup1 = new QButtonGroup(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    // The button ids 0 to 4 are the space numbers memorySpace passes to the protocol, in this
    // order.
    const char* names[] = {"Data", "Code", "Memory", "EEPROM", "ACP"};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QRadioButton(QLatin1String(names[i]));
        b->setObjectName(QStringLiteral("Space%1").arg(i));
        RadioGroup1->addButton(b, i);
        // i % 2 is the row and i / 2 the column: Data above Code, Memory above EEPROM, and ACP
        // alone at the top of the third column.
        sg->addWidget(b, i % 2, i / 2); // three columns
    }
    RadioGroup1->button(SpaceMemory)->setChecked(true);

    auto* l = new QGridLayout(page);
    l->addWidget(write, 0, 0);
    l->addWidget(read, 0, 1);
    l->addWidget(spaces, 1, 0, 1, 2);
    return page;
}

QWidget* TDateTrans::buildPanelPage()
{
    auto* page = named(new QWidget, "TabSheet2");
    PanelWeight = named(new QLineEdit(QStringLiteral("0")), "PanelWeight");
    PanelReach = named(new QLineEdit(QStringLiteral("0")), "PanelReach");
    PanelSumWeight = named(new QLineEdit(QStringLiteral("0")), "PanelSumWeight");
    PanelTare = named(new QLineEdit(QStringLiteral("0")), "PanelTare");
    PanelTare->setReadOnly(true); // shows the controller's reply
    // These three are decimals that decimalField reads when each frame is built; the other panel
    // fields are whole numbers read by typedValue.
    for (QLineEdit* e : {PanelWeight, PanelReach, PanelSumWeight})
        watchNumber(e, NumberKind::Decimal);
    PanelMinute = wholeNumber("PanelMinute");
    PanelHour = wholeNumber("PanelHour");
    PanelDay = wholeNumber("PanelDay");
    PanelMonth = wholeNumber("PanelMonth");
    PanelYear = wholeNumber("PanelYear");
    PanelHoursRun = wholeNumber("PanelHoursRun");
    PanelTonsRun = wholeNumber("PanelTonsRun");
    PanelAlarm = wholeNumber("PanelAlarm");
    CheckCycle = named(new QCheckBox(QStringLiteral("Цикл")), "CheckCycle");
    BitBtn1 = named(new QPushButton(QStringLiteral("Start")), "BitBtn1");

    auto* left = new QFormLayout;
    left->addRow(QStringLiteral("Вес"), PanelWeight);
    left->addRow(QStringLiteral("Вылет"), PanelReach);
    left->addRow(QStringLiteral("Сумм вес"), PanelSumWeight);
    left->addRow(QStringLiteral("Тара"), PanelTare);
    left->addRow(QStringLiteral("Наработка Ч"), PanelHoursRun);
    left->addRow(QStringLiteral("Наработка Т"), PanelTonsRun);
    auto* right = new QFormLayout;
    right->addRow(QStringLiteral("Минута"), PanelMinute);
    right->addRow(QStringLiteral("Час"), PanelHour);
    right->addRow(QStringLiteral("День"), PanelDay);
    right->addRow(QStringLiteral("Месяц"), PanelMonth);
    right->addRow(QStringLiteral("Год"), PanelYear);
    right->addRow(QStringLiteral("Авария"), PanelAlarm);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(CheckCycle);
    buttons->addWidget(BitBtn1);
    buttons->addStretch();
    auto* l = new QHBoxLayout(page);
    l->addLayout(left);
    l->addLayout(right);
    l->addLayout(buttons);
    l->setAlignment(left, Qt::AlignTop);
    l->setAlignment(right, Qt::AlignTop);
    return page;
}

QWidget* TDateTrans::buildTestPage()
{
    auto* page = named(new QWidget, "TabSheet3");
    // Both test buttons go through readFunction, reading address 0 in SpaceMathOff or SpaceMathOn.
    BitBtn2 = named(new QPushButton(QStringLiteral("Выкл. матем.")), "BitBtn2");
    BitBtn4 = named(new QPushButton(QStringLiteral("Вкл. матем.")), "BitBtn4");
    auto* row = new QHBoxLayout;
    row->addWidget(BitBtn2);
    row->addWidget(BitBtn4);
    row->addStretch();
    auto* l = new QVBoxLayout(page);
    l->addLayout(row);
    l->addStretch();
    return page;
}

QLayout* TDateTrans::buildPanes()
{
    // "Передача" and "Приём" show the frames of every attempt, one a line,
    // in fixed-width hex; "Информация" the protocol log.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const auto pane = [&](const char* name, bool frames) {
        auto* p = named(new QPlainTextEdit, name);
        p->setReadOnly(true);
        if (frames) {
            p->setFont(fixed);
            p->setLineWrapMode(QPlainTextEdit::NoWrap);
            // This uses the same kTrafficLines cap as the deques in trafficChange, so a redraw by
            // showTraffic and the live appends keep the same number of lines. The log pane has no
            // cap; it follows the log, which empties itself.
            p->setMaximumBlockCount(kTrafficLines);
        }
        return p;
    };
    Memo2 = pane("Memo2", true);
    Memo3 = pane("Memo3", true);
    Memo1 = pane("Memo1", false);
    SaveLogButton = named(new QPushButton(QStringLiteral("Сохранить...")), "SaveLogButton");

    auto* panes = new QGridLayout;
    panes->addWidget(new QLabel(QStringLiteral("Передача")), 0, 0);
    panes->addWidget(new QLabel(QStringLiteral("Приём")), 0, 1);
    panes->addWidget(new QLabel(QStringLiteral("Информация")), 0, 2);
    panes->addWidget(Memo2, 1, 0);
    panes->addWidget(Memo3, 1, 1);
    panes->addWidget(Memo1, 1, 2);
    panes->addWidget(SaveLogButton, 2, 2, Qt::AlignRight);
    // The two frame panes get three parts of the width each, the log pane two.
    panes->setColumnStretch(0, 3);
    panes->setColumnStretch(1, 3);
    panes->setColumnStretch(2, 2);
    return panes;
}

QLayout* TDateTrans::buildStatistics()
{
    TrafficStats = named(new QLabel, "TrafficStats");
    TrafficStats->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ResetStatsButton = named(new QPushButton(QStringLiteral("Сбросить")), "ResetStatsButton");
    auto* row = new QHBoxLayout;
    row->addWidget(TrafficStats, 1);
    row->addWidget(ResetStatsButton);
    // Fills the label once now, while it is still hidden, so it is not empty; after that, a hidden
    // label is refreshed only while its text is empty.
    showStatistics();
    return row;
}

QLayout* TDateTrans::buildBar()
{
    // Range 0 to 1000000, with 10 only until loadFields puts the stored value in.
    TimeWait = numberBox("TimeWait", 0, 1000000);
    TimeWait->setValue(10);
    AdrConEdit = named(new QSpinBox, "AdrConEdit");
    AdrConEdit->setRange(0, 255);
    // The hidden field still carries the link address: AdrConEditChange copies its value to the
    // protocol's LinkAddress.
    AdrConEdit->setValue(1);
    AdrConEdit->setVisible(false); // "Adr:" is never shown
    ExitButton = named(new QPushButton(QStringLiteral("Выход")), "ExitButton");
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("TimeWait")));
    bar->addWidget(TimeWait);
    bar->addWidget(AdrConEdit);
    bar->addStretch();
    bar->addWidget(ExitButton);
    return bar;
}

void TDateTrans::loadFields()
{
    const DtransValues& d = session_.dtrans;
    TimeWait->setValue(d.timeWait);
    AdrOut->setText(d.adrOut);
    AdrIn->setText(d.adrIn);
    ByteIn->setText(d.byteIn);
    ByteOut->setText(d.byteOut);
    AdrConEdit->setValue(d.linkAddress);
    AdrConEditChange(); // also when the value did not change
    // The page is matched by object name (TabSheet1 to TabSheet3); with no match the current tab
    // stays.
    for (int i = 0; i < PageControl1->count(); ++i)
        if (PageControl1->widget(i)->objectName() == d.activePage)
            PageControl1->setCurrentIndex(i);
}

void TDateTrans::storeFields()
{
    DtransValues& d = session_.dtrans;
    d.timeWait = TimeWait->value();
    // Texts are stored trimmed, so spaces around a typed address or byte are not kept.
    d.adrOut = AdrOut->text().trimmed();
    d.adrIn = AdrIn->text().trimmed();
    d.byteIn = ByteIn->text().trimmed();
    d.byteOut = ByteOut->text().trimmed();
    d.linkAddress = AdrConEdit->value();
    d.activePage = PageControl1->currentWidget()->objectName();
}

void TDateTrans::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show, such as the window system restoring the window, keeps the fields as they
    // are; only a show by the program reloads them from the session.
    if (e->spontaneous())
        return;
    guarded(ctx_.prompts, [this] {
        // The fields show the values loaded also when the port keys could not
        // be written back.
        const auto fields = qScopeGuard([this] { loadFields(); });
        session_.loadDtrans();
    });
    restorePlacement(*this, session_.ini, ini::kDtrans);
    // Log and traffic that arrived while hidden are drawn once here rather than line by line.
    if (logDirty_)
        Memo1Change();
    if (trafficDirty_)
        showTraffic();
    showStatistics();
}

void TDateTrans::done(int r)
{
    // The fields reach the session before saveDtrans writes it; the dialog closes even when saving
    // fails, after guarded has reported it.
    storeFields();
    storePlacement(*this, session_.ini, ini::kDtrans);
    guarded(ctx_.prompts, [this] { session_.saveDtrans(); });
    QDialog::done(r);
}

uint8_t TDateTrans::memorySpace() const
{
    // checkedId is -1 when no button is checked; the space then falls back to SpaceMemory, the one
    // checked by default.
    const int id = RadioGroup1->checkedId();
    return static_cast<uint8_t>(id < 0 ? SpaceMemory : id);
}

void TDateTrans::byteOperation(const std::function<void()>& body)
{
    // One thing at a time in the terminal: a click during another byte
    // operation is refused; one during a panel cycle waits for its end.
    if (terminalBusy_)
        return;
    if (panelRunning_) {
        // The queued body is the lambda itself, so it reads the address and value fields when it
        // runs, not when the button was clicked.
        afterPanel_.push_back(body);
        return;
    }
    // The flag stays set while busy lives, through the body's whole run, so a click arriving
    // during a wait inside the protocol call returns at the first test.
    const ScopedFlag busy(terminalBusy_);
    guarded(ctx_.prompts, body);
}

void TDateTrans::SetAdrBtnClick()
{
    byteOperation([this] {
        const uint32_t value = terminalValue(ByteOut->text());
        const uint32_t address = terminalAddress(AdrOut->text());
        // The outcome shows only in the log.
        ctx_.protocol.WriteByte(address, static_cast<uint16_t>(value), memorySpace());
    });
}

void TDateTrans::SpeedButton4Click()
{
    byteOperation([this] {
        const uint32_t address = terminalAddress(AdrIn->text());
        uint16_t word = 0;
        // ReadWord returns true on failure. Setting ByteIn also refreshes ByteInBin through
        // ByteInChange.
        const bool failed = ctx_.protocol.ReadWord(address, memorySpace(), word);
        ByteIn->setText(failed ? QStringLiteral("Error") : terminalWordText(word));
    });
}

void TDateTrans::readFunction(uint8_t space)
{
    byteOperation([this, space] {
        uint16_t word = 0;
        // Both test reads use address 0; only the space number differs between them.
        const bool failed = ctx_.protocol.ReadWord(0, space, word);
        ByteIn->setText(failed ? QStringLiteral("Error") : terminalWordText(word));
    });
}

void TDateTrans::BitBtn2Click() { readFunction(SpaceMathOff); }
void TDateTrans::BitBtn4Click() { readFunction(SpaceMathOn); }

void TDateTrans::ByteOutChange()
{
    // An empty hex field leaves the binary field showing its last text.
    if (!ByteOut->text().isEmpty())
        ByteOutBin->setText(HexToBinaryText(ByteOut->text()));
}

void TDateTrans::ByteInChange()
{
    ByteInBin->setText(HexToBinaryText(ByteIn->text()));
}

void TDateTrans::AdrConEditChange()
{
    // The spin box range 0 to 255 keeps the value within the byte the cast takes.
    ctx_.protocol.LinkAddress = static_cast<uint8_t>(AdrConEdit->value());
}

void TDateTrans::Memo1Change()
{
    // The log empties itself past 100 lines; the view follows it. While the
    // window is hidden the view is brought up to date when it is shown.
    if (!isVisible()) {
        logDirty_ = true;
        return;
    }
    // The log only grows by one line or empties itself.
    const QStringList& lines = session_.log.lines();
    // Appends only when the pane is current and exactly one line was added: with 5 shown and 6 in
    // the log, the sixth is appended. A log emptied down to 1 line, or any change while dirty,
    // redraws the whole pane, and so does the first fill, when shownLines_ is 0.
    if (!logDirty_ && shownLines_ > 0 && lines.size() == shownLines_ + 1)
        Memo1->appendPlainText(lines.back());
    else
        Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    shownLines_ = int(lines.size());
    logDirty_ = false;
    scrollToEnd(Memo1);
}

void TDateTrans::scrollToEnd(QPlainTextEdit* pane)
{
    QScrollBar* bar = pane->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TDateTrans::trafficChange(const ExchangeRecord& r)
{
    // Kept while hidden too, so that the terminal opened after a failed
    // transfer shows its frames.
    const QString sent = requestLine(r);
    const QString received = replyLine(r);
    // The two deques grow and shrink together, so entry i of each belongs to the same exchange.
    sentLines_.push_back(sent);
    receivedLines_.push_back(received);
    while (sentLines_.size() > size_t(kTrafficLines)) {
        sentLines_.pop_front();
        receivedLines_.pop_front();
    }
    // Once dirty, later lines are not appended either, since the pane would then lack the lines
    // from the hidden time; showTraffic redraws from the deques and clears the flag.
    if (!isVisible() || trafficDirty_) {
        trafficDirty_ = true;
        return;
    }
    Memo2->appendPlainText(sent);
    Memo3->appendPlainText(received);
    scrollToEnd(Memo2);
    scrollToEnd(Memo3);
    showStatistics();
}

void TDateTrans::showTraffic()
{
    const auto joined = [](const std::deque<QString>& lines) {
        QStringList l(lines.begin(), lines.end());
        return l.join(QLatin1Char('\n'));
    };
    Memo2->setPlainText(joined(sentLines_));
    Memo3->setPlainText(joined(receivedLines_));
    scrollToEnd(Memo2);
    scrollToEnd(Memo3);
    trafficDirty_ = false;
}

void TDateTrans::showStatistics()
{
    // While hidden, the label is refreshed only when empty; showEvent brings it up to date.
    if (!TrafficStats || (!isVisible() && !TrafficStats->text().isEmpty()))
        return;
    const TrafficStatistics& s = session_.stats;
    const QLocale l;
    TrafficStats->setText(QStringLiteral("Запросов: %1   неудачных попыток: %2   неудачных запросов: %3   "
                                         "время ответа: среднее %4 мс, наибольшее %5 мс")
                              .arg(s.requests())
                              .arg(s.failedAttempts())
                              .arg(s.failedRequests())
                              .arg(l.toString(s.meanReplyMs(), 'f', 1))
                              .arg(s.longestReplyMs()));
}

void TDateTrans::resetStatistics()
{
    // Only the session counters are reset; the panes keep their lines.
    session_.stats.reset();
    showStatistics();
}

void TDateTrans::saveLog()
{
    const auto name = ctx_.prompts.saveFileName(QStringLiteral("Text Files (*.txt);;All Files (*)"),
                                                QStringLiteral("txt"), QStringLiteral("vkm-log.txt"));
    // Cancelling the file prompt writes nothing.
    if (!name)
        return;
    QString text = Memo1->toPlainText();
    // A final newline is added only when there is text, so an empty log writes an empty file.
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    writeFileAtomically(*name, text.toUtf8());
}

PanelValues TDateTrans::panelValues() const
{
    // Every field is read for each frame; a decimal field that fails to parse throws before
    // anything is sent.
    PanelValues v;
    v.weight = decimalField(PanelWeight);
    v.reach = decimalField(PanelReach);
    v.sumWeight = decimalField(PanelSumWeight);
    v.minute = typedValue(PanelMinute);
    v.hour = typedValue(PanelHour);
    v.day = typedValue(PanelDay);
    v.month = typedValue(PanelMonth);
    v.year = typedValue(PanelYear);
    v.hoursRun = typedValue(PanelHoursRun);
    v.tonsRun = typedValue(PanelTonsRun);
    v.alarm = typedValue(PanelAlarm);
    return v;
}

void TDateTrans::BitBtn1Click()
{
    // One cycle at a time: a second "Start" while it runs starts nothing.
    if (panelRunning_)
        return;
    {
        // panelRunning_ is set only while panelCycle runs, and during that time byteOperation
        // queues into afterPanel_.
        const ScopedFlag running(panelRunning_);
        panelCycle();
    }
    // The byte buttons clicked during the cycle, in order; a terminal closed
    // meanwhile sends nothing more.
    if (!isVisible())
        afterPanel_.clear();
    // If panelRunning_ is set again while an operation runs, draining stops and the rest stay
    // queued for that cycle's own drain. Each operation is moved out and popped before it runs, so
    // any queued meanwhile go to the back.
    while (!afterPanel_.empty() && !panelRunning_) {
        const std::function<void()> op = std::move(afterPanel_.front());
        afterPanel_.pop_front();
        // byteOperation still refuses the operation when terminalBusy_ is set.
        byteOperation(op);
    }
}

void TDateTrans::panelCycle()
{
    // Each pass sends the panel frame to the panel address and holds the
    // line across its attempts; "Adr:" and LinkAddress stay as they are, so
    // whatever runs during the pause (another dialog's requests) goes to the
    // controller.
    guarded(ctx_.prompts, [this] {
        // Do-while: one frame goes out even with "Цикл" unchecked.
        do {
            // The fields are read on every pass, so edits made during the pause reach the next
            // frame.
            const PanelFrame frame = panelFrameBytes(panelValues());
            const PanelOutcome out = exchangePanel(ctx_.protocol, frame);
            if (out.refused()) // another request has the line: no reply to show
                session_.log.add(QStringLiteral("panel: %1, frame not sent").arg(faultText({LineFault::LineBusy})));
            else
                PanelTare->setText(formatFixed2(out.tare / 100.0));
            // A local event loop waits kPanelPauseMs while the window and other dialogs stay
            // responsive; byte buttons clicked meanwhile are queued by byteOperation.
            QEventLoop pause;
            QTimer::singleShot(kPanelPauseMs, &pause, &QEventLoop::quit);
            pause.exec();
            // The fields are read again on the next pass. A terminal hidden
            // meanwhile ends its cycle here, so nothing hidden keeps sending
            // to the panel address.
        } while (CheckCycle->isChecked() && isVisible());
    });
}

} // namespace vkm
