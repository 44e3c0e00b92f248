#pragma once
// Number fields that never drop a keystroke. Whatever the user types stays
// in the field as typed; a text that is no number of the field's kind marks
// the field (a red frame, and a tooltip naming the allowed form) until it is
// one, and OK or Apply refuse it with the error box of a text that is not a
// number. Decimals take the locale's separator and the other of "." and ","
// where the locale does not group digits with it (parseDecimal).

#include <QDoubleSpinBox>
#include <QSpinBox>

class QLineEdit;

namespace vkm {

enum class NumberKind { Integer, Decimal };

// The mark of a field that holds no number: `hint` becomes its tooltip (the
// field's own tooltip comes back once the mark is cleared).
void markInvalid(QWidget* w, const QString& hint);
void clearInvalid(QWidget* w);
bool markedInvalid(const QWidget* w);
// The tooltip of a field of `kind`.
QString numberHint(NumberKind kind);

// Marks `e` whenever its text is no number of `kind`; an empty text is
// marked unless `emptyAllowed`.
void watchNumber(QLineEdit* e, NumberKind kind, bool emptyAllowed = false);

// A whole-number spin box: a typed text that is no whole number in range
// (a decimal separator, a group separator, a letter) stays and marks it.
class WholeNumberBox : public QSpinBox {
    Q_OBJECT
public:
    explicit WholeNumberBox(QWidget* parent = nullptr);
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    void fixup(QString&) const override {}
    // The value; InputError::notAnInteger for a text that is none, and
    // InputError::outOfRange for one outside the box's range.
    int typedValue() const;

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void showMark();
};

// The value of a spin box that is a WholeNumberBox, or InputError for a text
// that is no whole number in its range; value() of any other.
int typedValue(const QSpinBox* box);

// A decimal spin box under the same rule.
class DecimalBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit DecimalBox(QWidget* parent = nullptr);
    QValidator::State validate(QString& text, int& pos) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;
    void fixup(QString&) const override {}
    // The value; InputError::notAFloat for a text that is none, and
    // InputError::outOfRange for one outside the box's range.
    double typedValue() const;

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void showMark();
};

} // namespace vkm
