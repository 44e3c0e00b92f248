#pragma once
// The service terminal "Настройка ВКМ": single word reads and byte writes in
// any memory space, the remote panel frame once or in a cycle, the
// controller's calculations off and on, the information log of every
// exchange, the frames of the line in hex and its statistics. Created once
// at start-up; hiding it keeps the link usable.

#include "link/panel.h"

#include <QDialog>

#include <deque>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace vkm {

struct AppContext;
class LinkSession;
struct ExchangeRecord;

class TDateTrans : public QDialog {
    Q_OBJECT
public:
    TDateTrans(AppContext& ctx, LinkSession& session, QWidget* parent = nullptr);

    // The fields from the session's "Dtrans" values and back. Showing the
    // window reads the section first; closing it stores and writes it.
    void loadFields();
    void storeFields();

    // Handlers, public for the menu and for tests.
    void SetAdrBtnClick();   // "Записать"
    void SpeedButton4Click(); // "Прочитать"
    void BitBtn1Click();     // "Start": the panel pass, repeated while "Цикл" is checked
    void BitBtn2Click();     // "Выкл. матем."
    void BitBtn4Click();     // "Вкл. матем."
    void ByteOutChange();
    void ByteInChange();
    void AdrConEditChange();
    void Memo1Change();

    bool TerminalBusy() const { return terminalBusy_; }
    bool panelRunning() const { return panelRunning_; }
    // The panel fields as they stand; throws on a text that is not a number.
    PanelValues panelValues() const;

    static constexpr int kPanelPauseMs = 5 * 55;
    // Frames kept in "Передача" and "Приём", each.
    static constexpr int kTrafficLines = 500;

    // "Сохранить...": the lines of "Информация" to a text file. Throws FileError.
    void saveLog();
    // "Сбросить": the statistics of the line start again.
    void resetStatistics();

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    QWidget* buildBytePage();
    QWidget* buildPanelPage();
    QWidget* buildTestPage();
    QLayout* buildPanes();
    QLayout* buildStatistics();
    QLayout* buildBar();

    void trafficChange(const ExchangeRecord& r);
    void showTraffic();
    void showStatistics();
    static void scrollToEnd(QPlainTextEdit* pane);

    // Runs one of the four byte-level operations under TerminalBusy; during
    // a panel cycle it waits for the cycle's end.
    void byteOperation(const std::function<void()>& body);
    void panelCycle();
    void readFunction(uint8_t space);
    uint8_t memorySpace() const;

    AppContext& ctx_;
    LinkSession& session_;
    bool terminalBusy_ = false;
    bool panelRunning_ = false;
    std::deque<std::function<void()>> afterPanel_; // byte operations waiting for the panel cycle
    bool logDirty_ = true;
    int shownLines_ = 0;   // log lines in the "Информация" pane
    std::deque<QString> sentLines_;     // "Передача", newest last
    std::deque<QString> receivedLines_; // "Приём", newest last
    bool trafficDirty_ = false;         // the panes lag behind while hidden

    QTabWidget* PageControl1;
    QLineEdit* AdrOut;
    QLineEdit* ByteOut;
    QLineEdit* ByteOutBin;
    QLineEdit* AdrIn;
    QLineEdit* ByteIn;
    QLineEdit* ByteInBin;
    QButtonGroup* RadioGroup1;
    QPushButton* SetAdrBtn;
    QPushButton* SpeedButton4;

    QLineEdit* PanelWeight;
    QLineEdit* PanelReach;
    QLineEdit* PanelSumWeight;
    QLineEdit* PanelTare;
    QSpinBox* PanelMinute;
    QSpinBox* PanelHour;
    QSpinBox* PanelDay;
    QSpinBox* PanelMonth;
    QSpinBox* PanelYear;
    QSpinBox* PanelHoursRun;
    QSpinBox* PanelTonsRun;
    QSpinBox* PanelAlarm;
    QCheckBox* CheckCycle;
    QPushButton* BitBtn1;

    QPushButton* BitBtn2;
    QPushButton* BitBtn4;

    QPlainTextEdit* Memo2; // "Передача"
    QPlainTextEdit* Memo3; // "Приём"
    QPlainTextEdit* Memo1; // "Информация"
    QPushButton* SaveLogButton;
    QLabel* TrafficStats = nullptr;
    QPushButton* ResetStatsButton;
    QSpinBox* TimeWait;
    QSpinBox* AdrConEdit;
    QPushButton* ExitButton;
};

} // namespace vkm
