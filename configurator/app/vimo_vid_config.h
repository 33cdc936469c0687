// The set-up of the Vimo terminals that identify vehicles (driver type 3):
// what the dialog "Конфигурация ИТС \"ВИМО\"" lists and decides. Its two
// texts are the terminal list (records of devices::TVimoVidConfig joined
// by "~") and the common options; the dialog edits one row a terminal.
//
// COM entries are the serial ports COM1..COM32 (values 0..31) and then the
// station's network channel devices (their IDs carry bit 24) named "C7-"
// and their number from 1. A terminal of a network channel keeps that
// device's IP address in its record and -1 as its COM number there; read
// back, it gets the first device of the same address as its COM entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/station/vehicles/vimo.h"
#include "devices/station/vehicles/vid_setup_registry.h"

namespace configurator {

inline constexpr std::int32_t kVimoNetChannelBit = 0x1000000;

// A network channel device of the station (Vexa7Devices).
struct TVimoNetDevice {
    std::int32_t id = 0;
    std::string ipAddress;
};

struct TVimoChoice {
    std::int32_t value = 0;
    std::string text;
    std::string ipAddress;  // a network channel device's
};

class TVimoVidConfigLogic {
public:
    static constexpr const char* kCaption = "Конфигурация ИТС \"ВИМО\"";

    TVimoVidConfigLogic(const devices::TVidProductList& products, std::vector<TVimoNetDevice> netDevices,
                        const std::string& list, const std::string& params);

    const std::vector<TVimoChoice>& Coms() const { return coms_; }
    const std::vector<TVimoChoice>& Channels() const { return channels_; }
    const std::vector<TVimoChoice>& Products() const { return products_; }

    // The options of the parameter text.
    bool bothCards = true;
    bool noModeQuestion = false;
    std::int32_t idLength = 5;

    // The terminals in grid order.
    std::vector<devices::TVimoVidConfig> rows;
    // A new row: nothing set, the four keys without a product.
    static devices::TVimoVidConfig NewRow();
    // What posting a row does: a serial port drops the IP address, a
    // network channel brings its device's.
    void PostRow(devices::TVimoVidConfig& row) const;

    // Checks every row in grid order; the first refusal's text, or empty
    // when list and params got the new texts.
    std::string Save(std::string& list, std::string& params) const;

    // Index of a value in a choice list; -1 when it is not there.
    static int IndexOf(const std::vector<TVimoChoice>& choices, std::int32_t value);
    // "1,2,3" for the pumps up to the first not above 0, and back (at most
    // 16; a bad or missing item is 0).
    static std::string PumpsText(const devices::TVimoVidConfig& row);
    static void SetPumps(devices::TVimoVidConfig& row, const std::string& text);

private:
    std::vector<TVimoNetDevice> netDevices_;
    std::vector<TVimoChoice> coms_, channels_, products_;
};

}  // namespace configurator
