// The event filter of the two event windows (the journal viewer and the
// current shift's events): the choice of record types and objects made in
// the "Фильтр событий" dialog, kept in the user's settings as EventFilter,
// and the filter expression over the windows' event tables it stands for.
// Also the view password that guards the current shift's events.
//
// EventFilter: "types;entry;numbers", the types and numbers comma-separated
// integers (either part may be empty; no types means every type), the entry
// the object entry 0..8 (see kObjectEntries).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace station::ev {

inline constexpr const char* kEventFilterCaption = "Фильтр событий";
inline constexpr const char* kEventFilterValue = "EventFilter";
inline constexpr const char* kAllItem = "<Все>";
inline constexpr int kAllItemTag = -2;
inline constexpr const char* kBadObjectNumber = " не является допустимым номером объекта";
// The number part of an object identifier that stands for every object of
// its kind.
inline constexpr std::int32_t kAnyObjectNumber = 0xFFFF;

// The object entries: text and kind (bits 16..23 of an object identifier);
// entry 0 has no object condition.
struct TObjectEntry {
    const char* text;
    std::int32_t kind;
};
inline constexpr TObjectEntry kObjectEntries[] = {
    {"<Все>", -1},          {"ТРК", 0},           {"Резервуар", 0x10000}, {"НП", 0x20000}, {"Товар", 0x30000},
    {"АЗС", 0x40000},       {"Сервер", 0x50000},  {"Карта", 0x60000},     {"Счет", 0x70000},
};
inline constexpr int kObjectEntryCount = 9;
// Entries whose objects can be picked by number.
inline bool EntryTakesNumbers(int entry) { return entry >= 1 && entry <= 4; }

// What EventFilter holds.
struct TStoredEventFilter {
    std::set<int> types;  // empty: every type
    int entry = 0;
    std::set<std::int32_t> numbers;
    bool operator==(const TStoredEventFilter&) const = default;
};
// The stored text as a filter; parts that do not read are left empty (a
// bad entry reads as 0, out-of-range entries too).
TStoredEventFilter ParseEventFilter(const std::string& text);
std::string FormatEventFilter(const TStoredEventFilter& filter);

// The expression over the event table (fields RecType and ObjType) that
// keeps what the filter chooses; empty: no filter.
std::string EventFilterText(const TStoredEventFilter& filter);

// The quick filter entries of both event windows.
inline constexpr const char* kQuickFilterEntries[] = {
    "Все события",
    "События для выделенного объекта",
    "Выделенное событие",
    "Выделенное событие для выделенного объекта",
    "События для выделенного типа объектов",
    "Специальный фильтр",
};
inline constexpr int kQuickFilterSpecial = 5;

// TEventFilterForm without its widgets. One for the program's life (the
// windows share it through GetEventFilter); the settings value is read at
// every showing and written on OK.
class TEventFilterLogic {
public:
    struct TItem {
        std::string text;
        int tag;  // the record type, or kAllItemTag
        bool checked = false;
    };

    // The settings value (read; write).
    TEventFilterLogic(std::function<std::string()> readStored, std::function<void(const std::string&)> writeStored);

    // The record type list, "<Все>" first, then the types 1..121 by text.
    const std::vector<TItem>& Items() const { return items_; }
    bool AllTypes() const { return allTypes_; }
    int Entry() const { return entry_; }
    bool NumbersVisible() const { return EntryTakesNumbers(entry_); }
    // The numbers memo, one number a line.
    const std::string& NumbersText() const { return numbers_; }

    // The dialog is shown: the stored filter is put into the controls.
    void Show();
    // The operator ticks or unticks the item at the index.
    void SetChecked(std::size_t index, bool checked);
    void SelectEntry(int entry);
    void SetNumbersText(std::string text) { numbers_ = std::move(text); }
    void ClearNumbers() { numbers_.clear(); }
    // OK: false with the error text (caption "Ошибка") when a number line
    // is not a number of 0 or more; else the filter is stored.
    bool Ok(std::string& error);

    // Puts a record type (-1: every type) and an object identifier (-1: no
    // object) into the controls without storing them.
    void SetFilter(int recType, std::int64_t objectId);
    // The controls as a filter (numbers that do not read are left out).
    TStoredEventFilter Current() const;
    std::string FilterText() const { return EventFilterText(Current()); }

private:
    void CheckOnly(int tag);

    std::function<std::string()> readStored_;
    std::function<void(const std::string&)> writeStored_;
    std::vector<TItem> items_;
    bool allTypes_ = true;
    bool muted_ = false;
    int entry_ = 0;
    std::string numbers_;
};

// ---- the view password ----

inline constexpr const char* kViewPasswordFile = "ep.xz0";
inline constexpr const char* kPasswordSaved = "Пароль сохранен";
inline constexpr const char* kPasswordReset = "Пароль сброшен в начальное состояние";

// The view password's file in the database folder. Its first line holds
// "salt:digest" (the salt 16 hex digits, the digest the upper-case MD5 of
// the salt followed by the password); a line of 32 hex digits alone, as
// older installations wrote it, is the unsalted digest. An empty first line
// lets no password through. Without the file the installation's default
// password applies.
// Whether the password file's bytes (its first line is all that counts)
// let the typed password through.
bool ViewPasswordFileAccepts(std::string_view bytes, const std::string& typed);

class TViewPassword {
public:
    TViewPassword(std::string path, std::string defaultPassword)
        : path_(std::move(path)), default_(std::move(defaultPassword))
    {
    }
    bool Check(const std::string& typed) const;
    // Stores a new password (a fresh salt each time); an empty one deletes
    // the file, returning to the default. Raises when the file cannot be
    // written. Returns the message to show.
    std::string Change(const std::string& password, const std::function<std::string()>& makeSalt = {});

    static std::string LineFor(const std::string& salt, const std::string& password);

private:
    std::string path_;
    std::string default_;
};

}  // namespace station::ev
