/*
 * Builds and runs the SQL behind one list and one card that serve the partner kinds, choosing
 * tables, columns and refusal checks by the kind number. The list composes a select with its
 * filters, reads rows by column position and deletes one after looking for documents or wares that
 * use it. The card is loaded first, edited through its name, details and flags, then saved; the
 * copy kept from loading decides whether a save has anything to do. The column tables near the top
 * drive both what the card reads and shows and, for the kinds that own those columns, what it
 * writes, so a change there reaches the SQL as well. Deletions and saves are reported to the event
 * log, if one is set, after their statements have run.
 */
#include "warehouse/catalog/contractors.h"

#include <algorithm>

#include "data/db/db_adapter.h"
#include "data/db/db_result_set.h"
#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/modules/warehouse_dbm.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/catalog_values_p.h"

namespace warehouse {
namespace {

using rtl::Variant;
using namespace catalog_values;

// Item kinds of the "item deleted" event.
constexpr std::int32_t kDeletedProvider = 3;
constexpr std::int32_t kDeletedContractor = 17;
constexpr std::int32_t kDeletedManufacturer = 18;

// Field is the database column, used for reading, for lookup and in the written SQL; Label is only
// the text shown beside it.
struct TPartnerColumn {
    const char* Field;
    const char* Label;
};

// The detail rows of a contractor's details, in the card's order.
const std::vector<TPartnerColumn> kContractorDetails{
    {"Phones", "Телефоны"},
    {"Address", "Адрес"},
    {"OKONH", "ОКОНХ"},
    {"OKPO", "ОКПО"},
    {"KPP", "КПП"},
    {"INN", "ИНН"},
    {"CorrBank", "Корреспондентский банк"},
    {"CorrAccount", "Корреспондентский счет"},
    {"Bank", "Банк"},
    {"BankAccount", "Банковский счет"},
    {"Note", "Дополнительная информация"},
};
// Unlike the contractor's list, this one has neither KPP nor Note. Both loading and OwnColumns()
// walk it, so a field added here is read from Clients and also written there, and must exist as a
// column of that table.
const std::vector<TPartnerColumn> kClientDetails{
    {"Phones", "Телефоны"},
    {"Address", "Адрес"},
    {"OKONH", "ОКОНХ"},
    {"OKPO", "ОКПО"},
    {"INN", "ИНН"},
    {"CorrBank", "Корреспондентский банк"},
    {"CorrAccount", "Корреспондентский счет"},
    {"Bank", "Банк"},
    {"BankAccount", "Банковский счет"},
};
const std::vector<TPartnerColumn> kClientFlags{{"IsOurFirm", "Собственная организация"}};
// These fields are also the columns OwnColumns() returns for a provider, so each is written on
// every insert and update of one.
const std::vector<TPartnerColumn> kProviderFlags{
    {"IsFuelProvider", "Поставщик топлива"},
    {"IsWareProvider", "Поставщик товаров"},
    {"IsImporter", "Является импортером"},
};

struct TPartnerTable {
    const char* Table;
    const char* Key;
};
// The table and key column the card reads and writes. A manufacturer's key is its contractor's id,
// as the role has no number of its own. An unlisted kind, pkImporter included, falls to Providers.
TPartnerTable PartnerTable(std::int32_t kind)
{
    switch (kind) {
    case pkManufacturer:
        return {"Manufacturers", "ContractorId"};
    case pkClient:
        return {"Clients", "ClientCode"};
    case pkContractor:
        return {"Contractors", "ID"};
    default:
        return {"Providers", "ProviderCode"};
    }
}

// The result already carries its surrounding quotes, so callers join it into a statement without
// adding any.
std::string PartnerLiteral(const std::string& text) { return data::FormatSQL("'%s'", {text}); }

// The first row of a select, none when it has no row.
struct TPartnerFirstRow {
    std::unique_ptr<data::TDBResultSet> Rows;
    bool Found() const { return Rows && Rows->GetRowCount() > 0; }
    bool Has(const std::string& field) const { return Found() && Rows->HasField(field); }
    // A missing row and a missing column both read as Null, so Load() can ask for every field
    // without checking first.
    Variant Get(const std::string& field) const
    {
        return Has(field) ? Rows->GetRowFieldByIndexOrName(0, Variant(field)) : Variant::Null();
    }
};

}  // namespace

// An importer list shares the provider's caption; an unknown kind gives an empty text.
std::string PartnerListCaption(std::int32_t kind)
{
    switch (kind) {
    case pkManufacturer:
        return "Производители";
    case pkClient:
        return "Клиенты";
    case pkProvider:
    case pkImporter:
        return "Поставщики/Импортеры";
    case pkContractor:
        return "Контрагенты";
    default:
        return {};
    }
}

// The trailing space separates the word from the bracket that Caption() appends. pkImporter has no
// case here and gets an empty text, as it is a kind for selection and not for cards.
std::string PartnerCardCaption(std::int32_t kind)
{
    switch (kind) {
    case pkManufacturer:
        return "Производитель ";
    case pkClient:
        return "Клиент ";
    case pkProvider:
        return "Поставщик/Импортер ";
    case pkContractor:
        return "Контрагент ";
    default:
        return {};
    }
}

// The KPP test is nested in the INN test, so a KPP without an INN is not shown. Name "A" with INN
// 123 and KPP 45 gives "A    ИНН: 123/КПП: 45"; with the INN null it gives just "A".
std::string PartnerRowName(const std::string& name, const Variant& inn, const Variant& kpp)
{
    std::string text = name;
    if (!inn.IsNull() && !inn.IsEmpty()) {
        text += "    ИНН: " + rtl::VarToStr(inn);
        if (!kpp.IsNull() && !kpp.IsEmpty())
            text += "/КПП: " + rtl::VarToStr(kpp);
    }
    return text;
}

// ---- the list ----

TPartnerList::TPartnerList(TPartnerContext context, std::int32_t kind, bool selectOnly)
    : context_(std::move(context)), kind_(kind == pkImporter ? pkProvider : kind), selectOnly_(selectOnly)
{
    // The parameter is tested and not kind_, which already holds pkProvider by now. The fixed mark
    // keeps the filter on even when SetImportersOnly(false) is called later.
    if (kind == pkImporter)
        importersOnlyFixed_ = importersOnly_ = true;
}

// Each branch must return eight columns in the same positions, because Reload() reads them by
// number: code, name, the INN and KPP pair, importer flag, contractor, ware flag, fuel flag. Kinds
// without a flag supply a constant false to hold its place.
std::string TPartnerList::SelectSql() const
{
    std::string sql;
    switch (kind_) {
    case pkManufacturer:
        // This branch puts KPP before INN, the reverse of the other three; Reload() swaps them
        // back, so the two places must change together. The inner join leaves out a manufacturer
        // whose contractor row does not exist.
        sql = "SELECT m.ContractorId as Code, c.Name as Name, c.KPP, c.INN, false as IsImporter, m.ContractorId as "
              "ContractorId, false as IsWareProvider, false as IsFuelProvider FROM Manufacturers m INNER JOIN "
              "Contractors c ON (c.Id = m.ContractorID)";
        break;
    case pkClient:
        // Clients point to no contractor, so a constant -1 fills that column, the same value
        // CardContractor() gives for them.
        sql = "SELECT c.ClientCode as code, c.ClientName as Name, c.INN, c.KPP, false as IsImporter, CAST(-1 as "
              "INTEGER) as ContractorId, false as IsWareProvider, false as IsFuelProvider FROM Clients c";
        break;
    case pkProvider:
        sql = "SELECT p.ProviderCode as Code, c.Name as Name, c.INN, c.KPP, p.IsImporter as IsImporter, "
              "p.ContractorId, p.IsWareProvider, p.IsFuelProvider FROM Providers p INNER JOIN Contractors c ON (c.Id "
              "= p.ContractorID)";
        break;
    default:
        sql = "SELECT c.id as Code, c.Name, c.INN, c.KPP, false as IsImporter, c.id as ContractorID, false as "
              "IsWareProvider, false as IsFuelProvider FROM Contractors c";
        break;
    }
    const std::string where = WhereSql();
    return where.empty() ? sql : sql + " WHERE " + where;
}

// Returns the condition without the word WHERE, or an empty text when nothing filters the list, in
// which case SelectSql() adds no WHERE.
std::string TPartnerList::WhereSql() const
{
    std::string where;
    if (!search_.empty()) {
        // The typed text is raised to upper case to match the upper() around the name columns, and
        // the percent signs find it anywhere in the value: "abc" becomes '%ABC%'. The brackets
        // around the alternatives below keep them together when the importer condition is joined
        // on with AND.
        const std::string p = PartnerLiteral("%" + rtl::text::Upper(search_) + "%");
        if (kind_ == pkClient)
            where = " (c.INN like " + p + " OR upper(c.ClientName) like " + p + ")";
        else
            where = " (c.INN like " + p + " OR upper(c.Name) like " + p + " OR upper(c.FullName) like " + p + ")";
    }
    if (kind_ == pkProvider && importersOnly_) {
        // AND binds before OR: the undefined provider 0 stays listed
        // whatever the search.
        const std::string only = " p.isImporter = True OR p.ProviderCode = 0";
        where = where.empty() ? only : where + " AND" + only;
    }
    return where;
}

// Refills the list from the database with the current search and importer filter; changing those
// has no effect on the rows until this runs. The returned reference is to the list's own rows, so
// a later Reload() or Delete() changes what it shows.
const std::vector<TPartnerRow>& TPartnerList::Reload()
{
    rows_.clear();
    const auto rs = context_.Dbm->OpenRecordSet(SelectSql());
    const std::int32_t count = rs->GetRowCount();
    for (std::int32_t i = 0; i < count; ++i) {
        auto at = [&](std::int32_t column) { return rs->GetRowFieldByIndexOrName(i, Variant(column)); };
        TPartnerRow row;
        row.Code = Int(at(0));
        // The first four columns are the code, the name and the INN and KPP
        // in the kind's order.
        const bool innFirst = kind_ == pkClient || kind_ == pkProvider || kind_ == pkContractor;
        // For a manufacturer column 2 is the KPP and column 3 the INN, so the two are passed the
        // other way round. The importer kind needs no test, since the constructor turned it into
        // pkProvider.
        row.Name = PartnerRowName(Text(at(1)), innFirst ? at(2) : at(3), innFirst ? at(3) : at(2));
        row.IsImporter = Flag(at(4));
        row.ContractorId = Int(at(5));
        row.IsWareProvider = Flag(at(6));
        row.IsFuelProvider = Flag(at(7));
        rows_.push_back(std::move(row));
    }
    return rows_;
}

bool TPartnerList::Found(const std::string& sql) { return context_.Dbm->OpenRecordSet(sql)->GetRowCount() > 0; }

// Each kind goes through the same order: look for uses, ask the user, delete. A row in use is thus
// refused with its reason before any question appears, and a declined question returns an empty
// stop, which shows no message. An index outside the list throws from at().
std::optional<TPartnerStop> TPartnerList::Delete(std::size_t index)
{
    const TPartnerRow row = rows_.at(index);
    const std::string code = std::to_string(row.Code);
    auto ask = [this](const std::string& question) { return !context_.Confirm || context_.Confirm(question); };
    data::TWarehouseDbm& dbm = *context_.Dbm;
    // Code 0 is the undefined entry, which the provider list keeps visible; it is refused here
    // before any query runs.
    if (row.Code == 0)
        return TPartnerStop{"Действие невозможно."};
    std::int32_t deletedKind = 0;
    switch (kind_) {
    case pkProvider:
        if (Found("SELECT * FROM Warecomings wc WHERE wc.Providercode = " + code))
            return TPartnerStop{"Нельзя удалить этого поставщика/импортера (есть приходные документы)"};
        // A provider can also be named by wares as their importer, with no incoming document of
        // its own, so both uses are checked.
        if (Found("SELECT * FROM Wares w WHERE w.AlcoImporterCode = " + code))
            return TPartnerStop{"Нельзя удалить этого поставщика/импортера.\n\rТ.к. он используется в качестве "
                                "импортера у товаров."};
        if (!ask("Вы действительно хотите удалить поставщика/Импортера?"))
            return TPartnerStop{};
        dbm.ExecSQL("DELETE FROM Providers WHERE ProviderCode = " + code);
        deletedKind = kDeletedProvider;
        break;
    case pkClient:
        if (Found("SELECT * FROM WareCashlessExpenditure wc WHERE wc.ClientCode = " + code))
            return TPartnerStop{"Нельзя удалить этого клиента (есть расходные документы)"};
        if (Found("SELECT * FROM ReservingWares WHERE ClientCode = " + code))
            return TPartnerStop{"Нельзя удалить этого клиента (на его имя зарезервированы товары)"};
        if (!ask("Вы действительно хотите удалить клиента?"))
            return TPartnerStop{};
        dbm.ExecSQL("DELETE FROM Clients WHERE ClientCode = " + code);
        break;
    case pkManufacturer:
        // Wares hold the manufacturer's code, which is the contractor's id, so the row's code
        // serves both this check and the delete below.
        if (Found("SELECT * FROM Wares WHERE ManufacturerCode = " + code))
            return TPartnerStop{"Нельзя удалить этого производителя, т.к. он используется."};
        if (!ask("Вы действительно хотите удалить производителя?"))
            return TPartnerStop{};
        dbm.ExecSQL("DELETE FROM Manufacturers WHERE ContractorId = " + code);
        deletedKind = kDeletedManufacturer;
        break;
    default: {
        const std::string contractor = std::to_string(row.ContractorId);
        // A contractor is held by its roles: one provider row and one manufacturer row give 1 + 1
        // = 2, and any sum above 0 refuses the delete. Clients are not counted because they do not
        // refer to contractors. For this kind the row's ContractorId and Code are the same id.
        const std::int32_t uses =
            dbm.SelectInt("SELECT count(ProviderCode) FROM Providers WHERE ContractorID = " + contractor) +
            dbm.SelectInt("SELECT count(ContractorID) FROM Manufacturers WHERE ContractorID = " + contractor);
        if (uses > 0)
            return TPartnerStop{"Нельзя удалить этого контрагента, т.к. он используется."};
        if (!ask("Вы действительно хотите удалить контрагента?"))
            return TPartnerStop{};
        dbm.ExecSQL("DELETE FROM Contractors WHERE ID = " + code);
        deletedKind = kDeletedContractor;
        break;
    }
    }
    // deletedKind stays 0 for a client, so deleting one sends no event.
    if (deletedKind && context_.EventLog)
        context_.EventLog->LogItemDeleted(deletedKind, row.Code);
    // Reached only after the delete statement returned, so a failed one leaves the row listed. The
    // rows after it move up by one: with row 2 removed, the former row 3 is now row 2, and indexes
    // kept by a caller must be renewed.
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
    return std::nullopt;
}

// ---- the card ----

TPartnerCard::TPartnerCard(TPartnerContext context, std::int32_t kind)
    : context_(std::move(context)), dbm_(*context_.Dbm), kind_(kind)
{
}

// Resets every edited value first, so the same card object can be loaded again for another item.
// Call it before editing or saving; it also sets the copies that Changed() compares with.
void TPartnerCard::Load(std::int32_t code, std::int32_t contractorId)
{
    code_ = code;
    contractorId_ = contractorId;
    name_.clear();
    fullName_.clear();
    details_.clear();
    flags_.clear();
    const TPartnerTable t = PartnerTable(kind_);
    TPartnerFirstRow head;
    TPartnerFirstRow contractor;
    // The two roles that show another table's data: their flags come from their own row and their
    // name and details from the contractor's.
    const bool role = kind_ == pkManufacturer || kind_ == pkProvider;
    if (code != -1)
        head.Rows = dbm_.OpenRecordSet("SELECT * FROM " + std::string(t.Table) + " WHERE " + t.Key + " = " +
                                       std::to_string(code));
    // Without a chosen contractor nothing is read, and the name and details come from Null values.
    if (role && contractorId != -1)
        contractor.Rows = dbm_.OpenRecordSet("SELECT * FROM Contractors WHERE ID = " + std::to_string(contractorId));
    // A contractor's own row is its head; the roles read their names and
    // details from their contractor.
    const TPartnerFirstRow& source = kind_ == pkClient || kind_ == pkContractor ? head : contractor;
    name_ = Text(source.Get(kind_ == pkClient ? "ClientName" : "Name"));
    fullName_ = Text(source.Get("FullName"));
    const auto& detailColumns = kind_ == pkClient ? kClientDetails : kContractorDetails;
    for (const TPartnerColumn& c : detailColumns)
        details_.push_back({c.Label, Text(source.Get(c.Field)), c.Field});
    if (kind_ == pkClient)
        for (const TPartnerColumn& c : kClientFlags)
            flags_.push_back({c.Label, Flag(head.Get(c.Field)), c.Field});
    if (kind_ == pkProvider)
        // A new provider starts with every flag cleared.
        for (const TPartnerColumn& c : kProviderFlags)
            flags_.push_back({c.Label, Flag(head.Get(c.Field)), c.Field});
    // Taken last, once all the values are filled in, so a freshly loaded existing item counts as
    // unchanged.
    loadedName_ = name_;
    loadedFullName_ = fullName_;
    loadedDetails_ = details_;
    loadedFlags_ = flags_;
}

std::string TPartnerCard::Caption() const
{
    std::string caption = PartnerCardCaption(kind_);
    if (IsNew())
        return caption + "[Новый]";
    caption += "[Редактирование]";
    // Only the kinds that point to a contractor show its code, and only when editing: a provider
    // of contractor 7 reads "Поставщик/Импортер [Редактирование] [Код контрагента - 7]".
    if (kind_ == pkManufacturer || kind_ == pkProvider)
        caption += " [Код контрагента - " + std::to_string(contractorId_) + "]";
    return caption;
}

// A new card counts as changed even when nothing was typed, so its Save() goes on to the checks
// and the insert.
bool TPartnerCard::Changed() const
{
    return IsNew() || name_ != loadedName_ || fullName_ != loadedFullName_ || details_ != loadedDetails_ ||
           flags_ != loadedFlags_;
}

// Field names match in any letter case. None means the card has no such field, while an empty text
// means it has one that is blank; for a client "FullName" gives none.
std::optional<std::string> TPartnerCard::Value(const std::string& field) const
{
    const std::string f = rtl::text::Upper(field);
    if (f == (kind_ == pkClient ? "CLIENTNAME" : "NAME"))
        return name_;
    if (kind_ != pkClient && f == "FULLNAME")
        return fullName_;
    for (const auto& d : details_)
        if (rtl::text::Upper(d.Field) == f)
            return d.Value;
    for (const auto& fl : flags_)
        if (rtl::text::Upper(fl.Field) == f)
            return std::string(fl.Value ? "True" : "False");
    return std::nullopt;
}

// The columns Save() writes besides the key and the contractor link. A manufacturer has none, as
// its row is only the link; a provider has only its flags, so the contractor details it displays
// stay out of its statements.
std::vector<std::string> TPartnerCard::OwnColumns() const
{
    std::vector<std::string> columns;
    switch (kind_) {
    case pkManufacturer:
        break;
    case pkProvider:
        for (const TPartnerColumn& c : kProviderFlags)
            columns.push_back(c.Field);
        break;
    case pkClient:
        columns.push_back("ClientName");
        for (const TPartnerColumn& c : kClientDetails)
            columns.push_back(c.Field);
        for (const TPartnerColumn& c : kClientFlags)
            columns.push_back(c.Field);
        break;
    default:
        columns.push_back("Name");
        columns.push_back("FullName");
        for (const TPartnerColumn& c : kContractorDetails)
            columns.push_back(c.Field);
        break;
    }
    return columns;
}

// Flags are looked up first so that they go into the SQL as bare True or False; through Value()
// they would come out as the quoted text 'True'. The match here is exact in letter case, which
// holds because the names come from the same column tables that filled the flags.
std::string TPartnerCard::Literal(const std::string& field) const
{
    for (const auto& fl : flags_)
        if (fl.Field == field)
            return fl.Value ? "True" : "False";
    return PartnerLiteral(Value(field).value_or(std::string()));
}

std::optional<TPartnerStop> TPartnerCard::Save()
{
    // Returns the same empty result as a successful save, without running a statement or sending
    // an event.
    if (!Changed())
        return std::nullopt;
    // Kept before code_ receives its number below: from then on IsNew() is false, and LogEvent()
    // could no longer tell an added item from an edited one.
    const bool isNew = IsNew();
    // Duplicates are looked for only when a contractor is added, not when one is edited. An empty
    // INN or name skips its check, so several contractors may have no INN.
    if (kind_ == pkContractor && isNew) {
        const std::optional<std::string> inn = Value("INN");
        if (inn && !inn->empty() &&
            dbm_.SelectInt("SELECT Count(*) FROM Contractors WHERE INN = " + PartnerLiteral(*inn)) > 0)
            return TPartnerStop{"Невозможно создать контрагента, т.к. контрагент с таким ИНН уже существует."};
        if (!name_.empty() && dbm_.SelectInt("SELECT Count(*) FROM Contractors WHERE Name = " + PartnerLiteral(name_)) > 0)
            return TPartnerStop{"Невозможно создать контрагента, т.к. контрагент с таким именем уже существует."};
    }
    if (kind_ == pkClient && Value("IsOurFirm") == std::optional<std::string>("True")) {
        // The client's own row is left out, so saving again the client that already holds the flag
        // is not refused. A new card still has code -1 here, so it is compared with the stored
        // clients.
        if (dbm_.SelectInt("SELECT Count(*) FROM Clients WHERE ClientCode <> " + std::to_string(code_) +
                           " AND IsOurFirm = true") > 0)
            return TPartnerStop{"Невозможно сохранить клиента. Т.к. флаг \"собственная организация\" уже установлен "
                                "у другого клиента."};
    }
    const TPartnerTable t = PartnerTable(kind_);
    const std::vector<std::string> columns = OwnColumns();
    if (kind_ == pkManufacturer) {
        // A manufacturer's code is its contractor's id.
        code_ = contractorId_;
        // Deleting before inserting leaves one row for this contractor whether or not it was a
        // manufacturer already, so new and existing cards take the same path.
        dbm_.ExecSQL("DELETE FROM Manufacturers WHERE ContractorID = " + std::to_string(contractorId_));
        dbm_.ExecSQL("INSERT INTO Manufacturers (ContractorId) VALUES (" + std::to_string(contractorId_) + ")");
    } else if (isNew) {
        rtl::Variant max;
        dbm_.SelectValue("SELECT MAX(" + std::string(t.Key) + ") FROM " + t.Table, max);
        // The new code is one above the highest stored: with 41 as the maximum, the item gets 42.
        // It is kept in code_, so a second Save() on this card updates row 42 and does not insert
        // another.
        code_ = Int(max) + 1;
        std::string names = t.Key;
        std::string values = std::to_string(code_);
        if (kind_ == pkProvider) {
            // The station's own programs name a provider by ProviderName.
            names += ", ContractorID, ProviderName";
            values += ", " + std::to_string(contractorId_) + ", " + PartnerLiteral(name_);
        }
        // Names and values grow in the same loop so that their positions agree. A provider 42 of
        // contractor 7 starts as "ProviderCode, ContractorID, ProviderName" with "42, 7, '...'",
        // and its three flags follow.
        for (const std::string& c : columns) {
            names += ", " + c;
            values += ", " + Literal(c);
        }
        dbm_.ExecSQL("INSERT INTO " + std::string(t.Table) + " (" + names + ") VALUES (" + values + ")");
    } else {
        std::string set;
        if (kind_ == pkProvider)
            set = "ContractorID = " + std::to_string(contractorId_);
        // The comma is left out only before the first assignment. For a provider the text already
        // starts with the contractor link, giving "ContractorID = 7, IsFuelProvider = True, ...";
        // for the others the first column opens it.
        for (const std::string& c : columns)
            set += (set.empty() ? "" : ", ") + c + " = " + Literal(c);
        dbm_.ExecSQL("UPDATE " + std::string(t.Table) + " SET " + set + " WHERE " + t.Key + " = " +
                     std::to_string(code_));
    }
    // Sent after the write, so a statement that throws leaves no event.
    LogEvent(isNew);
    // The saved values become the new base for Changed(), so saving again without an edit does
    // nothing.
    loadedName_ = name_;
    loadedFullName_ = fullName_;
    loadedDetails_ = details_;
    loadedFlags_ = flags_;
    return std::nullopt;
}

// Takes isNew from the caller because the card already has its code by now. A client's save falls
// to the default and sends nothing.
void TPartnerCard::LogEvent(bool isNew)
{
    if (!context_.EventLog)
        return;
    // A field the card does not hold goes into the record as an empty text.
    auto value = [this](const char* field) { return Value(field).value_or(std::string()); };
    auto flag = [this](const char* field) { return Value(field) == std::optional<std::string>("True"); };
    switch (kind_) {
    case pkManufacturer: {
        data::TManufacturerChangeRec rec;
        rec.ia = isNew;
        rec.cid = contractorId_;
        context_.EventLog->LogManufacturerChange(rec);
        break;
    }
    case pkProvider: {
        data::TProviderChangeRec rec;
        rec.add = isNew;
        rec.pcd = code_;
        rec.pnm = name_;
        rec.isfp = flag("IsFuelProvider");
        rec.iswp = flag("IsWareProvider");
        rec.cid = contractorId_;
        rec.isi = flag("IsImporter");
        context_.EventLog->LogProviderChange(rec);
        break;
    }
    case pkContractor: {
        // Carries the contractor's whole card and not just the edited fields, so a detail added to
        // the column table needs its own line here to reach the event.
        data::TContractorChangedRec rec;
        rec.ia = isNew;
        rec.id = code_;
        rec.n = name_;
        rec.fn = fullName_;
        rec.ba = value("BankAccount");
        rec.b = value("Bank");
        rec.ca = value("CorrAccount");
        rec.cb = value("CorrBank");
        rec.inn = value("INN");
        rec.kpp = value("KPP");
        rec.okpo = value("OKPO");
        rec.okonh = value("OKONH");
        rec.ass = value("Address");
        rec.pns = value("Phones");
        rec.ns = value("Note");
        context_.EventLog->LogContractorChange(rec);
        break;
    }
    default:
        break;
    }
}

}  // namespace warehouse
