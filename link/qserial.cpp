/*
 * Drives a serial port through QSerialPort for the protocol layer. open() sets the device, the
 * baud rate and the fixed framing, and records why an open failed. Each byte-level call checks
 * isOpen() first and does nothing, or returns zero or false, while the port is shut. Port errors
 * reach onError through the errorOccurred signal. On a device failure it sets failed_ at once,
 * reports once and queues the real close, so isOpen() is false before port_ is actually closed.
 */
#include "link/qserial.h"

#include "link/inifile.h"

#include <QThread>

#include <cerrno>
#include <cstring>

namespace vkm {

QtSerialLink::QtSerialLink(const IniFile* ini, QObject* parent) : SerialLink(parent), ini_(ini)
{
    // Made once in the constructor; it carries errors raised inside waitForReadyRead, write and
    // read to onError.
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialLink::onError);
}

QtSerialLink::~QtSerialLink() { port_.close(); }

QString QtSerialLink::defaultDevice(int comNumber)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(comNumber);
#else
    // Off Windows the number shifts down by one: COM1 is /dev/ttyS0 and COM9 is /dev/ttyS8.
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
#endif
}

QString QtSerialLink::deviceFor(int comNumber) const
{
#ifdef Q_OS_WIN
    return defaultDevice(comNumber);
#else
    if (ini_) {
        // A blank value counts as unset, so a key written empty still falls back to the default
        // device.
        if (const auto v = ini_->value(ini::kPorts, ini::portKey(comNumber)); v && !v->isEmpty())
            return *v;
    }
    return defaultDevice(comNumber);
#endif
}

void QtSerialLink::storePorts(IniFile& ini)
{
#ifndef Q_OS_WIN
    for (int n = 1; n <= ini::kPortCount; ++n) {
        const QString key = ini::portKey(n);
        const auto v = ini.value(ini::kPorts, key);
        // Non-empty entries are written back unchanged; missing or blank ones get the default,
        // e.g. port 3 gets /dev/ttyS2. Nothing is saved to disk here.
        ini.setValue(ini::kPorts, key, v && !v->isEmpty() ? *v : defaultDevice(n));
    }
#else
    Q_UNUSED(ini);
#endif
}

bool QtSerialLink::open()
{
    // Closing first makes open() a reopen: an open port emits openChanged(false) first. Resetting
    // failed_ lets isOpen() be true again after a device failure.
    close();
    failed_ = false;
    const QString dev = device();
    port_.setPortName(dev);
    port_.setBaudRate(baud_);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::TwoStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.setReadBufferSize(kReceiveBuffer);
    // Cleared so that a nonzero errno after a failed open can be taken as the system's reason;
    // otherwise the message names the QSerialPort error code.
    errno = 0;
    if (!port_.open(QIODevice::ReadWrite)) {
        const int sysError = errno;
        // QSerialPort reports a device held by another program (its lock or
        // the exclusive mode) as a permission error.
        const QSerialPort::SerialPortError qtError = port_.error();
        const bool refused = qtError == QSerialPort::PermissionError || qtError == QSerialPort::OpenError;
        const QString systemText = sysError != 0 ? QString::fromLocal8Bit(std::strerror(sysError))
                                                 : QStringLiteral("ошибка QSerialPort %1").arg(int(qtError));
        setPortError(diagnoseOpenFailure(dev, refused, systemText));
        error_ = notOpenText();
        // Clears the failure so that a later error() check does not see it.
        port_.clearError();
        return false;
    }
    // Modem lines: a pseudo-terminal or an adapter without them refuses;
    // the line works without them.
    port_.setDataTerminalReady(false);
    port_.setRequestToSend(true);
    port_.clearError();
    error_.clear();
    // An empty PortError drops the reason left by an earlier failed open or vanished device.
    setPortError({});
    emit openChanged(true);
    return true;
}

void QtSerialLink::close()
{
    // Read through isOpen() before closing, so after a device failure no second openChanged(false)
    // goes out; onError already sent it.
    const bool wasOpen = isOpen();
    if (port_.isOpen())
        port_.close();
    port_.clearError();
    if (wasOpen)
        emit openChanged(false);
}

// A port whose device failed counts as closed even before the queued close has run.
bool QtSerialLink::isOpen() const { return port_.isOpen() && !failed_; }

int QtSerialLink::outputPending() const
{
    return isOpen() ? static_cast<int>(port_.bytesToWrite()) : 0;
}

void QtSerialLink::flushInput()
{
    if (!isOpen())
        return;
    port_.clear(QSerialPort::Input);
    port_.readAll();
}

void QtSerialLink::flushOutput()
{
    if (isOpen())
        port_.clear(QSerialPort::Output);
}

bool QtSerialLink::byteReady()
{
    return isOpen() && port_.bytesAvailable() > 0;
}

uint8_t QtSerialLink::getByte()
{
    // A closed port returns 0, the same as a received zero byte, so byteReady() is the way to tell
    // them apart.
    char c = 0;
    if (isOpen())
        port_.getChar(&c);
    return static_cast<uint8_t>(c);
}

bool QtSerialLink::putBlock(const uint8_t* data, int n)
{
    if (!isOpen())
        return false;
    // A short or failed write returns false without flushing.
    if (port_.write(reinterpret_cast<const char*>(data), n) != n)
        return false;
    port_.flush(); // hand the bytes to the device now, not at the next event loop turn
    return true;
}

void QtSerialLink::waitForByte(int ms)
{
    if (!isOpen()) {
        // While closed, the wait still takes its full time, so a polling loop keeps its pace
        // instead of spinning.
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    if (port_.bytesAvailable() > 0)
        return;
    if (!port_.waitForReadyRead(ms) && port_.error() == QSerialPort::TimeoutError)
        port_.clearError(); // its own timeout, not a port failure
}

void QtSerialLink::onError(QSerialPort::SerialPortError e)
{
    switch (e) {
    case QSerialPort::NoError:
        return;
    // Neither is a failure of the device; clearing keeps error() free for the next check.
    case QSerialPort::TimeoutError:
    case QSerialPort::UnsupportedOperationError:
        port_.clearError();
        return;
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        // Once failed_ is set, repeated reports of the same failure are ignored until open()
        // resets it.
        if (!port_.isOpen() || failed_)
            return;
        // The device went away. QSerialPort goes on reporting it in a loop
        // while it stays open, so close it, but not from inside its own
        // signal: queue the close and report once.
        failed_ = true;
        setPortError({PortFault::Vanished, {}, {}, {}});
        error_ = notOpenText();
        // The queued call runs on a later event loop turn. closeAfterFailure checks failed_ again
        // because an open() in between resets it, and then the new port stays open.
        QMetaObject::invokeMethod(this, &QtSerialLink::closeAfterFailure, Qt::QueuedConnection);
        emit failed(error_);
        // Sent while port_ is still open; the later close emits nothing more because isOpen() is
        // already false.
        emit openChanged(false);
        return;
    default:
        return;
    }
}

void QtSerialLink::closeAfterFailure()
{
    if (failed_) {
        port_.close();
        port_.clearError();
    }
}

} // namespace vkm
