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
    const bool wasOnline = OnlineMode;
    setOnlineMode(false);
    if (wasOnline)
        return OnlineResult::WentOffline;

    bool answered = false;
    for (int probe = 0; probe < kOnlineProbes && !answered; ++probe)
        answered = !p.MathOn();
    if (!answered) {
        p.log().add(QStringLiteral("on-line: no reply to %1 MathOn probes").arg(kOnlineProbes));
        call(hooks.error, QStringLiteral("Прибор не подключен!"));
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
    long sum = 0;
    const TransferOutcome out = readImage(p, ReceivedImage, progress, &sum);

    OnlineResult result;
    if (out.ok) {
        call(hooks.label, readOkStatus());
        call(hooks.processEvents);
        const auto replaced = std::make_unique<SettingsRecord>(Settings);
        const auto read = std::make_unique<SettingsRecord>(Settings);
        UnpackImage(ReceivedImage, *read);
        if (sum == kErasedImageSum) {
            call(hooks.information, QStringLiteral("Прибор не настроен!"));
            ResetDefaults(Settings);
            result = OnlineResult::Erased;
        } else {
            Settings = *read;
            result = OnlineResult::Received;
        }
        call(hooks.settingsRead, *replaced, *read);
        if (result == OnlineResult::Received)
            call(hooks.information, receivedMessage());
        setOnlineMode(true);
    } else {
        call(hooks.label, readErrorStatus());
        call(hooks.processEvents);
        call(hooks.error, readFailedMessage());
        result = OnlineResult::ReadFailed;
    }
    call(hooks.showProgress, false);
    return result;
}

} // namespace vkm
