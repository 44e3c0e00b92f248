#pragma once
// Every message box, question, file dialog and input box goes through this
// interface. The application shows real boxes (QtPrompter); tests answer
// them in code and fail on a box nobody expected.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vkm {

class Prompter {
public:
    enum class Kind {
        Plain,        // a plain message box titled "Управление ВКМ"
        Information,  // information icon, OK
        Error,        // error icon, OK (or Yes/No for a question)
        Confirmation, // question icon, Yes/No
    };
    enum class Answer { Yes, No, Closed };

    virtual ~Prompter() = default;

    virtual void message(Kind kind, const QString& text) = 0;
    virtual Answer ask(Kind kind, const QString& text) = 0;
    // A box with the buttons given, left to right; the index of the one
    // pressed, -1 when the box was closed otherwise.
    virtual int choose(Kind kind, const QString& text, const QStringList& buttons) = 0;
    // A question with "Да", "Нет" and "Отмена": Cancel (or the box closed)
    // answers Closed.
    virtual Answer askYesNoCancel(Kind kind, const QString& text) { return ask(kind, text); }
    // nullopt when the dialog is cancelled. `filter` in Qt form, for example
    // "Bin Files (*.bin);;All Files (*.*)".
    virtual std::optional<QString> openFileName(const QString& filter) = 0;
    // `initialName`: the name the dialog starts with (empty: none).
    virtual std::optional<QString> saveFileName(const QString& filter, const QString& defaultSuffix = {},
                                                const QString& initialName = {}) = 0;
    // A folder; the dialog starts in `initial` (or the nearest folder above
    // it that exists). nullopt when cancelled.
    virtual std::optional<QString> folderName(const QString& initial) = 0;
    virtual std::optional<QString> inputText(const QString& title, const QString& label, const QString& initial) = 0;
    // The same for a decimal number: the box marks a text that is none as
    // it is typed (the caller still reads and refuses it).
    virtual std::optional<QString> inputDecimal(const QString& title, const QString& label, const QString& initial)
    {
        return inputText(title, label, initial);
    }

    // A Yes/No question with No the default and a third button, `showText`,
    // that runs `show` and asks again. Without such a button (the base, a
    // test's answers) it is the plain question.
    virtual Answer askShowing(Kind kind, const QString& text, const QString& showText,
                              const std::function<void()>& show)
    {
        (void)showText;
        (void)show;
        return ask(kind, text);
    }

    void information(const QString& text) { message(Kind::Information, text); }
    void error(const QString& text) { message(Kind::Error, text); }
    void plain(const QString& text) { message(Kind::Plain, text); }
};

} // namespace vkm
