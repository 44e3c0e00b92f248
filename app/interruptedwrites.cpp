/*
 * Keeps the AllBlocks option in the link's vkm.ini, reloading the file before each read and write.
 * It also builds the choice box and the pending-record text for an interrupted write.
 */
#include "app/interruptedwrites.h"

#include "link/inifile.h"
#include "link/session.h"
#include "ui/prompter.h"

#include <QLocale>

namespace vkm {

InterruptedWrites::InterruptedWrites(LinkSession& link) : link_(link) {}

bool InterruptedWrites::allBlocks() const
{
    link_.ini.load();
    // A missing key gives off; only the value 1 is on.
    return link_.ini.intValue(kWriteSection, kAllBlocksKey).value_or(0) == 1;
}

void InterruptedWrites::setAllBlocks(bool on)
{
    link_.ini.load(); // keep what others wrote since
    link_.ini.setInt(kWriteSection, kAllBlocksKey, on ? 1 : 0);
    link_.ini.save();
}

InterruptedChoice InterruptedWrites::ask(Prompter& prompts, const InterruptedWrite& w, const QString& lead)
{
    QStringList buttons{QStringLiteral("Повторить запись")};
    if (w.hasBackup())
        buttons << QStringLiteral("Восстановить прежние");
    buttons << QStringLiteral("Закрыть");
    QString text = w.interruptedText();
    if (!lead.isEmpty())
        text = lead + QLatin1Char('\n') + text;
    const int i = prompts.choose(Prompter::Kind::Error, text, buttons);
    // Indices shift with the backup. Without one the buttons are Повторить, Закрыть, so 1 means
    // Close; with one, 1 is Восстановить. Any other index closes.
    if (i == 0)
        return InterruptedChoice::Retry;
    if (i == 1 && w.hasBackup())
        return InterruptedChoice::Restore;
    return InterruptedChoice::Close;
}

QString InterruptedWrites::pendingText(const InterruptedWrite& w)
{
    // Without a port name only the device is named; otherwise the port comes first, as in "COM1
    // (/dev/ttyUSB0)".
    QString where = w.port.isEmpty() ? w.device : QStringLiteral("%1 (%2)").arg(w.port, w.device);
    QString text = QStringLiteral("Незавершённая запись в контроллер: %1, %2")
                       .arg(where, QLocale().toString(w.time, QLocale::ShortFormat));
    if (!w.serial.trimmed().isEmpty())
        text += QStringLiteral(", заводской номер %1").arg(w.serial.trimmed());
    return text + QLatin1Char('.');
}

} // namespace vkm
