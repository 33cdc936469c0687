// The reports for shops that sell alcohol or goods with an expiry date: the
// alcohol remainders at a period's end (from the report maker, in
// decalitres) and the expiry-date control of the expiry window, which can
// also be saved silently into the user's outbound folder for the office.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/report/report_data.h"
#include "platform/rtl/datetime.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace data {
class TCustomMemTable;
}
namespace data::tradedb {
class ITradeStatements;
}

namespace warehouse {

inline constexpr const char* kAlcoRemText = "Идет построение отчета по остаткам алкоголя за период...";
inline constexpr const char* kAlcoRemBuiltin = "frxAlcoWaresRemByPeriod";
inline constexpr const char* kExpiryBuiltin = "frxExpiryDateControl";
inline constexpr const char* kExpiryPrintError =
    "Ошибка вывода отчета, убедитесь что отчет был сформирован, нажмите кнопку \"Сформировать\" перед печатью";
inline constexpr const char* kExpirySaveError =
    "Ошибка сохранения отчета, убедитесь что отчет был сформирован, нажмите кнопку \"Сформировать\" перед "
    "сохранением";
inline constexpr const char* kExpirySaved =
    "Печатная форма отчета сохранена в папку %s, и будет автоматически передана в офис при ближайшем сеансе связи";

// The maker's target of the alcohol remainders, opened.
void OpenAlcoRemTable(data::TCustomMemTable& table);
void RegisterAlcoRemainders(report::TReportDataSources& sources, data::TCustomMemTable& table);

// The one row of the expiry list the control window and the report share.
using TExpiryRow = TExpiryReportRow;
// The rows of the expiry window's statement, its values bound.
std::vector<TExpiryRow> GatherExpiryRows(data::tradedb::ITradeStatements& db, const std::string& select,
                                         const std::vector<rtl::Variant>& params = {});
void RegisterExpiryRows(report::TReportDataSources& sources, const std::vector<TExpiryRow>& rows);

// The folder a save goes to: the user's outbound folder as a full path,
// made when missing. Raises rtl::Exception when there is none (a file
// would land in whatever folder the program was started in, never to reach
// the office) or it cannot be made.
std::string ExpiryExportFolder(const std::string& outboundFolder);
inline constexpr const char* kExpiryNoOutboundFolder = "Не задана папка файлов для передачи в офис";

// "ExpiryDateControl__yyyy_mm_dd__hh_nn" with the extension in the folder;
// a name the folder already holds (a file the office has not received
// yet) gives way to the next free one: "..._2", "..._3".
std::string ExpiryExportFileName(const std::string& folder, rtl::TDateTime now, const std::string& extension);

void RegisterAlcoExpiryLayouts();

}  // namespace warehouse
