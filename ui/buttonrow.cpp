/*
 * Creates the OK, Cancel and Apply buttons of a dialog's foot under one parent, gives them
 * numbered or descriptive object names and lays them in a right-pushed row.
 */
#include "ui/buttonrow.h"

#include "link/online.h"

#include <QPushButton>

namespace vkm {

OkCancelApply okCancelApply(ButtonNames names, QWidget* parent)
{
    const bool numbered = names == ButtonNames::Numbered;
    OkCancelApply b{};
    b.ok = new QPushButton(QStringLiteral("OK"), parent);
    b.ok->setObjectName(numbered ? QStringLiteral("Button1") : QStringLiteral("OKBtn"));
    b.ok->setDefault(true);
    b.cancel = new QPushButton(QStringLiteral("Cancel"), parent);
    b.cancel->setObjectName(numbered ? QStringLiteral("Button2") : QStringLiteral("CancelBtn"));
    b.apply = new QPushButton(ApplyCaption, parent);
    b.apply->setObjectName(numbered ? QStringLiteral("Button3") : QStringLiteral("ApplyBtn"));
    // The list order is the left-to-right order: OK, Cancel, Apply.
    b.row = buttonRow({b.ok, b.cancel, b.apply});
    return b;
}

} // namespace vkm
