#pragma once
// The row of buttons at the foot of a dialog, pushed to the right.

#include <QHBoxLayout>
#include <QWidget>

#include <initializer_list>

class QPushButton;

namespace vkm {

inline QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* b : buttons)
        row->addWidget(b);
    return row;
}

// The foot of an editor: "OK" (the default button), "Cancel" and Apply,
// captioned ApplyCaption as it is when the dialog is built, in a buttonRow.
struct OkCancelApply {
    QPushButton* ok;
    QPushButton* cancel;
    QPushButton* apply;
    QHBoxLayout* row;
};
// The buttons' object names: "Button1".."Button3" or "OKBtn", "CancelBtn",
// "ApplyBtn".
enum class ButtonNames { Numbered, Named };
// `parent`: the buttons' parent, or none until the row is laid out (the
// order the buttons join the dialog's tab chain).
OkCancelApply okCancelApply(ButtonNames names, QWidget* parent = nullptr);

} // namespace vkm
