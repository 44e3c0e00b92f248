/*
 * Edits the seventeen texts of the global Settings through line edits that refuse any character
 * code page 1251 cannot hold. Fields 9 and 16 are shown as date fields with a calendar picker.
 * Each of these two is held twice: in a hidden line edit that LOadAll fills and SaveAll reads, and
 * in a DateField that mirrors it. loadDate copies the text into the DateField after loading, and
 * saveDate copies it back before saving. LOadAll keeps each text's bytes so that an unchanged text
 * goes back untouched, and Apply then sends the texts' byte range through applyOnLine.
 */
#include "editors/strings.h"

#include "core/codepage.h"
#include "core/state.h"
#include "core/textfields.h"
#include "link/online.h"
#include "ui/buttonrow.h"
#include "ui/context.h"
#include "ui/onlinewrite.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vkm {
namespace {

// Field number (1..17) of the two date fields.
constexpr int kDateField[2] = {9, 16};

} // namespace

QString dateFormatFor(const QLocale& locale)
{
    // The separator is the first character of the locale's short format that is not a letter, a
    // space or a quote. A format "d/M/yy" yields "dd/MM/yyyy"; a format with no such character
    // keeps '.'.
    QChar sep = QLatin1Char('.');
    for (QChar c : locale.dateFormat(QLocale::ShortFormat)) {
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\'')) {
            sep = c;
            break;
        }
    }
    return QStringLiteral("dd%1MM%1yyyy").arg(sep);
}

QValidator::State Cp1251Validator::validate(QString& input, int&) const
{
    // The validator never returns Intermediate. One character outside code page 1251, typed or
    // pasted, makes QLineEdit reject the whole edit.
    return fitsCp1251(input) ? Acceptable : Invalid;
}

DateField::DateField(QWidget* parent) : QLineEdit(parent)
{
    // Ten characters is the length of dd, MM and yyyy with two one-character separators.
    setMaxLength(10);
}

QDate DateField::date() const
{
    return QDate::fromString(text(), dateFormatFor(QLocale()));
}

void DateField::setDate(const QDate& d)
{
    setText(d.toString(dateFormatFor(QLocale())));
}

void DateField::step(int n)
{
    const QDate d = date();
    if (!d.isValid() || n == 0)
        return;
    // the part under the cursor: the separators before it tell which
    const QString format = dateFormatFor(QLocale());
    // The format always starts with "dd", so its third character is the separator.
    const QChar sep = format.at(2);
    const int cursor = cursorPosition();
    // With "05.03.2024" and the cursor at 4, the text left of the cursor is "05.0" with one
    // separator, so the month steps. At 0 to 2 the day steps; from 6 on the year steps.
    const int part = int(text().left(cursor).count(sep));
    const QDate next = part == 0 ? d.addDays(n) : part == 1 ? d.addMonths(n) : d.addYears(n);
    // A year outside 1 to 9999 would not fit four digits, so such a step is dropped.
    if (!next.isValid() || next.year() < 1 || next.year() > 9999)
        return;
    setDate(next);
    // setText moves the cursor to the end; restoring it keeps the same part under the cursor for
    // the next step.
    setCursorPosition(cursor);
    // setText clears the modified flag, so it is set again to mark the step as a user edit.
    setModified(true);
}

void DateField::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        // Up and Down are consumed even when step changes nothing, so QLineEdit never sees them.
        step(e->key() == Qt::Key_Up ? 1 : -1);
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void DateField::wheelEvent(QWheelEvent* e)
{
    const int dy = e->angleDelta().y();
    // A purely horizontal scroll gives dy 0, which step ignores. The event is still accepted, so
    // it does not reach a parent.
    step(dy > 0 ? 1 : dy < 0 ? -1 : 0);
    e->accept();
}

TFormStrings::TFormStrings(AppContext& ctx, QWidget* parent)
    : OpeningDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("FormStrings"));
    setWindowTitle(QStringLiteral("Модуль/Идентификация"));

    auto* validator = new Cp1251Validator(this);
    auto* crane = new QGroupBox(QStringLiteral("Крана"), this);
    auto* recorder = new QGroupBox(QStringLiteral("Регистратора параметров"), this);
    auto* craneForm = new QFormLayout(crane);
    auto* recorderForm = new QFormLayout(recorder);

    for (int i = 0; i < 17; ++i) {
        // Fields 1 to 10 go in the crane group and 11 to 17 in the recorder group; all share one
        // validator.
        auto* group = i < 10 ? crane : recorder;
        auto* form = i < 10 ? craneForm : recorderForm;
        auto* e = new QLineEdit(group);
        e->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        e->setValidator(validator);
        e->setMaxLength(kTextFields[i].capacity);
        edits_[i] = e;
        // which is 0 for field 9, 1 for field 16 and -1 for every other field.
        const int which = i + 1 == kDateField[0] ? 0 : i + 1 == kDateField[1] ? 1 : -1;
        if (which < 0) {
            // The width is half a 'W' per character, capped at 30 characters: a capacity of 40
            // gives 15 W-widths.
            e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('W')) * std::min(kTextFields[i].capacity, 30) / 2);
            form->addRow(QString::fromUtf8(kTextFields[i].label), e);
            continue;
        }
        // The date field, backed by the hidden text field of the stored text.
        e->hide();
        auto* d = new DateField(group);
        d->setObjectName(QStringLiteral("DateEdit%1").arg(which + 1));
        d->setValidator(validator);
        dates_[which] = d;
        auto* button = new QToolButton(group);
        button->setObjectName(QStringLiteral("DateButton%1").arg(which + 1));
        button->setText(QStringLiteral("..."));
        button->setToolTip(QStringLiteral("Выбор даты"));
        connect(button, &QToolButton::clicked, this, [this, which] { DateButtonClick(which); });
        auto* row = new QHBoxLayout;
        row->addWidget(d, 1);
        row->addWidget(button);
        form->addRow(QString::fromUtf8(kTextFields[i].label), row);
    }

    const OkCancelApply foot = okCancelApply(ButtonNames::Numbered, this);
    apply_ = foot.apply;

    auto* groups = new QHBoxLayout;
    groups->addWidget(crane, 1);
    groups->addWidget(recorder, 1);
    auto* buttons = foot.row;
    auto* top = new QVBoxLayout(this);
    top->addLayout(groups);
    top->addLayout(buttons);

    connect(foot.ok, &QPushButton::clicked, this, &TFormStrings::Button1Click);
    connect(foot.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, &TFormStrings::Button3Click);
}

void TFormStrings::FormShow()
{
    for (int i = 0; i < 17; ++i)
        edits_[i]->setMaxLength(kTextFields[i].capacity);
    LOadAll();
    apply_->setText(ApplyCaption);
}

void TFormStrings::LOadAll()
{
    for (int i = 0; i < 17; ++i) {
        const TextView t = textAt(Settings, kTextFields[i]);
        loadedBytes_[i] = QByteArray(reinterpret_cast<const char*>(t.chars()), t.length());
        edits_[i]->setText(fromCp1251(loadedBytes_[i]));
        // The text is taken from the field after setText, so a text the field cut still counts as
        // unchanged while the user leaves it alone.
        loadedText_[i] = edits_[i]->text();
    }
    loadDate(0);
    loadDate(1);
}

void TFormStrings::loadDate(int which)
{
    // The text as it stands, a date or not.
    dates_[which]->setText(edits_[kDateField[which] - 1]->text());
}

void TFormStrings::saveDate(int which)
{
    edits_[kDateField[which] - 1]->setText(dates_[which]->text());
}

void TFormStrings::SaveAll()
{
    // The dates must go back into their hidden fields first, because the loop below stores only
    // edits_.
    saveDate(0);
    saveDate(1);
    for (int i = 0; i < 17; ++i) {
        const QString text = edits_[i]->text();
        const QByteArray b = text == loadedText_[i] ? loadedBytes_[i] : toCp1251(text);
        setTextBytes(Settings, kTextFields[i], reinterpret_cast<const uint8_t*>(b.constData()), int(b.size()));
    }
}

void TFormStrings::DateButtonClick(int which)
{
    DateField* field = dates_[which];
    QDialog picker(this);
    picker.setObjectName(QStringLiteral("DatePicker"));
    picker.setWindowTitle(QStringLiteral("Выбор даты"));
    auto* calendar = new QCalendarWidget(&picker);
    calendar->setObjectName(QStringLiteral("Calendar"));
    // An empty field, or one whose text is no date, opens the calendar on today.
    calendar->setSelectedDate(field->date().isValid() ? field->date() : QDate::currentDate());
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &picker);
    connect(box, &QDialogButtonBox::accepted, &picker, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &picker, &QDialog::reject);
    // Activating a day, by double-click or Enter, accepts like OK.
    connect(calendar, &QCalendarWidget::activated, &picker, &QDialog::accept);
    auto* layout = new QVBoxLayout(&picker);
    layout->addWidget(calendar);
    layout->addWidget(box);
    // On Cancel the field keeps its text. On OK its text is replaced by the chosen date in the
    // locale's format.
    if (picker.exec() == QDialog::Accepted)
        field->setDate(calendar->selectedDate());
}

void TFormStrings::Button1Click()
{
    SaveAll();
    accept();
}

void TFormStrings::Button3Click()
{
    SaveAll();
    // Stores first, so the texts sent are the ones just edited.
    applyOnLine(ctx_, kOnlineFrom, kOnlineTo);
}

} // namespace vkm
