// The order editor over a stored station: the defaults of a new order, the
// sections that follow the truck and trailer, the summary with what the
// client and the depot have, the checks in their order, the save of a
// submitted order and of a transfer, and a stored order shown read-only.
#include "station/depot/fws_editor.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "station/depot/tests/depot_fixture.h"

namespace depot {
namespace {

using rtl::Variant;
using testing::DepotTest;

// Stores one station around which all the editor's tests turn: client 100 is the depot's own firm,
// 200 the usual buyer and 300 another owner. Rows added here can change the defaults, since
// several of them are taken because there is just one candidate.
class FwsEditorTest : public DepotTest {
protected:
    void SetUp() override
    {
        DepotTest::SetUp();
        // Masses below follow from this density, so 3000 of volume plans 2250. Product 3 is left
        // without one to be refused.
        Exec("UPDATE Products SET AvgDensity = 0.75 WHERE ProductCode = 1");
        Exec("INSERT INTO Products (ProductCode, ProductName) VALUES (3, 'Без плотности')");
        // FirstOpID must match the operator stored next; a new order takes its accounting operator
        // and the operator's label from this pair.
        Exec("INSERT INTO Relay (RelayID, WSID, FirstOpID) VALUES (1, 0, 5)");
        Exec("INSERT INTO Operators (OperatorID, OperatorName) VALUES (5, 'Иванов')");
        Exec("INSERT INTO Clients (ClientCode, ClientName, IsOurFirm) VALUES (100, 'Нефтебаза', TRUE)");
        Exec("INSERT INTO Clients (ClientCode, ClientName) VALUES (200, 'Покупатель')");
        Exec("INSERT INTO Clients (ClientCode, ClientName) VALUES (300, 'Прежний владелец')");
        Exec("INSERT INTO FuelDrivers (Code, Name) VALUES (5, 'Петров')");
        // Of the provider's two points this is the only one that is not a railway station, so it
        // becomes the default loading point. A second road point for client 100 would leave no
        // single choice.
        Exec("INSERT INTO LoadingPoints (ID, ClientCode, NameAndAddress, IsRrStation) VALUES (1000001, 100, 'Налив', 0)");
        Exec("INSERT INTO LoadingPoints (ID, ClientCode, NameAndAddress, IsRrStation) VALUES (1000002, 100, 'Ж/д', 1)");
        // The only point of client 200, which makes it the default for unloading once that client
        // is chosen.
        Exec("INSERT INTO LoadingPoints (ID, ClientCode, NameAndAddress, IsRrStation) VALUES (1000003, 200, 'Склад', 0)");
        // Truck 10: three sections, the third without a volume; trailer 11: two.
        Exec("UPDATE TankTrucks SET SectionCount = 3, Section1Vol = 3000, Section2Vol = 2000 WHERE Code = 10");
        Exec("UPDATE TankTrucks SET SectionCount = 2, Section1Vol = 4000, Section2Vol = 5000 WHERE Code = 11");
        // With a single section, this truck lets a test shrink the section list by changing
        // trucks.
        Exec("INSERT INTO TankTrucks (Code, CarNumber, SectionCount, Section1Vol, IsTrailer, CbrCertExpireDate, "
             "LicenseExpireDate) VALUES (12, 'В777ОР', 1, 3000, FALSE, '2027-06-01', '2027-06-01')");
        SetRemainder(100, 1, rtOnHold, 20000);
        SetRemainder(200, 1, rtPaid, 10000);
        // Built last, so anything it reads while being constructed finds the rows above.
        editor = std::make_unique<TFwsEditor>(*connection, 1);
    }
    // A sale with driver 5, truck 10 and section 1 of product 1.
    void FillSale()
    {
        editor->Create(false, false, Now());
        editor->Order().ClientCode = 200;
        // ClientCode is a plain field, so assigning it updates nothing else. This call brings the
        // unloading point and the summary in line with the new client.
        editor->ClientChanged();
        editor->Order().FuelDriverID = 5;
        editor->SetTruck(10);
        // Rows are counted from 0 and products by code: row 0 is section 1. Its volume of 3000 at
        // 0.75 plans a mass of 2250.
        editor->SetSectionProduct(0, 1);
        editor->PostSection(0);
    }
    // Every question is answered yes, so warnings do not stop the save and only an exception gives
    // a text other than "<saved>".
    std::string SaveError()
    {
        try {
            editor->Save([](const std::string&) { return true; });
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<saved>";
    }
    std::unique_ptr<TFwsEditor> editor;
};

TEST_F(FwsEditorTest, ANewOrderTakesItsDefaults)
{
    // The first flag asks for an order from storage and the second for a transfer: (true, false)
    // ships from storage, (true, true) transfers, and (false, false) sells.
    editor->Create(true, false, Now());
    const TFws& o = editor->Order();
    EXPECT_EQ(o.Status(), fsDraft);
    EXPECT_FALSE(o.GID().empty());
    EXPECT_TRUE(o.FromHold);
    EXPECT_EQ(o.ProviderCode, 100) << "the first own firm";
    EXPECT_EQ(o.AccountingOperatorID, 5) << "the shift's first operator";
    EXPECT_EQ(o.TradeObj, 1);
    EXPECT_EQ(rtl::VarToInt(o.LoadingPointID), 1000001) << "the only road point of the provider";
    // An order still to be loaded has no completion time; the transfer below gets Now() at once.
    EXPECT_TRUE(o.CompletedAt.IsNull());
    EXPECT_EQ(editor->OperatorLabel(), "Оператор по учету: Иванов");
    EXPECT_EQ(editor->BuyerLabel(), "Владелец");
    EXPECT_EQ(editor->Title(), "Создание наряда на отгрузку с хранения");
    EXPECT_TRUE(editor->ShowRemainders());
    EXPECT_FALSE(editor->ShowFacts());
    EXPECT_EQ(editor->Trucks().size(), 2u) << "a truck without the trailer flag is a truck";
    ASSERT_EQ(editor->Trailers().size(), 1u);
    EXPECT_EQ(editor->CloseQuestion(), "") << "nothing typed yet";

    TFwsEditor transfer(*connection, 1);
    transfer.Create(true, true, Now());
    EXPECT_EQ(transfer.Title(), "Создание наряда на перекладку");
    EXPECT_EQ(rtl::VarToDateTime(transfer.Order().CompletedAt).Value(), Now().Value());
    // A transfer shows the fields for actual figures in place of the plan and the remainders.
    EXPECT_FALSE(transfer.ShowRemainders());
    EXPECT_TRUE(transfer.ShowFacts());
    EXPECT_FALSE(transfer.ShowPlan());
    TFwsEditor sale(*connection, 1);
    sale.Create(false, false, Now());
    EXPECT_EQ(sale.Title(), "Создание наряда на реализацию");
    EXPECT_EQ(sale.BuyerLabel(), "Покупатель");
}

TEST_F(FwsEditorTest, SectionsFollowTheTruckAndTrailerKeepingThePlanOfThoseThatRemain)
{
    editor->Create(true, false, Now());
    EXPECT_THROW(editor->CheckCanAddSection(), TFwsEditError) << "Сначала нужно выбрать бензовоз";
    editor->SetTruck(10);
    editor->SetTrailer(11);
    // Three rows of the truck come first and two of the trailer after them, so rows 3 and 4 belong
    // to the trailer.
    ASSERT_EQ(editor->Sections().size(), 5u);
    // These references are read before the truck changes; SetTruck may rebuild the rows they point
    // into.
    const TFwsEditSection& third = editor->Sections()[2];
    EXPECT_FALSE(third.SectionVolume.has_value()) << "no volume given for it";
    const TFwsEditSection& second = editor->Sections()[4];
    // A trailer's section id is its number plus 100, which keeps it apart from the truck's section
    // 2.
    EXPECT_EQ(second.SectionID, 102);
    EXPECT_EQ(second.SectionName, "№ 2 (ПРИЦЕП)");
    EXPECT_EQ(second.MaxVolume, 5000);
    editor->SetSectionProduct(0, 1);
    editor->SetSectionProduct(4, 1);
    // Typing a volume replaces the section's full 3000 and recomputes the mass: 2800 at 0.75 gives
    // 2100.
    editor->SetSectionMaxVolume(0, 2800);
    EXPECT_EQ(editor->Sections()[0].RoughMaxQty, CalcMass(2800, 0.75));
    ASSERT_EQ(editor->Summary().size(), 1u);
    // The summary has one row for each product, here 2800 from the truck and 5000 from the
    // trailer. Its density comes from the totals, 5850 / 7800 = 0.75.
    EXPECT_EQ(editor->Summary()[0].MaxVolume, 7800);
    EXPECT_EQ(editor->Summary()[0].RoughMaxQty, CalcMass(2800, 0.75) + CalcMass(5000, 0.75));
    EXPECT_NEAR(*editor->Summary()[0].AvgDensity, 0.75, 0.0001);

    // Truck 12 has one section: section 1 keeps its product and plan; the
    // trailer's stay, and without the trailer they go.
    editor->SetTruck(12);
    // One row of the new truck and two of the trailer. The trailer's section 2 moves from row 4 to
    // row 2 and takes its product along, so the plan is tied to the section and not to the row.
    ASSERT_EQ(editor->Sections().size(), 3u);
    EXPECT_EQ(editor->Sections()[0].ProductCode, 1);
    // The typed 2800 survives, although section 1 of truck 12 holds 3000.
    EXPECT_EQ(editor->Sections()[0].MaxVolume, 2800);
    EXPECT_EQ(editor->Sections()[2].ProductCode, 1);
    editor->SetTrailer(std::nullopt);
    ASSERT_EQ(editor->Sections().size(), 1u);
    EXPECT_EQ(editor->Summary()[0].MaxVolume, 2800);
    EXPECT_EQ(editor->CloseQuestion(), "Наряд не сохранен. Отменить создание наряда?");
}

TEST_F(FwsEditorTest, ASectionNeedsAProductWithAnAverageDensityAndTakesItsVolume)
{
    editor->Create(true, false, Now());
    editor->SetTruck(10);
    // The volume is cleared so that PostSection has to supply it.
    editor->SetSectionMaxVolume(1, std::nullopt);
    editor->SetSectionProduct(1, 3);
    try {
        editor->PostSection(1);
        ADD_FAILURE() << "no average density";
    } catch (const TFwsEditError& e) {
        EXPECT_STREQ(e.what(), "Для нефтепродукта не задана средняя плотность");
        // The error carries the row that was refused, counted from 0.
        EXPECT_EQ(e.Row(), 1);
    }
    // The refused row stays open to change: a product with a density makes the same row
    // acceptable.
    editor->SetSectionProduct(1, 1);
    editor->PostSection(1);
    // Section 2 of truck 10 holds 2000, and 2000 at 0.75 gives the mass of 1500.
    EXPECT_EQ(editor->Sections()[1].MaxVolume, 2000) << "the section's volume";
    EXPECT_EQ(editor->Sections()[1].RoughMaxQty, 1500);
}

TEST_F(FwsEditorTest, TheSummaryShowsWhatTheClientAndTheDepotHave)
{
    // A limit of the client counts even for an order from storage.
    SetRemainder(200, 1, rtOnHold, 1000, 200);
    SetRemainder(100, 1, rtAnothers, 7000, 1000);
    Exec("INSERT INTO ClientFuelLimits (GID, ClientCode, ProductCode, Qty) VALUES ('g', 200, 1, 500)");
    // For an order from storage the client's fuel on hold counts; the 10000 paid in SetUp does not
    // enter the figure below.
    editor->Create(true, false, Now());
    editor->Order().ClientCode = 200;
    editor->ClientChanged();
    editor->SetTruck(10);
    editor->SetSectionProduct(0, 1);
    ASSERT_EQ(editor->Summary().size(), 1u);
    const TFwsSummaryRow& row = editor->Summary()[0];
    // The remainder less what is already allocated, plus the limit: 1300.
    EXPECT_EQ(row.ClientRemainder, 1000 - 200 + 500);
    EXPECT_EQ(row.OurRemainder, 6000) << "the depot's fuel held for others";
    EXPECT_EQ(row.RoughMaxQty, 2250);
    // The order wants 2250 and the client has 1300, so the row is short on the client's side even
    // though the depot's 6000 would cover it.
    EXPECT_TRUE(row.shortOfRemainder && row.clientShort);
    EXPECT_EQ(rtl::VarToInt(editor->Order().UnloadingPointID), 1000003) << "the client's only point";

    editor->Order().ClientCode = 300;
    editor->ClientChanged();
    EXPECT_TRUE(editor->Order().UnloadingPointID.IsNull()) << "not a point of the new client";
    // With no row stored the remainder is absent, not 0.
    EXPECT_FALSE(editor->Summary()[0].ClientRemainder.has_value()) << "nothing held for it";
}

TEST_F(FwsEditorTest, TheChecksBeforeTheOrderIsKeptInTheirOrder)
{
    struct Case {
        const char* name;
        bool transfer;
        // Runs on an order that is otherwise filled in, so that the thing it takes away is what
        // the check meets first.
        std::function<void(TFws&)> spoil;
        const char* message;
    };
    // The first case spoils nothing, because a new transfer starts without a previous owner. The
    // case of the same owner names 200, the client each order is given in the loop.
    const Case cases[] = {
        {"no previous owner", true, [](TFws&) {}, "Не задана организация, от которой поступило топливо"},
        {"no accounting operator", false, [](TFws& o) { o.AccountingOperatorID = 0; }, "Не задан оператор по учету"},
        {"no station", false, [](TFws& o) { o.TradeObj = 0; }, "Не задан пункт налива"},
        {"no provider", false, [](TFws& o) { o.ProviderCode = 0; }, "Не задан поставщик"},
        {"no buyer", false, [](TFws& o) { o.ClientCode = 0; }, "Не задан покупатель"},
        {"the same owner", true, [](TFws& o) { o.TransferredFromCode = Variant(200); },
         "Старый и новый владелец топлива должны различаться"},
        {"no driver", false, [](TFws& o) { o.FuelDriverID = 0; }, "Не задан водитель бензовоза"},
        {"no truck", false, [](TFws& o) { o.TruckID = 0; }, "Не задан бензовоз"},
        {"no date of a transfer", true,
         [](TFws& o) {
             // The previous owner has to be filled in here, or its absence would be reported
             // before the missing date.
             o.TransferredFromCode = Variant(300);
             o.CompletedAt = Variant::Null();
         },
         "Не заданы дата и время"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Create starts a fresh order in the same editor, so what one case spoiled does not reach
        // the next. Transfers are made from storage, the other cases as sales.
        editor->Create(!c.transfer ? false : true, c.transfer, Now());
        editor->Order().ClientCode = 200;
        editor->Order().FuelDriverID = 5;
        editor->SetTruck(10);
        editor->SetSectionProduct(0, 1);
        c.spoil(editor->Order());
        try {
            editor->PostOrder();
            ADD_FAILURE() << "accepted";
        } catch (const TFwsEditError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    editor->Create(true, false, Now());
    editor->Order().ClientCode = 200;
    editor->Order().FuelDriverID = 5;
    editor->SetTruck(10);
    EXPECT_THROW(editor->PostOrder(), TFwsEditError) << "Не задан нефтепродукт для отгрузки";
    // Now both the client and the product are missing, and the client is reported first. An order
    // from storage calls it the owner, where a sale speaks of a buyer.
    editor->Order().ClientCode = 0;
    try {
        editor->PostOrder();
    } catch (const TFwsEditError& e) {
        EXPECT_STREQ(e.what(), "Не задан владелец");
    }
}

TEST_F(FwsEditorTest, ASubmittedSaleAllocatesTheRemaindersAndTakesTheFreeTextCarrier)
{
    FillSale();
    const auto ask = [](const std::string& caption, const std::string& prompt, std::string& answer) {
        EXPECT_EQ(caption, "Перевозчик");
        EXPECT_EQ(prompt, "Наименование перевозчика");
        // The spaces around the name are there to be trimmed; the list and the stored Transporter
        // hold "ООО Вектор".
        answer = "  ООО Вектор ";
        return true;
    };
    ASSERT_TRUE(editor->AddFreeCarrier(ask));
    EXPECT_EQ(editor->Carriers().front().name, "ООО Вектор");
    std::vector<std::string> asked;
    ASSERT_TRUE(editor->Save([&](const std::string& q) {
        asked.push_back(q);
        return true;
    }));
    // The message is evaluated only when the check fails, and then asked has an element, so
    // front() is not called on an empty vector.
    EXPECT_TRUE(asked.empty()) << asked.front();
    const std::int32_t id = editor->SavedID();
    EXPECT_EQ(id, 1000000) << "the first of the station's block";
    EXPECT_EQ(StoredStatus(id), fsSentToPSD);
    // Submitting reserves the planned 2250 in Allocated and leaves the remainder itself at 10000.
    EXPECT_EQ(Remainder(200, 1, rtPaid), std::make_pair(10000, 2250));
    EXPECT_EQ(Text("SELECT Transporter FROM FuelWholesales"), "ООО Вектор");
    // The test typed neither receiver nor sender: they are stored as the client, 200, and the
    // provider, 100.
    EXPECT_EQ(Text("SELECT CargoReceiverCode FROM FuelWholesales"), "200");
    EXPECT_EQ(Text("SELECT CargoSenderCode FROM FuelWholesales"), "100");
    EXPECT_EQ(Text("SELECT count(*) FROM FuelWholesaleDetails"), "1") << "sections without a product stay out";
    EXPECT_EQ(editor->CloseQuestion(), "");

    // Shown again: read-only, the free-text carrier in its list.
    TFwsEditor view(*connection, 1);
    view.View(id, Now());
    EXPECT_TRUE(view.ReadOnly());
    EXPECT_EQ(view.Title(), "Просмотр наряда на реализацию №1000000");
    // A carrier typed as free text has code 0 and is known by its name alone, so a shown order
    // puts it into the list again from the stored text.
    EXPECT_EQ(rtl::VarToInt(view.Order().TransporterCode), 0);
    ASSERT_FALSE(view.Carriers().empty());
    EXPECT_EQ(view.Carriers().front().code, 0);
    EXPECT_EQ(view.Carriers().front().name, "ООО Вектор");
    // A shown order lists the sections that were stored, not the three that truck 10 has.
    ASSERT_EQ(view.Sections().size(), 1u);
    EXPECT_EQ(view.Sections()[0].RoughMaxQty, 2250);
    EXPECT_FALSE(view.ShowRemainders()) << "not a draft";
    // In a shown order the setter does nothing and throws nothing.
    view.SetTruck(12);
    EXPECT_EQ(view.Order().TruckID, 10) << "nothing changes in a shown order";
    EXPECT_THROW(TFwsEditor(*connection, 1).View(42, Now()), rtl::Exception) << "Не найден наряд №42";
}

TEST_F(FwsEditorTest, ARefusedSaveWritesNothing)
{
    FillSale();
    // 100 is the depot's own firm. The field is set without ClientChanged, and the save still
    // reads the new value.
    editor->Order().ClientCode = 100;
    EXPECT_EQ(SaveError(), "Нельзя создавать наряд на реализацию собственной организации");
    // The client is put back so that the missing driver is the only thing wrong.
    editor->Order().ClientCode = 200;
    editor->Order().FuelDriverID = 0;
    EXPECT_EQ(SaveError(), "Не задан водитель бензовоза");
    EXPECT_EQ(Text("SELECT count(*) FROM FuelWholesales"), "0");
    EXPECT_EQ(Remainder(200, 1, rtPaid), std::make_pair(10000, 0));

    // Problems found: the answer No keeps the window and stores nothing.
    editor->Order().FuelDriverID = 5;
    // 100 paid is less than the 2250 planned. Unlike a missing field, this raises a question, and
    // the answer decides whether the order is stored.
    SetRemainder(200, 1, rtPaid, 100);
    std::string question;
    EXPECT_FALSE(editor->Save([&](const std::string& q) {
        question = q;
        return false;
    }));
    // rfind with position 0 tests only the start of the text, so the heading has to come first.
    EXPECT_EQ(question.rfind("Обнаружены проблемы:\r\n", 0), 0u) << question;
    EXPECT_NE(question.find("Превышение остатка нефтепродукта у клиента"), std::string::npos);
    const std::string last = "\r\nСохранить наряд?";
    // Checked first because the subtraction below is unsigned and would wrap round for a shorter
    // text.
    ASSERT_GT(question.size(), last.size());
    EXPECT_EQ(question.substr(question.size() - last.size()), last);
    EXPECT_EQ(Text("SELECT count(*) FROM FuelWholesales"), "0");
    // The order stays a draft without a number after the refusal, which lets the same editor save
    // it again below.
    EXPECT_EQ(editor->Order().ID(), 0);
    EXPECT_EQ(editor->Order().Status(), fsDraft);
    EXPECT_TRUE(editor->Save([](const std::string&) { return true; })) << "Yes stores it all the same";
    EXPECT_EQ(editor->SavedID(), 1000000) << "the refused saves took no number";
}

TEST(FwsTransferMass, AMassWithinTheToleranceOfVolumeAndDensityFits)
{
    // The tolerance is the mass of the volume at a density of 0.0009. For 10000 at 0.8 the mass is
    // 8000 and the tolerance 9, so 8009 fits and 8010 does not.
    struct {
        std::int32_t volume;
        double density;
        std::int32_t qty;
        bool fits;
    } const cases[] = {
        {1000, 0.75, 750, true},   // the computed mass
        {1000, 0.75, 751, true},   // CalcMass(1000, 0.0009) = 1: exactly the tolerance
        {1000, 0.75, 749, true},
        {1000, 0.75, 752, false},  // beyond it
        {1000, 0.75, 748, false},
        {10000, 0.8, 8009, true},  // the tolerance grows with the volume
        {10000, 0.8, 8010, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransferMassFits(c.volume, c.density, c.qty), c.fits) << c.volume << " " << c.qty;
}

TEST_F(FwsEditorTest, ATransferIsStoredClosedWithItsTypedFigures)
{
    editor->Create(true, true, Now());
    // The previous owner has to differ from the client set next, or the save is refused.
    editor->Order().TransferredFromCode = Variant(300);
    editor->Order().ClientCode = 200;
    editor->Order().FuelDriverID = 5;
    editor->SetTruck(10);
    editor->SetSectionProduct(0, 1);
    editor->SetSectionFact(0, TFwsFactField::Volume, 1000);
    // Volume alone gives no mass; it is worked out once the density is there, 1000 at 0.8 giving
    // 800.
    EXPECT_FALSE(editor->Sections()[0].Qty.has_value()) << "no density yet";
    editor->SetSectionFact(0, TFwsFactField::Density, 0.8);
    EXPECT_EQ(editor->Sections()[0].Qty, 800) << "the mass follows";
    // Typing the mass turns the calculation round: 850 / 0.8 gives the volume.
    editor->SetSectionFact(0, TFwsFactField::Qty, 850);
    EXPECT_EQ(editor->Sections()[0].Volume, 1062) << "the volume follows the mass: 1062.5, half to even";
    editor->SetSectionFact(0, TFwsFactField::Temperature, 12.5);
    // The setter takes an impossible density, and only the save refuses it.
    editor->SetSectionFact(0, TFwsFactField::Density, 2.5);
    EXPECT_EQ(SaveError(), "Неправильное значение плотности");
    // With the density back, the figures agree again: 1062 at 0.8 is 849.6, which rounds to the
    // 850 stored below.
    editor->SetSectionFact(0, TFwsFactField::Density, 0.8);
    editor->SetSectionProduct(1, 1);
    EXPECT_EQ(SaveError(), "Не задан объем отпуска") << "a second section with a product and no figures";
    // Taking the product away drops the section from the check and from the stored rows, so the
    // queries below find a single detail.
    editor->SetSectionProduct(1, std::nullopt);
    // Nothing should be asked for a sound transfer; a question fails the test and the answer no
    // stops the save.
    ASSERT_TRUE(editor->Save([](const std::string& q) {
        ADD_FAILURE() << q;
        return false;
    }));
    const std::int32_t id = editor->SavedID();
    // A transfer is stored as complete at once, without the submitted status that a sale gets.
    EXPECT_EQ(StoredStatus(id), fsComplete);
    EXPECT_EQ(Remainder(200, 1, rtPaid), std::make_pair(10000, 0)) << "nothing allocated";
    EXPECT_EQ(Text("SELECT Qty FROM FuelWholesaleDetails"), "850");
    EXPECT_EQ(Text("SELECT Volume FROM FuelWholesaleDetails"), "1062");
    // Loaded afresh, so the times are checked as they were stored and not as the editor holds
    // them.
    const auto stored = TFws::Loaded(id);
    // Date values count days, so 92 minutes are 92 / 1440 of one: noon becomes 10:28. The margin
    // of 1e-6 is less than a tenth of a second.
    EXPECT_NEAR(rtl::VarToDateTime(stored->StartedAt).Value(), Now().Value() - 92.0 / 1440, 1e-6)
        << "an hour and 32 minutes before the completion";
    EXPECT_TRUE(stored->IsTransferred());
}

}  // namespace
}  // namespace depot
