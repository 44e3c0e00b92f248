/*
 * Builds the shared transfer dialog around one flag, running_: runTransfer sets it for the length
 * of a transfer, setRunning switches which buttons work, and reject and closeEvent refuse to close
 * while it is set. "Отмена" only raises cancelRequested_, which a progress from meteredProgress
 * hands to the transfer to poll, while the same progress pumps the event loop so that the click
 * arrives at all.
 */
#include "app/transferdialog.h"

#include "link/transfermeter.h"
#include "ui/buttonrow.h"
#include "ui/guard.h"
#include "ui/scopedflag.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vkm {

TransferDialog::TransferDialog(AppContext& ctx, const QString& title, const QString& startText,
                               const QString& barName, QWidget* parent)
    : QDialog(parent), ctx_(ctx)
{
    setWindowTitle(title);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(barName);
    // One bar step per image byte; showMeter scales the meter's per-mille onto this range.
    bar_->setRange(0, 2048);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    Button1 = new QPushButton(startText, this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Закрыть"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setEnabled(false);
    // None of the three becomes the default button, so Enter in the dialog presses none of them.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    CancelButton->setAutoDefault(false);

    auto* buttons = buttonRow({Button1, CancelButton, Button2});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Edit1);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    setFixedSize(360, sizeHint().height());

    connect(Button1, &QPushButton::clicked, this, [this] { guarded(ctx_.prompts, [this] { startClicked(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        if (running_)
            cancelRequested_ = true;
    });
}

void TransferDialog::showMeter(const TransferMeter& meter)
{
    // For example, 500 per mille gives 2048 × 500 / 1000 = 1024.
    bar_->setValue(bar_->maximum() * meter.permille() / 1000);
    bar_->setFormat(meter.text());
    bar_->setTextVisible(true);
}

TransferProgress TransferDialog::meteredProgress(TransferMeter& meter)
{
    TransferProgress p;
    p.status = [this](const QString& s) { Edit1->setText(s); };
    // Without this the dialog would not repaint during the transfer and an "Отмена" click would
    // never be handled.
    p.processEvents = [] { QApplication::processEvents(); };
    p.cancelled = [this] { return cancelRequested_; };
    // The progress keeps a reference to meter, which must outlive every use of the progress.
    meter.attach(p, [this, &meter] { showMeter(meter); });
    meter.start();
    showMeter(meter);
    return p;
}

void TransferDialog::showEvent(QShowEvent* e)
{
    // Only a new opening empties the status: a restore after a minimise
    // (the window system's own show) keeps what the transfer says.
    if (!e->spontaneous()) {
        Edit1->clear();
        bar_->setTextVisible(false);
    }
    QDialog::showEvent(e);
}

void TransferDialog::setRunning(bool on)
{
    running_ = on;
    // A new run starts without the "Отмена" of the run before.
    if (on)
        cancelRequested_ = false;
    Button1->setEnabled(!on);
    Button2->setEnabled(!on);
    CancelButton->setEnabled(on);
}

void TransferDialog::endRunning()
{
    setRunning(false);
}

void TransferDialog::runTransfer(const std::function<void()>& transfer)
{
    if (running_)
        return;
    const ScopedFlag running(running_, [this] { setRunning(false); });
    setRunning(true);
    try {
        transfer();
    } catch (...) {
        Edit1->setText(failedStatus());
        throw;
    }
}

// Escape and "Закрыть" both end up here, so neither closes the dialog while a transfer runs.
void TransferDialog::reject()
{
    // the transfer owns the line until it has ended
    if (!running_)
        QDialog::reject();
}

void TransferDialog::closeEvent(QCloseEvent* e)
{
    // The window's own close button is refused the same way.
    if (running_)
        e->ignore();
    else
        QDialog::closeEvent(e);
}

} // namespace vkm
