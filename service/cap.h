#pragma once
// DAC calibration "Регулировка ЦАП": the source and two-point scaling of the
// two analog outputs, with the live source value (Show) or the output driven
// with the minimum or maximum code being edited (SetMin, SetMax).
// For the site: the trend of both readings and the spread of the live one;
// changed points stored by OK or Apply go to `calibrated`.

#include "core/history.h"
#include "core/image.h"
#include "link/readings.h"
#include "ui/livedialog.h"
#include "ui/onlinewrite.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vkm {

struct AppContext;
class DecimalSpinBox;
class TrendView;

enum class DacAdjustMode { Show = 0, SetMin = 1, SetMax = 2 };

// The DAC code the points give for a source value, "%2.2f", without
// clamping; "error" when both points have the same real value.
QString dacCodeText(double value, double minReal, double minCode, double maxReal, double maxCode);

class TFormCAP : public LiveDialog {
    Q_OBJECT
public:
    explicit TFormCAP(AppContext& ctx, QWidget* parent = nullptr);

    // Output 0 or 1; -1 (none chosen) does nothing.
    void LoadCAP(int output);
    void SaveCAP(int output);

    void ComboBox1Change();  // output chosen
    void BtShowClick();
    void BtSetMinClick();
    void BtSetMaxClick();
    void OKBtnClick();
    void ApplyBtnClick();
    void TimerAnalogTimer();

    DacAdjustMode mode() const { return DacAdjustMode_; }
    // The spread of the last readings of the live value (the source in
    // Show, the output's reply otherwise).
    QString spreadText() const;

    // Changed points that OK or Apply stored (none: nothing is recorded).
    std::function<void(const CalibrationRecord&)> calibrated;

    // The three ranges an on-line Apply writes, in order.
    static constexpr ByteRange kApplyRanges[3] = {{image::kChannelUse + 1, image::kInputFilterMs},
                                                  {image::kScaleInMin, image::kInputCorrection},
                                                  {image::kOutputSource, image::kSwitchUse}};
    static_assert(kApplyRanges[2].to >= image::kOutputInputs + 4 * 2 - 1);

protected:
    void opening() override;
    void done(int r) override;

private:
    int output() const;

    AppContext& ctx_;
    DacAdjustMode DacAdjustMode_ = DacAdjustMode::Show;

    QComboBox* ComboBox1;   // output
    QComboBox* ComboBox2;   // source
    QCheckBox* CheckBox1;   // "Использовать"
    DecimalSpinBox* MinReal;
    QSpinBox* MinCode;
    DecimalSpinBox* MaxReal;
    QSpinBox* MaxCode;
    QPushButton* BtSetMin;
    QPushButton* BtSetMax;
    QPushButton* BtShow;
    QLineEdit* EditSource;
    QLineEdit* EditDac;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* ApplyBtn;
    QLabel* Spread;
    TrendView* Trend;

private:
    void store();
    void showSpread();
    SiteOptions options_;
};

} // namespace vkm
