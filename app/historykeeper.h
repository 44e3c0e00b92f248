#pragma once
// What the application keeps in the history of settings images, and how a
// failure to keep it is reported: in the general error box, after which the
// command it accompanies goes on.

#include "core/history.h"

#include <functional>

namespace vkm {

class LinkSession;
class Prompter;

class HistoryKeeper {
public:
    HistoryKeeper(Prompter& prompts, LinkSession& link);

    SettingsHistory store;

    // Where the settings in memory come from, for the start page and the
    // report: "Файл: ...", "Прочитаны из контроллера: ..." and the like.
    static constexpr const char* kNewOrigin = "Новая конфигурация (заводские настройки)";
    QString origin = QString::fromUtf8(kNewOrigin);
    // The settings in memory were read from the controller just now.
    void readFromController();

    // An image read from the controller, unpacked into settings.
    void read(const SettingsRecord& r);
    // The controller's settings read before a write over them.
    void beforeWrite(const SettingsRecord& r);
    // The image a successful write left in the controller, unpacked into
    // settings.
    void written(const SettingsRecord& r);
    // Calibration points that OK or Apply changed: the settings after the
    // change with the text record (port and crane filled in here).
    void calibration(const SettingsRecord& r, const CalibrationRecord& c);
    // Settings that a command replaced, unless they equal the newest entry;
    // then settingsReplaced runs.
    void replaced(const SettingsRecord& r);
    std::function<void()> settingsReplaced;
    // Settings in memory that were never saved, kept when a signal ends the
    // application.
    void unsaved(const SettingsRecord& r);

    // Told of every image read from the controller (as the settings it
    // unpacked into) and of every image written to it whole.
    std::function<void(const SettingsRecord&)> onRead;
    std::function<void(const ImageBuffer&)> onWritten;
    // Runs `replace`, which replaces Settings and returns true when it did;
    // then keeps the settings it replaced.
    bool replacing(const std::function<bool()>& replace);

    // The option of "Общие настройки": read and keep the controller's
    // settings before "Загрузка настроек" writes (vkm.ini, section
    // "History", on when missing).
    bool backupBeforeWrite() const;
    void setBackupBeforeWrite(bool on); // throws FileError

private:
    void guard(const std::function<void()>& keep);
    Prompter& prompts_;
    LinkSession& link_;
};

} // namespace vkm
