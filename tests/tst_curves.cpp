// The curves editor: the table as loaded and stored, the cut at the first
// x of 0 or the first empty row, halves to even, the drawing, the input
// filter, the all-or-nothing store and the CSV export.

#include "editorfixture.h"
#include "ui/numberfield.h"
#include "filelimit.h"

#include "core/defaults.h"
#include "core/state.h"
#include "editors/curves.h"

#include <QChartView>
#include <QComboBox>
#include <QValueAxis>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstring>

using namespace vkm;

namespace {

// '.' in a test text stands for the locale's decimal separator.
QString loc(QString s) { return s.replace('.', QLocale().decimalPoint()); }

// Writes the points from index 0 in order, in hundredths: 150 is shown as 1.5. init() zeroes the
// rest, and an x of 0 ends the curve.
void storeCurve(int c, std::initializer_list<std::pair<int, int>> points)
{
    int p = 0;
    for (auto [x, y] : points) {
        Settings.CurvePoints[c][p][0] = x;
        Settings.CurvePoints[c][p][1] = y;
        ++p;
    }
}

// A missing file reads as "<missing>", so it can never equal an expected empty file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

} // namespace

class TestCurves : public QObject {
    Q_OBJECT

    EditorFixture f;
    std::unique_ptr<TFormCurves> d;
    QTableWidget* grid = nullptr;
    QComboBox* list = nullptr;

    QString cell(int row, int col) const
    {
        const auto* item = grid->item(row, col);
        return item ? item->text() : QString();
    }
    // Column 1 holds x and column 2 holds y. Column 0 holds the row number, starting at 0.
    void type(int row, const QString& x, const QString& y)
    {
        grid->item(row, 1)->setText(loc(x));
        grid->item(row, 2)->setText(loc(y));
    }
    void click(const char* name) { child<QPushButton>(d.get(), name)->click(); }
    // The chart's axes as "x0..x1 y0..y1".
    QString axes() const
    {
        QStringList out;
        for (auto* a : d->findChild<QChartView*>()->chart()->axes())
            if (auto* v = qobject_cast<QValueAxis*>(a))
                out << QStringLiteral("%1..%2").arg(v->min()).arg(v->max());
        return out.join(' ');
    }

private slots:
    void init()
    {
        ResetDefaults(Settings);
        // The defaults are loaded first, then every curve is emptied, so each test sets up its own
        // points.
        std::memset(Settings.CurvePoints, 0, sizeof Settings.CurvePoints);
        setOnlineMode(false);
        f.prompts.clear();
        f.writes.clear();
        // A new dialog for each test, shown so that the visibility checks after OK and Apply mean
        // something.
        d = std::make_unique<TFormCurves>(f.ctx);
        grid = child<QTableWidget>(d.get(), "StringGrid1");
        list = child<QComboBox>(d.get(), "ComboBox1");
        d->show();
    }
    void cleanup()
    {
        VKM_VERIFY_NO_UNEXPECTED_BOX(f.prompts);
        d.reset();
    }

    void cellText_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        // Stored values are hundredths: 1250 becomes 12.5, 1200 loses its zeros and becomes "12",
        // and 123456789 becomes 1234567.89 without grouping.
        QTest::newRow("12.5") << 1250 << "12.5";
        QTest::newRow("12") << 1200 << "12";
        QTest::newRow("hundredths") << 5 << "0.05";
        QTest::newRow("negative") << -150 << "-1.5";
        QTest::newRow("large, no group separator") << 123456789 << "1234567.89";
    }
    void cellText()
    {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QCOMPARE(curveCellText(stored), loc(shown));
    }

    void openingState()
    {
        QCOMPARE(d->windowTitle(), QString("Модуль/Кривые"));
        QCOMPARE(list->count(), 8);
        QCOMPARE(list->itemText(7), QString("Кривая 8"));
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(list->placeholderText(), QString("Выбрать"));
        QCOMPARE(grid->rowCount(), 20);
        QVERIFY(!grid->isEnabled());
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QString("x"));
        QCOMPARE(grid->horizontalHeaderItem(2)->text(), QString("y(x)"));
        QVERIFY(d->drawnPoints().isEmpty());
    }

    // Shown up to the first x of 0; the next store drops the rest.
    void cutAtFirstZeroX()
    {
        // The third point has x 0, so only the first two are shown, and 500,600 after it is
        // hidden. The grid always has 20 rows more than the points shown: 2 points give 22.
        storeCurve(2, {{150, 200}, {300, 400}, {0, 700}, {500, 600}});
        list->setCurrentIndex(2);
        QVERIFY(grid->isEnabled());
        QCOMPARE(grid->rowCount(), 22);
        QCOMPARE(cell(0, 0), QString("0"));
        QCOMPARE(cell(0, 1), loc("1.5"));
        QCOMPARE(cell(0, 2), QString("2"));
        QCOMPARE(cell(1, 0), QString("1"));
        QCOMPARE(cell(1, 1), QString("3"));
        QCOMPARE(cell(2, 1), QString());
        QCOMPARE(cell(3, 1), QString());
        QCOMPARE(d->drawnPoints(), (QList<QPointF>{{1.5, 2}, {3, 4}}));
        // OK stores the shown curve and closes. The point after the cut is cleared along with the
        // zero point.
        click("Button1");
        QVERIFY(!d->isVisible());
        QCOMPARE(Settings.CurvePoints[2][1][0], 300);
        QCOMPARE(Settings.CurvePoints[2][2][1], 0);
        QCOMPARE(Settings.CurvePoints[2][3][0], 0);
        QCOMPARE(Settings.CurvePoints[2][3][1], 0);
    }

    void firstXZeroApplied()
    {
        storeCurve(0, {{100, 100}, {200, 200}});
        list->setCurrentIndex(0);
        // An x of 0 in the first row stores y 5 as 500 but ends the curve there. The reload then
        // shows no points and 20 empty rows, and Apply leaves the dialog open.
        type(0, "0", "5");
        click("Button3");
        QCOMPARE(Settings.CurvePoints[0][0][1], 500);
        QCOMPARE(Settings.CurvePoints[0][1][0], 200); // stored, but past the end of the curve
        QCOMPARE(grid->rowCount(), 20);
        for (int r = 0; r < 20; ++r)
            QVERIFY(cell(r, 1).isEmpty() && cell(r, 0).isEmpty());
        QVERIFY(d->isVisible());
    }

    // 2.125 stores as 212 and draws at 2.12; the export keeps the text as
    // typed; an empty row ends the curve for all three.
    void threeDecimalsAndEmptyRow()
    {
        list->setCurrentIndex(1);
        // Hundredths are rounded half to even: 212.5 becomes 212 (2.12) and 237.5 becomes 238
        // (2.38). The empty y in row 2 leaves row 3 out of the chart, the export and the store.
        type(0, "2.125", "1");
        type(1, "3", "2.375");
        type(2, "4", "");
        type(3, "5", "5");
        QCOMPARE(d->drawnPoints(), (QList<QPointF>{{2.12, 1}, {3, 2.38}}));
        QTemporaryDir dir;
        const QString path = dir.filePath("curve.csv");
        f.prompts.file(path);
        click("Button4");
        QCOMPARE(f.prompts.shown, (QStringList{"Save", "Plain: Данные сохранены!"}));
        // The export writes each x and y as typed, separated by " ; " and ending in CRLF.
        QCOMPARE(readFile(path), loc("2.125 ; 1\r\n3 ; 2.375\r\n").toLatin1());
        click("Button3");
        QCOMPARE(Settings.CurvePoints[1][0][0], 212);
        QCOMPARE(Settings.CurvePoints[1][1][1], 238);
        QCOMPARE(Settings.CurvePoints[1][2][0], 0);
        QCOMPARE(cell(0, 1), loc("2.12"));
        QCOMPARE(cell(3, 1), QString()); // the row after the gap is gone
        QCOMPARE(grid->rowCount(), 22);
    }

    void drawnInAscendingX()
    {
        list->setCurrentIndex(0);
        type(0, "3", "1");
        type(1, "1", "2");
        type(2, "2", "3");
        // The points are drawn sorted by x, whatever the order of the rows.
        QCOMPARE(d->drawnPoints(), (QList<QPointF>{{1, 2}, {2, 3}, {3, 1}}));
    }

    void switchingCurvesLeavesNoRows()
    {
        for (int p = 0; p < 20; ++p) {
            // Twenty points with x 1 to 20, so 40 rows. Row 19 shows x "20".
            Settings.CurvePoints[4][p][0] = (p + 1) * 100;
            Settings.CurvePoints[4][p][1] = p * 10;
        }
        storeCurve(5, {{700, 800}});
        list->setCurrentIndex(4);
        QCOMPARE(grid->rowCount(), 40);
        QCOMPARE(cell(19, 1), QString("20"));
        type(0, "9", "9"); // an edit that is not stored
        // Switching curves reloads from the stored settings: the unstored edit is gone from curve
        // 4, and curve 5's single point gives 21 rows.
        list->setCurrentIndex(5);
        QCOMPARE(grid->rowCount(), 21);
        QCOMPARE(cell(0, 1), QString("7"));
        for (int r = 1; r < 21; ++r)
            QVERIFY(cell(r, 0).isEmpty() && cell(r, 1).isEmpty() && cell(r, 2).isEmpty());
        QCOMPARE(Settings.CurvePoints[4][0][0], 100);
        // Choosing no curve disables the grid, empties the chart and resets its axes.
        list->setCurrentIndex(-1);
        QCOMPARE(d->currentCurve(), -1);
        QVERIFY(!grid->isEnabled());
        QCOMPARE(grid->rowCount(), 20);
        QVERIFY(d->drawnPoints().isEmpty());
        QCOMPARE(axes(), QString("0..1 0..1"));
    }

    // The chart's axes go with its points, when no curve is chosen and when
    // the dialog is opened again.
    void axesResetWithThePoints()
    {
        storeCurve(6, {{1000, 5000}, {2000, 7000}});
        list->setCurrentIndex(6);
        QVERIFY(axes() != QString("0..1 0..1"));
        // Hiding and showing again is how the dialog is reopened. The axes reset with it, and
        // choosing no curve resets them too.
        d->hide();
        d->show();
        QCOMPARE(axes(), QString("0..1 0..1"));
        list->setCurrentIndex(6);
        list->setCurrentIndex(-1);
        QCOMPARE(axes(), QString("0..1 0..1"));
    }

    // Every keystroke stays in the cell as typed; both "." and "," are the
    // decimal separator under ru_RU, only "." under en_US. A cell that holds
    // no number is marked and left out of the chart, without a box while
    // typing; each keystroke redraws.
    void cellsKeepWhatIsTyped()
    {
        list->setCurrentIndex(0);
        grid->item(0, 2)->setText("1");
        grid->setCurrentCell(0, 1);
        grid->editItem(grid->item(0, 1));
        // The in-cell editor, so that each keystroke passes through the input filter.
        auto* editor = grid->findChild<QLineEdit*>("CellEditor");
        QVERIFY(editor);
        typeText(editor, "12.5");
        QCOMPARE(cell(0, 1), QString("12.5"));
        QVERIFY(!markedInvalid(editor));
        QCOMPARE(d->drawnPoints(), (QList<QPointF>{{12.5, 1}}));
        typeText(editor, "a");
        QCOMPARE(cell(0, 1), QString("12.5a"));
        QVERIFY(markedInvalid(editor));
        QVERIFY(!grid->item(0, 1)->toolTip().isEmpty());
        QVERIFY(d->drawnPoints().isEmpty());
        // Three backspaces take "12.5a" back to "12", so ",5" makes "12,5". That is a number only
        // where the locale's separator is a comma.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        typeText(editor, ",5");
        QCOMPARE(cell(0, 1), QString("12,5"));
        const bool comma = QLocale().decimalPoint() == ",";
        QCOMPARE(markedInvalid(editor), !comma);
        QCOMPARE(d->drawnPoints(), comma ? (QList<QPointF>{{12.5, 1}}) : QList<QPointF>{});
        QVERIFY(f.prompts.shown.isEmpty());
    }

    // A cell that is not a number: no box while typing, the chart with the
    // points before it; OK shows the error box and keeps the dialog open
    // with the stored curve as it was; Apply neither reloads nor writes.
    void notANumberStoresNothing()
    {
        storeCurve(3, {{100, 200}, {300, 400}, {500, 600}});
        // On-line mode, set before reopening, so any store would also show up in writes.
        setOnlineMode(true);
        d->hide();
        d->show();
        list->setCurrentIndex(3);
        type(0, "1.5", "2");
        f.prompts.clear();
        // "4,5.6" is not a number in either locale. The chart keeps only row 0, the point before
        // it.
        grid->item(1, 2)->setText("4,5.6");
        QVERIFY(f.prompts.shown.isEmpty());
        QCOMPARE(d->drawnPoints(), (QList<QPointF>{{1.5, 2}}));
        click("Button1");
        QCOMPARE(f.prompts.shown, QStringList{"Error: '4,5.6' is not a valid floating point value"});
        QVERIFY(d->isVisible());
        // After the refused OK, Apply writes nothing and does not reload: the bad text stays in
        // the cell and the stored curve is unchanged.
        click("Button3");
        QVERIFY(f.writes.isEmpty());
        QCOMPARE(cell(1, 2), QString("4,5.6"));
        QCOMPARE(Settings.CurvePoints[3][0][0], 100);
        QCOMPARE(Settings.CurvePoints[3][1][1], 400);
        QCOMPARE(Settings.CurvePoints[3][2][0], 500);
        setOnlineMode(false);
    }

    void noCurveChosen()
    {
        storeCurve(0, {{100, 200}});
        // A byte copy of all curves, to show that export, Apply and OK with no curve chosen change
        // nothing.
        const auto before = QByteArray(reinterpret_cast<const char*>(Settings.CurvePoints), sizeof Settings.CurvePoints);
        QTemporaryDir dir;
        f.prompts.file(dir.filePath("empty"));
        click("Button4");
        // The export still creates the file, with ".csv" added, but leaves it empty.
        QCOMPARE(readFile(dir.filePath("empty.csv")), QByteArray());
        click("Button3");
        click("Button1");
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(Settings.CurvePoints), sizeof Settings.CurvePoints), before);
    }

    void exportNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        // ".csv" is added only when the file name itself has no extension. A dot in a folder name
        // does not count, and a trailing dot is replaced: "curve." becomes "curve.csv".
        QTest::newRow("no extension") << "points" << "points.csv";
        QTest::newRow("csv") << "points.csv" << "points.csv";
        QTest::newRow("other extension") << "points.txt" << "points.txt";
        QTest::newRow("dot in folder only") << "a.b/points" << "a.b/points.csv";
        QTest::newRow("ends in a dot") << "curve." << "curve.csv";
    }
    void exportNames()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QTemporaryDir dir;
        // The folder must exist for the "a.b/points" row to be written.
        QDir(dir.path()).mkdir("a.b");
        QCOMPARE(csvFileName(dir.filePath(chosen)), dir.filePath(written));
        list->setCurrentIndex(0);
        type(0, "1", "2");
        f.prompts.file(dir.filePath(chosen));
        click("Button4");
        QCOMPARE(readFile(dir.filePath(written)), QByteArray("1 ; 2\r\n"));
    }

    // The save dialog proposes the name the last export completed, also
    // after the dialog was opened again.
    void exportProposesTheLastName()
    {
        QTemporaryDir dir;
        list->setCurrentIndex(0);
        type(0, "1", "2");
        f.prompts.file(dir.filePath("first"));
        click("Button4");
        // A cancelled export leaves the proposal alone: first empty, then "first.csv" for the
        // cancelled one and again after reopening.
        f.prompts.file(std::nullopt);
        click("Button4");
        d->hide();
        d->show();
        f.prompts.file(std::nullopt);
        click("Button4");
        QCOMPARE(f.prompts.saveInitialNames,
                 (QStringList{QString(), dir.filePath("first.csv"), dir.filePath("first.csv")}));
    }

    // A value the controller's word cannot hold: the box with the range, the
    // curve as it was; a value that came so from a file passes untouched.
    void valuesTheControllerCannotHold()
    {
        // A y of 70000 loaded this way is above what the word holds, yet Apply keeps it without a
        // box.
        storeCurve(2, {{100, 70000}, {200, 300}});
        list->setCurrentIndex(2);
        click("Button3");
        QVERIFY(f.prompts.shown.isEmpty());
        type(1, "700", "3");
        // 700 is 70000 hundredths, over 65535, so the box gives the range 0..655.35 and the dialog
        // stays open with the stored x 200.
        click("Button1");
        QCOMPARE(f.prompts.shown, QStringList{"Error: Значение 700 вне диапазона 0.." + loc("655.35")});
        QVERIFY(d->isVisible());
        QCOMPARE(Settings.CurvePoints[2][1][0], 200);
        // 655.35 is exactly 65535 and is accepted. The untouched 70000 y is stored as it was.
        type(1, "655.35", "3");
        click("Button1");
        QVERIFY(!d->isVisible());
        QCOMPARE(Settings.CurvePoints[2][0][1], 70000);
        QCOMPARE(Settings.CurvePoints[2][1][0], 65535);
    }

    void exportOverwrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("c.csv");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        list->setCurrentIndex(0);
        type(0, "1", "2");

        f.prompts.file(path);
        // "Нет" to the overwrite question leaves the old file, and a cancelled save dialog shows
        // nothing after "Save".
        f.prompts.answer(Prompter::Answer::No);
        click("Button4");
        QCOMPARE(f.prompts.shown, (QStringList{"Save", "Question Confirmation: Такой файл существует. Перезаписать файл?"}));
        QCOMPARE(readFile(path), QByteArray("old"));

        f.prompts.clear();
        f.prompts.file(path);
        f.prompts.answer(Prompter::Answer::Yes);
        click("Button4");
        QCOMPARE(f.prompts.last(), QString("Plain: Данные сохранены!"));
        QCOMPARE(readFile(path), QByteArray("1 ; 2\r\n"));

        f.prompts.clear();
        f.prompts.file(std::nullopt); // cancelled
        click("Button4");
        QCOMPARE(f.prompts.shown, QStringList{"Save"});
    }

    void exportFailure()
    {
        QTemporaryDir dir;
        // The folder does not exist, so the save is followed by an error box and no success
        // message.
        f.prompts.file(dir.filePath("missing/folder/c.csv"));
        click("Button4");
        QCOMPARE(f.prompts.shown.size(), 2);
        QVERIFY(f.prompts.last().startsWith("Error: "));
        QVERIFY(!f.prompts.shown.contains("Plain: Данные сохранены!"));
    }

    // A disk that fills up while the CSV is written: the error box and the
    // previous file as it was.
    void exportOnAFullDiskKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("c.csv");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        list->setCurrentIndex(0);
        type(0, "1", "2");
        type(1, "3", "4");
        f.prompts.file(path);
        f.prompts.answer(Prompter::Answer::Yes);
        {
            // The limit holds only for this block, so the later reads are not affected by it.
            FileSizeLimit full(4);
            click("Button4");
        }
        // The three boxes are the save, the overwrite question and an error naming the file.
        QCOMPARE(f.prompts.shown.size(), 3);
        QVERIFY(f.prompts.last().startsWith("Error: "));
        QVERIFY(f.prompts.last().contains("c.csv"));
        QCOMPARE(readFile(path), QByteArray("old"));
        // The old content is kept, and no other file is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"c.csv"});
    }
};

int main(int argc, char** argv) { return runInTwoLocales<TestCurves>(argc, argv); }

#include "tst_curves.moc"
