// Customer display helpers: nothing without a display, calls passed on,
// a failing display logged instead of raised into the sale.
#include "devices/station/prices/customer_display.h"

#include <gtest/gtest.h>

#include "devices/station/prices/tests/prices_test_support.h"
#include "platform/rtl/exceptions.h"

namespace devices {
namespace {

// Test double that turns a call into one text line in shown, so a single vector comparison covers
// call order, arguments and count.
class RecordingDisplay : public ICustomerDisplay {
public:
    void ShowSum(const std::string& text, rtl::Currency sum) override
    {
        // Check runs before the push, so a call that throws leaves no entry behind.
        Check();
        shown.push_back("sum " + text + " " + std::to_string(sum.Raw()));
    }
    void ShowText(const std::string& text, bool flag, int extra) override
    {
        Check();
        shown.push_back("text " + text + " " + std::to_string(flag) + " " + std::to_string(extra));
    }
    void ShowTotal(const std::string& caption, rtl::Currency amount) override
    {
        Check();
        shown.push_back("total " + caption + std::to_string(amount.Raw()));
    }
    void Check()
    {
        if (failing) throw rtl::Exception("порт закрыт");
    }
    bool failing = false;
    std::vector<std::string> shown;
};

TEST(CustomerDisplay, NoneWorkingAndFailing)
{
    testing::LogCatcher log(2);
    SetCustomerDisplay(nullptr);
    CustomerDisplayShowSum("Сумма", testing::Money(10));  // nothing to show on
    RecordingDisplay display;
    SetCustomerDisplay(&display);
    CustomerDisplayShowSum("Сумма", testing::Money(10));
    // The third argument is omitted here, yet the recorded entry ends in "1 10": 1 is the flag and
    // 10 is the extra value the helper supplies.
    CustomerDisplayShowText("Добро пожаловать", true);
    // Money(2.5) is 25000 raw units of 1/10000, which is the number expected in the recorded line.
    CustomerDisplayShowTotal("ИТОГО: ", testing::Money(2.5));
    display.failing = true;
    EXPECT_NO_THROW(CustomerDisplayShowTotal("ИТОГО: ", testing::Money(1)));
    // The helpers hold the address of a local object, so it has to be withdrawn before display
    // goes out of scope.
    SetCustomerDisplay(nullptr);
    EXPECT_EQ(display.shown, (std::vector<std::string>{"sum Сумма 100000", "text Добро пожаловать 1 10",
                                                       "total ИТОГО: 25000"}));
    // Count returns the number of log lines containing the text, so 1 means the single failed call
    // was logged once and the earlier calls logged no such error.
    EXPECT_EQ(log.Count("Ошибка: порт закрыт"), 1);
    EXPECT_EQ(log.Count("CDISP"), 1);
}

}  // namespace
}  // namespace devices
