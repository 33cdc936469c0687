// The loading-rack unit's register map; see cbu_registers.h.
#include "devices/pumps/drivers/cbu/cbu_registers.h"

#include <string>

#include "core/drivers/nirt_driver.h"

namespace pumps::cbu {

namespace {

// Translates between the unit's registers and plain values: register addresses per post, the
// status block, and numbers held as two ASCII digits per register, high pair first. The first two
// status words arrive with their bytes exchanged, so 0x0102 is read as 0x0201. The functions keep
// no state.
std::uint16_t Swapped(std::uint16_t value)
{
    return static_cast<std::uint16_t>(value << 8 | value >> 8);
}

bool Digit(int byte, int& digit)
{
    if (byte < '0' || byte > '9') return false;
    digit = byte - '0';
    return true;
}

// Indexed by input bit number, so the order matters.
const std::string_view kInputNames[16] = {
    "Датчик перелива",
    "Второй датчик перелива",
    "Датчик снижения расхода",
    "Датчик увеличения расхода",
    "Датчик заземления",
    "Датчик рабочего положения стояка",
    "Датчик гаражного положения стояка",
    "Датчик гаражного положения трапа",
    "Датчик минимального расхода клапана",
    "Датчик максимального расхода клапана",
    "Датчик промежуточного положения электрозадвижки",
    "Датчик негаражного положения смежного стояка",
    "Датчик открытия азотного клапана",
    "Кнопка ПУСК/СТОП",
    "Кнопка выбора другого поста",
    "Не используется",
};

}  // namespace

std::uint16_t BlockRegister(int block, std::uint16_t reg)
{
    // Low registers are common to all posts, so the block is not checked; above them, register
    // 0x0110 of block 3 becomes 0x0310.
    if (reg < 256) return reg;
    if (block < 1 || block > kMaxBlock)
        throw core::EDriverError("Номер поста вне допустимых пределов: " + std::to_string(block), -1);
    return static_cast<std::uint16_t>(block * 256 + (reg & 0xFF));
}

TCbuStatusBlock DecodeStatusBlock(const std::uint16_t* registers)
{
    return TCbuStatusBlock{Swapped(registers[0]), Swapped(registers[1]), registers[2]};
}

// 0x3132 0x3334 reads as 1234. Any byte that is no digit gives false and leaves value untouched.
bool DecodeDigits(const std::uint16_t* registers, std::size_t count, std::int64_t& value)
{
    std::int64_t result = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int tens = 0;
        int ones = 0;
        if (!Digit(registers[i] >> 8, tens) || !Digit(registers[i] & 0xFF, ones)) return false;
        result = result * 100 + tens * 10 + ones;
    }
    value = result;
    return true;
}

// 1234 in two registers gives 0x3132 0x3334, filled from the last register back; shorter numbers
// get leading zeros.
std::vector<std::uint16_t> EncodeDigits(std::int64_t value, std::size_t count)
{
    std::vector<std::uint16_t> registers(count);
    std::int64_t rest = value;
    for (std::size_t i = count; i-- > 0;) {
        const int pair = static_cast<int>(rest % 100);
        rest /= 100;
        registers[i] = static_cast<std::uint16_t>(('0' + pair / 10) << 8 | ('0' + pair % 10));
    }
    // Cut to the registers it would be another dose.
    if (value < 0 || rest != 0)
        throw core::EDriverError("Значение не помещается в " + std::to_string(count * 2) + " цифр: " + std::to_string(value), -1);
    return registers;
}

std::string_view InputName(int bit)
{
    // Bits outside 0 to 15 give an empty name.
    return bit >= 0 && bit < 16 ? kInputNames[bit] : std::string_view();
}

}  // namespace pumps::cbu
