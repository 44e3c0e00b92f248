/*
 * Runs the settings write, and the finishing of interrupted writes, through the shared transfer
 * dialog. Button1Click packs the settings into DeviceImage for writeImage, which fills a
 * SettingsWriteJob, runs writeSettingsImage under a metered progress and turns its end into
 * status, history entries and messages. An interruption goes to offer, which asks the box and has
 * finishInterrupted write the chosen image through writeImage again, either inside the running
 * transfer or in a dialog shown for it. checkPending and offerPendingAtStart bring up a stored
 * record after a read or at start-up, and writeOnLine only borrows the status field and bar.
 */
#include "app/writecontroller.h"

#include "app/historykeeper.h"
#include "app/interruptedwrites.h"
#include "core/image.h"
#include "core/state.h"
#include "core/textfields.h"
#include "link/infolog.h"
#include "link/messages.h"
#include "link/porterror.h"
#include "link/protocol.h"
#include "link/serial.h"
#include "link/transfermeter.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <cstring>
#include <memory>

namespace vkm {
namespace {

QString craneSerialOf(const ImageBuffer& image)
{
    // the serial text's 20 bytes at 1558, unpacked as the settings hold it
    const auto r = std::make_unique<SettingsRecord>();
    // Zeroed first, so fields the image does not carry cannot reach the serial text.
    std::memset(r->bytes(), 0, kSettingsSize);
    UnpackImage(image, *r);
    return textString(*r, kTextFields[1]).trimmed();
}

bool sameImage(const ImageBuffer& image, const QByteArray& bytes)
{
    // The size is checked first, so memcmp never reads past a shorter array.
    return bytes.size() == qsizetype(kImageSize) && std::memcmp(image.data(), bytes.constData(), kImageSize) == 0;
}

} // namespace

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
    // The settings check's question comes before the read that keeps the
    // controller's settings.
    if (!running() && confirmWrite && !confirmWrite())
        return;
    runTransfer([this] {
        PackImage(Settings, DeviceImage);
        // The controller is read first only when a history keeper exists and asks for a backup.
        writeImage(DeviceImage, history && history->backupBeforeWrite(), interrupted && interrupted->allBlocks());
    });
}

bool TFormWriteController::writeImage(const ImageBuffer& intended, bool readFirst, bool allBlocks)
{
    SerialLink& port = ctx_.protocol.port();
    TransferMeter meter(port.baud());
    SettingsWriteJob job;
    job.intended = &intended;
    job.readFirst = readFirst;
    job.allBlocks = allBlocks;
    job.records = interrupted ? &interrupted->store : nullptr;
    // The port's number as a COM name: 3 gives "COM3".
    job.port = QStringLiteral("COM%1").arg(port.comNumber());
    job.device = port.device();
    job.serial = craneSerialOf(intended);
    job.meter = &meter;
    job.recordFailed = [this](const QString& why) { ctx_.prompts.error(why); };
    // The settings in memory that the images are unpacked over for the
    // history: what the image does not carry stays as it is.
    auto unpacked = [](const ImageBuffer& image) {
        auto r = std::make_unique<SettingsRecord>(Settings);
        UnpackImage(image, *r);
        return r;
    };
    // The controller's settings, as read before the write, go to the history as its backup,
    // unpacked over a copy of the settings in memory.
    job.controllerRead = [this, &unpacked](const ImageBuffer& image) {
        if (history)
            history->beforeWrite(*unpacked(image));
    };

    Edit1->setText(readFirst ? readingStatus() : writingStatus());
    SettingsWriteResult r;
    try {
        // The meter on this stack frame outlives the progress, which is used only inside this
        // call.
        r = writeSettingsImage(ctx_.protocol, job, meteredProgress(meter));
    } catch (const PortClosedError& e) {
        // The port went part way through the writes: the one box says so
        // and offers the record's choices.
        Edit1->setText(writeErrorStatus());
        const auto w = interrupted ? interrupted->store.load(job.device) : std::nullopt;
        // Only a write that stopped part way is offered: with no record, nothing written, or every
        // planned block written, the error is rethrown; 5 of 12 blocks brings up the box, 0 of 12
        // rethrows.
        if (!w || w->written.empty() || w->written.size() >= w->planned.size())
            throw;
        return offer(*w, e.text()).has_value();
    }

    using End = SettingsWriteResult::End;
    switch (r.end) {
    case End::Written:
    case End::Unchanged:
        Edit1->setText(writeOkStatus());
        // Unchanged found nothing to write, so only Written adds a history entry; both report the
        // image as the controller's.
        if (r.end == End::Written && history)
            history->written(*unpacked(intended));
        if (history && history->onWritten)
            history->onWritten(intended); // the controller holds it now
        ctx_.prompts.information(writtenMessage());
        return true;
    case End::NotBegun:
        Edit1->setText(writeErrorStatus());
        ctx_.prompts.information(QStringLiteral("Запись отменена: в контроллер ничего не записано."));
        return false;
    case End::ReadFailed:
    case End::Failed:
        Edit1->setText(writeErrorStatus());
        ctx_.prompts.error(writeFailedMessage());
        return false;
    case End::Interrupted:
        Edit1->setText(writeErrorStatus());
        return offer(*r.record, {}).has_value();
    }
    // Reached only for an end value outside the cases above.
    return false;
}

std::optional<ImageBuffer> TFormWriteController::offer(const InterruptedWrite& w, const QString& lead)
{
    const InterruptedChoice choice = InterruptedWrites::ask(ctx_.prompts, w, lead);
    if (choice == InterruptedChoice::Close || !finishInterrupted(w, choice))
        return std::nullopt;
    // Restore returns the earlier image, every other written choice the intended one.
    return choice == InterruptedChoice::Restore ? w.backupImage() : w.intendedImage();
}

bool TFormWriteController::finishInterrupted(const InterruptedWrite& w, InterruptedChoice choice)
{
    if (choice == InterruptedChoice::Close)
        return false;
    const auto image = std::make_unique<ImageBuffer>(
        choice == InterruptedChoice::Restore ? w.backupImage() : w.intendedImage());
    bool written = false;
    // A read first and only the differing blocks, since the controller may hold either image in
    // part.
    const auto run = [this, &image, &written] { written = writeImage(*image, true, false); };
    // writeImage is already in progress, so runTransfer would refuse; the run goes straight on,
    // with the earlier "Отмена" cleared.
    if (running()) { // the box of a write this dialog runs
        resetCancel();
        run();
        return written;
    }
    // Shown while it writes, as the read of a compare is.
    std::exception_ptr failure;
    QObject scope; // a dialog closed before the write began: no write afterwards
    // Queued so that the write starts only once exec's loop runs with the dialog shown; the
    // exception is caught here rather than passed through Qt's event loop, and is rethrown after
    // exec returns.
    QTimer::singleShot(0, &scope, [this, &run, &failure] {
        try {
            runTransfer(run);
        } catch (...) {
            failure = std::current_exception();
        }
        accept();
    });
    exec();
    if (failure)
        std::rethrow_exception(failure);
    return written;
}

void TFormWriteController::checkPending(const ImageBuffer& image)
{
    if (!interrupted)
        return;
    const QString device = ctx_.protocol.port().device();
    const auto w = interrupted->pendingFor(device);
    if (!w)
        return;
    // A record without a backup is compared with the intended image alone.
    if (sameImage(image, w->intended) || (w->hasBackup() && sameImage(image, w->backup))) {
        // the controller holds one of the two: nothing is pending any more
        interrupted->store.remove(device);
        ctx_.protocol.log().add(QStringLiteral("interrupted write: the controller holds the %1 image, record removed")
                                    .arg(sameImage(image, w->intended) ? QStringLiteral("intended")
                                                                       : QStringLiteral("earlier")));
        return;
    }
    const auto written = offer(*w, InterruptedWrites::pendingText(*w));
    if (!written)
        return;
    auto replace = [&written] {
        UnpackImage(*written, Settings);
        return true;
    };
    // The settings in memory take the written image; with a history keeper the replacement goes
    // through it.
    if (history)
        history->replacing(replace);
    else
        replace();
}

void TFormWriteController::offerPendingAtStart()
{
    if (!interrupted)
        return;
    // The chosen image is written, but the settings in memory are left as they are.
    if (const auto w = interrupted->pendingFor(ctx_.protocol.port().device()))
        offer(*w, InterruptedWrites::pendingText(*w));
}

int TFormWriteController::writeOnLine(int from, int to)
{
    Edit1->setText(writingStatus());
    pBar->setValue(0);
    pBar->setTextVisible(false); // the blocks' position, not a whole write's count
    // Starts as a failure, so only a 0 from WriteOnLine counts as written.
    int r = 1;
    try {
        r = WriteOnLine(ctx_.protocol, from, to, progress());
    } catch (...) {
        Edit1->setText(writeErrorStatus());
        throw;
    }
    Edit1->setText(r == 0 ? writeOkStatus() : writeErrorStatus());
    // On success the history gets the settings in memory with DeviceImage unpacked over them.
    if (r == 0 && history) {
        // DeviceImage holds the settings packed for the write
        auto written = std::make_unique<SettingsRecord>(Settings);
        UnpackImage(DeviceImage, *written);
        history->written(*written);
    }
    return r;
}

} // namespace vkm
