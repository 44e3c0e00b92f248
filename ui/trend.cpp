/*
 * Records every reading a dialog feeds in and draws a chosen time window of them on a Qt chart. A
 * reading goes through reading() into the TrendLog and starts a single-shot timer, so that many
 * readings share one refresh(). refresh() finds the window's rows by binary search, thins them,
 * splits each series into line segments at failed readings, and fills one QLineSeries per segment
 * through segment(). It then sets both axes and the statistics table. setSeries() must come before
 * any reading, because it sizes segments_ and hidden_ and resets the log. The folded state goes to
 * vkm.ini through setIni(), restoreShown() and storeShown().
 */
#include "ui/trend.h"

#include "core/files.h"
#include "link/inifile.h"
#include "ui/context.h"
#include "ui/prompter.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vkm {

namespace {

// Indexed by the Span value, e.g. Span::Minute (1) gives 60000 ms; the trailing 0 stands at All's
// index, which windowFrom() handles without this table.
constexpr int64_t kSpanMs[] = {10'000, 60'000, 600'000, 0};
// More rows than this in the window are drawn every k-th row (the stats
// still count every reading).
constexpr int kMaxDrawnRows = 2000;
// Delay from a reading to its redraw, and the lower bound of the adaptive redraw interval set at
// the end of refresh().
constexpr int kRedrawMs = 200;
// Upper bound on the segments a series is split into within one window.
constexpr qsizetype kMaxSegments = 64;

} // namespace

TrendView::TrendView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Trend"));
    // Every window bound and timestamp comes from this function, so replacing it moves the whole
    // time axis.
    clock = [] { return QDateTime::currentMSecsSinceEpoch(); };

    FoldBtn = new QToolButton;
    FoldBtn->setObjectName(QStringLiteral("TrendFold"));
    FoldBtn->setText(QStringLiteral("График"));
    FoldBtn->setCheckable(true);
    FoldBtn->setChecked(true);
    FoldBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FoldBtn->setArrowType(Qt::DownArrow);
    FoldBtn->setAutoRaise(true);

    SpanBox = new QComboBox;
    SpanBox->setObjectName(QStringLiteral("TrendSpan"));
    SpanBox->addItems({QStringLiteral("10 с"), QStringLiteral("1 мин"), QStringLiteral("10 мин"), QStringLiteral("Всё")});
    // The combo's item order must match the Span enumerators, because its index is cast straight
    // to Span.
    SpanBox->setCurrentIndex(int(Span::Minute));
    AutoBox = new QCheckBox(QStringLiteral("Авто"));
    AutoBox->setObjectName(QStringLiteral("TrendAuto"));
    AutoBox->setChecked(true);
    AutoBox->setToolTip(QStringLiteral("Диапазон оси значений по показаниям"));
    // The boxes stay disabled while Auto is checked; with keyboard tracking off, valueChanged (and
    // so refresh) fires once when editing ends, not on each keystroke.
    const auto rangeBox = [](const char* name) {
        auto* b = new QDoubleSpinBox;
        b->setObjectName(QLatin1String(name));
        b->setRange(-1e9, 1e9);
        b->setDecimals(2);
        b->setGroupSeparatorShown(false);
        b->setEnabled(false);
        b->setKeyboardTracking(false);
        return b;
    };
    YMin = rangeBox("TrendYMin");
    YMax = rangeBox("TrendYMax");
    PauseBtn = new QPushButton(QStringLiteral("Пауза"));
    PauseBtn->setObjectName(QStringLiteral("TrendPause"));
    PauseBtn->setCheckable(true);
    PauseBtn->setAutoDefault(false);
    SaveBtn = new QPushButton(QStringLiteral("Сохранить CSV..."));
    SaveBtn->setObjectName(QStringLiteral("TrendSave"));
    SaveBtn->setAutoDefault(false);

    chart_ = new QChart;
    chart_->setMargins(QMargins(2, 2, 2, 2));
    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    chart_->setBackgroundRoundness(0);
    chart_->legend()->setAlignment(Qt::AlignTop);
    chart_->setLocalizeNumbers(true); // the axis in the user's decimals, without group separators
    QLocale axisLocale;
    axisLocale.setNumberOptions(QLocale::OmitGroupSeparator);
    chart_->setLocale(axisLocale);
    xAxis_ = new QDateTimeAxis;
    xAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    xAxis_->setTickCount(4);
    yAxis_ = new QValueAxis;
    yAxis_->setTickCount(5);
    chart_->addAxis(xAxis_, Qt::AlignBottom);
    chart_->addAxis(yAxis_, Qt::AlignLeft);
    QFont small = chart_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    xAxis_->setLabelsFont(small);
    yAxis_->setLabelsFont(small);
    chart_->legend()->setFont(small);
    View = new QChartView(chart_);
    View->setObjectName(QStringLiteral("TrendChart"));
    View->setRenderHint(QPainter::Antialiasing);
    View->setMinimumSize(240, 150);
    View->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    StatsLabel = new QLabel;
    StatsLabel->setObjectName(QStringLiteral("TrendStats"));
    StatsLabel->setTextFormat(Qt::RichText);
    StatsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    YMin->setMaximumWidth(110);
    YMax->setMaximumWidth(110);
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->addWidget(SpanBox);
    controls->addSpacing(8);
    controls->addWidget(AutoBox);
    controls->addWidget(YMin, 1);
    controls->addWidget(new QLabel(QStringLiteral("…")));
    controls->addWidget(YMax, 1);
    controls->addStretch(1);

    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("TrendBody"));
    auto* bl = new QVBoxLayout(body_);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addLayout(controls);
    bl->addWidget(View, 1);
    bl->addWidget(StatsLabel);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    // The title row: the fold button, and what acts on the recording.
    auto* title = new QHBoxLayout;
    title->setContentsMargins(0, 0, 0, 0);
    title->addWidget(FoldBtn);
    title->addStretch(1);
    title->addWidget(PauseBtn);
    title->addWidget(SaveBtn);
    l->addLayout(title);
    l->addWidget(body_, 1);
    l->addStretch(0); // folded: the title stays at the top

    redraw_ = new QTimer(this);
    redraw_->setSingleShot(true);
    redraw_->setInterval(kRedrawMs);
    // reading() starts this timer only when it is idle, so a burst of readings within 200 ms leads
    // to a single redraw.
    connect(redraw_, &QTimer::timeout, this, &TrendView::refresh);

    connect(FoldBtn, &QToolButton::clicked, this, [this](bool on) {
        setTrendShown(on);
        storeShown();
    });
    connect(SpanBox, &QComboBox::currentIndexChanged, this, [this](int i) { setSpan(Span(i)); });
    connect(AutoBox, &QCheckBox::toggled, this, [this](bool automatic) {
        if (!automatic) {
            // The fixed range starts from the one shown.
            const QSignalBlocker b1(YMin), b2(YMax);
            YMin->setValue(yAxis_->min());
            YMax->setValue(yAxis_->max());
        }
        YMin->setEnabled(!automatic);
        YMax->setEnabled(!automatic);
        refresh();
    });
    connect(YMin, &QDoubleSpinBox::valueChanged, this, &TrendView::refresh);
    connect(YMax, &QDoubleSpinBox::valueChanged, this, &TrendView::refresh);
    connect(PauseBtn, &QPushButton::toggled, this, &TrendView::setPaused);
    connect(SaveBtn, &QPushButton::clicked, this, &TrendView::saveCsv);
}

TrendView::~TrendView() = default;

QSize TrendView::sizeHint() const
{
    QSize s = QWidget::sizeHint();
    // Folded, the widget takes only the title row's size; shown, it asks for at least 440×300.
    if (trendShown())
        s = QSize(std::max(s.width(), 440), std::max(s.height(), 300));
    return s;
}

QColor TrendView::color(int series) const
{
    static const QColor palette[] = {QColor(0x1f77b4), QColor(0xd62728), QColor(0x2ca02c), QColor(0xff7f0e),
                                     QColor(0x9467bd), QColor(0x8c564b), QColor(0xe377c2), QColor(0x17becf)};
    // Colours repeat every eight series, e.g. series 8 takes series 0's blue.
    return palette[series % 8];
}

void TrendView::setSeries(const QList<Series>& series)
{
    // removeSeries hands ownership of a line back to the caller, so each line is deleted here.
    for (auto& segs : segments_)
        for (QLineSeries* s : segs) {
            chart_->removeSeries(s);
            delete s;
        }
    segments_.assign(series.size(), {});
    series_ = series;
    hidden_.assign(series.size(), false);
    QStringList names;
    std::vector<int> decimals;
    for (int i = 0; i < series.size(); ++i) {
        names << series[i].name;
        decimals.push_back(series[i].decimals);
        hidden_[i] = !series[i].shown;
        // Creating the first line up front gives each series its legend entry before any reading
        // arrives.
        segment(i, 0); // the series' legend entry
    }
    // Resetting the log drops the whole recording, and its columns are now the new names.
    log_.reset(names, decimals);
    chart_->legend()->setVisible(series.size() > 1);
    // Many series: a column of entries beside the chart, each name whole.
    chart_->legend()->setAlignment(series.size() > 2 ? Qt::AlignRight : Qt::AlignTop);
    refresh();
}

void TrendView::clear()
{
    log_.clear();
    // Unchecking the button emits toggled, which reaches setPaused(false); the cleared recording
    // is then shown live.
    if (paused_)
        PauseBtn->setChecked(false);
    refresh();
}

void TrendView::reading(int series, std::optional<double> value)
{
    log_.add(series, clock(), value);
    // Folded: recorded only; unfolding draws it.
    if (!paused_ && trendShown() && !redraw_->isActive())
        redraw_->start();
}

void TrendView::shown(int series, const QString& fieldText)
{
    // "error" counts as a gap. A number is tried in the user's locale first and then in the C
    // form, so both "1,5" and "1.5" parse under a comma locale. Any other text is dropped without
    // a reading.
    const QString t = fieldText.trimmed();
    if (t == QStringLiteral("error")) {
        reading(series, std::nullopt);
        return;
    }
    bool ok = false;
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    if (ok)
        reading(series, v);
}

QLineSeries* TrendView::segment(int series, int index)
{
    auto& segs = segments_[size_t(series)];
    // Lines are created lazily up to `index`. The series index is not checked, so `series` must be
    // below the count given to setSeries().
    while (int(segs.size()) <= index) {
        auto* s = new QLineSeries;
        s->setName(series_[series].name);
        QPen pen(color(series));
        pen.setWidthF(1.5);
        s->setPen(pen);
        s->setMarkerSize(5);
        chart_->addSeries(s);
        s->attachAxis(xAxis_);
        s->attachAxis(yAxis_);
        const auto markers = chart_->legend()->markers(s);
        for (QLegendMarker* m : markers) {
            if (!segs.empty()) {
                m->setVisible(false); // one legend entry per series: its first segment's
                continue;
            }
            // Only the first segment's marker is connected, so each series has one clickable
            // legend entry.
            connect(m, &QLegendMarker::clicked, this, [this, series] { legendClicked(series); });
        }
        segs.push_back(s);
    }
    return segs[size_t(index)];
}

void TrendView::legendClicked(int series)
{
    setSeriesHidden(series, !seriesHidden(series));
}

void TrendView::setSeriesHidden(int series, bool hidden)
{
    // An index outside the series is ignored.
    if (series < 0 || series >= int(hidden_.size()))
        return;
    hidden_[size_t(series)] = hidden;
    refresh();
}

bool TrendView::seriesHidden(int series) const
{
    return series >= 0 && series < int(hidden_.size()) && hidden_[size_t(series)];
}

void TrendView::setIni(IniFile* ini, const QString& key)
{
    ini_ = ini;
    key_ = key;
    restoreShown();
}

void TrendView::restoreShown()
{
    if (!ini_)
        return;
    ini_->load();
    // With no stored value the trend is shown.
    setTrendShown(ini_->intValue(ini::kTrend, key_).value_or(1) != 0);
}

void TrendView::storeShown()
{
    if (!ini_)
        return;
    try {
        ini_->load(); // keep what others wrote since
        ini_->setInt(ini::kTrend, key_, trendShown() ? 1 : 0);
        ini_->save();
    } catch (const FileError& e) {
        // Without a prompter a write failure goes unreported, and the state stays only in memory.
        if (prompts_)
            prompts_->error(e.message());
    }
}

bool TrendView::trendShown() const { return FoldBtn->isChecked(); }

void TrendView::setTrendShown(bool shown)
{
    FoldBtn->setChecked(shown);
    FoldBtn->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    // When the body's visibility already matches `shown`, nothing is refreshed or resized.
    if (body_->isHidden() != shown)
        return;
    body_->setVisible(shown);
    PauseBtn->setVisible(shown);
    SaveBtn->setVisible(shown);
    if (shown)
        refresh();
    // The dialog takes the size it needs with or without the trend.
    if (QWidget* w = window(); w && w != this && w->isVisible())
        QTimer::singleShot(0, w, [w] { w->adjustSize(); });
}

void TrendView::setSpan(Span span)
{
    span_ = span;
    if (SpanBox->currentIndex() != int(span)) {
        // Blocking the combo keeps currentIndexChanged from calling setSpan a second time.
        const QSignalBlocker b(SpanBox);
        SpanBox->setCurrentIndex(int(span));
    }
    refresh();
}

void TrendView::setPaused(bool paused)
{
    if (paused_ == paused)
        return;
    paused_ = paused;
    // The frozen window ends at the last reading, or at now when nothing is recorded. The guard
    // above keeps a repeated call from moving this bound.
    pausedTo_ = log_.empty() ? clock() : log_.lastMs();
    if (PauseBtn->isChecked() != paused) {
        // When called in code, the button is synced under a blocker, so its toggled signal does
        // not call back in.
        const QSignalBlocker b(PauseBtn);
        PauseBtn->setChecked(paused);
    }
    refresh();
}

int64_t TrendView::windowTo() const
{
    if (paused_)
        return pausedTo_;
    // Live, the window ends at the last reading rather than at now, so a stalled line keeps its
    // last readings in view; e.g. last at 100000 ms with Minute shows 40000..100000.
    return log_.empty() ? clock() : log_.lastMs();
}

int64_t TrendView::windowFrom() const
{
    if (span_ == Span::All)
        return log_.empty() ? windowTo() : std::min(log_.firstMs(), windowTo());
    return windowTo() - kSpanMs[int(span_)];
}

ReadingStats TrendView::windowStats(int series) const
{
    return log_.stats(series, windowFrom(), windowTo());
}

QList<QList<QPointF>> TrendView::plotted(int series) const
{
    QList<QList<QPointF>> out;
    if (series < 0 || series >= int(segments_.size()))
        return out;
    for (QLineSeries* s : segments_[size_t(series)])
        if (s->count() > 0)
            out << s->points();
    return out;
}

QPair<double, double> TrendView::yRange() const { return {yAxis_->min(), yAxis_->max()}; }

void TrendView::refresh()
{
    redraw_->stop();
    QElapsedTimer took;
    took.start();
    const int64_t from = windowFrom();
    const int64_t to = windowTo();
    const auto& rows = log_.rows();
    // The binary searches rely on the log's rows being in ascending ms order.
    auto first = std::lower_bound(rows.begin(), rows.end(), from,
                                  [](const TrendLog::Row& r, int64_t t) { return r.ms < t; });
    auto last = std::upper_bound(first, rows.end(), to, [](int64_t t, const TrendLog::Row& r) { return t < r.ms; });
    const int64_t inWindow = last - first;
    // The step is the ceiling of rows/2000: e.g. 5000 rows in the window give step 3, so rows 0,
    // 3, 6, … are drawn, plus the last. The step counts rows of every kind, not only values.
    const int64_t step = std::max<int64_t>(1, (inWindow + kMaxDrawnRows - 1) / kMaxDrawnRows);

    double lo = 0, hi = 0;
    // lo and hi cover only series not hidden, so the automatic range fits the visible lines.
    bool any = false;
    for (int s = 0; s < log_.seriesCount(); ++s) {
        QList<QList<QPointF>> segs{{}};
        int64_t i = 0;
        for (auto it = first; it != last; ++it, ++i) {
            const TrendLog::Cell& c = it->cells[size_t(s)];
            if (c.kind == TrendLog::Cell::Error) {
                // A failed reading is a gap; past kMaxSegments gaps in the
                // window (a line failing all along) the rest are joined.
                if (!segs.back().isEmpty() && segs.size() < kMaxSegments)
                    segs.append(QList<QPointF>{});
                continue;
            }
            if (c.kind != TrendLog::Cell::Value)
                continue;
            // Thinned: every step-th row, and always the last of the window.
            if (i % step != 0 && std::next(it) != last)
                continue;
            segs.back().append(QPointF(double(it->ms), c.value));
            if (!hidden_[size_t(s)]) {
                lo = any ? std::min(lo, c.value) : c.value;
                hi = any ? std::max(hi, c.value) : c.value;
                any = true;
            }
        }
        // A trailing empty segment left by failures at the window's end is dropped; at least one
        // segment always remains.
        if (segs.back().isEmpty() && segs.size() > 1)
            segs.removeLast();
        // The loop runs to the larger of the new and existing segment counts, so lines from a
        // previous draw that are no longer needed get emptied rather than left on screen.
        for (int k = 0; k < std::max<int>(int(segs.size()), int(segments_[size_t(s)].size())); ++k) {
            QLineSeries* line = segment(s, k);
            const QList<QPointF> pts = k < segs.size() ? segs[k] : QList<QPointF>{};
            line->replace(pts);
            line->setPointsVisible(pts.size() == 1); // a lone reading between gaps
            line->setVisible(!hidden_[size_t(s)]);
            // Showing a series shows its legend markers again: one entry per series.
            if (k > 0)
                for (QLegendMarker* m : chart_->legend()->markers(line))
                    m->setVisible(false);
        }
        // The legend entry stays, dimmed for a hidden series.
        for (QLegendMarker* m : chart_->legend()->markers(segment(s, 0))) {
            m->setVisible(true);
            QColor c = m->labelBrush().color();
            c.setAlphaF(hidden_[size_t(s)] ? 0.4 : 1.0);
            m->setLabelBrush(c);
        }
    }

    // The x range spans at least one second, so an empty log or a single instant does not give a
    // zero-width axis.
    xAxis_->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(std::max(to, from + 1000)));
    if (AutoBox->isChecked()) {
        if (!any) {
            lo = 0;
            hi = 1;
        }
        // The margin is 5% of the spread. A flat line gets 1% of its value but at least 1, e.g.
        // all readings 200 → 198..202; with no readings the 0..1 range becomes −0.05..1.05.
        const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::abs(hi) * 0.01);
        yAxis_->setRange(lo - margin, hi + margin);
    } else {
        // If YMax is not above YMin, the maximum becomes YMin + 1e-6 so the axis range is never
        // empty or reversed.
        yAxis_->setRange(YMin->value(), std::max(YMax->value(), YMin->value() + 1e-6));
    }
    StatsLabel->setText(statsText());
    // A long recording drawn whole ("Всё" after hours) is redrawn less
    // often: at most a tenth of the time goes to the picture.
    redraw_->setInterval(int(std::clamp<qint64>(10 * took.elapsed(), kRedrawMs, 2000)));
}

QString TrendView::statsText() const
{
    // One row per series shown: its min, max, mean and σ over the window.
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    QString html = QStringLiteral("<table cellspacing=0 cellpadding=1><tr><td></td>");
    for (const char* h : {"мин.", "макс.", "ср.", "σ"})
        html += QStringLiteral("<td align=right>&nbsp;&nbsp;%1</td>").arg(QString::fromUtf8(h));
    html += QStringLiteral("</tr>");
    for (int s = 0; s < log_.seriesCount(); ++s) {
        if (seriesHidden(s))
            continue;
        const ReadingStats st = windowStats(s);
        // Min and max use the series' own decimals; mean and σ use at least two. A series with no
        // values in the window shows a dash in each column.
        const int d = log_.decimals(s);
        html += QStringLiteral("<tr><td><font color=\"%1\">■</font> %2</td>")
                    .arg(color(s).name(), log_.names()[s].toHtmlEscaped());
        const double values[] = {st.min, st.max, st.mean, st.sigma};
        for (int k = 0; k < 4; ++k)
            html += QStringLiteral("<td align=right>&nbsp;&nbsp;%1</td>")
                        .arg(st.count > 0 ? loc.toString(values[k], 'f', k < 2 ? d : std::max(d, 2)) : QStringLiteral("—"));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

void TrendView::saveCsv()
{
    // Nothing is written without a prompter to ask for the file name.
    if (!prompts_)
        return;
    const QString initial = QStringLiteral("trend-%1.csv")
                                .arg(QDateTime::fromMSecsSinceEpoch(clock()).toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const auto chosen = prompts_->saveFileName(QStringLiteral("CSV Files (*.csv);;All Files (*.*)"), QStringLiteral("csv"),
                                               initial);
    if (!chosen)
        return;
    QString name = *chosen;
    if (QFileInfo(name).suffix().isEmpty())
        name += name.endsWith(QLatin1Char('.')) ? QStringLiteral("csv") : QStringLiteral(".csv");
    if (QFileInfo::exists(name)
        && prompts_->ask(Prompter::Kind::Confirmation, QStringLiteral("Такой файл существует. Перезаписать файл?"))
               != Prompter::Answer::Yes)
        return;
    try {
        // The file holds the whole recording, not only the window shown.
        writeFileAtomically(name, log_.csv(QLocale()));
        prompts_->plain(QStringLiteral("Данные сохранены!"));
    } catch (const FileError& e) {
        prompts_->error(e.message());
    }
}

TrendView* liveTrend(AppContext& ctx, const QString& key, const QList<TrendView::Series>& series)
{
    // The trend has no parent; the dialog that places it in a layout takes it. setSeries comes
    // before setIni, so the folded state is restored onto a chart that already has its series.
    auto* t = new TrendView;
    t->setSeries(series);
    t->setPrompter(&ctx.prompts);
    t->setIni(ctx.ini, key);
    return t;
}

} // namespace vkm
