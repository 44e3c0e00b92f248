#pragma once
// The record of a settings write that has begun and not yet ended: the image
// meant for the controller, the image it held before (when it was read), the
// blocks to write and those written, the port, the crane's serial text and
// the time. It is written before the first block is sent and brought up to
// date after each block, so that a write broken by the line, by "Отмена" or
// by the end of the application leaves it behind; it goes once the
// controller holds either image again.
//
// One record per device in the history folder,
// "interrupted-write-XXXXXXXX.txt" (XXXXXXXX from the device's path), lines
// "key<TAB>value", beside its images "interrupted-write-XXXXXXXX-intended.bin"
// and "...-backup.bin" (2048 bytes each, as `vkmtool write IMAGE --changed`
// takes them).

#include "settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace vkm {

inline constexpr int kImageBlocks = 256;
inline constexpr int kImageBlockSize = 8;

// The blocks (0..255) whose 8 bytes differ between two images.
std::vector<int> changedBlocks(const ImageBuffer& a, const ImageBuffer& b);
// Blocks 0..255.
std::vector<int> allBlocks();

struct InterruptedWrite {
    QString port;   // "COM1" (vkmtool: the device)
    QString device; // "/dev/ttyUSB0": the record's key
    QString serial; // the crane's serial text of the intended settings
    QDateTime time;
    QByteArray intended; // 2048 bytes
    QByteArray backup;   // 2048 bytes, or empty when the controller was not read first
    std::vector<int> planned;
    std::vector<int> written;

    bool hasBackup() const { return backup.size() == qsizetype(kImageSize); }
    // The image as an ImageBuffer (offsets 2048.. zero).
    ImageBuffer intendedImage() const;
    ImageBuffer backupImage() const;
    // "Запись прервана: записано N из M блоков, контроллер содержит
    // смешанные настройки."
    QString interruptedText() const;
};

class InterruptedWriteStore {
public:
    // `folder` empty: the history folder, looked up at each use.
    explicit InterruptedWriteStore(QString folder = {});
    QString folder() const;
    QString pathFor(const QString& device) const;
    // The images beside a record.
    static QString intendedPath(const QString& recordPath);
    static QString backupPath(const QString& recordPath);

    // Writes the record through a temporary file and a rename, so that a
    // killed process leaves the previous state or the new one. `durable`
    // (the first write of a record) also writes its images and waits for
    // the disk; later writes bring only the blocks written up to date.
    // Throws FileError.
    void save(const InterruptedWrite& w, bool durable = false) const;
    std::optional<InterruptedWrite> load(const QString& device) const;
    // Every record in the folder, oldest first.
    QList<InterruptedWrite> all() const;
    void remove(const QString& device) const;

private:
    QString folder_;
};

} // namespace vkm
