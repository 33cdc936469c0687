/*
 * Connects the fuel and ware sale journals to the running station. Each opening function fills a
 * parts structure with callbacks and hands it to the journal window; the makeLogic callback in it
 * later builds the object that holds the journal's rules. That object reaches payment rules,
 * pumps, register, event log and plug-ins through the small lambdas bound here, so a sale's change
 * travels from the window to the logic and out through them. The lambdas mostly hold references to
 * the station, services and admin mode, so those objects must outlive the journal.
 */
#include "station/forecourt/start/sell_journals.h"

#include <QApplication>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/events/event_values.h"
#include "data/events/pump_correction_records.h"
#include "data/events/rud_event_log.h"
#include "data/reports/report_manager.h"
#include "devices/pumps/product_state.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/shared/coupons.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "station/data/evts.h"
#include "station/plugins/plugin_manager.h"
#include "station/pumppanel/ui/pump_aux_dialogs.h"
#include "station/shop/fuel_sell_journal.h"
#include "station/shop/ware_sell_journal.h"
#include "station/shop/ui/sell_journal_forms.h"

namespace forecourt {

std::string DriverCardPaymentName(std::int32_t code, std::int32_t terminal)
{
    // The driver manager fills both strings in one call; the device name is needed only to make
    // that call and is dropped.
    std::string name, device;
    if (terminals::TCardReaderDriverManager* drivers = terminals::CardDriverManager())
        drivers->PaymentTypeName(code, terminal, name, device);
    return name;
}

void OpenFuelSellJournal(TStation& st, station::TStationServices& services, station::TFuelCheckPrinter& fuelChecks,
                         station::TAdminMode& admin, std::function<core::TVariantHolder*()> barcodes)
{
    station::ui::TFuelSellJournalParts jp;
    // The barcodes function is copied into the lambda because the parameter ends with this call,
    // while st, services and admin are held by reference.
    jp.makeLogic = [&st, &services, &admin, barcodes] {
        station::TData& data = *st.data;
        // These settings are a snapshot taken when the logic is made: a pump count or register
        // capability that changes later is not seen until makeLogic runs again. The callbacks
        // below differ, since they ask the station at each call.
        station::TFuelJournalSettings settings;
        settings.workplaceType = data.Forecourt().site.workplaceType;
        settings.touchScreen = core::TouchScreenSupport();
        settings.pumpCount = data.Forecourt().pumps.Count();
        if (devices::TEcr* ecr = services.Ecr())
            settings.ecrCapabilities = ecr->GetCapabilities();
        station::TFuelJournalServices s;
        // Asked on each call rather than stored, so a shift opened or closed while the journal is
        // on screen takes effect at once.
        s.shiftOpen = [&data] { return data.IsRelayInProgress(); };
        s.adminMode = [&admin] { return admin.On(); };
        s.couponPaymentName = [&data](std::int32_t c) { return data.PaymentRules().GetCouponPaymentName(c); };
        s.cardPaymentName = DriverCardPaymentName;
        // False means no pump has that number, and then side and product keep whatever the caller
        // put in them.
        s.pump = [&data](std::int32_t no, std::int32_t& side, std::string& product) {
            pumps::TPump* pump = data.Forecourt().pumps.Find(no);
            if (!pump)
                return false;
            side = pump->FpID();
            product = pump->GetProductName();
            return true;
        };
        s.accountCarNumber = [&data](std::int32_t id) { return data.GetListAccountCarNumber(id); };
        s.accountClientName = [&data](std::int32_t id) { return data.GetListAccountClientName(id); };
        s.bookOverflowBack = [&data](const data::TOverflowDeletionRec& o) {
            data.RecordOverflowDeletion(data.Wsid(), o);
        };
        s.logOverflowDeletion = [&services](const data::TOverflowDeletionRec& o) {
            services.EventLog().LogOverflowDeletion(o, 0);
        };
        s.showError = [](const std::string& t, const std::string& c) { core::ShowError(t, c); };
        s.showInfo = [](const std::string& t, const std::string& c) { core::ShowInfo(t, c); };
        s.confirm = [](const std::string& t, const std::string& c) { return core::Confirm(t, c); };
        s.journalChanged = [] {
            // The event hub may be absent, in which case the change is simply not announced.
            if (station::TEvts* evts = station::Evts())
                evts->FuelSellJournalChanged.Signal(nullptr);
        };
        // A payment change's accounts, statistics, register sections
        // and payment rules.
        static std::unique_ptr<station::IFuelJournalAccounts> fuelAccounts;
        // The logic gets only a raw pointer, so the static keeps the accounts alive after this
        // lambda returns. Every run of makeLogic replaces the object and destroys the previous
        // one, so an earlier logic must be finished with its accounts before a new one is made.
        fuelAccounts = station::StationFuelJournalAccounts(data);
        s.accounts = fuelAccounts.get();
        station::BindStationFuelJournalModels(data, s);
        s.paymentCategory = [&data](std::int32_t type) { return data.PaymentRules().GetPaymentCategory(type, -1); };
        const bool nonCashReceipts = (settings.ecrCapabilities & 0x10u) != 0;
        s.isFiscal = [&data, nonCashReceipts](std::int32_t type) {
            // Both rules must agree: a payment type listed as non-fiscal stays so even when the
            // first test, which takes the register's non-cash ability into account, says fiscal.
            return data.PaymentRules().IsFiscalPaymentType(type, -1, nonCashReceipts) &&
                   !data.PaymentRules().IsNonFiscalPaymentType(type, -1);
        };
        s.numberedCoupon = [&data](std::int32_t c) {
            const terminals::TCouponRec* kind = data.PaymentRules().CouponKind(c);
            return kind && kind->InputByMask;
        };
        // The plug-ins told of the sale taken back and of the new one.
        if (services.PluginsLoaded())
            s.recordDoze = [](const station::TFuelJournalRow& row, double amount) {
                // The cost of 1000 ml after the row's discount is the discounted price of a litre.
                // The hook receives the full price and the difference, both in raw currency units:
                // with a price of 50.00 and a discounted litre at 47.50, the difference stands for
                // 2.50. Without loaded plug-ins recordDoze is left unset.
                const rtl::Currency perLitre = data::mlDozeCost(1000, row.discountType, row.discountValue,
                                                                row.price);
                station::PluginManager().RecordDoze(
                    row.timeStamp.Value(), row.paymentType, row.productCode, row.tankNo, row.sideNumber,
                    row.pumpNo, amount, row.price.Raw(), row.price.Raw() - perLitre.Raw(), row.density,
                    row.checkPrinted, row.paymentInfo, row.paymentName, row.additionalPaymentInfo);
            };
        s.logPaymentTypeChange = [&services](const station::TFuelJournalRow& before,
                                             const station::TFuelJournalRow& after) {
            data::TPaymentTypeChangeRec rec;
            station::FillPaymentTypeChangeRecord(before, after, rec);
            // Set after the record is filled, so the logged time is the moment of the change and
            // not that of the sale. The entry goes under the event group of the row as it was
            // before the change.
            rec.SetTime(rtl::Now());
            services.EventLog().LogPaymentTypeChange(rec, before.eventGroupId);
        };
        // The register's return of the old sale and sale of the new one.
        s.registerFuelReceipt = [&services](const station::TFuelJournalRow& row, bool isReturn,
                                            std::string& error) {
            // The register is looked up for each receipt instead of being captured, so one that
            // appears or goes away while the journal is open is noticed.
            devices::TEcr* ecr = services.Ecr();
            if (!ecr || !ecr->Present()) {
                error = "ККМ не подключена";
                return false;
            }
            pumps::TFuelReceipt r;
            station::FillFuelJournalReceipt(row, r);
            const std::int32_t id = isReturn ? ecr->RegisterFuelReturn(r) : ecr->RegisterFuelSale(r);
            // Only a negative id counts as refusal here, so 0 passes as success. The non-fiscal
            // calls further down use the opposite convention, where 0 is the failure.
            if (id < 0) {
                // The register's own message is preferred; the fixed text stands in when it gives
                // none, so the user never sees an empty error.
                error = ecr->LastError().empty() ? std::string("ККМ не приняла чек") : ecr->LastError();
                return false;
            }
            return true;
        };
        // Numbered coupons, the product's discounts and the rounding output.
        s.couponKind = [&data](std::int32_t c, const station::TFuelJournalRow& row)
            -> std::optional<station::TFuelCouponKind> {
            const terminals::TCouponRec* kind = data.PaymentRules().CouponKind(c);
            if (!kind)
                return std::nullopt;
            station::TFuelCouponKind k;
            k.inLiters = kind->InLiters;
            k.byMask = kind->InputByMask;
            // The limit is worked out in the coupon's own unit. For a sale of 20 litres costing
            // 1000.00, a litre coupon is measured against 20 and a money coupon against 1000.
            k.limit = kind->LimitAmount(false, kind->InLiters ? row.amount : row.cost.ToDouble());
            // The result is ignored on purpose of the flow: a kind without a discount for this
            // product is still a valid kind and is returned.
            kind->FindProductDiscount(row.productCode, k.discountType, k.discountValue);
            return k;
        };
        s.enterCouponNumbers = [&data, barcodes](std::int32_t c, const station::TFuelJournalRow& row,
                                                 terminals::TCouponNumbersRecord& numbers, std::int32_t& total) {
            const terminals::TCouponRec* kind = data.PaymentRules().CouponKind(c);
            if (!kind)
                return false;
            station::ui::TCouponEntryContext context;
            context.productCode = row.productCode;
            context.pump = row.sideNumber;
            context.productName = row.productName;
            // The holder is fetched at the moment of entry, so it is the one in use then and not
            // the one present when the journal opened.
            context.reader = barcodes ? barcodes() : nullptr;
            double amount = 0;
            if (!station::ui::EnterCouponNumbers(*kind, std::string(), numbers, amount,
                                                 QApplication::activeWindow(), context))
                return false;
            // Rounds to the nearest whole number, halves away from zero: 19.5 becomes 20. When
            // entry is cancelled the function has already returned and total is untouched.
            total = static_cast<std::int32_t>(std::llround(amount));
            return true;
        };
        s.registerUsedCoupons = [&data](std::int32_t c, const terminals::TCouponNumbersRecord& numbers) {
            data.RegisterUsedCoupons(c, numbers);
        };
        s.paymentAllowed = [&data](std::int32_t type) {
            return data.PaymentRules().IsPaymentTypeAllowed(type, -1);
        };
        s.productDiscount = [&data](const station::TFuelJournalRow& row, std::int32_t type, std::int64_t ml,
                                    std::uint8_t& discountType, double& value) {
            pumps::TPump* pump = data.Forecourt().pumps.Find(row.pumpNo);
            pumps::TProductState* product = pump ? pump->ProductState() : nullptr;
            if (!product)
                return false;
            // The "not set" mark must be put in before CalcDiscounts, because the return value
            // below tells a found discount from none by whether the mark is still there.
            discountType = data::kDiscountNotSet;
            value = 0;
            product->CalcDiscounts(type, false, discountType, value, ml, row.timeStamp, rtl::Now());
            return discountType != data::kDiscountNotSet;
        };
        s.litreRoundType = [&data] { return data.Forecourt().config.doseRoundTypeByLitre; };
        s.doseRoundType = [&data] { return data.GetDozeRoundType(); };
        s.roundingPaymentType = [&data] { return data.GetRoundingPaymentType(); };
        s.recordRoundingOutput = [&data](const station::TFuelJournalRow& row, std::int32_t type,
                                         double amount) {
            pumps::TPump* pump = data.Forecourt().pumps.Find(row.pumpNo);
            // The amount is passed on in thousandths, so 0.25 becomes 250; rounding keeps a
            // product that lands just under a whole number from losing a unit. An unknown pump and
            // a refused record both end in the exception, so the caller cannot carry on as if the
            // output had been written.
            if (!pump || !pump->RecordOutput(static_cast<std::int32_t>(std::llround(amount * 1000)), type,
                                             row.price, false, false))
                throw rtl::Exception("Отпуск округления не записан");
        };
        return std::make_unique<station::TFuelSellJournalLogic>(data.Connection(), data.Wsid(), settings, s);
    };
    jp.printer = &fuelChecks;
    // The goods receipt as the register's non-fiscal sale "Товарный чек".
    jp.printOnEcr = [&services](const station::TFuelJournalRow& row) {
        devices::TEcr* ecr = services.Ecr();
        if (!ecr) {
            core::ShowError("ККМ не подключена", "Ошибка");
            return;
        }
        // The receipt shows the litre price after discount, while the total is taken from the
        // row's stored cost and not multiplied out again, so rounding cannot make it differ from
        // the sale.
        const rtl::Currency price = data::mlDozeCost(1000, row.discountType, row.discountValue, row.price);
        if (ecr->RegisterNonFiscalSale(0, ecr->GetReceiptPaymentKind(row.paymentType), row.eventGroupId,
                                       row.ecrSection, row.sideNumber, row.productName, price, row.amount,
                                       row.cost, "Товарный чек") == 0)
            core::ShowError("ККМ не приняла товарный чек: " + ecr->LastError(), "Ошибка");
    };
    station::ui::ShowFuelSellJournal(jp, nullptr);
}

void OpenWareSellJournal(TStation& st, station::TStationServices& services, station::TAdminMode& admin,
                         const station::TGoodsReceiptServices& receiptServices)
{
    station::ui::TWareSellJournalParts jp;
    jp.makeLogic = [&services, &st, &admin] {
        station::TData& data = *st.data;
        station::TWareJournalServices s;
        s.shiftOpen = [&data] { return data.IsRelayInProgress(); };
        s.adminMode = [&admin] { return admin.On(); };
        s.paymentDisplayName = [&data](std::int32_t c) {
            // Starts as the number itself, so a lookup that leaves the text alone shows the code,
            // such as "7", instead of a blank.
            std::string text = std::to_string(c);
            data.GetPaymentTypeName(c, false, text);
            return text;
        };
        static std::unique_ptr<station::IJournalAccounts> accounts;
        // Same ownership as in the fuel journal: the static owns the accounts, the logic borrows
        // them, and the next makeLogic frees them.
        accounts = station::StationJournalAccounts(data);
        s.accounts = accounts.get();
        s.cash = &data.OwnCash();
        s.eventLog = &services.EventLog();
        s.isNonCashKeptOffEcr = [&data](std::int32_t payment) {
            return station::NonCashKeptOffEcr(data.PaymentRules(), payment);
        };
        // Here the register pointer is captured when the logic is made. With no register at that
        // moment registerReceipt stays unset for the life of this logic, and a captured register
        // must outlive it.
        if (devices::TEcr* ecr = services.Ecr())
            s.registerReceipt = [ecr, &services](const data::TWareCheck& check, std::int32_t payment,
                                                 bool isReturn, std::string& error) {
                return station::RegisterCheckOnEcr(*ecr, *services.Shop(), check, payment, isReturn, true,
                                                   error);
            };
        s.showError = [](const std::string& t, const std::string& c) { core::ShowError(t, c); };
        s.showBigError = [](const std::string& t, const std::string& c) { core::ShowError(t, c); };
        s.refreshInfo = [] {
            if (station::TEvts* evts = station::Evts())
                evts->MustRefreshMainInfoPane.Signal(nullptr);
        };
        s.journalChanged = [] {
            // Ware changes raise the same event as the fuel journal, so its listeners hear of
            // both.
            if (station::TEvts* evts = station::Evts())
                evts->FuelSellJournalChanged.Signal(nullptr);
        };
        // The shop is dereferenced without a test, so it must exist before this journal is opened.
        return std::make_unique<station::TWareSellJournalLogic>(*services.Shop(), data.Connection(),
                                                                data.Wsid(), s);
    };
    // The receipt services are captured by value, so printing does not depend on the caller's
    // object still existing.
    jp.printCopy = [receiptServices](const devices::TCheckCopy& copy, rtl::TDateTime time) {
        station::TCommonShopReports reports(receiptServices);
        reports.SetShopName(receiptServices.org().shopOrganizationName);
        reports.PrintReceiptCopy(copy, time, false);
    };
    jp.printCopyOnEcr = [&services](const devices::TCheckCopy& copy) {
        devices::TEcr* ecr = services.Ecr();
        if (!ecr) {
            core::ShowError("ККМ не подключена", "Ошибка");
            return;
        }
        std::int64_t total = 0;
        for (std::size_t i = 0; i < copy.Count(); ++i)
            total += copy.GetDetail(i).Amount;
        // The register takes ownership of the check, so it is given its own copy and the caller's
        // stays intact. The total is the sum of the line amounts computed above, 0 for a check
        // without lines.
        if (ecr->PrintCheckCopy(std::make_unique<devices::TCheckCopy>(copy), 0, total, "Товарный чек") == 0)
            core::ShowError("ККМ не приняла товарный чек: " + ecr->LastError(), "Ошибка");
    };
    jp.pickWare = [&services] { return services.Shop()->PickWareOrService(""); };
    jp.shopName = [receiptServices] { return receiptServices.org().name; };
    // Read at each call, so the journal follows the station to a new shift.
    jp.relayOrder = [&st] { return st.data->Shift().relayOrder; };
    jp.templateFiles = [] {
        return station::reports::GetReportManager().TemplateFiles(station::kWareSellJournalTemplate);
    };
    station::ui::ShowWareSellJournal(jp, nullptr);
}

}  // namespace forecourt
