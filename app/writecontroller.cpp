#include "app/writecontroller.h"

#include "app/historykeeper.h"
#include "core/image.h"
#include "core/state.h"
#include "link/messages.h"
#include "link/infolog.h"
#include "link/protocol.h"

#include <QLineEdit>
#include <QProgressBar>

#include <memory>

namespace vkm {

TFormWriteController::TFormWriteController(AppContext& ctx, QWidget* parent)
    : TransferDialog(ctx, QStringLiteral("Запись настроек в контроллер"), QStringLiteral("Записать"),
                     QStringLiteral("pBar"), parent),
      pBar(bar_)
{
    setObjectName(QStringLiteral("FormWriteController"));
}

TransferProgress TFormWriteController::progress()
{
    TransferProgress p;
    p.status = [this](const QString& s) { Edit1->setText(s); };
    p.position = [this](int v) { pBar->setValue(v); };
    return p;
}

void TFormWriteController::Button1Click()
{
    runTransfer([this] {
        // Nothing is written over settings that could not be kept first.
        if (history && history->backupBeforeWrite() && !keepControllerSettings()) {
            ctx_.protocol.log().add(QStringLiteral("write: not begun, the controller's settings could not be read to keep them"));
            Edit1->setText(writeErrorStatus());
            ctx_.prompts.error(writeFailedMessage());
            return;
        }
        PackImage(Settings, DeviceImage);
        Edit1->setText(writingStatus());
        pBar->setValue(0);
        // Written, then read back: good only when the controller holds
        // every byte of the image.
        const TransferOutcome out = writeVerified(ctx_.protocol, DeviceImage, 0, 255, progress());
        if (out.ok) {
            if (history && history->onWritten)
                history->onWritten(DeviceImage);
            Edit1->setText(writeOkStatus());
            ctx_.prompts.information(writtenMessage());
        } else {
            Edit1->setText(writeErrorStatus());
            ctx_.prompts.error(writeFailedMessage());
        }
    });
}

bool TFormWriteController::keepControllerSettings()
{
    Edit1->setText(readingStatus());
    pBar->setValue(0);
    const auto image = std::make_unique<ImageBuffer>();
    if (!readImage(ctx_.protocol, *image, progress()).ok)
        return false;
    // Unpacked over the settings in memory, as a read would be.
    const auto before = std::make_unique<SettingsRecord>(Settings);
    UnpackImage(*image, *before);
    history->beforeWrite(*before);
    return true;
}

int TFormWriteController::writeOnLine(int from, int to)
{
    Edit1->setText(writingStatus());
    pBar->setValue(0);
    int r = 1;
    try {
        r = WriteOnLine(ctx_.protocol, from, to, progress());
    } catch (...) {
        Edit1->setText(writeErrorStatus());
        throw;
    }
    Edit1->setText(r == 0 ? writeOkStatus() : writeErrorStatus());
    return r;
}

} // namespace vkm
