// The vocabulary shared by everything that drives a fiscal register: the
// operations a register worker performs and their outcomes, tax systems,
// kinds of sold items, payment methods and kinds, payment-agent attributes
// and the names of the register types, each with its Russian display text.
//
// The numbers are what the registers receive and what settings and receipts
// store (item kinds, payment methods, tax systems and agent bits follow the
// Russian fiscal data format), so values never move: a new entry goes at the
// end. Text lookups take the raw number, because it often comes from a
// stored setting, and give an empty text for a number outside the table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

enum class TTaxSystem : std::uint8_t {
    TsDefault,
    TsOSN,
    TsUSN_Dohod,
    TsUSN_DohodRashod,
    TsENVD,
    TsESN,
    TsPSN,
};

enum class TEcrOperation : std::uint8_t {
    EcrOpNoOperation,
    EcrOpRegister,
    EcrOpReturn,
    EcrOpMultiReg,
    EcrOpMultiRet,
    EcrOpGetTotals,
    EcrOpXReport,
    EcrOpZReport,
    EcrOpDepositCash,
    EcrOpWithdrawCash,
    EcrOpOpenRelay,
    EcrOpSetDateTime,
    EcrOpGetDateTime,
    EcrOpGetCurrentCash,
    EcrOpContinueCheck,
    EcrOpCancelCheck,
    EcrOpPrintFuelTicket,
    EcrOpSectionReport,
    EcrOpPrintNonFiscalDoc,
    EcrOpDuplicateLastCheck,
    EcrOpPrintQrCode,
    EcrOpOpenCashDrawer,
    EcrOpGetOfdQueueStatus,
    EcrOpRegisterNonFiscal,
    EcrOpReturnNonFiscal,
    EcrOpMultiRegNonFiscal,
    EcrOpMultiRetNonFiscal,
    EcrOpRegAdvance,
    EcrOpZReportsFromBuffer,
    EcrOpValidateMarkingCode,
    EcrOpAcceptOrRejectMark,
};

enum class TEcrOperationResult : std::uint8_t {
    EorNone,
    EorTransactionTimeout,
    EorCheckPrinted,
    EorTotalsReceived,
    EorCheckAborted,
    EorTotalsAborted,
    EorOperationComplete,
    EorOperationFailed,
    EorTicketPrinted,
    EorNonFiscalDocComplete,
    EorNonFiscalDocFailed,
    EorOfdQueueStatusReceived,
    EorNonFiscalReceiptPrinted,
    EorTicketAborted,
};

// The kind of a sold item.
enum class TEcrItemType : std::uint8_t {
    EitNone,
    EitGoods,
    EitExcisableGoods,
    EitWork,
    EitService,
    EitGamblingBet,
    EitGamblingPrize,
    EitLotteryTicket,
    EitLotteryPrize,
    EitRiaProvision,
    EitPayment,
    EitAgentsCommission,
    EitPayoff,
    EitOtherPaymentType,
    EitPropertyRight,
    EitNonOperatingIncome,
    EitInsurancePremiums,
    EitTradeFee,
    EitResortTax,
    EitPledge,
    EitConsumption,
    EitPensionContributionsForIE,
    EitPensionContributions,
    EitHealthContributionsForIE,
    EitHealthContributions,
    EitSocialContributions,
    EitCasinoPayment,
    EitIssuanceOfFunds,
    EitNotUsed1,
    EitNotUsed2,
    EitExcisableGoodsWithoutMark,
    EitExcisableGoodsWithMark,
    EitGoodsWithoutMark,
    EitGoodsWithMark,
};

inline constexpr int kTaxSystemCount = 7;
inline constexpr int kEcrOperationCount = 31;
inline constexpr int kEcrOperationResultCount = 14;
inline constexpr int kEcrItemTypeCount = 34;
inline constexpr int kPaymentMethodCount = 8;  // of an item, 0..7
inline constexpr int kPaymentKindCount = 6;    // of a receipt, 0..5
inline constexpr int kAgentAttributeCount = 7; // bits 0..6 of the agent mask
inline constexpr int kMaxEcrTypeCode = 20;

// Receipts print the payment kind after this caption.
inline constexpr std::string_view kPaymentKindCaption = "Тип оплаты: ";

std::string_view TaxSystemText(int value);
std::string_view EcrOperationText(int value);
std::string_view EcrOperationResultText(int value);
std::string_view EcrItemTypeText(int value);
std::string_view PaymentMethodText(int value);
std::string_view PaymentKindText(int value);
// Text of one agent attribute bit (0..6).
std::string_view AgentAttributeText(int bit);
// Register type name by type code; empty for retired codes (2..7, 10,
// 12..14) and codes outside 0..kMaxEcrTypeCode.
std::string_view EcrTypeName(int code);

inline std::string_view TaxSystemText(TTaxSystem v) { return TaxSystemText(static_cast<int>(v)); }
inline std::string_view EcrOperationText(TEcrOperation v) {
    return EcrOperationText(static_cast<int>(v));
}
inline std::string_view EcrOperationResultText(TEcrOperationResult v) {
    return EcrOperationResultText(static_cast<int>(v));
}
inline std::string_view EcrItemTypeText(TEcrItemType v) {
    return EcrItemTypeText(static_cast<int>(v));
}

// Appends the seven tax-system texts, in value order, after what the list
// already holds.
void FillTaxSystemList(std::vector<std::string>& list);

// The texts of the attribute bits 0..6 set in the mask, each followed by
// "; "; "Нет" when none of them is set (bit 7 is not an attribute).
std::string GetSelectedAgentAttribute(std::uint8_t mask);

// Agent attributes as settings list them: index 0 is "Нет" (no attribute),
// index 1..7 the attribute of mask bit index - 1.
inline constexpr int kAgentAttributeIndexCount = kAgentAttributeCount + 1;
std::string_view AgentAttributeIndexText(int index);
// Appends the eight index texts (0..7) to names and, when codes is given,
// the indexes as decimal texts to codes.
void FillAgentAttributes(std::vector<std::string>& names, std::vector<std::string>* codes = nullptr);
// 0 for index 0, else the bit of the index (1 << (index - 1)); 0 for an
// index outside 0..7.
std::uint8_t AgentAttributeMask(int index);
// Index 0: the mask is 0; else the mask is exactly the bit of the index.
bool IsAgentAttributeMask(int index, std::uint8_t mask);

// The register model of a driver type code as the register settings list
// it: the name, or a single space for a code without a model name, so that
// every code keeps a visible row. Empty outside 0..kMaxEcrTypeCode.
std::string_view EcrModelText(int code);

// Cashier data handed to the register for receipts.
struct TCashierRec {
    std::int32_t Id = 0;
    std::string TaxNumber;
    std::string Name;
};
using TCashiersArray = std::vector<TCashierRec>;

// Id -1 means no account.
struct TAccountDataRec {
    std::int32_t Id = -1;
    std::string Name;
};

}  // namespace core
