#include "station/forecourt/start/shop_sale_parts.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/install_folders.h"
#include "data/db/desk_table_utils.h"
#include "data/events/rud_event_log.h"
#include "platform/rtl/variant_convert.h"
#include "station/cards/card_reader_manager.h"
#include "station/data/evts.h"
#include "station/plugins/plugin_manager.h"
#include "station/shop/return_source.h"
#include "station/shop/shop_discount_groups.h"
#include "station/shop/shop_payment_choice.h"
#include "station/shop/shop_statement_account.h"
#include "station/shop/ui/sell_journal_forms.h"
#include "station/ui/touch_keyboard.h"

namespace forecourt {

station::ui::TWareSellFormParts ShopSaleFormParts(TStation& st, station::TStationServices& services,
                                                  const station::TGoodsReceiptServices& receiptServices)
{
    station::ui::TWareSellFormParts sp;
    sp.storage = services.Shop();
    sp.ecr = services.Ecr();
    // The receipts carry the station's advertising text (all its parts).
    sp.advertisingText = [&st] { return st.data->ReceiptAdvertisingText(); };
    // A kind the station registers at zero price: its receipt carries no
    // discount and no cash given, which the receipt step showed for every
    // kind while the window knew no such rule.
    sp.isNonFiscalPaymentType = [&st](std::int32_t paymentType) {
        return st.data->PaymentRules().IsNonFiscalPaymentType(paymentType, -1);
    };
    sp.eventLog = &services.EventLog();
    sp.cash = &st.data->OwnCash();
    sp.wsid = static_cast<std::uint8_t>(st.data->Wsid());
    sp.mainComputer = st.data->IsMainComputer();
    // A secondary's stock step goes to the main workstation's storage.
    if (st.client)
        sp.mainWareOps = &st.client->WareOperations();
    sp.pendingFolder = core::RudDataDir() + "shopops";
    sp.requestShopOperation = [&st](std::uint8_t kind, const std::string& text, std::string& reason) {
        return st.data->LockWareSales(kind, text, reason);
    };
    sp.releaseShopOperation = [&st] { st.data->UnlockWareSales(); };
    sp.refreshInfo = [] {
        if (station::TEvts* evts = station::Evts())
            evts->MustRefreshMainInfoPane.Signal(nullptr);
        if (station::ui::TPersistentWareSellJournalForm* journal = station::ui::WareSellJournal())
            journal->AppendNewSales();
    };
    // A receipt of an agent's wares names the principal of table Contractors.
    sp.contractor = [&st](std::int32_t id, station::TContractor& contractor) {
        return st.data->GetContractorInfo(id, contractor);
    };
    sp.goodsReceiptOnPrinter = receiptServices.printOnPrinter;
    sp.goodsReceiptAutoPrint = receiptServices.autoPrint;
    sp.printLastGoodsReceipt = [&services, &st, receiptServices] {
        station::PrintLastWareReceiptCopy(*services.Shop(), st.data->Wsid(), receiptServices);
    };
    if (services.PluginsLoaded()) {
        sp.wareVeto = [](std::int32_t code, std::string& message) {
            return station::PluginManager().WareHookBeforeAddingToCheck(code, message);
        };
        sp.receiptPlugins = [](bool isReturn, std::int32_t payment, double cashGiven,
                               const std::vector<station::TShopSaleContext::TPluginReceiptLine>& lines) {
            std::vector<station::TRudPluginManager::TWareLine> wares;
            for (const auto& l : lines)
                wares.push_back({l.wareCode, l.quantity, l.unitPrice, l.amount});
            return station::PluginManager().BeforeSellOrRetWares(isReturn, payment, cashGiven, wares);
        };
    }
    // A touch workstation's window carries the shop keyboard on its
    // touch panel, in the colour of the workstation's settings.
    sp.touchMode = core::TouchScreenSupport();
    if (sp.touchMode) {
        const db::TDeskRows colour = st.data->Connection().Query(
            "SELECT BrushColor FROM TouchScrSettings WHERE WSID = ?", {rtl::Variant(st.data->Wsid())});
        if (!colour.Rows.empty() && !colour.Rows[0][0].IsNull())
            sp.touchPanelColour = static_cast<std::uint32_t>(rtl::VarToInt64(colour.Rows[0][0]));
        sp.makeTouchKeyboard = [](QWidget* parent) {
            return new station::ui::TKeyBoardFrm(station::ui::TKeyBoardFrm::kShopPad, parent);
        };
    }
    sp.dontControlRemainders = core::DontControlWareRemainders();
    sp.allowNegativeRemainders = core::EnableNegativeWareRemainders();
    sp.allowNegativeComponentRemainders = core::EnableNegativeIngridientRemainders();
    sp.allowReturnOutsideShift = core::IsOpt(0x70040000);
    // A return's sale receipt names its payment and its terminal as
    // the card manager knows them.
    station::TCardReaderManager& returnCards = services.Cards();
    sp.receiptNames = station::ReturnReceiptNamesOf(returnCards, [&st](std::int32_t id) {
        return st.data->PaymentRules().GetCouponPaymentName(id);
    });
    sp.returnTerminal = [&returnCards](std::int32_t termId) {
        return station::ReturnTerminalOf(returnCards, termId);
    };
    // The keypad's payment choice: money coupon kinds and the card
    // payments of every terminal, in the station's order, or with
    // the coupons first while a discount on one ware or a discount
    // card's group is chosen.
    const auto shopOffer = [&st, &returnCards](bool terminalsFirst) {
        std::vector<std::pair<std::int32_t, std::string>> coupons;
        if (data::DeskTableExists(st.data->Connection(), "coupons"))
            for (const auto& r :
                 st.data->Connection().Query(station::ShopCouponOfferQuery(core::EnableCouponPayment())).Rows)
                if (r.size() >= 2 && !r[0].IsNull())
                    coupons.emplace_back(rtl::VarToInt(r[0]), r[1].IsNull() ? "" : rtl::VarToStr(r[1]));
        station::TCardPayments cards;
        returnCards.GetCardPayments(station::kShopOfferKinds, -1, cards, false);
        return station::ShopPaymentOffer(coupons, cards, terminalsFirst, &st.data->Connection());
    };
    sp.paymentOffer = [shopOffer] { return shopOffer(core::TerminalsFirstInPaymentList()); };
    sp.paymentOfferCouponsFirst = [shopOffer] { return shopOffer(false); };
    // A coupon kind's name and the discount of its series.
    sp.couponKind = [&st](std::int32_t id) -> std::optional<station::ui::TWareSellFormParts::TCouponKind> {
        const terminals::TCouponRec* rec = st.data->PaymentRules().CouponKind(id);
        if (!rec)
            return std::nullopt;
        station::ui::TWareSellFormParts::TCouponKind kind;
        kind.name = rec->Name;
        kind.hasDiscount = rec->FindProductDiscount(0, kind.discount.type, kind.discount.value);
        return kind;
    };
    // Shop discounts: the ware discount groups, the discount cards
    // with the station's stop list and the plug-ins' codes.
    sp.shopDiscounts = core::ShopDiscountSupport();
    sp.discountStopList = station::DeskDiscountStopList(st.data->Connection());
    sp.discountGroupName = [&st](std::int32_t code) {
        const db::TDeskRows rows = st.data->Connection().Query(
            "SELECT name FROM WareDiscountGroups WHERE code = ?", {rtl::Variant(code)});
        return rows.Rows.empty() || rows.Rows[0].empty() || rows.Rows[0][0].IsNull()
                   ? std::string()
                   : rtl::VarToStr(rows.Rows[0][0]);
    };
    if (services.PluginsLoaded()) {
        const auto answerOf = [](const station::TPluginBarcodeAnswer& a) {
            // The plug-in gives the group in its value, flagged by its
            // rule flag.
            return station::TShopPluginAnswer{a.paymentType, a.useRule,
                                              static_cast<std::int32_t>(a.discountValue), a.answer};
        };
        sp.pluginBarcode = [answerOf](const std::string& text, station::TShopPluginAnswer& answer) {
            station::TPluginBarcodeAnswer a;
            if (!station::PluginManager().HandleBarcode(text, -1, a))
                return false;
            answer = answerOf(a);
            return true;
        };
        sp.pluginStrip = [answerOf](const std::string& text, station::TShopPluginAnswer& answer) {
            station::TPluginBarcodeAnswer a;
            if (!station::PluginManager().HandleMagneticStrip(text, -1, a))
                return false;
            answer = answerOf(a);
            return true;
        };
    }
    // A statement sale debits the station account it names.
    sp.chooseStatementAccount = [&st](std::int32_t paymentId) {
        return station::ChooseStatementAccount(*st.data, paymentId);
    };
    // The rest of an LNR bill: card coupons and the payment cards of
    // the other terminals.
    sp.restPaymentOffer = [&st, &returnCards](std::int32_t terminal) {
        std::vector<std::pair<std::int32_t, std::string>> coupons;
        if (data::DeskTableExists(st.data->Connection(), "coupons"))
            for (const auto& r : st.data->Connection().Query(station::ShopRestCouponQuery()).Rows)
                if (r.size() >= 2 && !r[0].IsNull())
                    coupons.emplace_back(rtl::VarToInt(r[0]), r[1].IsNull() ? "" : rtl::VarToStr(r[1]));
        station::TCardPayments cards;
        returnCards.GetCardPayments(16 | 64, terminal, cards, false);
        return station::ShopRestPaymentOffer(coupons, cards);
    };
    return sp;
}

}  // namespace forecourt
