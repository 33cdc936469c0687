// A station database with the whole schema as the global store, the depot's
// classes registered and a fixed "now" for the expiry rules.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "data/db/station_schema.h"
#include "data/db/tests/desk_store_fixture.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant_convert.h"
#include "station/depot/fws_records.h"

namespace depot::testing {

// Order() copies roughQty into both RoughMaxQty and MaxVolume, so {1, 1, 1000} plans section 1 of
// product 1 with 1000 for the mass and 1000 for the volume. A test that needs them apart changes
// the section afterwards.
struct TSectionPlan {
    std::int32_t sectionId;
    std::int32_t product;
    std::int32_t roughQty;
};

class DepotTest : public data::testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        // The base goes first: the schema is created through connection, which this class does not
        // set up itself.
        DeskStoreTest::SetUp();
        data::FreeDbPersistentDefs();
        data::stationdb::CreateStationSchema(*connection);
        RegisterFwsClasses();
        // Neither product gets an AvgDensity here; the editor's tests set one for product 1
        // themselves.
        Exec("INSERT INTO Products (ProductCode, ProductName) VALUES (1, 'АИ-95')");
        Exec("INSERT INTO Products (ProductCode, ProductName) VALUES (2, 'ДТ')");
        // Truck 10 and trailer 11 valid until next year.
        Exec("INSERT INTO TankTrucks (Code, CarNumber, CbrCertExpireDate, LicenseExpireDate) "
             "VALUES (10, 'А123ВС', '2027-06-01', '2027-06-01')");
        // Only this row sets IsTrailer. Truck 10 leaves the column out, and the editor's tests
        // expect it among the trucks all the same.
        Exec("INSERT INTO TankTrucks (Code, CarNumber, CbrCertExpireDate, LicenseExpireDate, IsTrailer) "
             "VALUES (11, 'ПР-1', '2027-06-01', '2027-06-01', TRUE)");
    }
    void TearDown() override
    {
        // A transaction left open by a test is rolled back before the definitions and the base go.
        // The adapter is tested first, so InTransaction is not asked without one.
        if (adapter && data::dbx::InTransaction()) data::dbx::Rollback();
        data::FreeDbPersistentDefs();
        DeskStoreTest::TearDown();
    }

    // At this moment the certificates dated 2027-06-01 are still valid; moving it past that date
    // would change what the expiry rules see.
    static rtl::TDateTime Now() { return rtl::EncodeDateTime(2026, 12, 19, 12, 0, 0, 0); }
    static rtl::Variant Day(int y, int m, int d) { return rtl::Variant(rtl::EncodeDate(y, m, d)); }

    // An order in memory: provider 100, client 200 unless told.
    static std::unique_ptr<TFws> Order(std::int32_t id, std::uint8_t status,
                                       std::initializer_list<TSectionPlan> sections, std::int32_t provider = 100,
                                       std::int32_t client = 200)
    {
        auto order = TFws::CreateNew(id);
        order->SetStatus(status);
        order->ProviderCode = provider;
        order->ClientCode = client;
        order->TruckID = 10;
        order->TradeObj = 1;
        for (const TSectionPlan& s : sections) {
            auto d = data::TSimplePersistent::New<TFwsDetail>();
            d->SectionID = s.sectionId;
            d->ProductCode = s.product;
            d->RoughMaxQty = s.roughQty;
            d->MaxVolume = s.roughQty;
            order->Details().AddItem(std::move(d));
        }
        return order;
    }
    // Written as it stands (all columns), in a transaction of its own.
    void Store(TFws& order)
    {
        InTx([&] { order.SaveOrder(false); });
    }
    // Commit stands inside the try, so a failure of body and a failure of the commit both lead to
    // the rollback, and the exception goes on to the test.
    template <class Body>
    void InTx(Body body)
    {
        data::dbx::StartTransaction();
        try {
            body();
            data::dbx::Commit();
        } catch (...) {
            data::dbx::Rollback();
            throw;
        }
    }
    // Deleting first makes a repeated call replace the row: 10000 set in SetUp and 100 set later
    // leave one row with 100. The allocated part falls back to 0 unless it is given again.
    void SetRemainder(std::int32_t client, std::int32_t product, std::uint8_t type, std::int32_t remainder,
                      std::int32_t allocated = 0)
    {
        Exec("DELETE FROM ClientFuelRemainders WHERE ClientCode = " + std::to_string(client) +
             " AND ProductCode = " + std::to_string(product) + " AND RemainderType = " + std::to_string(type));
        Exec("INSERT INTO ClientFuelRemainders (ClientCode, ProductCode, RemainderType, Remainder, Allocated) VALUES (" +
             std::to_string(client) + ", " + std::to_string(product) + ", " + std::to_string(type) + ", " +
             std::to_string(remainder) + ", " + std::to_string(allocated) + ")");
    }
    // (remainder, allocated) of the row, (-1, -1) without one.
    std::pair<int, int> Remainder(std::int32_t client, std::int32_t product, std::uint8_t type)
    {
        const db::TDeskRows rows = connection->Query(
            "SELECT Remainder, Allocated FROM ClientFuelRemainders WHERE ClientCode = " + std::to_string(client) +
            " AND ProductCode = " + std::to_string(product) + " AND RemainderType = " + std::to_string(type));
        if (rows.Rows.empty()) return {-1, -1};
        return {rtl::VarToInt(rows.Rows[0][0]), rtl::VarToInt(rows.Rows[0][1])};
    }
    // Reads the table, not the order in memory; -1 means that no such order is stored.
    int StoredStatus(std::int32_t id)
    {
        const db::TDeskRows rows =
            connection->Query("SELECT Status FROM FuelWholesales WHERE ID = " + std::to_string(id));
        return rows.Rows.empty() ? -1 : rtl::VarToInt(rows.Rows[0][0]);
    }
    std::string Text(const std::string& sql)
    {
        const db::TDeskRows rows = connection->Query(sql);
        return rows.Rows.empty() ? std::string("<none>") : rtl::VarToStr(rows.Rows[0][0]);
    }
};

}  // namespace depot::testing
