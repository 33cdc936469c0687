/*
 * Binds the cash report's logic to the running station by filling a TCashReportSources with
 * lambdas, and runs the report as a modal window. The lambdas read the station data, the fiscal
 * register, the shop storage and the shift's events when they are called, not when they are made,
 * so a refresh of the logic sees current figures. RunCashReport asks the register for its totals
 * first, then warns about fuellings still held here, and only then builds the logic and the form
 * over it. The objects behind the parts must outlive the logic.
 */
#include "station/reports/ui/cash_report_station.h"

#include <optional>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/runtime/touch_dialogs.h"
#include "core/base/money/utils_money.h"
#include "data/events/account_records.h"
#include "data/events/event_enumeration.h"
#include "data/shop/shop_storage.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "devices/station/fiscal/ecr_driver.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/terminals/card_driver_manager.h"
#include "station/cards/card_payment_types.h"
#include "station/data/payment_rules.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"
#include "station/reports/ui/cash_report_form.h"
#include "station/reports/ui/grid_printing.h"

#include <QKeySequence>
#include <QShortcut>

namespace station::ui {

namespace {

using rtl::Currency;

// Both ends belong to the range. The distance from the first value is what the card drivers take
// as their own payment number: 0x50000003 becomes 2.
constexpr std::int32_t kSmartCardFirst = 0x50000001;
constexpr std::int32_t kSmartCardLast = 0x7FFFFFFE;

// Covers both ways of having no register, a null pointer and a driver that reports itself absent,
// so callers may use ecr freely once this is true.
bool RegisterPresent(devices::TEcr* ecr) { return ecr && ecr->IsPresent(); }

}  // namespace

reports::TCashReportSources StationCashReportSources(const TCashReportStationParts& parts)
{
    // The lambdas below capture this reference and copies of the pointers, never parts itself. The
    // parts structure may therefore go once the function returns, but the objects it points to may
    // not.
    TData& data = *parts.data;
    devices::TEcr* ecr = parts.ecr;
    reports::TCashReportSources s;
    s.cashInDrawer = [&data] { return data.GetCashInDrawer(); };
    s.cashIncome = [&data] { return data.OwnCash().income; };
    // A shift without a relay id does not count as current; the test before the dereference also
    // keeps an empty optional from being read.
    s.shiftIsCurrent = [&data] { return data.Shift().relayId && *data.Shift().relayId == data.Shift().stationRelayId; };
    s.shiftOpen = [&data] { return data.IsRelayInProgress(); };
    s.adminMode = [&data] { return data.Forecourt().site.adminMode; };
    // Runs the query anew on each call and takes this workstation's rows only. A row with no
    // section or payment type goes in as 0, so its cost is still handed to the logic.
    s.fuelSales = [&data] {
        const db::TDeskRows rows = data.Connection().Query(
            "SELECT \"EcrSection\", \"PaymentType\", \"Cost\" FROM \"Output\" WHERE \"WSID\" = ?",
            {rtl::Variant(data.Wsid())});
        std::vector<reports::TCashFuelRow> out;
        for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
            const TRowView row(rows, i);
            out.push_back({row.IntOr("EcrSection", 0), row.IntOr("PaymentType", 0), MoneyOf(row, "Cost")});
        }
        return out;
    };
    data::TShopStorage* shop = parts.shop;
    // Without a usable shop storage the answer is an empty list, so the report goes on with fuel
    // alone.
    s.wareSales = [&data, shop] {
        std::vector<reports::TCashWareRow> out;
        if (!shop || !shop->IsInitialized())
            return out;
        const db::TDeskRows rows = shop->OpenOwnWareSales(data.Wsid());
        for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
            const TRowView row(rows, i);
            out.push_back({row.IntOr("EcrSection", 0), MoneyOf(row, "Cost"), row.Bool("IsReturn"),
                           row.IntOr("PaymentID", 0)});
        }
        return out;
    };
    // Copied so that the lambda owns its own callable and does not depend on parts being alive
    // when credits are read.
    auto shiftEvents = parts.shiftEvents;
    s.credits = [&data, shiftEvents] {
        std::vector<reports::TCashCreditRow> out;
        // Only a workstation that took card credits this shift has any to
        // look for; the stream is read once per refresh then.
        if (data.OwnCash().cardCredit == Currency() || !shiftEvents)
            return out;
        std::unique_ptr<data::TEventStreamEnumeration> events = shiftEvents();
        if (!events)
            return out;
        const std::int32_t wsid = data.Wsid();
        // Each record is owned by rec for one turn of the loop, so the number and the sum are
        // copied out before the next one is read. A null record ends the stream.
        while (std::unique_ptr<data::TDataRec> rec = events->Next()) {
            if (rec->WSID() != wsid)
                continue;
            // The last field tells the two kinds apart for the logic: false for a card credit,
            // true for an account credit. Records of other types pass by without a trace.
            if (const auto* card = dynamic_cast<const data::TCardCreditRec*>(rec.get()))
                out.push_back({card->nr, card->sum, false});
            else if (const auto* account = dynamic_cast<const data::TAccountCreditRec*>(rec.get()))
                out.push_back({account->nr, account->sum, true});
        }
        return out;
    };
    s.isCashDomain = [&data](std::int32_t p) {
        return data.PaymentRules().GetPaymentCategory(p, -1) == kPayCategoryCash;
    };
    terminals::TCardReaderDriverManager* cards = parts.cardDrivers;
    // Decides whether a payment type should show up in the register's cash figures. It must be
    // fiscal under the payment rules and not also listed as non-fiscal, and a smart-card type can
    // still be ruled out by its terminal's driver.
    s.countsOnRegister = [&data, ecr, cards](std::int32_t p) {
        // Read at each call, since the answer of the rules depends on whether the register present
        // now can print cashless receipts; with no register it is false.
        const bool cashlessReceipts =
            RegisterPresent(ecr) && (ecr->GetCapabilities() & devices::kEcrCapCashlessReceipts) != 0;
        const TPaymentRules& rules = data.PaymentRules();
        if (!rules.IsFiscalPaymentType(p, -1, cashlessReceipts) || rules.IsNonFiscalPaymentType(p, -1))
            return false;
        // A terminal whose driver sets bit 9 registers its smart-card
        // payments itself.
        if (cards && p >= kSmartCardFirst && p <= kSmartCardLast) {
            // A negative terminal number means that none was found for this payment, and the type
            // then stays on the register.
            const std::int32_t term = cards->TerminalOfPaymentID(p - kSmartCardFirst, data.Wsid());
            if (term >= 0 && cards->DriverHasBit9(term))
                return false;
        }
        return true;
    };
    s.isShopCashKind = [](std::int32_t p) { return TPaymentDesc::IsCashKind(p); };
    s.registerPresent = [ecr] { return RegisterPresent(ecr); };
    s.requestRegisters = [&data] { data.RequestEcrTotals(true); };
    // With no register the figure is -1, the same mark the section totals use for a missing value.
    s.registerCash = [ecr] { return RegisterPresent(ecr) ? ecr->CashInDrawer().ToDouble() : -1.0; };
    s.registerSection = [ecr](std::int32_t n) -> std::optional<Currency> {
        if (!RegisterPresent(ecr))
            return std::nullopt;
        // Compared as exact Currency, so only -1 itself becomes an empty value; a section total of
        // 0 is passed on as a real figure.
        const Currency sum = ecr->SectionTotal(n);
        // The register reads -1 for a section it gave no figure for.
        if (sum == Currency::FromInt(-1))
            return std::nullopt;
        return sum;
    };
    // The free receipt window opens with the amount; its section is the
    // operator's to confirm there.
    s.correctRegister = [&data](std::int32_t, Currency amount) { return data.CheckEcrCorrection(1, amount); };
    // The dialog opens with the current sum as its text. On cancel the function leaves sum
    // untouched, so the caller keeps the amount it proposed.
    s.askSum = [](const std::string& caption, const std::string& prompt, Currency& sum) {
        std::string text = core::utils::CurrStr(sum, false);
        if (!core::DialogService().InputQuery(caption, prompt, text, false))
            return false;
        sum = Currency::FromDouble(core::InputTextToFloat(text));
        return true;
    };
    // Zero and negative sums are refused before the register is reached; the direction comes from
    // payIn alone, never from the sign. With payIn true, 150 goes to CashIn, otherwise to CashOut.
    s.cashInOut = [ecr](bool payIn, Currency sum) {
        if (!RegisterPresent(ecr) || sum <= Currency())
            return false;
        return payIn ? ecr->CashIn(sum, "") : ecr->CashOut(sum, "");
    };
    return s;
}

void InstallCashReportPrinting(QWidget& form, TData& data)
{
    // Owned by the form and active only with it, so the references held by the lambda are not used
    // after the form has gone.
    auto* print = new QShortcut(QKeySequence("Ctrl+P"), &form);
    QObject::connect(print, &QShortcut::activated, &form,
                     [&form, &data] { PrintFormGrids(&form, data.Connection(), data.Wsid()); });
}

void RunCashReport(const TCashReportStationParts& parts, QWidget* parent)
{
    TData& data = *parts.data;
    // The register has to finish what it is doing before the totals are requested, and both steps
    // precede the logic so that its first refresh can find the figures.
    if (RegisterPresent(parts.ecr)) {
        parts.ecr->WaitForCompletion();
        data.RequestEcrTotals(true);
    }
    bool fuellingHere = false;
    // One pump with a job captured by this workstation is enough; pumps held by other workstations
    // do not matter.
    for (pumps::TPump* pump : data.Forecourt().pumps.Items())
        fuellingHere = fuellingHere || pump->HasJobCapturedHere();
    const bool duringOutput = core::EnableEcrCorrectionDuringOutput();
    if (fuellingHere) {
        std::string text = "Отчет по кассе может быть неверным ввиду незавершенного отпуска по некоторым ТРК";
        if (!duringOutput)
            text += "\nКоррекция запрещена";
        core::WWarn(text, "Предупреждение");
    }
    reports::TCashReportLogic logic(StationCashReportSources(parts));
    // Correction is barred in just one case of four: a fuelling runs here and the option is off.
    // This matches the second line of the warning above.
    logic.SetCorrectionAllowed(!fuellingHere || duringOutput);
    // Declared after logic and therefore destroyed before it, which the reference held by the form
    // requires.
    TCashReportForm form(logic, parent);
    InstallCashReportPrinting(form, data);
    form.exec();
}

}  // namespace station::ui
