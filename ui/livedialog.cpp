#include "ui/livedialog.h"

#include <QHideEvent>
#include <QShowEvent>

namespace vkm {

void OpeningDialog::showEvent(QShowEvent* e)
{
    // The window system's own show is a restore after a minimise: no new
    // opening.
    if (!e->spontaneous()) {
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
    // The window system's own hide is a minimise: no closing.
    if (!e->spontaneous())
        closing();
    QDialog::hideEvent(e);
}

LiveDialog::LiveDialog(std::function<void()> tick, QWidget* parent)
    : OpeningDialog(parent), poll_(std::move(tick))
{
}

} // namespace vkm
