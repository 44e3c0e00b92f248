#pragma once
// A settings record as bytes (as kept in files) and as the packed EEPROM
// image vkm-sim is started with, and the simulator's request log read as
// the blocks it read and wrote.

#include "core/image.h"
#include "core/state.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vkm {

inline QByteArray bytesOf(const SettingsRecord& r)
{
    return QByteArray(reinterpret_cast<const char*>(r.bytes()), kSettingsSize);
}

inline QByteArray imageOf(const SettingsRecord& r)
{
    ImageBuffer image{};
    PackImage(r, image);
    return QByteArray(reinterpret_cast<const char*>(image.data()), kImageSize);
}

// The blocks of the simulator's requests by kind, in order: "r17" read,
// "w17" written, "off", "on"; anything else as its hex.
inline QStringList requestKinds(const QStringList& wire)
{
    QStringList out;
    for (const QString& line : wire) {
        QList<int> b;
        for (const QString& h : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            b << h.toInt(nullptr, 16);
        if (b.size() >= 2 && b[0] == 1)
            b.removeFirst();
        const int block = b.size() >= 4 ? (b[1] | (b[2] << 8) | (b[3] << 16)) / 8 : 0;
        if (b.size() == 7 && b[0] == 4)
            out << QStringLiteral("r%1").arg(block);
        else if (b.size() == 14 && b[0] == 5)
            out << QStringLiteral("w%1").arg(block);
        else if (b.size() == 6 && b[0] == 6 && b[4] == 254)
            out << QStringLiteral("on");
        else if (b.size() == 6 && b[0] == 6 && b[4] == 255)
            out << QStringLiteral("off");
        else
            out << line;
    }
    return out;
}

// blockRange('w', 176, 178) is {"w176", "w177", "w178"}.
inline QStringList blockRange(char kind, int first, int last)
{
    QStringList out;
    for (int b = first; b <= last; ++b)
        out << QStringLiteral("%1%2").arg(QLatin1Char(kind)).arg(b);
    return out;
}

} // namespace vkm
