/*
 * Replays a test's scripted answers for each box the code under test opens, and records every box
 * as one line in `shown`. Each asking method takes the front of its own queue. When that queue is
 * empty, it records the line in `unexpected` and returns No, -1 or no name, so an unscripted box
 * never blocks. Open, save and folder dialogs share one queue of file answers, so they must be
 * scripted in the order they are called.
 */
#include "scriptedprompter.h"

namespace vkm {

QString ScriptedPrompter::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Plain: return QStringLiteral("Plain");
    case Kind::Information: return QStringLiteral("Information");
    case Kind::Error: return QStringLiteral("Error");
    case Kind::Confirmation: return QStringLiteral("Confirmation");
    }
    // Reached only for a value outside the four listed kinds, which then gets an empty name.
    return {};
}

void ScriptedPrompter::message(Kind kind, const QString& text)
{
    shown << kindName(kind) + QStringLiteral(": ") + text;
    // The hook runs after the line is appended, so shown.back() is this box's own line.
    if (whileShown)
        whileShown(shown.back());
}

Prompter::Answer ScriptedPrompter::ask(Kind kind, const QString& text)
{
    shown << QStringLiteral("Question ") + kindName(kind) + QStringLiteral(": ") + text;
    if (answers_.empty()) {
        unexpected << shown.back();
        return Answer::No;
    }
    const Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

int ScriptedPrompter::choose(Kind kind, const QString& text, const QStringList& buttons)
{
    shown << QStringLiteral("Choice ") + kindName(kind) + QStringLiteral(": ") + text + QStringLiteral(" [")
                 + buttons.join(QLatin1Char('|')) + QLatin1Char(']');
    if (choices_.empty()) {
        unexpected << shown.back();
        return -1;
    }
    const QString c = choices_.front();
    choices_.pop_front();
    // The scripted text is looked up among the given buttons: "Yes" against [No|Yes] gives 1, and
    // a text not among them gives -1, the same as an unscripted box.
    return int(buttons.indexOf(c));
}

std::optional<QString> ScriptedPrompter::openFileName(const QString&)
{
    shown << QStringLiteral("Open");
    if (files_.empty()) {
        unexpected << shown.back();
        return std::nullopt;
    }
    // a new optional from the name: g++ 12 -O2 takes a copied
    // optional<QString> for maybe uninitialised
    const std::optional<QString> f = std::move(files_.front());
    files_.pop_front();
    // A scripted nullopt comes back as a cancelled dialog without being recorded as unexpected.
    return f ? std::optional<QString>(*f) : std::nullopt;
}

std::optional<QString> ScriptedPrompter::saveFileName(const QString&, const QString&, const QString& initialName)
{
    shown << QStringLiteral("Save");
    // Recorded before the queue check, so an unscripted save dialog still logs its starting name.
    saveInitialNames << initialName;
    if (files_.empty()) {
        unexpected << shown.back();
        return std::nullopt;
    }
    // a new optional from the name: g++ 12 -O2 takes a copied
    // optional<QString> for maybe uninitialised
    const std::optional<QString> f = std::move(files_.front());
    files_.pop_front();
    return f ? std::optional<QString>(*f) : std::nullopt;
}

std::optional<QString> ScriptedPrompter::folderName(const QString& initial)
{
    shown << QStringLiteral("Folder");
    folderInitials << initial;
    if (files_.empty()) {
        unexpected << shown.back();
        return std::nullopt;
    }
    const std::optional<QString> f = std::move(files_.front());
    files_.pop_front();
    return f ? std::optional<QString>(*f) : std::nullopt;
}

std::optional<QString> ScriptedPrompter::inputText(const QString&, const QString& label, const QString&)
{
    shown << QStringLiteral("Input: ") + label;
    if (inputs_.empty()) {
        unexpected << shown.back();
        return std::nullopt;
    }
    // a new optional from the name: g++ 12 -O2 takes a copied
    // optional<QString> for maybe uninitialised
    const std::optional<QString> t = std::move(inputs_.front());
    inputs_.pop_front();
    return t ? std::optional<QString>(*t) : std::nullopt;
}

} // namespace vkm
