// The texts around a job's fuel receipts: the extra lines under the item
// (account, coupons, card, plug-in text, signature blank), the advertising
// text, the slip of an account payment and the receipts of technological
// output. The station's names and texts come from the data module; without
// it the lines hold only what the job itself knows.
#include <cmath>
#include <optional>

#include "core/base/money/ucy.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump.h"
#include "platform/rtl/format.h"

namespace pumps {

namespace {

// Program options of the receipt lines.
constexpr std::uint32_t kOptTwoAccounts = 0x30000004;         // "Двухсчетовый учет по ведомостям"
constexpr std::uint32_t kOptPrintClient = 0x50000100;         // "Печатать наименование организации в чеке по ведомости"
constexpr std::uint32_t kOptPrintAccountName = 0x50000400;    // "Печатать наименование счета в чеке по ведомости"
constexpr std::uint32_t kOptPrintCarNumber = 0x50000200;      // "Печатать номер А/М в чеке по ведомости"
constexpr std::uint32_t kOptSignatureBlank = 0x60000400;      // "Печатать бланк для подписи водителя в чеке по ведомости"
constexpr std::uint32_t kOptCouponNominals = 0x50200000;      // "Печатать номинал использованных талонов в чеке"
constexpr std::uint32_t kOptCouponNumbers = 0x60200000;       // "Печатать номера использованных талонов в чеке"
constexpr std::uint32_t kOptGoodsReceipt = 0x60001000;        // "Печатать товарный чек на обычном принтере"
constexpr std::uint32_t kOptGoodsReceiptAlways = 0x60002000;  // "Автоматически печатать товарный чек на принтере при каждой продаже"

std::string Trimmed(const std::string& s)
{
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const auto b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string Money2(double v)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

std::vector<std::string> TPump::BuildReceiptExtraLines(bool withAccount)
{
    IForecourtData& data = fc_.Data();
    std::vector<std::string> lines;
    const std::int32_t kind = Job.PaymentKind;
    if (IsAccountKind(kind) && withAccount) {
        const bool two = core::IsOpt(kOptTwoAccounts);
        auto accountLines = [&](std::int32_t number, bool paying) {
            if (paying && !Job.WaybillText.empty()) lines.push_back("Пут.лист: " + Job.WaybillText);
            const TListAccountInfo info = data.ListAccount(number);
            if (!info.found) return;
            if (!paying) lines.push_back("Счет №" + std::to_string(number));
            if (core::IsOpt(kOptPrintClient)) lines.push_back("Организация: " + info.clientName);
            if (core::IsOpt(kOptPrintAccountName) && !Trimmed(info.accountName).empty())
                lines.push_back((!two ? "Счет: " : paying ? "Водитель: " : "А/М: ") + info.accountName);
            if (core::IsOpt(kOptPrintCarNumber) && !Trimmed(info.carNumber).empty())
                lines.push_back("№ А/М: " + info.carNumber);
        };
        accountLines(kind & 0x0FFFFFFF, true);
        if (two && Job.AccountId > 0) accountLines(Job.AccountId, false);
    }
    if (kind > 0 && kind < kPayWholesale) {
        lines.push_back("Оплата: " + data.PaymentName(kind));
        const TCouponKindRules* rules = data.FindCouponKind(kind);
        if (rules && rules->hasNominalRules && core::IsOpt(kOptCouponNominals)) {
            std::string used;
            if (rules->inLitres)
                used = std::to_string(Job.CouponCount ? Job.CouponCount : Job.ReceiptDose / 1000) + GetUnitName();
            else
                used = std::to_string(Job.CouponCount ? Job.CouponCount : std::int32_t(std::lround(Job.CheckSum)));
            lines.push_back("(Ипользовано талонов на " + used + ")");
        }
        if (rules && rules->numbered && core::IsOpt(kOptCouponNumbers) && CouponNumbers.Count > 0) {
            std::string numbers;
            for (std::int32_t i = 0; i < CouponNumbers.Count; ++i) {
                if (i) numbers += ' ';
                numbers += data.CouponNominalName(kind, CouponNumbers.GetTag(i)) + "-" +
                           std::to_string(CouponNumbers.GetNumber(i));
            }
            lines.push_back(numbers);
        }
    }
    if ((kind == -3 || IsCardPaymentKind(kind)) && !PaymentText.empty()) lines.push_back("Карта: " + PaymentText);
    if (!Job.PluginText.empty()) {
        std::size_t a = 0;
        while (a <= Job.PluginText.size()) {
            const std::size_t b = Job.PluginText.find('\n', a);
            std::string line = Job.PluginText.substr(a, b == std::string::npos ? std::string::npos : b - a);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            if (b == std::string::npos) break;
            a = b + 1;
        }
    }
    if (IsAccountKind(kind) && core::IsOpt(kOptSignatureBlank)) {
        lines.push_back("");
        lines.push_back("______________________________");
        lines.push_back("     Подпись водителя         ");
    }
    return lines;
}

void TPump::LoadAccountNames()
{
    IForecourtData& data = fc_.Data();
    std::optional<TBuyer> client;
    if (IsAccountKind(Job.PaymentKind)) {
        const TListAccountInfo info = data.ListAccount(Job.PaymentKind & 0x0FFFFFFF);
        if (info.found) client = TBuyer{info.clientName, info.clientTaxNumber, {}, {}};
    } else if (IsCardPaymentKind(Job.PaymentKind) && Job.BonusClient > 0) {
        client = data.Client(Job.BonusClient);
    }
    if (!client) return;
    Job.Customer.name = client->name;
    Job.Customer.taxNumber = client->taxNumber;
}

std::string TPump::GetReceiptAdvertisingText()
{
    IForecourtData& data = fc_.Data();
    std::string text = data.ReceiptAdvertisingText();
    if (Job.PaymentKind > 0 && Job.PaymentKind < kPayWholesale) {
        const std::string own = data.CouponReceiptText(Job.PaymentKind);
        if (!own.empty()) text += "\r\n" + own;
    }
    return text;
}

TFuelReceipt TPump::MakeReturnReceipt(std::int32_t ml, double price, double discount, double sum)
{
    TFuelReceipt r = MakeReceipt(ml, price, discount, sum);
    r.advertisingText.clear();
    return r;
}

void TPump::ShowOnCustomerDisplay(std::int32_t dose, double price)
{
    FiscalOf(fc_.services)
        .ShowOnCustomerDisplay(rtl::Format("%s%d: %s", {"ТРК ", fpId_, GetProductName()}), dose / 1000.0, price);
}

void TPump::PrintGoodsReceipt()
{
    IGoodsReceipts* printer = fc_.services.goodsReceipts;
    if (!printer || !core::IsOpt(kOptGoodsReceipt)) return;
    if (!core::IsOpt(kOptGoodsReceiptAlways) && !core::Confirm("Печатать товарный чек?", "Подтвердите", true)) return;
    IForecourtData& data = fc_.Data();
    TGoodsReceipt g;
    g.paymentName = data.PaymentName(Job.PaymentKind);
    g.fpNo = fpId_;
    g.productName = GetProductNameForCheck();
    g.fuelClass = tank_ ? tank_->FuelClass : 0;
    if (IsAccountKind(Job.PaymentKind)) {
        const TListAccountInfo info = data.ListAccount(Job.PaymentKind & 0x0FFFFFFF);
        g.accountName = info.accountName;
        g.clientName = info.clientName;
    }
    g.waybill = Job.WaybillText;
    g.ecrSection = GetJobEcrSection();
    g.wsid = fc_.site.wsid;
    g.discountValue = Job.DiscountValue;
    g.discountKind = Job.DiscountType;
    g.accountId = Job.AccountId;
    g.paymentKind = Job.PaymentKind;
    g.price = Job.ReceiptPrice;
    g.amount = core::ucy::RoundCurrency(Currency::FromDouble(Job.FinalDose * Job.ReceiptPrice / 1000)).ToDouble();
    g.litres = Job.FinalDose / 1000.0;
    g.time = rtl::Now();
    printer->Print(g);
}

void TPump::PrintAccountSlip(std::int32_t dose)
{
    if (dose == 0) return;
    std::vector<std::string> lines;
    lines.push_back(rtl::Format("ТРК%d %s %sл", {fpId_, GetProductNameForCheck(), Money2(dose / 1000.0)}));
    double sum = Job.CheckSum;
    if (sum == 0) {
        const double unitPrice = core::ucy::RoundCurrency(DoseToAmount(1000)).ToDouble();
        sum = core::ucy::RoundCurrency(Currency::FromDouble(unitPrice * dose / 1000)).ToDouble();
    }
    lines.push_back("Сумма: " + Money2(sum));
    for (std::string& l : BuildReceiptExtraLines(false)) lines.push_back(std::move(l));
    FiscalOf(fc_.services).PrintNonFiscalDoc("*** КВИТАНЦИЯ ***", 0, lines);
}

void TPump::PrintMeasurerReceipts()
{
    const std::int32_t output = Job.FinalDose;
    const std::int32_t m = fc_.config.measurerCheckType;
    if (output <= 0 || m < 1 || m > 4) return;
    IFiscalRegister& ecr = FiscalOf(fc_.services);
    const bool atPrice = m == 2 || m == 4;
    const double price = atPrice ? GetPrice().ToDouble() : 0;
    TFuelReceipt r = MakeReceipt(output, price, 0,
                                 atPrice ? core::ucy::RoundCurrency(DoseCostAtFullPrice(output)).ToDouble() : 0);
    r.ecrSection = m <= 2 ? DefaultCashlessEcrSection : CashEcrSection;
    r.paymentCategory = m <= 2 ? 2 : 1;
    r.paidSum = r.sum;
    ecr.RegisterFuelSale(r);
    if (atPrice) {
        r.advertisingText.clear();
        ecr.RegisterFuelReturn(r);
    }
}

}  // namespace pumps
