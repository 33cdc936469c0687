// The business partners of the warehouse program, without their windows:
// contractors (legal persons with their details) and the three roles
// built on them, manufacturers and providers (pointing to a contractor)
// and clients (standing by themselves). They are desktop tables of the
// station database (Contractors, Manufacturers, Providers, Clients),
// reached through the warehouse database module, which sends a statement
// naming a trade table (Warecomings, Wares, WareCashlessExpenditure,
// ReservingWares) to Firebird instead. One list (TPartnerList) and one card
// (TPartnerCard) serve every kind.
//
// Before changing this, know:
//  1. Every text that comes from the user reaches SQL as a quoted literal
//     built by FormatSQL (a quote in it cannot end the literal); numbers are
//     the program's own.
//  2. A card writes only the columns it holds. A client's card does not
//     show KPP, so its save keeps the stored KPP (and every other column
//     the card does not hold); a manufacturer's or provider's card writes
//     only the role's own columns, never the contractor's details it shows.
//  3. The contractor event carries the note ("Дополнительная информация").
//  4. Each statement stands alone, as the desktop tables have no shared
//     transaction with Firebird; refusals come before any write.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace data {
class TShopEventLog;
class TWarehouseDbm;
}  // namespace data

namespace rtl {
class Variant;
}

namespace warehouse {

enum TPartnerKind : std::int32_t {
    pkManufacturer = 1,
    pkClient = 2,
    pkProvider = 3,
    pkImporter = 4,  // the provider list showing importers only; selection only
    pkContractor = 5,
};

std::string PartnerListCaption(std::int32_t kind);
// The card's caption before its "[Новый]" or "[Редактирование]".
std::string PartnerCardCaption(std::int32_t kind);

struct TPartnerContext {
    data::TWarehouseDbm* Dbm = nullptr;       // required
    data::TShopEventLog* EventLog = nullptr;  // none: no events
    // A warning question with "Да"/"Нет"; absent: "Да".
    std::function<bool(const std::string& question)> Confirm;
};

// A refusal's text (caption "Ошибка"); empty: stopped silently.
struct TPartnerStop {
    std::string Text;
};

// ---- the list ----

struct TPartnerRow {
    std::int32_t Code = 0;
    std::string Name{};  // with "    ИНН: …" and "/КПП: …"
    bool IsImporter = false;
    std::int32_t ContractorId = 0;
    bool IsFuelProvider = false;
    bool IsWareProvider = false;
};

// The list's name: the name, then "    ИНН: " and the INN when there is
// one, then "/КПП: " and the KPP when there is one too (a null is none).
std::string PartnerRowName(const std::string& name, const rtl::Variant& inn, const rtl::Variant& kpp);

class TPartnerList {
public:
    // Kind 4 is the provider list with only importers, the box hidden.
    TPartnerList(TPartnerContext context, std::int32_t kind, bool selectOnly);

    std::int32_t Kind() const { return kind_; }  // 4 reads as 3
    bool SelectOnly() const { return selectOnly_; }
    bool ImportersBoxShown() const { return kind_ == pkProvider && !importersOnlyFixed_; }
    bool ImportersOnly() const { return importersOnly_; }
    void SetImportersOnly(bool only) { importersOnly_ = only || importersOnlyFixed_; }
    void SetSearch(const std::string& text) { search_ = text; }

    // The statement the list runs now.
    std::string SelectSql() const;
    std::string WhereSql() const;
    const std::vector<TPartnerRow>& Reload();
    const std::vector<TPartnerRow>& Rows() const { return rows_; }

    // The card may open for this row (editable list, a code other than 0).
    bool CanOpen(const TPartnerRow& row) const { return !selectOnly_ && row.Code != 0; }
    // The row's contractor for the card: -1 for clients.
    std::int32_t CardContractor(const TPartnerRow& row) const { return kind_ == pkClient ? -1 : row.ContractorId; }

    // Deletes the row from its table after the checks and the question;
    // the row leaves the list when done.
    std::optional<TPartnerStop> Delete(std::size_t index);

private:
    bool Found(const std::string& sql);

    TPartnerContext context_;
    std::int32_t kind_;
    bool selectOnly_;
    bool importersOnlyFixed_ = false;
    bool importersOnly_ = false;
    std::string search_;
    std::vector<TPartnerRow> rows_;
};

// ---- the card ----

struct TPartnerDetail {
    std::string Label;
    std::string Value;
    std::string Field;
    bool operator==(const TPartnerDetail&) const = default;
};
struct TPartnerFlag {
    std::string Label;
    bool Value = false;
    std::string Field;
    bool operator==(const TPartnerFlag&) const = default;
};

class TPartnerCard {
public:
    TPartnerCard(TPartnerContext context, std::int32_t kind);

    // A new item (code -1) of a manufacturer or provider takes the chosen
    // contractor's details; a client or contractor starts empty. An
    // existing item is read by its code (and its contractor).
    void Load(std::int32_t code, std::int32_t contractorId);

    std::int32_t Kind() const { return kind_; }
    std::int32_t Code() const { return code_; }
    std::int32_t ContractorId() const { return contractorId_; }
    bool IsNew() const { return code_ == -1; }
    // "Производитель [Новый]", "Поставщик/Импортер [Редактирование] [Код
    // контрагента - 7]" and the like.
    std::string Caption() const;

    // The name edit (ClientName for clients, else Name) and the full name.
    std::string& Name() { return name_; }
    std::string& FullName() { return fullName_; }
    bool FullNameShown() const { return kind_ != pkClient; }
    // Only a client's and a contractor's own details are theirs to edit.
    bool DetailsEditable() const { return kind_ == pkClient || kind_ == pkContractor; }
    bool NameEditable() const { return DetailsEditable(); }
    bool FlagsShown() const { return kind_ == pkClient || kind_ == pkProvider; }
    std::vector<TPartnerDetail>& Details() { return details_; }
    std::vector<TPartnerFlag>& Flags() { return flags_; }

    // Something to save: a new card, or a value differing from the loaded one.
    bool Changed() const;
    // "Сохранить": none when saved (or nothing to save), else the refusal.
    std::optional<TPartnerStop> Save();

    // The card's value of a column: the name and full name, a detail's
    // text, a flag's "True"/"False"; none when the card does not hold it.
    std::optional<std::string> Value(const std::string& field) const;

private:
    std::vector<std::string> OwnColumns() const;
    std::string Literal(const std::string& field) const;
    void LogEvent(bool isNew);

    TPartnerContext context_;
    data::TWarehouseDbm& dbm_;
    std::int32_t kind_;
    std::int32_t code_ = -1;
    std::int32_t contractorId_ = -1;
    std::string name_, fullName_;
    std::vector<TPartnerDetail> details_;
    std::vector<TPartnerFlag> flags_;
    // As loaded, for Changed().
    std::string loadedName_, loadedFullName_;
    std::vector<TPartnerDetail> loadedDetails_;
    std::vector<TPartnerFlag> loadedFlags_;
};

}  // namespace warehouse
