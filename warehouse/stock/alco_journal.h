// "Журнал учета объема розничной продажи алкогольной и спиртосодержащей
// продукции" for a quarter: the alcoholic lines of the goods documents
// (incoming from external income, outgoing from stock counts, write-offs,
// supplier returns and cashless expenditure) and the closed shifts' sales,
// in decalitres, ordered by date.
//
// The documents of the quarter come through TAlcoJournalSource: the
// document journal's collection lists them, and this report reads each
// one's kind, date, number, provider and lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/report/report_data.h"
#include "platform/rtl/datetime.h"

namespace data {
class TibcDatabase;
}
namespace data::tradedb {
class ITradeStatements;
}
namespace warehouse::stock {
class IReplayDocuments;
}

namespace warehouse {

inline constexpr const char* kAlcoJournalCaption = "Выберите квартал";
inline constexpr const char* kAlcoJournalBuiltin = "frxAlcoRep";
inline constexpr const char* kAlcoSoldName = "Проданная продукция";
inline constexpr const char* kAlcoLossName = "Потери продукции при транспортировке, бой продукции и другие потери и т.д.";

struct TAlcoJournalLine {
    std::int32_t wareCode = 0;
    // The line's quantity; for a stock count the change, fact minus book
    // (a surplus is positive).
    double quantity = 0;
};
struct TAlcoJournalDoc {
    std::uint8_t kind = 0;
    rtl::TDateTime date;
    std::string docNo;
    std::int32_t providerCode = 0;
    std::vector<TAlcoJournalLine> lines;
};
// The documents of every kind and trade object in the period, with lines.
using TAlcoJournalSource = std::function<std::vector<TAlcoJournalDoc>(rtl::TDateTime start, rtl::TDateTime end)>;

// The source over the stored documents: the documents journal's
// collection with its alcohol filter (the period's documents from its
// first moment, of every trade object, that hold a line of a ware that is
// alcohol now), the completed and not reversed ones, by date; each loaded
// by its storage class, the provider of an external income from its header.
TAlcoJournalSource AlcoJournalDocumentsOf(data::TibcDatabase& trade, data::tradedb::ITradeStatements& db,
                                          stock::IReplayDocuments& documents);

struct TAlcoJournalRow {
    std::int32_t opCode = 0;  // 1 sold, 2 other outgoing, 0 incoming
    std::string opName;
    std::int32_t wareCode = 0, providerCode = 0, alcoWareTypeCode = 0;
    std::string providerName, providerINN, ttnNumber, incomeTypeName, outcomeTypeName;
    rtl::TDateTime createdDate, sortingDate;
    double incomeVolume = 0, outcomeVolume = 0, incomeQuantity = 0, outcomeQuantity = 0, incomeDecalitres = 0,
           outcomeDecalitres = 0;
};

std::vector<TAlcoJournalRow> GatherAlcoJournal(data::tradedb::ITradeStatements& db, const TAlcoJournalSource& documents,
                                               rtl::TDateTime start, rtl::TDateTime end);
void RegisterAlcoJournal(report::TReportDataSources& sources, const std::vector<TAlcoJournalRow>& rows);
void RegisterAlcoJournalLayout();

}  // namespace warehouse
