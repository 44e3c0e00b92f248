#include "link/settingswrite.h"

#include "core/files.h"
#include "link/infolog.h"
#include "link/messages.h"
#include "link/protocol.h"
#include "link/transfermeter.h"

#include <QDateTime>

namespace vkm {
namespace {

QByteArray imageBytes(const ImageBuffer& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(kImageSize));
}

// Keeps the record on disk; a failure is reported once and the write goes on
// without it.
class Recorder {
public:
    Recorder(const SettingsWriteJob& job, InterruptedWrite w) : job_(job), w_(std::move(w)) {}

    void save(bool durable)
    {
        if (!job_.records || failed_)
            return;
        try {
            job_.records->save(w_, durable);
        } catch (const FileError& e) {
            failed_ = true;
            if (job_.recordFailed)
                job_.recordFailed(e.message());
        }
    }
    void remove()
    {
        if (job_.records)
            job_.records->remove(w_.device);
    }
    InterruptedWrite& record() { return w_; }

private:
    const SettingsWriteJob& job_;
    InterruptedWrite w_;
    bool failed_ = false;
};

} // namespace

namespace {

SettingsWriteResult writeHeld(Protocol& p, const SettingsWriteJob& job, const TransferProgress& progress)
{
    using End = SettingsWriteResult::End;
    const ImageBuffer& intended = *job.intended;
    SettingsWriteResult r;
    const std::optional<InterruptedWrite> earlier = job.records ? job.records->load(job.device) : std::nullopt;

    std::vector<int> blocks = allBlocks();
    if (job.meter)
        job.meter->plan(job.readFirst ? 256 : 0, 256, 256, 4);
    if (job.readFirst) {
        r.backup = std::make_shared<ImageBuffer>();
        r.outcome = readImage(p, *r.backup, progress);
        if (!r.outcome.ok) {
            r.end = r.outcome.cancelled ? End::NotBegun : End::ReadFailed;
            if (r.outcome.cancelled)
                p.log().add(QStringLiteral("write: not begun, cancelled during the read of the controller's settings"));
            else
                p.log().add(QStringLiteral("write: not begun, the controller's settings could not be read to keep them"));
            return r;
        }
        if (job.controllerRead)
            job.controllerRead(*r.backup);
        const std::vector<int> changed = changedBlocks(intended, *r.backup);
        p.log().add(QStringLiteral("%1 of 256 blocks differ").arg(changed.size()));
        if (!job.allBlocks)
            blocks = changed;
        if (blocks.empty()) {
            // The controller holds the settings: nothing is sent, and a
            // write left unfinished before is finished.
            if (earlier && job.records)
                job.records->remove(job.device);
            r.end = End::Unchanged;
            r.outcome.ok = true;
            if (job.meter)
                job.meter->plan(0, 0, 0, 0);
            return r;
        }
    }
    r.planned = int(blocks.size());
    if (job.meter)
        job.meter->plan(0, r.planned, job.verify ? r.planned : 0, 4);

    // The record goes to disk before the first block is sent.
    InterruptedWrite w;
    w.port = job.port;
    w.device = job.device;
    w.serial = job.serial;
    w.time = QDateTime::currentDateTime();
    w.intended = imageBytes(intended);
    // The settings before the first of several unfinished writes are those
    // to go back to; the controller's mixed image is not.
    if (earlier && earlier->hasBackup())
        w.backup = earlier->backup;
    else if (r.backup)
        w.backup = imageBytes(*r.backup);
    w.planned = blocks;
    Recorder recorder(job, w);
    recorder.save(true);

    TransferProgress writing = progress;
    writing.blockWritten = [&recorder, outer = progress.blockWritten](int b) {
        recorder.record().written.push_back(b);
        recorder.save(false);
        if (outer)
            outer(b);
    };
    r.outcome = job.verify ? writeVerifiedBlockList(p, intended, blocks, writing)
                           : writeImageBlockList(p, intended, blocks, writing);
    r.written = r.outcome.blocksWritten;

    if (r.outcome.ok) {
        recorder.remove();
        r.end = End::Written;
        return r;
    }
    if (r.written == r.planned) {
        // Every block acknowledged, and the read-back differs or failed:
        // the controller holds neither image, so the record stays.
        r.end = End::Failed;
        r.record = recorder.record();
        return r;
    }
    if (r.written == 0) {
        // Nothing written: the controller is as it was; an earlier
        // unfinished write stays recorded, now with this write's image.
        if (!earlier)
            recorder.remove();
        else
            r.record = recorder.record();
        r.end = End::Failed;
        return r;
    }
    r.end = End::Interrupted;
    r.record = recorder.record();
    return r;
}

} // namespace

SettingsWriteResult writeSettingsImage(Protocol& p, const SettingsWriteJob& job, const TransferProgress& progress)
{
    Protocol::Hold hold(p); // from the read to the read-back
    SettingsWriteResult r = writeHeld(p, job, progress);
    hold.end();
    return r;
}

} // namespace vkm
