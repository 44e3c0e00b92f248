#pragma once
// How the editors and the dialogs with live readings meet being shown and
// hidden, in one place.
//
// opening() sets the state a showing starts from; it runs each time the
// dialog is opened. closing() runs when it is closed. The window system's own
// show and hide (the dialog restored after being minimised, and minimised)
// run neither: a restore is no new showing, so the chosen item and unsaved
// edits stay, and live readings go on while the dialog is minimised.

#include "link/live.h"

#include <QDialog>

#include <functional>

namespace vkm {

class OpeningDialog : public QDialog {
    Q_OBJECT
protected:
    explicit OpeningDialog(QWidget* parent) : QDialog(parent) {}

    virtual void opening() {}
    virtual void closing() {}
    void focusFirstControl();

    // Opening also puts the focus on the first control.
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
};

// A dialog with live readings owns their PollCycle; closing it stops the
// polling, minimising it does not.
class LiveDialog : public OpeningDialog {
    Q_OBJECT
public:
    PollCycle& pollCycle() { return poll_; }

protected:
    // `tick`: one round of the dialog's live requests.
    LiveDialog(std::function<void()> tick, QWidget* parent);

    void closing() override { poll_.stop(); }

    PollCycle poll_;
};

} // namespace vkm
