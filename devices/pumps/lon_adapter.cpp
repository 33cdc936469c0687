// The LonTalk adapter driver base; see the header.
#include "devices/pumps/lon_adapter.h"

#include <algorithm>

#include "core/base/byte_dump.h"
#include "core/base/log.h"
#include "platform/rtl/format.h"

namespace pumps {

namespace {

constexpr const char* kAdapterTexts[] = {
    "Ошибка соединения с устройством",        // -3
    "Нет лицензии",                          // -2
    "Ошибка открытия доступа к устройству",   // -1
    "Операция выполнена успешно",             // 0
    "Устройство не найдено",                  // 1
    "Доступ к устройству уже открыт",         // 2
    "Доступ к устройству не открыт",          // 3
    "Ошибка устройства",                      // 4
    "Неверный код устройства",                // 5
    "Нет сообщений в буфере",                 // 6
    "Буфер переполнен",                       // 7
    "Нет ресурсов/устройство занято",         // 8
    "Неправильный размер буфера",             // 9
    "Устройство недоступно",                  // 10
};

}  // namespace

std::string AdapterErrorText(std::int32_t code)
{
    if (code < -3 || code > 10) return {};
    return kAdapterTexts[code + 3];
}

std::string TPcltaDriver::StrError(std::int32_t code) const
{
    const std::string text = AdapterErrorText(code);
    return text.empty() ? TNirtDriver::StrError(code) : text;
}

std::string TPcltaDriver::ErrorText(std::int32_t code) const
{
    return rtl::Format("Ошибка [%d]: \"%s\"", {code, AdapterErrorText(code)});
}

std::int32_t TPcltaDriver::OpenDevice(const std::string& /*name*/, std::int32_t& handle)
{
    handle = -1;
    return kLdvOpenFailed;
}

std::int32_t TPcltaDriver::ReadMessage(std::uint8_t* /*buffer*/, std::int32_t /*size*/)
{
    return kLdvNotOpen;
}

std::int32_t TPcltaDriver::WriteMessage(const std::uint8_t* /*buffer*/, std::int32_t /*length*/)
{
    return kLdvNotOpen;
}

void TPcltaDriver::LogFrame(int direction, const std::uint8_t* buffer, std::int32_t length) const
{
    if (!core::WillLog(core::kLogLevelFullLog)) return;
    core::Log(core::kLogLevelFullLog, "LON",
              std::string(direction == 0 ? ">> " : "<< ") + core::BytesToHex(buffer, std::max(length, 0), 2, true));
}

}  // namespace pumps
