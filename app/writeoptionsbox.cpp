/*
 * Keeps one checkbox in step with the all-blocks option of an InterruptedWrites object. setSource
 * supplies that object and a Prompter and shows the group only when the object is non-null.
 * showEvent reloads the tick each time the group appears, and a click writes it back through
 * guarded with the prompter.
 */
#include "app/writeoptionsbox.h"

#include "app/interruptedwrites.h"
#include "ui/guard.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace vkm {

WriteOptionsBox::WriteOptionsBox(QWidget* parent) : QGroupBox(QStringLiteral("Загрузка настроек"), parent)
{
    setObjectName(QStringLiteral("WriteOptionsBox"));
    AllBlocksBox = new QCheckBox(QStringLiteral("Записывать все блоки"), this);
    AllBlocksBox->setObjectName(QStringLiteral("AllBlocksBox"));
    AllBlocksBox->setToolTip(QStringLiteral("Иначе записываются только блоки, которые отличаются от прочитанных из контроллера"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AllBlocksBox);
    setVisible(false);
    connect(AllBlocksBox, &QCheckBox::clicked, this, [this](bool on) {
        // Before setSource, or when either pointer is null, a click changes only the checkbox.
        if (writes_ && prompts_)
            guarded(*prompts_, [&] { writes_->setAllBlocks(on); });
    });
}

void WriteOptionsBox::setSource(InterruptedWrites* writes, Prompter* prompts)
{
    writes_ = writes;
    prompts_ = prompts;
    setVisible(writes_ != nullptr);
}

void WriteOptionsBox::showEvent(QShowEvent* e)
{
    if (writes_)
        AllBlocksBox->setChecked(writes_->allBlocks());
    QGroupBox::showEvent(e);
}

} // namespace vkm
