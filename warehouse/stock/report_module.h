// The warehouse reports' frame: where their templates come from, the
// prepared reports the user opens again, and the run of a long report
// computation under the wait window.
//
// A template is our report XML, kept under the name its report gives
// ("Skladar/Reports/warecat") with the extension of its kind (".frf" for
// the list reports, ".fr3" for the others; both read by the one report
// layer). The name is matched ignoring case, folder by folder, under the
// program folder, since reports spell the folder both "Skladar/Reports"
// and "skladar/reports". The file is looked up at every run, so a file put
// there replaces the built-in layout at the next run and deleting it
// brings the built-in layout back. A file without our signature (a
// template of the original program) counts as absent and is logged once.
//
// Prepared reports are the report layer's saved page model under the
// extensions ".frp" and ".fp3"; a file of another format is refused with
// the layer's Russian message.
//
// All of it runs on the main thread; the windows it needs (the file
// dialog, the preview, messages, the wait window) come through
// IReportModulePorts.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/report/page_model.h"
#include "data/report/report_templates.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"
#include "warehouse/shell/check_box_params.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/wait_window_logic.h"
#include "warehouse/stock/alco_expiry_reports.h"
#include "warehouse/stock/alco_journal.h"

namespace data::tradedb {
class ITradeStatements;
}
namespace os {
class TRegistry;
}
namespace report {
class TReportDataSources;
}

namespace warehouse {

enum class TReportKind { List, Script };

struct TWarehouseReportTemplate {
    const char* name;  // relative to the program folder, without extension
    TReportKind kind;
};

// The templates a file may replace, in the reports' own spelling.
const std::vector<TWarehouseReportTemplate>& WarehouseReportTemplates();

inline constexpr const char* kLoadReportCaption = "Загрузка отчета";
inline constexpr const char* kLoadReportFilter = "Файлы отчетов (*.frp, *.fp3)|*.frp; *fp3;";
inline constexpr const char* kTemplateLoadError = "Ошибка при загрузке файла отчета!";
inline constexpr const char* kErrorCaption = "Ошибка";
inline constexpr const char* kReportCancelled = "Построение отчета отменено пользователем";
inline constexpr const char* kProcessingCaption = "Обработка документов";

// Gives every object of that name in the template the display format
// (a built-in layout's column that follows an option).
void SetObjectFormat(report::TReportTemplate& tmpl, const std::string& objectName, const std::string& format);

// The path of relativePath under folder with each part matched ignoring
// case (an exact match first); empty when some part is not there.
std::string FindPathIgnoringCase(const std::string& folder, std::string_view relativePath);

// The best wares report's parameters from its dialog, with the period the
// dialog lets the user set.
struct TBestWaresParams {
    std::int32_t groupCode = -1;  // -1: every group
    bool includeSubGroups = true;
    int mode = 0;                 // 0 by quantity sold, 1 by profit
    std::int32_t wareCount = 10;  // 0 or less: no limit
    bool withoutDiscount = false; // the sums before discount
    rtl::TDateTime start, end;
};

class IReportModulePorts {
public:
    virtual ~IReportModulePorts() = default;
    // The file the user picks; empty when cancelled.
    virtual std::string AskOpenFile(const std::string& caption, const std::string& filter) = 0;
    virtual void ShowPrepared(report::TPreparedReport prepared) = 0;
    virtual void ShowError(const std::string& text, const std::string& caption) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // Runs the wait window modally with its two info lines; the job starts
    // when the window shows and reports through the handle. Returns
    // kWaitResultOk or kWaitResultCancel.
    virtual int RunWaitWindow(const std::string& info1, const std::string& info2,
                              std::function<void(const TWaitWindowHandle&)> job) = 0;
    // The check-box parameter dialog over the state; true on "Ок".
    // Without a window every dialog counts as cancelled.
    virtual bool AskParams(TCheckBoxParamState& state) { return false; }
    // The shared period dialog with times, no caption; false when
    // cancelled.
    virtual bool AskPeriodWithTime(rtl::TDateTime& start, rtl::TDateTime& end) { return false; }
    // An information box with a caption.
    virtual void ShowInfo(const std::string& text, const std::string& caption) { ShowMessage(text); }
    // The shared period dialog on its quarter page alone, starting from the
    // current date; false when cancelled.
    virtual bool AskQuarter(const std::string& caption, rtl::TDateTime& start, rtl::TDateTime& end) { return false; }
    // The workstation a sales report is made for (0: the main one); -1
    // when cancelled.
    virtual std::int32_t AskWorkstation() { return -1; }
    // The best wares dialog offering the mode texts; false when cancelled.
    virtual bool AskBestWaresParams(TBestWaresParams& params, const std::vector<std::string>& modes) { return false; }
    // A yes/no question; false (no) without a window.
    virtual bool Confirm(const std::string& text, const std::string& caption) { return false; }
};

// What the reports read beyond their windows: the trade database and the
// data module's answers. Absent parts make the reports that need them end
// silently.
struct TReportModuleServices {
    data::tradedb::ITradeStatements* db = nullptr;
    // The data module's shift-in-progress test.
    std::function<bool()> relayInProgress;
    // The display name of a payment code.
    std::function<std::string(std::int32_t)> paymentName;
    // The user's open key "\Software\Nirtek Systems\Skladar"; null:
    // nothing remembered.
    os::TRegistry* userKey = nullptr;
    // The computer name of a workstation (0: this computer).
    std::function<std::string(std::int32_t wsid)> computerName;
    // Main-store mode (the warehouse quantity counts).
    std::function<bool()> isMainStore;
    // What the report maker needs of the room: a slice built at a moment
    // without re-posting (its code or a negative result), and whether a
    // ware is a bundle.
    std::function<std::int32_t(rtl::TDateTime)> makeWareSlice;
    std::function<bool(std::int32_t wareCode)> isWareABundling;
    // "Все\Напитки\": a group and its ancestors' names, topmost first.
    std::function<std::string(std::int32_t groupCode)> parentsGroupNames;
    // The client of an account; nullopt when none is found.
    std::function<std::optional<std::string>(std::int32_t accountNumber)> accountClientName;
    // Rewrites WareStat with the current shift's net sales per ware (the
    // shop statistics' one rebuild, in one transaction).
    std::function<void()> rebuildWareStat;
    // The program option that allows negative remainders.
    std::function<bool()> negativeRemaindersAllowed;
    // Loads the ware discounts and gives the test "has the ware one".
    std::function<std::function<bool(std::int32_t)>()> loadWareDiscounts;
    // The user's outbound folder of the office link (files put there go to
    // the office at the next session).
    std::function<std::string()> userOutboundFolder;
    // The clients of the station that are not the own firm: code, name.
    std::function<std::vector<std::pair<std::int32_t, std::string>>()> cashlessClients;
    // The document journal's documents of a period with their lines, for
    // the alcohol journal; absent: the journal holds the sales alone.
    std::function<std::vector<TAlcoJournalDoc>(rtl::TDateTime, rtl::TDateTime)> alcoJournalDocuments;
    // The station configuration table's rows (frxdsRUDConfig of the
    // templates), read again for each report.
    std::function<db::TDeskRows()> rudConfig;
    // The clock of file names; the wall clock when absent.
    std::function<rtl::TDateTime()> now;
};

// A computation the wait window runs (TReportMaker): started on the main
// thread, it reports through the handle and ends with the finished notice,
// which closes the window, on every path; it says at the end whether it
// failed by itself and why.
class IReportComputation {
public:
    virtual ~IReportComputation() = default;
    virtual void Start(const TWaitWindowHandle& window) = 0;
    // Waits for the computation's end.
    virtual void Wait() = 0;
    virtual bool Failed() const = 0;
    virtual std::string ErrorText() const = 0;
};

class TReportModule {
public:
    TReportModule(std::string programFolder, IReportModulePorts& ports);

    // The template of a report: the file of the name, when it holds a
    // template of ours, else the built-in layout of builtinName. A script
    // report's file of ours that does not read shows kTemplateLoadError
    // and ends the operation silently (rtl::EAbort); a list report's falls
    // back to its built-in layout, as a foreign file does.
    report::TResolvedTemplate LdRep(TReportKind kind, std::string_view templateName, std::string_view builtinName);
    // The file a template name stands for; empty when absent.
    std::string TemplateFile(TReportKind kind, std::string_view templateName) const;

    // "Загрузка отчета": opens a prepared report the user picks. Only the
    // extensions ".frp" and ".fp3" written in lower case are opened.
    void LoadAndShowReport();

    // Runs the computation under the wait window ("Обработка документов"
    // and the report's own text). True when it finished. A computation
    // that failed by itself has its error shown as a plain message;
    // otherwise a window the user closed says the report was cancelled.
    bool RunComputation(IReportComputation& computation, const std::string& reportText);

    const std::string& ProgramFolder() const { return folder_; }

    void SetServices(TReportModuleServices services) { services_ = std::move(services); }
    const TReportModuleServices& Services() const { return services_; }

    // "Реализация товаров и услуг" for a group with its subgroups (-1: all
    // wares), for one workstation when asked.
    void ShowWareSales(std::int32_t groupCode, bool forWorkstation);
    // "Оборотно-сальдовая ведомость" of a group with its subgroups (-1: all
    // wares): the simplified variant by retail price in quantities, else
    // in retail or cost prices, or in quantities only.
    void ShowBalanceSheet(std::int32_t groupCode, bool byRetPrice, bool quantitiesOnly);
    // The bundling sums of a period (the closed shifts and the open one).
    TBundlingSums GetBundlingSums(rtl::TDateTime start, rtl::TDateTime end);
    // The retail sales of closed shifts: shift and interval -1 over the
    // period, a shift with interval -1 over the whole shift, else the one
    // interval.
    void ShowClosedRelaySellsReport(std::int32_t shiftCode, std::int32_t intervalCode, rtl::TDateTime start,
                                    rtl::TDateTime end);
    // "Движение товаров и услуг за смену": rebuilds WareStat first.
    void ShowShopMReport();
    // The VAT and sales-tax sums per ware of the last motion report.
    const std::map<std::int32_t, double>& WareNdsSums() const { return wareNdsSums_; }
    const std::map<std::int32_t, double>& WareNpSums() const { return wareNpSums_; }
    // The catalogue's reports; group -1: every group.
    void ShowWareCatalogReport();
    void ShowPriceListReport(std::int32_t groupCode);
    void ShowBadBarCodesReport();
    void ShowNoBarcodesReport();
    void ShowSameBarcodesReport();
    void ShowNoDiscountReport();
    void ShowWarePropsReport();
    void ShowWareScalesPosReport(std::int32_t groupCode);
    // The alcohol journal of a quarter asked.
    void ShowAlcoJournalReport();
    // "Отчёт по остаткам алкоголя за период" from the report maker.
    void ShowAlcoWaresRemByPeriod();
    // The expiry window's rows: runs its statement and keeps the rows.
    void ShowExpiryDateReport(const std::string& select, const std::vector<rtl::Variant>& params = {});
    bool ExpiryRowsFormed() const { return expiryFormed_; }
    const std::vector<TExpiryRow>& ExpiryRows() const { return expiryRows_; }
    // The expiry report of the kept rows: previewed, or saved without a
    // dialog into the user's outbound folder (XLSX or PDF).
    void PrintExpiryDateReport(std::int32_t daysLeft, const std::string& groupName, const std::string& providerName);
    // False when nothing was saved (the module said why).
    bool SaveExcelExpiryDateReport(std::int32_t daysLeft, const std::string& groupName,
                                   const std::string& providerName);
    bool SavePDFExpiryDateReport(std::int32_t daysLeft, const std::string& groupName, const std::string& providerName);
    // "Безналичный расход товаров и услуг" per client, and per group.
    void ShowCashlessExpenditureSimpleReport();
    void ShowCashlessExpenditureByGroupReport();
    // "Лучшие товары" with the best wares dialog's parameters and period.
    void ShowBestWaresReport();
    // "Продажи товаров по группам" up to the stored depth.
    void ShowWareSellsReport();
    // "Средний чек и количество покупателей" of a period asked.
    void ShowCheckStatReport();
    // The discount cards used in a period asked.
    void ShowDscCardsReport();

private:
    // The check-box dialog of a report with its remembered options; false
    // when cancelled.
    bool AskOptions(const std::string& caption, const std::string& prompt, const std::vector<std::string>& texts,
                    const std::vector<std::string>& values, TCheckParams& answer);
    // The report period through the shift-bound period choice.
    bool AskReportPeriod(rtl::TDateTime& start, rtl::TDateTime& end);
    // The sets most templates share (frxdsTradeConfig).
    void RegisterCommonSources(report::TReportDataSources& sources);
    std::string GroupName(std::int32_t groupCode);
    std::unique_ptr<report::TPreparedReport> PrepareExpiryDateReport(std::int32_t daysLeft, const std::string& groupName,
                                                                     const std::string& providerName);
    bool SaveExpiryDateReport(std::int32_t daysLeft, const std::string& groupName, const std::string& providerName,
                              const std::string& extension);
    // Lays out the template over the sources with the variables and shows it.
    void ShowTemplate(const report::TReportTemplate& tmpl, report::TReportDataSources& sources,
                      const std::vector<std::pair<std::string, rtl::Variant>>& variables = {});

    std::string folder_;
    IReportModulePorts& ports_;
    TReportModuleServices services_;
    std::map<std::int32_t, double> wareNdsSums_, wareNpSums_;
    bool expiryFormed_ = false;
    std::vector<TExpiryRow> expiryRows_;
};

}  // namespace warehouse
