#include "configurator/app/card_readers_logic.h"

#include "core/base/runtime/message_dialogs.h"
#include "data/db/db_adapter.h"
#include "data/db/record_set.h"
#include "devices/terminals/card_driver_manager.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

using terminals::TCardTermDescriptor;

const std::array<TCardKindInfo, kCardKinds>& CardKinds()
{
    // The sixth kind has no word of its own in the messages; it is named
    // as the payment cards it belongs to, with its discount.
    static const std::array<TCardKindInfo, kCardKinds> kinds = {{
        {0x01, "canFuel", "fuelPayName", "fuelPayID", false, "Топливные карты", "Топливными картами"},
        {0x02, "canFuelLnr", "fuelLnrPayName", "fuelLnrCardTypeID", true, "Топливные скидочные карты",
         "Топливными скидочными картами"},
        {0x04, "canMoney", "moneyPayName", "moneyPayID", false, "Денежные карты", "Денежными картами"},
        {0x08, "canMoneyLnr", "moneyLnrPayName", "moneyLnrCardTypeID", true, "Денежные скидочные карты",
         "Денежными скидочными картами"},
        {0x10, "CanCashCards", "CashCardPaymentName", "CashCardPaymentID", false, "Платежные карты",
         "Платежными картами"},
        {0x40, "CanCashCardsWithDsc", "CashCardDscPaymentName", "CashCardDscPaymentID", false, "Платежные карты",
         "Платежными картами со специальными скидками"},
    }};
    return kinds;
}

const std::vector<TCardKindSheet>& CardKindSheets()
{
    // The options' bits follow the descriptor's Flags: bit 0x4 is the
    // first option, after the two receipt copy flags.
    auto fuelOptions = [](int from) {
        return std::vector<TCardOptionBox>{
            {"Контроль дебетований", 1 << (2 + from)},
            {"Учетный возврат сразу после неудавшегося возврата на карту", 1 << (4 + from)},
            {"Не списывать с карты перед заправкой с чеком по факту", 1 << (6 + from)},
            {"Учетные возвраты перед дебетованием", 1 << (8 + from)},
            {"Автоматический возврат после перезагрузки\nво время отпуска по карте", 1 << (10 + from)},
        };
    };
    static const std::vector<TCardKindSheet> sheets{
        {"Топливные карты", {kFuelKind}, fuelOptions(0)},
        {"Топливные скидочные карты", {kFuelLnrKind}, fuelOptions(1)},
        {"Денежные карты", {kMoneyKind}, {{"Разрешить частичный возврат товаров", 1 << 14}}},
        {"Денежные скидочные карты", {kMoneyLnrKind}, {}},
        {"Платежные карты",
         {kCashKind, kCashDscKind},
         {{"Автоматический повтор неудавшихся операций", 1 << 12},
          {"Не удалять информацию о неудавшихся операциях после закрытия смены", 1 << 13}}},
    };
    return sheets;
}

const char* CardKindSupportCaption(int kind)
{
    switch (kind) {
    case kFuelKind: return "Прием топливных карт";
    case kFuelLnrKind: return "Прием топливных скидочных карт";
    case kMoneyKind: return "Прием денежных карт";
    case kMoneyLnrKind: return "Прием денежных скидочных карт";
    case kCashKind: return "Прием платежных карт";
    default: return "Поддержка специальных скидок";
    }
}

const char* CardKindCodeCaption(int kind)
{
    return CardKinds()[static_cast<std::size_t>(kind)].cardTypeCode ? "Код типа карты:" : "Код оплаты:";
}

namespace {

std::string& NameOf(TCardTermDescriptor& t, int kind)
{
    switch (kind) {
    case kFuelKind: return t.fuelPaymentName;
    case kFuelLnrKind: return t.fuelLnrPaymentName;
    case kMoneyKind: return t.moneyPaymentName;
    case kMoneyLnrKind: return t.moneyLnrPaymentName;
    case kCashKind: return t.cashCardPaymentName;
    default: return t.cashCardDscPaymentName;
    }
}

std::int32_t& CodeOf(TCardTermDescriptor& t, int kind)
{
    switch (kind) {
    case kFuelKind: return t.fuelPaymentID;
    case kFuelLnrKind: return t.fuelLnrCardTypeID;
    case kMoneyKind: return t.moneyPaymentID;
    case kMoneyLnrKind: return t.moneyLnrCardTypeID;
    case kCashKind: return t.cashCardPaymentID;
    default: return t.cashCardDscPaymentID;
    }
}

// TCardTypePaymentInfo: what the checks compare of one kind.
struct TKindEntry {
    bool enabled = false;
    std::string name;
    std::int32_t code = -1;
};

// The name and code edits of a kind: the discount kinds carry a card type
// code, not a payment code; the sixth kind's edits show only when its
// driver offers it.
bool NameEditShown(const TCardReaderRow& row, int kind) { return kind != kCashDscKind || row.kinds[kind].support; }
bool CodeEditShown(const TCardReaderRow& row, int kind)
{
    return !CardKinds()[kind].cardTypeCode && NameEditShown(row, kind);
}

std::array<TKindEntry, kCardKinds> EntriesOf(const TCardReaderRow& row)
{
    std::array<TKindEntry, kCardKinds> e;
    for (int k = 0; k < kCardKinds; ++k) {
        if (!row.kinds[k].support.value_or(false))
            continue;
        e[k].enabled = true;
        e[k].name = row.kinds[k].name;
        if (!CardKinds()[k].cardTypeCode)
            e[k].code = row.kinds[k].code.value_or(0);
    }
    return e;
}

std::array<TKindEntry, kCardKinds> EntriesOf(TCardTermDescriptor& t)
{
    std::array<TKindEntry, kCardKinds> e;
    for (int k = 0; k < kCardKinds; ++k) {
        if ((t.flags & CardKinds()[k].bit) == 0)
            continue;
        e[k].enabled = true;
        e[k].name = NameOf(t, k);
        e[k].code = CodeOf(t, k);
    }
    return e;
}

}  // namespace

std::string WorkstationTypeMark(std::int32_t tradeObjType)
{
    switch (tradeObjType & 0x7F) {
    case 0: return " (АЗС)";
    case 1: return " (АЗС+МАГ)";
    case 2: return " (СКЛАД)";
    case 3: return " (МАГ)";
    case 4: return " (ТСА)";
    case 7: return " (Терм. карт)";
    default: return {};
    }
}

std::vector<TWorkstationChoice> WorkstationList()
{
    std::vector<TWorkstationChoice> list{{0, "Основное"}};
    auto rs = data::dbx::OpenRecordSet("select WSID, ComputerName, TradeObjType from Wkst order by WSID");
    for (std::int32_t r = 0, n = rs->GetRowCount(); r < n; ++r) {
        auto at = [&](const char* f) { return rs->GetRowFieldByIndexOrName(r, rtl::Variant(std::string(f))); };
        const rtl::Variant type = at("TradeObjType");
        const std::int32_t t = type.IsNull() || type.IsEmpty() ? 0 : rtl::VarToInt(type);
        if (t >= 5 && t != 7)
            continue;
        const rtl::Variant name = at("ComputerName");
        list.push_back({rtl::VarToInt(at("WSID")),
                        (name.IsNull() || name.IsEmpty() ? std::string() : rtl::VarToStr(name)) +
                            WorkstationTypeMark(t)});
    }
    return list;
}

TCardReadersLogic::TCardReadersLogic(terminals::TCardReaderDriverManager& drivers, std::string hostDir, bool viewOnly,
                                     std::vector<TWorkstationChoice> workstations)
    : manager_(drivers), hostDir_(std::move(hostDir)), viewOnly_(viewOnly), workstations_(std::move(workstations))
{
}

std::string TCardReadersLogic::Remarks(std::int32_t termId)
{
    // The manager asks into the 65-byte buffer and cuts at 64 characters.
    return manager_.DriverRemarks(termId, hostDir_);
}

TCardReaderRow TCardReadersLogic::RowOf(const TCardTermDescriptor& source)
{
    TCardTermDescriptor t = source;
    TCardReaderRow row;
    row.termID = t.termID;
    row.driverIndex = t.driverIndex;
    if (const terminals::TCardDriverDescriptor* d = manager_.DriverOfTerminal(t.termID)) {
        for (int k = 0; k < kCardKinds; ++k) {
            if ((d->flags & CardKinds()[k].bit) == 0)
                continue;
            row.kinds[k].support = (t.flags & CardKinds()[k].bit) != 0;
            row.kinds[k].name = NameOf(t, k);
            row.kinds[k].code = CodeOf(t, k);
        }
        row.outdoorTerm = (d->flags & terminals::kTermOutdoor) != 0;
        // As the drivers list shows the terminal's driver.
        for (const TDriverRow& r : drivers_)
            if (r.driverIndex == t.driverIndex && r.driverIndex >= 0) {
                row.driverFileName = r.driverFileName;
                row.driverVer = r.driverVer;
            }
        if (d->GetDriverRemarks)
            row.driverRemarks = Remarks(t.termID);
    } else {
        row.driverFileName = "<нет драйвера>";
        row.driverVer = "<нет драйвера>";
    }
    row.termName = t.termName;
    row.userTermName = t.userTermName;
    row.ecrSection = t.ecrSection;
    row.wsID = t.wsID;
    for (const TWorkstationChoice& w : workstations_)
        if (w.wsID == t.wsID)
            row.wsAlias = w.alias;
    row.checkCopyNeeded = t.checkCopyNeeded;
    row.lnrCheckCopyNeeded = t.lnrCheckCopyNeeded;
    row.turnedOn = t.turnedOn;
    row.options = t.OptionFlags() & ~3;
    return row;
}

void TCardReadersLogic::Enter()
{
    drivers_ = DriverRows(manager_);
    manager_.LoadTerminals();
    rows_.clear();
    for (std::int32_t i = 0; i < manager_.TerminalCount(); ++i)
        rows_.push_back(RowOf(manager_.GetTerminal(i)));
}

void TCardReadersLogic::AppendRow(std::int32_t termId)
{
    if (const TCardTermDescriptor* t = manager_.FindTerminal(termId))
        rows_.push_back(RowOf(*t));
}

std::optional<TCardReaderRefusal> TCardReadersLogic::Validate(const TCardReaderRow& row) const
{
    using F = TCardReaderRefusal::TFocus;
    if (!row.ecrSection)
        return TCardReaderRefusal{"Не указана секция ККМ"};
    if (*row.ecrSection < 1)
        return TCardReaderRefusal{"Неверное значение секции ККМ. Секция ККМ должна быть больше 0."};
    if (row.userTermName.empty())
        return TCardReaderRefusal{"Не задано пользовательское имя терминала"};
    const auto mine = EntriesOf(row);
    for (int k = 0; k < kCardKinds; ++k) {
        if (!mine[k].enabled)
            continue;
        if (NameEditShown(row, k) && mine[k].name.empty())
            return TCardReaderRefusal{"Не задано наименование типа оплаты", k, F::Name};
        if (CodeEditShown(row, k) && mine[k].code < 1)
            return TCardReaderRefusal{"Не задан код типа оплаты", k, F::Code};
    }
    for (int a = 0; a < kCardKinds; ++a)
        for (int b = 0; b < kCardKinds; ++b) {
            if (a == b || !mine[b].enabled)
                continue;
            if (!mine[a].name.empty() && mine[a].name == mine[b].name)
                return TCardReaderRefusal{"Наименования типов оплат не должны совпадать", a, F::Name};
            if (!CardKinds()[a].cardTypeCode && !CardKinds()[b].cardTypeCode && mine[a].code != -1 &&
                mine[a].code == mine[b].code)
                return TCardReaderRefusal{"Коды типа оплаты не должны совпадать", a, F::Code};
        }
    // Terminals without a library (built in, or without a driver) count as
    // using one and the same library.
    auto& manager = const_cast<terminals::TCardReaderDriverManager&>(manager_);
    const terminals::TCardDriverDescriptor* myDriver = manager.DriverOfTerminal(row.termID);
    const std::string myFile = myDriver ? myDriver->fileName : std::string();
    for (std::int32_t i = 0; i < manager.TerminalCount(); ++i) {
        TCardTermDescriptor& other = manager.GetTerminal(i);
        if (other.termID == row.termID)
            continue;
        if (other.userTermName == row.userTermName && other.wsID == row.wsID)
            return TCardReaderRefusal{
                rtl::Format("Пользовательское имя уже закреплено за терминалом \"%s\"", {other.userTermName})};
        if (row.outdoorTerm)
            continue;
        const terminals::TCardDriverDescriptor* otherDriver = manager.DriverOfTerminal(other.termID);
        const std::string otherFile = otherDriver ? otherDriver->fileName : std::string();
        const auto theirs = EntriesOf(other);
        for (int a = 0; a < kCardKinds; ++a)
            for (int b = 0; b < kCardKinds; ++b) {
                if (NameEditShown(row, a) && !mine[a].name.empty() && mine[a].name == theirs[b].name) {
                    const bool allowed = myFile == otherFile && a == b && row.wsID != other.wsID;
                    if (!allowed)
                        return TCardReaderRefusal{
                            rtl::Format("Наименование типа оплаты уже закреплено за %s терминала \"%s\"",
                                        {std::string(CardKinds()[b].word), other.userTermName}),
                            a, F::Name};
                }
                if (CodeEditShown(row, a) && mine[a].code > 0 && mine[a].code == theirs[b].code && otherDriver &&
                    otherFile != myFile && a != b)
                    return TCardReaderRefusal{rtl::Format("Код типа оплаты уже закреплен за %s терминала \"%s\"",
                                                          {std::string(CardKinds()[b].word), other.userTermName}),
                                              a, F::Code};
            }
    }
    return std::nullopt;
}

std::optional<TCardReaderRefusal> TCardReadersLogic::Post(const TCardReaderRow& row)
{
    if (auto refusal = Validate(row))
        return refusal;
    TCardTermDescriptor* t = manager_.FindTerminal(row.termID);
    if (t == nullptr) {
        manager_.SaveTerminal(row.termID);  // raises "Отсутствует описатель терминала ..."
        return std::nullopt;
    }
    t->userTermName = row.userTermName;
    std::int32_t bits = 0;
    for (int k = 0; k < kCardKinds; ++k) {
        const TCardKindFields& f = row.kinds[k];
        if (!f.support)
            continue;
        NameOf(*t, k) = f.name;
        CodeOf(*t, k) = f.code.value_or(CardKinds()[k].cardTypeCode ? -1 : 0);
        if (*f.support)
            bits |= CardKinds()[k].bit;
    }
    t->flags = (t->flags & ~terminals::kTermSupportBits) | bits;
    t->ecrSection = *row.ecrSection;
    t->wsID = row.wsID;
    t->turnedOn = row.turnedOn;
    t->SetOptionFlags((row.options & ~3) | (row.checkCopyNeeded ? 1 : 0) | (row.lnrCheckCopyNeeded ? 2 : 0));
    manager_.SaveTerminal(row.termID);
    for (TCardReaderRow& r : rows_)
        if (r.termID == row.termID) {
            r = row;
            for (const TWorkstationChoice& w : workstations_)
                if (w.wsID == row.wsID)
                    r.wsAlias = w.alias;
        }
    if (Posted)
        Posted();
    return std::nullopt;
}

TCardReaderControls TCardReadersLogic::Controls(const TCardReaderRow* current) const
{
    TCardReaderControls c;
    const bool rows = !rows_.empty();
    c.gridReadOnly = !rows;
    c.capabilitiesShown = rows;
    c.addEnabled = !viewOnly_;
    c.removeEnabled = rows && current != nullptr && !viewOnly_;
    c.canEdit = !viewOnly_;
    if (current != nullptr) {
        c.setupEnabled = !viewOnly_ && const_cast<terminals::TCardReaderDriverManager&>(manager_).HasSetup(current->termID);
        if (current->termID >= 1)
            for (int k = 0; k < kCardKinds; ++k)
                c.kindEnabled[k] = current->kinds[k].support.has_value();
        c.cashDscShown = current->kinds[kCashDscKind].support.has_value();
    }
    return c;
}

bool TCardReadersLogic::Setup(TCardReaderRow& row, const void* dbServices)
{
    terminals::TCardDriverPrompts prompts;
    prompts.dbServices = dbServices;
    prompts.confirm = [](const std::string& q) { return core::Confirm(q, "Подтвердите"); };
    const bool ok = manager_.SetupTerminal(hostDir_, row.termID, prompts);
    if (const terminals::TCardDriverDescriptor* d = manager_.DriverOfTerminal(row.termID); d && d->GetDriverRemarks)
        row.driverRemarks = Remarks(row.termID);
    if (!ok)
        core::ShowError("Не удалось выполнить настройку устройства", "Ошибка");
    return ok;
}

}  // namespace configurator
