#include "warehouse/stock/scales/dct_module.h"

#include <cctype>

#include "core/base/convert/utils_text.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {
namespace {

bool DctIsNull(const rtl::Variant& v) { return v.IsEmpty() || v.IsNull(); }

// A whole decimal number of digits only (an optional sign first).
bool DctParseInt(const std::string& text, std::int64_t& value)
{
    if (text.empty() || text.size() > 18)
        return false;
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size())
        return false;
    std::int64_t v = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(text[k])))
            return false;
        v = v * 10 + (text[k] - '0');
    }
    value = text[0] == '-' ? -v : v;
    return true;
}

std::string DctText(const rtl::Variant& v) { return DctIsNull(v) ? std::string() : rtl::VarToStr(v); }

}  // namespace

// ---- lookups ----

bool TDctStoreLookup::FindBarcode(const std::string& barcode, std::int32_t& wareCode, double& multiplier)
{
    const db::TDeskRows rows = db_.Query("SELECT warecode, multiplier FROM barCodes WHERE barcode = ?", {barcode});
    if (rows.Rows.empty() || DctIsNull(rows.Rows[0][0]))
        return false;
    wareCode = rtl::VarToInt(rows.Rows[0][0]);
    multiplier = DctIsNull(rows.Rows[0][1]) ? 1.0 : rtl::VarToDouble(rows.Rows[0][1]);
    return true;
}

bool TDctStoreLookup::WareExists(std::int32_t wareCode)
{
    return !db_.Query("SELECT code FROM Wares WHERE code = ?", {wareCode}).Rows.empty();
}

bool GetBarcodeAndWareCodeFromBarcodePtr(const std::string& text, std::string& barcode, std::int32_t& wareCode)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    barcode = rtl::text::Trim(text.substr(0, colon));
    std::int64_t code = -1;
    const std::string rest = rtl::text::Trim(text.substr(colon + 1));
    wareCode = DctParseInt(rest, code) && code >= INT32_MIN && code <= INT32_MAX ? static_cast<std::int32_t>(code) : -1;
    return true;
}

// ---- collectors ----

bool TDctCollector::GetWareData(const std::string& text, std::int32_t& wareCode, double& factor)
{
    std::int64_t prefix = -1;
    if (text.size() >= 3 && !DctParseInt(text.substr(0, 2), prefix))
        prefix = -1;
    if (text.size() < 3)
        prefix = -1;
    if (lookup_.FindBarcode(text, wareCode, factor))
        return true;
    if (text.size() == 13 && core::utils::IsValidEAN8or13Code(text) && prefix >= 20 && prefix <= 29) {
        std::int64_t code = 0;
        std::int64_t grams = 0;
        if (DctParseInt(text.substr(2, 5), code) && DctParseInt(text.substr(7, 5), grams) &&
            lookup_.WareExists(static_cast<std::int32_t>(code))) {
            wareCode = static_cast<std::int32_t>(code);
            const double weight = static_cast<double>(grams) / 1000.0;
            factor = weight < 0.001 ? 1.0 : weight;
            return true;
        }
    }
    unrecognised_.insert(text);
    return false;
}

void TDctDataCollector::EnumerationProc(const std::string& text, double quantity)
{
    std::int32_t code = -1;
    double factor = 1;
    std::string barcode;
    bool found = false;
    if (GetBarcodeAndWareCodeFromBarcodePtr(text, barcode, code) && code != -1 && lookup_.WareExists(code))
        found = true;
    else
        found = GetWareData(text, code, factor);
    if (!found)
        return;
    data_[code] += quantity * factor;
}

void TDctDataCollectorEx::EnumerationProc(const std::string& text, double quantity, double sum)
{
    std::int32_t code = -1;
    double factor = 1;
    if (!GetWareData(text, code, factor))
        return;
    TDctQtySum& row = data_[code];
    row.quantity += quantity * factor;
    row.sum += sum;
}

// ---- the terminals table ----

std::vector<TDctTerm> TDctTermsTable::Read(std::int32_t wsid, bool activeOnly)
{
    const std::string sql = std::string("SELECT dctid, dctdll, dctname, dctactive, dctdescription, wsid FROM dctterms "
                                        "WHERE ") +
                            (activeOnly ? "dctactive = 1 AND " : "") + "wsid = ? ORDER BY dctid";
    const db::TDeskRows rows = db_.Query(sql, {wsid});
    std::vector<TDctTerm> terms;
    for (const auto& r : rows.Rows) {
        TDctTerm t;
        t.id = rtl::VarToInt(r[0]);
        t.dll = DctText(r[1]);
        t.name = DctText(r[2]);
        t.active = !DctIsNull(r[3]) && rtl::VarToBool(r[3]);
        t.description = DctText(r[4]);
        t.wsid = rtl::VarToInt(r[5]);
        terms.push_back(std::move(t));
    }
    return terms;
}

std::string TDctTermsTable::NameOf(std::int32_t id)
{
    const db::TDeskRows rows = db_.Query("SELECT dctname FROM dctterms WHERE dctid = ?", {id});
    return rows.Rows.empty() ? std::string() : DctText(rows.Rows[0][0]);
}

std::int32_t TDctTermsTable::NewId()
{
    const db::TDeskRows rows = db_.Query("SELECT MAX(dctid) FROM dctterms");
    if (rows.Rows.empty() || DctIsNull(rows.Rows[0][0]))
        return 1;
    return rtl::VarToInt(rows.Rows[0][0]) + 1;
}

bool TDctTermsTable::NameTaken(const std::string& name, std::int32_t exceptId)
{
    const db::TDeskRows rows = db_.Query("SELECT dctid, dctname FROM dctterms");
    const std::string wanted = rtl::text::Upper(name);
    for (const auto& r : rows.Rows)
        if (rtl::VarToInt(r[0]) != exceptId && rtl::text::Upper(DctText(r[1])) == wanted)
            return true;
    return false;
}

void TDctTermsTable::InTransaction(const std::function<void()>& body)
{
    db_.StartTransaction();
    try {
        body();
        db_.CommitTransaction();
    } catch (...) {
        db_.RollbackTransaction();
        throw;
    }
}

void TDctTermsTable::Insert(const TDctTerm& term)
{
    InTransaction([&] {
        db_.Exec("INSERT INTO dctterms (dctid, dctdll, dctname, dctdescription, wsid) VALUES (?, ?, ?, ?, ?)",
                 {term.id, term.dll, term.name, term.description, term.wsid});
    });
}

void TDctTermsTable::Update(const TDctTerm& term)
{
    InTransaction([&] {
        db_.Exec("UPDATE dctterms SET dctname = ?, dctdll = ?, dctdescription = ? WHERE dctid = ?",
                 {term.name, term.dll, term.description, term.id});
    });
}

void TDctTermsTable::Remove(std::int32_t id)
{
    InTransaction([&] { db_.Exec("DELETE FROM dctterms WHERE dctid = ?", {id}); });
}

void TDctTermsTable::SaveActive(const std::vector<std::pair<std::int32_t, bool>>& flags)
{
    InTransaction([&] {
        for (const auto& f : flags)
            db_.Exec("UPDATE dctterms SET dctactive = ? WHERE dctid = ?", {f.second ? 1 : 0, f.first});
    });
}

// ---- the module ----

TDctModule& TDctModule::Instance()
{
    static TDctModule module;
    return module;
}

void TDctModule::SetEnvironment(TDctEnvironment environment) { env_ = std::move(environment); }

void TDctModule::Reset()
{
    terminals_.clear();
    libraries_.reset();
}

void TDctModule::CheckInitDct()
{
    const std::string dataFolder = env_.dataFolder ? env_.dataFolder() : std::string();
    if (!libraries_)
        libraries_ = std::make_unique<TDctLibraryManager>(env_.driversFolder ? env_.driversFolder() : std::string(),
                                                          env_.log);
    terminals_.clear();
    data::TShopStorageAdapter* db = env_.db ? env_.db() : nullptr;
    if (!db)
        return;
    TDctTermsTable table(*db);
    for (const TDctTerm& term : table.Read(env_.wsid ? env_.wsid() : 0, true)) {
        TDctDriverLibrary* library = libraries_->LoadLibraryByName(term.dll);
        if (!library)
            continue;
        try {
            terminals_.push_back(library->CreateDriver(term.id, dataFolder));
        } catch (const std::exception& e) {
            core::ShowError(std::string("Ошибка при инициализации терминала сбора данных: ") + e.what(), "Ошибка");
        }
    }
}

TDctDriver& TDctModule::SelectDct()
{
    if (terminals_.empty())
        throw rtl::EAbort();
    if (terminals_.size() == 1)
        return *terminals_.front();
    std::vector<std::string> names;
    data::TShopStorageAdapter* db = env_.db ? env_.db() : nullptr;
    for (const auto& t : terminals_)
        names.push_back(db ? TDctTermsTable(*db).NameOf(t->Id()) : std::to_string(t->Id()));
    std::size_t selected = 0;
    if (env_.lastUse) {
        // A stored position beyond the list (a terminal gone since) selects
        // the first line, so the dialog always confirms a terminal.
        const std::optional<std::int32_t> last = env_.lastUse();
        if (last && *last >= 0 && static_cast<std::size_t>(*last) < names.size())
            selected = static_cast<std::size_t>(*last);
    }
    const std::optional<std::size_t> chosen = env_.choose ? env_.choose(names, selected) : std::nullopt;
    if (!chosen || *chosen >= terminals_.size())
        throw rtl::EAbort();
    if (env_.setLastUse)
        env_.setLastUse(static_cast<std::int32_t>(*chosen));
    return *terminals_[*chosen];
}

std::map<std::int32_t, double> TDctModule::ReadDctData(std::vector<std::string>& unrecognised, TDctDriver*& terminal)
{
    TDctDriver& dct = SelectDct();
    terminal = &dct;
    data::TShopStorageAdapter* db = env_.db ? env_.db() : nullptr;
    if (!db)
        throw rtl::Exception("Нет базы данных для чтения данных ТСД");
    TDctStoreLookup lookup(*db);
    TDctDataCollector collector(lookup);
    dct.EnumData(false, [&collector](const std::string& text, double qty) { collector.EnumerationProc(text, qty); });
    unrecognised.assign(collector.Unrecognised().begin(), collector.Unrecognised().end());
    return collector.TakeData();
}

std::map<std::int32_t, TDctQtySum> TDctModule::ReadDctDataEx(std::vector<std::string>& unrecognised,
                                                             TDctDriver*& terminal)
{
    TDctDriver& dct = SelectDct();
    terminal = &dct;
    data::TShopStorageAdapter* db = env_.db ? env_.db() : nullptr;
    if (!db)
        throw rtl::Exception("Нет базы данных для чтения данных ТСД");
    TDctStoreLookup lookup(*db);
    TDctDataCollectorEx collector(lookup);
    dct.EnumDataEx(false, [&collector](const std::string& text, double qty, double sum) {
        collector.EnumerationProc(text, qty, sum);
    });
    unrecognised.assign(collector.Unrecognised().begin(), collector.Unrecognised().end());
    return collector.TakeData();
}

void TDctModule::ClearDctData()
{
    TDctDriver& dct = SelectDct();
    if (!core::WarnConfirm("Очистить данные в ТСД?", "Подтвердите"))
        return;
    dct.ClearData();
    core::ShowInfo("Данные из ТСД успешно удалены", "Информация");
}

void TDctModule::AddWaresToDct(const std::vector<TWareRow>& wares, const std::function<void(std::size_t)>& progress)
{
    TDctDriver& dct = SelectDct();
    if (!core::WarnConfirm("ВНИМАНИЕ: Существующие данные в ТСД будут очищены!", "Подтвердите"))
        return;
    data::TShopStorageAdapter* db = env_.db ? env_.db() : nullptr;
    if (!db)
        throw rtl::Exception("Нет базы данных для загрузки товаров в ТСД");
    dct.BeginWareTableWriting(true);
    for (std::size_t i = 0; i < wares.size(); ++i) {
        if (progress)
            progress(i + 1);
        const db::TDeskRows rows =
            db->Query("SELECT barcode, multiplier FROM barcodes WHERE warecode = ?", {wares[i].code});
        std::vector<std::string> barcodes;
        std::vector<std::string> multipliers;
        for (const auto& r : rows.Rows) {
            const std::string barcode = DctText(r[0]);
            if (barcode.empty())
                continue;
            barcodes.push_back(barcode);
            multipliers.push_back(rtl::FormatFloat("0", DctIsNull(r[1]) ? 1.0 : rtl::VarToDouble(r[1])));
        }
        if (!barcodes.empty())
            dct.AddWare(wares[i].code, wares[i].name, wares[i].name, wares[i].qty, barcodes, multipliers);
    }
    dct.EndWareTableWriting();
    core::ShowInfo("Операция завершена", "Информация");
}

}  // namespace warehouse
