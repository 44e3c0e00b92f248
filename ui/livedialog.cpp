#include "ui/livedialog.h"

#include <QHideEvent>
#include <QShowEvent>

namespace vkm {

void OpeningDialog::showEvent(QShowEvent* e)
{
    if (e->spontaneous()) {
        restored();
    } else {
        opening();
        focusFirstControl();
    }
    QDialog::showEvent(e);
}

void OpeningDialog::focusFirstControl()
{
    // The first control of the tab order that takes focus; never the button
    // pressed last time, where Enter would press it again.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(this)
            && isAncestorOf(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void OpeningDialog::hideEvent(QHideEvent* e)
{
    if (e->spontaneous())
        minimised();
    else
        closing();
    QDialog::hideEvent(e);
}

LiveDialog::LiveDialog(std::function<void()> tick, QWidget* parent)
    : OpeningDialog(parent), poll_(std::move(tick))
{
}

} // namespace vkm
