// The four flat dictionaries that ware cards point into, without their
// windows: base units of measure (UnitDict), ware properties
// (PropsForWares), countries of origin (WareOrigins) and alcohol product
// types (ALCOWARETYPE), all in the trade database. Each class reads its
// rows, checks and writes one row at a time as the grid posts it, and
// reports units, properties and origins to the office as shop events.
//
// Before changing this, know:
//  1. The units and properties follow the user's dictionary rights (bit 1
//     create and edit, bit 3 delete); a refusal by rights is silent.
//  2. A unit's event goes out before its row is written, a property's
//     after; the office relies on neither order, but tests pin them.
//  3. The origins are saved as a whole list in one transaction. A failed
//     save is rolled back and returned, so the window can show it and stay
//     open with the user's list; the events follow only a commit.
//  4. Every typed value reaches SQL as a bound value.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "warehouse/catalog/ware_cat_logic.h"

namespace data {
class TShopEventLog;
class TShopStorage;
}  // namespace data

namespace warehouse {

// The rights of a dictionary, bit n for right n.
using TDictRights = std::bitset<6>;

inline constexpr int kDictCreateRight = 1;
inline constexpr int kDictDeleteRight = 3;

// The navigator of the units and properties windows for these rights.
TNavButtons DictionaryNavigator(const TDictRights& rights);
// The grid and its table accept no edits without the create right.
inline bool DictionaryReadOnly(const TDictRights& rights) { return !rights.test(kDictCreateRight); }

// How a post or a delete ended: done, stopped silently, or refused with a
// message (caption "Ошибка").
struct TDictResult {
    enum TKind { Done, Silent, Refused } Kind = Done;
    std::string Text;
    static TDictResult Ok() { return {}; }
    static TDictResult Quiet() { return {Silent, {}}; }
    static TDictResult Refuse(std::string text) { return {Refused, std::move(text)}; }
    bool IsDone() const { return Kind == Done; }
};

struct TDictContext {
    data::TShopStorage* Storage = nullptr;    // required
    data::TShopEventLog* EventLog = nullptr;  // none: no events
    TDictRights Rights;
    // A warning question with "Да"/"Нет"; absent: "Да".
    std::function<bool(const std::string& question)> Confirm;
};

// ---- units ----

struct TUnitRow {
    std::int32_t Code = 0;
    std::string Name;
    std::string Description;
    bool IsPiece = false;
    bool operator==(const TUnitRow&) const = default;
};

class TUnitsDict {
public:
    explicit TUnitsDict(TDictContext context);

    std::vector<TUnitRow> Load();
    // A new row's code: the next value of GEN_UNITDICT_ID; none without the
    // create right (the insert stops silently).
    std::optional<std::int32_t> NewCode();
    // Posts one row: stored is the row as read, none for a new row.
    TDictResult Post(const TUnitRow& row, const std::optional<TUnitRow>& stored);
    // Deletes a unit: wares and barcodes of it fall back to unit 0.
    TDictResult Delete(std::int32_t code);
    // The question Delete asks for this unit.
    std::string DeleteQuestion(std::int32_t code);

private:
    TDictContext context_;
    data::TShopStorage& storage_;
};

// ---- properties ----

struct TPropRow {
    std::int32_t Code = 0;
    std::string Name;
    bool operator==(const TPropRow&) const = default;
};

class TPropsDict {
public:
    explicit TPropsDict(TDictContext context);

    std::vector<TPropRow> Load();
    std::optional<std::int32_t> NewCode();
    TDictResult Post(const TPropRow& row, const std::optional<TPropRow>& stored);
    TDictResult Delete(std::int32_t code);

    // Pick mode: the choice starts at -1; Pick takes a row's code and name.
    void SetPickMode(bool pick) { pickMode_ = pick; }
    bool PickMode() const { return pickMode_; }
    // True when the window is to close with the choice.
    bool Pick(const TPropRow& row);
    std::int32_t ChosenCode() const { return chosenCode_; }
    const std::string& ChosenName() const { return chosenName_; }

private:
    TDictContext context_;
    data::TShopStorage& storage_;
    bool pickMode_ = false;
    std::int32_t chosenCode_ = -1;
    std::string chosenName_;
};

// ---- countries of origin ----

struct TOriginRow {
    std::int32_t Id = 0;
    std::string Name;
    std::string FullName;
    bool operator==(const TOriginRow&) const = default;
};

class TOriginsDict {
public:
    explicit TOriginsDict(TDictContext context);

    // Reads the stored list (sorted by id) and the last id; unchanged.
    void Load();
    const std::vector<TOriginRow>& Rows() const { return rows_; }
    bool Changed() const { return changed_; }
    // A new row: id = last id + 1.
    TOriginRow& Append();
    // A row's names edited, or a row removed; the list is re-sorted by id.
    void Edit(std::size_t index, const std::string& name, const std::string& fullName);
    void Remove(std::size_t index);

    // "Закрыть": none when the window may close (nothing changed, the user
    // declined, or the list was saved), else the failure to show while the
    // window stays open.
    std::optional<std::string> Close();
    static constexpr const char* kSaveQuestion = "Сохранить изменения?";

private:
    void Sort();

    TDictContext context_;
    data::TShopStorage& storage_;
    std::vector<TOriginRow> rows_;
    std::int32_t lastId_ = 0;
    bool changed_ = false;
};

// ---- alcohol product types ----

struct TAlcoTypeRow {
    std::optional<std::int32_t> Code;  // typed in
    std::string Name;
};

class TAlcoTypesDict {
public:
    explicit TAlcoTypesDict(data::TShopStorage& storage) : storage_(storage) {}

    std::vector<TAlcoTypeRow> Load();
    // storedCode: the code the row was read with, none for a new row.
    TDictResult Post(const TAlcoTypeRow& row, std::optional<std::int32_t> storedCode);
    void Delete(std::int32_t code);

private:
    data::TShopStorage& storage_;
};

}  // namespace warehouse
