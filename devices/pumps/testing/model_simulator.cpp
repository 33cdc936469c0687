// The controls a simulated line gives its dispensers' models; see the
// header.
#include "devices/pumps/testing/model_simulator.h"

namespace pumps::testing {

void TModelSimulator::Lift(int address, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    ModelAt(address).Lift(nozzle);
}

void TModelSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    ModelAt(address).Hang();
}

void TModelSimulator::SetFlow(int address, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    ModelAt(address).SetFlow(mlPerPoll);
}

void TModelSimulator::SetTotaliser(int address, int nozzle, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    ModelAt(address).SetTotaliser(nozzle, ml);
}

void TModelSimulator::SetEndAt(int address, std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    ModelAt(address).SetEndAt(ml);
}

TDispenserModel TModelSimulator::Model(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return ModelAt(address);
}

}  // namespace pumps::testing
