// The customer display beside the cash desk: pump sales and shop sales show
// sums, texts and totals on it. Nothing in this system creates one, so the
// helpers find none and do nothing; a display that fails is logged
// ("CDISP"), never raised into a sale.
#pragma once

#include <string>

#include "platform/rtl/currency.h"

namespace devices {

class ICustomerDisplay {
public:
    virtual ~ICustomerDisplay() = default;
    virtual void ShowSum(const std::string& text, rtl::Currency sum) = 0;
    virtual void ShowText(const std::string& text, bool flag, int extra) = 0;
    virtual void ShowTotal(const std::string& caption, rtl::Currency amount) = 0;
};

ICustomerDisplay* CustomerDisplay();
void SetCustomerDisplay(ICustomerDisplay* display);

void CustomerDisplayShowSum(const std::string& text, rtl::Currency sum);
// Passed on with the constant 10.
void CustomerDisplayShowText(const std::string& text, bool flag);
void CustomerDisplayShowTotal(const std::string& caption, rtl::Currency amount);

}  // namespace devices
