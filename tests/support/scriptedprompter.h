#pragma once
// A Prompter for tests: answers from a script and records every box shown.
// A question or dialog nobody scripted is answered No / cancelled and
// recorded as unexpected, so a test sees it instead of hanging on a modal box.

#include "ui/prompter.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace vkm {

class ScriptedPrompter : public Prompter {
public:
    // Scripted answers, taken in order.
    void answer(Answer a) { answers_.push_back(a); }
    void file(std::optional<QString> name) { files_.push_back(std::move(name)); }
    void input(std::optional<QString> text) { inputs_.push_back(std::move(text)); }
    // The button pressed in the next choose() box, by its text.
    void choice(const QString& button) { choices_.push_back(button); }

    // Every box shown, as "Kind: text" ("Information: Данные получены!",
    // "Question Error: ...", "Open", "Save", "Folder", "Input: label").
    // file() answers the open, save and folder dialogs, in order.
    QStringList shown;
    QStringList unexpected;
    // The name each save dialog started with.
    QStringList saveInitialNames;
    // The folder each folder dialog started in.
    QStringList folderInitials;
    // Runs while a message box is "up", with its line as in `shown`: what
    // the user does before closing the box.
    std::function<void(const QString&)> whileShown;

    void clear()
    {
        shown.clear();
        unexpected.clear();
        saveInitialNames.clear();
        folderInitials.clear();
        answers_.clear();
        files_.clear();
        inputs_.clear();
        choices_.clear();
        whileShown = nullptr;
    }
    // The last message or question text, or empty.
    QString last() const { return shown.isEmpty() ? QString() : shown.back(); }

    void message(Kind kind, const QString& text) override;
    Answer ask(Kind kind, const QString& text) override;
    // Recorded as "Choice Kind: text [button|button]".
    int choose(Kind kind, const QString& text, const QStringList& buttons) override;
    std::optional<QString> openFileName(const QString& filter) override;
    std::optional<QString> saveFileName(const QString& filter, const QString& defaultSuffix,
                                        const QString& initialName) override;
    std::optional<QString> folderName(const QString& initial) override;
    std::optional<QString> inputText(const QString& title, const QString& label, const QString& initial) override;

    static QString kindName(Kind kind);

private:
    std::deque<Answer> answers_;
    std::deque<std::optional<QString>> files_;
    std::deque<std::optional<QString>> inputs_;
    std::deque<QString> choices_;
};

} // namespace vkm
