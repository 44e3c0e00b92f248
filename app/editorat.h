#pragma once
// "The item's editor with that item chosen": the one way the windows that
// list fields ("Все параметры", the settings check) open an editor.

#include <QString>

class QDialog;

namespace vkm {

struct Dialogs;

// Opens, modally, the editor of the field `fieldName` (a name as vkmtool
// show prints it: "ScaleInMax[2]", "RelayInputState[2][2]", "CraneSerial")
// with its item chosen, and returns when the editor closes. False, and
// nothing shown, for a field no editor sets.
bool openEditorAt(Dialogs& dialogs, const QString& fieldName);

} // namespace vkm
