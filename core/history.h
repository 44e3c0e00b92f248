#pragma once
// The history of settings images: every image read from a controller, the
// controller's settings before a write over them and the settings a command
// replaced, each kept as a settings file (15072 bytes) in one folder,
// $XDG_DATA_HOME/vkm/history/ (~/.local/share/vkm/history/). The newest 500
// are kept.
//
// Names: 20261213-031532-read-SERIAL.bin: the local time to the second, the
// kind and, when the crane's serial text is not empty, that text with every
// character but letters, digits, "-" and "_" made "_". "index.txt" lists the
// entries oldest first, one a line, "name<TAB>kind<TAB>port<TAB>crane
// type<TAB>serial", so a list needs no entry opened; an entry missing from
// the index is listed from its name.
//
// A calibration entry (kind "calibration") is the settings after a change of
// calibration points, with a text record beside it under the same name and
// ".txt": the channel, the old and new points, the captured means and their
// spread, the time, the port and the crane.

#include "settings.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace vkm {

// Written: the image a successful write left in the controller, unpacked
// over the settings written. Calibration: the settings after calibration
// points changed, with a text record beside them. Unsaved: settings in
// memory that differed from their file when a signal ended the application.
enum class HistoryKind { Read, BeforeWrite, Replaced, Written, Calibration, Unsaved };

// "read", "before-write", "replaced", "written", "calibration", "unsaved": the
// kind in a name and in the index.
QString historyKindName(HistoryKind kind);

struct HistoryEntry {
    QString path; // the settings file
    QDateTime time;
    HistoryKind kind = HistoryKind::Read;
    QString port;      // the port the image came over ("" when none)
    QString craneType; // the entry's texts
    QString serial;
    QString record; // a calibration's text record ("" when none)
    // A calibration's first record line: what was calibrated ("АЦП, Канал 3").
    QString subject() const;
};

// One channel's calibration points changed by OK or Apply.
struct CalibrationRecord {
    bool dac = false; // an analog output (ЦАП), else an input (АЦП)
    int channel = 0;  // 1-based
    // As stored: ScaleInMin, ScaleOutMin, ScaleInMax, ScaleOutMax (inputs:
    // code, value x100; outputs: value x100, code).
    std::array<int32_t, 4> before{}, after{};
    struct Captured {
        double mean = 0;
        double sigma = 0;
        int count = 0;
    };
    std::optional<Captured> capturedMin, capturedMax; // "Взять" on the row
};

// The text record: "Калибровка АЦП, Канал 3", then the time, port, crane,
// old and new points and the captures, one a line.
QString calibrationRecordText(const CalibrationRecord& c, const QDateTime& when, const QString& port,
                              const SettingsRecord& r);

class SettingsHistory {
public:
    static constexpr int kLimit = 500;
    static constexpr const char* kIndexName = "index.txt";

    // `folder` empty: defaultFolder(), looked up at each use (tests move
    // XDG_DATA_HOME).
    explicit SettingsHistory(QString folder = {});
    static QString defaultFolder();
    QString folder() const;

    // Keeps `r` as the newest entry and drops the oldest beyond 500. Every
    // file is written atomically. Returns the entry's path; throws FileError
    // when the folder, the entry or the index cannot be written.
    QString keep(const SettingsRecord& r, HistoryKind kind, const QString& port,
                 const QDateTime& when = QDateTime::currentDateTime());
    // keep(Replaced) unless `r` equals the newest entry byte for byte;
    // returns whether it was kept.
    bool keepReplaced(const SettingsRecord& r, const QString& port);
    // keep(Calibration) of the settings after the change, with the text
    // record beside it. Returns the settings entry's path; throws FileError.
    QString keepCalibration(const SettingsRecord& r, const CalibrationRecord& c, const QString& port,
                            const QDateTime& when = QDateTime::currentDateTime());

    // Newest first.
    QList<HistoryEntry> entries() const;

private:
    QString folder_;
};

// A text made safe for a file name: letters, digits, "-" and "_" kept, any
// other character "_", at most 32 characters.
QString safeFileNamePart(const QString& text);

} // namespace vkm
