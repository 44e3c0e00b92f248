#pragma once
// What the application adds to the record of an interrupted write: the
// option "Записывать все блоки" (vkm.ini, section "Write", key AllBlocks, 0
// when missing), the box that offers "Повторить запись", "Восстановить
// прежние" and "Закрыть", and the check for a pending record on a port.

#include "core/interruptedwrite.h"

#include <QString>

namespace vkm {

class LinkSession;
class Prompter;

enum class InterruptedChoice { Retry, Restore, Close };

class InterruptedWrites {
public:
    explicit InterruptedWrites(LinkSession& link);

    InterruptedWriteStore store;

    bool allBlocks() const;
    void setAllBlocks(bool on); // throws FileError

    // The record of the port's device, if any.
    std::optional<InterruptedWrite> pendingFor(const QString& device) const { return store.load(device); }

    // The box: `lead` (a port's message, or the words for a pending record)
    // above "Запись прервана: записано N из M блоков, ..."; "Восстановить
    // прежние" only when the record holds the controller's earlier image.
    static InterruptedChoice ask(Prompter& prompts, const InterruptedWrite& w, const QString& lead = {});
    // "Незавершённая запись в контроллер: COM1 (/dev/ttyUSB0), 13.12.2026
    // 10:40:05, заводской номер A 17/3."
    static QString pendingText(const InterruptedWrite& w);

private:
    LinkSession& link_;
};

inline const QString kWriteSection = QStringLiteral("Write");
inline const QString kAllBlocksKey = QStringLiteral("AllBlocks");

} // namespace vkm
