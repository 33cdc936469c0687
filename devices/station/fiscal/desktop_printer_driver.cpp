// The receipt printer on the default printer (see desktop_printer_driver.h).
#include "devices/station/fiscal/desktop_printer_driver.h"

#include <cmath>
#include <filesystem>

#include "core/base/convert/utils_text.h"
#include "core/base/money/fiscal_defs.h"
#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/main_thread_calls.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/drivers/parameters_string.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/demo_ecr_tape.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_output_service.h"
#include "data/report/report_templates.h"
#include "data/report/report_xml.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"

namespace devices {

namespace {

using core::ucy::RoundCurrency;

// The built-in 48 mm layout: the title block (organisation, station,
// header, document title, time) centred in Arial Narrow 8 pt, the body below
// in Courier New, a cut line of 50 "-" at the bottom.
constexpr char kBuiltinLayout[] = R"(<nr-report version="1" name="WpReceipt" title="Чек">
  <page width="480" height="2100" left="0" top="0" right="0" bottom="0"/>
  <data name="Receipt" source="Receipt" height="60" stretch="1">
    <text left="0" top="0" width="480" height="60" font="Arial Narrow" size="8" align="center" stretch="1"
          text="[OrgName]&#10;[PosName]&#10;[Header]&#10;[DocTitle]&#10;[ReceiptTime]"/>
    <child height="80" stretch="1">
      <text left="0" top="0" width="480" height="40" font="Courier New" size="8" stretch="1" text="[Body]"/>
      <text left="0" top="40" width="480" height="40" font="Courier New" size="8" align="center" valign="bottom" wrap="0"
            text="--------------------------------------------------"/>
    </child>
  </data>
</nr-report>)";

// "\n" typed in a parameter starts a new line.
std::string ParameterText(const std::string& text)
{
    return rtl::text::ReplaceAll(rtl::text::Trim(text), "\\n", "\r\n");
}

Currency QuantityCost(Currency price, std::int32_t whole, std::int32_t thousandths)
{
    return RoundCurrency(Currency::FromDouble(price.ToDouble() * (whole + thousandths / 1000.0)));
}

void RegisterBuiltinLayout()
{
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kWpReceiptTemplate, kBuiltinLayout);
        return true;
    }();
    (void)once;
}

}  // namespace

std::string DesktopPrinterTotalsFileName(std::int32_t wsid, std::string_view ecrId)
{
    return EcrTotalsFileName("wpecr", wsid, ecrId);
}

// ---- The printing side ----

TDesktopReceiptPrinter::TDesktopReceiptPrinter(std::string header, TLayout layout, std::string orgName,
                                               std::string posName)
    : OrgName(std::move(orgName)), PosName(std::move(posName)), header_(std::move(header))
{
    Now = [] { return rtl::Now(); };
    RegisterBuiltinLayout();
    std::vector<std::string> files;
    if (std::filesystem::exists(kWpReceiptFile))
        files.push_back(kWpReceiptFile);
    report::TResolvedTemplate resolved;
    try {
        resolved = report::ResolveTemplate(files, kWpReceiptTemplate);
    } catch (const std::exception& e) {
        core::ShowError(std::string("Ошибка загрузки шаблона чека: ") + e.what(), "Ошибка");
        resolved = report::ResolveTemplate({}, kWpReceiptTemplate);
    }
    fileLoaded_ = resolved.origin == report::TTemplateOrigin::File;
    template_ = std::make_shared<report::TReportTemplate>(std::move(resolved.tmpl));
    if (!fileLoaded_) {
        report::TPageSetup& page = template_->page;
        if (layout.paperWidthMm > 0)
            page.width = layout.paperWidthMm * 10;
        if (layout.rightMarginMm >= 0)
            page.rightMargin = layout.rightMarginMm * 10;
        if (layout.leftMarginMm >= 0)
            page.leftMargin = layout.leftMarginMm * 10;
    }
}

const report::TReportTemplate& TDesktopReceiptPrinter::Template() const { return *template_; }

std::unique_ptr<report::TPreparedReport> TDesktopReceiptPrinter::Prepare(const TReceiptData& data) const
{
    report::TReportDataSources sources;
    sources.Register("Receipt",
                     std::make_shared<report::TRowsReportData>(
                         std::vector<std::string>{"Header", "Body", "Footer", "ReceiptTime", "DocTitle", "OrgName",
                                                  "PosName"},
                         std::vector<std::vector<rtl::Variant>>{
                             {rtl::Variant(header_), rtl::Variant(data.Body), rtl::Variant(std::string()),
                              rtl::Variant(rtl::FormatDateTime("dd.mm.yyyy hh:nn", Now())), rtl::Variant(data.Title),
                              rtl::Variant(OrgName), rtl::Variant(PosName)}}));
    report::TReportEngine engine(*template_, sources);
    return engine.Prepare();
}

void TDesktopReceiptPrinter::PrintReceiptData(TReceiptData data)
{
    queue_.push_back(std::move(data));
    if (printing_)
        return;
    printing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{printing_};
    while (!queue_.empty()) {
        const TReceiptData next = std::move(queue_.front());
        queue_.pop_front();
        try {
            const auto prepared = Prepare(next);
            report::TPrintRequest request;  // the default printer, no dialog
            if (report::ReportOutput()->Print(*prepared, request))
                ++printed_;
            else
                core::Log(core::kLogLevelDefault, "ECR", "Чек не напечатан: нет принтера");
        } catch (const std::exception& e) {
            core::ShowError(std::string("Ошибка печати чека: ") + e.what(), "Ошибка");
        }
        core::ShowInfo("Оторвите чек", "Информация");
    }
}

// ---- The driver ----

TDesktopPrinterEcrDriver::TDesktopPrinterEcrDriver(std::string_view parameters, TDesktopPrinterHooks hooks)
    : hooks_(std::move(hooks))
{
    if (!hooks_.Now)
        hooks_.Now = [] { return rtl::Now(); };
    if (!hooks_.OpenStore)
        hooks_.OpenStore = [](const std::string& path) { return std::make_unique<TDemoEcrTotalsFile>(path); };
    const core::TParametersString params{std::string(parameters)};
    lineWidth_ = params.GetIntParam("mps", 37);
    if (lineWidth_ < 1)
        lineWidth_ = 37;
    header_ = ParameterText(params.GetParam("hdr", ""));
    const std::string footer = ParameterText(params.GetParam("ftr", ""));
    if (!footer.empty())
        footer_ = SplitTapeEntry(footer);
    layout_.paperWidthMm = params.GetIntParam("pw", 0);
    layout_.rightMarginMm = params.GetIntParam("rm", -1);
    layout_.leftMarginMm = params.GetIntParam("lm", -1);
    store_ = hooks_.OpenStore(EcrTotalsPath(parameters, "wpecr", "принтера чеков"));
    totals_ = store_->Load();
    // Made here, in the thread that builds the driver (the main one); each
    // delivery holds it, so a driver freed meanwhile leaves it printing.
    printer_ = std::make_shared<TDesktopReceiptPrinter>(header_, layout_, "", "");
    printer_->Now = hooks_.Now;
    if (!hooks_.Deliver) {
        hooks_.Deliver = [this](TReceiptData data) {
            core::DeferInUI(0, [printer = printer_, org = Properties()->GetStr("OrgName", ""),
                                pos = Properties()->GetStr("PosName", ""), data = std::move(data)]() mutable {
                printer->OrgName = org;
                printer->PosName = pos;
                printer->PrintReceiptData(std::move(data));
            });
        };
    }
}

TDesktopPrinterEcrDriver::~TDesktopPrinterEcrDriver() = default;

TDesktopReceiptPrinter& TDesktopPrinterEcrDriver::Printer() { return *printer_; }

rtl::TDateTime TDesktopPrinterEcrDriver::Now() const { return hooks_.Now(); }

std::int32_t TDesktopPrinterEcrDriver::DocCounter()
{
    return static_cast<std::int32_t>(totals_.Cash[kDemoEcrCellCounter]);
}

void TDesktopPrinterEcrDriver::Save(TDemoEcrTotals totals)
{
    std::int64_t& counter = totals.Cash[kDemoEcrCellCounter];
    counter = (counter + 1) & 0xFFFFFFFFll;
    store_->Save(totals);
    totals_ = totals;
}

void TDesktopPrinterEcrDriver::AddLine(std::string_view text)
{
    if (static_cast<std::int32_t>(rtl::text::Length(text)) > lineWidth_)
        body_.push_back(SplitToWidth(text, lineWidth_));
    else
        body_.emplace_back(text);
}

void TDesktopPrinterEcrDriver::PrintPair(std::string_view left, std::string_view right)
{
    AddLine(core::utils::JustifyPair(left, right, lineWidth_));
}

void TDesktopPrinterEcrDriver::EnsureDocumentOpen()
{
    if (open_)
        return;
    openTime_ = Now();
    PrintPair(rtl::Format("ЧЕК №%d", {static_cast<std::int32_t>(totals_.Cash[kDemoEcrCellCounter] + 1)}),
              rtl::FormatDateTime("dd/mm/yyyy hh:nn", openTime_));
    open_ = true;
}

bool TDesktopPrinterEcrDriver::PrintLines(const TStringList& lines)
{
    for (const std::string& line : lines) {
        EnsureDocumentOpen();
        AddLine(line);
    }
    return true;
}

void TDesktopPrinterEcrDriver::GetState(TEcrStateRecord& state)
{
    ClearEcrState(state);
    state.Present = state.Online = state.PaperPresent = true;
}

void TDesktopPrinterEcrDriver::OpenCheck(const TOpenCheckParams& p)
{
    taxSystem_ = p.TaxSystem;
    EnsureDocumentOpen();
    if (!CashierName.empty())
        AddLine(CashierName);
    title_ = p.IsReturn ? "ВОЗВРАТ ПРИХОДА" : "ПРИХОД";
    // A receipt is a document to print.
    toPrint_ = true;
    const std::string contact = !p.Customer.Email.empty() ? p.Customer.Email : p.Customer.Phone;
    if (!contact.empty()) {
        AddLine("Тел/почта покупателя: " + contact);
        if (!p.Customer.SenderEmail.empty())
            AddLine("Почта отправителя: " + p.Customer.SenderEmail);
    }
    const std::size_t innLength = rtl::text::Length(CashierInn);
    if (innLength == 10 || innLength == 12)
        AddLine("ИНН кассира: " + CashierInn);
    if (!rtl::text::Trim(p.Customer.Name).empty())
        AddLine("Покупатель: " + p.Customer.Name);
    if (!p.Customer.TaxNumber.empty())
        AddLine("ИНН покупателя: " + p.Customer.TaxNumber);
}

void TDesktopPrinterEcrDriver::AddItem(bool isReturn, const TEcrItem& item)
{
    EnsureDocumentOpen();
    if ((!isReturn && hasReturn_) || (isReturn && hasSale_))
        RaiseEcrError(-1, "Неправильный тип операции в чеке");
    if (item.Section < 1 || item.Section > kDemoEcrSections)
        RaiseEcrError(-1, "Неправильное значение секции ККМ : " + std::to_string(item.Section));
    if (item.Whole < 0 || item.Thousandths < 0 || item.Thousandths > 999)
        RaiseEcrError(kEcrErrBadValue);
    const Currency cost = QuantityCost(item.Price, item.Whole, item.Thousandths);
    const Currency fullPrice = item.Price + item.Discount;
    const Currency fullCost = QuantityCost(fullPrice, item.Whole, item.Thousandths);
    const std::int64_t signedCost = isReturn ? -cost.Raw() : cost.Raw();
    for (const std::string& line : SplitTapeEntry(item.Text))
        AddLine(line);
    PrintPair("", rtl::Format("%s X %s = %s",
                              {rtl::FormatFloat("0.000#", item.Whole + item.Thousandths / 1000.0),
                               FormatMoney(fullPrice), FormatMoney(fullCost)}));
    if (cost != fullCost) {
        if (cost > fullCost)
            PrintPair("Надбавка", FormatMoney(cost - fullCost));
        else
            PrintPair("Скидка", FormatMoney(fullCost - cost));
    }
    PrintPair("#" + std::to_string(item.Section), "=" + FormatMoney(cost));
    if (item.VatFlag && fullCost.Raw() > 0 && item.VatRate >= 0)
        AddLine(VatRateLine(item.VatRate));
    else
        AddLine("БЕЗ НДС");
    AddLine("Предмет расчета: " + std::string(core::EcrItemTypeText(item.ItemType)));
    AddLine("Способ расчета: " + std::string(core::PaymentMethodText(item.PaymentMethod)));
    if (!item.MarkCode.empty())
        AddLine("Маркировка: " + item.MarkCode + " (код " + std::to_string(item.MarkCodeType) + ")");
    receipt_[item.Section] += signedCost;
    receipt_[kDemoEcrCellTotal] += signedCost;
    (isReturn ? hasReturn_ : hasSale_) = true;
}

bool TDesktopPrinterEcrDriver::RegSale(const TEcrItem& item)
{
    AddItem(false, item);
    return true;
}

bool TDesktopPrinterEcrDriver::RegReturn(const TEcrReturnItem& item)
{
    AddItem(true, item);
    TCloseCheckParams close;
    close.PaymentKind = item.PaymentKind;
    close.Text = item.TextBefore;
    return CloseCheck(close);
}

bool TDesktopPrinterEcrDriver::CloseCheck(const TCloseCheckParams& p)
{
    if (!open_)
        RaiseEcrError(kEcrErrBadOperation);
    const std::int64_t total = receipt_[kDemoEcrCellTotal];
    if (hasReturn_ && p.PaymentKind == kPayKindCash) {
        // What is given back must be in the drawer.
        const std::int64_t drawer = totals_.Cash[kDemoEcrCellTotal] + totals_.Cash[kDemoEcrCellDeposits] -
                                    totals_.Cash[kDemoEcrCellWithdrawals];
        if (std::llabs(total) > drawer)
            RaiseEcrError(-1, "возврат невозможен ввиду несоответсвия денег в кассе");
    } else if (!hasReturn_ && total > 0 && RoundCurrency(p.Paid).Raw() < RoundCurrency(Currency::FromRaw(total)).Raw()) {
        RaiseEcrError(-1, "Уплаченная сумма меньше итога чека");
    }
    TDemoEcrTotals next = totals_;
    TDemoEcrBlock& block = p.PaymentKind == kPayKindCash ? next.Cash : next.NonCash;
    for (int s = 1; s <= kDemoEcrSections; ++s)
        block[s] += receipt_[s];
    block[kDemoEcrCellTotal] += total;
    Save(next);
    if (!p.Text.empty())
        for (const std::string& line : SplitTapeEntry(p.Text))
            AddLine(line);
    if (taxSystem_ != 0)
        PrintPair("СНО", core::TaxSystemText(taxSystem_));
    const char* word = p.PaymentKind == kPayKindPrepaid ? "АВАНСОМ"
                       : p.PaymentKind == kPayKindCard  ? "ЭЛЕКТРОННЫМИ"
                       : p.PaymentKind == kPayKindCredit ? "КРЕДИТОМ"
                                                         : "НАЛИЧНЫМИ";
    const Currency totalMoney = Currency::FromRaw(std::llabs(total));
    PrintPair(std::string("ИТОГО (") + word + ")", "=" + FormatMoney(totalMoney));
    if (p.PaymentKind == kPayKindCash && total > 0 && p.Paid.Raw() != total) {
        PrintPair("УПЛАЧЕНО", FormatMoney(p.Paid));
        if (RoundCurrency(p.Paid) != RoundCurrency(Currency::FromRaw(total)))
            PrintPair("СДАЧА", FormatMoney(p.Paid - Currency::FromRaw(total)));
    }
    open_ = hasSale_ = hasReturn_ = false;
    receipt_.Clear();
    FinishDocument();
    return true;
}

void TDesktopPrinterEcrDriver::NonFiscalDoc(const TNonFiscalDoc& doc)
{
    title_ = doc.Title;
    toPrint_ = true;
    for (const std::string& line : doc.Lines)
        AddLine(line);
    if (!doc.Footer.empty())
        AddLine(doc.Footer);
    FinishDocument();
}

Currency TDesktopPrinterEcrDriver::Register(std::int32_t index)
{
    if (index == -1)
        return Currency::FromRaw(totals_.Cash[kDemoEcrCellTotal] + totals_.NonCash[kDemoEcrCellTotal]);
    if (index == 0)
        return Currency::FromRaw(totals_.Cash[kDemoEcrCellTotal] + totals_.Cash[kDemoEcrCellDeposits] -
                                 totals_.Cash[kDemoEcrCellWithdrawals]);
    if (index >= 1 && index <= kDemoEcrSections)
        return Currency::FromRaw(totals_.Cash[index] + totals_.NonCash[index]);
    return Currency::FromInt(-1);
}

void TDesktopPrinterEcrDriver::CashIn(Currency amount)
{
    TDemoEcrTotals next = totals_;
    next.Cash[kDemoEcrCellDeposits] += RoundCurrency(amount).Raw();
    Save(next);
}

void TDesktopPrinterEcrDriver::CashOut(Currency amount)
{
    const std::int64_t rounded = RoundCurrency(amount).Raw();
    if (rounded > Register(0).Raw())
        RaiseEcrError(-1, "недостаточно денег для выплаты");
    TDemoEcrTotals next = totals_;
    next.Cash[kDemoEcrCellWithdrawals] += rounded;
    Save(next);
}

void TDesktopPrinterEcrDriver::CancelCheck()
{
    if (!open_)
        RaiseEcrError(-1, "Чек не открыт");
    receipt_.Clear();
    hasSale_ = hasReturn_ = false;
    open_ = false;
    toPrint_ = false;
    body_.clear();
}

void TDesktopPrinterEcrDriver::SectionsReport()
{
    title_ = "ОТЧЕТ ПО СЕКЦИЯМ";
    toPrint_ = true;
    AddLine("=== ОТЧЕТ ПО СЕКЦИЯМ ===");
    bool first = true;
    for (int s = 1; s <= kDemoEcrSections; ++s)
        if (totals_.Cash[s] != 0) {
            if (first)
                AddLine("--- НАЛИЧНЫЕ ---");
            first = false;
            PrintPair("#" + std::to_string(s), FormatMoney(Currency::FromRaw(totals_.Cash[s])));
        }
    AddLine("--- БЕЗНАЛ ---");
    for (int s = 1; s <= kDemoEcrSections; ++s)
        if (totals_.NonCash[s] != 0)
            PrintPair("#" + std::to_string(s), FormatMoney(Currency::FromRaw(totals_.NonCash[s])));
    FinishDocument();
}

void TDesktopPrinterEcrDriver::FinishDocument()
{
    if (toPrint_) {
        TReceiptData data;
        data.Title = title_;
        TStringList lines = body_;
        lines.insert(lines.end(), footer_.begin(), footer_.end());
        for (std::size_t i = 0; i < lines.size(); ++i)
            data.Body += (i ? "\r\n" : "") + lines[i];
        toPrint_ = false;
        hooks_.Deliver(std::move(data));
    }
    body_.clear();
}

}  // namespace devices
