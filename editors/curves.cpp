/*
 * Edits the correction curves of the shared Settings record as a table of up to kCurvePoints x, y
 * rows, beside a chart that redraws on every keystroke. Choosing a curve fills the table from its
 * stored hundredths. OK and Apply convert the rows back, check each value against what the
 * controller can hold, and overwrite the whole curve; Apply then reloads the table and sends the
 * curves on line. The table counts rows only up to the first row with an empty cell, and a stored
 * curve ends at its first zero x, so these two rules decide what is saved, drawn, exported and
 * loaded back. The table can also be written out as a CSV file.
 */
#include "editors/curves.h"

#include "core/codepage.h"
#include "core/files.h"
#include "core/rules.h"
#include "core/state.h"
#include "link/online.h"
#include "ui/buttonrow.h"
#include "ui/context.h"
#include "ui/guard.h"
#include "ui/lists.h"
#include "ui/numberfield.h"
#include "ui/onlinewrite.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace vkm {

// Counts the leading complete rows: a row with an empty x or y ends the curve, and later rows do
// not count even when filled. For example, rows 0 and 1 full, row 2 missing its y and row 3 full
// give 2. A cell holding only spaces is not empty, so it is counted and later fails to parse.
int curveRowCount(const CurveRows& rows)
{
    int n = 0;
    while (n < int(rows.size()) && n < kCurvePoints && !rows[n].first.isEmpty() && !rows[n].second.isEmpty())
        ++n;
    return n;
}

namespace {

int32_t hundredths(const QString& text)
{
    const auto v = parseDecimal(text);
    if (!v)
        throw InputError::notAFloat(text);
    return scaleDecimal(*v, 100);
}

} // namespace

// Converts the counted rows in order, x before y, so the first bad cell met is the one reported
// and nothing is returned for the rest.
std::vector<std::pair<int32_t, int32_t>> curvePointsFromRows(const CurveRows& rows)
{
    std::vector<std::pair<int32_t, int32_t>> points;
    const int n = curveRowCount(rows);
    for (int r = 0; r < n; ++r)
        points.emplace_back(hundredths(rows[r].first), hundredths(rows[r].second));
    return points;
}

// Gives the shortest text that returns the stored hundredths, with the locale's separator and no
// grouping, so that parseDecimal, which refuses group separators, reads it back. For example,
// 12345 becomes "123,45" under ru_RU, and 150000 becomes "1500" under en_US rather than "1,500".
QString curveCellText(int32_t v)
{
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(v / 100.0, 'f', QLocale::FloatingPointShortest);
}

// A stored curve ends at its first point with x 0, which is what SaveCurve leaves in the unused
// points. A curve whose x values are all nonzero has all kCurvePoints points.
int storedCurveLength(const int32_t (&curve)[kCurvePoints][2])
{
    int n = 0;
    while (n < kCurvePoints && curve[n][0] != 0)
        ++n;
    return n;
}

// Writes the counted rows as typed, not as stored numbers, one "x ; y" line each, ended by CRLF,
// in code page 1251. Rows after the first incomplete one are left out, and the texts are not
// checked as numbers.
QByteArray curveCsv(const CurveRows& rows)
{
    QByteArray out;
    const int n = curveRowCount(rows);
    for (int r = 0; r < n; ++r)
        out += toCp1251(QStringLiteral("%1 ; %2").arg(rows[r].first, rows[r].second)) + "\r\n";
    return out;
}

// Adds .csv when the chosen name has no suffix: "data" and "data." both become "data.csv". The
// second case needs its own branch because QFileInfo finds no suffix in "data." and the general
// rule would give "data..csv". "data.txt" stays as it is.
QString csvFileName(const QString& chosen)
{
    if (chosen.endsWith(QLatin1Char('.')))
        return chosen + QStringLiteral("csv");
    return QFileInfo(chosen).suffix().isEmpty() ? chosen + QStringLiteral(".csv") : chosen;
}

namespace {

// Cells take every keystroke: a text that is no number stays as typed and
// marks its cell (a red frame, the allowed form as tooltip) and its editor,
// and OK and Apply refuse it. Every keystroke reaches the table at once so
// that the chart follows the typing.
bool cellHoldsNoNumber(const QString& text)
{
    // Blank or space-only cells are not marked; they end the curve instead.
    return !text.trimmed().isEmpty() && !parseDecimal(text);
}

class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QStringLiteral("CellEditor"));
        e->setFrame(false);
        // commitData writes the editor's text into the item, which emits itemChanged and so runs
        // StringGrid1Change. textEdited fires only for typing, not for text set by code. The
        // const_cast is needed because createEditor is const while the signal is not.
        watchNumber(e, NumberKind::Decimal, true);
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            emit const_cast<CellDelegate*>(this)->commitData(e);
        });
        return e;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // Column 0 holds the point number and is never framed.
        if (index.column() > 0 && cellHoldsNoNumber(index.data().toString())) {
            painter->save();
            painter->setPen(QPen(QColor(0xd0, 0, 0), 2));
            painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
            painter->restore();
        }
    }
};

// Draws a 9 by 9 red square with a dark red border, the size the series' markers are set to.
QImage squareMarker()
{
    QImage img(9, 9, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    QPainter p(&img);
    p.setPen(QColor(128, 0, 0));
    p.drawRect(0, 0, 8, 8);
    return img;
}

} // namespace

TFormCurves::TFormCurves(AppContext& ctx, QWidget* parent)
    : OpeningDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("FormCurves"));
    setWindowTitle(QStringLiteral("Модуль/Кривые"));

    QStringList curves;
    for (int c = 1; c <= kEditedCurves; ++c)
        curves << QStringLiteral("Кривая %1").arg(c);
    list_ = makeList(this, QStringLiteral("ComboBox1"), curves);

    // Column 0 is the point number and columns 1 and 2 hold x and y; only rows below kCurvePoints
    // are read.
    grid_ = new QTableWidget(kCurvePoints, 3, this);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    grid_->setHorizontalHeaderLabels({QString(), QStringLiteral("x"), QStringLiteral("y(x)")});
    grid_->verticalHeader()->hide();
    grid_->setColumnWidth(0, 36);
    grid_->setColumnWidth(1, 80);
    grid_->setColumnWidth(2, 80);
    grid_->setItemDelegate(new CellDelegate(grid_));
    // Any trigger, including typing on a selected cell, opens the editor.
    grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grid_->setMinimumWidth(36 + 160 + 30);

    chart_ = new QChart;
    chart_->setTitle(QStringLiteral("График"));
    chart_->legend()->hide();
    chart_->setLocalizeNumbers(true);
    chart_->setLocale(QLocale());
    series_ = new QLineSeries(chart_);
    series_->setName(QStringLiteral("Коррекция"));
    series_->setPen(QPen(Qt::red, 2));
    series_->setColor(Qt::red);
    series_->setLightMarker(squareMarker());
    series_->setMarkerSize(9);
    chart_->addSeries(series_);
    axisX_ = new QValueAxis(chart_);
    axisX_->setTitleText(QStringLiteral("x"));
    axisY_ = new QValueAxis(chart_);
    axisY_->setTitleText(QStringLiteral("y(x)"));
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    series_->attachAxis(axisX_);
    series_->attachAxis(axisY_);
    auto* view = new QChartView(chart_, this);
    view->setObjectName(QStringLiteral("Chart1"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(420, 320);

    auto* exportButton = new QPushButton(QStringLiteral("Экспорт в CSV формат"), this);
    exportButton->setObjectName(QStringLiteral("Button4"));
    const OkCancelApply foot = okCancelApply(ButtonNames::Numbered, this);
    apply_ = foot.apply;

    auto* choose = new QHBoxLayout;
    choose->addWidget(new QLabel(QStringLiteral("Номер кривой:"), this));
    choose->addWidget(list_);
    choose->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(choose);
    left->addWidget(grid_, 1);
    left->addWidget(exportButton);
    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addWidget(view, 1);
    auto* buttons = foot.row;
    auto* top = new QVBoxLayout(this);
    top->addLayout(body, 1);
    top->addLayout(buttons);

    connect(list_, &QComboBox::currentIndexChanged, this, &TFormCurves::ComboBox1Change);
    connect(grid_, &QTableWidget::itemChanged, this, &TFormCurves::StringGrid1Change);
    connect(exportButton, &QPushButton::clicked, this, &TFormCurves::Button4Click);
    connect(foot.ok, &QPushButton::clicked, this, &TFormCurves::Button1Click);
    connect(foot.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, &TFormCurves::Button3Click);

    // From here on every cell has an item, which setCell reuses.
    resetTable();
}

void TFormCurves::setCell(int row, int column, const QString& text)
{
    // Items are created on first use, and the number column is made read-only.
    auto* item = grid_->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        if (column == 0)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid_->setItem(row, column, item);
    }
    item->setText(text);
}

// The table's empty state: 20 point rows with every cell cleared.
void TFormCurves::resetTable()
{
    // Blocking keeps the clearing from running StringGrid1Change, and so DrawCurve, once per cell.
    // Shrinking the row count to kCurvePoints drops the extra rows that LoadCurve adds.
    const QSignalBlocker block(grid_);
    grid_->setRowCount(kCurvePoints);
    for (int r = 0; r < kCurvePoints; ++r)
        for (int c = 0; c < 3; ++c)
            setCell(r, c, QString());
}

CurveRows TFormCurves::tableRows() const
{
    CurveRows rows;
    for (int r = 0; r < kCurvePoints; ++r) {
        // A missing item reads as an empty cell, which ends the curve.
        const auto* x = grid_->item(r, 1);
        const auto* y = grid_->item(r, 2);
        rows.emplace_back(x ? x->text() : QString(), y ? y->text() : QString());
    }
    return rows;
}

QList<QPointF> TFormCurves::drawnPoints() const { return series_->points(); }

void TFormCurves::FormShow()
{
    // The list's change signal is blocked, so the reset that ComboBox1Change would do for index -1
    // is done here instead.
    CurrentCurve = -1;
    {
        const QSignalBlocker block(list_);
        list_->setCurrentIndex(-1);
    }
    resetTable();
    grid_->setEnabled(false);
    // The axes' numbers with the locale's separator; the labels are made
    // again when a range changes.
    if (chart_->locale() != QLocale()) {
        chart_->setLocale(QLocale());
        // The range is set to 0..2 first, so that clearChart's 0..1 is a change even when the axes
        // already showed 0..1.
        axisX_->setRange(0, 2);
        axisY_->setRange(0, 2);
    }
    clearChart();
    apply_->setText(ApplyCaption);
}

void TFormCurves::ComboBox1Change(int index)
{
    if (index < 0) {
        CurrentCurve = -1;
        resetTable();
        grid_->setEnabled(false);
        clearChart();
        return;
    }
    CurrentCurve = index;
    LoadCurve();
}

void TFormCurves::LoadCurve()
{
    if (CurrentCurve < 0)
        return;
    series_->clear();
    resetTable();
    const auto& curve = Settings.CurvePoints[CurrentCurve];
    // For example, stored points (50, 100), (200, 300), (0, 0) give n = 2, and under ru_RU the
    // rows read "0,5" "1" and "2" "3".
    const int n = storedCurveLength(curve);
    {
        const QSignalBlocker block(grid_);
        // Rows past the twentieth are never read back.
        grid_->setRowCount(kCurvePoints + n);
        for (int p = 0; p < n; ++p) {
            // Point numbers are shown from 0.
            setCell(p, 0, QString::number(p));
            setCell(p, 1, curveCellText(curve[p][0]));
            setCell(p, 2, curveCellText(curve[p][1]));
        }
    }
    grid_->setEnabled(true);
    // The curve is drawn once, after the table has been filled with signals blocked.
    DrawCurve();
}

void TFormCurves::SaveCurve()
{
    if (CurrentCurve < 0)
        return;
    // Nothing changes until both checks pass: curvePointsFromRows throws on a cell that is no
    // number, and carriedValue throws on a value out of range.
    const CurveRows rows = tableRows();
    const auto points = curvePointsFromRows(rows);
    auto& curve = Settings.CurvePoints[CurrentCurve];
    // The controller holds each value in a word: one it cannot hold stores
    // nothing.
    for (std::size_t p = 0; p < points.size(); ++p) {
        // Each value is checked against the point it will overwrite, so a value equal to what that
        // point already holds passes even when out of range.
        carriedValue(Settings, curve[p][0], points[p].first, rows[p].first, 100);
        carriedValue(Settings, curve[p][1], points[p].second, rows[p].second, 100);
    }
    // Every point is cleared first, so the unused ones end with x 0, the end mark
    // storedCurveLength looks for. For example, a curve of 5 points saved from 3 rows loads back
    // with 3.
    for (auto& point : curve)
        point[0] = point[1] = 0;
    for (std::size_t p = 0; p < points.size(); ++p) {
        curve[p][0] = points[p].first;
        curve[p][1] = points[p].second;
    }
}

void TFormCurves::clearChart()
{
    series_->clear();
    // The empty chart's axes span 0..1.
    axisX_->setRange(0, 1);
    axisY_->setRange(0, 1);
}

void TFormCurves::DrawCurve()
{
    series_->clear();
    const CurveRows rows = tableRows();
    const int n = curveRowCount(rows);
    QList<QPointF> points;
    QString bad;
    // Stops at the first row holding a cell that is no number; the rows before it are still drawn.
    for (int r = 0; r < n && bad.isEmpty(); ++r) {
        const auto x = parseDecimal(rows[r].first);
        const auto y = parseDecimal(rows[r].second);
        if (!x)
            bad = rows[r].first;
        else if (!y)
            bad = rows[r].second;
        else
            points << QPointF(scaleDecimal(*x, 100) / 100.0, scaleDecimal(*y, 100) / 100.0);
    }
    // The line runs through the points in ascending x, whatever the rows'
    // order.
    std::stable_sort(points.begin(), points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    series_->replace(points);

    // The axes span the points plus 5% of their extent on each side; when all x (or all y) are
    // equal, the margin is 1 instead. For example, x from 1 to 3 with every y at 2 gives x
    // 0.9..3.1 and y 1..3. No points give 0..1.
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    if (!points.isEmpty()) {
        x0 = x1 = points.front().x();
        y0 = y1 = points.front().y();
        for (const auto& p : points) {
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
        const double mx = x1 > x0 ? (x1 - x0) * 0.05 : 1;
        const double my = y1 > y0 ? (y1 - y0) * 0.05 : 1;
        x0 -= mx; x1 += mx; y0 -= my; y1 += my;
    }
    axisX_->setRange(x0, x1);
    axisY_->setRange(y0, y1);

    // Thrown only after the chart shows the good points, so a caller that catches it keeps the
    // partial drawing.
    if (!bad.isEmpty())
        throw InputError::notAFloat(bad);
}

// A cell that holds no number is marked as it is typed and left out of the
// chart; OK and Apply report it.
void TFormCurves::StringGrid1Change(QTableWidgetItem* item)
{
    if (item && item->column() > 0) {
        // setToolTip changes the item and would emit itemChanged again; the blocker stops that
        // recursion.
        const QSignalBlocker block(grid_);
        item->setToolTip(cellHoldsNoNumber(item->text()) ? numberHint(NumberKind::Decimal) : QString());
    }
    // While the user types, a bad cell is shown by its frame and tooltip, not by an error box, so
    // the exception is dropped here.
    try {
        DrawCurve();
    } catch (const InputError&) {
    }
}

void TFormCurves::Button1Click()
{
    // A cell that is not a number keeps the dialog open with the edits.
    if (guarded(ctx_.prompts, [this] { SaveCurve(); }))
        accept();
}

void TFormCurves::Button3Click()
{
    if (!guarded(ctx_.prompts, [this] { SaveCurve(); }))
        return;
    // Reloading shows the table as stored: texts are reformatted from the hundredths, and rows
    // after the first incomplete one are gone.
    LoadCurve();
    applyOnLine(ctx_, kOnlineFrom, kOnlineTo);
}

void TFormCurves::Button4Click()
{
    // guarded reports any InputError thrown inside the export in the error box.
    guarded(ctx_.prompts, [this] {
        const auto chosen = ctx_.prompts.saveFileName(QStringLiteral("CSV Files (*.csv);;All Files (*.*)"), {}, csvName_);
        if (!chosen)
            return;
        const QString name = csvFileName(*chosen);
        csvName_ = name; // the next export starts with it
        // An existing file is replaced only on Yes; any other answer ends the export, with
        // csvName_ already updated.
        if (QFileInfo::exists(name)
            && ctx_.prompts.ask(Prompter::Kind::Confirmation, QStringLiteral("Такой файл существует. Перезаписать файл?"))
                != Prompter::Answer::Yes)
            return;
        // The table is exported as it stands, including edits not yet saved.
        writeFileAtomically(name, curveCsv(tableRows()));
        ctx_.prompts.plain(QStringLiteral("Данные сохранены!"));
    });
}

} // namespace vkm
