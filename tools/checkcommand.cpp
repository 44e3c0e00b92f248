/*
 * Runs the settings check for vkmtool. cmdCheck reads a settings file or an image, calls
 * checkSettings, and prints the findings as text lines or as an indented JSON array.
 * checkBeforeWrite runs the same check before a controller write and either lets the write begin
 * or throws. Both format findings through findingLine and base their exit status or refusal on
 * countFindings.
 */
#include "checkcommand.h"

#include "filecommands.h"
#include "toolerror.h"

#include "core/check.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <memory>

namespace vkmtool {

using namespace vkm;

namespace {

// "error scale-zero-span Канал-3: коды АЦП ..."
QByteArray findingLine(const CheckFinding& f)
{
    // Level name, id and text separated by single spaces, one finding per line.
    return QStringLiteral("%1 %2 %3\n").arg(levelName(f.level), f.id, f.text()).toUtf8();
}

QByteArray findingsJson(const QList<CheckFinding>& findings)
{
    QJsonArray list;
    for (const CheckFinding& f : findings)
        list.append(QJsonObject{{QStringLiteral("level"), levelName(f.level)},
                                {QStringLiteral("id"), f.id},
                                {QStringLiteral("item"), f.item},
                                {QStringLiteral("message"), f.message},
                                {QStringLiteral("fields"), QJsonArray::fromStringList(f.fields)}});
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

} // namespace

int cmdCheck(const QStringList& args)
{
    QStringList rest = args;
    // --json may stand anywhere, and every copy of it is removed.
    const bool json = rest.removeAll(QStringLiteral("--json")) > 0;
    // Exactly one argument must remain, and it may not look like an option.
    if (rest.size() != 1 || rest[0].startsWith(QLatin1String("--")))
        throw inputError(QStringLiteral("usage: vkmtool check FILE [--json]"));
    const auto record = std::make_unique<SettingsRecord>(settingsOrImage(rest[0]));
    const QList<CheckFinding> findings = checkSettings(*record);
    QByteArray text;
    if (json)
        text = findingsJson(findings);
    else
        for (const CheckFinding& f : findings)
            text += findingLine(f);
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    if (std::fflush(stdout) != 0)
        return kExitInput;
    const CheckCounts c = countFindings(findings);
    // Info findings alone still give kExitOk; only errors or warnings give kExitFindings.
    return c.errors + c.warnings > 0 ? kExitFindings : kExitOk;
}

void checkBeforeWrite(const SettingsRecord& r, bool force)
{
    const QList<CheckFinding> findings = checkSettings(r);
    const CheckCounts c = countFindings(findings);
    QByteArray text;
    for (const CheckFinding& f : findings)
        if (f.level != CheckLevel::Info)
            text += "check: " + findingLine(f);
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
    if (c.errors == 0)
        return;
    // Without force, errors throw inputError, which stops the caller before anything is written.
    if (!force)
        throw inputError(QStringLiteral("write: not begun, the settings have %1 error(s) (see above); "
                                        "--force writes them anyway")
                             .arg(c.errors));
    std::fprintf(stderr, "check: %d error(s), written anyway (--force)\n", c.errors);
}

} // namespace vkmtool
