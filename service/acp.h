#pragma once
// "Регулировка АЦП": the two-point scaling of each analog input, with the
// channel's live ADC code and the real value that code gives under the points
// as they stand in the editors.
//
// For the site: the trend of the code and the value; beside each point row
// "Взять" puts the mean of the last N codes (the site options) into the
// row's code, asking first when they are not stable; the spread of those
// readings and, for the rows taken, the residual of their means under the
// edited points. Changed points stored by OK or Apply go to `calibrated`
// (the history's calibration record).

#include "core/history.h"
#include "core/image.h"
#include "link/readings.h"
#include "ui/livedialog.h"
#include "ui/numberfield.h"

#include <QDoubleSpinBox>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vkm {

struct AppContext;
class TrendView;

// The real value of an ADC code on the line through (inMin, outMin) and
// (inMax, outMax), extrapolated beyond the points; nullopt when the two ADC
// codes are equal.
std::optional<double> calibratedValue(int code, int inMin, double outMin, int inMax, double outMax);

// A decimal field for real values: shows two decimals, or more when the
// value typed has more, so that 0.125 is stored as typed and rounded once,
// half-even, when it is saved x100.
class DecimalSpinBox : public DecimalBox {
    Q_OBJECT
public:
    explicit DecimalSpinBox(QWidget* parent = nullptr);
    QString textFromValue(double value) const override;
};

class TFormACP : public LiveDialog {
    Q_OBJECT
public:
    // The whole scaling table in the image (all ten slots).
    static constexpr int kOnlineFrom = image::kScaleInMin;
    static constexpr int kOnlineTo = image::kInputCorrection;
    static_assert(kOnlineTo >= image::kScaleOutMax + 19);

    explicit TFormACP(AppContext& ctx, QWidget* parent = nullptr);

    void FormShow();
    void LoadACP(int channel);
    void SaveACP(int channel);
    void ComboBox1Change(int index);
    void OKBtnClick();
    void CancelBtnClick();
    void ApplyBtnClick();
    void TimerAnalogTimer();
    // "Взять" on row 0 ("Минимум:") or 1 ("Максимум").
    void TakeClick(int row);

    int chosenChannel() const; // -1 when none
    // What the spread line shows now.
    QString spreadText() const;
    QString residualText() const;

    // Changed points that OK or Apply stored (none: nothing is recorded).
    std::function<void(const CalibrationRecord&)> calibrated;

protected:
    void opening() override { FormShow(); }

private:
    AppContext& ctx_;

    QComboBox* ComboBox1;        // "Канал 1".."Канал 8"
    QLineEdit* Edit1;            // live "Показание АЦП:"
    QLineEdit* Edit2;            // live "Реальное значение:"
    QSpinBox* SpinEdit1;         // minimum point, ADC code
    DecimalSpinBox* FloatEdit1;  // minimum point, real value
    QSpinBox* SpinEdit2;         // maximum point, ADC code
    DecimalSpinBox* FloatEdit2;  // maximum point, real value
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* ApplyBtn;
    QPushButton* TakeMin;        // "Взять" on the minimum row
    QPushButton* TakeMax;        // "Взять" on the maximum row
    QLabel* Spread;              // "Стабильно" / "Нестабильно: σ = …"
    QLabel* Residual;            // the taken means under the edited points
    TrendView* Trend;

private:
    void showCapture();
    // SaveACP, and the record when the points changed.
    void store();
    ReadingStats captureStats() const;
    SiteOptions options_;
    std::optional<CalibrationRecord::Captured> taken_[2]; // this channel's takes
};

} // namespace vkm
