#pragma once
// The channel test "Тест": with the test switched on the controller's
// calculations are off, and every round sets the sixteen relays and both
// analog outputs from the screen and shows the inputs, the digital inputs
// and the calculation time. Closing switches the calculations on again.
//
// While the calculations are off (from the first MathOff to the closing
// MathOn) a red banner says that the crane's protection does not work, and
// mathStopped() tells the main window. The test ends by itself as a close
// ends it after a time without any user action in the dialog (the site
// option, 5 minutes by default; 0 never) and when the port closes; the
// dialog then says why.

#include "ui/livedialog.h"

#include <QString>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QLabel;
class QTimer;

namespace vkm {

struct AppContext;
class TrendView;

// Bit i set for each checked box i.
uint16_t relayMask(const std::array<bool, 8>& relays);

class TFormTestAll : public LiveDialog {
    Q_OBJECT
public:
    explicit TFormTestAll(AppContext& ctx, QWidget* parent = nullptr);

    void CheckBox1Click();   // "Использовать", set or cleared
    void TimerAnalogTimer(); // one round of fourteen requests

    // The banner's text while the calculations are off.
    static QString stoppedText();
    // True from the first MathOff to a closing MathOn that was answered.
    bool calculationsStopped() const { return stopped_; }
    // Ends the test as a close does (the running request finishes, then
    // MathOn with its retries) and keeps the dialog open with `why`.
    void endTest(const QString& why);
    // The time without a user action after which the test ends (0: never);
    // read from the site options at each opening.
    void setIdleLimitMs(int ms);
    int idleLimitMs() const { return idleLimitMs_; }

signals:
    // The calculations were stopped (true) or switched on again (false).
    void mathStopped(bool stopped);

protected:
    void opening() override;
    void closing() override {}  // the test ends with done()
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // MathOff or MathOn; when it fails, three more without looking.
    void mathSwitch(bool on);
    void setStopped(bool stopped);
    void userActed();

    AppContext& ctx_;
    std::array<QCheckBox*, 16> Relay{};
    QSpinBox* Dac1;
    QSpinBox* Dac2;
    QCheckBox* CheckBox1;
    std::array<QLineEdit*, 8> Channel{};
    std::array<QCheckBox*, 16> Input{};
    QLineEdit* CalcTime;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QLabel* Banner;    // red while the calculations are off; why the test ended
    TrendView* Trend;  // the eight inputs against time
    QTimer* idle_;     // the time without a user action
    int idleLimitMs_ = 0;
    bool stopped_ = false;
    QString endReason_;       // why the test ended by itself ("" after a click)
    bool mathOnOwed_ = false; // a closing MathOn went unanswered: sent again when the port is back
};

} // namespace vkm
