// The free receipt ("Коррекция ККМ"): the operator registers an arbitrary
// amount on the register, as a sale or a return, to correct the register's
// totals, within the station's correction limits for the shift. This is the
// window's logic: the coupled sum, price, quantity and VAT fields, the item
// list, the checks in order with their messages and the field to focus, the
// question before registering, and the registration itself. The Qt window
// (TPrintCheckForm, ui/) only shows it.
//
// Amounts and limits are 64-bit ten-thousandths; a limit of -1 is
// unlimited. Field texts use the station's decimal separator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace devices {

class TEcr;

// A fuel product as the item list shows it.
struct TCorrectionProduct {
    std::int32_t Code = 0;
    std::string Name;
    rtl::Currency Price;
    double VatRate = 0;
};

class TPrintCheckLogic {
public:
    enum class TField { None, Sum, Price, Vat, Qty };
    // What OK leads to: an error (shown with "Ошибка", the field focused), or
    // the question to ask before registering.
    struct TCheck {
        bool ok = false;
        std::string error;
        TField focus = TField::None;
        bool abort = false;  // the limits error stops the action silently after its box
        std::string question;
    };

    explicit TPrintCheckLogic(std::vector<TCorrectionProduct> products);

    // Opening with the section, the initial sum (0: none; negative: a
    // return) and the limits.
    void Open(std::int32_t section, std::int64_t initialSum, std::int64_t maxCorrection,
              std::int64_t maxNegCorrection, std::int64_t currentCorrection);

    // Field changes from the window (ignored while the logic itself writes).
    void SumChanged(const std::string& text);
    void PriceChanged(const std::string& text);
    void QtyChanged(const std::string& text);  // also the VAT field's change
    void VatChanged(const std::string& text);
    void WareChosen(int index);
    void SetSection(std::int32_t section) { section_ = section; }
    void SetPaymentKindIndex(int index) { paymentKindIndex_ = index; }
    void SetTaxSystemIndex(int index) { taxSystemIndex_ = index; }

    // The checks of OK, in order.
    TCheck Check() const;
    // After the operator said yes: registers on the worker and fills the
    // outputs; the tid (0 when nothing was queued).
    std::int32_t Register(TEcr& ecr);

    // ---- What the window shows ----
    const std::string& Caption() const { return caption_; }
    const std::string& SumText() const { return sum_; }
    const std::string& PriceText() const { return price_; }
    const std::string& QtyText() const { return qty_; }
    const std::string& VatText() const { return vat_; }
    const std::vector<std::string>& WareNames() const { return wareNames_; }
    int WareIndex() const { return wareIndex_; }
    const std::string& WareText() const { return wareText_; }
    void SetWareText(const std::string& text) { wareText_ = text; }
    static const std::vector<std::string>& PaymentKindNames();
    static std::vector<std::string> TaxSystemNames();
    int PaymentKindIndex() const { return paymentKindIndex_; }
    int TaxSystemIndex() const { return taxSystemIndex_; }
    std::int32_t Section() const { return section_; }
    bool LimitsVisible() const { return maxCorrection_ != -1; }
    const std::string& MaxCorrectionText() const { return maxCorrText_; }
    const std::string& MaxNegCorrectionText() const { return maxNegCorrText_; }
    const std::string& CurrentCorrectionText() const { return curCorrText_; }
    std::int64_t MaxNegCorrection() const { return maxNegCorrection_; }

    // ---- Outputs after Register ----
    std::int64_t Amount = 0;  // negative for a return
    std::uint8_t PaymentKind = 1;
    double VatRate = 0;

    // The tax system chosen last, kept for the next opening.
    static int RememberedTaxSystem;

private:
    void Recalculate(bool fromSum);

    std::vector<TCorrectionProduct> products_;
    std::vector<std::string> wareNames_;
    int wareIndex_ = 0;
    std::string wareText_;
    bool updating_ = false;
    std::string caption_ = "Произвольный чек";
    std::string sum_ = "0,01", price_ = "0,01", qty_ = "1", vat_;
    std::int32_t section_ = 1;
    int paymentKindIndex_ = 0;
    int taxSystemIndex_ = 0;
    std::int64_t maxCorrection_ = -1, maxNegCorrection_ = -1, currentCorrection_ = 0;
    std::string maxCorrText_ = "не ограничено", maxNegCorrText_ = "не ограничено", curCorrText_ = "0,00р.";
};

}  // namespace devices
