// A processing terminal on a pseudo-terminal behind a COM number, a
// proccard.cfg in a fresh folder naming it, and the log lines kept: the
// ground of the terminal object's and the library's tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "drivers/proccard/proccard_log.h"
#include "devices/terminals/simulators/petrol_simulator.h"
#include "platform/os/serial_port.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"

namespace proccard::testing {

constexpr int kSimCom = 37;  // zero-based: COM38
// Twenty digits, as the card itself reports them. The tests see the host get the number without
// its leading zeros, as 1234567890.
const std::string kSimCard = "00000000001234567890";

// Purse lines of the "_ex" form.
inline std::string PurseLine(int code, int purse, int termCode, const std::string& name, int isMoney = 0,
                             int asMoney = 0, int alt = 0, int query = 0, int def = 0, int lnr = 0)
{
    // PurseLine(95, 1, 1, "ДТ") gives 95,1,1,"ДТ",0,0,0,0,0,0. The name is put between quotes as
    // it is, so it must not contain a quote itself.
    return std::to_string(code) + "," + std::to_string(purse) + "," + std::to_string(termCode) + ",\"" + name +
           "\"," + std::to_string(isMoney) + "," + std::to_string(asMoney) + "," + std::to_string(alt) + "," +
           std::to_string(query) + "," + std::to_string(def) + "," + std::to_string(lnr);
}

// The log hook and the COM port path are set outside the object and put back by the destructor, so
// stations must not overlap. A terminal object that uses one is declared after it and so is
// destroyed first.
class ProccardStation {
public:
    ProccardStation(const std::string& name, int termId, const std::string& addParams,
                    const std::vector<std::string>& purses)
        : dir(os::testing::FreshTestFolder(name))
    {
        SetLogLevel(3);
        // The hook keeps a pointer to this object, which therefore has to stay where it was built.
        previous_ = SetLogHook([this](int, std::string_view, std::string_view text) { log.emplace_back(text); });
        os::SetComPortDevicePath(kSimCom + 1, sim.SlavePath());
        std::string cfg = "[term_" + std::to_string(termId) + "]\r\nComNumber=" + std::to_string(kSimCom) +
                          "\r\nChannelNumber=0\r\nBaudRate=9600\r\nDataBits=7\r\nParity=4\r\nStopBits=0\r\n"
                          "ShareProducts=1\r\nAddParams=" + addParams + "\r\n\r\n[products_ex]\r\n";
        // Keys under [products_ex] count from 1 in the order of the vector.
        for (std::size_t i = 0; i < purses.size(); ++i) cfg += std::to_string(i + 1) + "=" + purses[i] + "\r\n";
        // Binary mode keeps the written line ends, and the temporary stream closes at the end of
        // the statement, so the file is complete before a test loads it.
        std::ofstream(dir + "/proccard.cfg", std::ios::binary) << rtl::codec::FromUtf8(cfg);
        sim.InsertCard(kSimCard);
        sim.Start();
    }
    ~ProccardStation()
    {
        sim.Stop();
        os::SetComPortDevicePath(kSimCom + 1, "");
        SetLogHook(previous_);
    }
    bool Logged(const std::string& text) const
    {
        for (const auto& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Letters and modes of the requests the terminal took: "K1", "A2"...
    std::vector<std::string> Steps() const
    {
        // The mode digit sits at position 5 in a "K" request and at position 7 in "A" and "H".
        // Other requests, such as "R" and "T", are reduced to their letter.
        std::vector<std::string> out;
        for (const std::string& r : sim.Requests()) {
            if (r.empty()) continue;
            switch (r[0]) {
            case 'K':
                out.push_back(r.substr(0, 1) + r.substr(5, 1));
                break;
            case 'A':
            case 'H':
                out.push_back(r.substr(0, 1) + r.substr(7, 1));
                break;
            default:
                out.push_back(r.substr(0, 1));
            }
        }
        return out;
    }

    std::string dir;
    sim::TPetrolSimulator sim;
    std::vector<std::string> log;

private:
    // The hook found at construction, handed back at the end.
    LogHook previous_;
};

}  // namespace proccard::testing
