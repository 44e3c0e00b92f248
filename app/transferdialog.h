#pragma once
// The shell that the read and write dialogs share: a status field, a progress
// bar over the 2048 image bytes, a start and a close button, and the rule that
// a running transfer owns the line: it cannot be started twice and the dialog
// closes only when it has ended.

#include "link/transfer.h"
#include "ui/context.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vkm {

class TransferMeter;

class TransferDialog : public QDialog {
    Q_OBJECT
public:
    bool running() const { return running_; }

    QLineEdit* Edit1;
    QPushButton* Button1; // start
    QPushButton* Button2; // "Закрыть"
    QPushButton* CancelButton; // "Отмена": stops a running transfer between two blocks

public slots:
    void reject() override;

protected:
    // `barName` is the progress bar's object name ("pbar", "pBar").
    TransferDialog(AppContext& ctx, const QString& title, const QString& startText, const QString& barName,
                   QWidget* parent);
    // Runs `transfer` with both buttons disabled; nothing when one runs
    // already. A transfer abandoned by an exception (a port that closed)
    // leaves failedStatus() in the status field; the exception goes on to
    // the caller, which reports it.
    void runTransfer(const std::function<void()>& transfer);
    // The status field's line of a failed transfer of this dialog.
    virtual QString failedStatus() const = 0;
    // Lets a finished transfer close the dialog from inside runTransfer.
    void endRunning();
    // "Отмена" pressed since the transfer began.
    bool cancelRequested() const { return cancelRequested_; }
    // A second transfer inside the running one (the choice of a box) starts
    // without the "Отмена" of the first.
    void resetCancel() { cancelRequested_ = false; }
    // The bar over the whole transfer with the blocks done and the time left.
    void showMeter(const TransferMeter& meter);
    // A progress whose cancel is "Отмена" and whose steps move the bar
    // through `meter`; the status goes to the status field.
    TransferProgress meteredProgress(TransferMeter& meter);
    virtual void startClicked() = 0;

    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

    AppContext& ctx_;
    QProgressBar* bar_;

private:
    void setRunning(bool on);
    bool running_ = false;
    bool cancelRequested_ = false;
};

} // namespace vkm
