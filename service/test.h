#pragma once
// The single request test "Тест": one live request of the user's choice,
// repeated every round while "Использовать" is checked.

#include "ui/livedialog.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vkm {

struct AppContext;
class TrendView;

class TFormTest : public LiveDialog {
    Q_OBJECT
public:
    explicit TFormTest(AppContext& ctx, QWidget* parent = nullptr);

    void CheckBox1Click();
    void TimerAnalogTimer();

protected:
    void opening() override;
    void closing() override {}  // polling ends with done()
    void done(int r) override;

private:
    AppContext& ctx_;
    QSpinBox* Command;
    QSpinBox* Parameter;
    QCheckBox* CheckBox1;
    QLineEdit* EditSource;
    QLineEdit* EditDac;
    TrendView* Trend; // the reply against time
};

} // namespace vkm
