#pragma once
// "Модуль/Характеристики": the input and the correction curve of the eight
// characteristics, with the chosen characteristic's value read live.

#include "core/image.h"
#include "ui/livedialog.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vkm {

struct AppContext;
class TrendView;

class TFormCharacterModule : public LiveDialog {
    Q_OBJECT
public:
    static constexpr int kOnlineFrom = image::kCharacteristicInput;
    static constexpr int kOnlineTo = image::kCharacteristicCorrection + 7;
    static_assert(kOnlineTo >= image::kCharacteristicCorrection + 7);

    explicit TFormCharacterModule(AppContext& ctx, QWidget* parent = nullptr);

    void FormShow();
    void LoadACPParams(int c);
    void SaveACPParams(int c);
    void ComboBox1Change(int index);
    void OKBtnClick();
    void CancelBtnClick();
    void ApplyBtnClick();
    void TimerAnalogTimer();

    int chosenCharacteristic() const; // -1 when none

protected:
    void opening() override { FormShow(); }

private:
    AppContext& ctx_;

    QComboBox* ComboBox1; // "Характеристика:"
    QComboBox* ComboBox2; // "Входной канал:"
    QComboBox* ComboBox3; // "Номер коррекции:"
    QLineEdit* Edit1;     // "Реальное значение:"
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* ApplyBtn;
    TrendView* Trend;     // the reading against time
};

} // namespace vkm
