#pragma once
// The site options' group of "Общие настройки": how many readings "Взять"
// of the ADC calibration averages, the spread under which they are stable,
// and after how long without a user action the channel test ends itself.
// A change is written to vkm.ini (section "Site") at once.

#include "link/readings.h"

#include <QGroupBox>

class QDoubleSpinBox;
class QSpinBox;

namespace vkm {

class IniFile;
class Prompter;

class SiteOptionsBox : public QGroupBox {
    Q_OBJECT
public:
    SiteOptionsBox(IniFile& ini, Prompter& prompts, QWidget* parent = nullptr);

    // Shows the options as vkm.ini has them (at each showing of the dialog).
    void load();

    QSpinBox* CaptureCount;
    QDoubleSpinBox* StableSigma;
    QSpinBox* TestIdle; // seconds; 0 never

protected:
    void showEvent(QShowEvent* e) override;

private:
    void store();
    IniFile& ini_;
    Prompter& prompts_;
    bool loading_ = false;
};

} // namespace vkm
