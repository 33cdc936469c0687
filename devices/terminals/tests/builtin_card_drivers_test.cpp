// Built-in drivers through the driver manager: a terminal whose driver file
// names a built-in row is served by the row (never by a library of that
// name), a row this build does not carry leaves the terminal without a
// driver, and a driver derived from TTerm fills the record it is given.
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

extern "C" int32_t TestInfo(NrCardDriverInfo* info)
{
    std::strcpy(info->name, "Built-in");
    info->version = 0x0101;
    return 0;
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

TCardTermDescriptor DriverTerm(std::int32_t id, std::string driver)
{
    TCardTermDescriptor d;
    d.termID = id;
    d.driverFile = std::move(driver);
    return d;
}

TEST(BuiltinCardDrivers, TableRows)
{
    struct Row {
        const char* name;
        const char* file;
        bool builtin;
    } rows[] = {{"maker's terminal", "nrterm.dll", true}, {"bank terminal", "pilot.dll", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        bool found = false;
        for (const auto& b : BuiltinCardDrivers())
            if (std::string(b.fileName) == row.file) found = true;
        EXPECT_EQ(found, row.builtin);
    }
    for (const auto& b : BuiltinCardDrivers())
        if (std::string(b.fileName) == "pilot.dll") {
            EXPECT_EQ(b.InitTerm, &PilotInitTerm) << "the bank terminal's own InitTerm";
            EXPECT_EQ(b.GetCardDriverInfo, &PilotGetCardDriverInfo);
        }
}

TEST(BuiltinCardDrivers, ManagerTakesBuiltinRows)
{
    TCardReaderDriverManager m;
    m.SetBuiltinDrivers({{"nrterm.dll", TestInfo, TestInit, TestFini}, {"pilot.dll", nullptr, nullptr, nullptr}});
    const std::string problems =
        m.Load({DriverTerm(1, "NrTerm.DLL"), DriverTerm(2, "drivers/nrterm.dll"), DriverTerm(3, "pilot.dll")}, "/nonexistent");
    // The missing bank driver is reported as not carried, not as a library that failed to load.
    EXPECT_NE(problems.find("Встроенный драйвер 'pilot.dll' терминала 3 не входит в эту программу"),
              std::string::npos)
        << problems;
    EXPECT_EQ(problems.find("Не удалось загрузить"), std::string::npos) << problems;
    EXPECT_EQ(m.DriverOfTerminal(3), nullptr);

    TCardDriverDescriptor* d = m.DriverOfTerminal(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Built-in");
    EXPECT_EQ(d->version, 0x0101);
    ASSERT_NE(m.DriverOfTerminal(2), nullptr);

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
