#pragma once
// The group of "Общие настройки" for "Загрузка настроек": "Записывать все
// блоки" (off: only the blocks that differ from the controller's are
// written). The choice is read each time the group is shown and written to
// vkm.ini at once (section "Write").

#include <QGroupBox>

class QCheckBox;

namespace vkm {

class InterruptedWrites;
class Prompter;

class WriteOptionsBox : public QGroupBox {
    Q_OBJECT
public:
    explicit WriteOptionsBox(QWidget* parent = nullptr);
    // Hidden until given the option's owner.
    void setSource(InterruptedWrites* writes, Prompter* prompts);

    QCheckBox* AllBlocksBox;

protected:
    void showEvent(QShowEvent* e) override;

private:
    InterruptedWrites* writes_ = nullptr;
    Prompter* prompts_ = nullptr;
};

} // namespace vkm
