// The demo devices program: its command line, and the program as a process
// mapping its simulators into the COM port table, a price display line
// answering through the port factory by COM number, the RFR reader found by
// the reader search and the KDE reader acknowledging, and the table as it
// was once SIGTERM ended it.
#include "tools/demo_devices/demo_devices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "core/channels/com_port.h"
#include "devices/serial/port_address.h"
#include "devices/station/prices/price_display_driver.h"
#include "devices/terminals/mifare/mifare_reader.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/build_paths.h"
#include "platform/os/tests/child_process.h"
#include "platform/os/tests/test_folder.h"

namespace demo_devices {
namespace {

TEST(DemoDeviceArgs, ChoicesAndRussianErrors)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
        int shelf;
        int prices;
        const char* error;
        int tanks = 0;
        int pylon = 0;
    };
    const Case cases[] = {
        {{}, true, kDefaultShelfCom, kDefaultPricesCom, "", kDefaultTanksCom, kDefaultPylonCom},
        {{"tanks", "pylon=40"}, true, 0, 0, "", kDefaultTanksCom, 40},
        {{"tanks=9", "pylon=9"}, false, 0, 0, "Два устройства на одном COM-порту: COM9"},
        {{"rfr", "mcr=9", "bcr"}, true, 0, 0, ""},
        {{"mcr=7", "bcr=7"}, false, 0, 0, "Два устройства на одном COM-порту: COM7"},
        {{"shelf"}, true, kDefaultShelfCom, 0, ""},
        {{"prices=5"}, true, 0, 5, ""},
        {{"shelf=3", "prices"}, true, 3, kDefaultPricesCom, ""},
        {{"sign"}, false, 0, 0, "Неизвестное устройство: sign"},
        {{"shelf=0"}, false, 0, 0, "Неверный номер COM-порта"},
        {{"shelf=256"}, false, 0, 0, "Неверный номер COM-порта"},
        {{"shelf=x1"}, false, 0, 0, "Неверный номер COM-порта"},
        {{"shelf="}, false, 0, 0, "Неверный номер COM-порта"},
        {{"shelf=7", "prices=7"}, false, 0, 0, "Два устройства на одном COM-порту: COM7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        TDemoDeviceChoice choice;
        std::string error;
        ASSERT_EQ(ParseDemoDeviceArgs(c.args, choice, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(choice.shelfCom, c.shelf);
            EXPECT_EQ(choice.pricesCom, c.prices);
            const bool readers = c.args.empty() || c.args[0] == "rfr";
            EXPECT_EQ(choice.rfrCom, readers ? kDefaultRfrCom : 0);
            EXPECT_EQ(choice.mcrCom, c.args.empty() ? kDefaultMcrCom : readers ? 9 : 0);
            EXPECT_EQ(choice.bcrCom, readers ? kDefaultBcrCom : 0);
            EXPECT_EQ(choice.tanksCom, c.tanks);
            EXPECT_EQ(choice.pylonCom, c.pylon);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

// "vimo" is both a device of the command line and the word of the Vimo
// terminal's commands: the terminal alone ("nr_demo_devices vimo", as the
// demo station's page has it) was read as a command of a running one.
TEST(DemoDeviceArgs, TheCommandsOfARunningOneAndTheDevices)
{
    struct Case {
        std::vector<std::string> words;
        bool command;
    } cases[] = {
        {{"vimo"}, false},
        {{"vimo", "petrol"}, false},
        {{"vimo", "shelf=30"}, false},
        {{"vimo=29"}, false},
        {{"shelf", "vimo"}, false},
        {{}, false},
        {{"vimo", "client"}, true},
        {{"vimo", "type", "10"}, true},
        {{"vimo", "operatr"}, true},  // the running one says it knows no such command
        {{"lift", "1", "1"}, true},
        {{"hang", "1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        EXPECT_EQ(IsControlCommand(c.words), c.command);
        if (c.command) continue;
        TDemoDeviceChoice choice;
        std::string error;
        ASSERT_TRUE(ParseDemoDeviceArgs(c.words, choice, error)) << error;
        const bool vimo = std::find_if(c.words.begin(), c.words.end(), [](const std::string& w) {
                              return w.rfind("vimo", 0) == 0;
                          }) != c.words.end();
        EXPECT_EQ(choice.vimoCom, vimo || c.words.empty() ? kDefaultVimoCom : 0);
    }
}

// A clock frame to the display at address 1 through COM<com>, opened by
// number through the port factory; true when the line answered it.
bool DisplayAnswers(int com)
{
    auto port = serial::CreateComPort("COM" + std::to_string(com), 0);
    port->Open(com - 1);
    devices::TMyFrame request;
    devices::TMyFrame answer;
    request.SetAddress(1);
    request.SetCommand(3);
    request.SetDataLength(7);
    request.SetCRC();
    try {
        serial::SendFrameAndReceive(*port, request, answer, 1000);
    } catch (const std::exception&) {
        return false;
    }
    return answer.GetCommand() == 3;
}

TEST(DemoDevicesProgram, MapsItsDevicesUntilSigtermAndGivesTheTableBack)
{
    // COM22 names a real port before the run: it is taken over and given
    // back, not lost.
    ASSERT_TRUE(os::SetComPortDevicePath(22, "/dev/ttyUSB0"));
    ASSERT_TRUE(os::SetComPortDevicePath(21, ""));
    nr_testing::ChildProcess program(NR_DEMO_DEVICES_PROGRAM, {});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForLine("Готово"));
    ASSERT_EQ(program.Lines().size(), 13u);
    EXPECT_EQ(program.Lines()[0].rfind("COM21: модуль ТРК полки", 0), 0u) << program.Lines()[0];
    EXPECT_EQ(program.Lines()[1].rfind("COM22: линия дисплеев цен", 0), 0u) << program.Lines()[1];
    EXPECT_EQ(program.Lines()[2].rfind("COM23: считыватель карт RFR", 0), 0u) << program.Lines()[2];
    EXPECT_EQ(program.Lines()[3].rfind("COM24: считыватель магнитных карт KDE", 0), 0u) << program.Lines()[3];
    EXPECT_EQ(program.Lines()[4].rfind("COM25: сканер штрих-кодов", 0), 0u) << program.Lines()[4];
    EXPECT_EQ(program.Lines()[5].rfind("COM26: контроллер промавтоматики", 0), 0u) << program.Lines()[5];
    EXPECT_EQ(program.Lines()[6].rfind("COM27: линия стелы", 0), 0u) << program.Lines()[6];
    EXPECT_EQ(program.Lines()[7].rfind("COM16: весы с печатью этикеток ВП-6Ф", 0), 0u) << program.Lines()[7];
    EXPECT_EQ(program.Lines()[8].rfind("COM28: процессинговый терминал Petrol+", 0), 0u) << program.Lines()[8];
    EXPECT_EQ(program.Lines()[9].rfind("COM29: терминал Вимо (адрес 1)", 0), 0u) << program.Lines()[9];
    EXPECT_EQ(program.Lines()[10], "Пистолеты полки: nr_demo_devices lift <сторона> <пистолет> | hang <сторона>");
    EXPECT_EQ(program.Lines()[11], "Карты Вимо: nr_demo_devices vimo operator | client | remove | pin | type <цифры>");
    // The reader dialog's search finds the RFR reader at the speed it
    // listens at; the KDE reader acknowledges a wake-up command.
    std::int32_t portIndex = -1, speed = -1;
    EXPECT_TRUE(terminals::TRfrMifareReader::FindRfrReaders("ct:com;rt:150", {}, portIndex, speed, {23}));
    EXPECT_EQ(portIndex, 22);
    EXPECT_EQ(speed, 57600);
    {
        core::TComPort kde;
        kde.Open(23);
        const char wake[4] = {0x02, 0x43, 0x03, 0x40};
        kde.Write(wake, 4, -1);
        char ack[4] = {};
        EXPECT_EQ(kde.Read(ack, 4, 2000), 4);
        EXPECT_EQ(std::string(ack, 4), std::string("\x02\x04\x03\x07", 4));
        kde.Close();
    }
    {
        // The label scale answers its address byte, sent at mark parity.
        core::TComPort scale;
        scale.SetBaudRate(9600);
        scale.SetParity(core::kParityMark);
        scale.Open(15);
        const char address = 0;
        scale.Write(&address, 1, -1);
        char reply = 0;
        EXPECT_EQ(scale.Read(&reply, 1, 2000), 1);
        EXPECT_EQ(reply, 1);
        scale.Close();
    }
    {
        // The Petrol+ terminal acknowledges the station's enquiry at the
        // line settings of proccard.cfg's defaults (9600 baud, 7 data bits,
        // even parity).
        core::TComPort petrol;
        petrol.SetBaudRate(9600);
        petrol.SetDataBits(7);
        petrol.SetParity(core::kParityEven);
        petrol.Open(27);
        const char enquiry[4] = {0x05, 0x7F, 0x7F, 0x00};
        petrol.Write(enquiry, 4, -1);
        char ack = 0;
        EXPECT_EQ(petrol.Read(&ack, 1, 2000), 1);
        EXPECT_EQ(ack, 0x06);
        petrol.Close();
    }
    {
        // The Vimo terminal at address 1 answers the status request
        // (18 01 01 35 C8 C7) with a frame of its own address.
        core::TComPort vimo;
        vimo.Open(28);
        const char status[6] = {0x18, 0x01, 0x01, 0x35, static_cast<char>(0xC8), static_cast<char>(0xC7)};
        vimo.Write(status, 6, -1);
        char head[3] = {};
        EXPECT_EQ(vimo.Read(head, 3, 2000), 3);
        EXPECT_EQ(head[0], 0x18);
        EXPECT_EQ(head[1], 0x01);
        vimo.Close();
    }
    EXPECT_EQ(os::ComPortDevicePath(21).rfind("/dev/pts/", 0), 0u) << os::ComPortDevicePath(21);
    EXPECT_TRUE(os::ComPortExists(21));
    EXPECT_TRUE(os::ComPortExists(22));
    EXPECT_TRUE(DisplayAnswers(22));

    EXPECT_EQ(program.Stop(SIGTERM), 0) << "a clean end on SIGTERM";
    EXPECT_EQ(os::ComPortDevicePath(21), "/dev/ttyS20") << "its own entry removed";
    EXPECT_EQ(os::ComPortDevicePath(22), "/dev/ttyUSB0") << "the port mapped before given back";
    os::SetComPortDevicePath(22, "");
}

// The shelf module's nozzles go up and down by the control line, so that a
// fuelling through the shelf dispenser can run to its end. The regression:
// nothing could lift a nozzle, and a fuelling never started.
TEST(DemoDevicesControl, LiftsAndHangsTheShelfNozzles)
{
    TDemoDeviceChoice choice;
    choice.shelfCom = 41;
    TDemoDevices devices(choice);
    struct Case {
        const char* name;
        const char* line;
        bool done;
        const char* answer;
        int liftedOnSide1;
    } cases[] = {
        {"lift", "lift 1 3", true, "Сторона 1: снят пистолет 3", 3},
        {"another side", "lift 2 1", true, "Сторона 2: снят пистолет 1", 3},
        {"hang", "hang 1", true, "Сторона 1: пистолет повешен", 0},
        {"side out of range", "lift 3 1", false, "Неверная сторона: 3 (1 или 2)", 0},
        {"nozzle out of range", "lift 1 6", false, "Неверный пистолет: 6 (1..5)", 0},
        {"no number", "lift 1 x", false, "Неверный пистолет: x (1..5)", 0},
        {"unknown", "pour 1", false, "Неизвестная команда: pour 1 (lift <сторона> <пистолет>, hang <сторона>)", 0},
        {"words missing", "lift 1", false, "Неизвестная команда: lift 1 (lift <сторона> <пистолет>, hang <сторона>)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string answer;
        EXPECT_EQ(devices.Control(c.line, answer), c.done);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(devices.LiftedNozzle(1), c.liftedOnSide1);
    }
    EXPECT_EQ(devices.LiftedNozzle(2), 1);
    TDemoDeviceChoice pricesOnly;
    pricesOnly.pricesCom = 42;
    TDemoDevices noShelf(pricesOnly);
    std::string answer;
    EXPECT_FALSE(noShelf.Control("lift 1 1", answer));
    EXPECT_EQ(answer, "Модуль ТРК полки не запущен");
}

// The Vimo terminal's cards go on and off its reader, and the keypad is
// typed on, by the control line; a line the terminal has no use for says
// so.
TEST(DemoDevicesControl, LaysTheVimoCardsOnTheReaderAndTypesOnTheKeypad)
{
    TDemoDeviceChoice choice;
    choice.vimoCom = 44;
    TDemoDevices devices(choice);
    struct Case {
        const char* name;
        const char* line;
        bool done;
        const char* answer;
    } cases[] = {
        {"the operator card", "vimo operator", true, "Вимо: на считывателе карта оператора (PIN 18838586676582)"},
        {"its PIN", "vimo pin", true, "Вимо: набран PIN оператора"},
        {"the client card", "vimo client", true, "Вимо: на считывателе карта клиента (счёт 4321, 20 л АИ-92)"},
        {"digits", "vimo type 10", true, "Вимо: набрано 10"},
        {"not digits", "vimo type 1x", false, "Вимо: на клавиатуре терминала только цифры (не более 16)"},
        {"too many digits", "vimo type 12345678901234567", false,
         "Вимо: на клавиатуре терминала только цифры (не более 16)"},
        {"card off", "vimo remove", true, "Вимо: карта снята"},
        {"unknown", "vimo wave", false,
         "Неизвестная команда терминала Вимо (vimo operator | client | remove | pin | type <цифры>)"},
        {"words missing", "vimo", false,
         "Неизвестная команда терминала Вимо (vimo operator | client | remove | pin | type <цифры>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string answer;
        EXPECT_EQ(devices.Control(c.line, answer), c.done);
        EXPECT_EQ(answer, c.answer);
    }
    TDemoDeviceChoice shelfOnly;
    shelfOnly.shelfCom = 45;
    TDemoDevices noVimo(shelfOnly);
    std::string answer;
    EXPECT_FALSE(noVimo.Control("vimo client", answer));
    EXPECT_EQ(answer, "Терминал Вимо не запущен");
}

// A second nr_demo_devices hands the command to the running one, whose
// output answers it; without a running one it says so.
TEST(DemoDevicesProgram, TheCommandLineLiftsAndHangsANozzleOfTheRunningOne)
{
    const std::string runtime = os::testing::FreshTestFolder("demo_devices_control");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    {
        nr_testing::ChildProcess nobody(NR_DEMO_DEVICES_PROGRAM, {"lift", "1", "2"});
        ASSERT_TRUE(nobody.Started());
        EXPECT_EQ(nobody.Stop(0), 1) << "no program to lift it";
    }
    nr_testing::ChildProcess program(NR_DEMO_DEVICES_PROGRAM, {"shelf=43"});
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForLine("Готово"));
    for (const auto& [args, answer] : {std::pair<std::vector<std::string>, std::string>{{"lift", "1", "2"},
                                                                                        "Сторона 1: снят пистолет 2"},
                                       {{"hang", "1"}, "Сторона 1: пистолет повешен"},
                                       {{"lift", "9", "1"}, "Неверная сторона: 9 (1 или 2)"}}) {
        SCOPED_TRACE(answer);
        nr_testing::ChildProcess command(NR_DEMO_DEVICES_PROGRAM, args);
        ASSERT_TRUE(command.Started());
        EXPECT_EQ(command.Stop(0), 0);
        EXPECT_TRUE(program.WaitForLine(answer));
    }
    EXPECT_EQ(program.Stop(SIGTERM), 0);
    ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(DemoDevicesProgram, CtrlCEndsItCleanlyAlsoStartedInTheBackground)
{
    // A shell's background job starts with SIGINT ignored.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &previous);
    nr_testing::ChildProcess program(NR_DEMO_DEVICES_PROGRAM, {"prices=30"});
    sigaction(SIGINT, &previous, nullptr);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForLine("Готово"));
    EXPECT_NE(os::ComPortDevicePath(30), "/dev/ttyS29");
    EXPECT_EQ(program.Stop(SIGINT), 0);
    EXPECT_EQ(os::ComPortDevicePath(30), "/dev/ttyS29");
}

TEST(DemoDevicesProgram, ABadArgumentEndsWithItsErrorAndMapsNothing)
{
    ASSERT_TRUE(os::SetComPortDevicePath(21, ""));
    nr_testing::ChildProcess program(NR_DEMO_DEVICES_PROGRAM, {"sign"});
    ASSERT_TRUE(program.Started());
    EXPECT_FALSE(program.WaitForLine("Готово"));
    EXPECT_EQ(program.Stop(0), 2);
    EXPECT_EQ(os::ComPortDevicePath(21), "/dev/ttyS20");
}

}  // namespace
}  // namespace demo_devices
