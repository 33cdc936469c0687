// A station database made from the station schema in a fresh test folder,
// with small helpers that put clients, accounts and fuelings into it.
#pragma once

#include <string>

#include "data/db/station_schema.h"
#include "data/db/tests/desk_store_fixture.h"
#include "platform/rtl/variant_convert.h"

namespace station::testing {

// Tests derive from this fixture. The helpers all go through Sql on the inherited connection, so a
// test can mix them freely with its own statements.
class AccountsStoreTest : public data::testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the schema and the product rows below need an open
        // connection. The zone string follows POSIX, where the sign is reversed: MSK-3 is three
        // hours ahead of UTC.
        DeskStoreTest::SetUp();
        ::setenv("TZ", "MSK-3", 1);
        ::tzset();
        data::stationdb::CreateStationSchema(*connection);
        Sql("INSERT INTO products (ProductCode, ProductName) VALUES (92, 'АИ-92'), (95, 'АИ-95')");
    }

    void Sql(const std::string& sql, const std::vector<rtl::Variant>& params = {}) { connection->Exec(sql, params); }
    rtl::Variant Value(const std::string& sql, const std::vector<rtl::Variant>& params = {})
    {
        // Just the first column of the first row is returned. A query without rows gives a
        // default-constructed Variant instead of failing.
        const auto rows = connection->Query(sql, params);
        return rows.Rows.empty() ? rtl::Variant() : rows.Rows[0][0];
    }
    double Number(const std::string& sql, const std::vector<rtl::Variant>& params = {})
    {
        // NULL reads as 0.0, so a SUM over no rows compares equal to zero. Use Value where a test
        // must tell the two apart.
        const rtl::Variant v = Value(sql, params);
        return v.IsNull() ? 0.0 : rtl::VarToDouble(v);
    }

    void Client(int code, const std::string& name, double balance = 0)
    {
        Sql("INSERT INTO clients (ClientCode, ClientName, InStopList, CurrentBalance) VALUES (?, ?, 0, ?)",
            {code, name, balance});
    }
    // An empty name is replaced by a generated one: account 12 becomes "Счет №12".
    void Account(int number, int client, int type = 6, bool byCard = true, const std::string& name = "")
    {
        Sql("INSERT INTO accounts (AccountNumber, ClientCode, AccountType, AccountName, Credit, Debit, ByCard, "
            "IsBlocked) VALUES (?, ?, ?, ?, 0, 0, ?, 0)",
            {number, client, type, name.empty() ? "Счет №" + std::to_string(number) : name, byCard});
    }
    // A fueling of an account in AllAccTrans (and, when current, AccTrans).
    void Fueling(const std::string& time, int client, int account, int product, double price, double litres,
                 double cost, bool current = false)
    {
        // The cost is stored as passed, not worked out from price and litres, so the caller has to
        // give figures that agree.
        Sql("INSERT INTO AllAccTrans (TransTime, ClientCode, AccountNumber, PumpNo, ProductCode, ProductPrice, "
            "Discount, Amount, Cost) VALUES (?, ?, ?, 1, ?, ?, 0, ?, ?)",
            {time, client, account, product, price, litres, cost});
        if (current)
            Sql("INSERT INTO acctrans (TransTime, ClientCode, AccountNumber, ProductCode, ProductPrice, Amount, Cost) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                {time, client, account, product, price, litres, cost});
    }
    void Payment(const std::string& time, int client, double sum)
    {
        // CurrentBalance is not written here; a test that needs a balance passes it to Client.
        Sql("INSERT INTO AccPays (PaymentTime, ClientCode, PaymentSum) VALUES (?, ?, ?)", {time, client, sum});
    }
};

}  // namespace station::testing
