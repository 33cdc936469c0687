// The loading-rack unit's register map against hand-worked values: block
// addressing, digit registers both ways (and the registers that are no
// digits), the status block's swapped words, the input names.
#include "devices/pumps/drivers/cbu/cbu_registers.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/drivers/nirt_driver.h"

namespace pumps::cbu {
namespace {

TEST(CbuRegisters, BlockAddressing)
{
    struct Case {
        const char* name;
        int block;
        std::uint16_t reg;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {"post 1 status", 1, kStatusRegister, 269},
        {"post 2 status", 2, kStatusRegister, 525},
        {"post 2 command", 2, kCommandRegister, 527},
        {"post 3 dose", 3, kDoseRegister, 3 * 256 + 0x2E},
        {"post 2 errors", 2, kErrorsRegister, 2 * 256 + 0xF8},
        {"post 255 totaliser", 255, kTotaliserRegister, 255 * 256 + 0x10},
        {"below 256 unchanged", 7, 100, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(BlockRegister(c.block, c.reg), c.expected) << c.name;
    EXPECT_THROW(BlockRegister(0, kStatusRegister), core::EDriverError);
    EXPECT_THROW(BlockRegister(256, kStatusRegister), core::EDriverError);
}

TEST(CbuRegisters, DigitsWritten)
{
    struct Case {
        const char* name;
        std::int64_t value;
        std::size_t count;
        std::vector<std::uint16_t> expected;
    };
    const Case cases[] = {
        {"12 litres", 12, 4, {0x3030, 0x3030, 0x3030, 0x3132}},
        {"the largest dose, 999999 litres", 999999, 4, {0x3030, 0x3939, 0x3939, 0x3939}},
        {"zero", 0, 4, {0x3030, 0x3030, 0x3030, 0x3030}},
        {"eight digits", 12345678, 4, {0x3132, 0x3334, 0x3536, 0x3738}},
        {"odd digit count", 123, 2, {0x3031, 0x3233}},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeDigits(c.value, c.count), c.expected) << c.name;
    // Cut to its registers it would be another dose.
    EXPECT_THROW(EncodeDigits(100000000, 4), core::EDriverError);
    EXPECT_THROW(EncodeDigits(-1, 4), core::EDriverError);
}

TEST(CbuRegisters, DigitsRead)
{
    struct Case {
        const char* name;
        std::vector<std::uint16_t> registers;
        bool ok;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"12 litres", {0x3030, 0x3030, 0x3030, 0x3132}, true, 12},
        {"totaliser of 12 digits", {0x3030, 0x3030, 0x3031, 0x3233, 0x3435, 0x3637}, true, 1234567},
        {"largest volume", {0x3939, 0x3939, 0x3939, 0x3939}, true, 99999999},
        {"binary zero is no digit", {0x3030, 0x3030, 0x0000, 0x3132}, false, -7},
        {"letter in the low byte", {0x3030, 0x3030, 0x3041, 0x3132}, false, -7},
        {"colon just past '9'", {0x3A30, 0x3030, 0x3030, 0x3030}, false, -7},
        {"slash just before '0'", {0x3030, 0x302F, 0x3030, 0x3030}, false, -7},
        {"BCD instead of ASCII", {0x0000, 0x0000, 0x0000, 0x0012}, false, -7},
    };
    for (const Case& c : cases) {
        std::int64_t value = -7;
        EXPECT_EQ(DecodeDigits(c.registers.data(), c.registers.size(), value), c.ok) << c.name;
        EXPECT_EQ(value, c.expected) << c.name;
    }
}

TEST(CbuRegisters, StatusBlockWordsAreSwapped)
{
    const std::uint16_t registers[3] = {0x0201, 0x3000, 0x0020};
    const TCbuStatusBlock block = DecodeStatusBlock(registers);
    EXPECT_EQ(block.Outputs, 0x0102);
    EXPECT_EQ(block.Inputs, kInGrounding | kInRiserWorking);
    EXPECT_EQ(block.Status, kStatusLoading);
}

TEST(CbuRegisters, InputNames)
{
    EXPECT_EQ(InputName(0), "Датчик перелива");
    EXPECT_EQ(InputName(4), "Датчик заземления");
    EXPECT_EQ(InputName(7), "Датчик гаражного положения трапа");
    EXPECT_EQ(InputName(15), "Не используется");
    EXPECT_EQ(InputName(16), "");
}

}  // namespace
}  // namespace pumps::cbu
