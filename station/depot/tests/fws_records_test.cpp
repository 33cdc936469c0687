/*
 * Checks how orders, supplies and loading points are stored and how orders and supplies move the
 * fuel remainders. Submitting an order allocates its planned mass, and taking it off the queue may
 * release that mass and write off what was loaded; saving a supply adds fuel and deleting it takes
 * the fuel back. The tests seed rows by SetRemainder or plain SQL, run the writing methods inside
 * InTx, and read the outcome through Remainder, which gives the remainder and its allocated part,
 * or -1 and -1 where there is no row. Separate tests cover the small helpers and the text form in
 * which orders and remainders are exchanged.
 */
#include "station/depot/fws_records.h"

#include <gtest/gtest.h>

#include "core/streams/text_serialization.h"
#include "data/db/db_adapter.h"
#include "platform/rtl/stream.h"
#include "station/depot/fws_rules.h"
#include "station/depot/tests/depot_fixture.h"

namespace depot {
namespace {

using rtl::Variant;
using testing::DepotTest;

TEST(FwsHelpers, MassSectionsDatesAndStatuses)
{
    // Masses are rounded half to even, unlike the litres of a loading: 1000 x 0.7405 = 740.5 gives
    // 740, while 741.5 gives 742. The other rows have no tie, such as 741.2405, which gives 741.
    struct {
        double volume, density;
        std::int32_t mass;
    } const masses[] = {{1000, 0.7405, 740}, {1000, 0.7415, 742}, {1001, 0.7405, 741}, {0, 0.8, 0}, {12345, 0.835, 10308}};
    for (const auto& m : masses) EXPECT_EQ(CalcMass(m.volume, m.density), m.mass) << m.volume << " x " << m.density;

    EXPECT_EQ(MakeSectionID(2, false), 2);
    // A trailer's section is its number plus 100, so one integer identifies a section across truck
    // and trailer; SplitSectionNumber undoes this.
    EXPECT_EQ(MakeSectionID(2, true), 102);
    std::int32_t number = 0;
    bool trailer = false;
    SplitSectionNumber(103, number, trailer);
    EXPECT_EQ(number, 3);
    EXPECT_TRUE(trailer);
    SplitSectionNumber(4, number, trailer);
    EXPECT_EQ(number, 4);
    EXPECT_FALSE(trailer);

    const rtl::TDateTime now = rtl::EncodeDateTime(2026, 12, 19, 23, 59, 0, 0);
    // No date means no expiry. Otherwise whole days are compared: midnight of the 19th already
    // lies behind 23:59 of that day, yet the date holds until the day is over.
    EXPECT_FALSE(DateExpired(Variant::Null(), now));
    EXPECT_FALSE(DateExpired(Variant(rtl::EncodeDate(2026, 12, 19)), now)) << "today is not expired";
    EXPECT_TRUE(DateExpired(Variant(rtl::EncodeDateTime(2026, 12, 18, 23, 59, 0, 0)), now));

    // Active statuses are those whose orders hold an allocation. A move between two of them leaves
    // the allocated mass alone, so a change to this set also changes when fuel is reserved and
    // released.
    for (int s = 0; s < kFwsStatusCount; ++s)
        EXPECT_EQ(IsActiveFwsStatus(static_cast<std::uint8_t>(s)), (s >= 2 && s <= 7) || s == 11) << s;
    EXPECT_EQ(FwsStatusCaption(fsFilling), "Идет отпуск");
    // A status outside the known range gets a fixed error text instead of an exception, so a
    // caption can be asked for whatever value a row holds.
    EXPECT_EQ(FwsStatusCaption(200), "!!! ОШИБОЧНОЕ, СООБЩИТЕ РАЗРАБОТЧИКАМ !!!");
    EXPECT_NO_THROW(RegisterFwsClasses());
}

TEST_F(DepotTest, OrderWithSectionsStoresAndLoadsBack)
{
    // The second section has the identifier 102, which has to come back as section 2 of the
    // trailer although the order itself names no trailer.
    auto order = Order(1000001, fsDraft, {{1, 1, 4000}, {102, 2, 3000}});
    order->FromHold = true;
    order->Waybill = Variant(std::string("ТТН-15"));
    order->ExpireDate = Day(2026, 12, 25);
    Store(*order);
    EXPECT_EQ(Text("SELECT FromHold FROM FuelWholesales WHERE ID = 1000001"), "1");
    EXPECT_EQ(Text("SELECT count(*) FROM FuelWholesaleDetails WHERE FuelWholesaleID = 1000001"), "2");

    auto loaded = TFws::Loaded(1000001);
    EXPECT_EQ(loaded->GID(), order->GID());
    EXPECT_TRUE(loaded->FromHold);
    EXPECT_EQ(rtl::VarToStr(loaded->Waybill), "ТТН-15");
    EXPECT_TRUE(loaded->TrailerID.IsNull());
    ASSERT_EQ(loaded->Details().Count(), 2);
    const TFwsDetail* trailer = loaded->Details().FindSection(102);
    ASSERT_NE(trailer, nullptr);
    EXPECT_EQ(trailer->SectionNumber(), 2);
    EXPECT_TRUE(trailer->IsTrailer());
    EXPECT_EQ(trailer->RoughMaxQty, 3000);
    EXPECT_EQ(trailer->FuelWholesaleID, 1000001);

    // Loading results survive an editor's save of the editable columns; a
    // section no longer in the order goes.
    loaded->Details().FindSection(1)->Qty = Variant(2950);
    loaded->Details().FindSection(1)->Volume = Variant(4000);
    loaded->Details().FindSection(1)->Density = Variant(0.7375);
    InTx([&] { loaded->SaveLoadingResults(false); });
    auto edited = TFws::Loaded(1000001);
    // Clearing the mass in the object must not reach the database: SaveOrder writes the edited
    // plan of 4100 but leaves the stored loading result, so 2950 is read back below.
    edited->Details().FindSection(1)->Qty = Variant::Null();
    edited->Details().FindSection(1)->RoughMaxQty = 4100;
    // Delete takes a position, not a section identifier: position 1 is section 102. Saving the
    // order then removes its row as well.
    edited->Details().Delete(1);
    InTx([&] { edited->SaveOrder(true); });
    auto again = TFws::Loaded(1000001);
    ASSERT_EQ(again->Details().Count(), 1);
    EXPECT_EQ(again->Details().Section(0)->RoughMaxQty, 4100);
    EXPECT_EQ(rtl::VarToInt(again->Details().Section(0)->Qty), 2950);

    EXPECT_THROW(
        {
            try {
                // The inner handler checks the text and throws on, so that the macro around it can
                // still check the type.
                TFws::Loaded(77);
            } catch (const rtl::Exception& e) {
                EXPECT_STREQ(e.what(), "Не найден наряд №77");
                throw;
            }
        },
        rtl::Exception);
    // Sections are written only inside a transaction.
    try {
        // The same call succeeded inside InTx above. Saving touches the order and its sections,
        // and the check keeps a failure from leaving only part of them written.
        again->SaveOrder(true);
        ADD_FAILURE() << "saved outside a transaction";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "NOT IN TRANSACTION");
    }
    // A volume without a density is no loading result.
    again->Details().Section(0)->Density = Variant::Null();
    again->Details().Section(0)->Volume = Variant(10);
    EXPECT_THROW(again->Details().Section(0)->SaveLoadingResult(), rtl::Exception);
}

TEST_F(DepotTest, ExchangeObjectsTravelInTheTypedText)
{
    TPsdExchangeData data;
    // Objects made directly or by make_unique get this call by hand before use; those made by New
    // are used here without it.
    data.AfterConstruction();
    auto queue = std::make_unique<TFwsQueue>();
    queue->AfterConstruction();
    auto order = Order(5, fsSentToPSD, {{1, 1, 4000}, {101, 2, 2500}});
    order->ExpireDate = Day(2026, 12, 31);
    order->Transporter = Variant(std::string("ООО 'Вектор'"));
    // The queue takes ownership and order is empty from here on, so the fields have to be set
    // beforehand. The release and rewrap turn the pointer into one to the base class that Add
    // accepts.
    queue->Add(std::unique_ptr<rtl::TObject>(order.release()));
    // A queue can mix full orders with bare head records, which carry an ID, a status and a GID
    // but no sections.
    queue->Add(std::unique_ptr<rtl::TObject>(TFwsHeadRec::Make(6, fsQueuedToWithdraw, "{g6}").release()));
    data.Add(std::unique_ptr<rtl::TObject>(queue.release()));
    auto remainders = std::make_unique<TClientFuelRemainders>();
    remainders->AfterConstruction();
    auto r = data::TSimplePersistent::New<TClientFuelRemainder>();
    r->ClientCode = 200;
    r->ProductCode = 1;
    r->RemainderType = rtOnHold;
    r->Remainder = 9000;
    remainders->Add(std::unique_ptr<rtl::TObject>(r.release()));
    data.Add(std::unique_ptr<rtl::TObject>(remainders.release()));

    rtl::TMemoryStream out;
    core::SerializeObject(data, out);
    rtl::TMemoryStream in(out.Data());
    // The reader returns just the base type, so the casts below prove that each object's class
    // travelled with it. The quotes in the transporter's name and the null trailer check that
    // neither is lost in the text.
    std::unique_ptr<rtl::TObject> read = core::DeserializeObject(in);
    auto* back = dynamic_cast<TPsdExchangeData*>(read.get());
    ASSERT_NE(back, nullptr) << out.Data();
    ASSERT_EQ(back->Count(), 2);
    auto* q = dynamic_cast<TFwsQueue*>(back->Items(0));
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->Count(), 2);
    auto* o = dynamic_cast<TFws*>(q->GetItem(0));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->ID(), 5);
    EXPECT_EQ(o->Status(), fsSentToPSD);
    EXPECT_EQ(rtl::VarToStr(o->Transporter), "ООО 'Вектор'");
    EXPECT_EQ(rtl::VarToDateTime(o->ExpireDate), rtl::EncodeDate(2026, 12, 31));
    EXPECT_TRUE(o->TrailerID.IsNull());
    ASSERT_EQ(o->Details().Count(), 2);
    EXPECT_EQ(o->Details().Section(1)->SectionID, 101);
    EXPECT_EQ(o->Details().Section(1)->RoughMaxQty, 2500);
    auto* head = dynamic_cast<TFwsHeadRec*>(q->GetItem(1));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GID(), "{g6}");
    EXPECT_EQ(head->Status(), fsQueuedToWithdraw);
    auto* rs = dynamic_cast<TClientFuelRemainders*>(back->Items(1));
    ASSERT_NE(rs, nullptr);
    ASSERT_EQ(rs->Count(), 1);
    EXPECT_EQ(static_cast<TClientFuelRemainder*>(rs->Items(0))->Remainder, 9000);
}

// The allocation follows the order's kind; closing after loading releases
// it and writes the loaded mass off the same rows.
TEST_F(DepotTest, StatusMachineAllocatesReleasesAndWritesOff)
{
    // The remainder types name the rows an order draws on. A plain sale takes the provider's
    // rtOnHold and the client's rtPaid; fuel from storage takes the provider's rtAnothers and the
    // client's rtOnHold. Where provider and client are the same, there is a single row.
    struct Case {
        const char* name;
        std::int32_t provider, client;
        bool fromHold, transfer;
        std::uint8_t providerType, clientType;
    } const cases[] = {
        {"sale", 100, 200, false, false, rtOnHold, rtPaid},
        {"from storage", 100, 200, true, false, rtAnothers, rtOnHold},
        {"provider is the client", 100, 100, true, false, rtOnHold, rtOnHold},
        {"transfer", 100, 200, true, true, rtAnothers, rtOnHold},
    };
    std::int32_t id = 1000100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM ClientFuelRemainders");
        SetRemainder(c.provider, 1, c.providerType, 10000);
        // With one party a second call would address the same row. That row must then be allocated
        // once, 5000 and not 10000.
        if (c.provider != c.client) SetRemainder(c.client, 1, c.clientType, 6000);
        // The plan is 4000 + 1000 = 5000, the mass that submitting allocates on each row.
        auto order = Order(++id, fsDraft, {{1, 1, 4000}, {2, 1, 1000}}, c.provider, c.client);
        order->FromHold = c.fromHold;
        if (c.transfer) order->TransferredFromCode = Variant(300);
        InTx([&] { order->Submit(); });
        EXPECT_EQ(order->Status(), fsSentToPSD);
        EXPECT_EQ(StoredStatus(id), fsSentToPSD);
        EXPECT_EQ(Remainder(c.provider, 1, c.providerType), std::make_pair(10000, 5000));
        if (c.provider != c.client) {
            EXPECT_EQ(Remainder(c.client, 1, c.clientType), std::make_pair(6000, 5000));
        }

        // Loading starts (both active: no new allocation), then the close.
        InTx([&] { order->ChangeStatus(fsFilling, false); });
        EXPECT_EQ(Remainder(c.provider, 1, c.providerType), std::make_pair(10000, 5000));
        // Only the first section is loaded. The close releases the whole plan of 5000 but writes
        // off the 3980 actually loaded: 10000 becomes 6020 and the client's 6000 becomes 2020.
        order->Details().Section(0)->Qty = Variant(3980);
        InTx([&] { order->RemoveFromQueue(); });
        EXPECT_EQ(StoredStatus(id), fsComplete);
        // A transfer releases its allocation like the others, but its close leaves both remainders
        // as they were.
        const int left = c.transfer ? 10000 : 10000 - 3980;
        EXPECT_EQ(Remainder(c.provider, 1, c.providerType), std::make_pair(left, 0));
        if (c.provider != c.client)
            EXPECT_EQ(Remainder(c.client, 1, c.clientType), std::make_pair(c.transfer ? 6000 : 6000 - 3980, 0));
        else
            EXPECT_EQ(Remainder(c.client, 1, rtPaid), std::make_pair(-1, -1)) << "no client row of its own";
    }
}

TEST_F(DepotTest, LeavingTheQueueByStatus)
{
    // The status an order leaves from decides where it goes. One still queued for sending falls
    // back to a draft and frees its fuel; one already sent waits for withdrawal and keeps its 700
    // allocated; one being filled is completed. A draft or a completed order is refused.
    struct Case {
        std::uint8_t from;
        int to;           // -1: refused
        int allocatedAfter;
    } const cases[] = {
        {fsQueuedToSend, fsDraft, 0},
        {fsSentToPSD, fsQueuedToWithdraw, 700},
        {fsFilling, fsComplete, 0},
        {fsComplete, -1, 0},
        {fsDraft, -1, 0},
    };
    std::int32_t id = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(FwsStatusCaption(c.from));
        // Store writes the order without allocating anything, so the rows are seeded with the 700
        // that an active order would already hold. Without it there would be nothing to release.
        SetRemainder(100, 1, rtOnHold, 5000, IsActiveFwsStatus(c.from) ? 700 : 0);
        SetRemainder(200, 1, rtPaid, 5000, IsActiveFwsStatus(c.from) ? 700 : 0);
        auto order = Order(++id, c.from, {{1, 1, 700}});
        Store(*order);
        if (c.to < 0) {
            try {
                InTx([&] { order->RemoveFromQueue(); });
                ADD_FAILURE() << "left the queue";
            } catch (const rtl::Exception& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Неправильный статус наряд для удаления из очереди (" + FwsStatusCaption(c.from) + ")");
            }
            // A refusal leaves the stored status untouched.
            EXPECT_EQ(StoredStatus(id), c.from);
            continue;
        }
        InTx([&] { order->RemoveFromQueue(); });
        EXPECT_EQ(StoredStatus(id), c.to);
        EXPECT_EQ(Remainder(100, 1, rtOnHold).second, c.allocatedAfter);
    }
}

TEST_F(DepotTest, StatusWriteRefusesARowChangedMeanwhile)
{
    auto order = Order(3001, fsSentToPSD, {{1, 1, 500}});
    Store(*order);
    // The row is changed behind the object's back, which still believes in fsSentToPSD.
    // WriteStatus goes through only if the stored status is the one the object holds, so it
    // throws, and both the object and the row keep their values.
    Exec("UPDATE FuelWholesales SET Status = 10 WHERE ID = 3001");
    try {
        InTx([&] { order->WriteStatus(fsFilling); });
        ADD_FAILURE() << "written over another's change";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Не удалось изменить статус накладной в наряде");
    }
    EXPECT_EQ(order->Status(), fsSentToPSD);
    EXPECT_EQ(StoredStatus(3001), fsRejected);
}

// The pre-loading check; the plan is 800 kg of product 1 (АИ-95).
TEST_F(DepotTest, CheckRemaindersReportsWhatIsShort)
{
    // What is available is the remainder less the allocated part, plus the order's own plan if it
    // is active, and at least 0. An active order with 800 of 800 allocated thus has 800 - 800 +
    // 800 = 800, a draft has 0. For the client a valid credit limit is added, 100 + 200 = 300,
    // which leaves 500 short of 800; an order from storage gets no credit.
    struct Case {
        const char* name;
        std::uint8_t status;
        bool fromHold;
        int clientRemainder, clientAllocated;
        int providerRemainder, providerAllocated;
        int limit;  // 0: none
        bool limitExpired;
        std::vector<std::string> lines;
    } const cases[] = {
        {"enough", fsDraft, false, 1000, 0, 5000, 0, 0, false, {}},
        {"client short",
         fsDraft,
         false,
         500,
         0,
         5000,
         0,
         0,
         false,
         {"Превышение остатка нефтепродукта у клиента", "       Нефтепродукт: АИ-95", "       Запланировано: 800",
          "       Доступно: 500", "       Не хватает: 300"}},
        {"an active order counts its own allocation", fsSentToPSD, false, 800, 800, 800, 800, 0, false, {}},
        {"a draft does not", fsDraft, false, 800, 800, 5000, 0, 0, false,
         {"Превышение остатка нефтепродукта у клиента", "       Нефтепродукт: АИ-95", "       Запланировано: 800",
          "       Доступно: 0", "       Не хватает: 800"}},
        {"negative available is 0", fsDraft, false, 100, 500, 5000, 0, 0, false,
         {"Превышение остатка нефтепродукта у клиента", "       Нефтепродукт: АИ-95", "       Запланировано: 800",
          "       Доступно: 0", "       Не хватает: 800"}},
        {"credit covers", fsDraft, false, 500, 0, 5000, 0, 400, false, {}},
        {"credit short", fsDraft, false, 100, 0, 5000, 0, 200, false,
         {"Превышение остатка нефтепродукта у клиента", "       Нефтепродукт: АИ-95", "       Запланировано: 800",
          "       Доступно (включая кредит): 300", "       Не хватает: 500"}},
        {"expired credit", fsDraft, false, 500, 0, 5000, 0, 400, true,
         {"Превышение остатка нефтепродукта у клиента", "       Нефтепродукт: АИ-95", "       Запланировано: 800",
          "       Доступно: 500", "       Не хватает: 300"}},
        {"no credit from storage", fsDraft, true, 500, 0, 5000, 0, 400, false,
         {"Превышение остатка нефтепродукта у клиента", "       Нефтепродукт: АИ-95", "       Запланировано: 800",
          "       Доступно: 500", "       Не хватает: 300"}},
        {"depot short", fsDraft, false, 1000, 0, 900, 300, 0, false,
         {"Превышение остатка нефтепродукта на нефтебазе", "       Нефтепродукт: АИ-95", "       Запланировано: 800",
          "       Доступно: 600", "       Не хватает: 200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses the same clients and product, so rows left by the one before would
        // distort the sums, a credit limit above all.
        Exec("DELETE FROM ClientFuelRemainders");
        Exec("DELETE FROM ClientFuelLimits");
        // Both sections hold product 1 and are checked as one plan of 500 + 300 = 800, so a
        // shortage is reported once per product and not per section.
        auto order = Order(4000, c.status, {{1, 1, 500}, {2, 1, 300}});
        // Has to be set before the remainder types are asked for below, as they depend on it;
        // otherwise the rows would be seeded under types the check does not read.
        order->FromHold = c.fromHold;
        SetRemainder(200, 1, order->ClientRemainderType(), c.clientRemainder, c.clientAllocated);
        SetRemainder(100, 1, order->ProviderRemainderType(), c.providerRemainder, c.providerAllocated);
        // A limit dated the 19th, the day of Now(), still counts; one dated the 18th has expired.
        if (c.limit > 0)
            Exec("INSERT INTO ClientFuelLimits (ClientCode, ProductCode, Qty, ExpirationDate) VALUES (200, 1, " +
                 std::to_string(c.limit) + ", '" + (c.limitExpired ? "2026-12-18" : "2026-12-19") + "')");
        std::vector<std::string> lines;
        // The result is true exactly when no line was added.
        EXPECT_EQ(order->CheckRemainders(lines, Now()), c.lines.empty());
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(DepotTest, CheckRemaindersReadsTheOrderAndTruckDates)
{
    // With 5000 on both sides against a plan of 800, quantities cannot cause a line, which leaves
    // the dates as the only source.
    SetRemainder(200, 1, rtPaid, 5000);
    SetRemainder(100, 1, rtOnHold, 5000);
    // Truck 12 has a certificate date in the past and no licence date. The last case uses it as
    // truck and as trailer: both report the expired date, but the missing licence is reported for
    // the truck alone.
    Exec("INSERT INTO TankTrucks (Code, CarNumber, CbrCertExpireDate) VALUES (12, 'Б1', '2026-12-01')");
    struct Case {
        const char* name;
        rtl::Variant expire;
        std::int32_t truck;
        rtl::Variant trailer;
        std::vector<std::string> lines;
    } const cases[] = {
        {"expires today", Day(2026, 12, 19), 10, Variant(11), {}},
        {"expired yesterday", Day(2026, 12, 18), 10, Variant::Null(), {"Срок действия наряда закончен"}},
        {"truck without licence, trailer out of date",
         Variant::Null(),
         12,
         Variant(12),
         {"Срок действия тарировки бензовоза закончен", "Срок действия тарировки прицепа закончен",
          "Не укзан срок действия лицензии бензовоза"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto order = Order(4100, fsDraft, {{1, 1, 800}});
        order->ExpireDate = c.expire;
        order->TruckID = c.truck;
        order->TrailerID = c.trailer;
        std::vector<std::string> lines;
        EXPECT_EQ(order->CheckRemainders(lines, Now()), c.lines.empty());
        EXPECT_EQ(lines, c.lines);
    }
}

// Builds a supply in memory, from pairs of product and quantity, and stores nothing until Save is
// called. Its lines get source numbers from 1 upwards in the order given. A firm of -1 stands for
// no firm.
std::unique_ptr<TFuelSupply> Supply(std::int32_t id, std::int32_t firm, std::int32_t client,
                                    std::initializer_list<std::pair<int, int>> lines)
{
    auto s = data::TSimplePersistent::New<TFuelSupply>();
    s->SetID(id);
    s->GID = "{s" + std::to_string(id) + "}";
    s->SupplyType = 1;
    s->FirmCode = firm;
    s->ClientCode = client;
    int source = 0;
    for (const auto& [product, qty] : lines) {
        auto d = data::TSimplePersistent::New<TFuelSupplyDetail>();
        d->SourceInfoCode = ++source;
        d->ProductCode = product;
        d->Qty = qty;
        s->Details().AddItem(std::move(d));
    }
    return s;
}

TEST_F(DepotTest, SuppliesMoveTheRemaindersOfFirmAndOwner)
{
    // A supply of the firm's client: the firm holds it for another, the
    // client has it on hold.
    auto s = Supply(7, 100, 200, {{1, 30000}, {2, 20000}});
    InTx([&] { s->Save(); });
    EXPECT_EQ(Remainder(100, 1, rtAnothers), std::make_pair(30000, 0));
    EXPECT_EQ(Remainder(200, 1, rtOnHold), std::make_pair(30000, 0));
    EXPECT_EQ(Remainder(200, 2, rtOnHold), std::make_pair(20000, 0));

    // Dropping a product and changing the other's quantity: each reversed once.
    s->Details().Delete(1);
    // The save has to take off the 30000 booked before and not the 31000 now in the object: 30000
    // - 30000 + 31000 = 31000. Without the reversal the row would show 61000.
    static_cast<TFuelSupplyDetail*>(s->Details().Item(0))->Qty = 31000;
    InTx([&] { s->Save(); });
    EXPECT_EQ(Remainder(100, 1, rtAnothers), std::make_pair(31000, 0));
    EXPECT_EQ(Remainder(200, 1, rtOnHold), std::make_pair(31000, 0));
    EXPECT_EQ(Remainder(200, 2, rtOnHold), std::make_pair(-1, -1)) << "the emptied row goes";
    EXPECT_EQ(Text("SELECT count(*) FROM FuelSupplyDetails WHERE SupplyID = 7"), "1");

    // A new owner: everything off the old keys, onto the new ones.
    s->ClientCode = 300;
    // The object already names client 300, so the reversal must go by the client of the previous
    // save. The firm's row is taken down and put up by the same 31000 and ends unchanged.
    InTx([&] { s->Save(); });
    EXPECT_EQ(Remainder(200, 1, rtOnHold), std::make_pair(-1, -1));
    EXPECT_EQ(Remainder(300, 1, rtOnHold), std::make_pair(31000, 0));
    EXPECT_EQ(Remainder(100, 1, rtAnothers), std::make_pair(31000, 0));

    // The firm's own fuel, and fuel of no firm.
    auto own = Supply(8, 100, 100, {{2, 5000}});
    // Without a firm the fuel goes to the client as rtPaid and no firm's row is touched. When the
    // firm is also the client, a single rtOnHold row is written.
    auto bought = Supply(9, -1, 400, {{2, 7000}});
    InTx([&] {
        own->Save();
        bought->Save();
    });
    EXPECT_EQ(Remainder(100, 2, rtOnHold), std::make_pair(5000, 0));
    EXPECT_EQ(Remainder(400, 2, rtPaid), std::make_pair(7000, 0));

    auto loaded = data::TSimplePersistent::New<TFuelSupply>();
    // Deleting works from a freshly loaded supply too, and reverses the quantities on both the
    // firm's and the client's side before the rows are gone.
    loaded->Load(7);
    InTx([&] { loaded->Delete(); });
    EXPECT_EQ(Remainder(300, 1, rtOnHold), std::make_pair(-1, -1));
    EXPECT_EQ(Remainder(100, 1, rtAnothers), std::make_pair(-1, -1));
    EXPECT_EQ(Text("SELECT count(*) FROM FuelSupplies WHERE ID = 7"), "0");
    EXPECT_EQ(Text("SELECT count(*) FROM FuelSupplyDetails WHERE SupplyID = 7"), "0");

    // The remainders move only inside a transaction.
    auto outside = Supply(10, 100, 200, {{1, 1}});
    EXPECT_THROW(outside->Save(), rtl::Exception);
}

TEST_F(DepotTest, LoadingPointsAreFoundWhateverTheCaseOrAddedInTheStationsBlock)
{
    Exec("INSERT INTO LoadingPoints (ID, ClientCode, NameAndAddress, IsRrStation) VALUES (5000001, 200, "
         "'Нефтебаза Северная, ул. Заводская 1', 0)");
    Exec("INSERT INTO LoadingPoints (ID, ClientCode, NameAndAddress, IsRrStation) VALUES (7000009, 300, 'Чужой', 0)");
    // Spaces at both ends and letter case are ignored in the comparison, for Cyrillic as well. A
    // match returns the existing row and adds none.
    TLoadingPointFound f = FindOrAddLoadingPoint("  нефтебаза СЕВЕРНАЯ, ул. заводская 1 ", 200, false, false, 5, {});
    EXPECT_EQ(f.id, 5000001);
    EXPECT_TRUE(f.existed);

    f = FindOrAddLoadingPoint("Станция О'Брайен", 200, true, true, 5, {});
    // Each station numbers its points from its own number times a million. Station 5 already has
    // 5000001 and so gets 5000002; the 7000009 of another block must not push the number up.
    EXPECT_EQ(f.id, 5000002);
    EXPECT_FALSE(f.existed);
    // The apostrophe has to come back unchanged, so the name must be quoted properly on its way
    // into the statement.
    EXPECT_EQ(Text("SELECT NameAndAddress FROM LoadingPoints WHERE ID = 5000002"), "Станция О'Брайен");
    EXPECT_EQ(Text("SELECT IsRrStation FROM LoadingPoints WHERE ID = 5000002"), "1");
    EXPECT_EQ(Text("SELECT ModifiedLocally FROM LoadingPoints WHERE ID = 5000002"), "1");
    // A new row gets its own GID in braces: 36 characters and the two braces make 38.
    EXPECT_EQ(Text("SELECT length(GID) FROM LoadingPoints WHERE ID = 5000002"), "38");

    // A station whose block is empty starts it; the user is asked.
    std::string caption, prompt;
    // An empty name makes the function ask through the callback, which puts the answer in its last
    // argument and returns true to confirm.
    f = FindOrAddLoadingPoint("", 200, true, false, 6, [&](const std::string& c, const std::string& p, std::string& a) {
        caption = c;
        prompt = p;
        a = " Склад ";
        return true;
    });
    EXPECT_EQ(f.id, 6000001);
    EXPECT_EQ(caption, "Добавление пункта разгрузки");
    EXPECT_EQ(prompt, "Пункт разгрузки");
    f = FindOrAddLoadingPoint("", 200, false, true, 6, [&](const std::string& c, const std::string&, std::string&) {
        caption = c;
        return false;
    });
    // A callback that returns false cancels the whole search, so nothing is added.
    EXPECT_TRUE(f.cancelled);
    EXPECT_EQ(caption, "Добавление станции отправления");
    f = FindOrAddLoadingPoint("", 200, false, false, 6, [](const std::string&, const std::string&, std::string& a) {
        a = "   ";
        return true;
    });
    // A confirmed but blank answer is not a cancellation: it gives -1 with cancelled unset, so a
    // caller has to look at the number as well as the flag.
    EXPECT_EQ(f.id, -1);
    EXPECT_FALSE(f.cancelled);
}

}  // namespace
}  // namespace depot
