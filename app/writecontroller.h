#pragma once
// "Запись настроек в контроллер": reads and keeps the controller's settings
// (when the option is on), packs the settings, writes all 256 image blocks
// and reads them back. Its status field and progress bar also report the
// on-line writes of the editors (WriteOnLine), while the dialog itself stays
// hidden.

#include "app/transferdialog.h"
#include "link/messages.h"
#include "link/transfer.h"

namespace vkm {

class HistoryKeeper;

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

    QProgressBar* pBar;
    // Asked before anything of a write happens (the settings check): false
    // leaves the write unbegun. None: no question.
    std::function<bool()> confirmWrite;
    // Where the controller's settings are kept before a write (none: no
    // read before the write).
    HistoryKeeper* history = nullptr;

protected:
    void startClicked() override { Button1Click(); }
    QString failedStatus() const override { return writeErrorStatus(); }

private:
    // The read before a write: false when a block could not be read.
    bool keepControllerSettings();
};

} // namespace vkm
