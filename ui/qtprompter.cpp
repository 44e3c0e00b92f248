/*
 * Shows the Prompter's boxes and dialogs as Qt widgets. Each one runs modally through exec and is
 * parented to whatever window is active. iconOf and titleOf give message boxes their icon and
 * title from the Kind. The pressed standard button is mapped back to an Answer, and any result
 * other than Yes or No reads as Closed. File, folder and input dialogs return nullopt whenever
 * they are not accepted.
 */
#include "ui/qtprompter.h"

#include "core/version.h"
#include "ui/numberfield.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace vkm {
namespace {

// Prefers the active modal widget, so a box raised from inside a dialog sits over that dialog.
// When the application has no active window this returns null and the box has no parent.
QWidget* parentWidget()
{
    QWidget* w = QApplication::activeModalWidget();
    return w ? w : QApplication::activeWindow();
}

QMessageBox::Icon iconOf(Prompter::Kind kind)
{
    switch (kind) {
    case Prompter::Kind::Plain: return QMessageBox::NoIcon;
    case Prompter::Kind::Information: return QMessageBox::Information;
    case Prompter::Kind::Error: return QMessageBox::Critical;
    case Prompter::Kind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QString titleOf(Prompter::Kind kind)
{
    switch (kind) {
    case Prompter::Kind::Plain: return QString::fromUtf16(kApplicationTitle);
    case Prompter::Kind::Information: return QStringLiteral("Информация");
    case Prompter::Kind::Error: return QStringLiteral("Ошибка");
    case Prompter::Kind::Confirmation: return QStringLiteral("Подтверждение");
    }
    return {};
}

} // namespace

void QtPrompter::message(Kind kind, const QString& text)
{
    QMessageBox box(iconOf(kind), titleOf(kind), text, QMessageBox::Ok, parentWidget());
    box.exec();
}

Prompter::Answer QtPrompter::ask(Kind kind, const QString& text)
{
    QMessageBox box(iconOf(kind), titleOf(kind), text, QMessageBox::Yes | QMessageBox::No, parentWidget());
    box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
    const int r = box.exec();
    if (r == QMessageBox::Yes)
        return Answer::Yes;
    if (r == QMessageBox::No)
        return Answer::No;
    return Answer::Closed;
}

Prompter::Answer QtPrompter::askShowing(Kind kind, const QString& text, const QString& showText,
                                       const std::function<void()>& show)
{
    // Each press of the extra button runs show and then builds a fresh box with the same question.
    // The user can look as often as needed before answering.
    for (;;) {
        QMessageBox box(iconOf(kind), titleOf(kind), text, QMessageBox::Yes | QMessageBox::No, parentWidget());
        QPushButton* more = box.addButton(showText, QMessageBox::ActionRole);
        box.setDefaultButton(QMessageBox::No);
        // No is both the default and the escape button, so Enter and Escape both answer No rather
        // than Closed.
        box.setEscapeButton(QMessageBox::No);
        const int r = box.exec();
        // The added ActionRole button has no standard value, so it is recognised by its pointer
        // rather than by exec's result.
        if (box.clickedButton() == more) {
            show();
            continue;
        }
        if (r == QMessageBox::Yes)
            return Answer::Yes;
        if (r == QMessageBox::No)
            return Answer::No;
        return Answer::Closed;
    }
}

int QtPrompter::choose(Kind kind, const QString& text, const QStringList& buttons)
{
    QMessageBox box(iconOf(kind), titleOf(kind), text, QMessageBox::NoButton, parentWidget());
    QList<QAbstractButton*> added;
    for (const QString& b : buttons)
        added << box.addButton(b, QMessageBox::ActionRole);
    box.exec();
    // clickedButton is looked up among the buttons in the order they were added, so the second
    // button gives 1. A button not among them, or none, gives -1.
    return int(added.indexOf(box.clickedButton()));
}

Prompter::Answer QtPrompter::askYesNoCancel(Kind kind, const QString& text)
{
    QMessageBox box(iconOf(kind), titleOf(kind), text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    parentWidget());
    box.setDefaultButton(QMessageBox::Yes);
    // Escape presses Cancel, and Cancel's result falls through to Closed.
    box.setEscapeButton(QMessageBox::Cancel);
    const int r = box.exec();
    if (r == QMessageBox::Yes)
        return Answer::Yes;
    if (r == QMessageBox::No)
        return Answer::No;
    return Answer::Closed;
}

std::optional<QString> QtPrompter::openFileName(const QString& filter)
{
    const QString name = QFileDialog::getOpenFileName(parentWidget(), {}, {}, filter);
    // The dialog returns an empty name when cancelled, and that becomes nullopt.
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> QtPrompter::saveFileName(const QString& filter, const QString& defaultSuffix,
                                                const QString& initialName)
{
    QFileDialog dlg(parentWidget(), {}, {}, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // With this option the dialog asks nothing when the chosen file already exists.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!defaultSuffix.isEmpty())
        dlg.setDefaultSuffix(defaultSuffix);
    if (!initialName.isEmpty())
        dlg.selectFile(initialName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().first();
}

std::optional<QString> QtPrompter::folderName(const QString& initial)
{
    QString start = initial.isEmpty() ? QDir::homePath() : QDir(initial).absolutePath();
    // Climbs parent folders until one exists or the root is reached. If only "/a" exists, "/a/b/c"
    // becomes "/a/b" and then "/a". An empty initial starts in the home folder.
    while (!QDir(start).exists() && !QDir(start).isRoot())
        start = QFileInfo(start).absolutePath(); // the folder above
    QFileDialog dlg(parentWidget(), {}, start);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().first();
}

std::optional<QString> QtPrompter::inputText(const QString& title, const QString& label, const QString& initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parentWidget(), title, label, QLineEdit::Normal, initial, &ok);
    // Cancelling gives nullopt, while accepting an empty field gives an empty string.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtPrompter::inputDecimal(const QString& title, const QString& label, const QString& initial)
{
    // The dialog is built by hand rather than through QInputDialog's static helper, so that its
    // line edit can be found and watched. Without a QLineEdit child it works as a plain text box.
    QInputDialog dlg(parentWidget());
    dlg.setWindowTitle(title);
    dlg.setLabelText(label);
    dlg.setTextValue(initial);
    if (auto* e = dlg.findChild<QLineEdit*>())
        watchNumber(e, NumberKind::Decimal);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.textValue();
}

} // namespace vkm
