// One decimal rule in every kind of field where a number is typed, under C,
// en_US and ru_RU: what the field takes, that nothing typed is dropped, the
// mark on a text that is no number, and what OK stores or refuses.

#include "core/defaults.h"
#include "core/files.h"
#include "core/rules.h"
#include "core/state.h"
#include "editors/analogmodule.h"
#include "editors/curves.h"
#include "editors/formula.h"
#include "editors/switchpoint.h"
#include "editorfixture.h"
#include "link/online.h"
#include "service/acp.h"
#include "ui/numberfield.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

using namespace vkm;

Q_DECLARE_METATYPE(std::optional<double>)

namespace {

const char* const kLocales[] = {"C", "en_US", "ru_RU"};
const char* const kTyped[] = {"25.5", "25,5", "1 000", "1,000", "-0,5", "abc", ""};

// What a decimal field takes, written out: the locale's separator, and the
// other of "." and "," where the locale does not group digits with it.
std::optional<double> decimalOf(const QString& locale, const QString& typed)
{
    if (typed == "25.5")
        return 25.5;
    if (locale == "ru_RU") {
        if (typed == "25,5")
            return 25.5;
        if (typed == "1,000")
            return 1.0;
        if (typed == "-0,5")
            return -0.5;
    }
    return std::nullopt;
}

void focusOut(QWidget* w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

QString floatBox(const QString& t) { return "Error: '" + t + "' is not a valid floating point value"; }
QString intBox(const QString& t) { return "Error: '" + t + "' is not a valid integer value"; }

} // namespace

class TestNumberFields : public QObject {
    Q_OBJECT

    EditorFixture f;
    QLocale saved;

    void useLocale(const QString& name)
    {
        QLocale::setDefault(QLocale(name));
        ResetDefaults(Settings);
        setOnlineMode(false);
        f.prompts.clear();
    }

private slots:
    void cleanup()
    {
        QLocale::setDefault(saved);
        VKM_VERIFY_NO_UNEXPECTED_BOX(f.prompts);
    }

    void everyField_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<double>>("decimal");
        for (const char* loc : kLocales)
            for (const char* typed : kTyped)
                QTest::addRow("%s '%s'", loc, typed)
                    << QString(loc) << QString::fromUtf8(typed) << decimalOf(loc, typed);
    }

    // A whole-number spin box (the analog input's filtering time): no
    // decimal is a whole number; the text stays as typed through Enter and
    // focus leaving, is marked, and OK refuses it.
    void everyField()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(std::optional<double>, decimal);
        const bool nonEmpty = !typed.isEmpty();

        // Whole-number spin box, in the analog inputs editor.
        {
            useLocale(locale);
            TFormAnalogModule d(f.ctx);
            d.show();
            child<QComboBox>(d, "ComboBox1")->setCurrentIndex(2);
            child<QCheckBox>(d, "CheckBox1")->setChecked(true);
            auto* box = child<WholeNumberBox>(d, "SpinEdit1");
            const int before = Settings.InputFilterMs[2];
            box->clear();
            typeText(box, typed);
            focusOut(box);
            QCOMPARE(box->text(), typed);
            QVERIFY(markedInvalid(box));
            QVERIFY(box->toolTip().contains("Целое число"));
            child<QPushButton>(d, "OKBtn")->click();
            QCOMPARE(f.prompts.shown, QStringList{intBox(typed)});
            QCOMPARE(Settings.InputFilterMs[2], before);
            QVERIFY(d.isVisible());
        }
        // Decimal spin box (the ADC calibration's real values).
        {
            useLocale(locale);
            DecimalSpinBox box;
            box.show();
            box.clear();
            typeText(&box, typed);
            QCOMPARE(box.text(), typed);
            focusOut(&box);
            // a number is shown again in the locale's form, anything else stays
            QCOMPARE(box.text(), decimal ? box.textFromValue(*decimal) : typed);
            QCOMPARE(markedInvalid(&box), !decimal);
            if (decimal)
                QCOMPARE(box.typedValue(), *decimal);
            else
                QVERIFY_THROWS_EXCEPTION(vkm::InputError, box.typedValue());
        }
        // Curve cell: typed into the cell's editor, then OK.
        {
            useLocale(locale);
            std::memset(Settings.CurvePoints, 0, sizeof Settings.CurvePoints);
            TFormCurves d(f.ctx);
            d.show();
            child<QComboBox>(d, "ComboBox1")->setCurrentIndex(0);
            auto* grid = child<QTableWidget>(d, "StringGrid1");
            grid->item(0, 2)->setText("1");
            grid->setCurrentCell(0, 1);
            grid->editItem(grid->item(0, 1));
            auto* editor = grid->findChild<QLineEdit*>("CellEditor");
            QVERIFY(editor);
            typeText(editor, typed);
            QCOMPARE(editor->text(), typed);
            QCOMPARE(grid->item(0, 1)->text(), typed);
            QCOMPARE(markedInvalid(editor), nonEmpty && !decimal);
            QCOMPARE(grid->item(0, 1)->toolTip().isEmpty(), !nonEmpty || decimal.has_value());
            QVERIFY(f.prompts.shown.isEmpty()); // no box while typing
            // the chart's axes with the locale's separator
            QChart* chart = d.findChild<QChartView*>()->chart();
            QVERIFY(chart->localizeNumbers());
            QCOMPARE(chart->locale().decimalPoint(), QLocale().decimalPoint());
            if (locale == "ru_RU" && (typed == "abc" || typed == "25.5")) {
                grid->item(1, 1)->setText("30");
                grid->item(1, 2)->setText("2,5");
                grab(d, qPrintable("curves-" + QString(typed == "abc" ? "marked" : "point")));
                grid->item(1, 1)->setText(QString());
            }
            child<QPushButton>(d, "Button1")->click();
            if (!nonEmpty) {
                QVERIFY(f.prompts.shown.isEmpty()); // an empty row ends the curve
                QCOMPARE(Settings.CurvePoints[0][0][0], 0);
            } else if (!decimal) {
                QCOMPARE(f.prompts.shown, QStringList{floatBox(typed)});
                QVERIFY(d.isVisible());
            } else if (*decimal < 0) {
                QCOMPARE(f.prompts.shown.size(), 1);
                QVERIFY(f.prompts.last().contains("вне диапазона"));
            } else {
                QVERIFY(f.prompts.shown.isEmpty());
                QCOMPARE(Settings.CurvePoints[0][0][0], std::lround(*decimal * 100));
            }
        }
        // Switch point: the level (a decimal line) and the delay (a whole one).
        {
            useLocale(locale);
            TFormSwitchPoint d(f.ctx);
            d.show();
            child<QComboBox>(d, "ComboBox1")->setCurrentIndex(0);
            child<QRadioButton>(d, "RadioButton1")->setChecked(true);
            auto* level = child<QLineEdit>(d, "Edit1");
            auto* delay = child<QLineEdit>(d, "Edit3");
            level->clear();
            typeText(level, typed);
            QCOMPARE(level->text(), typed);
            QCOMPARE(markedInvalid(level), nonEmpty && !decimal);
            if (typed == "abc" && locale == "ru_RU")
                grab(d, "switchpoint-marked");
            child<QPushButton>(d, "Button1")->click();
            if (!decimal)
                QCOMPARE(f.prompts.shown, QStringList{floatBox(typed)});
            else if (*decimal < 0)
                QVERIFY(f.prompts.last().contains("вне диапазона"));
            else
                QCOMPARE(Settings.PointLevel[0], std::lround(*decimal * 10));
            f.prompts.clear();
            level->setText("1");
            delay->clear();
            typeText(delay, typed);
            QCOMPARE(delay->text(), typed);
            QCOMPARE(markedInvalid(delay), nonEmpty);
            child<QPushButton>(d, "Button1")->click();
            QCOMPARE(f.prompts.shown, QStringList{intBox(typed)});
        }
        // The formula constant's box: read by the same rule, clamped to 0..327,6.
        {
            useLocale(locale);
            const auto c = formulaConstantFromText(typed);
            QCOMPARE(c.has_value(), decimal.has_value());
            if (decimal)
                QCOMPARE(*c, std::clamp<int32_t>(std::lround(*decimal * 100), 0, 32760));
        }
    }

    // The point typed under ru_RU is the decimal separator, not a dropped
    // keystroke: the saved file's point holds 2550.
    void curvePointSavedUnderRu()
    {
        useLocale("ru_RU");
        std::memset(Settings.CurvePoints, 0, sizeof Settings.CurvePoints);
        TFormCurves d(f.ctx);
        d.show();
        child<QComboBox>(d, "ComboBox1")->setCurrentIndex(0);
        auto* grid = child<QTableWidget>(d, "StringGrid1");
        grid->setCurrentCell(0, 1);
        grid->editItem(grid->item(0, 1));
        typeText(grid->findChild<QLineEdit*>("CellEditor"), "25.5");
        grid->item(0, 2)->setText("3");
        child<QPushButton>(d, "Button1")->click();
        QVERIFY(f.prompts.shown.isEmpty());
        QTemporaryDir dir;
        const QString path = dir.filePath("curve.bin");
        WriteData(path, Settings);
        const auto back = std::make_unique<SettingsRecord>(readSettingsRecord(path));
        QCOMPARE(back->CurvePoints[0][0][0], 2550);
        QCOMPARE(back->CurvePoints[0][0][1], 300);
    }

    // A whole number outside a box's range stays as typed and is marked with
    // the range; OK names the range, not a malformed number.
    void outsideTheRange()
    {
        useLocale("ru_RU");
        WholeNumberBox box;
        box.setRange(0, 255);
        box.show();
        box.clear();
        typeText(&box, "300");
        QCOMPARE(box.text(), QString("300"));
        QVERIFY(markedInvalid(&box));
        QVERIFY(box.toolTip().contains("от 0 до 255"));
        try {
            box.typedValue();
            QFAIL("no error");
        } catch (const vkm::InputError& e) {
            QCOMPARE(QString::fromStdString(e.what()), QStringLiteral("Значение 300 вне диапазона 0..255"));
        }
    }

    // A mark goes once the text is a number again, and the field's own
    // tooltip comes back.
    void markClears()
    {
        useLocale("en_US");
        QLineEdit e;
        e.setToolTip("own");
        watchNumber(&e, NumberKind::Decimal, true);
        QVERIFY(!markedInvalid(&e));
        e.setText("2,5");
        QVERIFY(markedInvalid(&e));
        QVERIFY(e.toolTip().contains("«.»"));
        QVERIFY(!e.toolTip().contains("«,»"));
        QVERIFY(!e.styleSheet().isEmpty());
        e.setText("2.5");
        QVERIFY(!markedInvalid(&e));
        QCOMPARE(e.toolTip(), QString("own"));
        QVERIFY(e.styleSheet().isEmpty());
        grab(e, "numberfield");
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestNumberFields t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_numberfields.moc"
