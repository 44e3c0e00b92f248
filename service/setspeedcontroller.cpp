/*
 * Runs the controller speed dialog. The constructor makes one radio button for each entry of
 * controllerSpeeds, with the button's id equal to its index in that list, and gives the outcome
 * label room for its longest text. btSetClick sends the chosen speed through setControllerSpeed
 * and shows the outcome. Only after a success, with follow set and the user answering Yes, does it
 * call follow to move the port. The "Set" button is disabled during each exchange.
 */
#include "service/setspeedcontroller.h"

#include "link/setspeed.h"
#include "ui/context.h"
#include "ui/prompter.h"
#include "ui/guard.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vkm {

QString TFormSetSpeedController::noSpeedMessage()
{
    return QStringLiteral("Выберите скорость обмена!");
}

TFormSetSpeedController::TFormSetSpeedController(AppContext& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("FormSetSpeedController"));
    setWindowTitle(QStringLiteral("Установка скорости контроллера"));

    auto* group = new QGroupBox(QStringLiteral("Скорость:"));
    group->setObjectName(QStringLiteral("BaudGroup"));
    auto* gl = new QGridLayout(group);
    Baud = new QButtonGroup(this);
    Baud->setObjectName(QStringLiteral("Baud"));
    const QList<int>& speeds = controllerSpeeds();
    for (int i = 0; i < speeds.size(); ++i) {
        auto* b = new QRadioButton(QString::number(speeds[i]));
        b->setObjectName(QStringLiteral("Baud%1").arg(speeds[i]));
        Baud->addButton(b, i);
        // Three rows, filled column by column: index 4 goes to row 1, column 1.
        gl->addWidget(b, i % 3, i / 3);
    }
    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Outcome = new QLabel;
    Outcome->setObjectName(QStringLiteral("Outcome"));
    Outcome->setWordWrap(true);
    auto* set = btSet = new QPushButton(QStringLiteral("Set"));
    set->setObjectName(QStringLiteral("btSet"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    close->setObjectName(QStringLiteral("btClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(set);
    buttons->addStretch();
    buttons->addWidget(close);

    auto* l = new QVBoxLayout(this);
    l->addWidget(group);
    l->addWidget(Edit1);
    l->addWidget(Outcome);
    l->addLayout(buttons);
    setMinimumWidth(300);
    // Room for the longest outcome, so the dialog keeps its size.
    constexpr int kOutcomeWidth = 280;
    Outcome->setFixedWidth(kOutcomeWidth);
    int lines = 0;
    FollowOutcome longest;
    // The sample texts use the last speed in the list, with a follow outcome whose old and new
    // speeds are both that speed.
    longest.oldBaud = longest.newBaud = controllerSpeeds().last();
    for (const QString& t : {setMessage(controllerSpeeds().last()), failedMessage(), longest.text()}) {
        Outcome->setText(t);
        // With word wrap on, heightForWidth gives the height each text needs at the fixed width;
        // the largest becomes the label's minimum.
        lines = std::max(lines, Outcome->heightForWidth(kOutcomeWidth));
    }
    Outcome->setMinimumHeight(lines);
    Outcome->clear();
    // Frozen only after the label's minimum height is set, so later outcome texts fit without
    // resizing the dialog.
    setFixedSize(sizeHint());

    connect(set, &QPushButton::clicked, this, &TFormSetSpeedController::btSetClick);
    connect(close, &QPushButton::clicked, this, &TFormSetSpeedController::reject);
}

void TFormSetSpeedController::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show, such as restoring a minimized window, keeps the last outcome.
    if (!e->spontaneous()) {
        Edit1->clear();
        Outcome->clear();
    }
}

QString TFormSetSpeedController::setMessage(int baud)
{
    return QStringLiteral("Контроллер переключён на %1 бит/с. Установите эту скорость порта "
                          "в \"Общие настройки\".")
        .arg(baud);
}

QString TFormSetSpeedController::failedMessage()
{
    return QStringLiteral("Скорость контроллера не изменена: ошибка обмена.");
}

void TFormSetSpeedController::btSetClick()
{
    QAbstractButton* chosen = Baud->checkedButton();
    // The constructor checks no button, so this is what happens until the user picks a speed.
    if (!chosen) {
        ctx_.prompts.error(noSpeedMessage());
        return;
    }
    // The speed comes from the item's place in the list, never from its
    // caption (a style may have put an accelerator into it).
    const int index = Baud->id(chosen);
    // An id outside the list is ignored without a message.
    if (index < 0 || index >= controllerSpeeds().size())
        return;
    const int baud = controllerSpeeds()[index];
    Edit1->setText(QStringLiteral("Set speed..."));
    Outcome->clear();
    btSet->setEnabled(false);
    // setControllerSpeed returns true on failure, hence the name.
    bool failed = true;
    // A closed port is said by its own box alone: it is no failed exchange.
    const bool exchanged = guarded(ctx_.prompts, [&] { failed = setControllerSpeed(ctx_.protocol, baud); });
    btSet->setEnabled(true);
    // If the exchange threw, the outcome label stays empty and the port is not asked to follow.
    if (!exchanged)
        return;
    Outcome->setText(failed ? failedMessage() : setMessage(baud));
    // The dialog stops here after a failure, when follow is unset, or on any answer but Yes.
    if (failed || !follow
        || ctx_.prompts.ask(Prompter::Kind::Confirmation, followQuestion(baud)) != Prompter::Answer::Yes)
        return;
    btSet->setEnabled(false);
    guarded(ctx_.prompts, [&] {
        const FollowOutcome o = follow(baud);
        Outcome->setText(o.text());
        // Any result other than Followed also raises an error box; the label keeps the same text.
        if (o.result != FollowOutcome::Followed)
            ctx_.prompts.error(o.text());
    });
    btSet->setEnabled(true);
}

QString TFormSetSpeedController::followQuestion(int baud)
{
    return QStringLiteral("Перейти на скорость %1 бит/с?").arg(baud);
}

} // namespace vkm
