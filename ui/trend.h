#pragma once
// The live trend of a dialog: every reading the dialog shows, recorded for
// the whole time the dialog is open and drawn against the clock. The dialog
// feeds it one line where it shows a reading (reading(series, value), an
// "error" reading as nullopt, drawn as a gap); the trend never asks the
// controller anything.
//
// Shown: the last 10 s, minute (the default), 10 minutes or all of it; the
// y range automatic (over the series shown) or fixed; "Пауза" freezes the
// picture while the recording goes on; under the chart min, max, mean and σ
// of each series over the window shown; "Сохранить CSV..." writes the whole
// recording (TrendLog::csv). A legend entry, clicked, hides or shows its
// series. The trend folds away with its title button; whether it is shown
// is kept per dialog in vkm.ini, section "Trend".

#include "link/readings.h"

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QToolButton;
class QTimer;

class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace vkm {

class IniFile;
class Prompter;
struct AppContext;

class TrendView : public QWidget {
    Q_OBJECT
public:
    struct Series {
        QString name;
        int decimals = 2;   // as the dialog shows the reading
        bool shown = true;  // false: hidden until its legend entry is clicked
    };
    enum class Span { Seconds10, Minute, Minutes10, All };

    explicit TrendView(QWidget* parent = nullptr);
    ~TrendView() override;

    // The series; drops the recording.
    void setSeries(const QList<Series>& series);
    // A new recording with the same series (the dialog opened, another
    // channel chosen).
    void clear();
    // One reading of `series`; nullopt for "error".
    void reading(int series, std::optional<double> value);
    // The reading as its field shows it: "error" is a gap, a number in the
    // locale's form (or the C form) a value; any other text (a mode's label)
    // is no reading.
    void shown(int series, const QString& fieldText);

    // The save dialog's boxes, and vkm.ini with the dialog's key for the
    // folded state (a null ini keeps it in memory only).
    void setPrompter(Prompter* prompts) { prompts_ = prompts; }
    void setIni(IniFile* ini, const QString& key);
    // Reads the folded state again (at each opening of the dialog).
    void restoreShown();

    bool trendShown() const;
    void setTrendShown(bool shown); // as a click on the title button
    void setSpan(Span span);
    Span span() const { return span_; }
    void setPaused(bool paused);
    bool paused() const { return paused_; }
    void setSeriesHidden(int series, bool hidden); // as a click on its legend entry
    bool seriesHidden(int series) const;

    // The window shown, in ms since the epoch.
    int64_t windowFrom() const;
    int64_t windowTo() const;
    ReadingStats windowStats(int series) const;
    const TrendLog& log() const { return log_; }
    // The points drawn for a series, segment by segment (a gap between).
    QList<QList<QPointF>> plotted(int series) const;
    QString statsText() const;
    QPair<double, double> yRange() const;

    // Draws the picture now (it is otherwise redrawn shortly after a reading).
    void refresh();
    // "Сохранить CSV...": asks for a file and writes the recording.
    void saveCsv();

    // Now, in ms since the epoch (tests set their own clock).
    std::function<int64_t()> clock;

    QToolButton* FoldBtn;
    QComboBox* SpanBox;
    QCheckBox* AutoBox;
    QDoubleSpinBox* YMin;
    QDoubleSpinBox* YMax;
    QPushButton* PauseBtn;
    QPushButton* SaveBtn;
    QChartView* View;
    QLabel* StatsLabel;

    // Taller than its least while shown: the chart's own room.
    QSize sizeHint() const override;

private:
    void storeShown();
    void legendClicked(int series);
    QLineSeries* segment(int series, int index);
    QColor color(int series) const;

    TrendLog log_;
    QList<Series> series_;
    std::vector<std::vector<QLineSeries*>> segments_;
    std::vector<bool> hidden_;
    Span span_ = Span::Minute;
    bool paused_ = false;
    int64_t pausedTo_ = 0;
    Prompter* prompts_ = nullptr;
    IniFile* ini_ = nullptr;
    QString key_;
    QWidget* body_;
    QChart* chart_;
    QDateTimeAxis* xAxis_;
    QValueAxis* yAxis_;
    QTimer* redraw_;
};

// A dialog's trend with its series, saving through the context's boxes and
// keeping its folded state under `key` (the dialog's object name) when the
// context has vkm.ini.
TrendView* liveTrend(AppContext& ctx, const QString& key, const QList<TrendView::Series>& series);

} // namespace vkm
