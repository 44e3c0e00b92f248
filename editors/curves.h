#pragma once
// The curves editor "Модуль/Кривые": the correction curves 1 to 8 as a table
// of up to twenty points (x, y(x)), drawn while they are typed, stored x100
// and exported to CSV.

#include "core/image.h"
#include "ui/livedialog.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QChart;
class QComboBox;
class QLineSeries;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QValueAxis;

namespace vkm {

struct AppContext;

inline constexpr int kCurvePoints = 20;
inline constexpr int kEditedCurves = 8;

// The x and y(x) texts of table rows 1 to 20.
using CurveRows = std::vector<std::pair<QString, QString>>;

// The rows that make the curve: those before the first row with an empty x
// or y(x) cell.
int curveRowCount(const CurveRows& rows);
// The stored points of those rows, x100 with halves to the even neighbour.
// Throws InputError with the error box text at the first cell that is
// not a number.
std::vector<std::pair<int32_t, int32_t>> curvePointsFromRows(const CurveRows& rows);
// A stored value as the table shows it: the shortest text of v / 100 with
// the locale's separator (1250 is "12.5", 1200 "12").
QString curveCellText(int32_t v);
// The number of stored points: those before the first x of 0.
int storedCurveLength(const int32_t (&curve)[kCurvePoints][2]);
// The CSV file: one "x ; y" line per curve row, texts as typed, CR LF.
QByteArray curveCsv(const CurveRows& rows);
// ".csv" appended to a file name without extension ("csv" to one ending in
// a dot).
QString csvFileName(const QString& chosen);

class TFormCurves : public OpeningDialog {
    Q_OBJECT
public:
    explicit TFormCurves(AppContext& ctx, QWidget* parent = nullptr);

    // All ten curves in the image.
    static constexpr int kOnlineFrom = image::kCurves;
    static constexpr int kOnlineTo = image::kFormulaUse;
    static_assert(kOnlineTo >= image::kCurves + 10 * image::kCurveBytes - 1);

    void LoadCurve();
    // Checks every row it would store before changing the curve; throws
    // (and changes nothing) when a cell is not a number or a value the
    // controller's word cannot hold.
    void SaveCurve();
    void DrawCurve();

    int currentCurve() const { return CurrentCurve; }
    // The points drawn, in the order they are joined.
    QList<QPointF> drawnPoints() const;

    void FormShow();
    void ComboBox1Change(int index);
    void StringGrid1Change(QTableWidgetItem* item);
    void Button1Click(); // OK
    void Button3Click(); // Apply
    void Button4Click(); // "Экспорт в CSV формат"

protected:
    void opening() override { FormShow(); }

private:
    CurveRows tableRows() const;
    void resetTable();
    void setCell(int row, int column, const QString& text);
    // No points, and the axes as for no points.
    void clearChart();

    AppContext& ctx_;
    int CurrentCurve = -1;
    QComboBox* list_;
    QTableWidget* grid_;
    QChart* chart_;
    QLineSeries* series_;
    QValueAxis* axisX_;
    QValueAxis* axisY_;
    QPushButton* apply_;
    QString csvName_; // the last export's file name
};

} // namespace vkm
