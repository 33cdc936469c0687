// Refunds of the maker's card terminal: a refund reverses the whole sale
// (purse, bonus payment, bonus award) and sells the kept part again with
// its own discount and award; accounting refunds without the card only
// report to the host; pending refunds are completed when the card is next
// presented.
#include <cmath>

#include "data/events/event_values.h"
#include "devices/terminals/maker/nr_term.h"
#include "devices/terminals/maker/nr_term_p.h"
#include "devices/terminals/shared/card_records.h"

namespace terminals {

using namespace nrterm;

namespace {

// Reverses a card sale from the data block stored with it and, when only part is returned, charges
// the kept part again as a new operation. Card changes go through UpdateCard before the host is
// told of them, and the outcome of a requested refund is left in Result, with check lines stored
// under the transaction number. Refunds without a card work from the stored data alone. Pending
// refunds are fetched from the host for the presented card, carried out and then confirmed; the
// loyalty one borrows Request and Result to run through PerformFuelRefund.
TNrRefundData ReadRefundData(const TTermRequestData& request)
{
    if (request.RefundData == nullptr || request.RefundDataSize <= 0)
        ECardError::Signal(kCardErrRead, "нет данных для возврата");
    return TNrRefundData(request.RefundData, static_cast<std::size_t>(request.RefundDataSize));
}

// Asks the host for the sale's bonus calculation with the signs turned: 20.5 litres and 30 points
// go out as quantity -20500 and points -30, while the price stays positive. The callers take
// points off by the stored figure, not by this answer.
std::int32_t CalculateReversal(TRudNrTermCallbackClient& client, const TNrRefundData& data, std::int32_t product,
                               double quantity, double price, double amount, std::int32_t points)
{
    NrBonusCalculation c{};
    c.schemeRef = data.BonusSchemaId;
    c.bonusPoints = -points;
    c.clientCode = data.ClientCode;
    c.accountNumber = data.AccountNumber;
    c.category = data.BonusCategory;
    c.productCode = product;
    c.quantity = static_cast<std::int32_t>(std::llround(-quantity * 1000.0));
    c.price = price;
    c.amount = -amount;
    std::string text;
    return client.CalculateBonuses(c, text);
}

// Builds the card's identity from the refund data for the case where no card is there to ask. The
// GUID fills both the card id and the chip serial, and snprintf cuts an overlong one but keeps it
// terminated.
NrCardIdent IdentOf(const TNrRefundData& data)
{
    NrCardIdent id{};
    id.header.size = sizeof id;
    id.header.level = 1;
    id.issuerCode = data.IssuerCode;
    std::snprintf(id.cardId, sizeof id.cardId, "%s", data.CardGUID.c_str());
    id.printedNumber = data.DisplayNumber;
    id.clientCode = data.ClientCode;
    id.accountNumber = data.AccountNumber;
    std::snprintf(id.chipSerial, sizeof id.chipSerial, "%s", data.CardGUID.c_str());
    return id;
}

}  // namespace

// Calculates the bonus for the kept part and puts it on the card. With answer 0 the points are
// added here; with answer 3 the callers treat them as credited by the host, so the card gets none.
// Other answers change nothing on the card.
TNrTerm::TKeptAward TNrTerm::AwardKeptPart(TClientCard& card, std::int32_t product, double litres, double price,
                                           double amount, bool changeWithoutPoints)
{
    NrBonusCalculation c{};
    c.schemeRef = -1;
    c.clientCode = card.GetClientCode();
    c.accountNumber = static_cast<std::int32_t>(card.GetAccountNumber());
    c.category = card.GetBonusCardCategory();
    c.productCode = product;
    // Quantity goes out in thousandths: 12.345 litres become 12345.
    c.quantity = static_cast<std::int32_t>(std::llround(litres * 1000.0));
    c.price = price;
    c.amount = amount;
    std::string text;
    TKeptAward award;
    award.Code = Client().CalculateBonuses(c, text);
    // The host answers in the same structure, so points, schema and the bonus payment change are
    // read back from c.
    award.Points = static_cast<std::int32_t>(std::llround(c.bonusPoints));
    award.SchemaId = c.schemeRef;
    if (award.Code == 0 && award.Points > 0) {
        card.AddBonus(award.Points);
        if (c.result != 0) card.ChangeBonusPayments(c.result);
        UpdateCard(card);
        ReportBonusCharge(Client(), card, Request.TranId, award.Points, 5);
    } else if (c.result != 0 && (award.Code == 3 || (award.Code == 0 && changeWithoutPoints))) {
        // Applies the change of bonus payments when no points were added: for answer 3 always, for
        // answer 0 only if the caller asks for it. RefundMoney does, PerformFuelRefund does not.
        card.ChangeBonusPayments(c.result);
        UpdateCard(card);
    }
    return award;
}

// Without a card the pointer passed on is null, and PerformFuelRefund then works from the refund
// data.
void TNrTerm::RefundFuel(bool loyalty, bool bonusRefund, bool withoutCard)
{
    std::unique_ptr<TClientCard> card;
    if (!withoutCard) card = LoadClientCard(false, false, Flag("dcfet"));
    WithCardUpdate(card.get(), [&] { PerformFuelRefund(card.get(), bonusRefund, loyalty); });
}

// Takes back the whole sale first and then debits what the client keeps. For a sale of 30 litres
// and 1500 with 10 litres and 500 returned, it reverses 30 and 1500, then sells 20 litres again. A
// null card is allowed, and steps on the card are skipped for it.
void TNrTerm::PerformFuelRefund(TClientCard* card, bool bonusRefund, bool loyalty)
{
    TRudNrTermCallbackClient& client = Client();
    const TNrRefundData data = ReadRefundData(Request);
    // Checked before anything is changed, so a refund presented with another card leaves that card
    // as it was.
    if (card && card->GetCardGUID() != data.CardGUID) throw ETermError::CreateTermResult(-26, {});
    // Without a card the identity and bonus counters below come from the data alone, so older data
    // is refused.
    if (!card && data.Version < 11)
        SignalTermError(-27, "Устаревшая версия данных для возврата, необходимо обновить драйвер терминала");
    const bool purseRefund = !loyalty && !bonusRefund;
    // Loyalty and bonus refunds do not touch a purse, so the pointer stays null for them and later
    // code must test it.
    TCardPurse* purse = purseRefund && card ? card->FindPurseByID(static_cast<std::uint32_t>(data.PurseId)) : nullptr;
    if (purseRefund && card && !purse) ECardError::Signal(kCardErrPurseNotFound);
    const std::string cardNo = card ? CardNoStr(*card) : data.CardNoStr;

    TBonusOpRecord rec;
    rec.Kind = 1;
    rec.SaleTranId = Request.DebitTranId;
    rec.RefundTranId = Request.TranId;
    if (card) {
        // The record's counters are taken before the reversal and then adjusted by hand beside
        // each card change, which gives the same figures with and without a card.
        rec.FromCard(*card);
    } else {
        rec.CardId = data.CardId;
        rec.IssuerCode = data.IssuerCode;
        rec.AccountNumber = data.AccountNumber;
        rec.PrevMonthBonuses = data.PrevMonthBonuses;
        rec.CurMonthBonuses = data.CurMonthBonuses;
        rec.TotalBonuses = data.TotalBonuses;
    }
    // Points the host credited count as if the card held them.
    if (data.CreditedByHost) {
        rec.CurMonthBonuses += data.BonusesEarned;
        rec.TotalBonuses += data.BonusesEarned;
    }
    rec.FuelingPoint = data.FuelingPoint;
    rec.ProductCodes = std::to_string(data.ProductCode);
    rec.Price = Curr(Request.Price).Raw();
    rec.Quantity = data.Quantity;
    rec.Amount = Curr(data.Amount).Raw();
    if (purse) {
        rec.PurseId = static_cast<std::uint8_t>(purse->Index());
        rec.PurseType = purse->GetPurseType();
    }
    // Taken before the first change, so the check can show the net effect: 50 points given back
    // and 30 withdrawn print as +20.
    const std::int32_t startTotal = card ? card->GetTotalBonuses() : data.TotalBonuses;

    bool touched = false;
    // Points paid are returned before points earned are withdrawn, because a card can give up only
    // what it holds. With 10 on the card, 50 paid and 30 earned, the balance goes 10, 60, 30; the
    // other order would need 30 from 10.
    if (data.BonusesPaid > 0) {
        if (card) {
            card->AddBonus(data.BonusesPaid);
            UpdateCard(*card);
            ReportBonusCharge(client, *card, Request.TranId, data.BonusesPaid, 2);
        }
        rec.CurMonthBonuses += data.BonusesPaid;
        rec.TotalBonuses += data.BonusesPaid;
        touched = true;
    }
    if (data.BonusesEarned > 0) {
        CalculateReversal(client, data, data.ProductCode, data.Quantity, Request.Price, data.Amount,
                          data.BonusesEarned);
        // Points the host credited were never on the card. Only the record's counters go down,
        // undoing the rise made at the start.
        if (!data.CreditedByHost && card) {
            card->RemBonus(data.BonusesEarned);
            UpdateCard(*card);
            ReportBonusCharge(client, *card, Request.TranId, -data.BonusesEarned, 5);
        }
        rec.CurMonthBonuses -= data.BonusesEarned;
        rec.TotalBonuses -= data.BonusesEarned;
        touched = true;
    }
    if (data.BonusPaymentsChange != 0) {
        if (card) {
            // The sale's change is applied with the opposite sign to cancel it.
            card->ChangeBonusPayments(-data.BonusPaymentsChange);
            UpdateCard(*card);
        }
        touched = true;
    }
    if (purseRefund && card) {
        std::uint8_t dt = kDiscountTypeNotSet;
        double dv = 0;
        // The stored quantity and amount of the whole sale go back, not the requested part; the
        // kept part is debited anew further down.
        card->RefundFuel(purse->GetPurseID(), dt, dv, data.Quantity, data.Amount, data.Quantity, Request.Price);
        UpdateCard(*card);
        // Negative quantity and amount mark the return in the journal, for example -30 litres and
        // -1500.
        client.RecordNrCardDebit2(*card, CardOperation(Request.TranId, purse, data.ProductCode, -data.Quantity,
                                                       Request.Price, -data.Amount,
                                                       static_cast<std::uint8_t>(data.DiscountType),
                                                       data.DiscountValue));
        touched = true;
    }
    // A refund that only moved the purse sends no bonus record; that operation has already been
    // reported above.
    if (touched && (data.BonusesPaid > 0 || data.BonusesEarned > 0 || data.BonusPaymentsChange != 0))
        ReportBonusCardOperation(client, rec, cardNo);

    // The request counts in thousandths of a litre, so 10000 is 10 litres.
    const double refundQty = Request.Quantity / 1000.0;
    double keptQty = data.Quantity - refundQty;
    double keptAmount = data.Amount - Request.Amount;
    std::uint8_t keptType = 1;
    double keptValue = 0;
    std::int32_t keptPaid = 0, keptAwarded = 0;
    bool keptCreditedNow = false;
    // A remainder under one thousandth of a litre counts as a full refund. This absorbs
    // floating-point residue, and also a request larger than the sale.
    if (keptQty >= 0.001) {
        // Copied after the reversal so that its counters already include it; the sale's own
        // figures are then reset before the kept part fills them.
        TBonusOpRecord kept = rec;
        kept.Kind = 2;
        kept.Quantity = keptQty;
        kept.Amount = Curr(keptAmount).Raw();
        kept.DiscountType = 1;
        kept.DiscountValue = 0;
        kept.BonusesPaid = kept.BonusesAwarded = 0;
        kept.BonusSchemaId = kept.DiscountSchemaId = kept.SecondSchemaId = -1;
        bool keptTouched = false;
        // Purse refunds are calculated again only for a card with a bonus purse and a host
        // interface above version 5; loyalty and bonus refunds always are.
        const bool recalc = (card && card->GetHasBonusPurse() && client.Version() > 5) || loyalty || bonusRefund;
        TCardTranParamsAnswer schema;
        // A sale partly paid with points skips the schema, since the kept share of that payment
        // takes the place of the discount below.
        if (recalc && data.BonusesPaid == 0 && refundQty < data.Quantity && card) {
            const std::int32_t answer = MakeCardTranParams(
                *card, loyalty ? TCardSaleKind::Loyalty : bonusRefund ? TCardSaleKind::BonusSale : TCardSaleKind::Purse,
                false, true, purse ? purse->GetGoodsCode() : 0, Request.Price, keptAmount, keptQty, data.ProductCode,
                schema);
            if (answer == kTranParamsDiscount && !IsZeroDiscount(schema.DiscountType, schema.DiscountValue)) {
                keptType = schema.DiscountType;
                keptValue = schema.DiscountValue;
                // A purse refund gets its amount from DebitFuel later, so only the other kinds are
                // priced here.
                if (!purseRefund)
                    keptAmount = data::mlDozeCost(std::llround(keptQty * 1000.0), keptType, keptValue,
                                                  Curr(Request.Price))
                                     .ToDouble();
            }
        }
        if (data.BonusesPaid > 0 && card && data.DiscountValue > 0) {
            // The kept part keeps its share of the bonus payment.
            const double base = core::ucy::QuantasCost(Curr(data.Quantity > 0 ? Request.Price : 0),
                                                       std::llround(keptQty * 1000.0))
                                    .ToDouble();
            // The discount becomes the part of the bonus payment that fits the kept cost, and
            // points follow in proportion. If 400 points paid 200 and the kept part costs 100,
            // keptValue is 100 and keptPaid is floor(100 * 2 + 0.001) = 200. The small addition
            // keeps a product such as 199.9999999 from dropping to 199.
            keptType = 4;
            keptValue = std::min(base, data.DiscountValue);
            keptPaid = static_cast<std::int32_t>(
                std::floor(keptValue * (data.DiscountValue / data.BonusesPaid > 0 ? data.BonusesPaid / data.DiscountValue : 0) + 0.001));
            if (keptPaid > 0) {
                card->RemBonus(keptPaid);
                UpdateCard(*card);
                ReportBonusCharge(client, *card, Request.TranId, -keptPaid, 5);
            }
            kept.DiscountSchemaId = data.DiscountSchemaId;
            kept.BonusesPaid = keptPaid;
            keptTouched = true;
        }
        // The host's client discount is the last resort: asked only if no bonus payment, no schema
        // and no other discount applies, and the "ncd" flag is not set.
        if (purseRefund && card && !Flag("ncd") && data.BonusesPaid == 0 && schema.DiscountSchemaId < 0 &&
            IsZeroDiscount(keptType, keptValue)) {
            std::int32_t t = 1;
            double v = 0;
            if (client.GetClientDiscount(MakeCardIdent(*card), t, v) == 0 &&
                !IsZeroDiscount(static_cast<std::uint8_t>(t), v)) {
                keptType = static_cast<std::uint8_t>(t);
                keptValue = v;
            }
        }
        if (purseRefund && card) {
            // With no discount found, the type is passed as not set, so nothing is added to the
            // card's own discount.
            std::uint8_t dt = IsZeroDiscount(keptType, keptValue) ? kDiscountTypeNotSet : keptType;
            double dv = keptValue;
            const auto debit = card->DebitFuel(data.ProductCode, false, true, keptQty, Request.Price, dt, dv);
            // The card decides the final sum, which from here on replaces the estimate in the
            // journal, the bonus award and Result.
            keptAmount = debit.money;
            UpdateCard(*card);
            client.RecordNrCardDebit2(*card, CardOperation(Request.TranId, purse, data.ProductCode, keptQty,
                                                           Request.Price, keptAmount, keptType, keptValue));
        }
        if (recalc && card && !IsZeroDiscount(keptType, keptValue) &&
            (schema.DiscountSchemaId >= 0 || keptPaid > 0)) {
            // Reports what the discount was worth: 20 litres at 50 sold for 950 give 50.
            ReportVestedDiscount(client, *card, Request.TranId, !purseRefund,
                                 Request.Price * keptQty - keptAmount);
            keptTouched = true;
        }
        // Must come after the debit, because the award is calculated from the final amount. A
        // bonus refund earns points only when the request sets BonusFlag2.
        if (recalc && card && Kopecks(keptAmount) > 0 && (!bonusRefund || Request.BonusFlag2)) {
            const TKeptAward award = AwardKeptPart(*card, data.ProductCode, keptQty, Request.Price, keptAmount, false);
            // Both answers mean points were awarded; answer 3 also marks them as credited by the
            // host, which Result and the check lines pass on.
            if ((award.Code == 0 || award.Code == 3) && award.Points > 0) {
                keptAwarded = award.Points;
                keptCreditedNow = award.Code == 3;
                kept.BonusesAwarded = award.Points;
                kept.BonusSchemaId = award.SchemaId;
                keptTouched = true;
            }
        }
        if (!IsZeroDiscount(keptType, keptValue)) {
            kept.DiscountType = keptType;
            kept.DiscountValue = keptValue;
            keptTouched = true;
        }
        // Sent only if the kept part has a discount, an award or a bonus payment to record.
        if (keptTouched) ReportBonusCardOperation(client, kept, cardNo);
    } else {
        // Clears a tiny or negative remainder so that it does not reach Result.
        keptQty = 0;
        keptAmount = 0;
    }

    // The price after discount, for example 950 / 20 = 47.5. After a full refund it is the sale's
    // average price, and 0 if the sale had no quantity.
    Result.Price = keptQty >= 0.001 ? keptAmount / keptQty : (data.Quantity > 0 ? data.Amount / data.Quantity : 0);
    Result.Quantity = static_cast<std::int32_t>(std::llround(keptQty * 1000.0));
    Result.Amount = keptAmount;
    Result.DiscountType = keptType;
    Result.DiscountValue = keptValue;
    Result.CardNo = cardNo;
    Result.BonusDebited = keptPaid;
    Result.BonusCredited = keptAwarded;
    Result.BonusCreditedNow = keptCreditedNow;
    // Transaction number -1 is what PerformPendingLoyaltyRefund sets for its inner refund, which
    // must not store check lines of its own.
    if (card && Request.TranId != -1) {
        TCheckLinesInput in;
        in.Card = card;
        in.BonusPaid = keptPaid;
        in.BonusAwarded = keptAwarded;
        in.CreditedByHost = keptCreditedNow;
        in.BonusChange = card->GetTotalBonuses() - startTotal;
        in.AmountDue = keptAmount;
        in.QuantitySold = keptQty;
        in.RequestedAmount = keptAmount;
        in.ProductCode = data.ProductCode;
        in.Purse = purse;
        StoreCheckLines(Request.TranId, CardOperationCheckLines(in));
    }
}

// Reports only the returned part and has no kept part to sell again: no card is there to be
// reversed and debited.
void TNrTerm::RefundFuelWithoutCard()
{
    const TNrRefundData data = ReadRefundData(Request);
    if (data.Version < 2) SignalTermError(-21, "Недостаточно данных для возврата");
    const double refundQty = Request.Quantity / 1000.0;
    // The amount is worked out from the requested quantity and the sale's stored discount;
    // Request.Amount is not used.
    const double amount = data::mlDozeCost(Request.Quantity, static_cast<std::uint8_t>(data.DiscountType),
                                           data.DiscountValue, Curr(Request.Price))
                              .ToDouble();
    NrCardOperation op = CardOperation(Request.TranId, nullptr, data.ProductCode, -refundQty, Request.Price, -amount,
                                       static_cast<std::uint8_t>(data.DiscountType), data.DiscountValue);
    // The operation is built without a purse, so the goods code is filled in from the refund data.
    op.goodsCode = data.ContentCode;
    const std::int32_t answer = Client().RecordNrCardDebit2(IdentOf(data), op);
    // A refusal by the host ends the refund before Result or the check lines are filled.
    if (answer != 0) throw ETermError::CreateTermResult(answer, {});
    Result.Price = refundQty > 0 ? amount / refundQty : 0;
    Result.Amount = amount;
    Result.CardNo = data.CardNoStr;
    StoreCheckLines(Request.TranId, RefundWithoutCardCheckLines(data.IssuerCode, data.DisplayNumber, amount, refundQty,
                                                                data.ContentCode, data.ProductCode));
}

// Reports a money refund to the host without touching a card. The stored amount is used from data
// version 4 on, the requested one for versions 2 and 3.
void TNrTerm::RefundMoneyWithoutCard()
{
    const TNrRefundData data = ReadRefundData(Request);
    if (data.Version < 2) SignalTermError(-21, "Недостаточно данных для возврата");
    const double amount = data.Version >= 4 ? data.Amount : Request.Amount;
    NrCardOperation op = CardOperation(Request.TranId, nullptr, 0, 0, amount, -amount,
                                       static_cast<std::uint8_t>(data.DiscountType), data.DiscountValue);
    // Replaces the quantity that was built from zero: a money refund has no litres and is marked
    // by -1.
    op.quantity = -1;
    op.goodsCode = data.ContentCode;
    const std::int32_t answer = Client().RecordNrCardDebit2(IdentOf(data), op);
    if (answer != 0) throw ETermError::CreateTermResult(answer, {});
    Result.Amount = amount;
    Result.CardNo = data.CardNoStr;
    if (Request.TranId != -1)
        StoreCheckLines(Request.TranId, RefundWithoutCardCheckLines(data.IssuerCode, data.DisplayNumber, amount, 0,
                                                                    data.ContentCode, 0));
}

// Follows the same plan as the fuel refund, reversal first and the kept part second, but always
// needs the card and splits the sale by amount.
void TNrTerm::RefundMoney(bool loyalty, bool bonusRefund)
{
    TRudNrTermCallbackClient& client = Client();
    auto card = LoadClientCard(false, false, Flag("dcfet"));
    // Read before the card update begins, so missing refund data stops the refund with nothing
    // changed on the card.
    const TNrRefundData data = ReadRefundData(Request);
    WithCardUpdate(card.get(), [&] {
        if (card->GetCardGUID() != data.CardGUID) throw ETermError::CreateTermResult(-26, {});
        const bool purseRefund = !loyalty && !bonusRefund;
        const std::string cardNo = CardNoStr(*card);
        TCardPurse* purse = purseRefund ? card->FindPurseByID(static_cast<std::uint32_t>(data.PurseId)) : nullptr;
        TBonusOpRecord rec;
        rec.Kind = 1;
        rec.SaleTranId = Request.DebitTranId;
        rec.RefundTranId = Request.TranId;
        rec.FromCard(*card);
        rec.IsMoney = true;
        // Joins the order's codes with commas, as in "101,205"; a null entry counts as code 0.
        for (std::int32_t i = 0; Request.OrderItems && i < Request.OrderItemCount; ++i) {
            if (i) rec.ProductCodes += ",";
            rec.ProductCodes += std::to_string(Request.OrderItems[i] ? Request.OrderItems[i]->code : 0);
        }
        rec.Amount = Curr(data.Amount).Raw();
        if (purse) {
            rec.PurseId = static_cast<std::uint8_t>(purse->Index());
            rec.PurseType = purse->GetPurseType();
        }
        const std::int32_t startTotal = card->GetTotalBonuses();
        // What the bonus payment covered of the sale.
        const double bonusPaidValue = data.BonusesPaid > 0 ? data.DiscountValue : 0;
        bool touched = false;
        if (data.BonusesPaid > 0) {
            card->AddBonus(data.BonusesPaid);
            UpdateCard(*card);
            ReportBonusCharge(client, *card, Request.TranId, data.BonusesPaid, 2);
            touched = true;
        }
        // If points paid for part of the sale, the award is withdrawn only when the refund exceeds
        // that part. With 200 covered by points, a refund of 150 leaves the award alone and one of
        // 300 reverses it. The new award below has the same condition; the two must stay alike, or
        // points would be given twice or lost.
        if (data.BonusesEarned > 0 && (data.BonusesPaid == 0 || Request.Amount > bonusPaidValue)) {
            CalculateReversal(client, data, purseRefund ? data.ContentCode : -32768, 1, data.Amount, data.Amount,
                              data.BonusesEarned);
            // Points the host credited never reached the card: nothing to
            // take off it.
            if (!data.CreditedByHost) {
                card->RemBonus(data.BonusesEarned);
                UpdateCard(*card);
                ReportBonusCharge(client, *card, Request.TranId, -data.BonusesEarned, 2);
            }
            touched = true;
        }
        if (data.BonusPaymentsChange != 0) {
            card->ChangeBonusPayments(-data.BonusPaymentsChange);
            UpdateCard(*card);
            touched = true;
        }
        if (purseRefund && data.Amount > 0) {
            if (!purse) ECardError::Signal(kCardErrPurseNotFound);
            std::uint8_t ct;
            double cv;
            card->GetDiscountTypeAndValue(ct, cv);
            // The card's own discount is undone on the stored amount first, and RefundMoney
            // receives the resulting sum with no further discount.
            const double sum = UnapplyDiscountFromAbsAmount(ct, cv, Curr(data.Amount)).ToDouble();
            std::uint8_t dt = kDiscountTypeNotSet;
            double dv = 0;
            card->RefundMoney(purse->GetPurseID(), dt, dv, sum);
            UpdateCard(*card);
            // Money has no litres, so the operation carries a token quantity of 0.001 whose sign
            // shows the direction: negative here, positive for the kept part.
            client.RecordNrCardDebit2(*card, CardOperation(Request.TranId, purse, 0, -0.001, data.Amount, -data.Amount,
                                                           static_cast<std::uint8_t>(data.DiscountType),
                                                           data.DiscountValue));
            touched = true;
        }
        if (touched) ReportBonusCardOperation(client, rec, cardNo);

        // A refund of 300 from 1000 keeps 700; a request above the sale's amount keeps nothing.
        double kept = std::max(0.0, data.Amount - Request.Amount);
        double keptDue = kept;
        std::int32_t keptAwarded = 0;
        // Compared in whole kopecks, so a rounding remainder such as 0.004 does not start a new
        // sale.
        if (Kopecks(kept) > 0) {
            TBonusOpRecord k = rec;
            k.Kind = 2;
            k.Amount = Curr(kept).Raw();
            k.BonusesPaid = k.BonusesAwarded = 0;
            k.BonusSchemaId = k.DiscountSchemaId = -1;
            bool keptTouched = false;
            std::uint8_t kt = 1;
            double kv = 0;
            if (card->GetHasBonusPurse() && data.BonusesPaid == 0) {
                TCardTranParamsAnswer schema;
                const std::int32_t answer =
                    MakeCardTranParams(*card, loyalty ? TCardSaleKind::Loyalty
                                              : bonusRefund ? TCardSaleKind::BonusSale
                                                            : TCardSaleKind::Purse,
                                       true, true, 0, 0, kept, 1, 0, schema);
                if (answer == kTranParamsDiscount && !IsZeroDiscount(schema.DiscountType, schema.DiscountValue)) {
                    kt = schema.DiscountType;
                    kv = schema.DiscountValue;
                    // keptDue is the sum after discount, while kept stays undiscounted because
                    // DebitMoney takes the discount as separate arguments.
                    keptDue = data::DiscountedPrice(kt, 1, kv, kept);
                    k.DiscountType = kt;
                    k.DiscountValue = kv;
                    k.DiscountSchemaId = schema.DiscountSchemaId;
                    keptTouched = true;
                }
            }
            if (data.BonusesPaid == 0 || Request.Amount > bonusPaidValue) {
                // Money is calculated as one unit of product 0 whose price is the whole sum due.
                // The last argument also applies a change of bonus payments that comes without
                // points.
                const TKeptAward award = AwardKeptPart(*card, 0, 1, keptDue, keptDue, true);
                if (award.Code == 0 && award.Points > 0) {
                    keptAwarded = award.Points;
                    k.BonusesAwarded = award.Points;
                    k.BonusSchemaId = award.SchemaId;
                    keptTouched = true;
                }
            }
            // For a sale paid with points this condition excludes the award above: either the
            // refund exceeds the covered part, or a share of the payment remains. When both sums
            // are equal, neither step runs.
            if ((loyalty || bonusRefund) && data.BonusesPaid > 0 && bonusPaidValue > Request.Amount) {
                // The kept part keeps its share of the bonus payment, and
                // the points for it leave the card again.
                kt = 4;
                // If 400 points covered 200 and 50 is returned, 150 stays covered and (1 - 50 /
                // 200) * 400 = 300 points leave the card again.
                kv = bonusPaidValue - Request.Amount;
                keptDue = data::DiscountedPrice(kt, 1, kv, kept);
                const auto points = static_cast<std::int32_t>(
                    std::llround((1 - Request.Amount / bonusPaidValue) * data.BonusesPaid));
                if (points > 0) {
                    // Throws a refusal if the card holds fewer points than that; the full payment
                    // was put back on it earlier in this refund.
                    PayWithBonuses(*card, points);
                    UpdateCard(*card);
                    ReportBonusCharge(client, *card, Request.TranId, -points, 5);
                }
                k.BonusPayment = true;
                k.BonusesPaid = points;
                k.DiscountType = kt;
                k.DiscountValue = kv;
                k.DiscountSchemaId = data.DiscountSchemaId;
                keptTouched = true;
            }
            if (purseRefund) {
                std::uint8_t dt = IsZeroDiscount(kt, kv) ? kDiscountTypeNotSet : kt;
                double dv = kv;
                // The card is given the undiscounted sum with the discount and answers with what
                // it really took, which then sets the amount returned.
                const auto debit = card->DebitMoney(true, kept, dt, dv);
                keptDue = debit.money;
                UpdateCard(*card);
                client.RecordNrCardDebit2(*card, CardOperation(Request.TranId, purse, 0, 0.001, kept, keptDue, kt, kv));
            }
            if (keptTouched) ReportBonusCardOperation(client, k, cardNo);
        }
        // What the client gets back is the sale less the new cost of the kept part, so it can
        // differ from the request. For a sale of 1000 with 700 kept and now costing 650, it is
        // 350.
        Result.Amount = data.Amount - (Kopecks(kept) > 0 ? keptDue : 0);
        Result.CardNo = cardNo;
        if (Request.TranId != -1) {
            TCheckLinesInput in;
            in.Card = card.get();
            in.BonusAwarded = keptAwarded;
            in.BonusChange = card->GetTotalBonuses() - startTotal;
            in.AmountDue = Result.Amount;
            in.RequestedAmount = Result.Amount;
            in.Purse = purse;
            StoreCheckLines(Request.TranId, CardOperationCheckLines(in));
        }
    });
}

namespace {

// The host's pending refund of the kind for the card, if it has one with data.
bool QueryPending(TRudNrTermCallbackClient& client, std::uint8_t kind, std::int32_t cardId, NrCardTranResult& pending)
{
    // The structure is cleared and its size and level set before the call, so nothing from an
    // earlier query can be taken for an answer.
    pending = NrCardTranResult{};
    pending.header.size = sizeof pending;
    pending.header.level = NR_CARD_INTERFACE_VERSION;
    if (!client.QueryCardRefund(kind, cardId, &pending, 0, 0, 0, 0)) return false;
    // A positive answer without a data block counts as no pending refund.
    return pending.data != nullptr && pending.dataLength > 0;
}

}  // namespace

// Runs the host's waiting loyalty refund through PerformFuelRefund and confirms it afterwards.
// Does nothing if the host has none for this card.
void TNrTerm::PerformPendingLoyaltyRefund(TClientCard& card)
{
    TRudNrTermCallbackClient& client = Client();
    NrCardTranResult pending;
    if (!QueryPending(client, 2, CardIdNumber(card), pending)) return;
    const TNrRefundData data(pending.data, static_cast<std::size_t>(pending.dataLength));
    // The refund runs as a request of its own inside the debit's update;
    // the debit's request and result come back afterwards.
    const TTermRequestData request = Request;
    // Kept as a full copy, because PerformFuelRefund writes its own outcome into Result.
    const TTermResultData result = Result;
    const auto restore = [&] {
        Request = request;
        Result = result;
    };
    Request.Operation = TTermOperation::opRefundFuelLnr;
    // No transaction of its own, which also keeps the inner refund from storing check lines.
    Request.TranId = -1;
    Request.DebitTranId = data.TranId;
    Request.CardNo = CardNoStr(card);
    // The host gives the returned quantity in thousandths, the unit Request.Quantity uses.
    Request.Quantity = pending.resultValue1;
    Request.Price = data.Quantity > 0 ? data.Amount / data.Quantity : 0;
    Request.Amount = data::mlDozeCost(pending.resultValue1, static_cast<std::uint8_t>(data.DiscountType),
                                      data.DiscountValue, Curr(Request.Price))
                         .ToDouble();
    Request.RefundData = pending.data;
    Request.RefundDataSize = pending.dataLength;
    try {
        // Called as a loyalty refund, so no purse is looked up or changed. The card's GUID is
        // still checked against the data there.
        PerformFuelRefund(&card, false, true);
    } catch (...) {
        // The outer request must be back in place on failure too. The rethrow skips
        // RefundPerformed, so the host is not told that the refund was done.
        restore();
        throw;
    }
    restore();
    // Stored in a member because the record below holds only a pointer to the text; a temporary
    // string would be gone before the call.
    RefundCardNo_ = CardNoStr(card);
    NrRefundRecord r{};
    r.header.size = sizeof r;
    r.header.level = 1;
    r.value1 = 2;
    r.value2 = CardIdNumber(card);
    r.text1 = RefundCardNo_.c_str();
    r.text2 = "";
    // The two values from the query go back unchanged with the confirmation.
    client.RefundPerformed(&r, nullptr, pending.resultValue2, pending.resultValue3);
}

// Completes a waiting purse refund directly on the card, without using Request or Result, so the
// running operation keeps both.
void TNrTerm::PerformPendingRefund(TClientCard& card)
{
    TRudNrTermCallbackClient& client = Client();
    NrCardTranResult pending;
    if (!QueryPending(client, 1, CardIdNumber(card), pending)) return;
    const TNrRefundData data(pending.data, static_cast<std::size_t>(pending.dataLength));
    // Data for another card is passed over quietly and the running operation goes on, whereas a
    // requested refund would raise an error here.
    if (data.CardGUID != card.GetCardGUID()) return;
    TCardPurse* purse = card.FindPurseByID(static_cast<std::uint32_t>(data.PurseId));
    if (!purse) ECardError::Signal(kCardErrPurseNotFound);
    const double refundQty = pending.resultValue1 / 1000.0;
    // The average price the client paid; the check avoids dividing by zero when the sale has no
    // quantity.
    const double price = data.Quantity > 0 ? data.Amount / data.Quantity : 0;
    std::uint8_t dt = kDiscountTypeNotSet;
    double dv = 0;
    // Again the whole sale is returned first. For 30 litres sold and 10 refunded, 30 go back here
    // and 20 are debited below.
    card.RefundFuel(purse->GetPurseID(), dt, dv, data.Quantity, data.Amount, data.Quantity, price);
    UpdateCard(card);
    client.RecordNrCardDebit2(card, CardOperation(data.TranId, purse, data.ProductCode, -data.Quantity, price,
                                                  -data.Amount, static_cast<std::uint8_t>(data.DiscountType),
                                                  data.DiscountValue));
    if (refundQty < data.Quantity) {
        const double rest = data.Quantity - refundQty;
        dt = kDiscountTypeNotSet;
        // Set afresh because the same variables were handed to RefundFuel above and the debit must
        // start with no added discount.
        dv = 0;
        const auto debit = card.DebitFuel(data.ProductCode, false, true, rest, price, dt, dv);
        UpdateCard(card);
        // The journal gets the sum the card really took for the rest, under the original sale's
        // transaction number.
        client.RecordNrCardDebit2(card, CardOperation(data.TranId, purse, data.ProductCode, rest, price, debit.money,
                                                      static_cast<std::uint8_t>(data.DiscountType),
                                                      data.DiscountValue));
    }
    RefundCardNo_ = CardNoStr(card);
    NrRefundRecord r{};
    r.header.size = sizeof r;
    r.header.level = 1;
    r.value1 = 1;
    r.value2 = CardIdNumber(card);
    r.text1 = RefundCardNo_.c_str();
    r.text2 = "";
    // Confirmed last, after the return and any new debit; an exception in either leaves the refund
    // unconfirmed at the host.
    client.RefundPerformed(&r, nullptr, pending.resultValue2, pending.resultValue3);
}

}  // namespace terminals
