// The shared editor rules, under a point locale and a comma locale.

#include "core/rules.h"
#include "core/settings.h"

#include <QLocale>
#include <QTest>

using namespace vkm;

class TestRules : public QObject {
    Q_OBJECT
private slots:
    // Code 255 maps to item 0, codes 0 to 15 map to items 1 to 16 (code + 1), and anything else
    // has no item. 15 with 17 items gives 16, and 16 gives -1.
    void listRule_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("index");
        QTest::newRow("255 chooses the first item") << 255 << 17 << 0;
        QTest::newRow("0 chooses item 1") << 0 << 17 << 1;
        QTest::newRow("15 chooses the last of 17") << 15 << 17 << 16;
        QTest::newRow("16 has no item in 17") << 16 << 17 << -1;
        QTest::newRow("negative has no item") << -1 << 17 << -1;
        QTest::newRow("254 has no item") << 254 << 17 << -1;
    }
    void listRule()
    {
        QFETCH(int, code);
        QFETCH(int, items);
        QFETCH(int, index);
        QCOMPARE(listIndexForCode(code, items), index);
        // Every code that has an item must round-trip back through codeForListIndex.
        if (index >= 0)
            QCOMPARE(codeForListIndex(index), code);
    }

    // The value times the factor is rounded half to even. 0.125 × 100 = 12.5 gives 12, 0.375 × 100
    // = 37.5 gives 38, and 0.35 × 10 = 3.5 gives 4.
    void halfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("factor");
        QTest::addColumn<int>("stored");
        QTest::newRow("0.125 x100") << 0.125 << 100 << 12;
        QTest::newRow("0.375 x100") << 0.375 << 100 << 38;
        QTest::newRow("0.25 x10") << 0.25 << 10 << 2;
        QTest::newRow("0.35 x10") << 0.35 << 10 << 4;
        QTest::newRow("2.125 x100") << 2.125 << 100 << 212;
        QTest::newRow("-0.125 x100") << -0.125 << 100 << -12;
        QTest::newRow("12.34 x100") << 12.34 << 100 << 1234;
        QTest::newRow("1000.00 x100") << 1000.0 << 100 << 100000;
        // halves that a double holds only approximately
        QTest::newRow("2.135 x100") << 2.135 << 100 << 214;
        QTest::newRow("-2.135 x100") << -2.135 << 100 << -214;
        QTest::newRow("1.005 x100") << 1.005 << 100 << 100;
        QTest::newRow("1.015 x100") << 1.015 << 100 << 102;
        QTest::newRow("2.675 x100") << 2.675 << 100 << 268;
        QTest::newRow("0.45 x10") << 0.45 << 10 << 4;
        QTest::newRow("327.605 x100") << 327.605 << 100 << 32760;
        // 0.1 + 0.2 is not exactly 0.3 as a double, but scaled by 10 it must still store 3.
        QTest::newRow("0.1 + 0.2 x10") << 0.1 + 0.2 << 10 << 3;
    }
    void halfEven()
    {
        QFETCH(double, value);
        QFETCH(int, factor);
        QFETCH(int, stored);
        QCOMPARE(scaleDecimal(value, factor), stored);
    }

    // Words up to 32768 stay as they are; larger ones lose 65536. 32769 gives −32767 and 65535
    // gives −1.
    void signedWord()
    {
        QCOMPARE(SignedWord(0), 0);
        QCOMPARE(SignedWord(32768), 32768);
        QCOMPARE(SignedWord(32769), -32767);
        QCOMPARE(SignedWord(65535), -1);
    }

    // Parsing uses the default locale's decimal point and refuses any group separator. The other
    // of "." and "," is also accepted where the locale does not use it for grouping: ru_RU takes
    // "1.5", while en_US "1,5" and de_DE "1.5" are refused. Output has two decimals and no
    // grouping.
    void decimalsFollowTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("C point") << "C" << "1.234" << true << 1.234 << "1.23";
        QTest::newRow("C comma refused") << "C" << "1,5x" << false << 0.0 << "";
        QTest::newRow("ru comma") << "ru_RU" << "1,234" << true << 1.234 << "1,23";
        QTest::newRow("ru negative") << "ru_RU" << "-3" << true << -3.0 << "-3,00";
        QTest::newRow("ru text") << "ru_RU" << "abc" << false << 0.0 << "";
        QTest::newRow("en empty") << "en_US" << "" << false << 0.0 << "";
        // a group separator makes a text no number
        QTest::newRow("C 1,500") << "C" << "1,500" << false << 0.0 << "";
        QTest::newRow("en 1,500") << "en_US" << "1,500" << false << 0.0 << "";
        QTest::newRow("en 2,125") << "en_US" << "2,125" << false << 0.0 << "";
        QTest::newRow("en 1,000.5") << "en_US" << "1,000.5" << false << 0.0 << "";
        QTest::newRow("ru 1 000") << "ru_RU" << "1 000" << false << 0.0 << "";
        QTest::newRow("ru 1\u00a0000") << "ru_RU" << "1\u00a0000" << false << 0.0 << "";
        // the other of "." and "," where the locale does not group with it
        QTest::newRow("ru 1.5") << "ru_RU" << "1.5" << true << 1.5 << "1,50";
        QTest::newRow("en 1,5") << "en_US" << "1,5" << false << 0.0 << "";
        QTest::newRow("de 1.5 (the group separator)") << "de_DE" << "1.5" << false << 0.0 << "";
        QTest::newRow("ru 1.000,5") << "ru_RU" << "1.000,5" << false << 0.0 << "";
        QTest::newRow("en 1000.5") << "en_US" << "1000.5" << true << 1000.5 << "1000.50";
        QTest::newRow("ru 1000,5") << "ru_RU" << "1000,5" << true << 1000.5 << "1000,50";
    }
    void decimalsFollowTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(double, value);
        QFETCH(QString, shown);
        // A default-constructed QLocale captures the current default so it can be restored after
        // the row.
        const QLocale saved;
        QLocale::setDefault(QLocale(locale));
        const auto v = parseDecimal(typed);
        QCOMPARE(v.has_value(), ok);
        if (ok) {
            QCOMPARE(*v, value);
            QCOMPARE(formatFixed2(*v), shown);
        }
        // Every row also checks that 1000.5 is shown without a group separator, using that
        // locale's decimal point.
        QCOMPARE(formatFixed2(1000.5), QLocale(locale).decimalPoint() == QLatin1String(",")
                     ? QStringLiteral("1000,50") : QStringLiteral("1000.50"));
        QLocale::setDefault(saved);
    }

    void integersFollowTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        // The same rows run under all three locales. Integers accept surrounding spaces and a
        // minus sign, but no separator, fraction or empty text, whatever the locale.
        for (const char* loc : {"C", "en_US", "ru_RU"}) {
            const QString l = QString::fromLatin1(loc);
            QTest::addRow("%s 1500", loc) << l << "1500" << true << 1500;
            QTest::addRow("%s -70000", loc) << l << "-70000" << true << -70000;
            QTest::addRow("%s padded", loc) << l << " 42 " << true << 42;
            QTest::addRow("%s 1,500", loc) << l << "1,500" << false << 0;
            QTest::addRow("%s 1.500", loc) << l << "1.500" << false << 0;
            QTest::addRow("%s 1 000", loc) << l << "1 000" << false << 0;
            QTest::addRow("%s 1\u00a0000", loc) << l << "1\u00a0000" << false << 0;
            QTest::addRow("%s 1.5", loc) << l << "1.5" << false << 0;
            QTest::addRow("%s empty", loc) << l << "" << false << 0;
        }
    }
    void integersFollowTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(int, value);
        const QLocale saved;
        QLocale::setDefault(QLocale(locale));
        const auto v = parseInteger(typed);
        // The default is restored before comparing, so a failing comparison cannot leave the
        // locale changed.
        QLocale::setDefault(saved);
        QCOMPARE(v.has_value(), ok);
        if (ok)
            QCOMPARE(*v, value);
    }

    // A typed value its image entry cannot hold is refused with the range in
    // the units typed; the value already held passes.
    void carriedValues_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("factor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        for (const char* loc : {"C", "en_US", "ru_RU"}) {
            const QString l = QString::fromLatin1(loc);
            // The expected refusal uses the locale's decimal point, because the range is given in
            // the typed units.
            const QString comma = QLocale(l).decimalPoint();
            // value is the already-scaled integer and typed is the text the message repeats. A
            // limit of 65535 applies to this delay field.
            QTest::addRow("%s delay 70000", loc) << l << "delay" << 0 << 70000 << 1 << "70000"
                                                 << QString("Значение 70000 вне диапазона 0..65535");
            QTest::addRow("%s delay 65535", loc) << l << "delay" << 0 << 65535 << 1 << "65535" << QString();
            // Spaces around the typed text are dropped in the message, giving "-1".
            QTest::addRow("%s delay -1", loc) << l << "delay" << 0 << -1 << 1 << " -1 "
                                              << QString("Значение -1 вне диапазона 0..65535");
            // A value equal to what the field already holds passes even beyond the range.
            QTest::addRow("%s held 70000 kept", loc) << l << "delay" << 70000 << 70000 << 1 << "70000" << QString();
            // With factor 100, the limit 65535 shows as 655.35 (655,35 under ru_RU), and a typed
            // 700 (stored 70000) is refused.
            QTest::addRow("%s curve x 700", loc) << l << "curve" << 0 << 70000 << 100 << "700"
                                                 << QString("Значение 700 вне диапазона 0..655") + comma + "35";
            // With factor 10, the limit shows as 6553.5 and a typed −5 (stored −50) is below 0.
            QTest::addRow("%s level -5", loc) << l << "level" << 0 << -50 << 10 << "-5"
                                              << QString("Значение -5 вне диапазона 0..6553") + comma + "5";
            QTest::addRow("%s relay byte 256", loc) << l << "relay" << 0 << 256 << 1 << "256"
                                                    << QString("Значение 256 вне диапазона 0..255");
            // InputFilterMs[9] gets no range check from carriedValue here, so 70000 comes back
            // unchanged.
            QTest::addRow("%s not carried", loc) << l << "input 9" << 0 << 70000 << 1 << "70000" << QString();
        }
    }
    void carriedValues()
    {
        QFETCH(QString, locale);
        QFETCH(QString, field);
        QFETCH(int, held);
        QFETCH(int, value);
        QFETCH(int, factor);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        SettingsRecord r{};
        // A reference into r is passed, so carriedValue sees which entry of the record is meant
        // and picks its range from that.
        int32_t& f = field == "delay" ? r.PointOnDelayMs[4]
                     : field == "curve" ? r.CurvePoints[2][5][0]
                     : field == "level" ? r.PointLevel[0]
                     : field == "relay" ? r.InputRelay[1]
                                        : r.InputFilterMs[9];
        f = held;
        const QLocale saved;
        QLocale::setDefault(QLocale(locale));
        QString shown;
        int32_t got = 0;
        try {
            // A refusal is thrown as InputError, and its UTF-8 text is the message compared below.
            got = carriedValue(r, f, value, typed, factor);
        } catch (const InputError& e) {
            shown = QString::fromUtf8(e.what());
        }
        QLocale::setDefault(saved);
        QCOMPARE(shown, refusal);
        // An accepted value must come back unchanged.
        if (refusal.isEmpty())
            QCOMPARE(got, value);
    }

    void messages()
    {
        // The quoted text is repeated inside the message.
        QCOMPARE(notAnIntegerMessage("$"), QStringLiteral("'$' is not a valid integer value"));
        QCOMPARE(notAFloatMessage("x"), QStringLiteral("'x' is not a valid floating point value"));
    }
};

// No widget is used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
