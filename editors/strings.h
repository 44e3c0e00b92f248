#pragma once
// The identification editor "Модуль/Идентификация": the seventeen passport
// texts of the crane and of its parameter recorder, each limited to its
// field's capacity in code page 1251 characters.

#include "core/image.h"
#include "ui/livedialog.h"

#include <QByteArray>
#include <QLineEdit>
#include <QValidator>

#include <array>

class QDate;
class QLocale;
class QPushButton;

namespace vkm {

struct AppContext;

// Day, month and four-digit year with the locale's date separator:
// "dd.MM.yyyy" for ru_RU, "dd/MM/yyyy" for en_US.
QString dateFormatFor(const QLocale& locale);

// Refuses any text with a character that code page 1251 cannot hold.
class Cp1251Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// A date field: a text of day, month and four-digit year in the locale's
// format (dateFormatFor), typed like any text. Up, Down and the wheel step
// the part of the date under the cursor (day, month or year) of the date
// shown; over an empty field or a text that is no date they do nothing, so a
// date is never invented.
class DateField : public QLineEdit {
    Q_OBJECT
public:
    explicit DateField(QWidget* parent = nullptr);

    // The date shown; invalid when the text is no date in the format.
    QDate date() const;
    void setDate(const QDate& d);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void step(int n);
};

class TFormStrings : public OpeningDialog {
    Q_OBJECT
public:
    explicit TFormStrings(AppContext& ctx, QWidget* parent = nullptr);

    // The seventeen texts in the image.
    static constexpr int kOnlineFrom = image::kTexts;
    static constexpr int kOnlineTo = image::kEnd;
    static_assert(kOnlineTo >= image::kEnd - 1);

    void LOadAll();
    void SaveAll();

    void FormShow();
    void Button1Click(); // OK
    void Button3Click(); // Apply
    // The date field's button: the calendar "Выбор даты" (which 0 or 1).
    void DateButtonClick(int which);

protected:
    void opening() override { FormShow(); }

private:
    void loadDate(int which);
    void saveDate(int which);

    AppContext& ctx_;
    std::array<QLineEdit*, 17> edits_{};  // Edit1..Edit17; 9 and 16 are the dates' hidden fields
    std::array<DateField*, 2> dates_{};   // DateEdit1, DateEdit2
    // Each text as loaded, its bytes and as its field showed it: a text the
    // user did not change is stored back byte for byte.
    std::array<QByteArray, 17> loadedBytes_{};
    std::array<QString, 17> loadedText_{};
    QPushButton* apply_;
};

} // namespace vkm
