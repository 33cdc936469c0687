/*
 * Turns a command line into a choice of COM numbers, runs the chosen simulators and points the COM
 * port table at their pseudo-terminals for as long as the TDemoDevices object lives.
 * ParseDemoDeviceArgs fills the choice through the device table, and the constructor starts a
 * simulator for each non-zero number and hands its slave path to Map. Map remembers the earlier
 * table entry, which Unmap writes back on destruction or when the constructor fails. While the
 * devices run, Control works the shelf nozzles itself and passes lines that begin with "vimo" to
 * VimoControl.
 */
#include "tools/demo_devices/demo_devices.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "devices/pumps/drivers/shelf/shelf_frame.h"
#include "devices/pumps/drivers/shelf/simulator/shelf_simulator.h"
#include "devices/scales/simulator/vp6f_simulator.h"
#include "devices/serial/modbus_slave_simulator.h"
#include "devices/station/prices/price_line_simulator.h"
#include "devices/terminals/mifare/rfr_simulator.h"
#include "devices/terminals/simulators/petrol_simulator.h"
#include "devices/terminals/simulators/sample_cards.h"
#include "devices/terminals/simulators/vimo_simulator.h"
#include "platform/os/serial_port.h"
#include "platform/rtl/format.h"
#include "tools/demo_devices/card_line_simulator.h"

namespace demo_devices {
namespace {

bool ParseCom(const std::string& text, int& com)
{
    // The length and digit checks come first, so std::stoi can neither throw nor overflow. Leading
    // zeros pass ("021" is 21), while "0" and "256" fail the range check below.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    com = std::stoi(text);
    return com >= 1 && com <= 255;
}

// The table's answer for a number without an entry.
std::string DefaultPath(int com) { return "/dev/ttyS" + std::to_string(com - 1); }

// Each row ties a command-line name to its field in TDemoDeviceChoice and its default COM number,
// so parsing and the clash check are plain loops over the table. A new device needs a row here,
// its name in the error text of ParseDemoDeviceArgs and a block in the TDemoDevices constructor.
const struct {
    const char* name;
    int TDemoDeviceChoice::*slot;
    int com;
} kDevices[] = {
    {"shelf", &TDemoDeviceChoice::shelfCom, kDefaultShelfCom},
    {"prices", &TDemoDeviceChoice::pricesCom, kDefaultPricesCom},
    {"rfr", &TDemoDeviceChoice::rfrCom, kDefaultRfrCom},
    {"mcr", &TDemoDeviceChoice::mcrCom, kDefaultMcrCom},
    {"bcr", &TDemoDeviceChoice::bcrCom, kDefaultBcrCom},
    {"tanks", &TDemoDeviceChoice::tanksCom, kDefaultTanksCom},
    {"pylon", &TDemoDeviceChoice::pylonCom, kDefaultPylonCom},
    {"scales", &TDemoDeviceChoice::scalesCom, kDefaultScalesCom},
    {"petrol", &TDemoDeviceChoice::petrolCom, kDefaultPetrolCom},
    {"vimo", &TDemoDeviceChoice::vimoCom, kDefaultVimoCom},
};

// "vimo", "shelf=30": a device of the command line, with or without its COM.
bool NamesDevice(const std::string& arg)
{
    // Without '=' find gives npos and substr keeps the whole word. The part after '=' is not
    // checked here: "vimo shelf=abc" still counts as a list of devices, and ParseDemoDeviceArgs
    // then refuses the number.
    const std::string name = arg.substr(0, arg.find('='));
    return std::any_of(std::begin(kDevices), std::end(kDevices), [&](const auto& d) { return name == d.name; });
}

}  // namespace

bool ParseDemoDeviceArgs(const std::vector<std::string>& args, TDemoDeviceChoice& choice, std::string& error)
{
    // Starts from all zeros, so nothing from an earlier use of the struct stays chosen. When the
    // result is false, the devices read before the bad argument may already be set.
    choice = {};
    const auto& devices = kDevices;
    if (args.empty()) {
        // The defaults differ from one another, so this path needs no clash check.
        for (const auto& d : devices) choice.*d.slot = d.com;
        return true;
    }
    for (const std::string& arg : args) {
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        const auto* device =
            std::find_if(std::begin(devices), std::end(devices), [&](const auto& d) { return name == d.name; });
        if (device == std::end(devices)) {
            error = "Неизвестное устройство: " + arg +
                    " (shelf, prices, rfr, mcr, bcr, tanks, pylon, scales, petrol, vimo)";
            return false;
        }
        int com = device->com;
        if (eq != std::string::npos && !ParseCom(arg.substr(eq + 1), com)) {
            error = "Неверный номер COM-порта: " + arg + " (1..255)";
            return false;
        }
        // A device named twice keeps its last number: "shelf=30 shelf=31" gives COM31.
        choice.*device->slot = com;
    }
    // Runs once all arguments are read, because a default can clash with a number given for
    // another device: "shelf prices=21" puts both on COM21 and is refused. Zero means not chosen,
    // so two zeros are no clash.
    for (std::size_t i = 0; i < std::size(devices); ++i)
        for (std::size_t j = i + 1; j < std::size(devices); ++j)
            if (choice.*devices[i].slot != 0 && choice.*devices[i].slot == choice.*devices[j].slot) {
                error = "Два устройства на одном COM-порту: COM" + std::to_string(choice.*devices[i].slot);
                return false;
            }
    return true;
}

TDemoDevices::TDemoDevices(const TDemoDeviceChoice& choice)
{
    try {
        // The blocks share one order: build the simulator, give it its cards, registers or
        // settings, and only then map it, so that the COM number leads to a device that is already
        // set up. A zero number leaves the pointer null, which the control methods test for.
        if (choice.shelfCom != 0) {
            shelf_ = std::make_unique<pumps::shelf::TShelfSimulator>(2, 19200);
            // Totalisers that read as something on every nozzle of side 1.
            for (int position = 1; position <= 5; ++position)
                shelf_->SetTotaliser(1, position, 100000 * position);
            Map(choice.shelfCom, shelf_->SlavePath(), "модуль ТРК полки (модуль 2, 19200 бод, адреса 20..29)");
        }
        if (choice.pricesCom != 0) {
            prices_ = std::make_unique<devices::TPriceLineSimulator>();
            Map(choice.pricesCom, prices_->SlavePath(), "линия дисплеев цен");
        }
        if (choice.rfrCom != 0) {
            rfr_ = std::make_unique<terminals::TRfrSimulator>();
            rfr_->PresentCard(terminals::TMifareSimCard::Blank(0x0A0B0C0D));
            Map(choice.rfrCom, rfr_->SlavePath(), "считыватель карт RFR (57600 бод, карта 0A0B0C0D)");
        }
        if (choice.mcrCom != 0) {
            mcr_ = std::make_unique<TCardLineSimulator>(true, "?7777000012345=2612", 5000);
            Map(choice.mcrCom, mcr_->SlavePath(), "считыватель магнитных карт KDE (тип 2), карта раз в 5 с");
        }
        if (choice.bcrCom != 0) {
            bcr_ = std::make_unique<TCardLineSimulator>(false, "4607001234562", 5000);
            Map(choice.bcrCom, bcr_->SlavePath(), "сканер штрих-кодов, код раз в 5 с");
        }
        if (choice.tanksCom != 0) {
            tanks_ = std::make_unique<serial::TModbusSlaveSimulator>(1);
            // REAL( R2 R1): tank 1 at 2048 mm, density 0.75, tank 2 at
            // 1000 mm, the valve open.
            tanks_->SetInputRegister(100, 0x4500);
            // The high word sits at the lower address: 0x4500 and 0x0000 join to 0x45000000, which
            // is 2048.0 as an IEEE single. The pairs at 110 and 120 give 0.75 and 1000.0 in the
            // same way.
            tanks_->SetInputRegister(101, 0x0000);
            tanks_->SetInputRegister(110, 0x3F40);
            tanks_->SetInputRegister(111, 0x0000);
            tanks_->SetInputRegister(120, 0x447A);
            tanks_->SetInputRegister(121, 0x0000);
            tanks_->SetDiscreteInput(30, true);
            Map(choice.tanksCom, tanks_->SlavePath(), "контроллер промавтоматики (адрес 1, два резервуара и клапан)");
        }
        if (choice.pylonCom != 0) {
            pylon_ = std::make_unique<devices::TPriceLineSimulator>();
            pylon_->AddUnit(513, 2);
            pylon_->AddUnit(514, 1);
            Map(choice.pylonCom, pylon_->SlavePath(), "линия стелы (ценник UID 513, часы UID 514)");
        }
        if (choice.scalesCom != 0) {
            scales_ = std::make_unique<devices::scales::TVp6fSimulator>();
            std::string label(106, '\0');
            label[0] = 22;
            label[1] = 22;
            scales_->SetLabelParams(label);
            Map(choice.scalesCom, scales_->SlavePath(), "весы с печатью этикеток ВП-6Ф (этикетка B, 30 мм)");
        }
        if (choice.petrolCom != 0) {
            petrol_ = std::make_unique<proccard::sim::TPetrolSimulator>();
            petrol_->InsertCard(kDemoPetrolCard);
            // Purse 1 of the terminal's product 1: 100 l.
            petrol_->SetPurse({1, 1, true, 10000, 0, 99999999});
            petrol_->Start();
            Map(choice.petrolCom, petrol_->SlavePath(),
                rtl::Format("процессинговый терминал Petrol+ (9600 бод, 7E1), карта %s со 100 л в кошельке 1",
                            {kDemoPetrolCard}));
        }
        if (choice.vimoCom != 0) {
            vimo_ = std::make_unique<vimo::TVimoSimulator>(1);
            Map(choice.vimoCom, vimo_->SlavePath(), "терминал Вимо (адрес 1)");
        }
    } catch (const std::exception&) {
        // The destructor does not run for a constructor that throws, so the table entries already
        // taken over are given back here. The simulators built so far are freed by their
        // unique_ptr members.
        Unmap();
        throw;
    }
}

// The body runs before the members are destroyed, so the table stops naming the pseudo-terminals
// while their simulators still exist.
TDemoDevices::~TDemoDevices() { Unmap(); }

std::string ControlPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty variable counts as unset, or the path would land in the root directory. The
    // fallback carries the user id, so that users sharing /tmp get different names.
    if (runtime && *runtime)
        return std::string(runtime) + "/nr_demo_devices.ctl";
    return "/tmp/nr_demo_devices-" + std::to_string(::getuid()) + ".ctl";
}

bool IsControlCommand(const std::vector<std::string>& words)
{
    // No words are no command; ParseDemoDeviceArgs reads an empty list as all devices at their
    // defaults.
    if (words.empty())
        return false;
    // "vimo" names the terminal's simulator too: alone or among devices it
    // starts it ("nr_demo_devices vimo", "vimo petrol"), followed by
    // anything else it works the running one's cards and keypad.
    if (words[0] == "vimo")
        return words.size() >= 2 && !NamesDevice(words[1]);
    // Only the first word counts here. "lift" with missing or wrong numbers is still a command,
    // and Control answers it with the error text.
    return words[0] == "lift" || words[0] == "hang";
}

bool TDemoDevices::VimoControl(const std::vector<std::string>& words, std::string& answer)
{
    const std::string what = words.size() >= 2 ? words[1] : std::string();
    // The word count is part of the match: "vimo type" and "vimo pin 5" are both refused. This
    // also guarantees that words[2] exists in the "type" branch below.
    const bool known =
        (words.size() == 2 && (what == "operator" || what == "client" || what == "remove" || what == "pin")) ||
        (words.size() == 3 && what == "type");
    if (!known) {
        answer = "Неизвестная команда терминала Вимо (vimo operator | client | remove | pin | type <цифры>)";
        return false;
    }
    // Tested after the syntax, so a mistyped command gets the usage text even when the terminal is
    // not running.
    if (!vimo_) {
        answer = "Терминал Вимо не запущен";
        return false;
    }
    if (what == "operator") {
        vimo_->PresentCard(vimo::testing::OperatorCard(0x0A0B0C01, kDemoVimoOperatorPin, kDemoVimoClientKey));
        answer = "Вимо: на считывателе карта оператора (PIN " + std::to_string(kDemoVimoOperatorPin) + ")";
    } else if (what == "client") {
        vimo_->PresentCard(vimo::testing::PurseCard(0x0A0B0C0D, kDemoVimoClientKey, 92));
        answer = "Вимо: на считывателе карта клиента (счёт 4321, 20 л АИ-92)";
    } else if (what == "remove") {
        vimo_->RemoveCard();
        answer = "Вимо: карта снята";
    } else if (what == "pin") {
        // The operator's PIN goes enciphered, as the terminal sends it.
        vimo_->TypeOnKeypad(std::to_string(kDemoVimoOperatorPin), true);
        answer = "Вимо: набран PIN оператора";
    } else {
        if (words[2].size() > 16 || words[2].find_first_not_of("0123456789") != std::string::npos) {
            answer = "Вимо: на клавиатуре терминала только цифры (не более 16)";
            return false;
        }
        vimo_->TypeOnKeypad(words[2], false);
        answer = "Вимо: набрано " + words[2];
    }
    return true;
}

bool TDemoDevices::Control(const std::string& line, std::string& answer)
{
    // Splitting on white space drops extra blanks and a trailing line end, so " lift  1 2" reads
    // like "lift 1 2".
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    // At most two digits reach std::stoi, so it cannot throw. The value is written even when it is
    // out of range, so it counts only when the result is true.
    auto number = [](const std::string& text, int from, int to, int& value) {
        if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = std::stoi(text);
        return value >= from && value <= to;
    };
    if (!words.empty() && words[0] == "vimo")
        return VimoControl(words, answer);
    int side = 0, position = 0;
    // The exact word count makes words[1], and words[2] for a lift, valid to read further down.
    const bool lift = words.size() == 3 && words[0] == "lift";
    const bool hang = words.size() == 2 && words[0] == "hang";
    if (!lift && !hang) {
        answer = "Неизвестная команда: " + line + " (lift <сторона> <пистолет>, hang <сторона>)";
        return false;
    }
    if (!shelf_) {
        answer = "Модуль ТРК полки не запущен";
        return false;
    }
    if (!number(words[1], 1, 2, side)) {
        answer = "Неверная сторона: " + words[1] + " (1 или 2)";
        return false;
    }
    // "hang" has no third word, so words[2] may be read only for a lift.
    if (lift && !number(words[2], 1, 5, position)) {
        answer = "Неверный пистолет: " + words[2] + " (1..5)";
        return false;
    }
    if (lift) {
        shelf_->LiftNozzle(side, position);
        answer = "Сторона " + std::to_string(side) + ": снят пистолет " + std::to_string(position);
    } else {
        shelf_->HangNozzle(side);
        answer = "Сторона " + std::to_string(side) + ": пистолет повешен";
    }
    return true;
}

// Without a shelf module, or for a side other than 1 and 2, the answer is 0 and the simulator is
// not asked.
int TDemoDevices::LiftedNozzle(int side) { return shelf_ && side >= 1 && side <= 2 ? shelf_->LiftedNozzle(side) : 0; }

void TDemoDevices::Map(int com, const std::string& path, const std::string& what)
{
    // Must be read before the table is written below, or the path to give back would be lost.
    const std::string current = os::ComPortDevicePath(com);
    // A number without an entry reads as its default path, COM21 as /dev/ttyS20. That is kept as
    // an empty string, so Unmap does not turn the default into an entry of its own.
    Mapping mapping{com, current == DefaultPath(com) ? std::string() : current};
    if (!os::SetComPortDevicePath(com, path))
        throw std::runtime_error("Не удалось записать COM" + std::to_string(com) +
                                 " в таблицу COM-портов (NR_MACHINE_CONFIG_DIR)");
    // Recorded only after the table took the new path, so Unmap touches nothing that was not
    // changed.
    mappings_.push_back(mapping);
    lines_.push_back("COM" + std::to_string(com) + ": " + what + " (" + path + ")");
}

void TDemoDevices::Unmap()
{
    // Goes backwards, so that if one COM number were mapped twice, the path from before the run
    // would be written last and stay.
    for (auto it = mappings_.rbegin(); it != mappings_.rend(); ++it)
        os::SetComPortDevicePath(it->com, it->previous);
    // With the list empty, another call does nothing.
    mappings_.clear();
}

}  // namespace demo_devices
