// "Статистика по операциям с картами" ("Операции с картами" of the journal
// viewer): every card that paid for fuel or shop goods in a period, by card
// type, with its operations and the litres and money per product, and the
// totals of each card type. TCardDataBuilder replays the period's shifts.
//
// Threads: the tables are filled on the collector's thread and read by the
// report only after the collector has finished.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "station/evview/ev_reports.h"

namespace report {
class TReportDataSources;
}

namespace station::ev {

struct TCardTypeRow {
    std::int32_t typeId = 0;
    std::int32_t paymentType = 0;
    std::string typeName;
};
struct TCardRow {
    std::int32_t typeId = 0;
    std::int32_t cardId = 0;  // from 1, in order of first appearance
    std::string cardNo;
    std::int32_t transCount = 0;
};
// A card's operations with one product (0: the shop, no litres).
struct TCardTransRow {
    std::int32_t typeId = 0;
    std::int32_t cardId = 0;
    std::int32_t productCode = 0;
    std::int32_t transCount = 0;
    std::optional<double> totalAmount;  // litres
    rtl::Currency totalCost;
};
struct TCardTypeTotalRow {
    std::int32_t typeId = 0;
    std::int32_t productCode = 0;
    std::optional<double> totalAmount;
    rtl::Currency totalCost;
};
struct TCardProductRow {
    std::int32_t productCode = 0;
    std::string productName;
};

// In the order the rows were appended.
struct TCardTables {
    std::vector<TCardTypeRow> cardTypes;
    std::vector<TCardRow> cards;
    std::vector<TCardTransRow> cardTrans;
    std::vector<TCardTypeTotalRow> cardTypeTotals;
    std::vector<TCardProductRow> products;
};

// The names of the card types.
struct TCardReportNames {
    // The card type name the card-reader drivers give for a smart-card
    // payment type at a terminal; empty when none does.
    std::function<std::string(std::int32_t paymentType, std::int32_t terminalId)> smartCardTypeName;
    // The display name of any other payment type (unset: the generic name
    // of the code's range).
    std::function<std::string(std::int32_t paymentType)> paymentName;
};

// "Магазин" for 0.
std::string CardReportProductName(std::int32_t code);
// The title of a card type: a smart card's driver name or "Смарт-карта
// (Код N)", else the payment type's name.
std::string CardTypeTitle(const TCardReportNames& names, std::int32_t paymentType, std::int32_t terminalId);
// The card number of a shop sale: the text between "<cn>" and "</cn>" of
// its extra text, trimmed; empty when "<cn>" does not come before "</cn>".
std::string ShopSaleCardNumber(const std::string& more);

class TCardDataBuilder : public TAbstractCollector {
public:
    // The shifts are set by the report operation (SetRelays).
    TCardDataBuilder(TCollectorNotify notify, std::uint32_t streamVersion, rtl::TStream& stream,
                     TCardReportNames names);
    ~TCardDataBuilder() override;

    // Read only after the collector has finished.
    const TCardTables& Tables() const { return tables_; }

    // One card operation (what the fuel output and shop sale records give);
    // counted only with a card number and a card, smart-card, discount
    // card or cash-with-discount payment type.
    void AddOperation(std::int32_t paymentType, std::int32_t terminalId, std::int32_t productCode,
                      const std::string& cardNo, std::optional<double> amount, rtl::Currency cost);

protected:
    void ProcessRecord(data::TDataRec& rec) override;
    void BeginCollect() override;
    void EndCollect() override;
    void ReportProgress() override;

private:
    TCardReportNames names_;
    TCardTables tables_;
    std::int32_t lastCardId_ = 0;
};

inline constexpr char kCardsReportName[] = "frCards";
void RegisterCardsReportLayout();
// "frdsCardTypes", "frdsCards", "frdsCardTrans", "frdsCardTypeTotals",
// "frdsProdList", sorted as their indexes sort them.
void RegisterCardsSources(report::TReportDataSources& sources, const TCardTables& tables);

// "Операции с картами": no shift in the period gives "Невозможно построить
// отчет", no card operation "Нет данных для построения отчета" (both with
// caption "Ошибка"), and no report.
void MakeCardsReport(TevReports& reports, const TEvReportPeriod& period, const std::string& periodText,
                     const TCardReportNames& names);

}  // namespace station::ev
