// The cash operations of a shift: deposits, collections and transfers to
// the bank, the safe, card credits, the shift's cash summary and the rows
// of other workstations left open when the station shift closes. Register
// operations are queued after the shift figures are written; their
// failures are the register's to report and never undo the figures.
#include <cstdlib>

#include "core/base/money/ucy.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/desk_db_adapter.h"
#include "data/db/desk_table_utils.h"
#include "data/events/account_records.h"
#include "data/events/fiscal_records.h"
#include "data/events/rud_event_log.h"
#include "platform/os/identity.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"

namespace station {

using core::utils::CurrToUnits;

// The station state is settled first because the new own state keeps a raw pointer to it as
// parent. On the main computer an existing station state survives the call; elsewhere it is
// dropped and the own state gets no parent.
void TData::MakeCashStates()
{
    if (IsMainComputer()) {
        if (!shift_.stationCash)
            shift_.stationCash = std::make_unique<TCashState>();
    } else {
        shift_.stationCash.reset();
    }
    auto own = std::make_unique<TCashState>(shift_.stationCash.get());
    // Assign carries five figures over without telling the parent, which would otherwise count
    // them twice. Income restarts at the card credit and shop cash sales at 0, so the remaining
    // income has to be added again after this call.
    if (shift_.ownCash)
        own->Assign(shift_.ownCash->startRemainder, shift_.ownCash->collections, shift_.ownCash->toBank,
                    shift_.ownCash->cardCredit, shift_.ownCash->otherIncome);
    shift_.ownCash = std::move(own);
}

// Through the parent link this raises the station's income too on the main computer, so the same
// amount must not also go to AddStationCash.
void TData::AddOwnCash(Currency amount) { shift_.ownCash->AddIncome(amount); }

// Changes the station total without touching the own drawer; does nothing where there is no
// station state.
void TData::AddStationCash(Currency amount)
{
    if (shift_.stationCash)
        shift_.stationCash->AddIncome(amount);
}

Currency TData::GetCashInDrawer() { return core::ucy::RoundCurrency(shift_.ownCash->GetCashInDrawer()); }

// A positive amount is a deposit, a negative one corrects earlier deposits. Both checks stand
// before the first change, so a refused amount leaves memory, log, row and register as they were.
void TData::RegisterCashIncome(Currency amount)
{
    TCashState& cash = *shift_.ownCash;
    if (amount == Currency())
        core::ErrAbort("Неправильная сумма для внесения", "Ошибка");
    // A correction may take back at most what was deposited. With 500 deposited, -600 is refused
    // since 500 < 600, while -500 passes and leaves 0.
    if (amount < Currency() && cash.otherIncome < -amount)
        core::ErrAbort("Скорректировать внесение денег можно не более чем на " +
                           core::utils::CurrStr(cash.otherIncome, true),
                       "Ошибка");
    cash.AddOtherIncome(amount);
    if (data::TRudEventLog* log = forecourt_->services.eventLog)
        log->LogPayment(amount);
    const rtl::Variant ws(Wsid());
    // OtherIncoming is overwritten with the total from memory, while FinalCashRemainder is moved
    // by the amount on top of what the row holds; coalesce makes an empty remainder count as 0, as
    // NULL plus a sum would stay NULL.
    connection_.Exec("UPDATE \"Relay\" SET \"OtherIncoming\" = ?, \"FinalCashRemainder\" = "
                     "coalesce(\"FinalCashRemainder\", 0) + ? WHERE \"WSID\" = ?",
                     {MoneyValue(cash.otherIncome), MoneyValue(amount), ws});
    // The sign picks the register operation and the register is handed a positive sum: -200
    // becomes a CashOut of 200.
    pumps::IFiscalRegister& ecr = pumps::FiscalOf(forecourt_->services);
    if (ecr.Present()) {
        if (amount > Currency())
            ecr.CashIn(amount, "");
        else
            ecr.CashOut(-amount, "");
    }
}

// Kind 1 is an internal collection, any other kind a transfer to the bank. A negative amount
// reverses an earlier operation: it lowers that total, raises the drawer and the safe, and reaches
// the register as a CashIn.
void TData::RegisterCashOperation(int kind, const std::string& comment, Currency amount)
{
    TCashState& cash = *shift_.ownCash;
    // The drawer is read before the totals change, since AddInternalCollection and AddToBank lower
    // it. It is kept in 1/10000, so it can hold a remainder that the typed sum cannot express.
    const Currency drawer = cash.GetCashInDrawer();
    // A full collection typed in whole minor units leaves exactly 0.
    if (amount > Currency() && CurrToUnits(amount) == CurrToUnits(drawer))
        amount = drawer;
    if (data::TRudEventLog* log = forecourt_->services.eventLog) {
        data::TCollectionRec record;
        record.isint = kind == 1;
        record.sum = amount;
        record.bagNumber = comment;
        log->LogCollection(record);
    }
    if (kind == 1)
        cash.AddInternalCollection(amount);
    else
        cash.AddToBank(amount);
    // The safe is lowered by the same sum but not below 0: with 300 in the safe and 500 collected
    // it ends at 0, the other 200 counting as drawer money.
    shift_.moneyInSafe -= amount;
    if (shift_.moneyInSafe < Currency())
        shift_.moneyInSafe = Currency();
    // The column name is one of two literals, so it can be built into the statement text; the
    // values go as parameters.
    const char* field = kind == 1 ? "InternalCollection" : "CashToBank";
    {
        // The collected sum, the safe and the final remainder are committed together, so the row
        // cannot show a collection without its effect on the remainder. The memory state is
        // already updated here, ahead of SyncFinalCashRemainder.
        db::TDeskTransaction transaction(connection_);
        connection_.Exec(std::string("UPDATE \"Relay\" SET ") + db::QuoteIdent(field) + " = coalesce(" +
                             db::QuoteIdent(field) + ", 0) + ?, \"MoneyInSafe\" = ? WHERE \"WSID\" = ?",
                         {MoneyValue(amount), MoneyValue(shift_.moneyInSafe), rtl::Variant(Wsid())});
        SyncFinalCashRemainder();
        transaction.Commit();
    }
    pumps::IFiscalRegister& ecr = pumps::FiscalOf(forecourt_->services);
    if (ecr.Present()) {
        if (amount > Currency())
            ecr.CashOut(amount, comment);
        else
            ecr.CashIn(-amount, comment);
    }
}

// Asks for the operation, compares it with the register's cash and passes it to
// RegisterCashOperation. Both refusals return before any figure is changed.
bool TData::MakeCollection()
{
    const TCashState& cash = *shift_.ownCash;
    int kind = 1;
    Currency amount;
    std::string comment;
    if (!shiftServices_.Dialogs().Collection(cash.collections, cash.toBank, cash.GetCashInDrawer(), kind, amount,
                                             comment))
        return false;
    pumps::IFiscalRegister& ecr = pumps::FiscalOf(forecourt_->services);
    if (ecr.Present()) {
        // The sums are requested afresh before CashSum is read. A negative CashSum skips the
        // comparison, and a shortage is a question to the operator, not a refusal.
        ecr.RequestSums(false);
        const std::int64_t units = ecr.CashSum();
        if (units >= 0 && units < CurrToUnits(amount) &&
            !core::WarnConfirmF("ВНИМАНИЕ! Сумма в ККМ %s меньше суммы к инкассации %s. ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ "
                                "ПРОИЗВЕСТИ ИНКАССАЦИЮ?",
                                {core::utils::CurrStr(core::utils::UnitsToCurr(units), true),
                                 core::utils::CurrStr(amount, true)},
                                "Подтвердите", true))
            return false;
    }
    RegisterCashOperation(kind, comment, amount);
    return true;
}

// A negative amount takes money out of the safe. The drawer figure does not change, because the
// safe is not part of its formula; the log line shows the sum without its sign and tells the
// direction in words.
void TData::MoveMoneyToSafe(Currency amount)
{
    shift_.moneyInSafe += amount;
    UpdateFields(connection_, "Relay", {{"MoneyInSafe", MoneyValue(shift_.moneyInSafe)}}, "\"WSID\" = ?",
                 {rtl::Variant(Wsid())});
    if (data::TRudEventLog* log = forecourt_->services.eventLog)
        log->LogInfoFmt("%s: %s, рабочее место %s",
                        {amount >= Currency() ? "Перенос денег в сейф" : "Изъятие денег из сейфа",
                         core::utils::CurrStr(amount >= Currency() ? amount : -amount, true), os::ComputerName()});
}

// The row is updated first, so if the statement throws, the credit is not counted in memory
// either. AddCardCredit then raises both the card credit and the income.
void TData::AddCardCreditSum(Currency amount)
{
    connection_.Exec("UPDATE \"Relay\" SET \"CardCreditSum\" = coalesce(\"CardCreditSum\", 0) + ? WHERE \"WSID\" = ?",
                     {MoneyValue(amount), rtl::Variant(Wsid())});
    shift_.ownCash->AddCardCredit(amount);
}

bool TData::RequestEcrSums(bool registers) { return pumps::FiscalOf(forecourt_->services).RequestSums(registers); }

// Wraps RequestEcrSums in a wait message. The message is replaced on the normal and on the
// throwing path alike, so a failing register does not leave it on screen.
bool TData::RequestEcrTotals(bool registers)
{
    if (!pumps::FiscalOf(forecourt_->services).Present())
        return false;
    pumps::IJobNotices& notices = pumps::NoticesOf(forecourt_->services);
    notices.ShowWaitMessage(registers ? "Получение регистров ККМ" : "Получение суммы в ККМ");
    try {
        const bool done = RequestEcrSums(registers);
        notices.ShowWaitMessage("");
        return done;
    } catch (...) {
        notices.ShowWaitMessage("");
        throw;
    }
}

// Runs the free receipt dialog within the configured limits and records what was printed. A
// cancelled dialog changes neither the row nor the log.
bool TData::CheckEcrCorrection(std::int32_t kind, Currency amount)
{
    const bool admin = forecourt_->site.adminMode;
    const db::TDeskRows cfg =
        connection_.Query("SELECT \"MaxEcrCorrection\", \"MaxNegativeEcrCorrection\" FROM \"afscfg\"");
    // The limit goes to the dialog in raw 1/10000 units, without its sign: 500.00 and -500.00 both
    // give 5000000. -1 stands for no limit: administrator mode, no configuration row or an empty
    // field.
    auto limit = [&](const char* field) -> std::int64_t {
        if (admin || cfg.Rows.empty() || TRowView(cfg, 0).IsNull(field))
            return -1;
        return std::llabs(Currency::FromDouble(TRowView(cfg, 0).FloatOr(field, 0)).Raw());
    };
    const db::TDeskRows relay =
        connection_.Query("SELECT \"EcrCorrection\" FROM \"Relay\" WHERE \"WSID\" = ?", {rtl::Variant(Wsid())});
    const Currency soFar = relay.Rows.empty() ? Currency() : MoneyOf(TRowView(relay, 0), "EcrCorrection");
    Currency printed;
    std::int32_t section = 0;
    if (!shiftServices_.Dialogs().EcrFreeReceipt(amount, soFar, limit("MaxEcrCorrection"),
                                                 limit("MaxNegativeEcrCorrection"), printed, section))
        return false;
    // What counts is the sum the dialog reports as printed, not the one asked for. It is added to
    // the shift's running correction, which the next call offers as soFar; administrator
    // corrections do not use up that allowance.
    if (!admin)
        UpdateFields(connection_, "Relay", {{"EcrCorrection", MoneyValue(soFar + printed)}}, "\"WSID\" = ?",
                     {rtl::Variant(Wsid())});
    if (data::TRudEventLog* log = forecourt_->services.eventLog) {
        data::TEcrCorrectionRec rec;
        rec.sum = printed;
        rec.bycash = kind == 1;
        rec.sec = section;
        log->LogEcrCorrection(rec);
    }
    return true;
}

// Brings the row in line with the income in memory, which is the master here. Without a row for
// this workstation nothing is written.
void TData::SyncCashIncoming()
{
    const Currency income = shift_.ownCash->income;
    const db::TDeskRows rows =
        connection_.Query("SELECT \"CashIncoming\" FROM \"Relay\" WHERE \"WSID\" = ?", {rtl::Variant(Wsid())});
    if (rows.Rows.empty())
        return;
    db::TDeskTransaction transaction(connection_);
    // Amounts are compared in minor units, so a difference below one causes no write. The IsNull
    // test fills a column that is still empty even when the income is 0.
    if (CurrToUnits(MoneyOf(TRowView(rows, 0), "CashIncoming")) != CurrToUnits(income) ||
        TRowView(rows, 0).IsNull("CashIncoming"))
        UpdateFields(connection_, "Relay", {{"CashIncoming", MoneyValue(income)}}, "\"WSID\" = ?",
                     {rtl::Variant(Wsid())});
    // Runs even when the income already matched, since the deposits or collections behind the
    // remainder may have changed.
    SyncFinalCashRemainder();
    transaction.Commit();
}

// Gives the figures of the whole station where a station state exists, otherwise those of this
// workstation.
data::TRelayCashInfo TData::FillRelayCashInfo()
{
    data::TRelayCashInfo info;
    // Raw -10000 is -1.0000 and means that no Z report sum was found, which keeps it apart from a
    // real sum of 0.
    info.zrs = Currency::FromRaw(-10000);
    if (const TCashState* s = shift_.stationCash ? shift_.stationCash.get() : shift_.ownCash.get()) {
        info.money.startRemainder = s->startRemainder;
        info.money.cardCredit = s->cardCredit;
        info.money.takings = s->income;
        info.money.deposits = s->otherIncome;
        info.money.toBank = s->toBank;
        info.money.internalCollection = s->collections;
        info.money.finalCash = s->GetCashInDrawer();
    }
    const db::TDeskRows rows = connection_.Query("SELECT \"ZReportSum\" FROM \"Relay\" WHERE \"RelayID\" = ?",
                                                 {rtl::Variant(shift_.relayId.value_or(0))});
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TRowView r(rows, i);
        if (r.IsNull("ZReportSum"))
            continue;
        const Currency z = MoneyOf(r, "ZReportSum");
        // The first sum replaces the -1 marker and later ones are added: rows with NULL, 200 and
        // 300 give 200, then 500, not 499.
        info.zrs = info.zrs >= Currency() ? info.zrs + z : z;
    }
    return info;
}

// False on a workstation without a station state. Returns enter the figure as negative amounts, so
// the answer rests on the net sum in minor units.
bool TData::HasShopSales()
{
    return shift_.stationCash && CurrToUnits(shift_.stationCash->shopCashSales) != 0;
}

// The main computer closes rows of its shift that other workstations left in progress. Their cash
// state is not in this process's memory, so the figures are rebuilt from the tables. WSID 0 is
// left out.
void TData::CloseOpenWorkstationRelays()
{
    if (!IsMainComputer() || !shift_.relayId)
        return;
    const db::TDeskRows open = connection_.Query(
        "SELECT \"WSID\" FROM \"Relay\" WHERE \"InProgress\" = 1 AND \"WSID\" <> 0 AND \"RelayID\" = ?",
        {rtl::Variant(*shift_.relayId)});
    for (std::size_t i = 0; i < open.Rows.size(); ++i) {
        const rtl::Variant ws(TRowView(open, i).IntOr("WSID", 0));
        const db::TDeskRows sold = connection_.Query(
            "SELECT sum(\"Cost\") AS s FROM \"output\" WHERE \"WSID\" = ? AND \"PaymentType\" < 1", {ws});
        // An aggregate without grouping yields one row even when nothing was sold, so row 0 can be
        // read without a check.
        const Currency fuelCash = MoneyOf(TRowView(sold, 0), "s");
        const db::TDeskRows row = connection_.Query("SELECT * FROM \"Relay\" WHERE \"WSID\" = ?", {ws});
        if (row.Rows.empty())
            continue;
        const TRowView r(row, 0);
        // The same formula as TCashState::GetCashInDrawer. Start 1000, card credit 200, fuel cash
        // 5000, deposits 300, collections 4000 and bank 500 give incoming 5200 and a final
        // remainder of 2000.
        const Currency incoming = MoneyOf(r, "CardCreditSum") + fuelCash;
        const Currency final = MoneyOf(r, "InitialCashRemainder") + incoming + MoneyOf(r, "OtherIncoming") -
                               MoneyOf(r, "InternalCollection") - MoneyOf(r, "CashToBank");
        // Figures and flags go in one update, so a row is not marked closed without its sums.
        // Clearing InProgress keeps a second call from picking it again, and the NULL Z report sum
        // makes FillRelayCashInfo skip it.
        UpdateFields(connection_, "Relay",
                     {{"FinalCashRemainder", MoneyValue(final)},
                      {"CashIncoming", MoneyValue(incoming)},
                      {"EndTime", StampValue(shiftServices_.Clock().Now())},
                      {"InProgress", rtl::Variant(0)},
                      {"Closing", rtl::Variant(0)},
                      {"ZReportSum", rtl::Variant::Null()},
                      {"EcrCorrection", rtl::Variant::Null()}},
                     "\"WSID\" = ?", {ws});
    }
}

void TData::LoadCouponKinds()
{
    // Both collections are emptied before the table check, so a database without coupons leaves no
    // kinds or rules from an earlier load.
    couponKinds_.clear();
    couponRules_.clear();
    if (!data::DeskTableExists(connection_, "coupons"))
        return;
    data::TDeskDbAdapter store(connection_);
    for (std::unique_ptr<terminals::TCouponRec>& kind : terminals::LoadCouponKinds(store)) {
        // The ID is copied out first because moving the pointer into the map empties it. A later
        // kind with the same ID replaces the earlier one.
        const std::int32_t id = kind->ID;
        couponKinds_[id] = std::move(kind);
    }
    RebuildCouponRules();
}

}  // namespace station
