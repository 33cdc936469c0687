// One Modbus exchange on the pseudo-terminal line allocates nothing on the
// calling thread: the request and answer live in fixed buffers, the frame
// is built on the stack. A counting allocator of this test program counts
// the calling thread's allocations while the count is switched on.
//
// The replacement allocators take their memory from malloc and give it back
// to free, so the sanitizers still see every block; only their check that
// new pairs with delete is lost in this program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "core/channels/com_port.h"
#include "devices/serial/modbus_connection.h"
#include "devices/serial/modbus_slave_simulator.h"
#include "devices/serial/tests/modbus_test_support.h"

namespace {
thread_local bool t_counting = false;
thread_local long t_allocations = 0;

void* Allocate(std::size_t n)
{
    if (t_counting)
        ++t_allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(n);
    } catch (...) {
        return nullptr;
    }
}
// Never inlined: g++ 12 at -O2 inlines a delete into the sites of this
// file's unity batch and then pairs the free it sees there with the
// operator new it does not see through (-Wmismatched-new-delete), though
// the two replacements are a matching pair.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace serial {
namespace {

TEST(ModbusAllocation, AnExchangeAllocatesNothing)
{
    TModbusSlaveSimulator slave;
    testing::ComTable table("modbus_allocation", 41, slave.SlavePath());
    core::TComPort port;
    port.SetBaudRate(9600);
    port.Open(41);
    TModbusSerialConnection connection(&port, 1);
    connection.AnswerTimeout = 300;
    slave.SetHoldingRegister(5, 0x1234);
    TModbusRegSet set;
    set.SetFirstReg(5);
    set.SetCount(2);
    // The count works: one allocation of the test itself is seen.
    t_counting = true;
    std::string* seen = new std::string("x");
    t_counting = false;
    delete seen;
    ASSERT_EQ(t_allocations, 1);
    // The first exchange may settle the port's own buffers.
    connection.ReadHoldingRegisters(set);
    t_allocations = 0;
    t_counting = true;
    connection.ReadInputRegisters(set);
    connection.ReadHoldingRegisters(set);
    connection.WriteSingleRegister(5, 0x4321);
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    EXPECT_EQ(set.GetValueAt(5), 0x1234);
    EXPECT_EQ(slave.HoldingRegister(5), 0x4321);
    port.Close();
}

}  // namespace
}  // namespace serial
