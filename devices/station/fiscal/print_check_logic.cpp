// The free receipt window's logic (see print_check_logic.h).
#include "devices/station/fiscal/print_check_logic.h"

#include <cmath>
#include <cstdlib>

#include "core/base/money/fiscal_defs.h"
#include "core/base/money/utils_money.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace devices {

namespace {

using rtl::Currency;

// The position in this array is the payment choice: PaymentKindNames lists the texts in the same
// order, and Check and Register turn paymentKindIndex_ back into a code here. Both test the index
// against a literal 4, so a change in length has to reach them too.
constexpr std::uint8_t kKinds[] = {1, 2, 4, 5};

std::string Money2(Currency v) { return rtl::FormatFloat("0.00", v.ToDouble()); }
std::string Money4(std::int64_t raw) { return rtl::FormatFloat("0.0000", Currency::FromRaw(raw).ToDouble()); }

// Blank text is a failure, not a zero, and then out keeps the value the caller gave it.
bool ParseMoney(const std::string& text, Currency& out)
{
    const std::string t = rtl::text::Trim(text);
    return !t.empty() && rtl::TryStrToCurr(t, out);
}

bool ParseNumber(const std::string& text, double& out)
{
    const std::string t = rtl::text::Trim(text);
    return !t.empty() && rtl::TryStrToFloat(t, out);
}

}  // namespace

// Shared by all instances: Register stores the tax system it used and the next Open preselects it.
int TPrintCheckLogic::RememberedTaxSystem = 0;

TPrintCheckLogic::TPrintCheckLogic(std::vector<TCorrectionProduct> products) : products_(std::move(products))
{
    // Entry 0 is the rounding line and has no product behind it, so name i belongs to products_[i
    // - 1]; WareChosen depends on this shift.
    wareNames_.push_back("Округление");
    for (const TCorrectionProduct& p : products_)
        wareNames_.push_back(p.Name);
    wareText_ = wareNames_.front();
}

const std::vector<std::string>& TPrintCheckLogic::PaymentKindNames()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (std::uint8_t k : kKinds)
            out.emplace_back(core::PaymentKindText(k));
        return out;
    }();
    return names;
}

std::vector<std::string> TPrintCheckLogic::TaxSystemNames()
{
    std::vector<std::string> names;
    core::FillTaxSystemList(names);
    return names;
}

void TPrintCheckLogic::Open(std::int32_t section, std::int64_t initialSum, std::int64_t maxCorrection,
                            std::int64_t maxNegCorrection, std::int64_t currentCorrection)
{
    // While this flag is set, the change handlers return at once, so a field being filled cannot
    // set off a recalculation of the others.
    updating_ = true;
    taxSystemIndex_ = RememberedTaxSystem;
    // -1 means no limit. The negative limit may not be looser than the positive one: with a
    // maximum of 500, both -1 and 800 become 500, while 100 stays. With no positive limit it is
    // kept as given.
    if ((maxNegCorrection == -1 && maxCorrection != -1) ||
        (maxCorrection != -1 && maxNegCorrection != -1 && maxNegCorrection > maxCorrection))
        maxNegCorrection = maxCorrection;
    maxCorrection_ = maxCorrection;
    maxNegCorrection_ = maxNegCorrection;
    currentCorrection_ = currentCorrection;
    caption_ = "Коррекция ККМ";
    paymentKindIndex_ = 0;
    section_ = section;
    if (initialSum != 0) {
        const Currency sum = Currency::FromRaw(initialSum);
        sum_ = Money2(sum);
        if (initialSum >= 0) {
            qty_ = "1";
            price_ = sum_;
        } else {
            // The sign goes into the quantity and the price stays positive, because Check refuses
            // a price of zero or below.
            qty_ = "-1";
            price_ = Money2(Currency::FromRaw(-initialSum));
        }
    } else {
        sum_.clear();
        price_.clear();
        qty_.clear();
    }
    updating_ = false;
    curCorrText_ = Money4(currentCorrection);
    maxCorrText_ = maxCorrection == -1 ? "не ограничено"
                                       : Money4(std::max<std::int64_t>(0, maxCorrection - currentCorrection));
    // Corrections already made shift the two margins in opposite directions. With both limits at
    // 1000 and a current correction of 300, 700 is left upwards and 1300 downwards; a used-up
    // margin shows as zero.
    maxNegCorrText_ = maxNegCorrection == -1
                          ? "не ограничено"
                          : Money4(std::max<std::int64_t>(0, maxNegCorrection + currentCorrection));
}

// Derives the quantity from sum and price: 10 at a price of 4 gives 2.5. The sum itself is never
// rewritten here.
void TPrintCheckLogic::Recalculate(bool fromSum)
{
    updating_ = true;
    Currency sum;
    if (ParseMoney(sum_, sum)) {
        Currency price;
        // -1 stands for an unreadable price, so the p > 0 test below covers it together with zero
        // and negative prices, and no division by zero can happen.
        const double p = ParseMoney(price_, price) ? price.ToDouble() : -1;
        qty_ = p > 0 ? rtl::FormatFloat("0.###", sum.ToDouble() / p) : std::string();
    } else {
        // An unreadable sum clears the price only when the sum was the field edited; otherwise the
        // price being typed would vanish.
        if (fromSum)
            price_.clear();
        qty_.clear();
    }
    updating_ = false;
}

void TPrintCheckLogic::SumChanged(const std::string& text)
{
    if (updating_)
        return;
    sum_ = text;
    Recalculate(true);
}

void TPrintCheckLogic::PriceChanged(const std::string& text)
{
    if (updating_)
        return;
    price_ = text;
    Recalculate(false);
}

// The opposite direction to Recalculate: quantity times price gives the sum, so 2.5 at 4 becomes
// 10.00. A negative quantity gives a negative sum, which Register treats as a return.
void TPrintCheckLogic::QtyChanged(const std::string& text)
{
    if (updating_)
        return;
    qty_ = text;
    updating_ = true;
    double q = 0;
    Currency price;
    if (ParseNumber(qty_, q) && ParseMoney(price_, price))
        sum_ = Money2(core::utils::RoundCurr(Currency::FromDouble(q * price.ToDouble())));
    else
        sum_.clear();
    updating_ = false;
}

void TPrintCheckLogic::VatChanged(const std::string& text)
{
    if (updating_)
        return;
    vat_ = text;
    // VAT does not enter the amount; this rebuilds the sum from quantity and price. updating_ must
    // still be clear here, or QtyChanged would return without doing anything.
    QtyChanged(qty_);
}

void TPrintCheckLogic::WareChosen(int index)
{
    if (updating_ || index < 0 || index >= static_cast<int>(wareNames_.size()))
        return;
    wareIndex_ = index;
    wareText_ = wareNames_[static_cast<std::size_t>(index)];
    // The rounding line has no product to take a price or VAT rate from, so both fields stay as
    // they are.
    if (index == 0)
        return;
    const TCorrectionProduct& p = products_[static_cast<std::size_t>(index - 1)];
    updating_ = true;
    price_ = Money2(p.Price);
    vat_ = p.VatRate > 0 ? rtl::FormatFloat("0.#", p.VatRate) : std::string();
    updating_ = false;
}

// Stops at the first problem and changes nothing. A bad field is reported with the focus to return
// to, and a valid form yields the question to confirm before Register.
TPrintCheckLogic::TCheck TPrintCheckLogic::Check() const
{
    TCheck c;
    Currency sum, price;
    if (!ParseMoney(sum_, sum)) {
        c.error = "Введена неправильная сумма";
        c.focus = TField::Sum;
        return c;
    }
    if (!ParseMoney(price_, price) || price.Raw() <= 0) {
        c.error = "Введена неправильная цена";
        c.focus = TField::Price;
        return c;
    }
    double vat = 0;
    // A blank VAT field is accepted and counts as zero; text that is present must be a number not
    // below zero.
    if (!rtl::text::Trim(vat_).empty() && (!ParseNumber(vat_, vat) || vat < 0)) {
        c.error = "Неправильная величина НДС";
        c.focus = TField::Vat;
        return c;
    }
    double qty = 0;
    if (!ParseNumber(qty_, qty)) {
        c.error = "Введено неправильное количество";
        c.focus = TField::Qty;
        return c;
    }
    // The limits apply to the running total, not to this sum alone: with a limit of 1000 and 800
    // already corrected, a sum of 300 makes 1100 and is refused. A negative total must also fit
    // the negative limit.
    const std::int64_t total = currentCorrection_ + sum.Raw();
    const std::int64_t magnitude = std::llabs(total);
    if ((maxCorrection_ != -1 && magnitude > maxCorrection_) ||
        (maxNegCorrection_ != -1 && total < 0 && magnitude > maxNegCorrection_)) {
        c.error = "Превышение величины максимальной коррекции ККМ за смену.\r\nНа текущий момент возможна коррекция в "
                  "диапазоне  от " +
                  Money4(-std::max<std::int64_t>(0, maxNegCorrection_ + currentCorrection_)) + " до " +
                  Money4(std::max<std::int64_t>(0, maxCorrection_ - currentCorrection_));
        c.abort = true;
        return c;
    }
    // Compared in units, so a sum too small to make one unit is refused as well.
    if (core::utils::CurrToUnits(sum) == 0) {
        c.error = "Нулевая сумма";
        return c;
    }
    const std::uint8_t kind = kKinds[paymentKindIndex_ >= 0 && paymentKindIndex_ < 4 ? paymentKindIndex_ : 0];
    if (sum.Raw() >= 0)
        c.question = std::string("Произвести ") + (kind != 1 ? "безналичную " : "") + "регистрацию на сумму " +
                     core::utils::CurrStr(sum, true) + "?";
    else
        c.question = std::string("Произвести ") + (kind != 1 ? "безналичный " : "") + "возврат на сумму " +
                     core::utils::CurrStr(Currency::FromRaw(-sum.Raw()), true) + "?";
    c.ok = true;
    return c;
}

// Expects a successful Check on the same texts, since the parse results are ignored here. A blank
// VAT field leaves the rate at 0.
std::int32_t TPrintCheckLogic::Register(TEcr& ecr)
{
    Currency sum, price;
    ParseMoney(sum_, sum);
    ParseMoney(price_, price);
    double vat = 0, qty = 0;
    ParseNumber(vat_, vat);
    ParseNumber(qty_, qty);
    // The sign of the sum alone selects sale or return, so the register gets the quantity without
    // its sign.
    qty = std::fabs(qty);
    RememberedTaxSystem = taxSystemIndex_;
    // The quantity is passed in two parts: 2.5 becomes 2 whole and 500 thousandths.
    const auto whole = static_cast<std::int32_t>(std::trunc(qty));
    // A hair above the truncation so that 0.29 stays 290 thousandths
    // (0.29 x 1000 is 289.99999... in binary).
    const auto thousandths = static_cast<std::int32_t>(std::trunc(qty * 1000 - whole * 1000.0 + 1e-6));
    // PaymentKind, VatRate and Amount outlive the call and describe the operation; Amount is
    // negative for a return.
    PaymentKind = kKinds[paymentKindIndex_ >= 0 && paymentKindIndex_ < 4 ? paymentKindIndex_ : 0];
    VatRate = vat;
    const auto tax = static_cast<std::uint8_t>(taxSystemIndex_);
    std::int32_t tid;
    if (sum.Raw() >= 0) {
        tid = ecr.RegisterSale(section_, 0, wareText_, "", tax, price, whole, thousandths, std::nullopt, PaymentKind,
                               Currency(), vat > 0, vat, nullptr, 1, 4, 0, "", "", "");
        Amount = sum.Raw();
    } else {
        tid = ecr.RegisterReturn(section_, 0, wareText_, "", tax, price, whole, thousandths, PaymentKind, Currency(),
                                 "", vat > 0, vat, nullptr, 1, 4, 0, "", "", "");
        Amount = -std::llabs(sum.Raw());
    }
    return tid;
}

}  // namespace devices
