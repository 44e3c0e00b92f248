#include "describe.h"

#include "rules.h"
#include "textfields.h"

namespace vkm {
namespace {

// Where a slot of each group is edited. The groups hold spare slots beyond
// those the editors offer; they are shown as "Резерв".
QString reserve() { return QStringLiteral("Резерв"); }
QString channel(int slot)
{
    return slot < 8 ? QStringLiteral("Аналоговый вход %1").arg(slot + 1)
                    : QStringLiteral("Аналоговый выход %1").arg(slot - 7);
}
QString curve(int c) { return QStringLiteral("Кривая %1").arg(c + 1); }
QString formula(int f) { return QStringLiteral("Формула %1").arg(f + 1); }
QString display() { return QStringLiteral("Дисплей"); }
QString point(int p) { return p < 16 ? QStringLiteral("Точка переключения %1").arg(p + 1) : reserve(); }
QString output(int o) { return o < 2 ? QStringLiteral("Аналоговый выход %1").arg(o + 1) : reserve(); }
QString switchGroup(int s) { return s < 8 ? QStringLiteral("Переключатель %1").arg(s + 1) : reserve(); }
QString relay(int k) { return QStringLiteral("Реле K-%1").arg(k + 1); }
QString characteristic(int c) { return c < 8 ? QStringLiteral("Характеристика %1").arg(c + 1) : reserve(); }
QString identification() { return QStringLiteral("Идентификация"); }

using GroupOf = QString (*)(int);

// A stored integer as the editors show it: divided by `scale` with two
// decimals, or as it is.
QString shownValue(int32_t v, int scale) { return scale == 1 ? QString::number(v) : formatFixed2(double(v) / scale); }

struct Out {
    QList<FieldText> fields;

    void add(QString group, QString name, QString value, QString shown)
    {
        fields.append({std::move(group), std::move(name), std::move(value), std::move(shown)});
    }
    void scalar(const QString& group, const char* name, int32_t v)
    {
        add(group, QLatin1String(name), QString::number(v), QString::number(v));
    }
    template <std::size_t N>
    void array(GroupOf group, const char* name, const int32_t (&a)[N], int scale = 1)
    {
        array(group, name, a, [scale](int) { return scale; });
    }
    template <std::size_t N, typename ScaleOf>
    void array(GroupOf group, const char* name, const int32_t (&a)[N], ScaleOf scaleOf)
    {
        for (std::size_t i = 0; i < N; ++i)
            add(group(int(i)), QStringLiteral("%1[%2]").arg(QLatin1String(name)).arg(i), QString::number(a[i]),
                shownValue(a[i], scaleOf(int(i))));
    }
    template <std::size_t R, std::size_t C>
    void table(GroupOf group, const char* name, const int32_t (&a)[R][C])
    {
        for (std::size_t r = 0; r < R; ++r)
            for (std::size_t c = 0; c < C; ++c)
                add(group(int(r)), QStringLiteral("%1[%2][%3]").arg(QLatin1String(name)).arg(r).arg(c),
                    QString::number(a[r][c]), QString::number(a[r][c]));
    }
    void hex(const QString& group, const QString& name, const uint8_t* p, int n)
    {
        const QString h = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(p), n).toHex());
        add(group, name, h, h);
    }
};

QString quoted(const QString& s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

} // namespace

QList<FieldText> describeFields(const SettingsRecord& r)
{
    Out o;
    o.fields.reserve(4200);
#define ARR(g, f, ...) o.array(g, #f, r.f __VA_OPT__(, ) __VA_ARGS__)
#define TAB(g, f) o.table(g, #f, r.f)
    ARR(channel, ChannelUse); ARR(channel, InputFilterMs); ARR(channel, InputShortLevel);
    ARR(channel, InputBreakLevel); ARR(channel, InputRelay); ARR(channel, InputSensorType);
    // The scaling lines run the other way for the outputs: an input maps
    // an ADC code to a real value x100, an output a real value x100 to a
    // DAC code.
    const auto realIn = [](int slot) { return slot < 8 ? 1 : 100; };
    const auto realOut = [](int slot) { return slot < 8 ? 100 : 1; };
    ARR(channel, ScaleInMin, realIn); ARR(channel, ScaleInMax, realIn);
    ARR(channel, ScaleOutMin, realOut); ARR(channel, ScaleOutMax, realOut); ARR(channel, InputCorrection);
    for (int c = 0; c < 10; ++c)
        for (int p = 0; p < 20; ++p) {
            const int32_t x = r.CurvePoints[c][p][0], y = r.CurvePoints[c][p][1];
            o.add(curve(c), QStringLiteral("CurvePoints[%1][%2]").arg(c).arg(p), QStringLiteral("%1,%2").arg(x).arg(y),
                  QStringLiteral("%1; %2").arg(shownValue(x, 100), shownValue(y, 100)));
        }
    for (int c = 0; c < 10; ++c)
        for (int p = 0; p < 20; ++p)
            o.hex(curve(c), QStringLiteral("CurveReserved[%1][%2]").arg(c).arg(p), r.CurveReserved[c][p], 16);
    ARR(formula, FormulaUse); ARR(formula, FormulaOperation); TAB(formula, FormulaOperands);
    ARR(formula, FormulaConstant, 100); ARR(formula, FormulaFirstOperand);
    o.scalar(display(), "DisplayLoadSource", r.DisplayLoadSource);
    o.scalar(display(), "DisplayOutreachSource", r.DisplayOutreachSource);
    o.scalar(display(), "DisplayLimitSource", r.DisplayLimitSource);
    ARR(point, PointParam); ARR(point, PointCondition); ARR(point, PointRelay); ARR(point, PointLevel, 10);
    ARR(point, PointLevelSource); ARR(point, PointHysteresis, 10); ARR(point, PointOnDelayMs);
    ARR(point, PointOffDelayMs); TAB(point, PointInputMask); TAB(point, PointInputState);
    ARR(output, OutputSource); TAB(output, OutputInputMask); TAB(output, OutputInputState);
    ARR(switchGroup, SwitchUse); ARR(switchGroup, SwitchParam1); ARR(switchGroup, SwitchParam2);
    TAB(switchGroup, SwitchInputMask); TAB(switchGroup, SwitchInputState);
    ARR(relay, RelayUse); ARR(relay, RelayExtra); TAB(relay, RelayInputMask); TAB(relay, RelayInputState);
    for (int i = 0; i < 336; i += 16)
        o.hex(reserve(), QStringLiteral("Reserved[%1]").arg(i), r.Reserved + i, 16);
    ARR(characteristic, CharacteristicInput); ARR(characteristic, CharacteristicCorrection);
#undef ARR
#undef TAB
    for (const auto& f : kTextFields) {
        const QString text = quoted(textString(r, f));
        o.add(identification(), QLatin1String(f.name), text, text);
    }
    o.hex(reserve(), QStringLiteral("Filler"), r.Filler, 3);
    return o.fields;
}

QStringList describeSettings(const SettingsRecord& r)
{
    QStringList lines;
    for (const FieldText& f : describeFields(r))
        lines << f.name + QLatin1Char('=') + f.value;
    return lines;
}

QList<FieldDifference> compareSettings(const SettingsRecord& a, const SettingsRecord& b)
{
    const QList<FieldText> fa = describeFields(a);
    const QList<FieldText> fb = describeFields(b);
    QList<FieldDifference> out;
    for (qsizetype i = 0; i < fa.size(); ++i)
        if (fa[i].value != fb[i].value)
            out.append({fa[i].group, fa[i].name, fa[i].value, fb[i].value, fa[i].shown, fb[i].shown});
    return out;
}

} // namespace vkm
