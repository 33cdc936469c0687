// The receipt printer on the system's default printer (register kind 20,
// "Принтер Windows"): a register driver for stations that print receipts
// and slips on an ordinary printer. Each document is a title and a body of
// text lines of the line width; a finished document goes to the main
// thread, which fills the one-record "Receipt" data set, lays the receipt
// out through the report layer (the built-in 48 mm layout "WpReceipt", or
// "ReportTemplates/WpReceipt.fr3" when that file holds a template of ours;
// a template of the original engine counts as absent), prints it silently
// on the default printer and asks the operator to tear it off
// ("Оторвите чек").
//
// Parameters: mps (line width, 37), hdr and ftr (header and footer texts, a
// backslash-n starting a new line), pw, rm, lm (paper width and margins of
// the built-in layout, mm); wsid, ecrid and dir name its totals file.
//
// What a reader must know before changing this:
//  1. The shift totals are the demo register's (demo_ecr_totals.h) in a file
//     of their own ("wpecr[-<wsid>][_<ecrid>].fm2"): they survive a restart,
//     and change only once the file holds them.
//  2. Fiscal receipts and the sections report are printed, like slips and
//     non-fiscal documents; a receipt carries the title OpenCheck set.
//  3. A cash return is refused when its amount exceeds the cash in the
//     drawer (cash total + deposits - withdrawals).
//  4. Driver operations run in the worker thread; the report layer and the
//     printer only in the main thread (DeferInUI). Only TReceiptData crosses.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/station/fiscal/demo_ecr_totals.h"
#include "devices/station/fiscal/ecr_driver.h"

namespace report {
struct TReportTemplate;
struct TPreparedReport;
}  // namespace report

namespace devices {

constexpr std::uint8_t kDesktopPrinterEcrKind = 20;
constexpr std::uint32_t kDesktopPrinterCapabilities = 0x48110;
// Name of the built-in layout and the station's layout file.
inline constexpr char kWpReceiptTemplate[] = "WpReceipt";
inline constexpr char kWpReceiptFile[] = "ReportTemplates/WpReceipt.fr3";

// A finished document on its way to the printer.
struct TReceiptData {
    std::string Title;
    std::string Body;  // the body and footer lines joined by CR LF
};

// "wpecr", "-<wsid>" unless 0, "_<ecrid>" unless empty, ".fm2".
std::string DesktopPrinterTotalsFileName(std::int32_t wsid, std::string_view ecrId);

// The printing side (the original's data module): the one record, the
// layout and the print queue. Main thread only.
class TDesktopReceiptPrinter {
public:
    struct TLayout {
        std::int32_t paperWidthMm = 0, rightMarginMm = -1, leftMarginMm = -1;  // none: -1 / 0
    };
    TDesktopReceiptPrinter(std::string header, TLayout layout, std::string orgName, std::string posName);

    // Queues the document and prints the queue unless a print runs.
    void PrintReceiptData(TReceiptData data);
    // The layout a document is printed with: the file's when it was ours.
    const report::TReportTemplate& Template() const;
    bool FileLayoutLoaded() const { return fileLoaded_; }
    // The document laid out as it would print (tests, the preview).
    std::unique_ptr<report::TPreparedReport> Prepare(const TReceiptData& data) const;
    std::int32_t Printed() const { return printed_; }

    std::string OrgName, PosName;
    // The moment printed on the receipt; the wall clock by default.
    std::function<rtl::TDateTime()> Now;

private:
    std::string header_;
    std::shared_ptr<report::TReportTemplate> template_;
    bool fileLoaded_ = false;
    std::deque<TReceiptData> queue_;
    bool printing_ = false;
    std::int32_t printed_ = 0;
};

struct TDesktopPrinterHooks {
    std::function<rtl::TDateTime()> Now;  // default rtl::Now
    // Default: TDemoEcrTotalsFile on the path.
    std::function<std::unique_ptr<TDemoEcrTotalsStore>(const std::string& path)> OpenStore;
    // Where finished documents go; default: the printer in the main thread.
    std::function<void(TReceiptData)> Deliver;
};

class TDesktopPrinterEcrDriver final : public TEcrDriver {
public:
    explicit TDesktopPrinterEcrDriver(std::string_view parameters, TDesktopPrinterHooks hooks = {});
    ~TDesktopPrinterEcrDriver() override;

    bool PrintLines(const TStringList& lines) override;
    std::int32_t DocCounter() override;
    std::uint32_t Capabilities() const override { return kDesktopPrinterCapabilities; }
    void Init(std::int32_t) override {}
    void GetState(TEcrStateRecord& state) override;
    void OpenCheck(const TOpenCheckParams& params) override;
    bool SplitsChecks() const override { return true; }
    bool RegSale(const TEcrItem& item) override;
    bool RegReturn(const TEcrReturnItem& item) override;
    bool CloseCheck(const TCloseCheckParams& params) override;
    void NonFiscalDoc(const TNonFiscalDoc& doc) override;
    std::int32_t LineWidth() const override { return lineWidth_; }
    Currency Register(std::int32_t index) override;
    rtl::TDateTime GetTime() override { return Now(); }
    rtl::TDateTime LastZTime() override { return Now(); }
    void XReport(std::string_view) override {}
    void ZReport(std::string_view) override {}
    void ZFromBuffer() override {}
    void ZToBuffer() override {}
    void CashIn(Currency amount) override;
    void CashOut(Currency amount) override;
    void CancelCheck() override;
    void SectionsReport() override;
    std::string SerialNumber() override { return {}; }
    std::int32_t EcrKind() override { return 1; }

    const TDemoEcrTotals& Totals() const { return totals_; }
    const TStringList& Body() const { return body_; }
    bool DocumentOpen() const { return open_; }
    const std::string& Header() const { return header_; }
    const TStringList& Footer() const { return footer_; }
    TDesktopReceiptPrinter::TLayout Layout() const { return layout_; }
    // The printer of this driver's documents (main thread).
    TDesktopReceiptPrinter& Printer();

private:
    rtl::TDateTime Now() const;
    void AddLine(std::string_view text);
    void PrintPair(std::string_view left, std::string_view right);
    void EnsureDocumentOpen();
    void AddItem(bool isReturn, const TEcrItem& item);
    void FinishDocument();
    void Save(TDemoEcrTotals totals);

    TDesktopPrinterHooks hooks_;
    std::unique_ptr<TDemoEcrTotalsStore> store_;
    std::shared_ptr<TDesktopReceiptPrinter> printer_;
    std::int32_t lineWidth_ = 37;
    std::string header_;
    TStringList footer_;
    TDesktopReceiptPrinter::TLayout layout_;
    TDemoEcrTotals totals_;
    TDemoEcrBlock receipt_;
    TStringList body_;
    std::string title_;
    rtl::TDateTime openTime_;
    bool open_ = false, toPrint_ = false, hasSale_ = false, hasReturn_ = false;
    std::uint8_t taxSystem_ = 0;
};

}  // namespace devices
