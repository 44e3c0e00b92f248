#include "ui/mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace vkm {
namespace {

// The position of the mnemonic marker in `text`; -1 when there is none.
qsizetype markerAt(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i; // "&&" is a literal "&"
            continue;
        }
        return i;
    }
    return -1;
}

bool usable(QChar c) { return c.isLetterOrNumber(); }

// `text` with a marker before a free letter, the letter taken; unchanged
// when no letter is free.
QString marked(const QString& text, QSet<QChar>& taken)
{
    const auto take = [&](qsizetype i) {
        taken.insert(text[i].toLower());
        QString t = text;
        t.insert(i, QLatin1Char('&'));
        return t;
    };
    // the first letter of a word first, then any letter
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool wordStart = i == 0 || !text[i - 1].isLetterOrNumber();
        if (wordStart && usable(text[i]) && !taken.contains(text[i].toLower()))
            return take(i);
    }
    for (qsizetype i = 0; i < text.size(); ++i)
        if (usable(text[i]) && text[i] != QLatin1Char('&') && !taken.contains(text[i].toLower()))
            return take(i);
    return text;
}

void assign(const QList<QAction*>& actions)
{
    QSet<QChar> taken;
    QList<QAction*> open;
    for (QAction* a : actions) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        if (const QChar m = mnemonicOf(a->text()); !m.isNull())
            taken.insert(m);
        else
            open.append(a);
    }
    for (QAction* a : open)
        a->setText(marked(a->text(), taken));
}

} // namespace

QString withoutMnemonic(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i; // the marker goes; "&&" leaves one "&"
        out.append(text[i]);
    }
    return out;
}

QChar mnemonicOf(const QString& text)
{
    const qsizetype i = markerAt(text);
    return i < 0 ? QChar() : text[i + 1].toLower();
}

void assignMnemonics(QMenu* menu)
{
    assign(menu->actions());
    for (QAction* a : menu->actions())
        if (QMenu* sub = a->menu())
            assignMnemonics(sub);
}

void assignMnemonics(QMenuBar* bar)
{
    assign(bar->actions());
    for (QAction* a : bar->actions())
        if (QMenu* m = a->menu())
            assignMnemonics(m);
}

} // namespace vkm
