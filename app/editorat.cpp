/*
 * Maps a field name, through placeOf, to the dialog that edits it and the item to pick there, then
 * shows that dialog modally. The choice is queued with a zero-delay timer before exec. It
 * therefore runs inside the dialog's own event loop, after the dialog has set its opening state on
 * show. List editors get an index in their "ComboBox1"; identification focuses the matching EditN
 * field.
 */
#include "app/editorat.h"

#include "app/dialogs.h"
#include "core/describe.h"
#include "editors/analogmodule.h"
#include "editors/charactermodule.h"
#include "editors/curves.h"
#include "editors/display.h"
#include "editors/formula.h"
#include "editors/relay.h"
#include "editors/strings.h"
#include "editors/switchpoint.h"
#include "editors/switsh.h"
#include "service/acp.h"
#include "service/cap.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace vkm {
namespace {

// A listIndex or text of -1 means there is nothing to choose or focus.
struct Target {
    QDialog* dialog = nullptr;
    int listIndex = -1; // the item in the dialog's "ComboBox1"
    int text = -1;      // the identification text to focus
};

Target targetOf(Dialogs& d, const FieldPlace& at)
{
    switch (at.editor) {
    case EditorKind::None: return {};
    case EditorKind::AnalogInputs: return {d.FormAnalogModule, at.item};
    case EditorKind::AdcCalibration: return {d.FormACP, at.item};
    case EditorKind::DacCalibration: return {d.FormCAP, at.item};
    case EditorKind::Curves: return {d.FormCurves, at.item};
    case EditorKind::Formulas: return {d.FormFormula, at.item};
    // The display editor takes no item; only the dialog opens.
    case EditorKind::Display: return {d.FormDisplay};
    case EditorKind::SwitchPoints: return {d.FormSwitchPoint, at.item};
    case EditorKind::Switches: return {d.FormSwitsh, at.item};
    // the relays' list starts with "Нет"
    case EditorKind::Relays: return {d.FormRelay, at.item + 1};
    case EditorKind::Characteristics: return {d.FormCharacterModule, at.item};
    // Identification focuses a text field instead of choosing from a list.
    case EditorKind::Identification: return {d.FormStrings, -1, at.item};
    }
    return {};
}

} // namespace

bool openEditorAt(Dialogs& dialogs, const QString& fieldName)
{
    const Target t = targetOf(dialogs, placeOf(fieldName));
    if (!t.dialog)
        return false;
    // The dialog sets its opening state when it is shown; the item is
    // chosen after that, as the user would choose it.
    QPointer<QDialog> dialog = t.dialog;
    // Both guards drop the call: t.dialog as context if the dialog is destroyed first, and the
    // QPointer check if it is gone or not shown.
    QTimer::singleShot(0, t.dialog, [dialog, t] {
        if (!dialog || !dialog->isVisible())
            return;
        if (t.listIndex >= 0)
            if (auto* list = dialog->findChild<QComboBox*>(QStringLiteral("ComboBox1")))
                list->setCurrentIndex(t.listIndex);
        if (t.text >= 0)
            if (auto* e = dialog->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(t.text + 1)))
                e->setFocus();
    });
    // exec blocks until the editor closes, and only then is true returned.
    t.dialog->exec();
    return true;
}

} // namespace vkm
