// Built-in drivers through the driver manager: a terminal whose device name
// is a built-in row's is served by the row, and a driver derived from TTerm
// fills the record it is given.
#include "devices/terminals/builtin_card_drivers.h"

#include "devices/terminals/bank/pilot_term.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "devices/terminals/base/term.h"
#include "devices/terminals/card_driver_manager.h"

namespace terminals {
namespace {

class TBuiltinTestTerm : public TTerm {
public:
    using TTerm::TTerm;
    bool SupportsOperation(TTermOperation op) const override { return op == TTermOperation::opDebitFuelByQty; }
    bool SupportsCashCardTransaction(std::int32_t, std::int32_t) const override { return false; }

protected:
    bool DoPerformRequest() override
    {
        Result.Code = 0;
        Result.Price = Request.Price;
        Result.Amount = Request.Amount;
        return true;
    }
};

std::map<std::int32_t, std::unique_ptr<TBuiltinTestTerm>>& Terms()
{
    static std::map<std::int32_t, std::unique_ptr<TBuiltinTestTerm>> terms;
    return terms;
}

extern "C" int32_t TestInfo(int32_t, NrCardDriverInfo* info)
{
    std::strcpy(info->name, "Built-in");
    info->version = 0x0101;
    return -1;
}

extern "C" int32_t TestInit(int32_t id, NrCardInterface* pci, const char*, char*, int32_t)
{
    try {
        auto term = std::make_unique<TBuiltinTestTerm>(pci, id);
        term->Open();
        term->InitPci();
        Terms()[id] = std::move(term);
        return 0;
    } catch (...) {
        return -21;
    }
}

extern "C" void TestFini(int32_t id, NrCardInterface*) { Terms().erase(id); }

TEST(BuiltinCardDrivers, TableRows)
{
    const auto& rows = BuiltinCardDrivers();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].GetCardReaderDriverInfo, &PilotGetCardDriverInfo);
    EXPECT_EQ(rows[1].InitTerm, &PilotInitTerm) << "the bank terminal's own InitTerm";
    EXPECT_EQ(rows[1].RemoveTerm, &PilotRemoveTerm);
    NrCardDriverInfo info{};
    EXPECT_EQ(PilotGetCardDriverInfo(sizeof info - 1, &info), 0) << "a block smaller than the driver's";
    EXPECT_EQ(PilotGetCardDriverInfo(sizeof info, &info), -1);
    EXPECT_EQ(std::string(info.name), "\xD1\xC1\xC5\xD0\xCA\xC0\xD0\xD2") << "СБЕРКАРТ in 1251";
    EXPECT_EQ(info.version, 537u);
    EXPECT_EQ(info.flags, 0xDA);
    EXPECT_EQ(PilotRemoveTerm(3, "/station"), -1);
}

TEST(BuiltinCardDrivers, ManagerServesTerminalsOfTheRowsDeviceName)
{
    TCardReaderDriverManager m;
    m.SetBuiltinDrivers({{TestInfo, nullptr, nullptr, nullptr, nullptr, TestInit, TestFini}});
    EXPECT_EQ(m.LoadDrivers("/nonexistent"), "");
    TCardTermDescriptor a, b;
    a.termID = 1;
    a.termName = "Built-in";
    b.termID = 2;
    b.termName = "built-in";
    m.SetTerminals({a, b});
    EXPECT_EQ(m.DriverOfTerminal(2), nullptr) << "device names compare exactly";

    TCardDriverDescriptor* d = m.DriverOfTerminal(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Built-in");
    EXPECT_EQ(d->version, 0x0101u);

    NrCardInterface pci;
    std::memset(&pci, 0, sizeof pci);
    pci.header.size = sizeof pci;
    pci.header.level = NR_CARD_INTERFACE_VERSION;
    pci.termId = 1;
    char err[64] = {};
    ASSERT_EQ(d->InitTerm(1, &pci, "", err, sizeof err), 0);
    ASSERT_NE(pci.DebitFuelByQty, nullptr);
    EXPECT_EQ(pci.CreditFuelCardByQty, nullptr);
    double price = 50, amount = 0;
    NrCardTranResult params;
    NrInitCardTranResult(&params);
    EXPECT_EQ(pci.DebitFuelByQty(&pci, 1, 95, 1, 2000, &params, &price, &amount, 0), 0);
    EXPECT_EQ(amount, 100.0);
    d->FiniTerm(1, &pci);
    EXPECT_TRUE(Terms().empty());
}

}  // namespace
}  // namespace terminals
