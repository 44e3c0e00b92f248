/*
 * Runs the flash dump dialog: the constructor lays out the sector boxes, the folder field, the
 * progress bar and the buttons, and run() takes a new or resumed dump of the chosen folder through
 * dumpFlash or resumeFlashDump. Two flags tie the handlers together. running_ drives the buttons
 * through updateButtons and makes done() put off a close. stop_ is polled by the dump through
 * progress.stopRequested, so "Стоп" and closing only ask the dump to stop. Progress callbacks feed
 * the status line, the bar, the time-left label and the retry label, and processEvents lets clicks
 * arrive while the dump runs.
 */
#include "service/readcontrollerxmemory.h"

#include "core/files.h"
#include "core/state.h"
#include "core/textfields.h"
#include "link/dumpmanifest.h"
#include "link/infolog.h"
#include "link/inifile.h"
#include "link/messages.h"
#include "link/protocol.h"
#include "ui/context.h"
#include "ui/guard.h"
#include "ui/scopedflag.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <optional>

namespace vkm {

TFormReadControllerXMemory::TFormReadControllerXMemory(AppContext& ctx, QWidget* parent, IniFile* ini)
    : QDialog(parent), ctx_(ctx), ini_(ini)
{
    setObjectName(QStringLiteral("FormReadControllerXMemory"));
    setWindowTitle(QStringLiteral("Чтение настроек из контроллера"));

    Edit1 = new QLineEdit;
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    auto* sectors = new QGroupBox(QStringLiteral("Sectors"));
    auto* sl = new QGridLayout(sectors);
    // Seven boxes to a row: index 9 lands in row 1, column 2 and is captioned "10".
    for (int i = 0; i < kFlashSectors; ++i) {
        Sector[i] = new QCheckBox(QString::number(i + 1));
        Sector[i]->setObjectName(QStringLiteral("Sector%1").arg(i + 1));
        sl->addWidget(Sector[i], i / 7, i % 7);
    }
    EditFolder = new QLineEdit;
    EditFolder->setObjectName(QStringLiteral("EditFolder"));
    btBrowse = new QPushButton(QStringLiteral("Обзор..."));
    btBrowse->setObjectName(QStringLiteral("btBrowse"));
    auto* folderLabel = new QLabel(QStringLiteral("Папка:"));
    folderLabel->setBuddy(EditFolder);
    auto* folder = new QHBoxLayout;
    folder->addWidget(folderLabel);
    folder->addWidget(EditFolder, 1);
    folder->addWidget(btBrowse);
    pbar = new QProgressBar;
    pbar->setObjectName(QStringLiteral("pbar"));
    // This starting range is replaced by the total the dump reports through progress.position.
    pbar->setRange(0, kFlashBlocks);
    pbar->setValue(0);
    LabelLeft = new QLabel;
    LabelLeft->setObjectName(QStringLiteral("LabelLeft"));
    Label1 = new QLabel;
    Label1->setObjectName(QStringLiteral("Label1"));
    for (QLabel* l : {LabelLeft, Label1})
        l->setMinimumHeight(l->fontMetrics().height()); // empty until the dump runs
    btStop = new QPushButton(QStringLiteral("Стоп"));
    btStop->setObjectName(QStringLiteral("btStop"));
    btRead = new QPushButton(QStringLiteral("Прочитать"));
    btRead->setObjectName(QStringLiteral("btRead"));
    btResume = new QPushButton(QStringLiteral("Продолжить"));
    btResume->setObjectName(QStringLiteral("btResume"));
    btClose = new QPushButton(QStringLiteral("Закрыть"));
    btClose->setObjectName(QStringLiteral("btClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btStop);
    buttons->addStretch();
    buttons->addWidget(btRead);
    buttons->addWidget(btResume);
    buttons->addWidget(btClose);

    auto* l = new QVBoxLayout(this);
    l->addWidget(Edit1);
    l->addWidget(sectors);
    l->addLayout(folder);
    l->addWidget(pbar);
    l->addWidget(LabelLeft);
    l->addWidget(Label1);
    l->addLayout(buttons);
    // The size is fixed from the layout's hint, never narrower than 460 pixels.
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));

    connect(btRead, &QPushButton::clicked, this, &TFormReadControllerXMemory::btReadClick);
    connect(btResume, &QPushButton::clicked, this, &TFormReadControllerXMemory::btResumeClick);
    connect(btStop, &QPushButton::clicked, this, &TFormReadControllerXMemory::btStopClick);
    connect(btBrowse, &QPushButton::clicked, this, &TFormReadControllerXMemory::btBrowseClick);
    connect(btClose, &QPushButton::clicked, this, &TFormReadControllerXMemory::reject);
    // Whether "Продолжить" is offered depends on the folder's contents, so each edit of the folder
    // checks again.
    connect(EditFolder, &QLineEdit::textChanged, this, &TFormReadControllerXMemory::updateButtons);
}

QString TFormReadControllerXMemory::timeLeftText(qint64 ms)
{
    // A negative time means the remaining time is unknown, which gives an empty label.
    if (ms < 0)
        return {};
    // Rounds up to whole seconds: 192001 ms gives 193 s, shown as "Осталось: 3 мин 13 с"; 1 ms
    // still shows 1 s.
    const qint64 s = (ms + 999) / 1000;
    if (s < 60)
        return QStringLiteral("Осталось: %1 с").arg(s);
    return QStringLiteral("Осталось: %1 мин %2 с").arg(s / 60).arg(s % 60);
}

void TFormReadControllerXMemory::setDirectory(const QString& dir) { EditFolder->setText(dir); }

QString TFormReadControllerXMemory::directory() const
{
    const QString text = EditFolder->text().trimmed();
    // Blank text gives an empty folder, which run() refuses; a relative path is resolved against
    // the current working directory.
    return text.isEmpty() ? QString() : QDir(text).absolutePath();
}

void TFormReadControllerXMemory::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show, such as restoring a minimized window, keeps the last dump's results;
    // only a show by the program resets the fields.
    if (e->spontaneous())
        return;
    Edit1->clear();
    Label1->clear();
    LabelLeft->clear();
    pbar->setValue(0);
    for (QCheckBox* b : Sector)
        b->setChecked(true);
    const QString last = ini_ ? ini_->value(ini::kFlashDump, ini::kFolder).value_or(QString()) : QString();
    // The proposal takes the remembered folder, the text of Settings field 1 and today's date; its
    // rule lives in proposeDumpFolder.
    EditFolder->setText(proposeDumpFolder(last, textString(Settings, kTextFields[1]), QDate::currentDate()));
    stop_ = true;
    updateButtons();
}

void TFormReadControllerXMemory::updateButtons()
{
    btStop->setEnabled(running_);
    btRead->setEnabled(!running_);
    btBrowse->setEnabled(!running_);
    EditFolder->setReadOnly(running_);
    // Resume is offered only when idle, with a non-empty folder for which dumpUnfinished reports
    // true.
    btResume->setEnabled(!running_ && !directory().isEmpty() && dumpUnfinished(directory()));
}

void TFormReadControllerXMemory::done(int r)
{
    // Set before the running check, so a dump in progress sees the stop at its next poll.
    stop_ = true;
    // done() can be reached mid-dump because processEvents in the dump delivers the "Закрыть"
    // click or Esc.
    if (running_) {
        // The dump ends after its current block; the dialog closes then.
        pendingClose_ = r;
        return;
    }
    QDialog::done(r);
}

void TFormReadControllerXMemory::btStopClick() { stop_ = true; }

void TFormReadControllerXMemory::btBrowseClick()
{
    // Guards direct calls too, not only clicks on the disabled button.
    if (running_)
        return;
    // A cancelled prompt leaves the field as it was.
    if (const auto chosen = ctx_.prompts.folderName(EditFolder->text().trimmed()))
        EditFolder->setText(QDir::toNativeSeparators(*chosen));
}

void TFormReadControllerXMemory::rememberFolder(const QString& dir)
{
    if (!ini_)
        return;
    // A vkm.ini that cannot be written costs only the remembered folder.
    try {
        ini_->load(); // keep what others wrote since
        ini_->setValue(ini::kFlashDump, ini::kFolder, dir);
        ini_->save();
    } catch (const FileError& e) {
        // The error goes to the information log only; the dump still runs.
        ctx_.protocol.log().add(e.message());
    }
}

void TFormReadControllerXMemory::btReadClick() { run(false); }

void TFormReadControllerXMemory::btResumeClick() { run(true); }

void TFormReadControllerXMemory::run(bool resume)
{
    // processEvents during a dump can deliver a second read or resume; it is ignored.
    if (running_)
        return;
    const QString dir = directory();
    if (dir.isEmpty()) {
        ctx_.prompts.error(QStringLiteral("Укажите папку для файлов дампа."));
        return;
    }
    SectorSet chosen{};
    for (int i = 0; i < kFlashSectors; ++i)
        chosen[i] = Sector[i]->isChecked();
    if (resume) {
        // The sectors are the manifest's.
        DumpManifest m;
        // A manifest that cannot be loaded ends the resume before anything runs.
        if (!guarded(ctx_.prompts, [&] { m = DumpManifest::load(dir); }))
            return;
        chosen = SectorSet{};
        for (const SectorRecord& s : m.sectors)
            chosen[s.sector - 1] = true;
        for (int i = 0; i < kFlashSectors; ++i)
            Sector[i]->setChecked(chosen[i]);
    } else if (const QStringList others = dumpFilesIn(dir); !others.isEmpty()) {
        if (ctx_.prompts.ask(Prompter::Kind::Confirmation,
                             QStringLiteral("В папке %1 уже есть файлы другого дампа (%2). Заменить их?")
                                 .arg(QDir::toNativeSeparators(dir), others.join(QStringLiteral(", "))))
            != Prompter::Answer::Yes)
            return;
        if (!guarded(ctx_.prompts, [&] { removeDumpFiles(dir); }))
            return;
    }
    // Stored before the dump starts, so the folder is remembered even if the dump fails or stops.
    rememberFolder(dir);

    // Kept in an optional so that running.reset() below ends it before the outcome is shown, not
    // at the end of the function.
    std::optional<ScopedFlag> running;
    running.emplace(running_, [this] { updateButtons(); });
    stop_ = false;
    // A close left over from an earlier dump must not close this one.
    pendingClose_ = -1;
    Label1->clear();
    LabelLeft->clear();
    updateButtons();

    FlashDumpProgress progress;
    progress.status = [this](const QString& s) { Edit1->setText(s); };
    progress.position = [this](int done, int total, qint64 msLeft) {
        pbar->setRange(0, total);
        pbar->setValue(done);
        LabelLeft->setText(timeLeftText(msLeft));
    };
    progress.attempt = [this](uint32_t address, int retries) { Label1->setText(flashAttemptText(address, retries)); };
    // Keeps the dialog responsive, which is how "Стоп" and "Закрыть" reach stop_ mid-dump.
    progress.processEvents = [] { QCoreApplication::processEvents(); };
    progress.stopRequested = [this] { return stop_; };

    FlashDumpOutcome out;
    // finished is false when guarded caught an error; out then keeps its default values.
    const bool finished = guarded(ctx_.prompts, [&] {
        out = resume ? resumeFlashDump(ctx_.protocol, dir, progress) : dumpFlash(ctx_.protocol, chosen, dir, progress);
    });

    // The running state ends before any message box, so the buttons are usable again when the box
    // appears.
    running.reset();
    updateButtons();
    LabelLeft->clear();
    if (finished && out.failedBlocks)
        LabelLeft->setText(QStringLiteral("Не прочитано блоков: %1 (отмечены в %2)")
                               .arg(out.failedBlocks).arg(QLatin1String(DumpManifest::kFileName)));
    if (finished) {
        switch (out.result) {
        case FlashDumpOutcome::Ok:
            Edit1->setText(readOkStatus());
            ctx_.prompts.information(receivedMessage());
            break;
        case FlashDumpOutcome::Failed:
            Edit1->setText(readErrorStatus());
            ctx_.prompts.error(readFailedMessage());
            break;
        case FlashDumpOutcome::Stopped:
            Edit1->setText(QStringLiteral("User stop read data!"));
            ctx_.prompts.error(QStringLiteral("Стоп чтения!"));
            break;
        }
    } else {
        // The error itself was handled inside guarded; only the status line is set here.
        Edit1->setText(readErrorStatus());
    }
    // A close asked for during the dump is carried out only now, after the outcome messages; the
    // base done() skips the override's running check.
    if (pendingClose_ >= 0) {
        const int r = pendingClose_;
        pendingClose_ = -1;
        QDialog::done(r);
    }
}

} // namespace vkm
