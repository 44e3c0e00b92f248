#pragma once
// Keyboard mnemonics of the menus: Alt+letter opens a menu of the menu bar,
// a letter chooses an item of an open menu. The letters are given after the
// menus are built, so items added later get theirs the same way; a text that
// already has one ("&Файл") keeps it.

#include <QString>

class QMenu;
class QMenuBar;

namespace vkm {

// `text` without its mnemonic marker: "&Открыть" -> "Открыть", "A && B" ->
// "A & B". What a test or VKM_AUTOSTART compares with.
QString withoutMnemonic(const QString& text);

// The mnemonic letter of `text`, lower case; null when it has none.
QChar mnemonicOf(const QString& text);

// Gives every item of `menu` (separators and items without text aside) a
// mnemonic that no other item of the menu has: the first letter of a word
// still free, else any free letter or digit. Items that already have one
// keep it. Submenus are done the same way.
void assignMnemonics(QMenu* menu);
// The menu bar's menus among themselves, then each menu's items.
void assignMnemonics(QMenuBar* bar);

} // namespace vkm
