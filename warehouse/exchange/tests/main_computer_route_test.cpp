// The local store's route to the main computer without a main computer:
// a request with no client, or over a client whose link is gone, is a
// refused operation, and a document posted through the route keeps its
// flag and says why; registering the route gives it to the document
// storage and the transfer import, unregistering takes it back.
#include "warehouse/exchange/main_computer_route.h"

#include <gtest/gtest.h>

#include "data/tradedocs/storage/tests/test_write_off.h"
#include "warehouse/exchange/skladar_link.h"

namespace warehouse {
namespace {

TEST(MainComputerRoute, WithoutAClientEveryRequestIsRefused)
{
    TMainComputerWareRoute route([] { return nullptr; });
    data::TWareOp op(data::wokQuantityChange, data::WareOpFlag(data::wofQuantity));
    op.Add() = data::TWareForOp{12, -1.0, -1.0, -1.0, false};
    const data::TWareOpResult performed = route.PerformWareOp(op);
    EXPECT_FALSE(performed.ok);
    EXPECT_EQ(performed.errorText, kNoLinkToMainComputer);
    data::TWareDesc desc;
    desc.code = 12;
    const data::TWareOpResult synced = route.SyncWare(desc);
    EXPECT_FALSE(synced.ok);
    EXPECT_EQ(synced.errorText, kNoLinkToMainComputer);
}

TEST(MainComputerRoute, ADocumentPostedWithoutTheMainComputerKeepsItsFlag)
{
    data::ResetParaDocs();
    TMainComputerWareRoute route([] { return nullptr; });
    data::SetWareOpRoute(&route);
    data::testing::TTestWriteOff doc;
    doc.code = 5;
    auto& line = doc.GetDetails().AddDetail();
    line.wareCode = 12;
    line.quantity = 1;
    try {
        doc.Activate(false);
        FAIL() << "posted";
    } catch (const data::EDocError& e) {
        EXPECT_STREQ(e.what(), "Не удалось выполнить операцию над товарами на сервере: Нет связи с главным компьютером");
    }
    EXPECT_FALSE(doc.IsActive());
    data::ResetParaDocs();
}

TEST(MainComputerRoute, RegisteringGivesTheRouteToTheDocumentsAndTheImport)
{
    data::ResetParaDocs();
    EXPECT_EQ(MainComputerWareSync(), nullptr);
    RegisterMainComputerWareRoute();
    ASSERT_NE(data::WareOpRoute(), nullptr);
    EXPECT_EQ(dynamic_cast<data::IWareSyncClient*>(data::WareOpRoute()), MainComputerWareSync())
        << "one route for both";
    // The unit's client is not connected: the route refuses.
    ASSERT_EQ(NetworkClient(), nullptr);
    data::TWareOp op(data::wokPriceSet, data::WareOpFlag(data::wofRetailPrice));
    EXPECT_EQ(data::PerformWareOp(op).errorText, kNoLinkToMainComputer);
    UnregisterMainComputerWareRoute();
    EXPECT_EQ(data::WareOpRoute(), nullptr);
    EXPECT_EQ(MainComputerWareSync(), nullptr);
}

}  // namespace
}  // namespace warehouse
