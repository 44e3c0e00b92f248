#pragma once
// "Установка скорости контроллера": tells the controller to use another
// exchange speed. The port keeps its own speed unless the user, asked after
// a successful "Set", lets it follow (`follow`).

#include "link/speedsearch.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vkm {

struct AppContext;

class TFormSetSpeedController : public QDialog {
    Q_OBJECT
public:
    explicit TFormSetSpeedController(AppContext& ctx, QWidget* parent = nullptr);

    void btSetClick(); // "Set"

    static QString noSpeedMessage(); // shown when no speed is chosen
    // Shown in the dialog after "Set": the port must follow the controller,
    // or the request failed.
    static QString setMessage(int baud);
    static QString failedMessage();
    // "Перейти на скорость N бит/с?"
    static QString followQuestion(int baud);

    // Switches the configurator's port to the controller's new speed and
    // probes (LinkSession::followController); unset, nothing is asked.
    std::function<FollowOutcome(int baud)> follow;

protected:
    void showEvent(QShowEvent* e) override;

private:
    AppContext& ctx_;
    QButtonGroup* Baud;
    QLineEdit* Edit1;
    QLabel* Outcome;
    QPushButton* btSet;
};

} // namespace vkm
