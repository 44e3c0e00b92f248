#pragma once
// The message texts and status lines the transfers and the dialogs share.

#include <QString>

namespace vkm {

// The boxes that end a transfer.
inline QString receivedMessage() { return QStringLiteral("Данные получены!"); }
inline QString readFailedMessage() { return QStringLiteral("Ошибка чтения!"); }
inline QString writtenMessage() { return QStringLiteral("Данные записаны в контроллер!"); }
inline QString writeFailedMessage() { return QStringLiteral("Ошибка записи данных!"); }

// Status lines: the transfer dialogs' field and the information log.
inline QString readingStatus() { return QStringLiteral("Read data..."); }
inline QString readOkStatus() { return QStringLiteral("Read data Ok!"); }
inline QString readErrorStatus() { return QStringLiteral("Error read data!"); }
// A read stopped by "Отмена".
inline QString stoppedStatus() { return QStringLiteral("User stop read data!"); }
inline QString writingStatus() { return QStringLiteral("Write data..."); }
inline QString writeOkStatus() { return QStringLiteral("Write data Ok!"); }
inline QString writeErrorStatus() { return QStringLiteral("Error write data!"); }
// The read-back that proves a write: its own phase in the status field.
inline QString verifyingStatus() { return QStringLiteral("Verify data..."); }
inline QString transmittingStatus() { return QStringLiteral("Transmit data..."); }

// The information log's lines of a request: a failed attempt, its outcome.
inline QString retryLine() { return QStringLiteral("..."); }
inline QString requestOkLine() { return QStringLiteral("Ok!"); }
inline QString requestErrorLine() { return QStringLiteral("!!! Error !!!"); }

} // namespace vkm
