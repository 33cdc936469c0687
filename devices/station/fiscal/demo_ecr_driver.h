// The demo fiscal register (kind 1, "<Эмуляция>"): a register without
// hardware for demonstrations, training and testing the workstation. It
// carries out every receipt, report and cash operation by printing lines on
// an on-screen tape (TDemoEcrTape and its window) and keeps the shift totals
// of a real register in its totals file (demo_ecr_totals.h), so they survive
// a restart. The operator can make it fail or hang, and accept every marking
// code, from its window. The worker drives it exactly like a real register.
//
// Parameters ("key:value;..."): wsid (integer, default 0) and ecrid (text)
// name the totals file; dir is its folder (default, also when empty: the
// program's folder); delay (integer ms, default 0) is waited after every cut
// line and before a malfunction is reported; plt (ms) before every printed
// entry; wpd reports that the driver rounds receipt totals; mps is the line
// width (default 40); ffd the fiscal data format version (default 120; 120
// and up adds the marking-code capability).
//
// Document states: closed -> open (header "ЧЕК №<counter+1>", by OpenCheck,
// PrintLines, reports and cash movements) -> closed (CloseCheck, RegReturn,
// CancelCheck, reports, a successful cash movement). A document left open
// by PrintLines or a refused CashOut is annulled by the next OpenCheck.
//
// What a reader must know before changing this:
//  1. A failed operation leaves the shift totals as they were: new totals
//     are built aside and take effect only once the file holds them. A
//     failed item leaves the open receipt as it was too (its amount is
//     added only after all its lines printed).
//  2. Every save counts as a document (the counter cell), the rebuild
//     operations' saves included.
//  3. Time and sleeping come through TDemoEcrHooks, so tests drive the
//     delays, the hang-up wait and the printed times without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "devices/station/fiscal/demo_ecr_tape.h"
#include "devices/station/fiscal/demo_ecr_totals.h"
#include "devices/station/fiscal/ecr_driver.h"

namespace devices {

constexpr std::uint8_t kDemoEcrKind = 1;

// Pieces of at most width characters of every line of the text, joined by
// CR LF; empty lines drop out. (The demo register's and the receipt
// printer's long lines.)
std::string SplitToWidth(std::string_view text, std::int32_t width);
constexpr std::uint32_t kDemoEcrCapabilities = 0xE855B;

struct TDemoEcrHooks {
    std::function<rtl::TDateTime()> Now;            // default rtl::Now
    std::function<void(std::int32_t ms)> Sleep;     // default a real sleep
    // Default: TDemoEcrTotalsFile on the path.
    std::function<std::unique_ptr<TDemoEcrTotalsStore>(const std::string& path)> OpenStore;
};

class TDemoEcrDriver final : public TEcrDriver {
public:
    // Reads the parameters, opens (or creates) the totals file, reads the
    // totals and opens the tape window. Raises when wsid or delay is not an
    // integer, ecrid names a folder, or the file cannot be held or read.
    explicit TDemoEcrDriver(std::string_view parameters, TDemoEcrHooks hooks = {});
    ~TDemoEcrDriver() override;

    bool PrintLines(const TStringList& lines) override;
    std::int32_t DocCounter() override;
    std::int64_t FnNumber() override;
    bool LastFiscalDoc(TFiscalDocInfo& info) override;
    std::uint32_t Capabilities() const override;
    void Init(std::int32_t portNumber) override;
    void GetState(TEcrStateRecord& state) override;
    void OpenCheck(const TOpenCheckParams& params) override;
    bool SplitsChecks() const override;
    bool IsDemo() const override;
    bool RegSale(const TEcrItem& item) override;
    bool RegReturn(const TEcrReturnItem& item) override;
    bool CloseCheck(const TCloseCheckParams& params) override;
    void NonFiscalDoc(const TNonFiscalDoc& doc) override;
    std::int32_t LineWidth() const override;
    Currency Register(std::int32_t index) override;
    rtl::TDateTime GetTime() override;
    void SetTime(rtl::TDateTime time) override;
    void OpenShift(const core::TCashierRec& cashier) override;
    void XReport(std::string_view header) override;
    void ZReport(std::string_view header) override;
    void ZToBuffer() override;
    void ZFromBuffer() override;
    void CashIn(Currency amount) override;
    void CashOut(Currency amount) override;
    void CancelCheck() override;
    void SectionsReport() override;
    bool CheckMark(std::string_view code, std::uint8_t mode1, std::uint8_t mode2, std::int32_t& checkResult) override;
    bool AcceptMark(bool accept, std::int32_t& checkResult) override;
    std::int32_t DrawerCount() override;
    void OpenDrawer(std::int32_t index) override;
    std::string SerialNumber() override;
    std::int32_t EcrKind() override;
    rtl::TDateTime LastZTime() override;
    bool OfdQueueStatus(TOfdQueueStatus& status) override;

    // ---- Rebuilding the totals from the station database ----
    // Clears every block (the counter too); deposits := the starting cash.
    void ResetShiftTotals(Currency startingCash);
    // Adds the amount to the section and to the cash or non-cash total. A
    // section outside 1..32 is refused like an item's.
    void AddToSection(std::int32_t section, bool cash, Currency amount);
    // AddToSection with quantity x price rounded to the currency unit.
    void AddSaleToSection(std::int32_t section, bool cash, double quantity, Currency price);
    void AddCashMovements(Currency withdrawn, Currency deposited);

    // ---- Inspection ----
    const TDemoEcrTotals& Totals() const { return totals_; }
    // Cash total + deposits - withdrawals.
    Currency CashInDrawer() const;
    const std::shared_ptr<TDemoEcrTape>& Tape() const { return tape_; }
    const std::string& TotalsPath() const { return totalsPath_; }
    bool DocumentOpen() const { return documentOpen_; }
    Currency Rounding() const { return Currency::FromRaw(rounding_); }

private:
    void CheckFault();
    void Sleep(std::int32_t ms);
    rtl::TDateTime Now();
    void PrintLine(std::string_view text);
    void PrintPair(std::string_view left, std::string_view right);
    void PrintAmountPair(std::string_view label, Currency amount);
    void PrintWithTime(std::string_view label);
    void PrintCutLine();
    void PrintQrText(Currency amount);
    void PrintShiftTotals();
    void EnsureDocumentOpen();
    void AddItem(bool isReturn, const TEcrItem& item);
    void DoZReport(std::string_view text, bool toBuffer);
    // Counts a document, writes the totals and makes them current; on a
    // failure nothing changes.
    void SaveTotals(TDemoEcrTotals totals);
    void CheckSection(std::int32_t section) const;
    std::string TimeText(rtl::TDateTime time) const;

    TDemoEcrHooks hooks_;
    std::shared_ptr<TDemoEcrTape> tape_;
    std::unique_ptr<TDemoEcrTotalsStore> store_;
    std::string totalsPath_;

    // Parameters.
    std::int32_t delayMs_ = 0;
    std::int32_t printDelayMs_ = 0;
    bool roundsTotals_ = false;
    std::int32_t lineWidth_ = 40;
    std::int32_t ffdVersion_ = 120;

    TDemoEcrTotals totals_;
    TDemoEcrBlock receipt_;  // cells 1..32 per section, 33 the total
    rtl::TDateTime openTime_;
    bool documentOpen_ = false;
    bool hasSaleItems_ = false;
    bool hasReturnItems_ = false;
    std::int64_t rounding_ = 0;  // ten-thousandths, 0 up to below 10000
    std::uint8_t taxSystem_ = 0;
    rtl::TDateTime lastZTime_;
};

}  // namespace devices
