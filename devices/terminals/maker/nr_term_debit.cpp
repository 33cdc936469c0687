// The sale roads of the maker's card terminal: fuel debits (pre-debit,
// debit by quantity or money, loyalty, bonus sale), the maximum query and
// the money debits with their discount cache.
#include <cmath>
#include <cstring>

#include "data/events/event_values.h"
#include "devices/terminals/base/nr_client_info.h"
#include "platform/rtl/format_datetime.h"
#include "devices/terminals/maker/nr_term.h"
#include "devices/terminals/maker/nr_term_p.h"
#include "devices/terminals/shared/card_records.h"

namespace terminals {

using namespace nrterm;

namespace nrterm {

// The values and amounts are told apart by their position alone, so their order must not change.
// The card number and the message are passed as pointers into the caller's strings, which have to
// live until the call returns.
void ReportBonusCardOperation(TRudNrTermCallbackClient& client, const TBonusOpRecord& r, const std::string& cardNo)
{
    NrBonusCardOperation op{};
    op.header.size = sizeof op;
    op.header.level = 1;
    op.kind = r.Kind;
    op.tranId = r.SaleTranId;
    op.cardNumber = cardNo.c_str();
    op.text = r.Message.c_str();
    op.values[0] = r.RefundTranId;
    op.values[1] = r.CardId;
    op.values[2] = r.IssuerCode;
    op.values[3] = r.AccountNumber;
    op.values[4] = r.BonusesPaid;
    op.values[5] = r.BonusesAwarded;
    op.values[6] = r.BonusSchemaId;
    op.values[7] = r.DiscountSchemaId;
    // Price and amount are kept in the record as raw currency, in ten-thousandths: 555000 is sent
    // as 55.5. The quantity is a plain double and goes unscaled.
    op.amounts[0] = static_cast<double>(r.Price) / 10000.0;
    op.amounts[1] = r.Quantity;
    op.amounts[2] = static_cast<double>(r.Amount) / 10000.0;
    op.amounts[3] = r.DiscountValue;
    client.RecordNrBonusCardOperation(op);
}

// The event carries the card's bonus total as it is now, so call this after the points have been
// moved. Payments pass negative points with kind 3, awards positive points with kind 1.
void ReportBonusCharge(TRudNrTermCallbackClient& client, const TClientCard& card, std::int32_t tranId,
                       std::int32_t points, std::int32_t kind)
{
    NrBonusEvent e{};
    e.header.size = sizeof e;
    e.header.level = 1;
    e.tranId = tranId;
    e.clientCode = card.GetClientCode();
    e.accountNumber = static_cast<std::int32_t>(card.GetAccountNumber());
    e.points = points;
    e.amount = card.GetTotalBonuses();
    e.category = kind;
    client.LogCardBonusCharge(e);
}

// The amount here is the money the discount saved, not its rate. The sale methods pass loyalty as
// "not a purse debit", so a bonus sale also lands in category 1.
void ReportVestedDiscount(TRudNrTermCallbackClient& client, const TClientCard& card, std::int32_t tranId,
                          bool loyalty, double discountAmount)
{
    NrBonusEvent e{};
    e.header.size = sizeof e;
    e.header.level = 1;
    e.tranId = tranId;
    e.clientCode = card.GetClientCode();
    e.accountNumber = static_cast<std::int32_t>(card.GetAccountNumber());
    e.points = 0;
    e.amount = discountAmount;
    e.category = loyalty ? 1 : 0;
    client.LogVestedDiscount(e);
}

// Call this after the card has been changed, since the balance is read from the purse now. Without
// a purse the type, goods code and balance are zero.
NrCardOperation CardOperation(std::int32_t tranId, const TCardPurse* purse, std::int32_t productCode,
                              double quantityLitres, double price, double amount, std::uint8_t discountType,
                              double discountValue)
{
    NrCardOperation op{};
    op.header.size = sizeof op;
    op.header.level = 1;
    op.tranId = tranId;
    op.purseType = purse ? purse->GetPurseType() : 0;
    op.goodsCode = purse ? purse->GetGoodsCode() : 0;
    op.productCode = productCode;
    // Litres become thousandths: 20.5 gives 20500, and the 0.001 that money operations pass gives
    // 1, so their quantity is not zero.
    op.quantity = static_cast<std::int32_t>(std::llround(quantityLitres * 1000.0));
    op.price = price;
    op.amount = amount;
    op.balance = purse ? static_cast<double>(purse->RestInfo()) : 0;
    // The purse counts in units of its own; the journal gets the converted balance.
    if (purse) op.balance = purse->FromPurseUnits(purse->RestInfo());
    op.discountType = discountType;
    op.discountValue = discountValue;
    return op;
}

}  // namespace nrterm

// Gathers the card's bonus state and the sale's figures for the host port. The answer is reset
// first, so without a port the caller gets kTranParamsNothing along with default values, and the
// sale goes on without a schema discount or bonus payment. The quantity is in litres.
std::int32_t TNrTerm::MakeCardTranParams(const TClientCard& card, TCardSaleKind kind, bool byMoney,
                                         bool bonusDiscounts, std::int32_t goodsCode, double price, double amount,
                                         double quantity, std::int32_t product, TCardTranParamsAnswer& answer) const
{
    answer = TCardTranParamsAnswer{};
    INrTermHostPort* port = NrTermHostPort();
    if (!port) return kTranParamsNothing;
    TCardTranParamsRequest r;
    r.ByMoney = byMoney;
    r.CardId = CardIdNumber(card);
    r.AccountNumber = static_cast<std::int32_t>(card.GetAccountNumber());
    r.BonusDiscountsAllowed = bonusDiscounts;
    r.TotalBonusPayments = card.GetTotalBonusPayments();
    r.PrevMonthBonusPayments = card.GetPrevMonthBonusPayments();
    r.CurMonthBonusPayments = card.GetCurMonthBonusPayments();
    r.SaleKind = kind;
    r.GoodsCode = goodsCode;
    r.Price = price;
    r.Amount = amount;
    r.Quantity = quantity;
    r.ProductCode = product;
    r.BonusCategory = card.GetBonusCardCategory();
    r.TotalBonuses = card.GetTotalBonuses();
    r.PrevMonthBonuses = card.GetPrevMonthBonuses();
    r.CurMonthBonuses = card.GetCurMonthBonuses();
    return port->MakeCardTranParams(r, answer);
}

namespace {

void CheckBonusPurse(const TClientCard& card)
{
    if (!card.GetHasBonusPurse()) SignalTermError(-7, "На карте не открыт бонусный кошелек");
}

// The host's bonus calculation of a sale: result code, points, schema id and
// the change of the card's bonus payment counters.
struct TBonusAward {
    // Stays -1 when no calculation was made. The sale methods act on codes 0 and 3, so a skipped
    // award puts nothing on the card and nothing in the refund data.
    std::int32_t Code = -1;
    std::int32_t Points = 0;
    std::int32_t SchemaId = -1;
    double PaymentsChange = 0;
    std::string Message;
};

// The calculation structure works both ways: the schema id and points passed in are read back
// after the call as the host's choice and award. Points are rounded to whole numbers, and the
// quantity goes over in millilitres. The card is not changed here; the caller decides from the
// code whether it should be.
TBonusAward CalculateBonuses(TRudNrTermCallbackClient& client, const TClientCard& card, std::int32_t product,
                             double quantity, double price, double amount, std::int32_t schemaId, double points)
{
    NrBonusCalculation c{};
    c.schemeRef = schemaId;
    c.bonusPoints = points;
    c.clientCode = card.GetClientCode();
    c.accountNumber = static_cast<std::int32_t>(card.GetAccountNumber());
    c.category = card.GetBonusCardCategory();
    c.productCode = product;
    c.quantity = static_cast<std::int32_t>(std::llround(quantity * 1000.0));
    c.price = price;
    c.amount = amount;
    TBonusAward a;
    a.Code = client.CalculateBonuses(c, a.Message);
    a.Points = static_cast<std::int32_t>(std::llround(c.bonusPoints));
    a.SchemaId = c.schemeRef;
    a.PaymentsChange = c.result;
    return a;
}

}  // namespace

// Mixes two moments on purpose of the caller's snapshot: the bonus counters come from the start of
// the sale, the bonus payment counters from the card as it stands now. Call it after the award,
// when ChangeBonusPayments has already been applied.
TNrRefundData nrterm::SaleRefundData(const TClientCard& card, const std::string& cardNo, const TBonusCounters& start,
                             std::int32_t tranId, std::int32_t purseId, std::int32_t bonusPaid, std::int32_t awarded,
                             bool creditedNow, bool hasBonusPurse)
{
    TNrRefundData data;
    data.CardGUID = card.GetCardGUID();
    data.CardNoStr = cardNo;
    data.PurseId = purseId;
    data.DisplayNumber = static_cast<std::int32_t>(card.DisplayNumber());
    data.IssuerCode = static_cast<std::int32_t>(card.GetEmitentCode());
    data.AccountNumber = static_cast<std::int32_t>(card.GetAccountNumber());
    data.ClientCode = card.GetClientCode();
    data.CardId = TNrTerm::CardIdNumber(card);
    data.TranId = tranId;
    data.BonusesPaid = bonusPaid;
    data.BonusesEarned = awarded;
    data.CreditedByHost = creditedNow;
    data.HasBonusPurse = hasBonusPurse;
    data.BonusCategory = card.GetBonusCardCategory();
    data.PrevMonthBonuses = start.Prev;
    data.CurMonthBonuses = start.Cur;
    data.TotalBonuses = start.Total;
    data.PrevMonthBonusPayments = card.GetPrevMonthBonusPayments();
    data.CurMonthBonusPayments = card.GetCurMonthBonusPayments();
    data.TotalBonusPayments = card.GetTotalBonusPayments();
    return data;
}

void TNrTerm::SetSaleResult(const TClientCard& card, const std::string& cardNo, double amountDue,
                            std::int32_t bonusPaid, std::int32_t awarded, bool creditedNow)
{
    Result.CardNo = cardNo;
    // Compared in whole kopecks. With 30 points paid, an amount due of 0.00 sets the first flag
    // and 12.50 the second; with no points paid both stay false.
    Result.PaidByBonusesFully = bonusPaid >= 1 && Kopecks(amountDue) == 0;
    Result.PaidByBonusesPartly = bonusPaid >= 1 && Kopecks(amountDue) > 0;
    Result.HolderText = card.ClientName();
    Result.AccountNumber = static_cast<std::int32_t>(card.GetAccountNumber());
    Result.ClientCode = card.GetClientCode();
    Result.BonusDebited = bonusPaid;
    Result.BonusCredited = awarded;
    Result.BonusCreditedNow = creditedNow;
}

TCheckLinesInput nrterm::SaleCheckLinesInput(const TClientCard& card, const TBonusCounters& start, double amountDue,
                                              std::int32_t bonusPaid, std::int32_t awarded, bool creditedNow,
                                              const TCardPurse* purse)
{
    TCheckLinesInput in;
    in.Card = &card;
    in.BonusPaid = bonusPaid;
    in.CreditedByHost = creditedNow;
    in.BonusAwarded = awarded;
    in.BonusCreditedByHost = creditedNow ? awarded : 0;
    // The net change over the sale: 100 points at the start and 75 now give -25, whatever the mix
    // of payment and award.
    in.BonusChange = card.GetTotalBonuses() - start.Total;
    in.AmountDue = amountDue;
    in.Purse = purse;
    return in;
}

// The result gets a pointer into RefundDataStream, not a copy, so the stream must already hold
// this sale's data and must not be changed while the result is in use. Null lines mean that no
// check lines are stored for the sale.
void TNrTerm::CompleteSale(std::int32_t bonusSchemaId, const TCheckLinesInput* lines)
{
    Result.CardDataBlockSize = static_cast<std::int32_t>(RefundDataStream.size());
    Result.CardDataBlock = RefundDataStream.data();
    Result.BonusSchemeRef = bonusSchemaId;
    if (lines) StoreCheckLines(Request.TranId, CardOperationCheckLines(*lines));
}

// One road for purse debit, loyalty and bonus sale, each also as a pre-debit. A pre-debit runs the
// same checks and discounts to show the price, but takes no points, debits no purse, writes no
// refund data and records no sale. The steps depend on their order: bonus payment and discounts
// settle the item, the item gives litres and amount for the debit, and the award is calculated
// from what is left to pay.
void TNrTerm::DebitFuel(bool byMoney, bool loyalty, bool bonusSale, bool preDebit)
{
    const bool purseDebit = !loyalty && !bonusSale;
    TRudNrTermCallbackClient& client = Client();

    // The sale's payment item: all discounts of the debit go onto it.
    void* context = nullptr;
    IntfPtr<IPaymentList> input;
    INrTermHostPort* port = NrTermHostPort();
    if (port) {
        context = client.GetCurrentTransactionContext();
        input = port->GetInputPaymentList(context);
    }
    // Without a payment list from the host a list with a single item is built from the request, by
    // amount or by quantity, so the rest of the method can work on an item in either case.
    if (!input || input->Count() == 0) {
        input = NewPaymentList();
        auto item = input->AddItem(2, {}, Curr(Request.Price), byMoney ? 10 : 1);
        item->SetItemCode(Variant(Request.Product));
        if (byMoney) {
            item->SetRecalcMode(1);
            item->SetAmount(Curr(Request.Amount));
        } else {
            item->SetQuantity(Request.Quantity);
        }
    }
    // Discounts go onto a copy. The input list stays as it came, and comparing the two later shows
    // whether this sale changed any discount.
    IntfPtr<IPaymentList> result = input->Copy();
    if (port) port->SetResultPaymentList(context, result);
    IntfPtr<IPaymentItem> item = result->First();
    IntfPtr<IPaymentItem> inputItem = input->First();

    // A bonus sale does not wait for a card: unless it is a refund, the card must already be on
    // the reader.
    if (bonusSale && !Request.IsRefund && !CardInterface_->IsCardPresented())
        throw ETermError::CreateTermResult(-18, {});
    // A pre-debit does not ask for the PIN. A bonus sale asks for it only with "cbpfac" set, the
    // other sales unless "dcdpfac" is set.
    const bool pin = !preDebit && (bonusSale ? Flag("cbpfac") : !Flag("dcdpfac"));
    auto card = LoadClientCard(pin, false, Flag("dcfet"));
    // Asked before the update is opened, so a declined form leaves nothing of this sale to roll
    // back.
    if (Flag("scifc") && !ShowClientInfo(*card)) throw ETermError::CreateTermResult(-6, {});
    // Emptied before the work, so a pre-debit, or a sale refused before its data is saved, does
    // not leave the previous sale's refund data behind.
    RefundDataStream.clear();

    WithCardUpdate(card.get(), [&] {
        AdmissionChecks(*card, purseDebit ? 1 : 2, purseDebit ? 1 : 2, purseDebit);
        // Must come before the start counters are taken and the purse is checked, so that whatever
        // this puts on the card belongs to the sale's starting state and not to its bonus change.
        if (purseDebit)
            PerformPendingRefund(*card);
        else
            PerformPendingLoyaltyRefund(*card);
        const bool hasBonusPurse = card->GetHasBonusPurse();
        if (!purseDebit) CheckBonusPurse(*card);

        // Filled in as the sale goes along and sent near the end, provided some step has set
        // Touched. A sale without discount, payment or award sends no such record.
        TBonusOpRecord rec;
        rec.Kind = 0;
        rec.SaleTranId = Request.TranId;
        rec.FromCard(*card);
        rec.ExternalPayment = loyalty || (bonusSale && !Request.BonusFlag1);
        rec.FuelingPoint = Request.FuelingPoint;
        rec.ProductCodes = std::to_string(Request.Product);
        rec.Price = item->BasePrice().Raw();
        rec.Quantity = item->FltQuantity();
        rec.Amount = item->AmountDueWithoutDiscount().Raw();
        const TBonusCounters start = TBonusCounters::Of(*card);
        const std::int32_t startPrev = start.Prev, startCur = start.Cur, startTotal = start.Total;
        const double debitValue = byMoney ? Request.Amount : Request.Quantity / 1000.0;

        TCardPurse* purse = nullptr;
        bool overdraft = false;
        if (purseDebit) {
            const std::int32_t r = client.CheckClientForProduct(card->GetClientCode(),
                                                                static_cast<std::int32_t>(card->GetAccountNumber()),
                                                                Request.Quantity, Request.Product, 0);
            // A host that does not support this check is taken as having no objection; other
            // negative answers go to CheckTermResult.
            if (r < 0 && r != NR_CT_NOT_SUPPORTED) CheckTermResult(r);
            const TCardDebitResult check = card->CheckDebitFuel(Request.Product, byMoney, debitValue, Request.Price);
            // Only the daily and monthly limits can be overridden. Any other refusal, such as a
            // missing purse, ends the sale at once.
            const bool limitRefusal = check.code == kRefusalMonthlyLimit || check.code == kRefusalDailyLimit;
            if (check.code != kRefusalNone && !limitRefusal) SignalCardRefusal(*card, check.code);
            if (limitRefusal) {
                // A debit that carries the card number its authorised
                // pre-debit returned passes the limits; nothing else.
                if (!preDebit && !Request.CardNo.empty()) {
                    overdraft = true;
                } else {
                    // In the other cases the host decides on the purse that hit its limit, and
                    // anything but 0 refuses the sale with the card's own reason.
                    TCardPurse* limited = card->FindPurseByID(check.purseId);
                    if (!limited || client.QueryOverdraftPossibility(*card, *limited, debitValue, Request.TranId) != 0)
                        SignalCardRefusal(*card, check.code);
                    overdraft = true;
                }
            }
            purse = card->FindPurseByID(check.purseId);
            if (!purse) SignalCardRefusal(*card, kRefusalNoPurse);
            if (overdraft) {
                // Both figures are needed because the purse may count litres or money: 1000 at a
                // price of 50 gives 20 litres. A price of zero gives 0 litres instead of a
                // division by zero.
                const double litres = byMoney ? (Request.Price > 0 ? Request.Amount / Request.Price : 0) : debitValue;
                const double money = byMoney ? Request.Amount : debitValue * Request.Price;
                // Going over a limit does not allow going over the balance, so the purse is tested
                // again with the limits left aside.
                if (PurseRunsOut(*purse, litres, money)) SignalCardRefusal(*card, kRefusalPurseRest);
            }
            rec.PurseId = static_cast<std::uint8_t>(purse->Index());
            rec.PurseType = purse->GetPurseType();
        }

        std::uint8_t discountType = 1;
        double discountValue = 0;
        std::int32_t bonusPaid = 0;
        TCardTranParamsAnswer schema;
        if (hasBonusPurse) {
            // A purse debit, a loyalty sale and a bonus sale are told apart for the host by the
            // sale kind. Bonus discounts are ruled out only for a bonus sale without BonusFlag3.
            const std::int32_t answer = MakeCardTranParams(
                *card, purseDebit ? TCardSaleKind::Purse : loyalty ? TCardSaleKind::Loyalty : TCardSaleKind::BonusSale,
                byMoney, !(bonusSale && !Request.BonusFlag3), purse ? purse->GetGoodsCode() : 0, Request.Price,
                Request.Amount, Request.Quantity / 1000.0, Request.Product, schema);
            if (answer == kTranParamsBonusPayment) {
                // The points leave the card only in the real sale, but the discount they buy is
                // added to the item in both cases, so a pre-debit already shows the reduced price.
                if (!preDebit && schema.BonusPoints > 0) {
                    PayWithBonuses(*card, schema.BonusPoints);
                    // The card is updated before the charge is reported, and the report then
                    // carries the total left after the payment.
                    UpdateCard(*card);
                    ReportBonusCharge(client, *card, Request.TranId, -schema.BonusPoints, 3);
                    bonusPaid = schema.BonusPoints;
                    rec.BonusPayment = true;
                    rec.BonusesPaid = bonusPaid;
                    rec.Touched = true;
                }
                if (!IsZeroDiscount(schema.DiscountType, schema.DiscountValue)) {
                    item->AddDiscount(2, schema.DiscountType, schema.DiscountValue);
                    discountType = schema.DiscountType;
                    discountValue = schema.DiscountValue;
                }
            } else if (answer == kTranParamsDiscount && !IsZeroDiscount(schema.DiscountType, schema.DiscountValue)) {
                discountType = schema.DiscountType;
                discountValue = schema.DiscountValue;
                item->AddDiscount(2, discountType, discountValue);
            }
        }
        const bool schemaFound = schema.DiscountSchemaId >= 0 || schema.BonusSchemaId >= 0;
        // The client's own discount is a fallback for purse debits: it is asked for when no
        // discount was found, no schema was chosen and "ncd" is not set. A schema that gives a
        // zero discount therefore still keeps it out.
        if (purseDebit && IsZeroDiscount(discountType, discountValue) && !schemaFound && !Flag("ncd")) {
            std::int32_t t = 1;
            double v = 0;
            if (client.GetClientDiscount(MakeCardIdent(*card), t, v) == 0 &&
                !IsZeroDiscount(static_cast<std::uint8_t>(t), v)) {
                discountType = static_cast<std::uint8_t>(t);
                discountValue = v;
                item->AddDiscount(3, discountType, discountValue);
            }
        }

        std::int32_t contentCode = 0;
        if (purseDebit && !preDebit) {
            // A zero discount is passed as not set instead of as type 1 with value 0, so the card
            // can tell that the sale decided on none.
            std::uint8_t dt = IsZeroDiscount(discountType, discountValue) ? kDiscountTypeNotSet : discountType;
            double dv = discountValue;
            // Debits by litres even when the sale was requested by money, hence the false. The
            // litres are read from the item now, after the discounts above have been added to it.
            const auto debit = card->DebitFuel(Request.Product, false, overdraft, item->FltQuantity(), Request.Price,
                                               dt, dv);
            contentCode = debit.contentCode;
            purse = card->FindPurseByID(debit.purseId);
            // The card's own discount joins the item after the debit; it has to be there before
            // quantity and amount due are read below.
            if (std::fabs(card->GetDiscount()) > 0.001) item->AddDiscount(3, 0, card->GetDiscount());
        }

        // From here on the item takes no more discounts. Journal, award, refund data and result
        // share these two figures, so a discount added later would make them disagree.
        const double quantity = item->FltQuantity();
        const double amountDue = item->AmountDue().ToDouble();
        const bool discountsChanged = !item->DiscountList()->Equals(inputItem->DiscountList());
        // Reported when a schema was found and the item's discounts differ from those it came
        // with. The amount is the difference the discounts made: 2000 without them and 1900 due
        // give 100.
        if (!preDebit && discountsChanged && schemaFound) {
            ReportVestedDiscount(client, *card, Request.TranId, !purseDebit,
                                 item->AmountDueWithoutDiscount().ToDouble() - amountDue);
            rec.Touched = true;
        }
        if (purseDebit && !preDebit) {
            UpdateCard(*card);
            std::uint8_t ft = 1;
            double fv = 0;
            // The record has room for one discount, so those on the item are folded into a single
            // type and value.
            item->FoldDiscount(ft, fv);
            client.RecordNrCardDebit2(*card, CardOperation(Request.TranId, purse, Request.Product, quantity,
                                                           Request.Price, amountDue, ft, fv));
        }

        std::int32_t awarded = 0;
        bool creditedNow = false;
        TBonusAward award;
        // An award needs a real sale, a bonus purse and at least one kopeck left to pay, so a sale
        // covered by points in full earns none. A bonus sale also needs BonusFlag2.
        if (!preDebit && hasBonusPurse && Kopecks(amountDue) > 0 && (!bonusSale || Request.BonusFlag2)) {
            // Litres paid for with points earn nothing. With 40 litres requested for 2000 and 1500
            // left to pay, the paid share is 40 * (1 - 0.75) = 10, and the award is calculated on
            // 30 litres.
            const double paidShare = bonusPaid > 0 && Request.Amount > 0 ? quantity * (1 - amountDue / Request.Amount) : 0;
            award = CalculateBonuses(client, *card, Request.Product, quantity - paidShare, Request.Price, amountDue,
                                     schema.BonusSchemaId, 0);
            // With "enb" set a bonus sale without an award schema is refused as a whole. The
            // exception leaves the card update, so the points already taken for it are rolled back
            // too.
            if (bonusSale && Flag("enb") && award.SchemaId < 0)
                SignalTermError(-7, "Для данной карты не найдена схема начисления бонусов");
            // Code 0 puts the points on the card. Code 3 means the host has credited them itself:
            // the card gets at most the change of its payment counters, and creditedNow carries
            // the difference to the result, the check lines and the refund data.
            if (award.Code == 0 && award.Points >= 1) {
                card->AddBonus(award.Points);
                if (award.PaymentsChange != 0) card->ChangeBonusPayments(award.PaymentsChange);
                UpdateCard(*card);
                ReportBonusCharge(client, *card, Request.TranId, award.Points, 1);
                awarded = award.Points;
            } else if (award.Code == 3) {
                if (award.PaymentsChange != 0) {
                    card->ChangeBonusPayments(award.PaymentsChange);
                    UpdateCard(*card);
                }
                if (award.Points > 0) {
                    awarded = award.Points;
                    creditedNow = true;
                }
            }
            if ((award.Code == 0 || award.Code == 3) && award.Points > 0) {
                rec.BonusesAwarded = award.Points;
                rec.BonusSchemaId = award.SchemaId;
                rec.Message = award.Message;
                rec.Touched = true;
            }
        }
        if (!IsZeroDiscount(discountType, discountValue)) rec.Touched = true;
        rec.DiscountType = discountType;
        rec.DiscountValue = discountValue;
        rec.DiscountSchemaId = schema.DiscountSchemaId;
        // The record gives the counters from before the sale; the points paid and awarded stand in
        // fields of their own.
        rec.PrevMonthBonuses = startPrev;
        rec.CurMonthBonuses = startCur;
        rec.TotalBonuses = startTotal;
        const std::string cardNo = CardNoStr(*card);
        if (!preDebit && rec.Touched) ReportBonusCardOperation(client, rec, cardNo);

        if (!preDebit) {
            // Saved last, after payment, debit and award, because it has to describe the finished
            // sale for a later refund.
            TNrRefundData data = SaleRefundData(*card, cardNo, start, Request.TranId,
                                                purseDebit && purse ? static_cast<std::int32_t>(purse->GetPurseID()) : 0,
                                                bonusPaid, awarded, creditedNow, hasBonusPurse);
            data.FuelingPoint = Request.FuelingPoint;
            data.ProductCode = Request.Product;
            // Overwrites the schema's discount with the sum of the item's discounts. The bonus
            // record has to be filled before this, as it carries the schema's own decision.
            item->FoldDiscount(discountType, discountValue);
            data.DiscountType = discountType;
            data.DiscountValue = discountValue;
            data.ContentCode = contentCode;
            data.ByMoney = byMoney;
            data.Quantity = quantity;
            data.Amount = amountDue;
            data.BonusSchemaId = award.SchemaId;
            data.DiscountSchemaId = schema.DiscountSchemaId;
            data.BonusPaymentsChange = award.Code == 0 || award.Code == 3 ? award.PaymentsChange : 0;
            RefundDataStream = data.Save();
        }

        Result.Price = item->Price().ToDouble();
        Result.Amount = amountDue;
        Result.Quantity = static_cast<std::int32_t>(std::llround(quantity * 1000.0));
        // Folded again because a pre-debit skips the block above and would otherwise return the
        // discount of the schema or client alone.
        item->FoldDiscount(discountType, discountValue);
        Result.DiscountType = discountType;
        Result.DiscountValue = discountValue;
        SetSaleResult(*card, cardNo, amountDue, bonusPaid, awarded, creditedNow);
        if (!preDebit) {
            // A loyalty sale that moved no points and changed no discount stores no check lines.
            // The other kinds of sale store theirs in any case.
            const bool nothing = loyalty && bonusPaid == 0 && awarded == 0 && !creditedNow && !discountsChanged;
            TCheckLinesInput in = SaleCheckLinesInput(*card, start, amountDue, bonusPaid, awarded, creditedNow, purse);
            in.QuantitySold = quantity;
            in.RequestedAmount = Request.Amount;
            in.ProductCode = Request.Product;
            CompleteSale(award.SchemaId, nothing ? nullptr : &in);
        }
    });
}

// Answers with the smaller of what the card allows and what the host's balance for the client
// allows, in money for a money purse and in millilitres otherwise. The card is loaded without a
// PIN and nothing on it is changed by this method.
void TNrTerm::DoQueryMaxDebit()
{
    auto card = LoadClientCard(false, true, Flag("dcfet"));
    CheckTermResult(Client().QueryNrCardStatus(*card, 1));
    std::int64_t purseId = -1;
    double cardMax = 0;
    const std::uint8_t refusal = card->FindDebitPurse(Request.Product, Request.Price, purseId, cardMax);
    if (refusal != kRefusalNone) SignalCardRefusal(*card, refusal);
    TCardPurse* purse = card->FindPurseByID(purseId);
    const bool money = purse && purse->IsMoneyPurse();
    Result.CardNo = CardNoStr(*card);
    std::int32_t inMoney = 0;
    const double balance = Client().GetClientBalance(Request.Product, card->GetClientCode(), inMoney);
    // Two neighbouring values have special meanings: 2147483647 from the host means that no
    // balance is known, 2147483646 from the card means no limit.
    const bool known = balance != 2147483647.0;
    const bool unlimited = cardMax == 2147483646.0;
    if (money) {
        Result.MaxIsMoney = true;
        Result.MaxQuantity = 0;
        if (known) {
            // The host may keep the balance in litres; 30 litres at 50 are then compared as 1500.
            // With 1000 allowed by the card the answer is 1000.
            const double b = inMoney ? balance : balance * Request.Price;
            Result.MaxAmount = b >= cardMax ? cardMax : b;
        } else if (unlimited) {
            // With neither side setting a bound the answer changes from money to quantity, and the
            // no-limit value is returned there.
            Result.MaxIsMoney = false;
            Result.MaxQuantity = 2147483646;
        } else {
            Result.MaxAmount = cardMax;
        }
    } else {
        Result.MaxIsMoney = false;
        Result.MaxAmount = 0;
        // The no-limit value is already the largest answer and must not be multiplied by 1000,
        // which would not fit the 32-bit result.
        const double cardMl = unlimited ? 2147483646.0 : cardMax * 1000.0;
        if (known) {
            // A money balance is turned into litres: 1500 at 50 gives 30, which is 30000
            // millilitres. If the card allows 20 litres the answer is 20000. With a price of zero
            // a money balance allows nothing.
            const double litres = inMoney ? (Request.Price > 0 ? balance / Request.Price : 0) : balance;
            Result.MaxQuantity = static_cast<std::int32_t>(std::llround(litres * 1000.0 >= cardMl ? cardMl : litres * 1000.0));
        } else {
            Result.MaxQuantity = static_cast<std::int32_t>(std::llround(cardMl));
        }
    }
    Result.Code = 0;
}

// The client's name, number and expiry date come from the card, the car and owner from the host's
// account data. A field the host leaves empty, or any of them when there is no host port, is shown
// as not given.
bool TNrTerm::ShowClientInfo(const TClientCard& card)
{
    TNrClientInfo info;
    info.ClientName = card.ClientName();
    info.CardNumber = std::to_string(card.DisplayNumber());
    info.ExpiryDate = rtl::FormatDateTime("d mmmm yyyy", card.GetExpireDate());
    const auto value = [&](const char* column) {
        std::string v;
        if (INrTermHostPort* port = NrTermHostPort())
            v = port->AccountValue(column, static_cast<std::int32_t>(card.GetAccountNumber()));
        return v.empty() ? std::string("Не указано") : v;
    };
    info.Auto = value("CarName");
    info.GosNumber = value("CarNumber");
    info.Owner = value("OwnerName");
    // Without a window nobody can decline.
    return ShowNrClientInfo(info).value_or(true);
}

// Finds how much fuel the card's points can pay for. The answer has to be a bonus payment; a plain
// discount or no schema at all ends as not supported. No points are taken here, they are just
// reported in BonusDebited.
void TNrTerm::DoQueryMaxDebitFuelLnr()
{
    auto card = LoadClientCard(true, false, Flag("dcfet"));
    WithCardUpdate(card.get(), [&] {
        CheckTermResult(Client().QueryCardStatus(2, CardNoStr(*card)));
        CheckTermResult(Client().QueryNrCardStatus(*card, 2));
        // The load has let an expired card through if "dcfet" is set; it goes on from here only if
        // "dcbet" is set as well.
        if (!Flag("dcbet") && card->IsExpired()) throw ETermError::CreateTermResult(-46, {});
        CheckBonusPurse(*card);
        PerformPendingLoyaltyRefund(*card);
        TCardTranParamsAnswer schema;
        const std::int32_t answer = MakeCardTranParams(*card, TCardSaleKind::Loyalty, false, true, 0, Request.Price, 0,
                                                       0, Request.Product, schema);
        if (answer != kTranParamsBonusPayment) throw ETermError::CreateTermResult(NR_CT_NOT_SUPPORTED, {});
        Result.CardNo = CardNoStr(*card);
        // The discount value of a bonus payment is used as a sum of money, and the quantity is
        // what that sum buys at the requested price.
        Result.MaxQuantity = data::DozeFromCost(1, 2, 0, Curr(Request.Price), Curr(schema.DiscountValue));
        Result.BonusDebited = schema.BonusPoints;
        Result.AccountNumber = static_cast<std::int32_t>(card->GetAccountNumber());
        Result.ClientCode = card->GetClientCode();
        Result.Code = 0;
    });
}

// The money counterpart of the fuel debit: the whole sale is one amount, without a payment item to
// collect discounts. The discount found by a pre-debit is kept in DiscountCache for the debit that
// follows, so that both work with the same figures.
void TNrTerm::DebitMoney(bool loyalty, bool bonusSale, bool preDebit)
{
    const bool purseDebit = !loyalty && !bonusSale;
    TRudNrTermCallbackClient& client = Client();
    if (bonusSale && !CardInterface_->IsCardPresented()) throw ETermError::CreateTermResult(-18, {});
    const bool pin = !preDebit && (bonusSale ? Flag("cbpfac") : !Flag("dcdpfac"));
    auto card = LoadClientCard(pin, false, Flag("dcfet"));
    RefundDataStream.clear();
    const double amount = Request.Amount;

    WithCardUpdate(card.get(), [&] {
        AdmissionChecks(*card, purseDebit ? 4 : 8, purseDebit ? 1 : 2, purseDebit);
        bool hasBonusPurse;
        if (bonusSale) {
            CheckBonusPurse(*card);
            hasBonusPurse = true;
        } else {
            // Purse debits and loyalty sales use bonuses only with a host of version 6 or later.
            // Without them a loyalty sale is not refused, it just runs with no discount and no
            // award.
            hasBonusPurse = client.Version() >= 6 && card->GetHasBonusPurse();
        }
        const std::string cardNo = CardNoStr(*card);
        TBonusOpRecord rec;
        rec.SaleTranId = Request.TranId;
        rec.FromCard(*card);
        rec.IsMoney = true;
        rec.ExternalPayment = loyalty || (bonusSale && !Request.BonusFlag1);
        // Joins the codes with commas and puts 0 for a null item, so two items with codes 7 and 12
        // around a null one give "7,0,12". Without an order the text stays empty.
        for (std::int32_t i = 0; Request.OrderItems && i < Request.OrderItemCount; ++i) {
            if (i) rec.ProductCodes += ",";
            rec.ProductCodes += std::to_string(Request.OrderItems[i] ? Request.OrderItems[i]->code : 0);
        }
        rec.Amount = Curr(amount).Raw();
        const TBonusCounters start = TBonusCounters::Of(*card);
        const std::int32_t startPrev = start.Prev, startCur = start.Cur, startTotal = start.Total;

        bool overdraft = false;
        TCardPurse* purse = nullptr;
        if (purseDebit) {
            const std::int32_t r = client.CheckClientForProduct(
                card->GetClientCode(), static_cast<std::int32_t>(card->GetAccountNumber()),
                static_cast<std::int32_t>(std::llround(amount)), 0, 0);
            if (r < 0 && r != NR_CT_NOT_SUPPORTED) CheckTermResult(r);
            std::uint8_t ct;
            double cv;
            card->GetDiscountTypeAndValue(ct, cv);
            const TCardDebitResult check = card->CheckDebitMoney(kDiscountTypeNotSet, 0, amount);
            const bool limitRefusal = check.code == kRefusalMonthlyLimit || check.code == kRefusalDailyLimit;
            if (check.code != kRefusalNone) {
                // Hosts before version 3 cannot be asked about going over a limit, so for them a
                // limit refusal is final.
                if (!limitRefusal || client.Version() < 3) SignalCardRefusal(*card, check.code);
                if (!preDebit && !Request.CardNo.empty()) {
                    overdraft = true;
                } else {
                    auto list = card->SuitablePurses(255, false);
                    // The first suitable purse stands for the card when the host is asked; with no
                    // suitable purse the card's refusal stands.
                    TCardPurse* limited = list->Count() > 0 ? list->GetPurseByIndex(0) : nullptr;
                    if (!limited || client.QueryOverdraftPossibility(*card, *limited, amount, Request.TranId) != 0)
                        SignalCardRefusal(*card, check.code);
                    overdraft = true;
                }
                // Runs for both ways of passing the limits: at least one suitable purse must still
                // be able to cover the full amount.
                auto list = card->SuitablePurses(255, false);
                bool covered = false;
                for (TCardPurse* p : *list)
                    if (!PurseRunsOut(*p, 0, amount)) covered = true;
                if (!covered) SignalCardRefusal(*card, kRefusalPurseRest);
            }
        }

        std::uint8_t discountType = 1;
        double discountValue = 0;
        std::int32_t answer = kTranParamsNothing;
        std::int32_t points = 0, discountSchema = -1, bonusSchema = -1;
        std::int32_t bonusPaid = 0;
        if (hasBonusPurse) {
            // The cached decision is used if card number, last transaction number, bonus total and
            // amount are still the same, that is, if the card has not been used in between. It can
            // be taken once; otherwise the schema is asked for again.
            if (!preDebit && DiscountCache.Matches(cardNo, card->GetLastTranNumber(), card->GetTotalBonuses(), amount)) {
                DiscountCache.Take(discountType, discountValue, answer, points, discountSchema, bonusSchema);
            } else {
                TCardTranParamsAnswer schema;
                answer = MakeCardTranParams(*card, loyalty ? TCardSaleKind::Loyalty
                                                   : bonusSale ? TCardSaleKind::BonusSale
                                                               : TCardSaleKind::Purse,
                                            true, !(bonusSale && !Request.BonusFlag3), 0, 0, amount, 1, 0, schema);
                discountType = schema.DiscountType;
                discountValue = schema.DiscountValue;
                points = schema.BonusPoints;
                discountSchema = schema.DiscountSchemaId;
                bonusSchema = schema.BonusSchemaId;
                // Stored before PayWithBonuses touches the card object, because the debit compares
                // the cached bonus total with that of a freshly loaded card.
                if (preDebit)
                    DiscountCache.Init(cardNo, discountType, answer, card->GetLastTranNumber(),
                                       card->GetTotalBonuses(), points, discountSchema, bonusSchema, discountValue,
                                       amount);
            }
            if (answer == kTranParamsBonusPayment && points > 0) {
                // A pre-debit changes just the loaded object: there is no UpdateCard and no
                // report, yet bonusPaid is set, so the result shows the points the sale would
                // take.
                PayWithBonuses(*card, points);
                if (!preDebit) {
                    UpdateCard(*card);
                    ReportBonusCharge(client, *card, Request.TranId, -points, 3);
                    rec.BonusPayment = true;
                    rec.BonusesPaid = points;
                    rec.BonusSchemaId = bonusSchema;
                    rec.Touched = true;
                }
                bonusPaid = points;
            }
            // An answer outside the three known ones is treated as an error and passed on as a
            // negative code: 5 becomes -5, -7 stays as it is.
            if (answer != kTranParamsDiscount && answer != kTranParamsBonusPayment && answer != kTranParamsNothing)
                CheckTermResult(answer < 0 ? answer : -answer);
        }
        // A bonus payment counts as a discount if points were really due, a plain discount if it
        // is not zero. In all other cases type and value are reset, so no leftover of the answer
        // reaches the journal or the result.
        const bool discounted = (answer == kTranParamsBonusPayment && points > 0) ||
                                (answer == kTranParamsDiscount && !IsZeroDiscount(discountType, discountValue));
        if (!discounted) {
            discountType = 1;
            discountValue = 0;
        }
        // For loyalty and bonus sales, and for a pre-debit, this is the final amount. A purse
        // debit replaces it below with the money the card really took.
        double amountDue = discounted ? data::DiscountedPrice(discountType, 1, discountValue, amount) : amount;
        if (!preDebit && discounted) {
            rec.DiscountType = discountType;
            rec.DiscountValue = discountValue;
            rec.DiscountSchemaId = discountSchema;
            rec.Touched = true;
        }

        std::int32_t contentCode = 0;
        if (purseDebit && !preDebit) {
            std::uint8_t dt = discounted ? discountType : kDiscountTypeNotSet;
            double dv = discountValue;
            const auto debit = card->DebitMoney(overdraft, amount, dt, dv);
            contentCode = debit.contentCode;
            amountDue = debit.money;
            purse = card->FindPurseByID(debit.purseId);
        }
        // Has to wait for the debit, which may have set another amount due; the discount reported
        // is the difference from the requested amount.
        if (!preDebit && discounted) ReportVestedDiscount(client, *card, Request.TranId, !purseDebit, amount - amountDue);
        if (purseDebit && !preDebit) {
            UpdateCard(*card);
            client.RecordNrCardDebit2(*card, CardOperation(Request.TranId, purse, 0, 0.001, amount, amountDue,
                                                           discountType, discountValue));
        }

        std::int32_t awarded = 0;
        bool creditedNow = false;
        TBonusAward award;
        if (!preDebit && hasBonusPurse && Kopecks(amountDue) > 0) {
            // The whole sale counts as one unit without a product, so the amount due serves as
            // both price and amount. Being the discounted amount, it already leaves out what the
            // points have paid.
            award = CalculateBonuses(client, *card, 0, 1, amountDue, amountDue, bonusSchema, 0);
            if (bonusSale && Flag("enb") && award.SchemaId < 0)
                SignalTermError(-7, "Для данной карты не найдена схема начисления бонусов");
            if (award.Code == 0 && award.Points >= 1 && (!bonusSale || Request.BonusFlag2)) {
                card->AddBonus(award.Points);
                if (award.PaymentsChange != 0) card->ChangeBonusPayments(award.PaymentsChange);
                UpdateCard(*card);
                ReportBonusCharge(client, *card, Request.TranId, award.Points, 1);
                // The branches decide what goes onto the card: points together with the payment
                // counters, or the counters alone. Points the host credited itself, code 3, are
                // not added to the card but are still shown as awarded.
                awarded = award.Points;
            } else if ((award.Code == 0 || award.Code == 3) && award.PaymentsChange != 0) {
                card->ChangeBonusPayments(award.PaymentsChange);
                UpdateCard(*card);
            }
            if (award.Code == 3 && award.Points > 0) {
                awarded = award.Points;
                creditedNow = true;
            }
            if ((award.Code == 0 || award.Code == 3) && award.SchemaId != -1) {
                rec.BonusesAwarded = award.Points;
                rec.BonusSchemaId = award.SchemaId;
                rec.Message = award.Message;
                rec.Touched = true;
            }
        }

        if (!preDebit) {
            TNrRefundData data = SaleRefundData(*card, cardNo, start, Request.TranId,
                                                purseDebit && purse ? static_cast<std::int32_t>(purse->GetPurseID()) : 0,
                                                bonusPaid, awarded, creditedNow, hasBonusPurse);
            data.IsMoney = true;
            data.DiscountType = discountType;
            data.DiscountValue = discountValue;
            data.ContentCode = contentCode;
            data.ByMoney = false;
            data.Quantity = 1;
            data.Amount = amountDue;
            // Without a schema from the award calculation, the one named together with the
            // discount is kept.
            data.BonusSchemaId = award.SchemaId >= 0 ? award.SchemaId : bonusSchema;
            data.DiscountSchemaId = discountSchema;
            data.BonusPaymentsChange = award.Code == 0 || award.Code == 3 ? award.PaymentsChange : 0;
            // For callers with an interface version above 284 the discount is also stored for each
            // order item, provided its type is below 3. Every item gets the same type and value,
            // and a null item is kept with code 0 so that positions match the order.
            if (PciVersion(Pci) > 284 && Request.OrderItems && Request.OrderItemCount > 0 && discounted &&
                discountType < 3) {
                data.SetItemCount(Request.OrderItemCount);
                for (std::int32_t i = 0; i < Request.OrderItemCount; ++i) {
                    data.ItemCodes[static_cast<std::size_t>(i)] = Request.OrderItems[i] ? Request.OrderItems[i]->code : 0;
                    data.ItemDiscountTypes[static_cast<std::size_t>(i)] = discountType;
                    data.ItemDiscountValues[static_cast<std::size_t>(i)] = discountValue;
                }
            }
            RefundDataStream = data.Save();
        }

        Result.Amount = amountDue;
        Result.DiscountType = discountType;
        Result.DiscountValue = discountValue;
        SetSaleResult(*card, cardNo, amountDue, bonusPaid, awarded, creditedNow);
        if (!preDebit) {
            // A money sale in which no points moved and no discount applied stores no check lines,
            // whichever kind of sale it is.
            const bool lines = bonusPaid != 0 || awarded != 0 || creditedNow || discounted;
            TCheckLinesInput in = SaleCheckLinesInput(*card, start, amountDue, bonusPaid, awarded, creditedNow, purse);
            in.RequestedAmount = amount;
            CompleteSale(award.SchemaId, lines ? &in : nullptr);
            // As with fuel, the record gives the counters from before the sale. A pre-debit does
            // not get here, so it sends no record.
            rec.PrevMonthBonuses = startPrev;
            rec.CurMonthBonuses = startCur;
            rec.TotalBonuses = startTotal;
            if (rec.Touched) ReportBonusCardOperation(client, rec, cardNo);
        }
    });
}

}  // namespace terminals
