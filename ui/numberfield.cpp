/*
 * Marks a field that holds no number with a red frame and a hint tooltip, restoring its own
 * tooltip later, and builds spin boxes that never reject a keystroke. WholeNumberBox and
 * DecimalBox report unusable text as Intermediate, re-mark themselves on each edit, and put the
 * typed text back when focus-out or Enter would overwrite it. typedValue then parses the text and
 * throws InputError.
 */
#include "ui/numberfield.h"

#include "core/rules.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>

#include <cmath>

namespace vkm {
namespace {

// Dynamic properties set on the field itself: the invalid flag, and the tooltip it had before the
// first mark.
const char* const kInvalid = "vkmInvalid";
const char* const kOwnTip = "vkmOwnToolTip";

// A frame drawn by the style sheet of the field itself: the same for a line
// edit, a spin box and a grid cell's editor.
QString frameSheet(const QWidget* w)
{
    const char* type = qobject_cast<const QAbstractSpinBox*>(w) ? "QAbstractSpinBox" : "QLineEdit";
    return QStringLiteral("%1 { border: 2px solid #d00000; }").arg(QLatin1String(type));
}

std::optional<int> wholeIn(const QString& text, int min, int max)
{
    const auto v = parseInteger(text);
    // Unparsable text and values outside min..max both give nullopt: with range 0..100, "150" and
    // "abc" alike.
    if (!v || *v < min || *v > max)
        return std::nullopt;
    return v;
}

std::optional<double> decimalIn(const QString& text, double min, double max)
{
    const auto v = parseDecimal(text);
    if (!v || *v < min || *v > max)
        return std::nullopt;
    return v;
}

// Enter and focus leaving a spin box put its value back into the text when
// the text is no number; the typed text is kept instead.
template <class Box, class Base>
void keepingText(Box* box, QLineEdit* edit, bool bad, Base base)
{
    const QString typed = edit->text();
    const int cursor = edit->cursorPosition();
    base();
    // Only a marked box gets its text back, and only when the base handler rewrote it: in 0..100,
    // typed "150" would fall back to the old value's text, so "150" and its cursor are restored.
    // The blocker silences the box, not its line edit, so showMark still runs and keeps the mark.
    if (bad && edit->text() != typed) {
        const QSignalBlocker block(box);
        edit->setText(typed);
        // Marking the text modified keeps notYetShown from taking a cleared text for an untouched
        // one, so typedValue throws on it.
        edit->setModified(true);
        edit->setCursorPosition(cursor);
    }
}

bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

QString rangeHint(NumberKind kind, const QString& min, const QString& max)
{
    return numberHint(kind) + QStringLiteral("; от %1 до %2").arg(min, max);
}

} // namespace

void markInvalid(QWidget* w, const QString& hint)
{
    // Only the first mark saves the tooltip; a repeat mark just swaps the hint, so kOwnTip never
    // ends up holding a hint.
    if (!markedInvalid(w)) {
        w->setProperty(kOwnTip, w->toolTip());
        w->setProperty(kInvalid, true);
        w->setStyleSheet(frameSheet(w));
    }
    w->setToolTip(hint);
}

void clearInvalid(QWidget* w)
{
    if (!markedInvalid(w))
        return;
    w->setProperty(kInvalid, false);
    // The widget's style sheet is emptied, not restored, so a sheet set on a field directly is
    // lost after a mark.
    w->setStyleSheet(QString());
    w->setToolTip(w->property(kOwnTip).toString());
}

bool markedInvalid(const QWidget* w)
{
    return w->property(kInvalid).toBool();
}

QString numberHint(NumberKind kind)
{
    return kind == NumberKind::Decimal ? decimalHint() : integerHint();
}

void watchNumber(QLineEdit* e, NumberKind kind, bool emptyAllowed)
{
    const auto check = [e, kind, emptyAllowed] {
        const QString t = e->text();
        // Whitespace alone counts as empty; the check run once below marks a field already empty
        // at creation unless emptyAllowed.
        const bool ok = (emptyAllowed && t.trimmed().isEmpty())
                        || (kind == NumberKind::Decimal ? parseDecimal(t).has_value() : parseInteger(t).has_value());
        if (ok)
            clearInvalid(e);
        else
            markInvalid(e, numberHint(kind));
    };
    QObject::connect(e, &QLineEdit::textChanged, e, check);
    check();
}

WholeNumberBox::WholeNumberBox(QWidget* parent) : QSpinBox(parent)
{
    connect(lineEdit(), &QLineEdit::textChanged, this, &WholeNumberBox::showMark);
}

QValidator::State WholeNumberBox::validate(QString& text, int&) const
{
    // Never Invalid, so no keystroke is dropped; Intermediate lets the text stay without becoming
    // the value.
    return wholeIn(text, minimum(), maximum()) ? QValidator::Acceptable : QValidator::Intermediate;
}

int WholeNumberBox::valueFromText(const QString& text) const
{
    // Text that is no number in range keeps the current value: range 0..100, value 7, text "150"
    // gives 7.
    return wholeIn(text, minimum(), maximum()).value_or(value());
}

QString WholeNumberBox::textFromValue(int value) const
{
    // QString::number never adds group separators, which the box would mark.
    return QString::number(value);
}

// A box never shown has not put its value into its text yet: an empty text
// nobody typed stands for the value.
static bool notYetShown(const QAbstractSpinBox* box, const QLineEdit* edit)
{
    return edit->text().isEmpty() && !edit->isModified() && !box->isVisible();
}

int WholeNumberBox::typedValue() const
{
    if (notYetShown(this, lineEdit()))
        return value();
    const auto v = parseInteger(text());
    if (!v)
        throw InputError::notAnInteger(text());
    // The two errors differ: "abc" throws notAnInteger, while "150" in 0..100 throws outOfRange
    // with "150", "0" and "100".
    if (*v < minimum() || *v > maximum())
        throw InputError::outOfRange(text().trimmed(), QString::number(minimum()), QString::number(maximum()));
    return *v;
}

void WholeNumberBox::showMark()
{
    if (wholeIn(text(), minimum(), maximum()))
        clearInvalid(this);
    else
        markInvalid(this, rangeHint(NumberKind::Integer, QString::number(minimum()), QString::number(maximum())));
}

void WholeNumberBox::focusOutEvent(QFocusEvent* e)
{
    // markedInvalid is read before the base handler runs, so it reflects the text the user left.
    keepingText(this, lineEdit(), markedInvalid(this), [&] { QSpinBox::focusOutEvent(e); });
}

void WholeNumberBox::keyPressEvent(QKeyEvent* e)
{
    if (isEnter(e))
        keepingText(this, lineEdit(), markedInvalid(this), [&] { QSpinBox::keyPressEvent(e); });
    else
        QSpinBox::keyPressEvent(e);
}

int typedValue(const QSpinBox* box)
{
    const auto* whole = dynamic_cast<const WholeNumberBox*>(box);
    return whole ? whole->typedValue() : box->value();
}

DecimalBox::DecimalBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    connect(lineEdit(), &QLineEdit::textChanged, this, &DecimalBox::showMark);
}

QValidator::State DecimalBox::validate(QString& text, int&) const
{
    return decimalIn(text, minimum(), maximum()) ? QValidator::Acceptable : QValidator::Intermediate;
}

double DecimalBox::valueFromText(const QString& text) const
{
    return decimalIn(text, minimum(), maximum()).value_or(value());
}

QString DecimalBox::textFromValue(double value) const
{
    QLocale loc = locale();
    // Group separators would make the box's own text mark it; 1234.5 with 2 decimals shows as
    // 1234.50 with the locale's decimal separator.
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(value, 'f', decimals());
}

double DecimalBox::typedValue() const
{
    if (notYetShown(this, lineEdit()))
        return value();
    const auto v = parseDecimal(text());
    if (!v)
        throw InputError::notAFloat(text());
    if (*v < minimum() || *v > maximum()) {
        QLocale loc = locale();
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
        // Bounds are shown without padding zeros: a maximum of 99.9 reads "99.9", whatever
        // decimals() is.
        const auto shown = [&](double x) { return loc.toString(x, 'f', QLocale::FloatingPointShortest); };
        throw InputError::outOfRange(text().trimmed(), shown(minimum()), shown(maximum()));
    }
    return *v;
}

void DecimalBox::showMark()
{
    if (decimalIn(text(), minimum(), maximum())) {
        clearInvalid(this);
        return;
    }
    QLocale loc = locale();
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    const auto shown = [&](double v) { return loc.toString(v, 'f', QLocale::FloatingPointShortest); };
    markInvalid(this, rangeHint(NumberKind::Decimal, shown(minimum()), shown(maximum())));
}

void DecimalBox::focusOutEvent(QFocusEvent* e)
{
    keepingText(this, lineEdit(), markedInvalid(this), [&] { QDoubleSpinBox::focusOutEvent(e); });
}

void DecimalBox::keyPressEvent(QKeyEvent* e)
{
    // Only Enter goes through keepingText; other keys reach the base handler untouched.
    if (isEnter(e))
        keepingText(this, lineEdit(), markedInvalid(this), [&] { QDoubleSpinBox::keyPressEvent(e); });
    else
        QDoubleSpinBox::keyPressEvent(e);
}

} // namespace vkm
