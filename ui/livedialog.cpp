#include "ui/livedialog.h"

#include <QHideEvent>
#include <QShowEvent>

namespace vkm {

void OpeningDialog::showEvent(QShowEvent* e)
{
    if (e->spontaneous())
        restored();
    else
        opening();
    QDialog::showEvent(e);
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
