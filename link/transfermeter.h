#pragma once
// The one progress of a transfer made of phases (the read before a write,
// the writes, the read-back): the blocks done of the blocks to do and the
// time left. The time left comes from the bytes still to cross the line
// (request, reply and address byte of every request, 11 bits a byte at the
// line speed) and, once some requests are done, from the time they took per
// byte, so a slow controller or a retried block corrects it as it goes.

#include "link/transfer.h"

#include <QElapsedTimer>
#include <QString>

namespace vkm {

class TransferMeter {
public:
    // Wire bytes of one request and its reply, address byte included.
    static constexpr int kReadBytes = 1 + 7 + 11;  // ReadBlock of 8
    static constexpr int kWriteBytes = 1 + 14 + 2; // WriteBlock of 8
    static constexpr int kMathBytes = 1 + 6 + 4;   // MathOff, MathOn

    explicit TransferMeter(int baud = 9600);

    // The work still to do, all phases together; may be set again (the
    // blocks to write are known once the controller has been read).
    void plan(int readBlocks, int writeBlocks, int verifyBlocks, int mathRequests);
    // Starts the clock.
    void start();
    void step(TransferStep s);

    int blocksDone() const { return blocksDone_; }
    int blocksTotal() const { return blocksDone_ + reads_ + writes_ + verifies_; }
    // 0..1000 of the bytes of the whole transfer.
    int permille() const;
    double secondsLeft() const;
    // "Блоки: 120 из 284, осталось 12 с"
    QString text() const;

    // A TransferProgress whose stepDone counts here and calls `changed`.
    // Writes count as the writes planned; a read-back counts against the
    // verification once the writes are done.
    void attach(TransferProgress& progress, std::function<void()> changed);

private:
    long bytesLeft() const;
    int baud_;
    int reads_ = 0, writes_ = 0, verifies_ = 0, maths_ = 0;
    int blocksDone_ = 0;
    long bytesDone_ = 0;
    QElapsedTimer clock_;
};

// "12 с", "1 мин 05 с"
QString secondsText(double seconds);

} // namespace vkm
