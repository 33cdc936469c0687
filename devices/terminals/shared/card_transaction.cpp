// Kind names and the card transaction object. The kind table is one row per
// kind up to 53, so the names, the English names and the worker's rule for
// a kind stay side by side; a kind past the table has no name and is not run.
#include "devices/terminals/shared/card_transaction.h"

#include <array>
#include <charconv>
#include <memory>

#include "devices/terminals/shared/card_terminal.h"

namespace terminals {

namespace {

// The views point at string literals, so they stay valid for the whole run. An empty ru or en
// means that language has no name for the kind; the two are tested separately, and neither has a
// bearing on run.
struct KindRow {
    std::string_view ru;
    std::string_view en;
    TTranRun run;
};

// The row position is the kind value, so rows must keep the order of the kTran constants: the row
// at index 12 answers for kTranDebitFuelByQty. An inserted or dropped row shifts every kind after
// it without a compile error. Kinds that have no constant, such as 28, 31 or 49, still need their
// row. If there are fewer rows than the array size, the tail is filled with empty names and
// TTranRun::No.
constexpr std::array<KindRow, 54> kKinds = {{
    {"нет транзакции", "no transaction", TTranRun::No},
    {"инициализация", "initialization", TTranRun::Init},
    {"запуск терминала", "start terminal", TTranRun::Init},
    {"остановка терминала", "shutdown terminal", TTranRun::No},
    {"открытие смены", "open shift", TTranRun::Yes},
    {"закрытие смены", "close shift", TTranRun::Yes},
    {"запрос кванта дозы", "query doze quantum", TTranRun::Init},
    {"запрос информации о карте", "query card info", TTranRun::Yes},
    {"запрос максимально возможного количества к дебетованию", "query max debit", TTranRun::Yes},
    {"запрос описания последней ошибки", "get last error description", TTranRun::No},
    {"опрос возможности дебетования топливной карты по количеству", "pre debit fuel by quantity", TTranRun::Yes},
    {"опрос возможности дебетования топливной карты по сумме", "pre debit fuel by money", TTranRun::Yes},
    {"дебетование топливной карты по количеству", "debit fuel by quantity", TTranRun::Yes},
    {"дебетование топливной карты по сумме", "debit fuel by money", TTranRun::Yes},
    {"опрос возможности дебетования топливной ЛНР карты по количеству", "pre debit fuel by quantity(LNR)",
     TTranRun::Yes},
    {"опрос возможности дебетования топливной ЛНР карты по сумме", "pre debit fuel by money(LNR)", TTranRun::Yes},
    {"дебетование топливной скидочной карты по количеству", "debit fuel by quantity(LNR)", TTranRun::Yes},
    {"дебетование топливной скидочной карты по сумме", "debit fuel by money(LNR)", TTranRun::Yes},
    {"дебетование товарной карты", "debit money card", TTranRun::Yes},
    {"дебетование товарной скидочной карты", "debit money card(LNR)", TTranRun::Yes},
    {"возврат на топливную карту", "refund fuel", TTranRun::Yes},
    {"невостребованный возврат на топливную карту", "refund fuel without card", TTranRun::Yes},
    {"возврат на топливную скидочную карту", "refund fuel(LNR)", TTranRun::Yes},
    {"невостребованный возврат на топливную скидочную карту", "refund fuel without card(LNR)", TTranRun::Yes},
    {"возврат на товарную карту", "refund money card", TTranRun::Yes},
    {"невостребованный возврат на товарную карту", "refund money card without card", TTranRun::No},
    {"возврат на товарную скидочную карту", "refund money card(LNR)", TTranRun::Yes},
    {"невостребованный возврат на товарную скидочную карту", "refund money card without card(LNR)",
     TTranRun::No},
    {"кредитование товарной карты", "credit money card", TTranRun::No},
    {"кредитование топливного кошелька топливной карты", "credit fuel card by quantity", TTranRun::Yes},
    {"кредитование денежного кошелька топливной карты", "credit fuel card by money", TTranRun::Yes},
    {"кредитование", "credit", TTranRun::No},
    {"запрос номера карты", "query card number", TTranRun::Yes},
    {"запрос строк для печати в чеке по заданной транзакции", "query check lines", TTranRun::No},
    {"запрос интревала опроса терминала", "query poll interval of terminal", TTranRun::No},
    {"опрос терминала", "poll terminal", TTranRun::No},
    {"проведение инкассации", "make collection", TTranRun::Yes},
    {"финализация транзакции терминала", "finalize terminal transaction", TTranRun::Yes},
    {"запрос информации по карте в виде строк для печати в чеке", "query card info check lines", TTranRun::Yes},
    {"кредитование деньгами топливного кошелька топливной карты", "credit fuel purse by money", TTranRun::Yes},
    {"установка цены не нефтепродукты", "set product prices", TTranRun::Yes},
    {"операция по банковской карте", "do cash card transaction", TTranRun::Yes},
    {"запрос информации о картридере", "query term info", TTranRun::Yes},
    {"начало/конец связи с офисом", "handle link session event", TTranRun::Yes},
    {"транзакция завершена", "order finished", TTranRun::Yes},
    {"опрос возможности дебетования товарной скидочной карты", "pre debit money card(LNR)", TTranRun::Yes},
    {"операция по бонусной карте", "bonus card transaction", TTranRun::Yes},
    {"", "", TTranRun::Yes},
    {"операция ручного возврата", "", TTranRun::Yes},
    {"", "", TTranRun::No},
    {"запрос максимально возможного количества к оплате бонусами", "query max debit fuel lnr", TTranRun::Yes},
    {"регистрация фискального чека(ов)", "register fiscal receipt(s)", TTranRun::Yes},
    {"", "", TTranRun::Yes},
    {"", "", TTranRun::Yes},
}};

// Accepts the text only if the whole of it is a decimal number that fits 32 bits: "345" gives 345,
// while "", "12x", " 12", "+12" and "99999999999" all give -1. A leading minus is parsed, so the
// text "-1" gives the same result as a failure and callers can't tell the two apart.
std::int32_t ParseInt(std::string_view text)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return -1;
    return value;
}

// A plain carrier between the creator and the worker: no member takes a lock, so the two sides
// must not use one transaction at the same time. The id, the terminal, its name and the TOpData
// pointer are fixed at construction; the kind and the remaining values can be replaced while the
// transaction is under way.
class TCardReaderTransactionImpl final : public rtl::TInterfacedObject<ICardReaderTransaction> {
public:
    // The op pointer is stored, not copied, and may be null for kinds that work without a sale
    // record.
    TCardReaderTransactionImpl(std::int32_t tranId, TOpData* op, std::uint8_t kind, std::int32_t termId,
                               std::string termName)
        : kind_(kind), tranId_(tranId), termId_(termId), op_(op), termName_(std::move(termName))
    {
    }

    std::int32_t GetFlags() override { return flags_; }
    void SetFlags(std::int32_t value) override { flags_ = value; }
    std::int32_t GetSubKind() override { return subKind_; }
    void SetSubKind(std::int32_t value) override { subKind_ = value; }
    // A text set explicitly wins over the result code. With code -5 and no text the caller gets
    // the CrTermStrError text for -5; after SetErrorText("x") it gets "x", and setting an empty
    // text brings the code's text back. Code 0 without a text gives an empty string, so an empty
    // answer means that neither was reported.
    std::string GetErrorText() override
    {
        if (!errorText_.empty()) return errorText_;
        return resultCode_ != 0 ? CrTermStrError(resultCode_) : std::string();
    }
    void SetErrorText(std::string text) override { errorText_ = std::move(text); }
    std::int32_t GetParam2() override { return param2_; }
    void SetParam2(std::int32_t value) override { param2_ = value; }
    std::int32_t GetParam1() override { return param1_; }
    void SetParam1(std::int32_t value) override { param1_ = value; }
    void* GetOpDataEx() override { return opDataEx_; }
    void SetOpDataEx(void* data) override { opDataEx_ = data; }
    std::int64_t GetStartTime() override { return startTime_; }
    void SetStartTime(std::int64_t stamp) override { startTime_ = stamp; }
    std::int32_t GetResultCode() override { return resultCode_; }
    void SetResultCode(std::int32_t code) override { resultCode_ = code; }
    // The same record is returned on every call, so what the creator fills in is what the handler
    // reads. The reference is valid only while the transaction lives.
    TRegisterReceiptData& GetReceiptData() override
    {
        if (!receipt_) receipt_ = std::make_unique<TRegisterReceiptData>();
        return *receipt_;
    }
    std::int32_t GetTranID() override { return tranId_; }
    std::int32_t GetTermID() override { return termId_; }
    std::uint8_t GetKind() override { return kind_; }
    TOpData* GetOpData() override { return op_; }
    // Lets a reader find out whether properties were given without creating the list: GetProps
    // makes one on demand, and from then on this returns true.
    bool HasProps() override { return props_ != nullptr; }
    IntfPtr<core::IPropList> GetProps() override
    {
        if (!props_) props_ = core::NewPropList();
        return props_;
    }
    std::string GetTermName() override { return termName_; }
    // The null check matters because kinds without a sale record carry no TOpData; 0 then stands
    // for no operation.
    std::int64_t GetOperationID() override { return op_ ? op_->OperationID : 0; }
    // Changes only the stored byte. The operation data, parameters and result stay as they were,
    // so code that turns one kind into another must make sure they suit the new kind.
    void SetKind(std::uint8_t kind) override { kind_ = kind; }

private:
    std::int32_t resultCode_ = 0;
    std::string errorText_;
    // Untyped and not freed by this class: dropping the transaction, or setting another pointer,
    // leaves the old record to its handler.
    void* opDataEx_ = nullptr;
    std::int32_t subKind_ = 0;
    std::int32_t flags_ = 0;
    std::int32_t param1_ = 0;
    std::int32_t param2_ = 0;
    std::int64_t startTime_ = 0;
    std::unique_ptr<TRegisterReceiptData> receipt_;
    std::uint8_t kind_;
    std::int32_t tranId_;
    std::int32_t termId_;
    // Borrowed from the caller, so the record must outlive each use made through this transaction,
    // GetOperationID included.
    TOpData* op_;
    IntfPtr<core::IPropList> props_;
    std::string termName_;
};

}  // namespace

// The bound is tested before the row is read, because a byte can hold values up to 255 and the
// table ends at 53. The byte is not masked: 12 gives the name in its row, while 140 (12 with the
// high bit set) gives "неизвестный тип транзакции 140".
std::string CardTranTypeName(std::uint8_t kind)
{
    if (kind < kKinds.size() && !kKinds[kind].ru.empty()) return std::string(kKinds[kind].ru);
    return "неизвестный тип транзакции " + std::to_string(kind);
}

// Falls back on its own empty column, so a kind can have a Russian name and no English one: 48
// gives "unknown transaction type: 48" here.
std::string CardTranTypeNameEn(std::uint8_t kind)
{
    if (kind < kKinds.size() && !kKinds[kind].en.empty()) return std::string(kKinds[kind].en);
    return "unknown transaction type: " + std::to_string(kind);
}

// The rule does not depend on the name: 47 has no name in either language and still gives Yes. A
// kind past the table gives No, and since the byte is taken whole, 140 gives No although 12 gives
// Yes.
TTranRun CardTranRun(std::uint8_t kind)
{
    return kind < kKinds.size() ? kKinds[kind].run : TTranRun::No;
}

// A text without a dash is turned into an empty view, which ParseInt answers with -1. A dash in
// first place does the same: "-5" has the prefix -1 and the suffix 5.
std::int32_t ParseTermPaymentPrefix(std::string_view text)
{
    const auto dash = text.find('-');
    return ParseInt(dash == std::string_view::npos ? std::string_view() : text.substr(0, dash));
}

// Only the first dash splits the text, so "1-2-3" leaves "2-3", which is not an integer and gives
// -1. "12--5" leaves "-5" and gives -5.
std::int32_t ParseTermPaymentSuffix(std::string_view text)
{
    const auto dash = text.find('-');
    return ParseInt(dash == std::string_view::npos ? text : text.substr(dash + 1));
}

// Assigns a fresh record so that the defaults stay in one place, the member initializers. Many of
// them are not zero (ids start at -1, ByQuantity at true, OrderValue at 1), so clearing the memory
// would not do the same. The raw pointers are only reset; what they pointed at is not freed.
void InitCardTranParams(TOpData& op)
{
    op = TOpData();
}

// The new object goes straight into a counted pointer, so its lifetime is governed by references
// from the start. The TOpData stays outside that lifetime and remains the caller's to keep.
IntfPtr<ICardReaderTransaction> NewCardReaderTransaction(std::int32_t tranId, TOpData* op, std::uint8_t kind,
                                                         std::int32_t termId, std::string termName)
{
    return IntfPtr<ICardReaderTransaction>(
        new TCardReaderTransactionImpl(tranId, op, kind, termId, std::move(termName)));
}

}  // namespace terminals
