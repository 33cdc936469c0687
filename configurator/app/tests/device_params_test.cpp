// The device parameter dialogs' rules: each type's line defaults and frame,
// a string split into line keys, frame keys and free text and composed
// again, every frame's defaults writing nothing and each key read back, the
// Нирт "Гранит 2Н" switch, a frame whose save refuses, and the keys the demo
// and shelf drivers read with the frames' meaning.
#include "configurator/app/device_params.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/channels/com_port.h"
#include "devices/pumps/drivers/iskra/iskra_controller.h"
#include "devices/pumps/drivers/kienzle/kienzle_112_controller.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/exceptions.h"

namespace configurator {
namespace {

// The driver of a pump type as the station makes it from the parameter
// text the frame wrote; nothing for a type without one.
std::unique_ptr<pumps::TPumpDriver> DriverOfType(int type, core::TComPort* port, const std::string& text)
{
    for (const auto& row : pumps::PumpDriverTable())
        if (row.code == type)
            return row.driverClass->create(port, text);
    return nullptr;
}

// The driver the parameters text makes, on a port of its own, and its
// controller of the first nozzle at address 1 (null when none is made).
struct TDriverOnLine {
    // Declared before the driver because members are destroyed in reverse order: the driver was
    // made with this port's address and must go first.
    core::TComPort port;
    std::unique_ptr<pumps::TPumpDriver> driver;
    pumps::TPumpControllerLocal* controller = nullptr;
};

std::unique_ptr<TDriverOnLine> ControllerOfType(int type, const std::string& text)
{
    // The object is on the heap before the driver is made, so the port's address handed over on
    // the next line stays the same when the result is returned to the test.
    auto line = std::make_unique<TDriverOnLine>();
    line->driver = DriverOfType(type, &line->port, text);
    // A type without a driver leaves the controller null, and the tests assert on that before they
    // follow the pointer.
    if (line->driver) {
        pumps::PumpControllerDesc desc;
        desc.address = 1;
        desc.nozzle = 1;
        line->controller = line->driver->CreateController(desc);
    }
    return line;
}

// Builds the context from which defaults that depend on type and nozzle are taken. The nozzle
// matters where a default repeats it, as with type 38 and its pr key.
TPumpContext Pump(std::int32_t type, std::int32_t nozzle = 1)
{
    TPumpContext c;
    c.type = type;
    c.pumpNo = 1;
    c.nozzle = nozzle;
    return c;
}

TEST(DeviceParams, TheLineDefaultsAndFramesOfTheTypes)
{
    // The rows cover the four combinations of a line part and a frame: type 0 has both, type 1 a
    // line alone, type 50 a frame alone and type 63 neither. For a type without a line the text
    // column is not compared.
    struct Row {
        int type;
        bool line;
        const char* text;  // the defaults as the dialog shows them
        const char* frame;
    } cases[] = {
        {0, true, "9600, 8, N, 1", "TDemoPumpAddParamsFrame"},
        {1, true, "2400, 8, E, 1", nullptr},
        {3, true, "5907, 8, E, 2", "TGilbarcoPumpAddParamsFrame"},
        {17, true, "4800, 7, O, 2", "TAztPumpAddParamsFrame"},
        {36, true, "9600, 8, N, 1", "TNirtPumpAddParamsFrame"},
        {50, false, "", "TShelfPumpAddParamsFrame"},
        {62, true, "38400, 8, N, 1", "TIronSysPumpAddParamsFrame"},
        {63, false, "", nullptr},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.type);
        TAddParamsLogic logic = TAddParamsLogic::ForPump(Pump(c.type));
        EXPECT_EQ(logic.Caption(), "Доп. параметры");
        logic.Load("");
        EXPECT_EQ(logic.HasLine(), c.line);
        if (c.line) {
            EXPECT_EQ(logic.LineText(), c.text);
        }
        ASSERT_EQ(logic.Frame() != nullptr, c.frame != nullptr);
        if (c.frame) {
            EXPECT_STREQ(logic.Frame()->Table().className, c.frame);
        }
        EXPECT_EQ(logic.GetParams(), "") << "all defaults write nothing";
    }
    serial::TLineParams gauge;
    ASSERT_TRUE(FindLmLineDefaults(10, gauge));
    EXPECT_EQ(gauge.BaudRate, 19200);
    EXPECT_EQ(gauge.StopBits, core::kStopBitsTwo);
    EXPECT_FALSE(FindLmLineDefaults(3, gauge));
    EXPECT_EQ(TAddParamsLogic::ForGauge(10).Caption(), "Параметры уровнемера");
}

TEST(DeviceParams, AStringSplitsIntoItsThreePartsAndComposesAgain)
{
    // In the first row b:19200 replaces the 9600 of the type, nm appears in brackets at the end of
    // the line text, and zz:5 is not recognised and becomes free text. On saving, free text goes
    // last, which is why b:19200 moves behind pt:25 in the second row, where type 50 has no line
    // part to claim it. In the last row each item equals its default, so nothing is left to save.
    struct Row {
        const char* name;
        int type;
        const char* params;
        const char* lineText;
        const char* freeText;
        const char* saved;
    } cases[] = {
        {"line keys, an unknown item", 2, "b:19200;nm;zz:5", "19200, 8, N, 1, [nm]", "zz:5", "nm;b:19200;zz:5"},
        {"a frame without line defaults keeps b free", 42 + 8, "b:19200;pt:25", "", "b:19200", "pt:25;b:19200"},
        {"no frame, no defaults: all free", 63, "x:1;y", "", "x:1;y", "x:1;y"},
        {"empty free text adds no separator", 0, "dq:100", "9600, 8, N, 1", "", "dq:100"},
        {"every default", 2, "b:9600;d:8;p:n;s:1", "9600, 8, N, 1", "", ""},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.name);
        TAddParamsLogic logic = TAddParamsLogic::ForPump(Pump(c.type));
        logic.Load(c.params);
        if (logic.HasLine()) {
            EXPECT_EQ(logic.LineText(), c.lineText);
        }
        EXPECT_EQ(logic.freeText, c.freeText);
        EXPECT_EQ(logic.GetParams(), c.saved);
    }
}

TEST(DeviceParams, EachFrameKeyIsWrittenAndReadBack)
{
    for (int type = 0; type < 64; ++type) {
        const TFrameTable* table = nullptr;
        if (!FindPumpAddParamsFrame(static_cast<std::uint8_t>(type), table))
            continue;
        SCOPED_TRACE(table->className);
        for (const TFrameKey& key : table->keys) {
            SCOPED_TRACE(key.key);
            if (key.own)
                continue;  // packed keys: their own table below
            // A new frame for each key keeps one changed control from influencing the next. With
            // nozzle 3 a default taken from the nozzle still differs from the 77 typed below.
            TParamsFrameLogic frame(*table, Pump(type, 3));
            frame.LoadParams("");
            // The control has to leave its default, because a default is not written: a box is
            // flipped, a text field gets a value with a comma in it, and the others get 77. A key
            // whose default is 77 would save an empty string and fail the expectation that
            // follows.
            if (TParamsFrameLogic::IsBox(key.kind))
                frame.SetChecked(key.key, !frame.Checked(key.key));
            else
                frame.SetValue(key.key, key.kind == TKeyKind::Text ? "COM3,5" : "77");
            const std::string saved = frame.SaveParams("");
            EXPECT_FALSE(saved.empty()) << "a changed key is written";
            TParamsFrameLogic again(*table, Pump(type, 3));
            // LoadParams returns what the frame did not recognise, so an empty result means that
            // it claimed the whole saved string.
            EXPECT_EQ(again.LoadParams(saved), "") << "the frame takes back all it wrote";
            EXPECT_EQ(again.Value(key.key), frame.Value(key.key));
            // Saving once more must give the same text, otherwise loading a string and saving it
            // untouched would alter it.
            EXPECT_EQ(again.SaveParams(""), saved);
        }
    }
}

TEST(DeviceParams, TheNirtControllerModelMovesTheMaximumDose)
{
    // Type 8 with psd loaded: the model raises the default maximum dose from 999 to 999990 and
    // locks dm. Because the default itself moves, 999990 is not written, and clearing the box
    // takes md back to 999 with again nothing to save.
    TAddParamsLogic logic = TAddParamsLogic::ForPump(Pump(8));
    logic.Load("psd");
    TParamsFrameLogic& f = *logic.Frame();
    EXPECT_EQ(f.Value("md"), "999990");
    EXPECT_FALSE(f.Enabled("dm"));
    EXPECT_TRUE(f.Enabled("cc"));
    EXPECT_EQ(logic.GetParams(), "psd") << "999990 is the default with the model";
    f.SetChecked("psd", false);
    EXPECT_EQ(f.Value("md"), "999");
    EXPECT_TRUE(f.Enabled("dm"));
    EXPECT_EQ(logic.GetParams(), "");
    // 500 is the default of neither state, so it counts as typed: switching the model keeps it,
    // and md:500 is written after psd.
    f.SetValue("md", "500");
    f.SetChecked("psd", true);
    EXPECT_EQ(f.Value("md"), "500") << "a typed dose stays";
    EXPECT_EQ(logic.GetParams(), "psd;md:500");
    EXPECT_FALSE(f.Shown("pt")) << "the poll time-out is the 2.05 controller's";
    // The same table is used for both types here; whether pt is shown comes from the type in the
    // context, not from the table.
    EXPECT_TRUE(TParamsFrameLogic(f.Table(), Pump(36)).Shown("pt"));
}

// The ground-signal panel of a Nirt pump at a fuel depot: "gi" packs the
// port, the switch channel, the module input, the contact and the module.
TEST(DeviceParams, TheNirtGroundSignalPanel)
{
    // The columns after the box hold the five parts of gi as the panel shows them. Without gi the
    // box is clear but the parts still show 4, 1, 1 and g, the same values that fill up gi:COM2,
    // which is therefore saved with all five items. A module is matched without regard to case, so
    // D1 is saved as d1; one that is not known shows as empty, and the saved item ends after the
    // contact.
    const struct {
        const char* name;
        const char* params;
        bool on;
        const char *port, *channel, *input, *contact, *module;
        const char* saved;  // as stored again unchanged
    } cases[] = {
        {"no ground module", "mu:15", false, "", "4", "1", "1", "g", "mu:15"},
        {"all five items", "gi:COM7,9,3,0,k", true, "COM7", "9", "3", "0", "k", "gi:COM7,9,3,0,k"},
        {"only the port: the others default", "gi:COM2", true, "COM2", "4", "1", "1", "g", "gi:COM2,4,1,1,g"},
        {"a network switch", "gi:10.0.0.7,5,2,1,d2", true, "10.0.0.7", "5", "2", "1", "d2", "gi:10.0.0.7,5,2,1,d2"},
        {"the module in upper case", "gi:COM1,4,1,1,D1", true, "COM1", "4", "1", "1", "d1", "gi:COM1,4,1,1,d1"},
        {"an unknown module leaves none", "gi:COM1,4,1,1,x", true, "COM1", "4", "1", "1", "", "gi:COM1,4,1,1"},
        {"blanks around the items", "gi: COM3 , 6 ,1, 1 ,r", true, "COM3", "6", "1", "1", "r", "gi:COM3,6,1,1,r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TAddParamsLogic logic = TAddParamsLogic::ForPump(Pump(8));
        logic.Load(c.params);
        TParamsFrameLogic& f = *logic.Frame();
        EXPECT_EQ(f.Checked("gi"), c.on);
        EXPECT_EQ(f.Value("gi.port"), c.port);
        EXPECT_EQ(f.Value("gi.ch"), c.channel);
        EXPECT_EQ(f.Value("gi.in"), c.input);
        EXPECT_EQ(f.Value("gi.ct"), c.contact);
        EXPECT_EQ(f.Value("gi.mt"), c.module);
        for (const char* key : {"gi.port", "gi.ch", "gi.in", "gi.ct", "gi.mt"})
            EXPECT_EQ(f.Enabled(key), c.on) << key << ": the panel follows its box";
        EXPECT_EQ(logic.GetParams(), c.saved);
    }
    TAddParamsLogic logic = TAddParamsLogic::ForPump(Pump(36));
    logic.Load("");
    TParamsFrameLogic& f = *logic.Frame();
    f.SetChecked("gi", true);
    EXPECT_TRUE(f.Enabled("gi.port"));
    // COM ports are accepted up to 255 and refused at 0 and 256. com12 is accepted too and, by the
    // check on the saved prefix, comes out with COM in capitals. The input may be neither empty
    // nor a list.
    const struct {
        const char* port;
        const char* input;
        const char* refusal;  // "" stored
    } entries[] = {
        {"COM255", "1", ""},
        {"com12", "2", ""},
        {"192.168.1.20", "1", ""},
        {"COM0", "1", "Неправильный порт модуля приема сигнала \"Земля\": COM0"},
        {"COM256", "1", "Неправильный порт модуля приема сигнала \"Земля\": COM256"},
        {"", "1", "Неправильный порт модуля приема сигнала \"Земля\": "},
        // A comma or a semicolon would break the items or the string.
        {"COM1,2", "1", "Неправильный порт модуля приема сигнала \"Земля\": COM1,2"},
        {"10.0.0.1;x", "1", "Неправильный порт модуля приема сигнала \"Земля\": 10.0.0.1;x"},
        {"COM1", "", "Неправильный номер входа модуля приема сигнала \"Земля\": "},
        {"COM1", "2,3", "Неправильный номер входа модуля приема сигнала \"Земля\": 2,3"},
    };
    // One frame serves all the entries. Each sets both the port and the input, so a value refused
    // in one pass does not reach the next.
    for (const auto& e : entries) {
        SCOPED_TRACE(e.port);
        f.SetValue("gi.port", e.port);
        f.SetValue("gi.in", e.input);
        if (!*e.refusal) {
            const std::string saved = logic.GetParams();
            TAddParamsLogic again = TAddParamsLogic::ForPump(Pump(36));
            again.Load(saved);
            EXPECT_EQ(again.Frame()->Value("gi.in"), e.input);
            EXPECT_EQ(again.GetParams(), saved) << "read back as written";
            EXPECT_TRUE(saved.starts_with("gi:COM") || saved.starts_with("gi:192.")) << saved;
            continue;
        }
        // The refusal comes from GetParams and not from SetValue, so a wrong entry can stand in
        // the control until saving.
        try {
            logic.GetParams();
            ADD_FAILURE() << "saved";
        } catch (const rtl::Exception& ex) {
            EXPECT_TRUE(std::string(ex.what()).starts_with(e.refusal)) << ex.what();
        }
    }
    // The last entry has left the refused input 2,3 in the panel. With the box cleared GetParams
    // does not throw on it, so the parts are checked just while the box is on.
    f.SetChecked("gi", false);
    EXPECT_FALSE(f.Enabled("gi.ch"));
    EXPECT_EQ(logic.GetParams(), "") << "the box cleared drops the item";
}

TEST(DeviceParams, AFrameThatRefusesLeavesTheStringToTheCaller)
{
    TAddParamsLogic logic = TAddParamsLogic::ForPump(Pump(2));
    logic.Load("css;csc:10,5;old");
    EXPECT_EQ(logic.GetParams(), "old;css;csc:10,5");
    // SetValue takes the word without complaint. GetParams then throws with the label of the
    // field, and no partial string is returned, so a caller that catches it can keep the text it
    // had.
    logic.Frame()->SetValue("csc", "много");
    try {
        logic.GetParams();
        ADD_FAILURE() << "saved";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Значение поля \"Сумма, руб\" не является числом");
    }
}

TEST(DeviceParams, AbilitiesAndTypeDependentDefaults)
{
    TAddParamsLogic naina = TAddParamsLogic::ForPump(Pump(41));
    // Both boxes are ticked without a key, so an absent cp means yes. Clearing it therefore has to
    // write cp:0; leaving the key out would tick the box again at the next load.
    naina.Load("");
    EXPECT_TRUE(naina.Frame()->Checked("am"));
    EXPECT_TRUE(naina.Frame()->Checked("cp"));
    naina.Frame()->SetChecked("cp", false);
    EXPECT_EQ(naina.GetParams(), "cp:0");

    TAddParamsLogic bench = TAddParamsLogic::ForPump(Pump(38, 4));
    bench.Load("");
    EXPECT_EQ(bench.Frame()->Value("pr"), "4") << "the nozzle's number";
    EXPECT_EQ(bench.GetParams(), "");

    // With a step of 100 the default of md becomes 100 as well, and since md equals it, dq alone
    // is saved.
    TAddParamsLogic demo = TAddParamsLogic::ForPump(Pump(0));
    demo.Load("dq:100");
    EXPECT_EQ(demo.Frame()->Value("md"), "100") << "the minimum dose follows the step";
    EXPECT_EQ(demo.GetParams(), "dq:100");
}

// Kienzle 112 and FAS: the minimum dose and the current-dose period that
// the frame writes are the ones the controller takes.
TEST(DeviceParams, TheKienzleFrameReachesTheController)
{
    // For this type md is not the minimum dose: the driver reads 120 as PriceVolume, while the
    // minimum dose is mnstd with 500 as its default. The two keys are expected side by side in one
    // string.
    TAddParamsLogic logic = TAddParamsLogic::ForPump(Pump(33));
    logic.Load("md:120");
    TParamsFrameLogic& f = *logic.Frame();
    EXPECT_EQ(f.Value("mnstd"), "500") << "the controller's default minimum dose";
    f.SetValue("mnstd", "2000");
    f.SetChecked("ddon", true);
    f.SetValue("ddp", "500");
    const std::string text = logic.GetParams();
    EXPECT_EQ(serial::TParametersString(text).GetParam("md", ""), "120") << "a price preset's volume stays as it was";
    core::TComPort port;
    auto driver = DriverOfType(33, &port, text);
    // The table returns the base class, and these settings are read from the derived driver. The
    // cast gives null for a missing driver as well as for one of another class, so the assertion
    // covers both.
    auto* kienzle = dynamic_cast<pumps::kienzle::TKienzle112PumpDriver*>(driver.get());
    ASSERT_NE(kienzle, nullptr) << text;
    EXPECT_EQ(kienzle->MinDose, 2000) << text;
    EXPECT_TRUE(kienzle->CurrentDoseRequests) << text;
    EXPECT_EQ(kienzle->CurrentDoseMs, 500) << text;
    EXPECT_EQ(kienzle->PriceVolume, 120) << text;
}

// Nova: the frame shows the doses in litres, the controller counts them in
// millilitres.
TEST(DeviceParams, TheNovaDosesAreLitresOnTheFrameAndMillilitresOnTheLine)
{
    // The frame divides by 1000: 1500 ml shows as 1,5 and a typed 600 is stored as 600000. The
    // shown default 999 stands for the absent key, for which the controller takes 9999990 ml;
    // typing 999 over a stored 600 therefore removes mxd and gives the controller that value, not
    // 999000.
    struct Case {
        const char* stored;
        const char* shownMin;
        const char* shownMax;
        const char* typedMax;
        std::int32_t minMl;
        std::int32_t maxMl;
        const char* saved;
    };
    const Case cases[] = {
        {"", "1", "999", nullptr, 1000, 9999990, ""},
        {"msd:1500;mxd:500000", "1,5", "500", nullptr, 1500, 500000, "msd:1500;mxd:500000"},
        {"", "1", "999", "600", 1000, 600000, "mxd:600000"},
        {"mxd:600000", "1", "600", "999", 1000, 9999990, ""},
        {"mxd:5,5", "1", "999", nullptr, 1000, 9999990, ""},  // no millilitres: the controller's default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TAddParamsLogic logic = TAddParamsLogic::ForPump(Pump(56));
        logic.Load(c.stored);
        TParamsFrameLogic& f = *logic.Frame();
        EXPECT_EQ(f.Value("msd"), c.shownMin);
        EXPECT_EQ(f.Value("mxd"), c.shownMax);
        if (c.typedMax)
            f.SetValue("mxd", c.typedMax);
        const std::string text = logic.GetParams();
        EXPECT_EQ(text, c.saved);
        // The driver is made from the saved text itself, so the limits below prove both the key's
        // name and its unit.
        const auto line = ControllerOfType(56, text);
        ASSERT_NE(line->controller, nullptr) << text;
        pumps::TPumpControllerLocal* controller = line->controller;
        EXPECT_EQ(controller->GetMinDose().ToInt32(), c.minMl) << text;
        EXPECT_EQ(controller->GetMaxDose().ToInt32(), c.maxMl) << text;
    }

    // "Нет электронного счетчика" reaches the controller: no totals read.
    for (const bool noCounter : {false, true}) {
        SCOPED_TRACE(noCounter);
        TAddParamsLogic logic = TAddParamsLogic::ForPump(Pump(56));
        logic.Load("");
        // The box is a negation: with npc ticked the 0x20 bit is absent from Capabilities, with
        // npc clear it is there.
        logic.Frame()->SetChecked("npc", noCounter);
        const std::string text = logic.GetParams();
        const auto line = ControllerOfType(56, text);
        ASSERT_NE(line->controller, nullptr) << text;
        pumps::TPumpControllerLocal* controller = line->controller;
        EXPECT_EQ((controller->Capabilities & 0x20u) != 0, !noCounter) << text;
    }
}

// Livny: the minimum dose shown without the key is the controller's, and
// one typed reaches it.
TEST(DeviceParams, TheLivnyMinimumDoseIsTheControllers)
{
    // The key here holds litres, unlike msd and mxd of type 56: mnd:3 gives 3000 ml and a typed
    // 2,5 gives 2500. Without the key the frame shows 2 and the controller uses 2000; the first
    // row keeps these two defaults in step.
    struct Case {
        const char* stored;
        const char* shown;
        const char* typed;
        std::int32_t minMl;
    };
    const Case cases[] = {
        {"", "2", nullptr, 2000},
        {"", "2", "1", 1000},
        {"", "2", "2,5", 2500},
        {"mnd:3", "3", nullptr, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " " + (c.typed ? c.typed : ""));
        TAddParamsLogic logic = TAddParamsLogic::ForPump(Pump(39));
        logic.Load(c.stored);
        TParamsFrameLogic& f = *logic.Frame();
        EXPECT_EQ(f.Value("mnd"), c.shown);
        if (c.typed)
            f.SetValue("mnd", c.typed);
        const std::string text = logic.GetParams();
        const auto line = ControllerOfType(39, text);
        ASSERT_NE(line->controller, nullptr) << text;
        pumps::TPumpControllerLocal* controller = line->controller;
        EXPECT_EQ(controller->GetMinDose().ToInt32(), c.minMl) << text;
    }
}

// Naina: the start confirmation shows what the controller does, and the
// box set reaches it.
TEST(DeviceParams, TheNainaStartConfirmationIsTheControllers)
{
    // An absent key means no confirmation, so both cfo:0 and a cleared box save nothing. A bare
    // cfo counts as set and is saved in the longer form cfo:1.
    struct Case {
        const char* stored;
        bool shown;
        int tick;  // -1 leave, 0 clear, 1 set
        const char* saved;
        bool confirms;
    };
    const Case cases[] = {
        {"", false, -1, "", false},
        {"", false, 1, "cfo:1", true},
        {"cfo", true, -1, "cfo:1", true},
        {"cfo:0", false, -1, "", false},
        {"cfo:1", true, 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " " + std::to_string(c.tick));
        TAddParamsLogic logic = TAddParamsLogic::ForPump(Pump(41));
        logic.Load(c.stored);
        TParamsFrameLogic& f = *logic.Frame();
        EXPECT_EQ(f.Checked("cfo"), c.shown);
        if (c.tick >= 0)
            f.SetChecked("cfo", c.tick == 1);
        const std::string text = logic.GetParams();
        EXPECT_EQ(text, c.saved);
        const auto line = ControllerOfType(41, text);
        ASSERT_NE(line->controller, nullptr) << text;
        pumps::TPumpControllerLocal* controller = line->controller;
        EXPECT_EQ((controller->Capabilities & 0x40u) != 0, c.confirms) << text;
    }
}

// The Iskra family: what an absent key shows is what the controller does
// without it, and a box ticked reaches the controller.
TEST(DeviceParams, TheIskraFrameShowsWhatTheDriverDoes)
{
    struct IskraCase {
        int type;
        std::function<void(TParamsFrameLogic&)> change;
        bool forceStart;
        std::int32_t maxDoseMl;
    };
    const IskraCase iskra[] = {
        {37, nullptr, false, 999990},
        {42, nullptr, false, 990000},
        {44, nullptr, false, 500000},
        {37, [](TParamsFrameLogic& f) { f.SetChecked("fs", true); }, true, 999990},
    };
    for (const auto& c : iskra) {
        SCOPED_TRACE(c.type);
        TAddParamsLogic logic = TAddParamsLogic::ForPump(Pump(c.type));
        logic.Load("");
        TParamsFrameLogic& f = *logic.Frame();
        EXPECT_FALSE(f.Checked("fs")) << "the driver starts nothing by itself without fs";
        EXPECT_EQ(f.Value("pt"), "0") << "the driver polls every time without pt";
        if (c.change)
            c.change(f);
        const std::string text = logic.GetParams();
        const auto line = ControllerOfType(c.type, text);
        auto* controller = dynamic_cast<pumps::iskra::TIskraPumpController*>(line->controller);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->ForceStart, c.forceStart) << text;
        EXPECT_EQ(controller->GetMaxDose().ToInt32(), c.maxDoseMl) << text;
        // The comparison is in whole litres: 999990 / 1000 * 1000 is 999000 in integers, and a
        // shown 999 times 1000 gives the same.
        EXPECT_EQ(static_cast<std::int32_t>(std::stod(f.Value("mxd")) * 1000), c.maxDoseMl / 1000 * 1000)
            << "the maximum dose shown";
        EXPECT_EQ(serial::TParametersString(text).GetIntParam("pt", 0), 0);
    }
}

TEST(DeviceParams, TheGaugeForms)
{
    // Every form's keys, written and read back.
    for (int type = 0; type < 32; ++type) {
        const TFrameTable* table = nullptr;
        if (!FindLmAddParamsForm(static_cast<std::uint8_t>(type), table))
            continue;
        SCOPED_TRACE(table->className);
        TAddParamsLogic logic = TAddParamsLogic::ForGauge(type);
        logic.Load("");
        EXPECT_EQ(logic.GetParams(), "") << "all defaults write nothing";
        for (const TFrameKey& key : table->keys) {
            SCOPED_TRACE(key.key);
            TParamsFrameLogic f(*table, [type] { TPumpContext c; c.type = type; return c; }());
            f.LoadParams("");
            // Unlike the pump test, this one sends every key through the cycle and does not demand
            // that something was written: a key for which 77 or the flipped box saves nothing
            // passes too, provided that the second frame saves the same.
            if (TParamsFrameLogic::IsBox(key.kind))
                f.SetChecked(key.key, !f.Checked(key.key));
            else
                f.SetValue(key.key, "77");
            const std::string saved = f.SaveParams("");
            TParamsFrameLogic again(*table, f.Context());
            EXPECT_EQ(again.LoadParams(saved), "");
            EXPECT_EQ(again.SaveParams(""), saved);
        }
    }
    // sd shows how a default depends on the type: 0 is written for type 14, whose default is 1,
    // and not for type 8. In the type 10 row clearing sf drops lt:1500 while lf:1 stays.
    struct Row {
        int type;
        const char* params;
        std::function<void(TParamsFrameLogic&)> change;
        const char* saved;
    } cases[] = {
        {14, "", [](TParamsFrameLogic& f) { EXPECT_EQ(f.Value("sd"), "1"); f.SetValue("sd", "0"); }, "sd:0"},
        {8, "", [](TParamsFrameLogic& f) { f.SetValue("sd", "0"); }, ""},
        {10, "lf:1;lt:1500", [](TParamsFrameLogic& f) { EXPECT_EQ(f.Value("lt"), "1500"); f.SetChecked("sf", false); },
         "lf:1"},
        {17, "", [](TParamsFrameLogic& f) { EXPECT_EQ(f.Value("fmm"), "-1"); }, ""},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.type);
        TAddParamsLogic logic = TAddParamsLogic::ForGauge(c.type);
        logic.Load(c.params);
        ASSERT_NE(logic.Frame(), nullptr);
        c.change(*logic.Frame());
        EXPECT_EQ(logic.GetParams(), c.saved);
    }
}

TEST(DeviceParams, KeysThatPackSeveralControls)
{
    // Each row loads a string, lets change look at or alter the controls, and compares what is
    // saved. A null change tests loading and saving alone, as with dd:500 on type 33.
    struct Row {
        const char* name;
        int type;
        const char* params;
        std::function<void(TParamsFrameLogic&)> change;
        const char* saved;
    } cases[] = {
        {"Gilbarco 16 in ml with factor 1 writes no dd", 16, "", nullptr, ""},
        {"the same settings on type 3 write dd:d", 3, "", [](TParamsFrameLogic& f) { f.SetChecked("ddml", true); },
         "dd:d"},
        {"dd m/10 round trip", 3, "dd:m/10", [](TParamsFrameLogic& f) {
             // The letter and the number go to different controls: m clears ddml, and /10 ticks
             // dddiv and puts 10 into ddk.
             EXPECT_FALSE(f.Checked("ddml"));
             EXPECT_TRUE(f.Checked("dddiv"));
             EXPECT_EQ(f.Value("ddk"), "10");
         }, "dd:m/10"},
        {"6 sets both displays", 3, "6", [](TParamsFrameLogic& f) { EXPECT_TRUE(f.Checked("6c")); }, "6"},
        {"equal multipliers give md", 3, "md:0,10", [](TParamsFrameLogic& f) { EXPECT_EQ(f.Value("pmul"), "10,00"); },
         "md:0,10"},
        {"Bachmann direct 2.5 round trip", 7, "direct:2,5", [](TParamsFrameLogic& f) {
             EXPECT_TRUE(f.Checked("direct"));
             EXPECT_EQ(f.Value("dmul"), "2,5");
         }, "direct:2,5"},
        {"Bachmann bare direct", 14, "direct", nullptr, "direct"},
        {"Iskra lt comes back as dq 1000", 37, "lt", [](TParamsFrameLogic& f) { EXPECT_EQ(f.Value("dq"), "1000"); },
         "dq:1000"},
        {"Iskra type defaults write nothing", 45, "", [](TParamsFrameLogic& f) {
             EXPECT_EQ(f.Value("rt"), "300");
             EXPECT_TRUE(f.Checked("pc"));
         }, ""},
        {"Kienzle pet at 350 writes no dd", 33, "", [](TParamsFrameLogic& f) { f.SetChecked("pet", true); }, "pet"},
        {"Kienzle poll 500", 33, "dd:500", nullptr, "dd:500"},
        {"AZT 2 folds an older divisor into its multiplier", 27, "pm:2;pd:4", [](TParamsFrameLogic& f) {
             // 2 divided by 4 gives the 0,5 of the single multiplier, and pd is not written any
             // more.
             EXPECT_EQ(f.Value("pm"), "0,5");
         }, "pm:0,5"},
        {"Wayne Dresser start dose default", 19, "", [](TParamsFrameLogic& f) { EXPECT_EQ(f.Value("csv"), "999,99"); },
         ""},
        {"Europump minimum dose", 55, "", [](TParamsFrameLogic& f) { EXPECT_EQ(f.Value("mnstd"), "1000"); }, ""},
        {"Nuovo Pignone version 1 with ГНК", 21, "old;gas;ctr", [](TParamsFrameLogic& f) {
             // old is shown as version 1. pcc is ticked although the string has no pc, and saving
             // then writes pc between gas and ctr.
             EXPECT_EQ(f.Value("ver"), "1");
             EXPECT_TRUE(f.Checked("pcc"));
         }, "old;gas;pc;ctr"},
        {"Nuovo Pignone version 2 writes no version", 21, "", [](TParamsFrameLogic& f) {
             EXPECT_EQ(f.Value("cd"), "2");
         }, ""},
        {"Nuovo Pignone version 3 with its false-start lock", 21, "", [](TParamsFrameLogic& f) {
             f.SetValue("ver", "3");
             f.SetChecked("cmb", true);
         }, "new;cm"},
        {"Bachmann preset start", 7, "pppt:1", [](TParamsFrameLogic& f) { EXPECT_EQ(f.Value("pppt"), "1"); },
         "pppt:1"},
        {"Wayne Dresser LJ86x start type pt60", 22, "pt60;nc:5", [](TParamsFrameLogic& f) {
             EXPECT_EQ(f.Value("start"), "2");
             EXPECT_EQ(f.Value("nc"), "5");
         }, "nc:5;pt60"},
        {"Wayne Dresser LJ86x first start type writes nothing", 22, "", [](TParamsFrameLogic& f) {
             EXPECT_EQ(f.Value("start"), "1");
         }, ""},
        {"Tokheim PREMIER flags follow prm", 30, "spd", [](TParamsFrameLogic& f) {
             // spd is loaded but locked while prm is clear; the loaded value is not lost, and it
             // is saved after prm is ticked.
             EXPECT_FALSE(f.Enabled("spd"));
             f.SetChecked("prm", true);
             EXPECT_TRUE(f.Enabled("spd"));
         }, "prm;spd"},
        {"Nova start without a second Enter", 56, "", [](TParamsFrameLogic& f) { f.SetChecked("fs", true); }, "fs:0"},
        {"Livny cost multiplier follows the price one", 39, "pm:2", [](TParamsFrameLogic& f) {
             EXPECT_EQ(f.Value("cm"), "2");
         }, "pm:2"},
        {"Livny kind asked to change the step", 39, "", [](TParamsFrameLogic& f) {
             // Ticking asn asks whether to change the step, and the answer comes from confirm,
             // which the test sets to record the question and agree. Agreeing puts 1000 into md.
             std::vector<std::string> asked;
             f.confirm = [&asked](const std::string& q) {
                 asked.push_back(q);
                 return true;
             };
             f.SetChecked("asn", true);
             EXPECT_EQ(asked, std::vector<std::string>{
                                  "Для данного типа контроллера дискретность отсчета должна составлять 1000мл. Изменить?"});
             EXPECT_EQ(f.Value("md"), "1000");
             // Ticking trk clears asn and the step is back at 10, which is not written, so the
             // saved string is trk alone.
             f.SetChecked("trk", true);
             EXPECT_FALSE(f.Checked("asn")) << "one kind at a time";
             // The first function refers to asked, which ends with this lambda while the frame
             // lives on until GetParams; replacing it leaves no reference to a dead vector.
             f.confirm = [](const std::string&) { return false; };
             EXPECT_EQ(f.Value("md"), "10");
         }, "trk"},
        {"Kienzle calibration", 54, "cc:1000/998", [](TParamsFrameLogic& f) { EXPECT_EQ(f.Value("ccs"), "998"); },
         "cc:1000/998"},
    };
    for (const Row& c : cases) {
        SCOPED_TRACE(c.name);
        TAddParamsLogic logic = TAddParamsLogic::ForPump(Pump(c.type));
        logic.Load(c.params);
        ASSERT_NE(logic.Frame(), nullptr);
        if (c.change)
            c.change(*logic.Frame());
        // Putting the line back as it was must add nothing: none of the expected strings has a b,
        // d, p or s key.
        logic.SetLine(logic.Line());
        std::string saved = logic.GetParams();
        EXPECT_EQ(saved, c.saved);
        // Free text would come back unchanged without being understood. An empty freeText proves
        // that the line or the frame claimed every item.
        EXPECT_EQ(logic.freeText, "");
    }
}

// What the drivers read: the same key with the frame's meaning.
TEST(DeviceParams, TheDemoAndShelfDriversReadTheFramesKeys)
{
    TAddParamsLogic shelf = TAddParamsLogic::ForPump(Pump(50));
    shelf.Load("");
    shelf.Frame()->SetValue("msd", "2000");
    shelf.Frame()->SetValue("rt", "45");
    // np is written when its box is cleared; the box and the key have opposite senses, and so have
    // those of nc below.
    shelf.Frame()->SetChecked("np", false);
    const serial::TParametersString written{shelf.GetParams()};
    // The fallback 1000 differs from the 2000 set above, so the result can only come from the
    // written key.
    EXPECT_EQ(written.GetIntParam("msd", 1000), 2000) << "the shelf controller's minimum dose";
    EXPECT_EQ(written.GetIntParam("rt", 30), 45) << "the shelf connection's answer time-out";
    EXPECT_TRUE(written.HasParam("np")) << "no pause";
    EXPECT_EQ(written.GetIntParam("pt", 20), 20) << "absent: the driver's default, the frame's default";

    TAddParamsLogic demo = TAddParamsLogic::ForPump(Pump(0));
    demo.Load("");
    demo.Frame()->SetChecked("nc", false);
    demo.Frame()->SetValue("cd", "6");
    const serial::TParametersString d{demo.GetParams()};
    EXPECT_TRUE(d.HasParam("nc")) << "the demo pump without a totaliser";
    EXPECT_EQ(d.GetIntParam("cd", 7), 6);
    EXPECT_EQ(d.GetIntParam("dq", 10), 10);
}

}  // namespace
}  // namespace configurator
