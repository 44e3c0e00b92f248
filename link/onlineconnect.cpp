/*
 * Carries out one press of the on-line button: MathOn probes, the image read, and the replacement
 * of Settings all happen under one Protocol::Hold, and the dialog is told of each stage through
 * optional hooks. OnlineMode is set to true only after a read that succeeded.
 */
#include "link/onlineconnect.h"

#include "core/defaults.h"
#include "core/image.h"
#include "core/state.h"
#include "link/infolog.h"
#include "link/messages.h"
#include "link/online.h"
#include "link/protocol.h"
#include "link/transfer.h"

#include <memory>
#include <optional>

namespace vkm {
namespace {

template <typename F, typename... A>
void call(const F& f, A&&... args)
{
    if (f)
        f(std::forward<A>(args)...);
}

} // namespace

OnlineResult toggleOnline(Protocol& p, const OnlineHooks& hooks)
{
    // The line is held from the first probe to the settings replaced by
    // the read; the messages after it come after what the read left queued
    // (a port failure's box).
    std::optional<Protocol::Hold> hold;
    hold.emplace(p);
    const bool wasOnline = OnlineMode;
    // Cleared before anything is sent, so a failed or cancelled attempt leaves the program
    // off-line.
    setOnlineMode(false);
    if (wasOnline) {
        hold->end();
        return OnlineResult::WentOffline;
    }

    bool answered = false;
    for (int probe = 0; probe < kOnlineProbes && !answered; ++probe) {
        {
            const Protocol::Gap gap(p); // the windows run: their requests are refused
            // Checked before each probe is sent: a cancel seen when probe is 3 means three probes
            // went out and the log says "after 3".
            if (hooks.cancelled && hooks.cancelled()) {
                p.log().add(QStringLiteral("on-line: probes cancelled after %1").arg(probe));
                return OnlineResult::Cancelled;
            }
            call(hooks.probing, probe + 1);
        }
        // A false return from MathOn counts as the answer; the loop ends at the first one or after
        // kOnlineProbes tries.
        answered = !p.MathOn();
    }
    if (!answered) {
        hold->end();
        p.log().add(QStringLiteral("on-line: no reply to %1 MathOn probes").arg(kOnlineProbes));
        call(hooks.error, notConnectedMessage());
        return OnlineResult::NotConnected;
    }

    call(hooks.information,
         QStringLiteral("Прибор подключен в режиме OnLine!. Сейчас произойдет чтение настроек из прибора!"));
    call(hooks.label, readingStatus());
    call(hooks.position, 0);
    call(hooks.showProgress, true);

    TransferProgress progress;
    progress.position = hooks.position;
    progress.processEvents = hooks.processEvents;
    progress.cancelled = hooks.cancelled;
    progress.stepDone = hooks.stepDone;
    // Receives the byte total of the image; equal to kErasedImageSum (2048 x 255 = 522240) it
    // marks an erased controller.
    long sum = 0;
    const TransferOutcome out = readImage(p, ReceivedImage, progress, &sum);

    // The settings are replaced while the line is still held, so nothing
    // queued during the read runs between the read and the replacement.
    OnlineResult result = OnlineResult::ReadFailed;
    std::unique_ptr<SettingsRecord> replaced;
    std::unique_ptr<SettingsRecord> read;
    if (out.ok) {
        // replaced keeps Settings as they were, and read is the image unpacked over a copy of
        // them, both for settingsRead; for an erased controller read still holds the unpacked
        // image although Settings become the defaults.
        replaced = std::make_unique<SettingsRecord>(Settings);
        read = std::make_unique<SettingsRecord>(Settings);
        UnpackImage(ReceivedImage, *read);
        if (sum == kErasedImageSum) {
            ResetDefaults(Settings);
            result = OnlineResult::Erased;
        } else {
            Settings = *read;
            result = OnlineResult::Received;
        }
    }
    // Released only after Settings changed, so nothing queued during the read runs between the
    // read and the replacement.
    hold->end();

    if (out.ok) {
        call(hooks.label, readOkStatus());
        call(hooks.processEvents);
        if (result == OnlineResult::Erased)
            call(hooks.information, QStringLiteral("Прибор не настроен!"));
        call(hooks.settingsRead, *replaced, *read);
        if (result == OnlineResult::Received)
            call(hooks.information, receivedMessage());
        setOnlineMode(true);
    } else if (out.cancelled) {
        // A cancelled read shows no box and keeps Settings; only the status label changes.
        result = OnlineResult::Cancelled;
        call(hooks.label, stoppedStatus());
        call(hooks.processEvents);
    } else {
        call(hooks.label, readErrorStatus());
        call(hooks.processEvents);
        call(hooks.error, readFailedMessage());
    }
    call(hooks.showProgress, false);
    return result;
}

} // namespace vkm
