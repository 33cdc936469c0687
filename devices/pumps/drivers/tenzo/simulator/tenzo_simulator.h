// Tenzo filling scales on the far side of a pseudo-terminal at 9600 8N1,
// each address a scale with a filling log. A filling runs as the scale
// runs it: StartFilling puts the scale into "Анализ сост. заслонки" (7) for
// one status read, then "Налив" (11), the weight growing by the flow at
// every weight read until the target is reached, then "Окончание налива"
// (13) with the weight stable from the next read, and back to idle (0)
// with the filling's record (its result in unit steps) in the log. The
// clamp is on (v = 1) while a cylinder stands on the scale.
//
// Scripting calls take the simulator's lock and may come from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "devices/pumps/drivers/tenzo/tenzo_frame.h"
#include "devices/pumps/testing/line_far_end.h"

namespace pumps::tenzo {

class TTenzoSimulator : public pumps::testing::TLineFarEnd::Device {
public:
    explicit TTenzoSimulator(std::vector<int> addresses);
    ~TTenzoSimulator() override;

    const std::string& SlavePath() const { return line_.SlavePath(); }
    pumps::testing::TLineFarEnd& Line() { return line_; }

    // A cylinder of tare grams put on (the clamp closes).
    void PutCylinder(int address, std::int64_t tareGrams);
    void RemoveCylinder(int address);
    void StartFilling(int address, std::int64_t targetGrams, std::int64_t gramsPerRead);
    // Records already in the log (the result in unit steps each).
    void AddLogRecord(int address, std::uint16_t result);
    void SetUnit(int address, std::uint8_t unit);
    void SetValid(int address, bool valid);
    void SetError(int address, std::uint8_t e);
    // The error code the next answers to a command carry (0 clears).
    void RejectCommand(int address, std::uint8_t command, std::uint8_t code);
    int LogSize(int address);
    std::int64_t Grams(int address);
    std::int64_t Price(int address);
    std::vector<Bytes> Requests(int address);
    int Status(int address);

    std::string Answer(const std::string& received) override;

private:
    struct Scale {
        std::uint8_t s = 0;
        std::uint8_t e = 0;
        std::uint8_t unit = 0;
        bool valid = true;
        bool stable = true;
        bool clamp = false;
        std::int64_t grams = 0;
        std::int64_t tare = 0;
        std::int64_t target = 0;
        std::int64_t flow = 0;
        std::int64_t price = -1;
        std::deque<std::uint16_t> log;
        std::map<std::uint8_t, std::uint8_t> rejects;
        std::vector<Bytes> requests;
    };
    std::string Frame(int address, std::uint8_t command, const Bytes& data) const;

    std::mutex lock_;
    std::map<int, Scale> scales_;
    pumps::testing::TLineFarEnd line_;
};

}  // namespace pumps::tenzo
