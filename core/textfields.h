#pragma once
// The seventeen identification strings, as one table: where each lives in the
// settings block, its capacity and its place in the device image.

#include "image.h"
#include "settings.h"

#include <array>

#include <QString>

namespace vkm {

struct TextField {
    const char* name;
    std::size_t offset;      // of the length byte in SettingsRecord
    int capacity;            // characters; also the width in the image
    std::size_t imageOffset;
    const char* label;       // in the identification editor (UTF-8, a line break in the last)
};

namespace detail {

// The texts follow each other in the image from image::kTexts, each as wide
// as its capacity in the record: both come from the layout, not a second list.
struct TextEntry {
    const char* name;
    std::size_t offset;
    int capacity;
    const char* label;
};
#define VKM_TEXT(f, l) TextEntry{#f, offsetof(SettingsRecord, f), decltype(SettingsRecord::f)::capacity, l}
inline constexpr TextEntry kTextEntries[17] = {
    VKM_TEXT(CraneType, "Тип и индекс"),
    VKM_TEXT(CraneSerial, "Заводской номер"),
    VKM_TEXT(CraneYear, "Год изготовления"),
    VKM_TEXT(CraneMaker, "Предприятие изготовитель"),
    VKM_TEXT(CraneOwner, "Владелец крана"),
    VKM_TEXT(CraneCapacity, "Грузоподъемность крана, т"),
    VKM_TEXT(CraneClass, "Группа классификации"),
    VKM_TEXT(CraneServiceLife, "Нормативный срок службы, лет"),
    VKM_TEXT(CraneCommissioned, "Дата ввода в эскплуатацию"),
    VKM_TEXT(CraneChanges, "Внесение изменений"),
    VKM_TEXT(RecorderType, "Тип и модификация"),
    VKM_TEXT(RecorderSerial, "Заводской номер"),
    VKM_TEXT(RecorderYear, "Год изготовления"),
    VKM_TEXT(RecorderMaker, "Предприятие изготовитель"),
    VKM_TEXT(RecorderInstaller, "Организация установщик"),
    VKM_TEXT(RecorderInstalled, "Дата установки на кран"),
    VKM_TEXT(CraneExecution, "Исполнение крана по виду грузозахватного органа и\nстрелового оборудования"),
};
#undef VKM_TEXT

constexpr std::array<TextField, 17> textFields()
{
    std::array<TextField, 17> out{};
    std::size_t at = image::kTexts;
    for (std::size_t i = 0; i < 17; ++i) {
        const TextEntry& e = kTextEntries[i];
        out[i] = {e.name, e.offset, e.capacity, at, e.label};
        at += std::size_t(e.capacity);
    }
    return out;
}

} // namespace detail

inline constexpr std::array<TextField, 17> kTextFields = detail::textFields();

// The texts fill the image's text area exactly.
static_assert(kTextFields[16].imageOffset + kTextFields[16].capacity == image::kEnd);
static_assert(kTextFields[1].imageOffset == 1558 && kTextFields[16].imageOffset == 1828);

// The length byte and characters of a text field, with the length clamped to
// the capacity so that nothing reads past the field.
struct TextView {
    const uint8_t* base;
    int capacity;
    int length() const { return base[0] > capacity ? capacity : base[0]; }
    const uint8_t* chars() const { return base + 1; }
};

inline TextView textAt(const SettingsRecord& r, const TextField& f)
{
    return {r.bytes() + f.offset, f.capacity};
}

// Sets a text to the given code page 1251 bytes, cut to the capacity. Only
// the length byte and the written characters change.
void setTextBytes(SettingsRecord& r, const TextField& f, const uint8_t* data, int n);
// A text as the user reads it: its characters (up to the clamped length)
// from code page 1251.
QString textString(const SettingsRecord& r, const TextField& f);

} // namespace vkm
