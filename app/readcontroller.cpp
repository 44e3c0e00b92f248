/*
 * Drives the read dialog. readWithProgress fills an image through readImage while the status field
 * and the bar follow a meter planned for 256 blocks. Button1Click unpacks a successful read into
 * the global Settings, through the history keeper when one is set, and then hands the image to
 * readDone. readForCompare instead unpacks into a copy and leaves Settings untouched.
 */
#include "app/readcontroller.h"

#include "app/historykeeper.h"
#include "core/image.h"
#include "core/state.h"
#include "link/messages.h"
#include "link/online.h"
#include "link/protocol.h"
#include "link/serial.h"
#include "link/transfer.h"
#include "link/transfermeter.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

namespace vkm {

TFormReadController::TFormReadController(AppContext& ctx, QWidget* parent)
    : TransferDialog(ctx, QStringLiteral("Чтение настроек из контроллера"), QStringLiteral("Прочитать"),
                     QStringLiteral("pbar"), parent),
      pbar(bar_)
{
    setObjectName(QStringLiteral("FormReadController"));
}

TransferOutcome TFormReadController::readWithProgress(ImageBuffer& image)
{
    Edit1->setText(readingStatus());
    TransferMeter meter(ctx_.protocol.port().baud());
    // 256 is the image's block count; the meter is built with the port's baud rate.
    meter.plan(256, 0, 0, 0);
    const TransferOutcome out = readImage(ctx_.protocol, image, meteredProgress(meter));
    // Three outcomes give three statuses: read, cancelled, or failed.
    Edit1->setText(out.ok ? readOkStatus() : out.cancelled ? stoppedStatus() : readErrorStatus());
    return out;
}

void TFormReadController::Button1Click()
{
    bool read = false;
    runTransfer([this, &read] {
        const TransferOutcome out = readWithProgress(ReceivedImage);
        read = out.ok;
        if (out.cancelled)
            return; // the settings stay; the status field says so
        if (out.ok) {
            auto unpack = [] {
                UnpackImage(ReceivedImage, Settings);
                return true;
            };
            if (history) {
                // Through replacing, the settings this read overwrites go to the history first;
                // then the new settings are kept as a read, and the origin records the port and
                // the time.
                history->replacing(unpack);
                history->read(Settings);
                history->readFromController();
            } else {
                unpack();
            }
            ctx_.prompts.information(receivedMessage());
            // In online mode the dialog ends itself after a good read; otherwise it stays open.
            if (OnlineMode) {
                endRunning();
                accept();
            }
        } else {
            ctx_.prompts.error(readFailedMessage());
        }
    });
    // readDone runs after runTransfer returns, and only when every block was read.
    if (read && readDone)
        readDone(ReceivedImage);
}

std::unique_ptr<SettingsRecord> TFormReadController::readForCompare()
{
    std::unique_ptr<SettingsRecord> result;
    // The read is posted so that it runs once exec() has started the dialog's loop, so the dialog
    // is on screen while it reads. accept() then ends exec() whatever the outcome. result is
    // captured by reference and is still alive, because exec() blocks here.
    QTimer::singleShot(0, this, [this, &result] {
        runTransfer([this, &result] {
            const auto image = std::make_unique<ImageBuffer>();
            const TransferOutcome out = readWithProgress(*image);
            if (out.cancelled)
                return;
            if (!out.ok) {
                ctx_.prompts.error(readFailedMessage());
                return;
            }
            // Over the settings in memory: what the image does not carry
            // compares equal.
            result = std::make_unique<SettingsRecord>(Settings);
            UnpackImage(*image, *result);
            if (history)
                history->read(*result);
        });
        accept();
    });
    exec();
    return result;
}

} // namespace vkm
