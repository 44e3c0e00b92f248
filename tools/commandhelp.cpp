#include "commandhelp.h"

namespace vkmtool {

namespace {

int indentOf(const QString& line)
{
    int i = 0;
    while (i < line.size() && line[i] == QLatin1Char(' '))
        ++i;
    return i;
}

// An entry line: two spaces, then a word (a command or an option).
bool isEntry(const QString& line) { return indentOf(line) == 2 && line.size() > 2; }

// The entry starting at `i` with its continuation lines.
QStringList entryAt(const QStringList& lines, int i)
{
    QStringList out{lines[i]};
    for (int k = i + 1; k < lines.size() && indentOf(lines[k]) > 2 && !lines[k].trimmed().isEmpty(); ++k)
        out << lines[k];
    return out;
}

} // namespace

QString commandHelp(const QString& command, const QStringList& usageTexts)
{
    for (const QString& text : usageTexts) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        QString heading;
        int headingAt = -1;
        for (int i = 0; i < lines.size(); ++i) {
            const QString& line = lines[i];
            if (!line.isEmpty() && indentOf(line) == 0) {
                heading = line;
                headingAt = i;
                continue;
            }
            if (!isEntry(line))
                continue;
            const QString first = line.mid(2).section(QLatin1Char(' '), 0, 0);
            if (first != command)
                continue;
            QStringList help = entryAt(lines, i);
            // The section's options (entries starting with "--"), when its
            // heading says its commands take the link options.
            if (heading.startsWith(QLatin1String("Controller commands"))) {
                QStringList options;
                for (int k = headingAt + 1; k < lines.size() && !(indentOf(lines[k]) == 0 && !lines[k].isEmpty()); ++k)
                    if (isEntry(lines[k]) && lines[k].mid(2).startsWith(QLatin1String("--")))
                        options << entryAt(lines, k);
                if (!options.isEmpty())
                    help << QString() << QStringLiteral("Link options (before the command):") << options;
            }
            // The synopsis: the entry's first line up to its description.
            const QString synopsis = line.mid(2).section(QStringLiteral("  "), 0, 0).trimmed();
            return QStringLiteral("usage: vkmtool %1%2\n\n%3\n")
                .arg(heading.startsWith(QLatin1String("Controller commands")) ? QStringLiteral("[LINK OPTIONS] ")
                                                                               : QString(),
                     synopsis, help.join(QLatin1Char('\n')));
        }
    }
    return {};
}

bool asksForHelp(const QStringList& args)
{
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

} // namespace vkmtool
