#pragma once
// Going on-line and off-line: the logic behind the settings dialog's
// "OnLine"/"OffLine" button, free of widgets. The dialog supplies the boxes
// and its label and progress bar through OnlineHooks.

#include "core/settings.h"
#include "link/transfer.h"

#include <QString>

#include <functional>

namespace vkm {

class Protocol;

struct OnlineHooks {
    std::function<void(const QString&)> information; // an information box, OK
    std::function<void(const QString&)> error;       // an error box, OK
    std::function<void(const QString&)> label;       // the status label under the button
    std::function<void(bool)> showProgress;          // label and progress bar shown / hidden
    std::function<void(int)> position;               // progress, 8 x block
    std::function<void()> processEvents;             // let the windows run
    // Before each probe: its number (1..kOnlineProbes).
    std::function<void(int)> probing;
    // "Отмена": asked before each probe and before every block of the read;
    // true ends the probes (OnlineResult::Cancelled) or the read.
    std::function<bool()> cancelled;
    std::function<void(TransferStep)> stepDone;      // after every block read (the progress)
    // A read that replaced the settings, for the history: the settings it
    // replaced and the image read, unpacked over them (an erased
    // controller's too, although the settings become the factory defaults).
    std::function<void(const SettingsRecord& replaced, const SettingsRecord& read)> settingsRead;
};

enum class OnlineResult {
    WentOffline,  // was on-line: switched off, nothing sent
    NotConnected, // no answer to any probe: "Прибор не подключен!" and a hint
    Cancelled,    // "Отмена" during the probes or the read: nothing shown, off-line, settings kept
    ReadFailed,   // a block failed: "Ошибка чтения!", settings kept, off-line
    Erased,       // every image byte 0xFF: factory defaults, on-line
    Received,     // the controller's settings unpacked, on-line
};

inline constexpr int kOnlineProbes = 10;
// 2048 x 0xFF: the byte total of an erased EEPROM.
inline constexpr long kErasedImageSum = 2048L * 255;

// The box after probes nobody answered: the message and one line of hint.
inline QString notConnectedMessage()
{
    return QStringLiteral("Прибор не подключен!\nПроверьте кабель, порт и скорость обмена; "
                          "скорость контроллера находит кнопка «Найти контроллер».");
}

inline QString onlineStateText(bool online)
{
    return online ? QStringLiteral("Состояние : On Line") : QStringLiteral("Состояние : Off Line");
}
inline QString onlineButtonCaption(bool online)
{
    return online ? QStringLiteral("OffLine") : QStringLiteral("OnLine");
}

// One press of the button. Going on-line: MathOn up to ten times until one is
// answered, then the 256 image blocks with their running total; an erased
// controller gets factory defaults, any other image is unpacked into
// Settings. Sets OnlineMode and ApplyCaption. A failed read leaves Settings
// as they were: a broken cable must not throw away unsaved work.
OnlineResult toggleOnline(Protocol& p, const OnlineHooks& hooks);

} // namespace vkm
