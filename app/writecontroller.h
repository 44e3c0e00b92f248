#pragma once
// "Запись настроек в контроллер": reads and keeps the controller's settings
// (when the option is on), packs the settings, writes the image blocks that
// differ from those read (all 256 with "Записывать все блоки" or without the
// read) and reads them back, under one progress with the time left and
// "Отмена". A write that stops part way leaves its record
// (core/interruptedwrite.h) and offers "Повторить запись" and "Восстановить
// прежние". Its status field and progress bar also report the on-line
// writes of the editors (WriteOnLine), while the dialog itself stays hidden.

#include "app/interruptedwrites.h"
#include "app/transferdialog.h"
#include "core/interruptedwrite.h"
#include "link/messages.h"
#include "link/settingswrite.h"
#include "link/transfer.h"

#include <optional>

namespace vkm {

class HistoryKeeper;
class InterruptedWrites;

class TFormWriteController : public TransferDialog {
    Q_OBJECT
public:
    explicit TFormWriteController(AppContext& ctx, QWidget* parent = nullptr);

    // "Записать"
    void Button1Click();

    // The on-line write of an editor's range through this dialog's fields:
    // 0 all blocks written, 1 a block failed.
    int writeOnLine(int from, int to);
    TransferProgress progress();

    // Shows the dialog while it finishes a recorded write: "Повторить
    // запись" writes the intended image, "Восстановить прежние" the one
    // before, each only where the controller differs, then read back.
    // True when the controller then holds the image chosen.
    bool finishInterrupted(const InterruptedWrite& w, InterruptedChoice choice);
    // After a read of the port's device (`image`, 2048 bytes): a record
    // whose images both differ from it is offered in the box; one that the
    // controller matches is removed. Once a choice has been written, the
    // settings in memory become the controller's again (they held the
    // mixed image the read found), so that an on-line Apply edits what the
    // controller holds.
    void checkPending(const ImageBuffer& image);
    // At start-up: the record of the port's device is offered (a record of
    // another device waits until a read or the on-line connection uses it).
    void offerPendingAtStart();

    QProgressBar* pBar;
    // Asked before anything of a write happens (the settings check): false
    // leaves the write unbegun. None: no question.
    std::function<bool()> confirmWrite;
    // Where the controller's settings are kept before a write (none: no
    // read before the write).
    HistoryKeeper* history = nullptr;
    // The option "Записывать все блоки" and the records (none: no record).
    InterruptedWrites* interrupted = nullptr;

protected:
    void startClicked() override { Button1Click(); }
    QString failedStatus() const override { return writeErrorStatus(); }

private:
    // One write of `intended` with its messages; an interruption offers the
    // box and runs the choice.
    // True when the controller holds `intended` afterwards.
    bool writeImage(const ImageBuffer& intended, bool readFirst, bool allBlocks);
    // The box; the image written when a choice was written.
    std::optional<ImageBuffer> offer(const InterruptedWrite& w, const QString& lead);
};

} // namespace vkm
