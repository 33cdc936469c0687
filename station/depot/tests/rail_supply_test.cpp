// The rail supply: the header's defaults and checks, the tank car figures,
// the distribution rows and the one-transaction save.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "data/events/tank_records.h"
#include "platform/rtl/variant_convert.h"
#include "station/depot/rail_supply.h"
#include "station/depot/supply_act.h"
#include "station/depot/tests/depot_fixture.h"

namespace depot {
namespace {

// Drives a rail supply from its header to the printed act, with the fixture's database for storage
// and in-memory tanks in place of real ones. A test usually starts from the defaults of NewSupply,
// completes them with FillHeader, sets tank cars and distribution rows, and calls Save. Save
// checks the input, writes the supply, the incomings and the tank book in one transaction, and
// after that moves the tanks and writes their log records. Refusals arrive as TSupplyCheckError,
// whose text the Error helper returns for comparison. Masses are whole kilograms, and a car's
// accepted mass must equal what the distribution rows add up to.
struct FakeTank {
    std::int32_t product = 1;
    double free = 50000;
    double incomings = 0, docIncomings = 0;
};

// Apart from Exists, the methods that take a tank number look it up with at(), which throws for an
// unknown one, so the supply has to ask Exists first. Tests change the tanks map after the supply
// is built, and the supply sees the change.
class FakeTanks : public ISupplyTanks {
public:
    std::map<std::int32_t, FakeTank> tanks;
    std::vector<std::string> log;
    // When set, LogIncoming throws before it adds to the log, which imitates an event log that
    // cannot be written while the tanks themselves still work.
    bool failRecords = false;

    bool Exists(std::int32_t no) override { return tanks.count(no) != 0; }
    std::int32_t ProductCode(std::int32_t no) override { return tanks.at(no).product; }
    // Product 1 is "АИ-95" and any other code is "ДТ"; the refusal for tank 3 quotes the latter.
    std::string ProductName(std::int32_t no) override { return tanks.at(no).product == 1 ? "АИ-95" : "ДТ"; }
    double FreeVolume(std::int32_t no) override { return tanks.at(no).free; }
    double Incomings(std::int32_t no) override { return tanks.at(no).incomings; }
    double DocIncomings(std::int32_t no) override { return tanks.at(no).docIncomings; }
    // Amounts are added to what the tank already holds, so a supply that moved a tank twice would
    // show up as a doubled figure.
    void AddIncoming(std::int32_t no, double doc, double volume) override
    {
        tanks.at(no).docIncomings += doc;
        tanks.at(no).incomings += volume;
    }
    // An entry reads "tank: order quantity supply". The quantity in the record is a thousand times
    // the volume, so 40000 appears as 40000000.
    void LogIncoming(std::int32_t no, data::TEndProductInputOrOutputRec& end) override
    {
        if (failRecords) throw std::runtime_error("журнал недоступен");
        log.push_back(std::to_string(no) + ": " + std::to_string(end.ord) + " " + std::to_string(end.qty) + " " +
                      std::to_string(end.fsid));
    }
};

// Builds a row that passes the checks of PostTankCar. The document temperature, both water
// quantities and the accepted Qty stay unset, which lets tests see how those are filled in or
// worked out.
TTankCarRow Car(std::int32_t no, std::int32_t doc, std::int32_t fact, double docDensity = 0.75)
{
    TTankCarRow c;
    c.SourceInfoCode = no;
    c.DocNumber = rtl::Variant("Н-" + std::to_string(no));
    c.DocTcTypeID = 14;
    c.DocDensity = docDensity;
    c.DocQty = doc;
    c.TcTypeID = 14;
    c.Density = 0.75;
    c.Temperature = 10;
    c.FactQty = fact;
    return c;
}

class RailSupplyTest : public testing::DepotTest {
protected:
    // Declared before the supply that works on it, so it is destroyed after it.
    FakeTanks tanks;
    std::unique_ptr<TRailSupply> supply;

    void SetUp() override
    {
        DepotTest::SetUp();
        // The shift supplies two defaults: operator 5 for the header, and 40 as the last order
        // number used, so the first incoming of a test gets 41.
        Exec("INSERT INTO Relay (RelayID, WSID, FirstOpID, NextInputOrder) VALUES (1, 0, 5, 40)");
        Exec("INSERT INTO Clients (ClientCode, ClientName, IsOurFirm) VALUES (100, 'Нефтебаза', TRUE)");
        Exec("INSERT INTO Clients (ClientCode, ClientName) VALUES (300, 'Поставщик')");
        // One station belongs to our firm 100 and one to supplier 300. With a single candidate on
        // each side, the header can pick the arrival and dispatch stations by itself.
        Exec("INSERT INTO LoadingPoints (ID, ClientCode, NameAndAddress, IsRrStation) VALUES (1000001, 100, 'Прибытие', 1)");
        Exec("INSERT INTO LoadingPoints (ID, ClientCode, NameAndAddress, IsRrStation) VALUES (1000002, 300, 'Отправление', 1)");
        Exec("INSERT INTO tankstat (TankNo, Incoming, DocIncoming) VALUES (1, 0, 0)");
        Exec("INSERT INTO tankstat (TankNo, Incoming, DocIncoming) VALUES (2, 0, 0)");
        tanks.tanks[1] = FakeTank{};
        tanks.tanks[2] = FakeTank{};
        // Tank 3 holds product 2 and has no tankstat row. It serves the case where fuel is sent to
        // a tank with another product.
        tanks.tanks[3] = FakeTank{2};
        supply = std::make_unique<TRailSupply>(*connection, tanks, nullptr, 1);
        supply->NewSupply(Now());
    }
    // A header that passes its checks.
    void FillHeader()
    {
        TFuelSupply& h = supply->Header();
        h.ShipmentDate = Day(2026, 12, 15);
        h.ProviderClientCode = 300;
        h.LoadingPointID = 1000002;
        supply->ProductCode = 1;
        supply->NaturalLossRate = 1.0;
    }
    std::string Error(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const TSupplyCheckError& e) {
            return e.what();
        }
        return "<none>";
    }
};

TEST_F(RailSupplyTest, ANewSupplyTakesTheStationsDefaults)
{
    const TFuelSupply& h = supply->Header();
    EXPECT_EQ(h.SupplyType, 1);
    EXPECT_EQ(h.AccountingOperatorID, 5);
    EXPECT_EQ(h.OperatorID, 5);
    EXPECT_EQ(h.ObjectID, 1);
    EXPECT_EQ(h.FirmCode, 100);
    EXPECT_EQ(h.ClientCode, 100);
    EXPECT_EQ(h.CargoReceiverCode, 100);
    EXPECT_EQ(h.UnloadingPointID, 1000001) << "the firm's only arrival station";
    // The comparison is exact and with a bare date, so no time of day may remain in the supply
    // date.
    EXPECT_EQ(rtl::VarToDateTime(h.SupplyDate).Value(), rtl::EncodeDate(2026, 12, 19).Value());
    EXPECT_FALSE(h.GID.empty());
    EXPECT_FALSE(supply->Saved());
}

TEST_F(RailSupplyTest, HeaderChecksComeInTheirOrder)
{
    struct Case {
        std::function<void(TFuelSupply&, TRailSupply&)> fill;
        const char* message;
    };
    // A case shows that its check comes before those whose fields are still blank. The owner case,
    // for example, also lacks a dispatch station, yet the owner is reported.
    const Case cases[] = {
        {[](TFuelSupply&, TRailSupply&) {}, "Не задана дата отгрузки"},
        {[](TFuelSupply& h, TRailSupply&) { h.ShipmentDate = rtl::Variant(rtl::EncodeDate(2026, 12, 15)); h.SupplyDate = rtl::Variant::Null(); },
         "Не задана дата поставки"},
        {[](TFuelSupply& h, TRailSupply&) { h.ShipmentDate = rtl::Variant(rtl::EncodeDate(2026, 12, 15)); }, "Не выбран поставщик"},
        {[](TFuelSupply& h, TRailSupply&) { h.ShipmentDate = rtl::Variant(rtl::EncodeDate(2026, 12, 15)); h.ProviderClientCode = 300; },
         "Не выбран нефтепродукт"},
        {[](TFuelSupply& h, TRailSupply& s) { h.ShipmentDate = rtl::Variant(rtl::EncodeDate(2026, 12, 15)); h.ProviderClientCode = 300; s.ProductCode = 1; h.ClientCode = 0; },
         "Не выбран владелец"},
        {[](TFuelSupply& h, TRailSupply& s) { h.ShipmentDate = rtl::Variant(rtl::EncodeDate(2026, 12, 15)); h.ProviderClientCode = 300; s.ProductCode = 1; h.OperatorID = 0; },
         "Не выбран товарный оператор"},
        {[](TFuelSupply& h, TRailSupply& s) { h.ShipmentDate = rtl::Variant(rtl::EncodeDate(2026, 12, 15)); h.ProviderClientCode = 300; s.ProductCode = 1; },
         "Не выбрана станция отправления"},
        {[](TFuelSupply& h, TRailSupply& s) { h.ShipmentDate = rtl::Variant(rtl::EncodeDate(2026, 12, 15)); h.ProviderClientCode = 300; s.ProductCode = 1; h.LoadingPointID = 1000002; h.UnloadingPointID = 0; },
         "Не выбрана станция прибытия"},
    };
    for (const Case& c : cases) {
        // Without a fresh header the values of one case would leak into the next: the supply date
        // cleared in the second case would stop the third before it reached the supplier.
        supply->NewSupply(Now());
        c.fill(supply->Header(), *supply);
        EXPECT_EQ(Error([&] { supply->PostHeader(Now()); }), c.message);
    }
}

TEST_F(RailSupplyTest, TheEndOfAnAcceptanceFollowsItsStart)
{
    struct Case {
        rtl::TDateTime start, end, expected;
    };
    using rtl::EncodeDateTime;
    const Case cases[] = {
        // Ends after midnight: the next day.
        {EncodeDateTime(2026, 12, 18, 22, 0, 0, 0), EncodeDateTime(2026, 12, 18, 1, 30, 0, 0),
         EncodeDateTime(2026, 12, 19, 1, 30, 0, 0)},
        // An end dated before the start takes the start's day first.
        {EncodeDateTime(2026, 12, 18, 8, 0, 0, 0), EncodeDateTime(2026, 12, 10, 11, 0, 0, 0),
         EncodeDateTime(2026, 12, 18, 11, 0, 0, 0)},
        {EncodeDateTime(2026, 12, 18, 8, 0, 0, 0), EncodeDateTime(2026, 12, 10, 6, 0, 0, 0),
         EncodeDateTime(2026, 12, 19, 6, 0, 0, 0)},
        // A later day keeps its time.
        {EncodeDateTime(2026, 12, 18, 8, 0, 0, 0), EncodeDateTime(2026, 12, 20, 9, 0, 0, 0),
         EncodeDateTime(2026, 12, 20, 9, 0, 0, 0)},
    };
    // An end before the start first takes the start's date, and if it is still earlier it moves on
    // one day. With a start on the 18th at 08:00, an end on the 10th at 06:00 becomes the 18th at
    // 06:00 and then the 19th at 06:00.
    for (const Case& c : cases) {
        FillHeader();
        supply->Header().StartTime = rtl::Variant(c.start);
        supply->Header().EndTime = rtl::Variant(c.end);
        supply->PostHeader(Now());
        // Times are fractions of a day held as doubles, so they are compared with a tolerance;
        // 1e-8 of a day is just under a millisecond.
        EXPECT_NEAR(rtl::VarToDateTime(supply->Header().EndTime).Value(), c.expected.Value(), 1e-8);
    }
    // The start is still the 18th at 08:00 from the last case. Now falls on the 19th, so it is
    // already later and no day is added.
    supply->Header().EndTime = rtl::Variant::Null();
    supply->PostHeader(Now());
    EXPECT_NEAR(rtl::VarToDateTime(supply->Header().EndTime).Value(), Now().Value(), 1e-8) << "empty: now";
    EXPECT_EQ(supply->Header().CargoSenderCode, 300) << "the supplier sends when no consignor is named";
}

TEST_F(RailSupplyTest, TankCarFiguresAndTheAcceptedMass)
{
    // Rate 1 kg a tonne: the loss of 60000 kg is 60, the allowance 60 +
    // round(fact × 0.0065).
    struct Case {
        std::int32_t doc, fact;
        double rate;
        TTankCarFigures expected;
    };
    // Expected values are shortage, allowance, excess and accepted mass. The allowance is cut to
    // the shortage only when there is one: for 60100 against 60000 it stays whole, 60 +
    // round(390.65) = 451. The accepted mass is the waybill less the loss while the shortage is
    // within the allowance, and otherwise the measured mass.
    const Case cases[] = {
        // 50 short, allowance 60 + 390 = 450 → 50: waybill less the loss.
        {60000, 59950, 1.0, {50, 50, 0, 59940}},
        // Short within a tighter allowance: 100 short, allowance 0 + 80.
        {12400, 12300, 0.0, {100, 80, 0, 12300}},
        // 50 short with an allowance of 80: waybill less the loss.
        {12350, 12300, 0.0, {50, 50, 0, 12350}},
        // Heavier than the waybill: measured.
        {60000, 60100, 1.0, {0, 451, 100, 60100}},
        // Equal.
        {20000, 20000, 0.5, {0, 140, 0, 19990}},
        // Halves go to the even neighbour: 500 × 0.0065 = 3.25 → 3, 2500/1000 × 1 = 2.5 → 2.
        {2500, 500, 1.0, {2000, 5, 0, 500}},
    };
    for (const Case& c : cases) {
        // The third argument tells whether the supply is already saved; false makes the function
        // work out the accepted mass itself.
        const TTankCarFigures f = ComputeTankCar(Car(1, c.doc, c.fact), c.rate, false, nullptr);
        EXPECT_EQ(f.TotalDeficit, c.expected.TotalDeficit) << c.doc << "/" << c.fact;
        EXPECT_EQ(f.AllowedDeficit, c.expected.AllowedDeficit) << c.doc << "/" << c.fact;
        EXPECT_EQ(f.Excess, c.expected.Excess) << c.doc << "/" << c.fact;
        EXPECT_EQ(f.DisplayQty, c.expected.DisplayQty) << c.doc << "/" << c.fact;
    }
    // Together with the 2.5 → 2 case above this shows rounding to even, since rounding halves up
    // would also give 4 here but 3 there.
    EXPECT_EQ(NaturalLoss(3500, 1.0), 4) << "3.5 to even";
    // Worked out afresh, this car would give 60000 − 60 = 59940, so 59000 can only come from the
    // stored Qty.
    TTankCarRow stored = Car(1, 60000, 59950);
    stored.Qty = 59000;
    EXPECT_EQ(ComputeTankCar(stored, 1.0, true, nullptr).DisplayQty, 59000) << "saved: the stored mass";
}

TEST_F(RailSupplyTest, TankCarChecksAndTheUnsetDocumentValues)
{
    struct Case {
        std::function<void(TTankCarRow&)> spoil;
        const char* message;
    };
    // Each case clears one field of an otherwise complete row, so the message can come only from
    // the check of that field.
    const Case cases[] = {
        {[](TTankCarRow& c) { c.SourceInfoCode.reset(); }, "Не задан номер цистерны"},
        {[](TTankCarRow& c) { c.DocTcTypeID.reset(); }, "Не задан тип цистерны по накладной"},
        {[](TTankCarRow& c) { c.DocQty.reset(); }, "Не задана масса по накладной"},
        {[](TTankCarRow& c) { c.TcTypeID.reset(); }, "Не задан тип цистерны"},
        {[](TTankCarRow& c) { c.Density.reset(); }, "Не задана плотность"},
        {[](TTankCarRow& c) { c.Temperature.reset(); }, "Не задана температура"},
        {[](TTankCarRow& c) { c.FactQty.reset(); }, "Не задана масса"},
    };
    for (const Case& c : cases) {
        TTankCarRow car = Car(1, 1000, 1000);
        c.spoil(car);
        EXPECT_EQ(Error([&] { supply->PostTankCar(car); }), c.message);
    }
    TTankCarRow car = Car(1, 1000, 1000);
    // A missing document density is not refused, unlike the measured one. PostTankCar writes a
    // marker value into the caller's row, and the text functions later turn the marker into "<не
    // указано>".
    car.DocDensity.reset();
    supply->PostTankCar(car);
    EXPECT_EQ(*car.DocDensity, kNoDocDensity);
    EXPECT_EQ(*car.DocTemperature, kNoDocTemperature);
    // Water is treated differently from density and temperature: an unset quantity becomes a plain
    // zero, both for the document and for the measurement.
    EXPECT_EQ(*car.DocWaterQty, 0);
    EXPECT_EQ(*car.WaterQty, 0);
    EXPECT_EQ(DocTemperatureText(*car.DocTemperature), "<не указано>");
    EXPECT_EQ(DocDensityText(*car.DocDensity), "<не указано>");
    EXPECT_EQ(DocTemperatureText(12.5), "12.5");
}

TEST_F(RailSupplyTest, DistributionRowsFillVolumeOrMass)
{
    const TTankCarRow car = Car(1, 1000, 1000, 0.75);
    // A document density of zero counts as not given, so the measured 0.8 is used: 800 / 0.8 =
    // 1000. The document's density comes first when there is one.
    TTankCarRow noDocDensity = car;
    noDocDensity.DocDensity = 0;
    noDocDensity.Density = 0.8;
    struct Case {
        std::optional<std::int32_t> volume, qty;
        TDistributionEdit edit;
        const TTankCarRow* current;
        std::optional<std::int32_t> volumeAfter, qtyAfter;
    };
    // With one value blank, the other fills it. With both present, the edit tells which one was
    // typed, and the opposite one is worked out again. Without a current car there is no density,
    // so a volume stands alone and the mass stays empty.
    const Case cases[] = {
        {1000, std::nullopt, TDistributionEdit::None, &car, 1000, 750},
        {std::nullopt, 750, TDistributionEdit::None, &car, 1000, 750},
        {1001, 750, TDistributionEdit::Volume, &car, 1001, 751},  // 750.75 → 751
        {1000, 751, TDistributionEdit::Qty, &car, 1001, 751},     // 1001.33 → 1001
        {1000, 750, TDistributionEdit::None, &car, 1000, 750},
        {std::nullopt, 800, TDistributionEdit::None, &noDocDensity, 1000, 800},  // the measured density
        {1000, std::nullopt, TDistributionEdit::None, nullptr, 1000, std::nullopt},
    };
    for (const Case& c : cases) {
        TDistributionRow row{1, c.volume, c.qty};
        supply->PostDistribution(row, c.edit, c.current);
        EXPECT_EQ(row.Volume, c.volumeAfter);
        EXPECT_EQ(row.Qty, c.qtyAfter);
    }
    // A mass without a car cannot be turned into a volume, and the volume is the value a row must
    // have.
    TDistributionRow nothing{1, std::nullopt, 750};
    EXPECT_EQ(Error([&] { supply->PostDistribution(nothing, TDistributionEdit::None, nullptr); }),
              "Не задан обьем (или нет возможности рассчитать объем по плотности и массе)");
    // One less than the 1000 in the row, so the refusal shows that the limit is the free volume at
    // the time of posting.
    tanks.tanks[1].free = 999;
    TDistributionRow tooMuch{1, 1000, std::nullopt};
    EXPECT_EQ(Error([&] { supply->PostDistribution(tooMuch, TDistributionEdit::None, &car); }),
              "Превышен свободный обьем резервуара №1");
}

TEST_F(RailSupplyTest, DispatchStationsFollowTheSender)
{
    TFuelSupply& h = supply->Header();
    // With neither supplier nor consignor there is nobody the station could belong to, so the call
    // is refused before the empty callback is needed.
    EXPECT_EQ(Error([&] { supply->AddDispatchStation({}); }), "Сначала выберите поставщика");
    h.ProviderClientCode = 300;
    supply->SenderChanged();
    EXPECT_EQ(h.LoadingPointID, 1000002) << "the only station of the supplier";
    Exec("INSERT INTO Clients (ClientCode, ClientName) VALUES (400, 'Грузоотправитель')");
    // The consignor takes precedence over the supplier. Client 400 has no stations, so the
    // supplier's station 1000002 has to be dropped from the header.
    h.CargoSenderCode = 400;
    supply->SenderChanged();
    EXPECT_EQ(h.LoadingPointID, 0) << "not a station of the consignor";
    // The callback asks for the station's name, and false means the user cancelled: nothing is
    // added. The list of exactly one station below confirms it.
    EXPECT_FALSE(supply->AddDispatchStation([](const std::string&, const std::string&, std::string&) { return false; }));
    EXPECT_TRUE(supply->AddDispatchStation([](const std::string&, const std::string&, std::string& a) {
        a = "Станция Н";
        return true;
    }));
    // The new station is also selected in the header, so no separate choice is needed after adding
    // it.
    EXPECT_NE(h.LoadingPointID, 0);
    ASSERT_EQ(supply->DispatchStations().size(), 1u);
    EXPECT_EQ(supply->DispatchStations().front().name, "Станция Н");
}

TEST_F(RailSupplyTest, ASavedSupplyStoresEverythingAndThenMovesTheTanks)
{
    FillHeader();
    supply->Cars() = {Car(1, 30000, 30000), Car(2, 30000, 30100)};
    // Accepted: 30000 − 30 and 30100.
    supply->Distribution() = {{1, 40000, 30000}, {2, 40093, 30070}};
    const TRailSupplySaved saved = supply->Save(Now());
    EXPECT_EQ(saved.id, 1000000) << "the first of the station's block";
    EXPECT_TRUE(saved.recordErrors.empty());
    EXPECT_TRUE(supply->Saved());
    EXPECT_EQ(Text("SELECT count(*) FROM FuelSupplyDetails WHERE SupplyID = 1000000"), "2");
    EXPECT_EQ(Text("SELECT sum(Qty) FROM FuelSupplyDetails"), "60070");
    // The owner's fuel on hold grows by the accepted 60070 kg, not by the 60000 kg of the two
    // waybills.
    EXPECT_EQ(Remainder(100, 1, 1 /*on hold*/).first, 60070);
    // The counter keeps the last number given: two tanks take 41 and 42, one incoming per tank.
    EXPECT_EQ(Text("SELECT NextInputOrder FROM Relay"), "42");
    // Both incomings name both waybills, because a tank's share is not traced back to a single
    // car.
    EXPECT_EQ(Text("SELECT group_concat(Ordr || ':' || TankNo || ':' || Amount || ':' || BookWeight || ':' || DocInfo "
                   "|| ':' || FuelSupplyID, ';') FROM input"),
              "41:1:40000.0:30000.0:Н-1, Н-2:1000000;42:2:40093.0:30070.0:Н-1, Н-2:1000000");
    EXPECT_EQ(Text("SELECT Incoming FROM tankstat WHERE TankNo = 2"), "40093");
    EXPECT_EQ(tanks.tanks[2].incomings, 40093);
    EXPECT_EQ(tanks.log, (std::vector<std::string>{"1: 41 40000000 1000000", "2: 42 40093000 1000000"}));
}

TEST_F(RailSupplyTest, ARefusedSupplyWritesNothing)
{
    struct Case {
        std::function<void(TRailSupply&)> spoil;
        const char* message;
    };
    // Each case spoils one thing in the supply that the test above saves. The last one lowers a
    // mass by a single kilogram, 60069 against 60070, so the match has to be exact.
    const Case cases[] = {
        {[](TRailSupply& s) { s.Cars().clear(); }, "Не введены данные по поступившим цистернам"},
        {[](TRailSupply& s) { s.Distribution().clear(); }, "Топливо не распределено по резервуарам"},
        {[](TRailSupply& s) { s.Cars()[1].DocDensity = 0.76; },
         "Указана разная плотность по документу для цистерн. Распределение возможно только для цестерн с "
         "одинаковой плотностью"},
        {[](TRailSupply& s) { s.Distribution()[1].TankNo = 9; }, "Нет резервуара №9"},
        {[](TRailSupply& s) { s.Distribution()[1].TankNo = 3; }, "В резервуаре №3 находится другое топливо (ДТ)"},
        {[](TRailSupply& s) { s.Distribution()[1].Qty = 30069; }, "Топливо неправильно распределено по резервуарам"},
    };
    for (const Case& c : cases) {
        // NewSupply followed by a full refill undoes the previous case, such as the cleared cars
        // or the changed tank number.
        supply->NewSupply(Now());
        FillHeader();
        supply->Cars() = {Car(1, 30000, 30000), Car(2, 30000, 30100)};
        supply->Distribution() = {{1, 40000, 30000}, {2, 40093, 30070}};
        c.spoil(*supply);
        EXPECT_EQ(Error([&] { supply->Save(Now()); }), c.message);
        EXPECT_EQ(supply->Header().ID(), 0);
        EXPECT_FALSE(supply->Saved());
    }
    // Checked once after all the cases. Neither an order number nor a supply id may be used up by
    // a refusal, so the shift counter is still 40 and the id table is empty.
    EXPECT_EQ(Text("SELECT count(*) FROM FuelSupplies"), "0");
    EXPECT_EQ(Text("SELECT count(*) FROM input"), "0");
    EXPECT_EQ(Text("SELECT NextInputOrder FROM Relay"), "40");
    EXPECT_EQ(Text("SELECT count(*) FROM Autoincrements"), "0");
    EXPECT_TRUE(tanks.log.empty());
}

TEST_F(RailSupplyTest, AStorageFailureAfterTheSupplyRollsEverythingBack)
{
    // The book of tank 2 cannot be written: the supply and tank 1's incoming go too.
    Exec("CREATE TRIGGER no_book BEFORE UPDATE ON tankstat WHEN NEW.TankNo = 2 BEGIN SELECT RAISE(ABORT, 'disk'); END");
    FillHeader();
    supply->Cars() = {Car(1, 30000, 30000)};
    // The masses add up to the accepted 29970 kg, so the checks pass and the failure comes from
    // the storage.
    supply->Distribution() = {{1, 20000, 15000}, {2, 19960, 14970}};
    EXPECT_ANY_THROW(supply->Save(Now()));
    EXPECT_EQ(Text("SELECT count(*) FROM FuelSupplies"), "0");
    EXPECT_EQ(Text("SELECT count(*) FROM input"), "0");
    EXPECT_EQ(Text("SELECT Incoming FROM tankstat WHERE TankNo = 1"), "0");
    EXPECT_EQ(Remainder(100, 1, 1).first, -1);
    EXPECT_EQ(Text("SELECT NextInputOrder FROM Relay"), "40");
    // The tank object takes no part in the database transaction and could not be rolled back, so
    // it must be moved only after the commit.
    EXPECT_EQ(tanks.tanks[1].incomings, 0);
    EXPECT_FALSE(supply->Saved());
}

TEST_F(RailSupplyTest, ARecordThatCannotBeWrittenIsReported)
{
    // The log is written after the supply is stored, so a failure there can no longer cancel it.
    // Save returns the error text, prefixed with the tank, instead of throwing.
    tanks.failRecords = true;
    FillHeader();
    supply->Cars() = {Car(1, 30000, 30000)};
    supply->Distribution() = {{1, 39960, 29970}};
    const TRailSupplySaved saved = supply->Save(Now());
    ASSERT_EQ(saved.recordErrors.size(), 1u);
    EXPECT_EQ(saved.recordErrors[0], "Резервуар №1: журнал недоступен");
    EXPECT_TRUE(supply->Saved());
    EXPECT_EQ(tanks.tanks[1].incomings, 39960) << "the tank moves all the same";
    EXPECT_EQ(Text("SELECT count(*) FROM input"), "1");
}

TEST_F(RailSupplyTest, TheActsCommissionAndTheLastSupply)
{
    // Zero is the answer while no supply has been stored.
    EXPECT_EQ(LastSupplyID(), 0);
    Exec("UPDATE JobTypes SET JobTitle = 'Мастер' WHERE JobID = 1");
    Exec("UPDATE JobTypes SET JobTitle = '' WHERE JobID = 2");
    Exec("INSERT INTO Operators (OperatorID, OperatorName, JobID) VALUES (5, 'Иванов', 1)");
    Exec("INSERT INTO Operators (OperatorID, OperatorName, JobID) VALUES (6, 'Петров', 2)");
    TFuelSupply& h = supply->Header();
    // The first member is operator 5, whom NewSupply put into the header; this adds a second.
    // Petrov's job has an empty title, so his name is printed alone, without a leading space.
    h.OwnStaffID2 = rtl::Variant(6);
    EXPECT_EQ(OwnCommissionNames(h), "Мастер Иванов, Петров");
}

TEST_F(RailSupplyTest, TheActsResultColumns)
{
    struct Case {
        std::int32_t doc, fact;
        rtl::Variant rate;
        std::optional<std::int32_t> total, allowed, excess;
    };
    // Unlike ComputeTankCar, the act leaves a column empty instead of showing zero, and it gives
    // an allowance only where there is a shortage. For 60000 against 59000 the allowance is 60 +
    // 384 = 444, and the full shortage of 1000 is still shown.
    const Case cases[] = {
        {60000, 60100, rtl::Variant(1.0), std::nullopt, std::nullopt, 100},
        {60000, 59950, rtl::Variant(1.0), 50, 50, std::nullopt},       // at most the shortage
        {12400, 12300, rtl::Variant::Null(), 100, 80, std::nullopt},   // no rate: the measuring allowance only
        {60000, 59000, rtl::Variant(1.0), 1000, 444, std::nullopt},    // 60 + 383.5 → 384
        {20000, 20000, rtl::Variant(1.0), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        TFuelSupplyDetail car;
        car.DocQty = c.doc;
        car.FactQty = c.fact;
        car.NaturalLossRate = c.rate;
        const TActCarResult r = ActCarResult(car);
        EXPECT_EQ(r.TotalDeficit, c.total) << c.doc << "/" << c.fact;
        EXPECT_EQ(r.AllowedDeficit, c.allowed) << c.doc << "/" << c.fact;
        EXPECT_EQ(r.Excess, c.excess) << c.doc << "/" << c.fact;
    }
}

TEST_F(RailSupplyTest, TheActPrintsTheSupplyAndItsTankCars)
{
    Exec("UPDATE Clients SET Address = 'г. Самара' WHERE ClientCode = 300");
    Exec("UPDATE JobTypes SET JobTitle = 'Мастер' WHERE JobID = 1");
    Exec("INSERT INTO Operators (OperatorID, OperatorName, JobID) VALUES (5, 'Иванов', 1)");
    FillHeader();
    supply->Header().StartTime = rtl::Variant(rtl::EncodeDateTime(2026, 12, 18, 22, 0, 0, 0));
    supply->Header().EndTime = rtl::Variant(rtl::EncodeDateTime(2026, 12, 18, 1, 30, 0, 0));
    TTankCarRow first = Car(51, 30000, 30100);
    first.DocTemperature.reset();
    supply->Cars() = {first, Car(52, 30000, 29000)};
    // Car 51 is heavier than its waybill and counts as measured, 30100. Car 52 is 1000 short with
    // only 218 allowed, so it also counts as measured, 29000. Together they make 59100.
    supply->Distribution() = {{1, 79000, 59100}};
    const std::int32_t id = supply->Save(Now()).id;

    // An unknown supply id has to fail with an exception and not give an empty act.
    EXPECT_THROW(TPsdReports({}).PrepareSupplyAct(id + 1), std::exception);
    const auto act = TPsdReports({"ООО Нефть", "Нефтебаза №2", nullptr}).PrepareSupplyAct(id);
    std::string all;
    for (std::size_t p = 0; p < act->pages.size(); ++p)
        for (const auto& t : act->PageTexts(p)) all += t + "|";
    // The bars also check the empty columns: the row of car 51 ends with blank shortage and
    // allowance before the excess of 100, and that of car 52 with a blank excess after 1000 and
    // 218. Density 0.75 is printed as 750.
    for (const std::string& expected :
         {std::string("ООО Нефть Нефтебаза №2|"), "АКТ № " + std::to_string(id) + "|", std::string("от 19.12.2026|"),
          std::string("Комиссия в составе: Мастер Иванов;"), std::string("АИ-95 (код 1), отгруженного со станции Отправление"),
          std::string("1. Грузоотправитель: Поставщик, г. Самара|"), std::string("3. Место приемки: станция Прибытие|"),
          std::string("11. Приемка начата 18.12.2026 22:00, окончена 19.12.2026 01:30|"),
          // The first car: heavier, no document temperature; the second short,
          // allowed 30 + 188 (188.5 to even).
          std::string("|51|Н-51|||14|0|750||30000|0|30000|14|0|750|10|30100|0|30100|||100|"),
          std::string("|52|Н-52|||14|0|750||30000|0|30000|14|0|750|10|29000|0|29000|1000|218||")}) {
        EXPECT_NE(all.find(expected), std::string::npos) << expected << "\n" << all;
    }
    EXPECT_EQ(LastSupplyID(), id);
}

}  // namespace
}  // namespace depot
