#include "app/writecontroller.h"

#include "core/image.h"
#include "core/state.h"
#include "link/messages.h"
#include "link/protocol.h"

#include <QLineEdit>
#include <QProgressBar>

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
        PackImage(Settings, DeviceImage);
        Edit1->setText(writingStatus());
        pBar->setValue(0);
        TransferProgress p = progress();
        p.status = nullptr; // this dialog writes its own status lines
        const TransferOutcome out = writeImageBlocks(ctx_.protocol, DeviceImage, 0, 255, p);
        if (out.ok) {
            Edit1->setText(writeOkStatus());
            ctx_.prompts.information(writtenMessage());
        } else {
            Edit1->setText(writeErrorStatus());
            ctx_.prompts.error(writeFailedMessage());
        }
    });
}

int TFormWriteController::writeOnLine(int from, int to)
{
    Edit1->setText(writingStatus());
    pBar->setValue(0);
    const int r = WriteOnLine(ctx_.protocol, from, to, progress());
    Edit1->setText(r == 0 ? writeOkStatus() : writeErrorStatus());
    return r;
}

} // namespace vkm
