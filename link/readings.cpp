/*
 * Keeps readings apart from any widget code. ReadingStats builds count, range, mean and population
 * spread one value at a time. TrendLog stores time-ordered rows of per-series cells; it draws
 * those statistics from a time window or from the latest unbroken run, and writes the rows out as
 * CSV. SiteOptions reads and writes three values in the "Site" section of the ini file and keeps
 * the defaults for anything missing or out of range.
 */
#include "link/readings.h"

#include "link/inifile.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace vkm {

void ReadingStats::add(double v)
{
    ++count;
    // The first value restarts every sum, so reused or fresh objects behave alike.
    if (count == 1) {
        min = max = mean = v;
        m2_ = 0;
    } else {
        min = std::min(min, v);
        max = std::max(max, v);
        const double d = v - mean;
        mean += d / count;
        // Worked example: 2 then 4 gives count 2, d = 2, mean 3 and m2_ = 2 × (4 − 3) = 2, so
        // sigma = sqrt(2/2) = 1.
        m2_ += d * (v - mean);
    }
    // Dividing by count gives the population deviation; the max with 0 stops a rounding-negative
    // m2_ from yielding NaN.
    sigma = count > 1 ? std::sqrt(std::max(0.0, m2_ / count)) : 0;
}

TrendLog::TrendLog(QStringList names, std::vector<int> decimals)
{
    reset(std::move(names), std::move(decimals));
}

void TrendLog::reset(QStringList names, std::vector<int> decimals)
{
    names_ = std::move(names);
    decimals_ = std::move(decimals);
    // Series without a decimals entry get 2; extra entries are dropped.
    decimals_.resize(names_.size(), 2);
    rows_.clear();
}

void TrendLog::add(int s, int64_t ms, std::optional<double> value)
{
    if (s < 0 || s >= seriesCount())
        return;
    // A new row starts when there is none or when this series already holds a cell in the last
    // one. For example, series 0, 1, 0 give two rows, the second holding only series 0.
    if (rows_.empty() || rows_.back().cells[s].kind != Cell::None)
        rows_.push_back({ms, std::vector<Cell>(size_t(seriesCount()))});
    Cell& c = rows_.back().cells[s];
    c.kind = value ? Cell::Value : Cell::Error;
    // An error cell stores 0, which stats() and recent() never read.
    c.value = value.value_or(0);
}

ReadingStats TrendLog::stats(int s, int64_t fromMs, int64_t toMs) const
{
    ReadingStats st;
    if (s < 0 || s >= seriesCount())
        return st;
    // Rows are in time order: start at the first one inside the window.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), fromMs,
                               [](const Row& r, int64_t t) { return r.ms < t; });
    // Both ends are inclusive. The binary search above relies on add() getting non-decreasing
    // times.
    for (; it != rows_.end() && it->ms <= toMs; ++it)
        if (it->cells[s].kind == Cell::Value)
            st.add(it->cells[s].value);
    return st;
}

ReadingStats TrendLog::recent(int s, int n) const
{
    ReadingStats st;
    if (s < 0 || s >= seriesCount() || n < 1)
        return st;
    std::vector<double> values;
    // Walks back from the newest row: None cells are skipped, an Error cell ends the run, and
    // collection stops at n values.
    for (auto it = rows_.rbegin(); it != rows_.rend() && int(values.size()) < n; ++it) {
        const Cell& c = it->cells[size_t(s)];
        if (c.kind == Cell::Error)
            break;
        if (c.kind == Cell::Value)
            values.push_back(c.value);
    }
    // Replays the values oldest first. For example, n = 5 over 5, error, 6, 7 takes 6 and 7, so
    // count is 2.
    for (auto v = values.rbegin(); v != values.rend(); ++v)
        st.add(*v);
    return st;
}

namespace {

QString csvField(const QString& text, QChar sep)
{
    // Plain fields go out unchanged. Others are quoted with inner quotes doubled, e.g. a"b becomes
    // "a""b".
    if (!text.contains(sep) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString q = text;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

QByteArray TrendLog::csv(const QLocale& locale) const
{
    QLocale loc = locale;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // A comma decimal point would clash with a comma separator, so ';' is used then.
    const QChar sep = loc.decimalPoint() == QStringLiteral(",") ? QLatin1Char(';') : QLatin1Char(',');
    QStringList lines;
    QStringList head{QStringLiteral("Секунды"), QStringLiteral("Время")};
    for (const QString& n : names_)
        head << n;
    for (QString& h : head)
        h = csvField(h, sep);
    lines << head.join(sep);
    const int64_t start = firstMs();
    for (const Row& r : rows_) {
        QStringList f;
        // Relative to the first row, e.g. 1500 ms later gives 1.500, or 1,500 under a comma
        // locale.
        f << csvField(loc.toString(double(r.ms - start) / 1000.0, 'f', 3), sep);
        f << QDateTime::fromMSecsSinceEpoch(r.ms).toString(Qt::ISODateWithMs);
        for (int s = 0; s < seriesCount(); ++s) {
            const Cell& c = r.cells[s];
            if (c.kind == Cell::Value)
                f << csvField(loc.toString(c.value, 'f', decimals(s)), sep);
            else if (c.kind == Cell::Error)
                f << QStringLiteral("error");
            else
                f << QString();
        }
        lines << f.join(sep);
    }
    // The UTF-8 byte order mark leads, and every line, the last included, ends with CRLF.
    return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

SiteOptions SiteOptions::load(IniFile* ini)
{
    SiteOptions o;
    if (!ini)
        return o;
    ini->load();
    // Counts outside 2..1000 are ignored and the default stays.
    if (const auto n = ini->intValue(ini::kSite, ini::kCaptureCount); n && *n >= 2 && *n <= 1000)
        o.captureCount = *n;
    if (const auto s = ini->value(ini::kSite, ini::kStableSigma)) {
        bool ok = false;
        // Written with a point whatever the locale.
        const double v = QString(*s).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        // Zero, negative, NaN or infinite values keep the default.
        if (ok && v > 0 && std::isfinite(v))
            o.stableSigma = v;
    }
    // 0 is accepted and negative values keep the default.
    if (const auto t = ini->intValue(ini::kSite, ini::kTestIdleSeconds); t && *t >= 0)
        o.testIdleSeconds = *t;
    return o;
}

void SiteOptions::save(IniFile& ini) const
{
    ini.load();
    ini.setInt(ini::kSite, ini::kCaptureCount, captureCount);
    ini.setValue(ini::kSite, ini::kStableSigma, QString::number(stableSigma, 'g', 10));
    ini.setInt(ini::kSite, ini::kTestIdleSeconds, testIdleSeconds);
    ini.save();
}

} // namespace vkm
