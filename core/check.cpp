/*
 * Checks a settings record against forty rules and returns findings, each with a level, a rule id,
 * the item as the editors name it, a Russian message and the record fields involved. checkSettings
 * builds one Checker over the record. Rule 1, an erased image, ends the check alone; otherwise
 * each rule method in turn appends to the shared out list. The findings are then stable-sorted by
 * level value, so within a level they keep the rule order. The helpers at the top format items,
 * parameter codes and numbers as the editors show them; countFindings and countsText summarise a
 * result.
 */
#include "check.h"

#include "image.h"
#include "rules.h"
#include "textfields.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>

namespace vkm {
namespace {

// ---------------------------------------------------------------- naming

// Items as their editors name them.
QString channelItem(int s)
{
    // Slots 0..7 are input channels and 8 and 9 the two analog outputs: slot 8 gives "Аналоговый
    // выход 1", slot 3 gives "Канал-4".
    return s < 8 ? QStringLiteral("Канал-%1").arg(s + 1) : QStringLiteral("Аналоговый выход %1").arg(s - 7);
}
QString formulaItem(int f) { return QStringLiteral("Формула %1").arg(f + 1); }
QString pointItem(int p) { return QStringLiteral("Точка-%1").arg(p + 1); }
QString switchItem(int s) { return QStringLiteral("Switch-%1").arg(s + 1); }
QString relayItem(int r) { return QStringLiteral("Реле K-%1").arg(r + 1); }
QString characteristicItem(int c) { return QStringLiteral("Характеристика-%1").arg(c + 1); }
QString curveItem(int c) { return QStringLiteral("Кривая %1").arg(c + 1); }
QString displayItem() { return QStringLiteral("Дисплей"); }
QString identificationItem() { return QStringLiteral("Идентификация"); }
QString settingsItem() { return QStringLiteral("Настройки"); }

QString quotedText(const QString& s) { return QStringLiteral("«") + s + QStringLiteral("»"); }

// A ParameterCode as the parameter lists name it, without quotes.
QString parameterName(int32_t v)
{
    // Parameter codes fall into four bands: 0..7 channels, 8..23 formulas, 24..31 switches and
    // 32..39 characteristics. Any other value reads "Нет". Code 10 gives "Формула 3", code 26
    // gives "Переключение 3".
    if (v >= 0 && v < 8)
        return QStringLiteral("Канал-%1").arg(v + 1);
    if (v >= 8 && v < 24)
        return QStringLiteral("Формула %1").arg(v - 7);
    if (v >= 24 && v < 32)
        return QStringLiteral("Переключение %1").arg(v - 23);
    if (v >= 32 && v < 40)
        return QStringLiteral("Характеристика %1").arg(v - 31);
    return QStringLiteral("Нет");
}
QString parameter(int32_t v) { return quotedText(parameterName(v)); }

// A formula operand (0..15) as the formula editor's lists name it.
QString operandName(int k)
{
    // Operands 0..7 are channels 1..8 and 8..15 are formulas 1..8: operand 9 gives "Формула 2".
    return k < 8 ? QStringLiteral("Канал %1").arg(k + 1) : QStringLiteral("Формула %1").arg(k - 7);
}

QString field(const char* name, int i) { return QStringLiteral("%1[%2]").arg(QLatin1String(name)).arg(i); }
QString field(const char* name, int i, int j)
{
    return QStringLiteral("%1[%2][%3]").arg(QLatin1String(name)).arg(i).arg(j);
}

// A stored number in the units the editors show: whole, tenths or hundredths.
QString shown(int64_t v, int scale)
{
    // Scale 1 prints the integer. Scales 10 and 100 divide and keep one or two decimals in the
    // default locale without group separators, so 1234 at scale 100 is twelve and 34 hundredths.
    if (scale == 1)
        return QString::number(v);
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(double(v) / scale, 'f', scale == 10 ? 1 : 2);
}

// Russian plural of a count: one (1, 21), few (2..4, 22..24), many.
QString plural(int n, const char* one, const char* few, const char* many)
{
    // n = 21: m10 is 1 and m100 is 21, so the one form. n = 12: m10 is 2 but m100 is 12, so many.
    // n = 104: m10 and m100 are both 4, so few. n = 111: m100 is 11, so many.
    const int m10 = n % 10, m100 = n % 100;
    const char* w = (m10 == 1 && m100 != 11) ? one : (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14)) ? few : many;
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(w));
}

// ---------------------------------------------------------------- the checker

// Where a finding of the per-field rules lies; built only when one fires, so
// that a check of settings without findings makes no strings.
struct Where {
    QString field;
    QString item;
    QString label;
};


// Holds the record and the findings so far. Each rule method reads r and appends to out only
// through add, error or warning, so out grows in rule order.
struct Checker {
    const SettingsRecord& r;
    QList<CheckFinding> out;

    // Findings are appended in call order; the final stable sort keeps that order inside each
    // level.
    void add(CheckLevel level, const char* id, const QString& item, const QString& message, QStringList fields)
    {
        out.append({level, QLatin1String(id), item, message, std::move(fields)});
    }
    void error(const char* id, const QString& item, const QString& message, QStringList fields)
    {
        add(CheckLevel::Error, id, item, message, std::move(fields));
    }
    void warning(const char* id, const QString& item, const QString& message, QStringList fields)
    {
        add(CheckLevel::Warning, id, item, message, std::move(fields));
    }

    // The terms of the rules.
    bool used(int n) const { return r.ChannelUse[n] == 1; }
    bool defined(int f) const { return r.FormulaUse[f] == 1; }
    bool swUsed(int s) const { return r.SwitchUse[s] == 1; }
    bool relUsed(int k) const { return r.RelayUse[k] == 1; }
    // Only conditions 1 and 2 make a point active; 0 and any other stored value leave it inactive,
    // so the point rules skip it.
    bool active(int p) const { return r.PointCondition[p] == 1 || r.PointCondition[p] == 2; }
    bool assigned(int c) const { return r.CharacteristicInput[c] != kNone; }
    // Codes outside 0..39 count as available, so rule 3 never reports them as dangling; range
    // errors on such codes are left to rule 11.
    bool available(int32_t v) const
    {
        if (v >= 0 && v < 8)
            return used(v);
        if (v >= 8 && v < 24)
            return defined(v - 8);
        if (v >= 24 && v < 32)
            return swUsed(v - 24);
        if (v >= 32 && v < 40)
            return assigned(v - 32);
        return true;
    }
    // The field that says whether the target of a code is there.
    static QString availabilityField(int32_t v)
    {
        // Called only for codes 0..39 that available rejected, so the last branch covers 32..39.
        // Code 30 gives SwitchUse[6].
        if (v < 8)
            return field("ChannelUse", v);
        if (v < 24)
            return field("FormulaUse", v - 8);
        if (v < 32)
            return field("SwitchUse", v - 24);
        return field("CharacteristicInput", v - 32);
    }
    static QString unavailableEnding(int32_t v)
    {
        // Channels and switches are "not used", formulas "not defined", and a characteristic lacks
        // its input channel, matching the three availability fields.
        if (v < 8 || (v >= 24 && v < 32))
            return parameter(v) + QStringLiteral(" не используется.");
        if (v < 24)
            return parameter(v) + QStringLiteral(" не определена.");
        return QStringLiteral("у ") + parameter(v) + QStringLiteral(" не выбран входной канал.");
    }
    // The stored curve: its points up to the first whose x is 0.
    int len(int c) const
    {
        // Points with x 100, 200, 0, 300 give a length of 2, and the fourth point is left out; a
        // first x of 0 gives 0.
        int t = 0;
        while (t < 20 && r.CurvePoints[c][t][0] != 0)
            ++t;
        return t;
    }
    // Operand indices 0..15 a formula uses, as a bit set.
    uint32_t ops(int f) const
    {
        // Takes each of operands 0..15 whose flag is 1, plus the first operand when it is 0..15.
        // Flags 16..31 are left out; rule 40 reports them. Flags at 2 and 9 with first operand 0
        // give bits 0, 2 and 9, which is 0x205.
        uint32_t s = 0;
        for (int k = 0; k < 16; ++k)
            if (r.FormulaOperands[f][k] == 1)
                s |= 1u << k;
        const int32_t first = r.FormulaFirstOperand[f];
        if (first >= 0 && first <= 15)
            s |= 1u << first;
        return s;
    }
    // Two digital input sets are equal in all 16 entries of selection and state.
    static bool sameSet(const int32_t* maskA, const int32_t* stateA, const int32_t* maskB, const int32_t* stateB)
    {
        // Compares all 16 entries of both arrays exactly, so a state set under an unselected input
        // still makes two sets differ.
        return std::equal(maskA, maskA + 16, maskB) && std::equal(stateA, stateA + 16, stateB);
    }
    bool samePointSet(int p, int q) const
    {
        return sameSet(r.PointInputMask[p], r.PointInputState[p], r.PointInputMask[q], r.PointInputState[q]);
    }
    QStringList pointSetFields(int p) const
    {
        return {QStringLiteral("PointInputMask[%1][0..15]").arg(p), QStringLiteral("PointInputState[%1][0..15]").arg(p)};
    }

    bool erasedImage();
    void scaleZeroSpan();
    void refUnusedSource();
    void pointNoParameter();
    void relayRefUnused();
    void pointVariableNone();
    void formulaOperandUndefined();
    void curveEmptyRef();
    void imageOverflow();
    void flagNot01();
    void codeOutOfRange();
    void pointIncomplete();
    void pointHysteresisRange();
    void pointContradiction();
    void duplicateItem();
    void dependencyCycle();
    void formulaOperandsInconsistent();
    void formulaNoOperation();
    void signedRange();
    void scaleFlat();
    void outputNoSource();
    void displaySameSource();
    void curveHiddenPoints();
    void curveXOrder();
    void curveOnePoint();
    void pointThresholdSelf();
    void displaySensorTypeMismatch();
    void switchParamsDegenerate();
    void digitalStateWithoutMask();
    void curveIndexUnedited();
    void pointInputsContradictRelay();
    void scaleInverted();
    void inputFaultLevelInSpan();
    void characteristicNoCurve();
    void relayNotDriven();
    void textNotPreserved();
    void textLengthByte();
    void textDateFormat();
    void formulaForwardRef();
    void uneditedFieldsSet();

    // The users of a curve: used inputs and assigned characteristics, with
    // the curve index each holds.
    struct CurveUser {
        bool channel; // an input, else a characteristic
        int index;
        QString item() const { return channel ? channelItem(index) : characteristicItem(index); }
        QString field() const
        {
            return channel ? vkm::field("InputCorrection", index) : vkm::field("CharacteristicCorrection", index);
        }
        // The field that puts the user in the list: ChannelUse for an input, CharacteristicInput
        // for a characteristic.
        QString owner() const
        {
            return channel ? vkm::field("ChannelUse", index) : vkm::field("CharacteristicInput", index);
        }
    };
    template <typename F>
    void forEachCurveUser(F f) const
    {
        // Passes the curve index as stored, without a range check; each caller filters the range
        // itself.
        for (int n = 0; n < 8; ++n)
            if (used(n))
                f(CurveUser{true, n}, r.InputCorrection[n]);
        for (int k = 0; k < 8; ++k)
            if (assigned(k))
                f(CurveUser{false, k}, r.CharacteristicCorrection[k]);
    }
};

// 1. The settings of an erased controller: every byte the packing writes
// is 0xFF, but offset 1, which holds only the two output flags.
bool Checker::erasedImage()
{
    // The buffer is zeroed before packing, so the comparison below sees only what PackImage writes
    // and no leftovers.
    const auto image = std::make_unique<ImageBuffer>();
    image->fill(0);
    PackImage(r, *image);
    for (int off = 0; off < image::kEnd; ++off) {
        if (off == image::kUnused)
            continue;
        if ((*image)[off] != (off == 1 ? 0x03 : 0xFF))
            return false;
    }
    // Returning true makes checkSettings stop, so an erased image yields this single error and
    // none of the per-field findings its 0xFF values would set off.
    error("erased-image", settingsItem(),
          QStringLiteral("прочитаны из стёртого контроллера (все байты FF) — это не конфигурация. "
                         "Загрузите файл или нажмите «Новый»."),
          {QStringLiteral("PointCondition[0..15]"), QStringLiteral("FormulaOperation[0..15]"),
           QStringLiteral("CraneType")});
    return true;
}

// 2. A used slot whose two calibration points have the same input value.
void Checker::scaleZeroSpan()
{
    // For inputs, min and max are ADC codes. For outputs, slots 8 and 9, the input side is a real
    // value in hundredths, hence shown at scale 100 in the second message.
    for (int s = 0; s < 10; ++s) {
        if (!used(s) || r.ScaleInMin[s] != r.ScaleInMax[s])
            continue;
        const QStringList fields{field("ChannelUse", s), field("ScaleInMin", s), field("ScaleInMax", s)};
        if (s < 8)
            error("scale-zero-span", channelItem(s),
                  QStringLiteral("коды АЦП минимума и максимума равны (%1) — реальное значение не вычисляется. "
                                 "Откалибруйте канал (Регулировка → АЦП).")
                      .arg(r.ScaleInMin[s]),
                  fields);
        else
            error("scale-zero-span", channelItem(s),
                  QStringLiteral("реальные значения минимума и максимума равны (%1) — код ЦАП не вычисляется "
                                 "(Регулировка → ЦАП).")
                      .arg(shown(r.ScaleInMin[s], 100)),
                  fields);
    }
}

// 3. A referrer in use names a parameter that is not there.
void Checker::refUnusedSource()
{
    // `maxCode`: the highest code the referrer's list offers; codes beyond
    // it are out of range (rule 11), not dangling.
    const auto check = [this](int32_t v, int32_t maxCode, auto where) {
        // Negative codes and codes above maxCode return at once, and so do available ones. Only
        // then is the Where built, so settings without findings make no strings.
        if (v < 0 || v > maxCode || available(v))
            return;
        const Where w = where();
        error("ref-unused-source", w.item, w.label + QStringLiteral(": ") + unavailableEnding(v),
              {w.field, availabilityField(v)});
    };
    check(r.DisplayLoadSource, 39, [] {
        return Where{QStringLiteral("DisplayLoadSource"), displayItem(), QStringLiteral("«Параметр для вывода тонн»")};
    });
    check(r.DisplayOutreachSource, 39, [] {
        return Where{QStringLiteral("DisplayOutreachSource"), displayItem(), QStringLiteral("«Параметр для вывода вылета»")};
    });
    check(r.DisplayLimitSource, 39, [] {
        return Where{QStringLiteral("DisplayLimitSource"), displayItem(), QStringLiteral("«Параметр для вывода пределов»")};
    });
    for (int p = 0; p < 16; ++p)
        if (active(p)) {
            // A point's parameter list stops at 31, so a characteristic code there is out of range
            // for rule 11 rather than dangling here.
            check(r.PointParam[p], 31, [&] {
                return Where{field("PointParam", p), pointItem(p), QStringLiteral("«Контролируемый параметр»")};
            });
            check(r.PointLevelSource[p], 39, [&] {
                return Where{field("PointLevelSource", p), pointItem(p), QStringLiteral("порог «Переменная»")};
            });
        }
    for (int s = 0; s < 8; ++s)
        if (swUsed(s)) {
            check(r.SwitchParam1[s], 39, [&] {
                return Where{field("SwitchParam1", s), switchItem(s), QStringLiteral("«1 Контролируемый параметр»")};
            });
            check(r.SwitchParam2[s], 39, [&] {
                return Where{field("SwitchParam2", s), switchItem(s), QStringLiteral("«2 Контролируемый параметр»")};
            });
        }
    // The outputs are channel slots 8 and 9; a source is checked only for an output in use.
    for (int o = 0; o < 2; ++o)
        if (used(8 + o))
            check(r.OutputSource[o], 39,
                  [&] { return Where{field("OutputSource", o), channelItem(8 + o), QStringLiteral("«Источник»")}; });
    // Every characteristic is checked, assigned or not. maxCode 23 means only channels and
    // formulas can be named as the input.
    for (int c = 0; c < 8; ++c)
        check(r.CharacteristicInput[c], 23, [&] {
            return Where{field("CharacteristicInput", c), characteristicItem(c), QStringLiteral("«Входной канал»")};
        });
}

// 4. An active point without a parameter.
void Checker::pointNoParameter()
{
    // Only conditions 1 and 2 reach the message, which names 1 as "Максимум" and 2 as "Минимум".
    for (int p = 0; p < 16; ++p)
        if (active(p) && r.PointParam[p] == kNone)
            error("point-no-parameter", pointItem(p),
                  QStringLiteral("задано условие «%1», но «Контролируемый параметр» — «Нет».")
                      .arg(r.PointCondition[p] == 1 ? QStringLiteral("Максимум") : QStringLiteral("Минимум")),
                  {field("PointCondition", p), field("PointParam", p)});
}

// 5. A point or an input drives a relay that is not in use.
void Checker::relayRefUnused()
{
    for (int p = 0; p < 16; ++p) {
        const int32_t k = r.PointRelay[p];
        // Relay codes outside 0..15 are skipped here; rule 11 reports them out of range and rule
        // 12 an unset relay.
        if (active(p) && k >= 0 && k < 16 && !relUsed(k))
            error("relay-ref-unused", pointItem(p),
                  QStringLiteral("управляет реле K-%1, но %2 не используется (не отмечено «Использовать»).")
                      .arg(k + 1)
                      .arg(relayItem(k)),
                  {field("PointCondition", p), field("PointRelay", p), field("RelayUse", k)});
    }
    // The same test for each used input channel's control relay.
    for (int n = 0; n < 8; ++n) {
        const int32_t k = r.InputRelay[n];
        if (used(n) && k >= 0 && k < 16 && !relUsed(k))
            error("relay-ref-unused", channelItem(n),
                  QStringLiteral("«Реле управления»: %1 не используется.").arg(relayItem(k)),
                  {field("ChannelUse", n), field("InputRelay", n), field("RelayUse", k)});
    }
}

// 6. "Переменная" with "Нет" stores -1; the image carries 255, "Константа".
void Checker::pointVariableNone()
{
    // Every point is checked, active or not, since the stored -1 reaches the image whatever the
    // condition.
    for (int p = 0; p < 16; ++p)
        if (r.PointLevelSource[p] == -1)
            error("point-variable-none", pointItem(p),
                  QStringLiteral("порог «Переменная», но параметр не выбран («Нет») — контроллер получит порог "
                                 "«Константа» %1.")
                      .arg(shown(r.PointLevel[p], 10)),
                  {field("PointLevelSource", p), field("PointLevel", p)});
}

// 7. A defined formula uses a channel not in use or a formula not defined.
void Checker::formulaOperandUndefined()
{
    for (int f = 0; f < 16; ++f) {
        if (!defined(f))
            continue;
        // ops includes the first operand, so a first operand that names an unused channel is
        // reported even when its flag is 0.
        const uint32_t s = ops(f);
        for (int k = 0; k < 16; ++k) {
            if (!(s >> k & 1))
                continue;
            // Operand k from 0..7 needs ChannelUse[k]; 8..15 needs FormulaUse[k - 8]. Operand 10
            // needs formula 3, FormulaUse[2].
            const bool there = k < 8 ? used(k) : defined(k - 8);
            if (there)
                continue;
            error("formula-operand-undefined", formulaItem(f),
                  QStringLiteral("операнд «%1» %2.")
                      .arg(operandName(k), k < 8 ? QStringLiteral("не используется") : QStringLiteral("не определена")),
                  {field("FormulaUse", f), field("FormulaOperands", f, k), field("FormulaFirstOperand", f),
                   k < 8 ? field("ChannelUse", k) : field("FormulaUse", k - 8)});
        }
    }
}

// 8. An input or characteristic corrected by an empty curve.
void Checker::curveEmptyRef()
{
    forEachCurveUser([this](const CurveUser& u, int32_t c) {
        // Only curve indices 0..9 exist; other values are skipped. A length of 0 means the curve's
        // first x is 0.
        if (c < 0 || c > 9 || len(c) != 0)
            return;
        error("curve-empty-ref", u.item(),
              QStringLiteral("«Номер коррекции»: «Линия %1», но %2 пуста (первая точка x = 0).").arg(c + 1).arg(curveItem(c)),
              {u.owner(), u.field(), QStringLiteral("CurvePoints[%1][0]").arg(c)});
    });
}

// 9. A word outside 0..65535 (or RelayExtra outside a byte): the controller
// gets its low bits.
void Checker::imageOverflow()
{
    // Image words are unsigned 16-bit, so the message shows the value the controller gets: 70000
    // becomes 4464 (70000 − 65536), and −1 becomes 65535, each in the field's own scale.
    const auto word = [this](int32_t v, int scale, auto where) {
        if (v >= 0 && v <= 0xFFFF)
            return;
        const Where w = where();
        error("image-overflow", w.item,
              QStringLiteral("%1: %2 не помещается в контроллер (0…%3) — будет передано %4.")
                  .arg(w.label, shown(v, scale), shown(0xFFFF, scale), shown(uint16_t(v), scale)),
              {w.field});
    };
    for (int n = 0; n < 8; ++n) {
        word(r.InputFilterMs[n], 1, [&] { return Where{field("InputFilterMs", n), channelItem(n), QStringLiteral("«Фильтрация,ms»")}; });
        word(r.InputShortLevel[n], 1, [&] { return Where{field("InputShortLevel", n), channelItem(n), QStringLiteral("«Замыкание»")}; });
        word(r.InputBreakLevel[n], 1, [&] { return Where{field("InputBreakLevel", n), channelItem(n), QStringLiteral("«Обрыв»")}; });
    }
    for (int s = 0; s < 10; ++s) {
        // an input maps an ADC code to a real value x100, an output the other way
        const int in = s < 8 ? 1 : 100, out = s < 8 ? 100 : 1;
        word(r.ScaleInMin[s], in, [&] { return Where{field("ScaleInMin", s), channelItem(s), QStringLiteral("«Минимум» (вход)")}; });
        word(r.ScaleInMax[s], in, [&] { return Where{field("ScaleInMax", s), channelItem(s), QStringLiteral("«Максимум» (вход)")}; });
        word(r.ScaleOutMin[s], out, [&] { return Where{field("ScaleOutMin", s), channelItem(s), QStringLiteral("«Минимум» (выход)")}; });
        word(r.ScaleOutMax[s], out, [&] { return Where{field("ScaleOutMax", s), channelItem(s), QStringLiteral("«Максимум» (выход)")}; });
    }
    // All ten curves are checked here, including the two the curve editor does not offer (rule
    // 30).
    for (int c = 0; c < 10; ++c)
        for (int p = 0; p < 20; ++p)
            for (int xy = 0; xy < 2; ++xy)
                word(r.CurvePoints[c][p][xy], 100, [&] {
                    return Where{QStringLiteral("CurvePoints[%1][%2]").arg(c).arg(p), curveItem(c),
                                 QStringLiteral("точка %1, %2").arg(p + 1).arg(xy == 0 ? QLatin1Char('x') : QLatin1Char('y'))};
                });
    for (int i = 0; i < 16; ++i) {
        word(r.FormulaConstant[i], 100, [&] { return Where{field("FormulaConstant", i), formulaItem(i), QStringLiteral("константа")}; });
        word(r.PointLevel[i], 10, [&] { return Where{field("PointLevel", i), pointItem(i), QStringLiteral("«Константа»")}; });
        word(r.PointHysteresis[i], 10, [&] { return Where{field("PointHysteresis", i), pointItem(i), QStringLiteral("«Гистерезис»")}; });
        word(r.PointOnDelayMs[i], 1, [&] {
            return Where{field("PointOnDelayMs", i), pointItem(i), QStringLiteral("«Задержка включения,мсек»")};
        });
        word(r.PointOffDelayMs[i], 1, [&] {
            return Where{field("PointOffDelayMs", i), pointItem(i), QStringLiteral("«Задержка выключения,мсек»")};
        });
    }
    // RelayExtra is carried as one byte, so the controller gets the low 8 bits: 300 becomes 44.
    for (int k = 0; k < 16; ++k)
        if (r.RelayExtra[k] < 0 || r.RelayExtra[k] > 0xFF)
            error("image-overflow", relayItem(k),
                  QStringLiteral("RelayExtra = %1 не помещается в байт (0…255) — будет передано %2.")
                      .arg(r.RelayExtra[k])
                      .arg(uint8_t(r.RelayExtra[k])),
                  {field("RelayExtra", k)});
}

// 10. A flag other than 0 or 1.
void Checker::flagNot01()
{
    // For flags carried as single bits; any value other than 0 or 1 is reported, and the message
    // warns that neighbouring flags change too.
    const auto bit = [this](int32_t v, auto where) {
        if (v == 0 || v == 1)
            return;
        const Where w = where();
        error("flag-not-0-1", w.item,
              QStringLiteral("флаг %1 = %2 (допустимо 0 или 1) — в контроллере изменит этот и соседние флаги.")
                  .arg(w.label)
                  .arg(v),
              {w.field});
    };
    // A flag the image carries as a byte: the editors take only 1 as set.
    const auto byteFlag = [this](int32_t v, const char* name, int i, QString (*item)(int), const char* label,
                                 const char* shownAs) {
        // For flags carried as a whole byte. The message contrasts what the editor shows with the
        // byte value the controller gets, for example 257 arriving as 1.
        if (v == 0 || v == 1)
            return;
        error("flag-not-0-1", item(i),
              QStringLiteral("«%1» = %2 — редактор покажет «%3», а контроллер получит %4.")
                  .arg(QString::fromUtf8(label))
                  .arg(v)
                  .arg(QString::fromUtf8(shownAs))
                  .arg(uint8_t(v)),
              {field(name, i)});
    };
    // One digital input set: selection and state of 16 inputs.
    const auto inputSet = [&](const int32_t* mask, const int32_t* state, const char* maskName, const char* stateName,
                              int row, QString (*item)(int), int itemIndex) {
        for (int i = 0; i < 16; ++i) {
            bit(mask[i], [&] {
                return Where{field(maskName, row, i), item(itemIndex), QStringLiteral("цифрового входа %1 «Учитывать»").arg(i + 1)};
            });
            bit(state[i], [&] {
                return Where{field(stateName, row, i), item(itemIndex), QStringLiteral("цифрового входа %1 «Состояние»").arg(i + 1)};
            });
        }
    };
    // ChannelUse is checked for all ten slots, used or not.
    for (int s = 0; s < 10; ++s)
        bit(r.ChannelUse[s], [&] { return Where{field("ChannelUse", s), channelItem(s), QStringLiteral("«Использовать»")}; });
    for (int f = 0; f < 16; ++f) {
        byteFlag(r.FormulaUse[f], "FormulaUse", f, formulaItem, "Определена", "не определена");
        // All 32 operand flags are checked, including 16..31, which ops ignores.
        for (int k = 0; k < 32; ++k)
            bit(r.FormulaOperands[f][k], [&] {
                return Where{field("FormulaOperands", f, k), formulaItem(f), QStringLiteral("операнда %1").arg(k)};
            });
    }
    for (int p = 0; p < 16; ++p)
        inputSet(r.PointInputMask[p], r.PointInputState[p], "PointInputMask", "PointInputState", p, pointItem, p);
    for (int o = 0; o < 2; ++o)
        inputSet(r.OutputInputMask[o], r.OutputInputState[o], "OutputInputMask", "OutputInputState", o, channelItem, 8 + o);
    for (int s = 0; s < 8; ++s) {
        byteFlag(r.SwitchUse[s], "SwitchUse", s, switchItem, "Использовать", "не используется");
        inputSet(r.SwitchInputMask[s], r.SwitchInputState[s], "SwitchInputMask", "SwitchInputState", s, switchItem, s);
    }
    for (int k = 0; k < 16; ++k) {
        byteFlag(r.RelayUse[k], "RelayUse", k, relayItem, "Использовать", "не используется");
        inputSet(r.RelayInputMask[k], r.RelayInputState[k], "RelayInputMask", "RelayInputState", k, relayItem, k);
    }
}

// 11. A code outside the list it is chosen from.
void Checker::codeOutOfRange()
{
    // `inUse`: the owning item is in use (error), otherwise a warning.
    const auto code = [this](int32_t v, bool inRange, bool inUse, const char* name, int i, QString (*item)(int),
                             int itemIndex, const char* label) {
        // The caller works out inRange, since each list has its own bound and some accept kNone.
        if (inRange)
            return;
        // An index below 0 marks a field without an index, as for the three display sources.
        add(inUse ? CheckLevel::Error : CheckLevel::Warning, "code-out-of-range", item(itemIndex),
            QStringLiteral("«%1»: недопустимый код %2 — в списке нет такого пункта.").arg(QString::fromUtf8(label)).arg(v),
            {i < 0 ? QLatin1String(name) : field(name, i)});
    };
    const auto display = [](int) { return displayItem(); };
    // kNone always passes; otherwise the code must lie in 0..max. Points take parameters up to 31,
    // relays up to 15, curve indices up to 9.
    const auto codeOrNone = [](int32_t v, int32_t max) { return v == kNone || (v >= 0 && v <= max); };
    // The display sources have no in-use flag, so an out-of-range code there is always an error.
    code(r.DisplayLoadSource, codeOrNone(r.DisplayLoadSource, 39), true, "DisplayLoadSource", -1, display, 0,
         "Параметр для вывода тонн");
    code(r.DisplayOutreachSource, codeOrNone(r.DisplayOutreachSource, 39), true, "DisplayOutreachSource", -1, display,
         0, "Параметр для вывода вылета");
    code(r.DisplayLimitSource, codeOrNone(r.DisplayLimitSource, 39), true, "DisplayLimitSource", -1, display, 0,
         "Параметр для вывода пределов");
    for (int s = 0; s < 8; ++s) {
        code(r.SwitchParam1[s], codeOrNone(r.SwitchParam1[s], 39), swUsed(s), "SwitchParam1", s, switchItem, s,
             "1 Контролируемый параметр");
        code(r.SwitchParam2[s], codeOrNone(r.SwitchParam2[s], 39), swUsed(s), "SwitchParam2", s, switchItem, s,
             "2 Контролируемый параметр");
    }
    for (int o = 0; o < 2; ++o)
        code(r.OutputSource[o], codeOrNone(r.OutputSource[o], 39), used(8 + o), "OutputSource", o, channelItem, 8 + o,
             "Источник");
    for (int p = 0; p < 16; ++p) {
        const bool a = active(p);
        // -1, "Переменная" with "Нет", is rule 6's
        code(r.PointLevelSource[p], r.PointLevelSource[p] == -1 || codeOrNone(r.PointLevelSource[p], 39), a,
             "PointLevelSource", p, pointItem, p, "Переменная");
        code(r.PointParam[p], codeOrNone(r.PointParam[p], 31), a, "PointParam", p, pointItem, p,
             "Контролируемый параметр");
        code(r.PointRelay[p], codeOrNone(r.PointRelay[p], 15), a, "PointRelay", p, pointItem, p, "Реле управления");
        // The condition has no kNone case: only 0, 1 and 2 are valid.
        code(r.PointCondition[p], r.PointCondition[p] >= 0 && r.PointCondition[p] <= 2, a, "PointCondition", p,
             pointItem, p, "Условие");
    }
    for (int c = 0; c < 8; ++c) {
        code(r.CharacteristicInput[c], codeOrNone(r.CharacteristicInput[c], 23), assigned(c), "CharacteristicInput", c,
             characteristicItem, c, "Входной канал");
        code(r.CharacteristicCorrection[c], codeOrNone(r.CharacteristicCorrection[c], 9), assigned(c),
             "CharacteristicCorrection", c, characteristicItem, c, "Номер коррекции");
    }
    for (int n = 0; n < 8; ++n) {
        code(r.InputRelay[n], codeOrNone(r.InputRelay[n], 15), used(n), "InputRelay", n, channelItem, n,
             "Реле управления");
        // Sensor type 0 is tons and 1 is length, per rule 27's messages; nothing else is valid.
        code(r.InputSensorType[n], r.InputSensorType[n] == 0 || r.InputSensorType[n] == 1, used(n), "InputSensorType",
             n, channelItem, n, "Тип датчика");
    }
    for (int s = 0; s < 10; ++s)
        code(r.InputCorrection[s], codeOrNone(r.InputCorrection[s], 9), used(s), "InputCorrection", s, channelItem, s,
             "Номер коррекции");
    for (int f = 0; f < 16; ++f) {
        code(r.FormulaFirstOperand[f], codeOrNone(r.FormulaFirstOperand[f], 15), defined(f), "FormulaFirstOperand", f,
             formulaItem, f, "первый операнд");
        code(r.FormulaOperation[f], r.FormulaOperation[f] >= 0 && r.FormulaOperation[f] <= 4, defined(f),
             "FormulaOperation", f, formulaItem, f, "Операция");
    }
}

// 12. A point that cannot switch anything, or that is set up but off.
void Checker::pointIncomplete()
{
    for (int p = 0; p < 16; ++p) {
        // The two warnings exclude each other: the first needs condition 1 or 2, the second
        // condition 0.
        if (active(p) && r.PointRelay[p] == kNone)
            warning("point-incomplete", pointItem(p),
                    QStringLiteral("не выбрано «Реле управления» — точка ничего не переключает."),
                    {field("PointCondition", p), field("PointRelay", p)});
        if (r.PointCondition[p] == 0 && (r.PointParam[p] != kNone || r.PointRelay[p] != kNone))
            warning("point-incomplete", pointItem(p),
                    QStringLiteral("параметр и реле заданы, но «Условие» — «Нет»: точка не сработает."),
                    {field("PointCondition", p), field("PointParam", p), field("PointRelay", p)});
    }
}

// 13. A hysteresis the point cannot release across.
void Checker::pointHysteresisRange()
{
    for (int p = 0; p < 16; ++p) {
        const int32_t h = r.PointHysteresis[p];
        // A hysteresis of 0 or less has nothing to cross, so the point is skipped.
        if (!active(p) || h <= 0)
            continue;
        // A constant "Максимум" threshold below its hysteresis warns and skips the range test. A
        // level of 50 (5.0) with a hysteresis of 80 (8.0) warns.
        if (r.PointCondition[p] == 1 && r.PointLevelSource[p] == kNone && h > r.PointLevel[p]) {
            warning("point-hysteresis-range", pointItem(p),
                    QStringLiteral("гистерезис %1 больше порога %2 — реле может не отпустить.")
                        .arg(shown(h, 10), shown(r.PointLevel[p], 10)),
                    {field("PointCondition", p), field("PointLevelSource", p), field("PointLevel", p),
                     field("PointHysteresis", p)});
            continue;
        }
        const int32_t n = r.PointParam[p];
        // The range test below applies only when the watched parameter is a used input channel,
        // code 0..7.
        if (n < 0 || n > 7 || !used(n))
            continue;
        // Hysteresis is in tenths and ScaleOut in hundredths, so h·10 puts both in hundredths. h =
        // 150 (15.0) against outputs 0 and 1200 (12.00): 1500 ≥ 1200 warns. A zero span is
        // skipped.
        const int64_t span = std::llabs(int64_t(r.ScaleOutMax[n]) - r.ScaleOutMin[n]);
        if (span > 0 && int64_t(h) * 10 >= span)
            warning("point-hysteresis-range", pointItem(p),
                    QStringLiteral("гистерезис %1 не меньше всего диапазона %2 (%3).")
                        .arg(shown(h, 10), channelItem(n), shown(span, 100)),
                    {field("PointHysteresis", p), field("PointParam", p), field("ScaleOutMin", n),
                     field("ScaleOutMax", n)});
    }
}

// 14. A "Максимум" at A and a "Минимум" at B > A on one parameter and relay:
// every value is above A or below B.
void Checker::pointContradiction()
{
    // Each pair is visited once with p < q. Both points are active and their conditions differ, so
    // one is "Максимум" and the other "Минимум".
    for (int p = 0; p < 16; ++p)
        for (int q = p + 1; q < 16; ++q) {
            if (!active(p) || !active(q) || r.PointCondition[p] == r.PointCondition[q])
                continue;
            if (r.PointParam[p] != r.PointParam[q] || r.PointRelay[p] != r.PointRelay[q] || !samePointSet(p, q))
                continue;
            // Only constant thresholds can be compared, so a variable threshold on either point
            // ends the test.
            if (r.PointLevelSource[p] != kNone || r.PointLevelSource[q] != kNone)
                continue;
            const int mx = r.PointCondition[p] == 1 ? p : q, mn = mx == p ? q : p;
            // Max at 50 and Min at 80: every value is above 50 or below 80, so the relay is always
            // on. Min at or below Max leaves a band where neither condition holds, and nothing is
            // reported.
            if (r.PointLevel[mn] <= r.PointLevel[mx])
                continue;
            // A relay code outside 0..15 cannot be named, so the message uses a generic phrase.
            const QString relay = r.PointRelay[p] >= 0 && r.PointRelay[p] < 16 ? relayItem(r.PointRelay[p])
                                                                                 : QStringLiteral("одном реле");
            warning("point-contradiction", pointItem(p),
                    QStringLiteral("вместе с %1: «Максимум» %2 и «Минимум» %3 на одном параметре и %4 — "
                                   "реле будет включено всегда.")
                        .arg(pointItem(q), shown(r.PointLevel[mx], 10), shown(r.PointLevel[mn], 10), relay),
                    {field("PointCondition", p), field("PointCondition", q), field("PointLevel", p),
                     field("PointLevel", q), field("PointParam", p), field("PointRelay", p)});
        }
}

// 15. Two points or two switches that are the same.
void Checker::duplicateItem()
{
    const auto samePoint = [this](int p, int q) {
        // Levels are compared only for a constant threshold; with a variable one the stored level
        // plays no part.
        return r.PointCondition[p] == r.PointCondition[q] && r.PointParam[p] == r.PointParam[q]
            && r.PointLevelSource[p] == r.PointLevelSource[q]
            && (r.PointLevelSource[p] != kNone || r.PointLevel[p] == r.PointLevel[q])
            && r.PointRelay[p] == r.PointRelay[q] && samePointSet(p, q);
    };
    // Each item is reported once, against the first one it repeats.
    for (int q = 1; q < 16; ++q)
        for (int p = 0; p < q; ++p)
            if (active(p) && active(q) && samePoint(p, q)) {
                // The finding goes on the earlier item p and names the later q; break moves on to
                // the next q. Equal points 0, 1 and 2 give two warnings: 0 with 1, and 0 with 2.
                warning("duplicate-item", pointItem(p),
                        QStringLiteral("совпадает с %1 (параметр, условие, порог, реле, входы) — одна лишняя.")
                            .arg(pointItem(q)),
                        {field("PointCondition", q), field("PointParam", q), field("PointLevelSource", q),
                         field("PointLevel", q), field("PointRelay", q)});
                break;
            }
    for (int t = 1; t < 8; ++t)
        for (int s = 0; s < t; ++s)
            if (swUsed(s) && swUsed(t) && r.SwitchParam1[s] == r.SwitchParam1[t]
                && r.SwitchParam2[s] == r.SwitchParam2[t]
                && sameSet(r.SwitchInputMask[s], r.SwitchInputState[s], r.SwitchInputMask[t], r.SwitchInputState[t])) {
                warning("duplicate-item", switchItem(s), QStringLiteral("совпадает с %1.").arg(switchItem(t)),
                        {field("SwitchParam1", t), field("SwitchParam2", t), field("SwitchUse", t)});
                break;
            }
}

// Cycles of a small directed graph (nodes 0..n-1, edges as bit sets): the
// nodes that use themselves, and one shortest cycle per group of nodes that
// reach each other.
struct Cycles {
    QList<int> selfLoops;
    QList<QList<int>> loops; // each starts and ends with the same node
};
Cycles findCycles(const uint32_t* edges, int n)
{
    Cycles c;
    // Room for 16 nodes, the most either caller passes (16 formulas, 8 switches).
    uint32_t reach[16];
    for (int u = 0; u < n; ++u) {
        if (edges[u] >> u & 1)
            c.selfLoops.append(u);
        // Self-loops are stripped from reach, so a node reaches itself only through a longer
        // cycle; self-loops are reported on their own.
        reach[u] = edges[u] & ~(1u << u);
    }
    // Warshall's transitive closure on bit sets: after step k, reach[u] includes every node
    // reachable through intermediate nodes 0..k.
    for (int k = 0; k < n; ++k)
        for (int u = 0; u < n; ++u)
            if (reach[u] >> k & 1)
                reach[u] |= reach[k];
    uint32_t done = 0;
    for (int u = 0; u < n; ++u) {
        // A node in no cycle, or in a group already reported, is skipped, so each group of nodes
        // that reach one another yields one loop.
        if ((done >> u & 1) || !(reach[u] >> u & 1))
            continue;
        // The group: nodes that u reaches and that reach u.
        uint32_t group = 0;
        for (int v = 0; v < n; ++v)
            if ((reach[u] >> v & 1) && (reach[v] >> u & 1))
                group |= 1u << v;
        done |= group;
        // the shortest way from u back to u inside the group
        int from[16];
        std::fill(from, from + 16, -1);
        // Breadth-first search from u inside the group, ignoring self-edges; the first edge back
        // into u closes a shortest cycle, and last records its final node.
        QList<int> queue{u};
        bool closed = false;
        int last = -1;
        for (qsizetype i = 0; i < queue.size() && !closed; ++i) {
            const int x = queue[i];
            for (int y = 0; y < n; ++y) {
                if (!(edges[x] >> y & 1) || !(group >> y & 1) || y == x)
                    continue;
                if (y == u) {
                    closed = true;
                    last = x;
                    break;
                }
                if (from[y] < 0) {
                    from[y] = x;
                    queue.append(y);
                }
            }
        }
        // Walks back from last through from[] and wraps u at both ends: a cycle 0→2→5→0 gives [0,
        // 2, 5, 0].
        QList<int> path{u};
        for (int x = last; x != u && x >= 0; x = from[x])
            path.prepend(x);
        path.prepend(u);
        c.loops.append(path);
    }
    return c;
}

// 16. Formulas or switches that depend on themselves.
void Checker::dependencyCycle()
{
    // An edge f→g when defined formula f uses operand 8 + g and formula g is defined; channel
    // operands cannot close a cycle.
    uint32_t edges[16] = {};
    for (int f = 0; f < 16; ++f)
        if (defined(f))
            for (int k = 8; k < 16; ++k)
                if ((ops(f) >> k & 1) && defined(k - 8))
                    edges[f] |= 1u << (k - 8);
    const auto path = [](const QList<int>& nodes, QString (*name)(int)) {
        QStringList names;
        for (int x : nodes)
            names << name(x);
        return names.join(QStringLiteral(" → "));
    };
    Cycles fc = findCycles(edges, 16);
    for (int f : fc.selfLoops)
        warning("dependency-cycle", formulaItem(f), QStringLiteral("ссылается сама на себя."),
                {field("FormulaOperands", f, f + 8), field("FormulaFirstOperand", f)});
    // The field named is the first formula's operand that leads to the next formula in the loop.
    for (const QList<int>& loop : fc.loops)
        warning("dependency-cycle", formulaItem(loop.first()),
                QStringLiteral("циклическая зависимость: %1.").arg(path(loop, formulaItem)),
                {field("FormulaOperands", loop.first(), loop[1] + 8)});

    // Switch edges come from the parameter codes 24..31 of used switches that name used switches;
    // only the first 8 entries are filled.
    uint32_t sw[16] = {};
    for (int s = 0; s < 8; ++s)
        if (swUsed(s))
            for (int32_t v : {r.SwitchParam1[s], r.SwitchParam2[s]})
                if (v >= 24 && v < 32 && swUsed(v - 24))
                    sw[s] |= 1u << (v - 24);
    Cycles sc = findCycles(sw, 8);
    for (int s : sc.selfLoops)
        warning("dependency-cycle", switchItem(s),
                QStringLiteral("контролирует сам себя (%1).").arg(parameter(24 + s)),
                {field("SwitchParam1", s), field("SwitchParam2", s)});
    for (const QList<int>& loop : sc.loops)
        warning("dependency-cycle", switchItem(loop.first()),
                QStringLiteral("циклическая зависимость: %1.").arg(path(loop, switchItem)),
                {field("SwitchParam1", loop.first()), field("SwitchParam2", loop.first())});
}

// 17. A formula the editor cannot show as it is stored.
void Checker::formulaOperandsInconsistent()
{
    for (int f = 0; f < 16; ++f) {
        if (!defined(f))
            continue;
        const int32_t first = r.FormulaFirstOperand[f];
        // With no first operand, flagged operands are hidden in the editor; with none flagged and
        // a zero constant the formula is empty. An unflagged formula with a nonzero constant is
        // not reported.
        if (first == kNone) {
            bool flagged = false;
            for (int k = 0; k < 16; ++k)
                flagged = flagged || r.FormulaOperands[f][k] == 1;
            if (flagged || r.FormulaConstant[f] == 0)
                warning("formula-operands-inconsistent", formulaItem(f),
                        flagged ? QStringLiteral("нет первого операнда (*) — её операнды не видны в редакторе.")
                                : QStringLiteral("нет первого операнда (*) и константы — формула пуста."),
                        {field("FormulaFirstOperand", f), QStringLiteral("FormulaOperands[%1][0..15]").arg(f),
                         field("FormulaConstant", f)});
        } else if (first >= 8 && first <= 15 && r.FormulaOperands[f][first] != 1) {
            // A channel as first operand is shown whether flagged or not; a
            // formula only when flagged.
            warning("formula-operands-inconsistent", formulaItem(f),
                    QStringLiteral("первый операнд «%1» не отмечен среди операндов — редактор его не покажет.")
                        .arg(operandName(first)),
                    {field("FormulaFirstOperand", f), field("FormulaOperands", f, first)});
        }
    }
}

// 18. Several operands and no operation to join them.
void Checker::formulaNoOperation()
{
    for (int f = 0; f < 16; ++f) {
        if (!defined(f) || r.FormulaOperation[f] != 0)
            continue;
        // Counts the operands plus a nonzero constant: two operands, or one operand and a constant
        // of 150, give 2 and warn.
        const int count = std::popcount(ops(f)) + (r.FormulaConstant[f] != 0 ? 1 : 0);
        if (count >= 2)
            warning("formula-no-operation", formulaItem(f),
                    QStringLiteral("операция не выбрана («Выбрать»), а операндов %1.").arg(count),
                    {field("FormulaOperation", f), QStringLiteral("FormulaOperands[%1][0..15]").arg(f),
                     field("FormulaConstant", f)});
    }
}

// 19. A real value that the controller reads as negative.
void Checker::signedRange()
{
    // Constants 32761..65535 exceed the 32760 limit; anything above 65535 is rule 9's overflow
    // instead.
    for (int f = 0; f < 16; ++f)
        if (r.FormulaConstant[f] >= 32761 && r.FormulaConstant[f] <= 0xFFFF)
            warning("signed-range", formulaItem(f),
                    QStringLiteral("константа %1 больше допустимых %2.")
                        .arg(shown(r.FormulaConstant[f], 100), shown(32760, 100)),
                    {field("FormulaConstant", f)});
    const auto real = [this](int32_t v, auto where) {
        // Values 32769..65535 are reported; values above 65535 are left to rule 9.
        if (v < 32769 || v > 0xFFFF)
            return;
        const Where w = where();
        warning("signed-range", w.item,
                QStringLiteral("%1 %2 больше %3 — показание станет отрицательным.")
                    .arg(w.label, shown(v, 100), shown(32768, 100)),
                {w.field});
    };
    const QString value = QStringLiteral("реальное значение");
    // Real values are ScaleOut for inputs 0..7 and ScaleIn for outputs 8 and 9, the opposite sides
    // of the calibration.
    for (int n = 0; n < 8; ++n)
        if (used(n)) {
            real(r.ScaleOutMin[n], [&] { return Where{field("ScaleOutMin", n), channelItem(n), value}; });
            real(r.ScaleOutMax[n], [&] { return Where{field("ScaleOutMax", n), channelItem(n), value}; });
        }
    for (int s = 8; s < 10; ++s)
        if (used(s)) {
            real(r.ScaleInMin[s], [&] { return Where{field("ScaleInMin", s), channelItem(s), value}; });
            real(r.ScaleInMax[s], [&] { return Where{field("ScaleInMax", s), channelItem(s), value}; });
        }
    for (int c = 0; c < 8; ++c)
        for (int p = 0, t = len(c); p < t; ++p)
            for (int xy = 0; xy < 2; ++xy)
                real(r.CurvePoints[c][p][xy], [&] {
                    return Where{QStringLiteral("CurvePoints[%1][%2]").arg(c).arg(p), curveItem(c),
                                 QStringLiteral("точка %1: %2").arg(p + 1).arg(xy == 0 ? QLatin1Char('x') : QLatin1Char('y'))};
                });
}

// 20. Both calibration points give the same result.
void Checker::scaleFlat()
{
    for (int s = 0; s < 10; ++s) {
        // A zero input span is rule 2's error, so it is skipped here.
        if (!used(s) || r.ScaleInMin[s] == r.ScaleInMax[s] || r.ScaleOutMin[s] != r.ScaleOutMax[s])
            continue;
        const QStringList fields{field("ScaleInMin", s), field("ScaleInMax", s), field("ScaleOutMin", s),
                                 field("ScaleOutMax", s)};
        if (s < 8)
            warning("scale-flat", channelItem(s),
                    QStringLiteral("реальные значения минимума и максимума равны (%1) — показание не зависит от "
                                   "нагрузки.")
                        .arg(shown(r.ScaleOutMin[s], 100)),
                    fields);
        else
            warning("scale-flat", channelItem(s),
                    QStringLiteral("коды ЦАП минимума и максимума равны (%1) — выход не меняется.").arg(r.ScaleOutMin[s]),
                    fields);
    }
}

// 21. An output in use without a source.
void Checker::outputNoSource()
{
    for (int o = 0; o < 2; ++o)
        if (used(8 + o) && r.OutputSource[o] == kNone)
            warning("output-no-source", channelItem(8 + o),
                    QStringLiteral("включено «Использовать», но «Источник» — «Нет»."),
                    {field("ChannelUse", 8 + o), field("OutputSource", o)});
}

// 22. One parameter in two of the display's places.
void Checker::displaySameSource()
{
    const int32_t v[3] = {r.DisplayLoadSource, r.DisplayOutreachSource, r.DisplayLimitSource};
    const char* names[3] = {"DisplayLoadSource", "DisplayOutreachSource", "DisplayLimitSource"};
    const char* what[3] = {"тонн", "вылета", "пределов"};
    for (int i = 0; i < 3; ++i) {
        // Places set to kNone are skipped, so two unset places never count as the same source.
        if (v[i] == kNone)
            continue;
        // A value seen at an earlier place was already reported there with all its places. Load
        // and limit both 8 give one warning that names both "тонн" and "пределов".
        bool earlier = false;
        for (int j = 0; j < i; ++j)
            earlier = earlier || v[j] == v[i];
        if (earlier)
            continue; // reported with the first place
        QStringList places{QString::fromUtf8(what[i])};
        QStringList fields{QLatin1String(names[i])};
        for (int j = i + 1; j < 3; ++j)
            if (v[j] == v[i]) {
                places << QString::fromUtf8(what[j]);
                fields << QLatin1String(names[j]);
            }
        if (places.size() < 2)
            continue;
        warning("display-same-source", displayItem(),
                QStringLiteral("%1 выбрана и для %2.").arg(parameter(v[i]), places.join(QStringLiteral(", и для "))),
                fields);
    }
}

// 23. Points after the curve's end that the editor hides.
void Checker::curveHiddenPoints()
{
    for (int c = 0; c < 8; ++c) {
        const int t = len(c);
        // A curve of 20 points has nothing after its end.
        if (t >= 20)
            continue;
        // At the end point x is 0, yet a nonzero y there also counts as hidden; after it, any
        // point with x or y set does.
        bool hidden = r.CurvePoints[c][t][1] != 0;
        for (int p = t + 1; p < 20 && !hidden; ++p)
            hidden = r.CurvePoints[c][p][0] != 0 || r.CurvePoints[c][p][1] != 0;
        if (hidden)
            warning("curve-hidden-points", curveItem(c),
                    QStringLiteral("точки после точки с x = 0 скрыты в редакторе, но передаются в контроллер; при "
                                   "следующем сохранении кривой они пропадут."),
                    {QStringLiteral("CurvePoints[%1][%2..19]").arg(c).arg(t)});
    }
}

// 24. A curve whose x does not rise.
void Checker::curveXOrder()
{
    for (int c = 0; c < 8; ++c) {
        const int t = len(c);
        // Only the first pair that does not rise is reported, with points numbered from 1: x
        // values 100, 300, 200 report point 3 against point 2.
        for (int p = 0; p + 1 < t; ++p)
            if (r.CurvePoints[c][p + 1][0] <= r.CurvePoints[c][p][0]) {
                warning("curve-x-order", curveItem(c),
                        QStringLiteral("x не возрастает (точка %1: %2 после %3).")
                            .arg(p + 2)
                            .arg(shown(r.CurvePoints[c][p + 1][0], 100), shown(r.CurvePoints[c][p][0], 100)),
                        {QStringLiteral("CurvePoints[%1][%2]").arg(c).arg(p), QStringLiteral("CurvePoints[%1][%2]").arg(c).arg(p + 1)});
                break;
            }
    }
}

// 25. A correction by a curve of one point.
void Checker::curveOnePoint()
{
    forEachCurveUser([this](const CurveUser& u, int32_t c) {
        if (c < 0 || c > 9 || len(c) != 1)
            return;
        warning("curve-one-point", u.item(), QStringLiteral("«Номер коррекции»: «Линия %1» состоит из одной точки.").arg(c + 1),
                {u.owner(), u.field(), QStringLiteral("CurvePoints[%1][0..1]").arg(c)});
    });
}

// 26. A point whose threshold is the parameter it watches.
void Checker::pointThresholdSelf()
{
    for (int p = 0; p < 16; ++p)
        if (active(p) && r.PointLevelSource[p] == r.PointParam[p] && r.PointParam[p] >= 0 && r.PointParam[p] < 40)
            warning("point-threshold-self", pointItem(p),
                    QStringLiteral("порог «Переменная» — тот же параметр, что и контролируемый; условие не может "
                                   "сработать (или сработает всегда)."),
                    {field("PointLevelSource", p), field("PointParam", p)});
}

// 27. The display's load on a length sensor, its outreach on a load sensor.
void Checker::displaySensorTypeMismatch()
{
    const int32_t load = r.DisplayLoadSource, reach = r.DisplayOutreachSource;
    // Only channel codes 0..7 carry a sensor type: type 1 is length, 0 tons.
    if (load >= 0 && load < 8 && r.InputSensorType[load] == 1)
        warning("display-sensor-type-mismatch", displayItem(),
                QStringLiteral("для тонн выбран %1, а его тип датчика — «Длина (м)».").arg(parameter(load)),
                {QStringLiteral("DisplayLoadSource"), field("InputSensorType", load)});
    if (reach >= 0 && reach < 8 && r.InputSensorType[reach] == 0)
        warning("display-sensor-type-mismatch", displayItem(),
                QStringLiteral("для вылета выбран %1, а его тип датчика — «Тонны (Т)».").arg(parameter(reach)),
                {QStringLiteral("DisplayOutreachSource"), field("InputSensorType", reach)});
}

// 28. A switch that watches nothing, or one parameter twice.
void Checker::switchParamsDegenerate()
{
    for (int s = 0; s < 8; ++s) {
        if (!swUsed(s))
            continue;
        const QStringList fields{field("SwitchUse", s), field("SwitchParam1", s), field("SwitchParam2", s)};
        // Both kNone warns that nothing is watched; two equal codes warn that one is watched
        // twice. One kNone and one set code gives no warning.
        if (r.SwitchParam1[s] == kNone && r.SwitchParam2[s] == kNone)
            warning("switch-params-degenerate", switchItem(s),
                    QStringLiteral("не выбран ни один контролируемый параметр."), fields);
        else if (r.SwitchParam1[s] == r.SwitchParam2[s])
            warning("switch-params-degenerate", switchItem(s),
                    QStringLiteral("оба контролируемых параметра — %1.").arg(parameter(r.SwitchParam1[s])), fields);
    }
}

// 29. A required state of an input that is not taken into account.
void Checker::digitalStateWithoutMask()
{
    const auto check = [this](bool inUse, const int32_t* mask, const int32_t* state, const QString& item,
                              const char* maskName, const char* stateName, int row) {
        if (!inUse)
            return;
        QStringList inputs;
        QStringList fields;
        for (int i = 0; i < 16; ++i)
            if (state[i] == 1 && mask[i] == 0) {
                inputs << QString::number(i + 1);
                fields << field(maskName, row, i) << field(stateName, row, i);
            }
        if (inputs.isEmpty())
            return;
        warning("digital-state-without-mask", item,
                QStringLiteral("для %1 %2 задано «Состояние», но вход не учитывается (не отмечен).")
                    .arg(inputs.size() == 1 ? QStringLiteral("цифрового входа") : QStringLiteral("цифровых входов"),
                         inputs.join(QStringLiteral(", "))),
                fields);
    };
    for (int k = 0; k < 16; ++k)
        check(relUsed(k), r.RelayInputMask[k], r.RelayInputState[k], relayItem(k), "RelayInputMask", "RelayInputState", k);
    for (int s = 0; s < 8; ++s)
        check(swUsed(s), r.SwitchInputMask[s], r.SwitchInputState[s], switchItem(s), "SwitchInputMask",
              "SwitchInputState", s);
    for (int p = 0; p < 16; ++p)
        check(active(p), r.PointInputMask[p], r.PointInputState[p], pointItem(p), "PointInputMask", "PointInputState", p);
}

// 30. A correction by curve 9 or 10, which the curves editor does not offer.
void Checker::curveIndexUnedited()
{
    forEachCurveUser([this](const CurveUser& u, int32_t c) {
        // Indices 8 and 9 are curves 9 and 10, outside the eight the curve editor offers.
        if (c == 8 || c == 9)
            warning("curve-index-unedited", u.item(),
                    QStringLiteral("«Номер коррекции»: кривая %1, которую редактор кривых не показывает.").arg(c + 1),
                    {u.owner(), u.field()});
    });
}

// 31. A point and the relay it drives require an input in opposite states.
void Checker::pointInputsContradictRelay()
{
    for (int p = 0; p < 16; ++p) {
        const int32_t k = r.PointRelay[p];
        // Only active points that drive a used relay; the break below reports at most the first
        // conflicting input per point.
        if (!active(p) || k < 0 || k > 15 || !relUsed(k))
            continue;
        for (int i = 0; i < 16; ++i) {
            if (r.PointInputMask[p][i] != 1 || r.RelayInputMask[k][i] != 1)
                continue;
            const bool pointOn = r.PointInputState[p][i] == 1, relayOn = r.RelayInputState[k][i] == 1;
            if (pointOn == relayOn)
                continue;
            const QString on = QStringLiteral("включённым"), off = QStringLiteral("выключенным");
            warning("point-inputs-contradict-relay", pointItem(p),
                    QStringLiteral("требует вход %1 %2, а %3 — %4: точка не сможет включить реле.")
                        .arg(i + 1)
                        .arg(pointOn ? on : off, relayItem(k), relayOn ? on : off),
                    {field("PointInputState", p, i), field("RelayInputState", k, i)});
            break;
        }
    }
}

// 32. A load that falls as the ADC code rises.
void Checker::scaleInverted()
{
    for (int n = 0; n < 8; ++n) {
        if (!used(n) || r.InputSensorType[n] != 0)
            continue;
        // Load sensors only. ADC 1000→3000 with real 500→100 gives in > 0 and out < 0, which
        // warns; a zero difference on either side does not.
        const int64_t in = int64_t(r.ScaleInMax[n]) - r.ScaleInMin[n];
        const int64_t out = int64_t(r.ScaleOutMax[n]) - r.ScaleOutMin[n];
        if ((in < 0 && out > 0) || (in > 0 && out < 0))
            warning("scale-inverted", channelItem(n),
                    QStringLiteral("реальное значение убывает с ростом кода АЦП — проверьте строки «Минимум»/«Максимум»."),
                    {field("ScaleInMin", n), field("ScaleInMax", n), field("ScaleOutMin", n), field("ScaleOutMax", n)});
    }
}

// 33. A fault level inside the calibrated span.
void Checker::inputFaultLevelInSpan()
{
    for (int n = 0; n < 8; ++n) {
        if (!used(n))
            continue;
        const int32_t lo = std::min(r.ScaleInMin[n], r.ScaleInMax[n]);
        const int32_t hi = std::max(r.ScaleInMin[n], r.ScaleInMax[n]);
        // A level of 0 counts as unset, and levels on the span's ends are outside it.
        const auto inside = [&](int32_t v) { return v != 0 && v > lo && v < hi; };
        const QStringList fields{field("InputShortLevel", n), field("InputBreakLevel", n), field("ScaleInMin", n),
                                 field("ScaleInMax", n)};
        // Equal nonzero levels are reported once, and the in-span test is skipped for that
        // channel.
        if (r.InputShortLevel[n] != 0 && r.InputShortLevel[n] == r.InputBreakLevel[n]) {
            warning("input-fault-level-in-span", channelItem(n),
                    QStringLiteral("пороги «Замыкание» и «Обрыв» равны (%1).").arg(r.InputShortLevel[n]), fields);
            continue;
        }
        for (const auto& [v, label] : {std::pair{r.InputShortLevel[n], "Замыкание"}, std::pair{r.InputBreakLevel[n], "Обрыв"}})
            if (inside(v))
                warning("input-fault-level-in-span", channelItem(n),
                        QStringLiteral("порог «%1» %2 внутри калиброванного диапазона АЦП (%3…%4) — часть нормальных "
                                       "показаний будет сочтена аварией.")
                            .arg(QString::fromUtf8(label))
                            .arg(v)
                            .arg(lo)
                            .arg(hi),
                        fields);
    }
}

// 34. A characteristic without a curve.
void Checker::characteristicNoCurve()
{
    for (int c = 0; c < 8; ++c)
        if (assigned(c) && r.CharacteristicCorrection[c] == kNone)
            warning("characteristic-no-curve", characteristicItem(c),
                    QStringLiteral("не выбран «Номер коррекции» — вход передаётся без коррекции."),
                    {field("CharacteristicInput", c), field("CharacteristicCorrection", c)});
}

// 35. A relay in use that nothing drives.
void Checker::relayNotDriven()
{
    for (int k = 0; k < 16; ++k) {
        if (!relUsed(k))
            continue;
        bool driven = false;
        for (int p = 0; p < 16 && !driven; ++p)
            driven = active(p) && r.PointRelay[p] == k;
        for (int n = 0; n < 8 && !driven; ++n)
            driven = used(n) && (r.InputRelay[n] == k || r.InputRelay[n] == kNone);
        if (!driven)
            warning("relay-not-driven", relayItem(k),
                    QStringLiteral("включено, но им не управляет ни одна точка и ни один канал."),
                    {field("RelayUse", k), QStringLiteral("PointRelay[0..15]"), QStringLiteral("InputRelay[0..7]")});
    }
}

// The identification texts as the editor labels them.
QString textLabel(int i)
{
    // Indices follow kTextFields order. 10..15 belong to the recorder and the rest to the crane;
    // 11..14 share labels with 1..4.
    static const char* const labels[17] = {
        "Тип и индекс", "Заводской номер", "Год изготовления", "Предприятие изготовитель", "Владелец крана",
        "Грузоподъемность крана, т", "Группа классификации", "Нормативный срок службы, лет",
        "Дата ввода в эксплуатацию", "Внесение изменений", "Тип и модификация", "Заводской номер",
        "Год изготовления", "Предприятие изготовитель", "Организация установщик", "Дата установки на кран",
        "Исполнение крана по виду грузозахватного органа и стрелового оборудования",
    };
    const bool recorder = i >= 10 && i <= 15;
    return QStringLiteral("«%1: %2»")
        .arg(recorder ? QStringLiteral("Регистратора параметров") : QStringLiteral("Крана"), QString::fromUtf8(labels[i]));
}

// 36. A text that comes back from the controller changed.
void Checker::textNotPreserved()
{
    for (int i = 0; i < 17; ++i) {
        const TextView t = textAt(r, kTextFields[i]);
        const int n = t.length();
        if (n == 0)
            continue;
        QStringList why;
        bool control = false, x98 = false;
        for (int c = 0; c < n; ++c) {
            const uint8_t b = t.chars()[c];
            control = control || b < 0x20 || b == 0x7F;
            x98 = x98 || b == 0x98;
        }
        // A last byte at or below 0x20 means a trailing space or control character.
        if (t.chars()[n - 1] <= 0x20)
            why << QStringLiteral("пробел в конце");
        if (control)
            why << QStringLiteral("непечатаемый символ");
        if (x98)
            why << QStringLiteral("символ 0x98");
        if (!why.isEmpty())
            warning("text-not-preserved", identificationItem(),
                    QStringLiteral("%1: %2 — из контроллера текст вернётся другим.")
                        .arg(textLabel(i), why.join(QStringLiteral(", "))),
                    {QLatin1String(kTextFields[i].name)});
    }
}

// 37. A length byte beyond the text's capacity.
void Checker::textLengthByte()
{
    for (int i = 0; i < 17; ++i) {
        const TextField& f = kTextFields[i];
        const int stored = r.bytes()[f.offset];
        if (stored > f.capacity)
            warning("text-length-byte", identificationItem(),
                    QStringLiteral("%1: длина %2 больше ёмкости поля (%3) — файл повреждён?")
                        .arg(textLabel(i))
                        .arg(stored)
                        .arg(f.capacity),
                    {QLatin1String(f.name)});
    }
}

// 38. A date text that is no date.
void Checker::textDateFormat()
{
    // Indices 8 and 15 are the two date texts: "Дата ввода в эксплуатацию" and "Дата установки на
    // кран".
    for (int i : {8, 15}) {
        const QString text = textString(r, kTextFields[i]);
        if (text.isEmpty())
            continue;
        const bool shape = text.size() == 10 && text[2] == QLatin1Char('.') && text[5] == QLatin1Char('.');
        // Both the dd.dd.dddd shape and a valid date are needed; day 31 in a thirty-day month has
        // the shape but fails QDate.
        if (shape && QDate::fromString(text, QStringLiteral("dd.MM.yyyy")).isValid())
            continue;
        QString printable;
        // Control characters are shown as \xNN, so the message shows where they are.
        for (QChar ch : text)
            printable += ch.unicode() < 0x20 || ch.unicode() == 0x7F
                ? QStringLiteral("\\x%1").arg(ch.unicode(), 2, 16, QLatin1Char('0'))
                : QString(ch);
        warning("text-date-format", identificationItem(),
                QStringLiteral("%1: «%2» — не дата вида ДД.ММ.ГГГГ.").arg(textLabel(i), printable),
                {QLatin1String(kTextFields[i].name)});
    }
}

// 39. A formula that uses one computed after it.
void Checker::formulaForwardRef()
{
    for (int f = 0; f < 16; ++f) {
        if (!defined(f))
            continue;
        const uint32_t s = ops(f);
        // Formula index 2 using operand 12, formula index 4, warns; using an earlier formula does
        // not, and self-reference is rule 16's.
        for (int k = 8; k < 16; ++k)
            if ((s >> k & 1) && k - 8 > f)
                warning("formula-forward-ref", formulaItem(f),
                        QStringLiteral("использует «%1», которая вычисляется позже — значение может запаздывать.")
                            .arg(formulaItem(k - 8)),
                        {field("FormulaOperands", f, k)});
    }
}

// 40. Values that no editor sets, which still travel to the controller.
void Checker::uneditedFieldsSet()
{
    QStringList fields;
    QStringList named;
    for (int k = 0; k < 16; ++k)
        if (r.RelayExtra[k] != 0) {
            fields << field("RelayExtra", k);
            named << QStringLiteral("RelayExtra реле K-%1").arg(k + 1);
        }
    for (int o = 0; o < 2; ++o)
        for (int i = 0; i < 16; ++i) {
            if (r.OutputInputMask[o][i] != 0)
                fields << field("OutputInputMask", o, i);
            if (r.OutputInputState[o][i] != 0)
                fields << field("OutputInputState", o, i);
        }
    // One name covers all the outputs' input fields; fields beyond the RelayExtra ones mean at
    // least one was set.
    if (fields.size() > named.size())
        named << QStringLiteral("цифровые входы аналоговых выходов");
    // before lets the operand part be tested on its own, whatever the earlier parts added.
    const qsizetype before = fields.size();
    for (int f = 0; f < 16; ++f)
        for (int k = 16; k < 32; ++k)
            if (r.FormulaOperands[f][k] != 0)
                fields << field("FormulaOperands", f, k);
    if (fields.size() > before)
        named << QStringLiteral("операнды 16…31 формул");
    for (int c = 8; c < 10; ++c) {
        bool set = false;
        for (int p = 0; p < 20; ++p)
            if (r.CurvePoints[c][p][0] != 0 || r.CurvePoints[c][p][1] != 0) {
                fields << QStringLiteral("CurvePoints[%1][%2]").arg(c).arg(p);
                set = true;
            }
        if (set)
            named << curveItem(c);
    }
    for (int s = 8; s < 10; ++s)
        if (r.InputCorrection[s] != kNone) {
            fields << field("InputCorrection", s);
            named << QStringLiteral("«Номер коррекции» аналогового выхода %1").arg(s - 7);
        }
    if (fields.isEmpty())
        return;
    // More than four names keep the first three and add "…".
    if (named.size() > 4) {
        named = named.mid(0, 3);
        named << QStringLiteral("…");
    }
    // The only finding at Info level in this file.
    add(CheckLevel::Info, "unedited-fields-set", settingsItem(),
        QStringLiteral("есть значения, которые не задаёт ни один редактор (%1); они будут переданы в контроллер.")
            .arg(named.join(QStringLiteral(", "))),
        fields);
}

} // namespace

QList<CheckFinding> checkSettings(const SettingsRecord& r)
{
    Checker c{r, {}};
    // An erased image yields only rule 1's error, unsorted and alone.
    if (c.erasedImage())
        return c.out;
    c.scaleZeroSpan();
    c.refUnusedSource();
    c.pointNoParameter();
    c.relayRefUnused();
    c.pointVariableNone();
    c.formulaOperandUndefined();
    c.curveEmptyRef();
    c.imageOverflow();
    c.flagNot01();
    c.codeOutOfRange();
    c.pointIncomplete();
    c.pointHysteresisRange();
    c.pointContradiction();
    c.duplicateItem();
    c.dependencyCycle();
    c.formulaOperandsInconsistent();
    c.formulaNoOperation();
    c.signedRange();
    c.scaleFlat();
    c.outputNoSource();
    c.displaySameSource();
    c.curveHiddenPoints();
    c.curveXOrder();
    c.curveOnePoint();
    c.pointThresholdSelf();
    c.displaySensorTypeMismatch();
    c.switchParamsDegenerate();
    c.digitalStateWithoutMask();
    c.curveIndexUnedited();
    c.pointInputsContradictRelay();
    c.scaleInverted();
    c.inputFaultLevelInSpan();
    c.characteristicNoCurve();
    c.relayNotDriven();
    c.textNotPreserved();
    c.textLengthByte();
    c.textDateFormat();
    c.formulaForwardRef();
    c.uneditedFieldsSet();
    // stable_sort keeps the rule order inside each level.
    std::stable_sort(c.out.begin(), c.out.end(),
                     [](const CheckFinding& a, const CheckFinding& b) { return a.level < b.level; });
    return c.out;
}

CheckCounts countFindings(const QList<CheckFinding>& findings)
{
    CheckCounts c;
    for (const CheckFinding& f : findings) {
        // Anything neither Error nor Warning counts as info.
        if (f.level == CheckLevel::Error)
            ++c.errors;
        else if (f.level == CheckLevel::Warning)
            ++c.warnings;
        else
            ++c.infos;
    }
    return c;
}

QString levelName(CheckLevel level)
{
    switch (level) {
    case CheckLevel::Error: return QStringLiteral("error");
    case CheckLevel::Warning: return QStringLiteral("warning");
    case CheckLevel::Info: return QStringLiteral("info");
    }
    // Reached only for a value outside the three named levels.
    return {};
}

QString levelText(CheckLevel level)
{
    switch (level) {
    case CheckLevel::Error: return QStringLiteral("ошибка");
    case CheckLevel::Warning: return QStringLiteral("предупреждение");
    case CheckLevel::Info: return QStringLiteral("сведения");
    }
    return {};
}

QString errorsText(int n) { return plural(n, "ошибка", "ошибки", "ошибок"); }
QString warningsText(int n) { return plural(n, "предупреждение", "предупреждения", "предупреждений"); }

// Info findings are left out of the text, so with no errors or warnings it says "Замечаний нет"
// even when infos exist.
QString countsText(const CheckCounts& c)
{
    QStringList parts;
    if (c.errors)
        parts << errorsText(c.errors);
    if (c.warnings)
        parts << warningsText(c.warnings);
    if (parts.isEmpty())
        return QStringLiteral("Замечаний нет");
    return QStringLiteral("Проверка: ") + parts.join(QStringLiteral(", "));
}

} // namespace vkm
