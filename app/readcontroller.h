#pragma once
// "Чтение настроек из контроллера": reads the 256 image blocks and unpacks
// them into the settings. The same dialog shows the read of a compare with
// the controller.

#include "app/transferdialog.h"
#include "core/settings.h"
#include "link/messages.h"
#include "link/transfer.h"

#include <functional>
#include <memory>

namespace vkm {

class HistoryKeeper;

class TFormReadController : public TransferDialog {
    Q_OBJECT
public:
    explicit TFormReadController(AppContext& ctx, QWidget* parent = nullptr);

    // "Прочитать"
    void Button1Click();

    // Shows the dialog while it reads the controller's settings for a
    // compare, unpacked over a copy of the settings in memory and kept in
    // the history; the settings themselves stay as they are. Null after
    // "Ошибка чтения!".
    std::unique_ptr<SettingsRecord> readForCompare();

    QProgressBar* pbar;
    // Where every image read is kept (none: not kept).
    HistoryKeeper* history = nullptr;
    // After "Прочитать" read every block, with the image read.
    std::function<void(const ImageBuffer&)> readDone;

protected:
    void startClicked() override { Button1Click(); }
    QString failedStatus() const override { return readErrorStatus(); }

private:
    // The status field and bar through a read of all blocks.
    TransferOutcome readWithProgress(ImageBuffer& image);
};

} // namespace vkm
