// The account reports laid out: the fuelings protocol of an account or a
// client (tranRep, "Протокол заправок"), the fuel summary (sumRep,
// "Сводный отчет по отпуску НП") and the summary balance (sumBalRep,
// "Сводный баланс"). A template file "aureps/<name>.frf" of the
// installation folder beats the built-in layout (a template of the
// original's engine there counts as absent). The figures come from
// account_reports.h; the result is a page model the preview shows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/report/page_model.h"
#include "station/cards/account_reports.h"

namespace db {
class IDeskConnection;
}
namespace report {
class TReportEngine;
}

namespace station {

struct TAccountReportContext {
    std::string installFolder;  // where "aureps" lies
    std::string organizationName;
    std::string stationName;
    std::string periodText;
    std::string clientName;
    // Where a template's "AUSQL" reads; none: it gives null.
    db::IDeskConnection* database = nullptr;
};

// The functions the account report templates call, in one place: the two
// flags the report being printed sets ("SUMMARYONLY", "SHOWSUMMARY"), the
// names of the context and "AUSQL", a query on the accounts' database whose
// result is the first field of its first row (null when none). Like every
// template statement it only reads: anything else is refused with an error
// of the expression. The names also read as variables when a template
// writes them without a call.
class TAuFrFunctionLibrary {
public:
    TAuFrFunctionLibrary(const TAccountReportContext& context, bool summaryOnly, bool showSummary);
    void AddTo(report::TReportEngine& engine) const;
    static std::vector<std::string> FunctionNames();

private:
    TAccountReportContext context_;
    bool summaryOnly_;
    bool showSummary_;
};

std::unique_ptr<report::TPreparedReport> PrepareSummaryBalance(const TAccountReportContext& context,
                                                               const std::vector<TBalanceRow>& rows);
// The cross table of clients and products is laid out as a group per client
// with a line per product, the client's totals and the grand totals.
std::unique_ptr<report::TPreparedReport> PrepareFuelSummary(const TAccountReportContext& context,
                                                            const TFuelSummary& summary);

struct TProtocolAccount {
    std::int32_t AccountNumber = 0;
    std::string AccountName;
    std::string CarNumber;
};
struct TProtocolFueling {
    std::int32_t AccountNumber = 0;
    rtl::TDateTime TransTime;
    std::int32_t PumpNo = 0;
    std::string ProductName;
    double Amount = 0;
    rtl::Currency Cost;
};
// summaryOnly hides the fuelings; showSummary adds the client summary table.
std::unique_ptr<report::TPreparedReport> PrepareFuelingsProtocol(const TAccountReportContext& context,
                                                                 const std::vector<TProtocolAccount>& accounts,
                                                                 const std::vector<TProtocolFueling>& fuelings,
                                                                 const std::vector<TClientSummaryRow>& summary,
                                                                 bool summaryOnly, bool showSummary);

}  // namespace station
