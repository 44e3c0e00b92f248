/*
 * Records settings images into the SettingsHistory at each event (read, before write, written,
 * calibration, replaced, unsaved), most of them with the link's current port name. Every keep runs
 * through guard, so a FileError becomes an error box and the caller's command goes on. replacing
 * wraps a change of Settings so that the old values are kept only when the change happened.
 */
#include "app/historykeeper.h"

#include "core/files.h"
#include "core/state.h"
#include "link/inifile.h"
#include "link/session.h"
#include "ui/prompter.h"

namespace vkm {

HistoryKeeper::HistoryKeeper(Prompter& prompts, LinkSession& link) : prompts_(prompts), link_(link) {}

void HistoryKeeper::guard(const std::function<void()>& keep)
{
    try {
        keep();
    } catch (const FileError& e) {
        prompts_.error(e.message());
    }
}

void HistoryKeeper::read(const SettingsRecord& r)
{
    if (onRead)
        onRead(r);
    guard([&] { store.keep(r, HistoryKind::Read, link_.portName()); });
}

void HistoryKeeper::readFromController()
{
    origin = QStringLiteral("Прочитаны из контроллера: %1, %2")
                 .arg(link_.port.label(), QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
}

void HistoryKeeper::unsaved(const SettingsRecord& r)
{
    guard([&] { store.keep(r, HistoryKind::Unsaved, QString()); });
}

void HistoryKeeper::beforeWrite(const SettingsRecord& r)
{
    guard([&] { store.keep(r, HistoryKind::BeforeWrite, link_.portName()); });
}

void HistoryKeeper::written(const SettingsRecord& r)
{
    guard([&] { store.keep(r, HistoryKind::Written, link_.portName()); });
}

void HistoryKeeper::calibration(const SettingsRecord& r, const CalibrationRecord& c)
{
    guard([&] { store.keepCalibration(r, c, link_.portName()); });
}

void HistoryKeeper::replaced(const SettingsRecord& r)
{
    guard([&] { store.keepReplaced(r, QString()); });
    if (settingsReplaced)
        settingsReplaced();
}

bool HistoryKeeper::replacing(const std::function<bool()>& replace)
{
    // The copy is taken before replace runs, because afterwards Settings already holds the new
    // values; a false return keeps nothing.
    const auto before = std::make_unique<SettingsRecord>(Settings);
    if (!replace())
        return false;
    replaced(*before);
    return true;
}

bool HistoryKeeper::backupBeforeWrite() const
{
    link_.ini.load();
    // A missing key counts as on; any stored value other than 1, say 2, counts as off.
    return link_.ini.intValue(ini::kHistory, ini::kBackupBeforeWrite).value_or(1) == 1;
}

void HistoryKeeper::setBackupBeforeWrite(bool on)
{
    IniFile& ini = link_.ini;
    ini.load(); // keep what others wrote since
    ini.setInt(ini::kHistory, ini::kBackupBeforeWrite, on ? 1 : 0);
    ini.save();
}

} // namespace vkm
