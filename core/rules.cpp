#include "rules.h"

#include "image.h"

#include <QLocale>

#include <cfenv>
#include <cmath>
#include <limits>

namespace vkm {

int listIndexForCode(int32_t code, int itemCount)
{
    if (code == kNone)
        return itemCount > 0 ? 0 : -1;
    if (code < 0 || code + 1 >= itemCount)
        return -1;
    return code + 1;
}

int32_t codeForListIndex(int index)
{
    return index == 0 ? kNone : index - 1;
}

namespace {

double nearestHalfEven(double v)
{
    // nearbyint follows the current rounding mode; round-to-nearest (the
    // default, and what we set here) sends halves to the even neighbour.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    std::fesetround(saved);
    return r;
}

} // namespace

int32_t roundHalfEven(double v)
{
    double r = nearestHalfEven(v);
    if (r > std::numeric_limits<int32_t>::max())
        r = std::numeric_limits<int32_t>::max();
    if (r < std::numeric_limits<int32_t>::min())
        r = std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

double scaleDecimalWhole(double value, int factor)
{
    // A typed value has far fewer than the 15 significant digits a double
    // holds, so the product is taken to millionths first: that removes the
    // binary representation's error and leaves exact halves exact.
    const double scaled = value * factor;
    if (std::fabs(scaled) < 1e9)
        return nearestHalfEven(std::round(scaled * 1e6) / 1e6);
    return nearestHalfEven(scaled);
}

int32_t scaleDecimal(double value, int factor)
{
    return roundHalfEven(scaleDecimalWhole(value, factor));
}

uint32_t low32Bits(double whole)
{
    constexpr double kSpan = 4294967296.0;
    double r = std::fmod(whole, kSpan); // exact
    if (r < 0)
        r += kSpan;
    return static_cast<uint32_t>(r);
}

namespace {

// The user's locale, reading numbers without group separators: "1,500" under
// a point locale and "1 000" under ru_RU are not numbers, where the locale
// alone would read them as 1500 and 1000.
QLocale numberLocale()
{
    QLocale loc;
    loc.setNumberOptions(loc.numberOptions() | QLocale::RejectGroupSeparator);
    return loc;
}

} // namespace

QString decimalSeparators(const QLocale& loc)
{
    const QString point = loc.decimalPoint();
    const QString other = point == QLatin1String(",") ? QStringLiteral(".")
                          : point == QLatin1String(".") ? QStringLiteral(",") : QString();
    return other.isEmpty() || loc.groupSeparator() == other ? point : point + other;
}

namespace {

// A space inside a number (typed for a group separator, or the ru_RU one
// itself) makes it no number.
bool spaceInside(const QString& t)
{
    for (QChar c : t)
        if (c.isSpace())
            return true;
    return false;
}

} // namespace

std::optional<double> parseDecimal(const QString& text)
{
    const QLocale loc = numberLocale();
    QString t = text.trimmed();
    if (spaceInside(t))
        return std::nullopt;
    // The other of "." and "," stands for the locale's separator unless the
    // locale groups digits with it.
    const QString seps = decimalSeparators(loc);
    if (seps.size() > 1)
        t.replace(seps.at(1), seps.at(0));
    bool ok = false;
    const double v = loc.toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int> parseInteger(const QString& text)
{
    const QString t = text.trimmed();
    if (spaceInside(t))
        return std::nullopt;
    bool ok = false;
    const int v = numberLocale().toInt(t, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString decimalHint()
{
    const QString seps = decimalSeparators(QLocale());
    QString example = QStringLiteral("25") + seps.at(0) + QStringLiteral("5");
    QString which = seps.size() > 1 ? QStringLiteral("«%1» или «%2»").arg(seps.at(0), seps.at(1))
                                    : QStringLiteral("«%1»").arg(seps.at(0));
    return QStringLiteral("Число: цифры, знак «-» и десятичный разделитель %1, например %2; "
                          "без пробелов и разделителей разрядов")
        .arg(which, example);
}

QString integerHint()
{
    return QStringLiteral("Целое число: цифры и знак «-», например 25; "
                          "без десятичного разделителя, пробелов и разделителей разрядов");
}

InputError InputError::outOfRange(const QString& text, const QString& min, const QString& max)
{
    return InputError(QStringLiteral("Значение %1 вне диапазона %2..%3").arg(text, min, max));
}

int32_t carriedValue(const SettingsRecord& r, const int32_t& field, int32_t value, const QString& typed, int factor)
{
    if (value == field)
        return value;
    const auto range = imageRange(r, field);
    if (!range || (value >= range->min && value <= range->max))
        return value;
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto shown = [&](int32_t v) { return loc.toString(double(v) / factor, 'f', QLocale::FloatingPointShortest); };
    throw InputError::outOfRange(typed.trimmed(), shown(range->min), shown(range->max));
}

QString formatFixed2(double v)
{
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(v, 'f', 2);
}

QString notAnIntegerMessage(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

QString notAFloatMessage(const QString& text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

} // namespace vkm
