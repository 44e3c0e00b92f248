#pragma once
// What the dialogs keep of their live readings, without widgets: the spread
// of a run of readings, the
// recording behind a dialog's trend with its CSV and the last readings a
// calibration capture takes, and the site options of
// "Общие настройки" (vkm.ini, section "Site").

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace vkm {

class IniFile;

// Count, minimum, maximum, mean and spread of a run of values. sigma is the
// population standard deviation (0 for one value).
struct ReadingStats {
    int count = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    double sigma = 0;

    void add(double v);
    // Welford's running sums: no cancellation over a long run of large codes.
private:
    double m2_ = 0;
};

// The recording of a dialog's trend: rows of readings, one row per poll round,
// one column per series. A reading of a series the current row already holds
// starts the next row, so a round that reads series 0, 1, 2 fills one row.
class TrendLog {
public:
    struct Cell {
        enum Kind : uint8_t { None, Value, Error };
        Kind kind = None;
        double value = 0;
    };
    struct Row {
        int64_t ms = 0; // milliseconds since the epoch, of the row's first reading
        std::vector<Cell> cells;
    };

    explicit TrendLog(QStringList names = {}, std::vector<int> decimals = {});

    // Drops the recording and sets the series.
    void reset(QStringList names, std::vector<int> decimals);
    void clear() { rows_.clear(); }

    // A reading of series `s` at `ms`; nullopt for a failed request (a gap).
    void add(int s, int64_t ms, std::optional<double> value);

    int seriesCount() const { return int(names_.size()); }
    const QStringList& names() const { return names_; }
    int decimals(int s) const { return s >= 0 && s < int(decimals_.size()) ? decimals_[s] : 2; }
    const std::deque<Row>& rows() const { return rows_; }
    bool empty() const { return rows_.empty(); }
    int64_t lastMs() const { return rows_.empty() ? 0 : rows_.back().ms; }
    int64_t firstMs() const { return rows_.empty() ? 0 : rows_.front().ms; }

    // The readings of series `s` in rows from `fromMs` to `toMs`; gaps are left out.
    ReadingStats stats(int s, int64_t fromMs, int64_t toMs) const;
    // The last `n` readings of series `s` since its last gap: what a capture
    // takes ("error" breaks the run, as does a new recording).
    ReadingStats recent(int s, int n) const;

    // The recording as CSV: "Секунды" (since the first row, three
    // decimals), "Время" (ISO 8601 local time with milliseconds) and one
    // column per series; a gap is "error", a series not read in a row an
    // empty field. Decimals follow `locale`; the separator is ";" under a
    // locale whose decimal separator is a comma, "," otherwise; a field that
    // holds the separator or a quote is quoted. UTF-8 with a byte order mark.
    QByteArray csv(const QLocale& locale = QLocale()) const;

private:
    QStringList names_;
    std::vector<int> decimals_;
    std::deque<Row> rows_;
};

// The site options of "Общие настройки", vkm.ini section "Site".
struct SiteOptions {
    static constexpr int kDefaultCaptureCount = 10;      // readings a capture takes (5 s)
    static constexpr double kDefaultStableSigma = 5.0;   // in the units of the reading
    static constexpr int kDefaultTestIdleSeconds = 300;  // channel test ends after 5 min idle; 0 never

    int captureCount = kDefaultCaptureCount;
    double stableSigma = kDefaultStableSigma;
    int testIdleSeconds = kDefaultTestIdleSeconds;

    // Missing or unusable keys keep the defaults; `ini` null gives the defaults.
    static SiteOptions load(IniFile* ini);
    // Reads the file again first, so what others wrote since stays. Throws FileError.
    void save(IniFile& ini) const;
};

} // namespace vkm
