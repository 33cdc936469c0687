#include "data/shop/barcodes.h"

#include <algorithm>
#include <functional>

#include "core/base/convert/utils_text.h"
#include "core/base/money/marking_codes.h"
#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

using rtl::Variant;

namespace {

bool Absent(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
std::string Trimmed(const std::string& s) { return rtl::text::Trim(s); }
bool FlagOf(const Variant& v) { return !Absent(v) && rtl::VarToInt(v) != 0; }

}  // namespace

TBarCodesVariant TBarCodesVariant::Warehouse()
{
    TBarCodesVariant v;
    v.BaseCaption = "Штрих-коды/GTIN";
    v.DuplicateText = "Такой штрих-код уже присутствует у данного товара";
    v.InvalidText = "Введенный штрих-код не является правильным. Действительно использовать этот штрих-код?";
    v.NonStandardText =
        "Нестандартная длина штрих-кода (допустимы 8, 13 и 14 символов). Действительно использовать этот штрих-код?";
    v.EditRefusedText = "Этот штрих-код изменять нельзя";
    return v;
}

TBarCodesVariant TBarCodesVariant::Station()
{
    TBarCodesVariant v;
    v.BaseCaption = "Штрих-коды";
    v.DuplicateText = "Повторяющийся штрих-код (или GTIN)";
    v.InvalidText =
        "Введенный штрих-код (или GTIN) не является правильным. Действительно использовать этот штрих-код?";
    v.NonStandardText = "Нестандартная длина штрих-кода (или GTIN) (допустимы 8, 13 и 14 символов). Действительно "
                        "использовать этот штрих-код?";
    v.EditRefusedText = "Это штрих-код изменять нельзя";
    v.AskOtherWares = false;
    v.MarkTypeWarning = false;
    v.SingleObjectUnlocks = false;
    v.TitleLabel = true;
    return v;
}

TBarCodesLogic::TBarCodesLogic(TBarCodesContext context) : context_(std::move(context)) {}

bool TBarCodesLogic::Ask(const std::string& question, bool defaultYes) const
{
    return context_.Confirm ? context_.Confirm(question, defaultYes) : defaultYes;
}

void TBarCodesLogic::Open(std::int32_t wareCode, const std::string& wareName, const std::string& scannedCode,
                          std::int32_t unitCode, std::int32_t markTypeCode)
{
    TShopStorageAdapter& db = *context_.Db;
    forNewWare_ = false;
    wareCode_ = wareCode;
    wareName_ = wareName;
    markTypeCode_ = markTypeCode;
    unitCode_ = unitCode;
    if (unitCode_ == -1) {
        const db::TDeskRows units = db.Query("SELECT Units FROM Wares WHERE Code = ?", {Variant(wareCode)});
        unitCode_ = units.Rows.empty() || Absent(units.Rows[0][0]) ? -1 : rtl::VarToInt(units.Rows[0][0]);
    }
    deleted_.clear();
    rows_.clear();
    pending_.reset();
    const db::TDeskRows stored = db.Query(
        "SELECT BarCode, UnitCode, Multiplier, IsInternal FROM BarCodes WHERE WareCode = ?", {Variant(wareCode)});
    for (const auto& r : stored.Rows) {
        TBarCodeRow row;
        row.BarCode = Absent(r[0]) ? std::string() : rtl::VarToStr(r[0]);
        row.UnitCode = Absent(r[1]) ? -1 : rtl::VarToInt(r[1]);
        row.Multiplier = Absent(r[2]) ? 0 : rtl::VarToDouble(r[2]);
        row.IsInternal = row.DontPropagate = FlagOf(r[3]);
        rows_.push_back(row);
    }
    if (!scannedCode.empty() && CanInsert()) {
        const bool held = std::any_of(rows_.begin(), rows_.end(),
                                      [&](const TBarCodeRow& r) { return Trimmed(r.BarCode) == scannedCode; });
        if (!held) {
            Append();
            PendingRow().BarCode = scannedCode;
        }
    }
}

void TBarCodesLogic::OpenForNewWare(const std::string& wareName, const std::vector<TWareBarCode>& list,
                                    std::int32_t unitCode, std::int32_t markTypeCode)
{
    forNewWare_ = true;
    wareCode_ = -1;
    wareName_ = wareName;
    markTypeCode_ = markTypeCode;
    unitCode_ = unitCode;
    deleted_.clear();
    rows_.clear();
    pending_.reset();
    for (const TWareBarCode& b : list) {
        TBarCodeRow row;
        row.BarCode = b.BarCode;
        row.UnitCode = b.UnitCode;
        row.Multiplier = b.Multiplier;
        row.IsInternal = row.DontPropagate = b.Local;
        rows_.push_back(row);
    }
}

std::string TBarCodesLogic::Caption() const
{
    const std::string& base = context_.Variant.BaseCaption;
    const TBarCodeRights& r = context_.Rights;
    if (r.Create && r.Modify)
        return base;
    if (r.Create)
        return base + " (ТОЛЬКО СОЗДАНИЕ)";
    if (r.Modify)
        return base + " (ТОЛЬКО РЕДАКТИРОВАНИЕ)";
    return base + " (ТОЛЬКО ПРОСМОТР)";
}

std::string TBarCodesLogic::Title() const
{
    return context_.Variant.TitleLabel ? "Штрих-коды для " + wareName_ : std::string();
}

bool TBarCodesLogic::CanInsert() const
{
    return forNewWare_ ? context_.Rights.Modify : (context_.Rights.Create || context_.Rights.Modify);
}
bool TBarCodesLogic::CanEdit() const { return context_.Rights.Modify; }
bool TBarCodesLogic::CanDelete() const { return context_.Rights.Modify; }

bool TBarCodesLogic::RowFromOffice(const TBarCodeRow& row) const
{
    if (context_.MainStore || row.IsInternal)
        return false;
    return !(context_.Variant.SingleObjectUnlocks && context_.SingleTradeObject);
}

bool TBarCodesLogic::RowLooksEditable(std::size_t row) const { return !RowFromOffice(rows_.at(row)); }

std::optional<std::size_t> TBarCodesLogic::Append()
{
    if (pending_ || !CanInsert())
        return std::nullopt;
    TBarCodeRow row;
    row.IsInternal = !context_.MainStore;
    row.IsAdded = row.IsChanged = true;
    row.DontPropagate = row.IsInternal;
    row.UnitCode = unitCode_;
    row.Multiplier = 1;
    rows_.push_back(row);
    pending_ = rows_.size() - 1;
    pendingIsNew_ = true;
    beforeEdit_.reset();
    oldBarCode_.clear();
    return pending_;
}

std::optional<TBarCodeStop> TBarCodesLogic::Edit(std::size_t row)
{
    if (pending_ && *pending_ == row)
        return std::nullopt;
    if (pending_ || row >= rows_.size() || !CanEdit())
        return TBarCodeStop{};
    if (RowFromOffice(rows_[row]))
        return TBarCodeStop{context_.Variant.EditRefusedText};
    pending_ = row;
    pendingIsNew_ = false;
    beforeEdit_ = rows_[row];
    oldBarCode_ = rows_[row].BarCode;
    return std::nullopt;
}

void TBarCodesLogic::Cancel()
{
    if (!pending_)
        return;
    if (pendingIsNew_)
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*pending_));
    else if (beforeEdit_)
        rows_[*pending_] = *beforeEdit_;
    pending_.reset();
    beforeEdit_.reset();
}

std::optional<TBarCodeStop> TBarCodesLogic::Post()
{
    if (!pending_)
        return std::nullopt;
    TBarCodeRow& row = rows_[*pending_];
    if (row.Multiplier <= 0)
        return TBarCodeStop{"Неправильный коэффициент пересчёта\nКоэффициент пересчёта должен быть больше нуля"};
    const std::string code = Trimmed(row.BarCode);
    if (code.empty())
        return TBarCodeStop{"Не введен штрих-код"};
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (i != *pending_ && Trimmed(rows_[i].BarCode) == code)
            return TBarCodeStop{context_.Variant.DuplicateText};
    if (context_.Variant.AskOtherWares) {
        const db::TDeskRows others = context_.Db->Query(
            "SELECT DISTINCT WareCode FROM BarCodes WHERE BarCode = ? AND WareCode <> ? ORDER BY WareCode",
            {Variant(code), Variant(wareCode_)});
        std::string codes;
        for (const auto& r : others.Rows)
            codes += (codes.empty() ? "" : ", ") + rtl::VarToStr(r[0]);
        if (!codes.empty() &&
            !Ask("Такой штрих-код уже используется для других товаров (коды товаров: " + codes +
                     ")\n\rВсе равно продолжить?",
                 true)) {
            row.BarCode.clear();
            return TBarCodeStop{};
        }
    }
    const std::size_t length = code.size();
    if (length == 8 || length == 13 || length == 14) {
        if (!markScanned_ && !core::utils::IsValidEAN8or13Code(code) && !Ask(context_.Variant.InvalidText, true))
            return TBarCodeStop{};
    } else if (!Ask(context_.Variant.NonStandardText, true)) {
        return TBarCodeStop{};
    }
    if (!context_.Rights.CreateGlobal && !row.DontPropagate)
        return TBarCodeStop{"Вам запрещено создавать штрих-коды, передаваемые в офис"};
    row.BarCode = code;
    row.IsChanged = true;
    if (!pendingIsNew_ && Trimmed(oldBarCode_) != code && !Trimmed(oldBarCode_).empty())
        deleted_.insert(Trimmed(oldBarCode_));
    pending_.reset();
    beforeEdit_.reset();
    return std::nullopt;
}

std::optional<TBarCodeStop> TBarCodesLogic::Delete(std::size_t row)
{
    if (rows_.empty() || row >= rows_.size())
        return TBarCodeStop{};
    if (pending_ && *pending_ == row && pendingIsNew_) {
        Cancel();
        return std::nullopt;
    }
    if (!context_.Rights.Modify)
        return TBarCodeStop{"Не достаточно прав для выполнения действия."};
    if (RowFromOffice(rows_[row]))
        return TBarCodeStop{"Этот штрих-код удалить нельзя"};
    if (pending_)
        Cancel();
    const std::string code = Trimmed(rows_[row].BarCode);
    if (!code.empty())
        deleted_.insert(code);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    return std::nullopt;
}

TBarCodesLogic::TScanResult TBarCodesLogic::Scan(const std::string& scanned)
{
    TScanResult result;
    std::string code;
    if (!core::GetBarCodeOrGTIN(scanned, code)) {
        result.Stop = TBarCodeStop{"неизвестный штрих-код"};
        return result;
    }
    const bool marking = code.size() > 13;
    if (marking && context_.Variant.MarkTypeWarning && markTypeCode_ == 0 && context_.Warn)
        context_.Warn(kNoMarkTypeText);
    auto rowHolding = [&]() -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (Trimmed(rows_[i].BarCode) == code)
                return i;
        return std::nullopt;
    };
    const db::TDeskRows holders = context_.Db->Query(
        "SELECT b.WareCode, w.Name FROM BarCodes b LEFT JOIN Wares w ON w.Code = b.WareCode WHERE b.BarCode = ?",
        {Variant(code)});
    bool ours = false;
    std::optional<std::string> otherName;
    for (const auto& r : holders.Rows) {
        if (!forNewWare_ && rtl::VarToInt(r[0]) == wareCode_)
            ours = true;
        else if (!otherName)
            otherName = Absent(r[1]) ? std::string() : rtl::VarToStr(r[1]);
    }
    if (ours && deleted_.count(code) == 0) {
        result.Row = rowHolding();
        return result;
    }
    if (!ours && otherName &&
        !Ask("Такой штрих-код уже задан для товара " + *otherName + "\nНазначить этот штрих-код?", false))
        return result;
    if (!pending_) {
        if (auto at = rowHolding()) {
            result.Row = at;
            return result;
        }
        if (auto at = Append()) {
            rows_[*at].BarCode = code;
            markScanned_ = marking;
            result.Row = at;
        }
        return result;
    }
    if (Trimmed(rows_[*pending_].BarCode).empty()) {
        rows_[*pending_].BarCode = code;
        markScanned_ = marking;
    }
    result.Row = pending_;
    return result;
}

std::optional<TBarCodeStop> TBarCodesLogic::Accept()
{
    if (auto stop = Post())
        return stop;
    if (!forNewWare_ && (context_.Rights.Create || context_.Rights.Modify))
        WriteChanges();
    return std::nullopt;
}

void TBarCodesLogic::WriteChanges()
{
    TShopStorageAdapter& db = *context_.Db;
    const Variant ware(wareCode_);
    std::vector<std::function<void(TShopEventLog&)>> events;
    db.StartTransaction();
    try {
        if (context_.Rights.Modify) {
            for (const std::string& code : deleted_) {
                const bool stillHeld = std::any_of(rows_.begin(), rows_.end(),
                                                   [&](const TBarCodeRow& r) { return Trimmed(r.BarCode) == code; });
                if (stillHeld)
                    continue;
                db.Exec("DELETE FROM BarCodes WHERE BarCode = ? AND WareCode = ?", {Variant(code), ware});
                if (context_.MainStore)
                    events.push_back([this, code](TShopEventLog& log) {
                        TBarcodeDeletedRec rec;
                        rec.wc = wareCode_;
                        rec.bc = code;
                        log.LogBarcodeDeleted(rec);
                    });
            }
        }
        for (const TBarCodeRow& row : rows_) {
            if (!row.IsChanged)
                continue;
            const db::TDeskRows located = db.Query("SELECT IsInternal FROM BarCodes WHERE BarCode = ? AND WareCode = ?",
                                                   {Variant(row.BarCode), ware});
            const bool found = !located.Rows.empty();
            const bool becameGlobal = !row.DontPropagate && found && FlagOf(located.Rows[0][0]);
            const Variant local = db.BoolValue(row.DontPropagate);
            if (found && context_.Rights.Modify)
                db.Exec("UPDATE BarCodes SET IsInternal = ?, UnitCode = ?, Multiplier = ? WHERE BarCode = ? AND "
                        "WareCode = ?",
                        {local, Variant(row.UnitCode), Variant(row.Multiplier), Variant(row.BarCode), ware});
            else
                db.Exec("INSERT INTO BarCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES (?, ?, ?, "
                        "?, ?)",
                        {Variant(row.BarCode), ware, Variant(row.UnitCode), Variant(row.Multiplier), local});
            if (!row.DontPropagate && (row.IsAdded || becameGlobal))
                events.push_back([this, row](TShopEventLog& log) {
                    TNewBarCodeRec rec;
                    rec.wc = wareCode_;
                    rec.qty = static_cast<float>(row.Multiplier);
                    rec.aux = row.UnitCode;
                    rec.bc = row.BarCode;
                    log.LogNewBarCode(rec);
                });
        }
        db.CommitTransaction();
    } catch (...) {
        try {
            db.RollbackTransaction();
        } catch (...) {
        }
        throw;
    }
    if (context_.EventLog)
        for (const auto& write : events)
            write(*context_.EventLog);
    for (TBarCodeRow& row : rows_) {
        row.IsAdded = row.IsChanged = false;
        row.IsInternal = row.DontPropagate;
    }
    deleted_.clear();
}

std::vector<TWareBarCode> TBarCodesLogic::NewWareList() const
{
    std::vector<TWareBarCode> list;
    for (const TBarCodeRow& row : rows_)
        list.push_back({row.BarCode, row.UnitCode, row.Multiplier, row.DontPropagate});
    return list;
}

}  // namespace data
