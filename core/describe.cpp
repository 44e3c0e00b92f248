/*
 * Turns a settings record into a flat list of fields, each with its raw name such as
 * "ScaleInMax[2]", its raw value, the value as the editors show it, a readable label, and the
 * editor and item where it is edited. describeFields builds that list in a fixed order that
 * depends only on the record's array sizes. describeSettings prints the list as lines, and
 * compareSettings walks two such lists side by side. label and placeOf answer by name from a map
 * built once from a blank record. Slots that no editor offers are marked as spare, "Резерв".
 */
#include "describe.h"

#include "rules.h"
#include "textfields.h"

#include <QHash>

#include <functional>

namespace vkm {

QString parameterName(int32_t code)
{
    if (code == kNone)
        return QStringLiteral("Нет");
    if (code >= 0 && code < 8)
        return QStringLiteral("Канал-%1").arg(code + 1);
    if (code >= 8 && code < 24)
        return QStringLiteral("Формула %1").arg(code - 7);
    if (code >= 24 && code < 32)
        return QStringLiteral("Переключение %1").arg(code - 23);
    if (code >= 32 && code < 40)
        return QStringLiteral("Характеристика %1").arg(code - 31);
    return QString::number(code);
}

namespace {

const QString kSep = QStringLiteral(" · ");

// Where a slot of each group is edited. The groups hold spare slots beyond
// those the editors offer; they are shown as "Резерв".
QString reserve() { return QStringLiteral("Резерв"); }
// Slots 0..7 are the analog inputs and slots from 8 up are the analog outputs, so slot 9 gives
// "Аналоговый выход 2".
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

// Values as the editors show them.
QString number(int32_t v) { return QString::number(v); }
// Scale 1 keeps the integer. Otherwise the value is divided first, so 1234 with scale 100 is
// passed to formatFixed2 as 12.34.
QString scaled(int32_t v, int scale) { return scale == 1 ? number(v) : formatFixed2(double(v) / scale); }
// Values other than 0 and 1 are shown as their number, so a stray value stays visible.
QString flag(int32_t v) { return v == 1 ? QStringLiteral("да") : v == 0 ? QStringLiteral("нет") : number(v); }
// A digital input's required state.
QString onOff(int32_t v) { return v == 1 ? QStringLiteral("вкл") : v == 0 ? QStringLiteral("выкл") : number(v); }
// Indexes the list by value; out-of-range values, negative ones included, are shown as numbers.
// For example, operationName(2) is "Вычитание" and operationName(7) is "7".
QString listed(int32_t v, std::initializer_list<const char*> items)
{
    return v >= 0 && v < int(items.size()) ? QString::fromUtf8(items.begin()[v]) : number(v);
}
// kNone shows the given word ("Все" for an input's relay), and 0..15 show as K-1..K-16.
QString relayName(int32_t v, const char* none = "Нет")
{
    if (v == kNone)
        return QString::fromUtf8(none);
    return v >= 0 && v < 16 ? QStringLiteral("K-%1").arg(v + 1) : number(v);
}
QString lineName(int32_t v)
{
    if (v == kNone)
        return QStringLiteral("Нет");
    return v >= 0 && v < 8 ? QStringLiteral("Линия %1").arg(v + 1) : number(v);
}
// Operand codes run differently from parameter codes: here 8..15 are formulas 1..8.
QString operandName(int32_t k)
{
    if (k == kNone)
        return QStringLiteral("Нет");
    if (k >= 0 && k < 8)
        return QStringLiteral("Канал-%1").arg(k + 1);
    return k >= 8 && k < 16 ? QStringLiteral("Формула %1").arg(k - 7) : number(k);
}
QString sensorName(int32_t v) { return listed(v, {"Тонны (Т)", "Длина (м)"}); }
QString operationName(int32_t v) { return listed(v, {"Нет", "Сложение", "Вычитание", "Умножение", "Деление"}); }
QString conditionName(int32_t v) { return listed(v, {"Нет", "Максимум", "Минимум"}); }
// A switch point's threshold source: 255 is the constant.
QString levelSource(int32_t v) { return v == kNone ? QStringLiteral("Константа") : parameterName(v); }

// Wraps the text in double quotes and backslash-escapes quotes and backslashes. Control characters
// and 0x7F are written as \xNN, so a line break becomes \x0a and an empty text still shows as two
// quotes.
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

// What the editors call item i of a group, and where it is edited.
struct Item {
    QString group; // the compare dialog's group
    QString label; // the start of the field's label: "Канал-3", "Реле K-3"
    EditorKind editor = EditorKind::None;
    // The item's index in its editor; -1 where no editor edits it.
    int item = -1;
};
using ItemOf = std::function<Item(int)>;
using Shown = std::function<QString(int32_t)>;

// A spare slot: its label is "Резерв · " and its name.
Item spare(const QString& group)
{
    // Leaves editor at None and item at -1, so spare slots have no place to open.
    return {group, reserve()};
}
bool isSpare(const Item& it) { return it.label == reserve(); }

struct Out {
    QList<FieldText> fields;

    // Builds the label: a spare item gets "Резерв · " and the field name, and an empty `what`
    // leaves the item's label. Otherwise the two are joined, e.g. "Канал-3 · Фильтрация, мс". Only
    // a label exactly equal to "Резерв" counts as spare.
    void add(const Item& it, QString name, QString value, QString shown, const QString& what)
    {
        const QString label = isSpare(it) ? reserve() + kSep + name
                              : what.isEmpty() ? it.label : it.label + kSep + what;
        fields.append({it.group, std::move(name), std::move(value), std::move(shown), label, it.editor, it.item});
    }
    // An array of one value per item. `what`: the field's name in its editor.
    template <std::size_t N>
    void array(const char* name, const int32_t (&a)[N], const ItemOf& itemOf, const QString& what,
               const Shown& shown = number)
    {
        // Names each entry "NAME[i]". The raw value is always the plain number; only the shown
        // text goes through `shown`.
        for (std::size_t i = 0; i < N; ++i)
            add(itemOf(int(i)), QStringLiteral("%1[%2]").arg(QLatin1String(name)).arg(i), number(a[i]), shown(a[i]),
                what);
    }
    // A table of flags per item; `entry` names entry c of a row (empty for
    // a spare entry).
    template <std::size_t R, std::size_t C>
    void table(const char* name, const int32_t (&a)[R][C], const ItemOf& itemOf,
               const std::function<QString(int)>& entry, const Shown& shown = flag)
    {
        // Each entry gets its row's item. An entry whose column has no name becomes a spare of the
        // same group and so loses its editor place.
        for (std::size_t r = 0; r < R; ++r)
            for (std::size_t c = 0; c < C; ++c) {
                Item it = itemOf(int(r));
                const QString what = entry(int(c));
                if (what.isEmpty())
                    it = spare(it.group);
                add(it, QStringLiteral("%1[%2][%3]").arg(QLatin1String(name)).arg(r).arg(c), number(a[r][c]),
                    shown(a[r][c]), what);
            }
    }
    // The value and the shown text are both the bytes in lowercase hex, two digits a byte, so 16
    // bytes give 32 characters; no `what` is added.
    void hex(const Item& it, const QString& name, const uint8_t* p, int n)
    {
        const QString h = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(p), n).toHex());
        add(it, name, h, h, {});
    }
};

QString input(int n) { return QStringLiteral("цифровой вход %1").arg(n + 1); }

} // namespace

// Appends fields group by group. compareSettings pairs fields in the order of these appends, and
// the reserve is only a capacity hint.
QList<FieldText> describeFields(const SettingsRecord& r)
{
    Out o;
    o.fields.reserve(4200);

    // Channels: slots 0..7 the analog inputs, 8 and 9 the analog outputs.
    const auto inputOnly = [](const char*) {
        // Slots 0..7 belong to the analog inputs editor; slots 8 and 9 are spare under their
        // output's group.
        return ItemOf([](int s) {
            if (s < 8)
                return Item{channel(s), QStringLiteral("Канал-%1").arg(s + 1), EditorKind::AnalogInputs, s};
            return spare(channel(s));
        });
    };
    // Slots 8 and 9 go to the DAC calibration editor as its items 0 and 1.
    const ItemOf scaling = [](int s) {
        if (s < 8)
            return Item{channel(s), QStringLiteral("Канал-%1").arg(s + 1), EditorKind::AdcCalibration, s};
        return Item{channel(s), QStringLiteral("Аналоговый выход %1").arg(s - 7), EditorKind::DacCalibration, s - 8};
    };
    const ItemOf use = [](int s) {
        if (s < 8)
            return Item{channel(s), QStringLiteral("Канал-%1").arg(s + 1), EditorKind::AnalogInputs, s};
        return Item{channel(s), QStringLiteral("Аналоговый выход %1").arg(s - 7), EditorKind::DacCalibration, s - 8};
    };
    o.array("ChannelUse", r.ChannelUse, use, QStringLiteral("Использовать"), flag);
    o.array("InputFilterMs", r.InputFilterMs, inputOnly("InputFilterMs"), QStringLiteral("Фильтрация, мс"));
    o.array("InputShortLevel", r.InputShortLevel, inputOnly("InputShortLevel"), QStringLiteral("Замыкание"));
    o.array("InputBreakLevel", r.InputBreakLevel, inputOnly("InputBreakLevel"), QStringLiteral("Обрыв"));
    o.array("InputRelay", r.InputRelay, inputOnly("InputRelay"), QStringLiteral("Реле управления"),
            [](int32_t v) { return relayName(v, "Все"); });
    o.array("InputSensorType", r.InputSensorType, inputOnly("InputSensorType"), QStringLiteral("Тип датчика"),
            sensorName);
    // The scaling lines run the other way for the outputs: an input maps
    // an ADC code to a real value x100, an output a real value x100 to a
    // DAC code.
    const auto scaleArray = [&](const char* name, const int32_t(&a)[10], bool in, bool max) {
        // `real` is true for an input's ScaleOut entries and for an output's ScaleIn entries;
        // those are shown divided by 100, and the others as raw ADC or DAC codes. For example,
        // ScaleInMax[9] = 2500 reaches formatFixed2 as 25, while ScaleInMax[2] = 2500 is an ADC
        // code shown as 2500.
        for (int s = 0; s < 10; ++s) {
            const bool real = (s < 8) != in;
            const QString point = max ? QStringLiteral("Максимум") : QStringLiteral("Минимум");
            const QString what = real ? QStringLiteral("реальное значение")
                                      : s < 8 ? QStringLiteral("показание АЦП") : QStringLiteral("показание ЦАП");
            o.add(scaling(s), QStringLiteral("%1[%2]").arg(QLatin1String(name)).arg(s), number(a[s]),
                  scaled(a[s], real ? 100 : 1), point + kSep + what);
        }
    };
    scaleArray("ScaleInMin", r.ScaleInMin, true, false);
    scaleArray("ScaleInMax", r.ScaleInMax, true, true);
    scaleArray("ScaleOutMin", r.ScaleOutMin, false, false);
    scaleArray("ScaleOutMax", r.ScaleOutMax, false, true);
    o.array("InputCorrection", r.InputCorrection, use, QStringLiteral("Номер коррекции"), lineName);
    // Slots 8 and 9 of the correction have no editor.
    for (int s = 8; s < 10; ++s) {
        // InputCorrection has just appended its ten fields, so size - 10 + s reaches slots 8 and
        // 9. Nothing may be appended between the two steps.
        FieldText& f = o.fields[o.fields.size() - 10 + s];
        f.editor = EditorKind::None;
        f.item = -1;
    }

    for (int c = 0; c < 10; ++c)
        for (int p = 0; p < 20; ++p) {
            const int32_t x = r.CurvePoints[c][p][0], y = r.CurvePoints[c][p][1];
            // Curves 0..7 open in the curves editor; curves 8 and 9 have no editor place.
            Item it{curve(c), QStringLiteral("Кривая %1").arg(c + 1), c < 8 ? EditorKind::Curves : EditorKind::None,
                    c < 8 ? c : -1};
            // "Резерв · Кривая 9" is not exactly "Резерв", so add still joins the point, giving
            // "Резерв · Кривая 9 · точка 1".
            if (c >= 8)
                it.label = reserve() + kSep + it.label; // curves 9 and 10: no editor offers them
            // The raw value is "x,y", and the shown text divides both numbers by 100.
            o.add(it, QStringLiteral("CurvePoints[%1][%2]").arg(c).arg(p), QStringLiteral("%1,%2").arg(x).arg(y),
                  QStringLiteral("%1; %2").arg(scaled(x, 100), scaled(y, 100)), QStringLiteral("точка %1").arg(p + 1));
        }
    for (int c = 0; c < 10; ++c)
        for (int p = 0; p < 20; ++p) {
            const QString name = QStringLiteral("CurveReserved[%1][%2]").arg(c).arg(p);
            // Each curve point's 16 reserved bytes are shown as hex under the curve's group, with
            // no editor place.
            o.hex(spare(curve(c)), name, r.CurveReserved[c][p], 16);
        }

    const ItemOf formulaItem = [](int f) {
        return Item{formula(f), QStringLiteral("Формула %1").arg(f + 1), EditorKind::Formulas, f};
    };
    o.array("FormulaUse", r.FormulaUse, formulaItem, QStringLiteral("Расчеты"), flag);
    o.array("FormulaOperation", r.FormulaOperation, formulaItem, QStringLiteral("Операция"), operationName);
    // Operand columns 0..15 are named by operandName, so column 9 is "операнд Формула 2"; later
    // columns are spare.
    o.table("FormulaOperands", r.FormulaOperands, formulaItem,
            [](int k) { return k < 16 ? QStringLiteral("операнд ") + operandName(k) : QString(); });
    o.array("FormulaConstant", r.FormulaConstant, formulaItem, QStringLiteral("Константа"),
            [](int32_t v) { return scaled(v, 100); });
    o.array("FormulaFirstOperand", r.FormulaFirstOperand, formulaItem, QStringLiteral("первый операнд (*)"),
            operandName);

    // The three display sources share one item, the display editor's item 0.
    const Item shown{display(), display(), EditorKind::Display, 0};
    o.add(shown, QStringLiteral("DisplayLoadSource"), number(r.DisplayLoadSource), parameterName(r.DisplayLoadSource),
          QStringLiteral("Параметр для вывода тонн"));
    o.add(shown, QStringLiteral("DisplayOutreachSource"), number(r.DisplayOutreachSource),
          parameterName(r.DisplayOutreachSource), QStringLiteral("Параметр для вывода вылета"));
    o.add(shown, QStringLiteral("DisplayLimitSource"), number(r.DisplayLimitSource),
          parameterName(r.DisplayLimitSource), QStringLiteral("Параметр для вывода пределов"));

    const ItemOf pointItem = [](int p) {
        if (p < 16)
            return Item{point(p), QStringLiteral("Точка-%1").arg(p + 1), EditorKind::SwitchPoints, p};
        // Points from 16 up are spare and grouped under "Резерв".
        return spare(reserve());
    };
    o.array("PointParam", r.PointParam, pointItem, QStringLiteral("Контролируемый параметр"), parameterName);
    o.array("PointCondition", r.PointCondition, pointItem, QStringLiteral("Условие"), conditionName);
    o.array("PointRelay", r.PointRelay, pointItem, QStringLiteral("Реле управления"),
            [](int32_t v) { return relayName(v); });
    // The threshold and the hysteresis are shown divided by 10.
    o.array("PointLevel", r.PointLevel, pointItem, QStringLiteral("Константа"), [](int32_t v) { return scaled(v, 10); });
    o.array("PointLevelSource", r.PointLevelSource, pointItem, QStringLiteral("Переменная"), levelSource);
    o.array("PointHysteresis", r.PointHysteresis, pointItem, QStringLiteral("Гистерезис"),
            [](int32_t v) { return scaled(v, 10); });
    o.array("PointOnDelayMs", r.PointOnDelayMs, pointItem, QStringLiteral("Задержка включения, мс"));
    o.array("PointOffDelayMs", r.PointOffDelayMs, pointItem, QStringLiteral("Задержка выключения, мс"));
    // Columns 0..15 are digital inputs 1..16, joined with what the column holds. Later columns get
    // an empty name and so become spare.
    const auto digital = [](const char* what) {
        return std::function<QString(int)>([what](int n) {
            return n < 16 ? input(n) + kSep + QString::fromUtf8(what) : QString();
        });
    };
    o.table("PointInputMask", r.PointInputMask, pointItem, digital("учитывать"));
    o.table("PointInputState", r.PointInputState, pointItem, digital("состояние"), onOff);

    const ItemOf outputItem = [](int i) {
        if (i < 2)
            return Item{output(i), QStringLiteral("Аналоговый выход %1").arg(i + 1), EditorKind::DacCalibration, i};
        return spare(reserve());
    };
    o.array("OutputSource", r.OutputSource, outputItem, QStringLiteral("Источник"), parameterName);
    // No editor sets the outputs' digital inputs.
    const ItemOf outputCarried = [&](int i) {
        Item it = outputItem(i);
        it.editor = EditorKind::None;
        it.item = -1;
        return it;
    };
    o.table("OutputInputMask", r.OutputInputMask, outputCarried, digital("учитывать"));
    o.table("OutputInputState", r.OutputInputState, outputCarried, digital("состояние"), onOff);

    const ItemOf switchItem = [](int s) {
        if (s < 8)
            return Item{switchGroup(s), QStringLiteral("Switch-%1").arg(s + 1), EditorKind::Switches, s};
        return spare(reserve());
    };
    o.array("SwitchUse", r.SwitchUse, switchItem, QStringLiteral("Использовать"), flag);
    o.array("SwitchParam1", r.SwitchParam1, switchItem, QStringLiteral("1 Контролируемый параметр"), parameterName);
    o.array("SwitchParam2", r.SwitchParam2, switchItem, QStringLiteral("2 Контролируемый параметр"), parameterName);
    o.table("SwitchInputMask", r.SwitchInputMask, switchItem, digital("учитывать"));
    o.table("SwitchInputState", r.SwitchInputState, switchItem, digital("состояние"), onOff);

    const ItemOf relayItem = [](int k) {
        return Item{relay(k), QStringLiteral("Реле K-%1").arg(k + 1), EditorKind::Relays, k};
    };
    o.array("RelayUse", r.RelayUse, relayItem, QStringLiteral("Использовать"), flag);
    // The relay's second value keeps the relay's label but has no editor place.
    o.array("RelayExtra", r.RelayExtra, [](int k) {
        return Item{relay(k), QStringLiteral("Реле K-%1").arg(k + 1)};
    }, QStringLiteral("второе значение"));
    o.table("RelayInputMask", r.RelayInputMask, relayItem, digital("учитывать"));
    o.table("RelayInputState", r.RelayInputState, relayItem, digital("состояние"), onOff);

    // The 336 reserved bytes are shown as 21 hex fields of 16 bytes each, named Reserved[0],
    // Reserved[16] and so on up to Reserved[320].
    for (int i = 0; i < 336; i += 16) {
        const QString name = QStringLiteral("Reserved[%1]").arg(i);
        o.hex(spare(reserve()), name, r.Reserved + i, 16);
    }

    const ItemOf characteristicItem = [](int c) {
        if (c < 8)
            return Item{characteristic(c), QStringLiteral("Характеристика-%1").arg(c + 1), EditorKind::Characteristics, c};
        return spare(reserve());
    };
    o.array("CharacteristicInput", r.CharacteristicInput, characteristicItem, QStringLiteral("Входной канал"),
            parameterName);
    o.array("CharacteristicCorrection", r.CharacteristicCorrection, characteristicItem,
            QStringLiteral("Номер коррекции"), lineName);

    // Takes text fields 0..16 of kTextFields, each placed in the identification editor with its
    // index as the item.
    for (int t = 0; t < 17; ++t) {
        const TextField& f = kTextFields[t];
        // Quoting makes an empty text and any leading or trailing spaces visible, in the value as
        // well as in the shown text.
        const QString text = quoted(textString(r, f));
        // The editor's group "Регистратора параметров" holds the recorder's
        // texts and the crane's design.
        const QString part = t >= 10 && t < 16 ? QStringLiteral("Регистратор") + kSep : QString();
        // Line breaks in the label become spaces, so each field's label stays on one line.
        o.add({identification(), identification(), EditorKind::Identification, t}, QLatin1String(f.name), text, text,
              part + QString::fromUtf8(f.label).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    o.hex(spare(reserve()), QStringLiteral("Filler"), r.Filler, 3);
    return o.fields;
}

namespace {

// The description's names and places, from a record of zero bytes: they
// do not depend on the values.
const QHash<QString, FieldText>& byName()
{
    // Built on the first call only. Names, labels and places come from the fixed layout and not
    // from the values, so a zero record yields the same ones as any other record.
    static const QHash<QString, FieldText> map = [] {
        QHash<QString, FieldText> m;
        const auto blank = std::make_unique<SettingsRecord>();
        for (FieldText& f : describeFields(*blank))
            m.insert(f.name, std::move(f));
        return m;
    }();
    return map;
}

} // namespace

QString label(const QString& name)
{
    const auto it = byName().constFind(name);
    // An unknown name is returned unchanged as its own label.
    return it == byName().cend() ? name : it->label;
}

FieldPlace placeOf(const QString& name)
{
    const auto it = byName().constFind(name);
    // An unknown name gives a default FieldPlace.
    return it == byName().cend() ? FieldPlace{} : FieldPlace{it->editor, it->item};
}

QStringList describeSettings(const SettingsRecord& r, bool labels)
{
    QStringList lines;
    for (const FieldText& f : describeFields(r))
        lines << (labels ? f.label + QLatin1Char('=') + f.shown : f.name + QLatin1Char('=') + f.value);
    return lines;
}

QList<FieldDifference> compareSettings(const SettingsRecord& a, const SettingsRecord& b)
{
    const QList<FieldText> fa = describeFields(a);
    const QList<FieldText> fb = describeFields(b);
    QList<FieldDifference> out;
    // Pairs fields by index, which works because both lists come from the same fixed order. Fields
    // are compared by raw value, and the group, name and label are taken from a.
    for (qsizetype i = 0; i < fa.size(); ++i)
        if (fa[i].value != fb[i].value)
            out.append({fa[i].group, fa[i].name, fa[i].value, fb[i].value, fa[i].shown, fb[i].shown, fa[i].label});
    return out;
}

} // namespace vkm
