// The driver base: error texts and the one place that composes and raises
// driver errors. The message layout is relied on by every caller that shows
// driver errors to the operator; see nirt_driver.h before changing it.
#include "core/drivers/nirt_driver.h"

#include <cerrno>

#include <cstring>
#include <string>

#include "platform/os/last_error.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

// Every caller of a raising operation assumes it never returns; an error
// class function or an override that returns anyway still ends in a raise.
[[noreturn]] void RaiseIfReturned(std::int32_t code)
{
    throw EDriverError("Driver error " + std::to_string(code), code);
}

}  // namespace

DriverErrorClass TNirtDriver::DefaultErrorType() const
{
    return DriverErrorClassOf<EDriverError>;
}

std::string TNirtDriver::StrError(std::int32_t code) const
{
    // The comparison is unsigned: a negative code is "unknown" and shows as
    // its 32-bit pattern.
    switch (static_cast<std::uint32_t>(code)) {
    case 0:
        return "Неподдерживаемая команда";
    case 1:
        return "Ошибка CRC";
    case 2:
        return "Коллизия в линии";
    case 3:
        return "Считаны некорректные данные";
    case 4:
        return "Нет ответа от устройства";
    case 5:
        return "Ошибка обмена с устройством";
    default:
        break;
    }
    if (ownerDriver_ != nullptr)
        return ownerDriver_->StrError(code);
    return rtl::Format("Неизвестный код ошибки $%x. Сообщите, пожалуйста, разработчикам программы.", {code});
}

void TNirtDriver::RaiseException(std::int32_t code, std::string_view message, DriverErrorClass errorClass,
                                 std::int32_t lastError) const
{
    const std::string name = ownerDriver_ != nullptr ? ownerDriver_->DriverName() : DriverName();
    std::string text = name + ": " + (message.empty() ? StrError(code) : std::string(message));
    if (errorClass == nullptr)
        errorClass = DefaultErrorType();
    if (lastError == -1)
        lastError = os::GetLastError();
    if (lastError > 0)
        text += " (LastError=" + std::to_string(lastError) + ")";
    errorClass(std::move(text), code, lastError);
    RaiseIfReturned(code);
}

void TNirtDriver::RaiseException(std::int32_t code, std::string_view message, DriverErrorClass errorClass) const
{
    RaiseException(code, message, errorClass, os::GetLastError());
    RaiseIfReturned(code);
}

void TNirtDriver::RaiseException(std::int32_t code, std::string_view message) const
{
    RaiseException(code, message, DefaultErrorType());
}

void TNirtDriver::RaiseException(std::int32_t code, std::string_view format,
                                 std::initializer_list<rtl::FormatArg> args) const
{
    // Format first: reading the last error must not see a failure of ours,
    // and Format touches no system call, so the order is only for clarity.
    const std::string message = rtl::Format(format, args);
    RaiseException(code, message);
}

void TNirtDriver::RaiseOsErr(std::int32_t code, std::string_view message, std::string_view context,
                             std::int32_t osError, DriverErrorClass errorClass) const
{
    if (osError == 0)
        osError = os::GetLastError();
    std::string part = osError != 0 ? Win32ErrorMessage(osError, true, true) : std::string();
    if (!context.empty())
        part = part.empty() ? std::string(context) : std::string(context) + ": " + part;
    part = (message.empty() ? StrError(code) : std::string(message)) + ": " + part;
    if (errorClass == nullptr)
        errorClass = DefaultErrorType();
    RaiseException(code, part, errorClass, osError);
    RaiseIfReturned(code);
}

namespace {

// The system's texts of the errors staff meet in the boxes of ports,
// sockets and files, in Russian as the rest of the box: the C library's
// own are English whatever the locale.
struct TOsErrorText {
    int code;
    const char* text;
};
constexpr TOsErrorText kRussianOsErrors[] = {
    {EPERM, "Операция не разрешена"},
    {ENOENT, "Нет такого файла или каталога"},
    {EIO, "Ошибка ввода-вывода"},
    {EACCES, "Доступ запрещён"},
    {EBUSY, "Устройство или ресурс занят"},
    {EEXIST, "Файл уже существует"},
    {ENOSPC, "На устройстве не осталось места"},
    {EPIPE, "Соединение закрыто другой стороной"},
    {EADDRINUSE, "Адрес уже используется"},
    {EADDRNOTAVAIL, "Адрес недоступен на этом компьютере"},
    {ENETUNREACH, "Сеть недоступна"},
    {ECONNABORTED, "Соединение прервано"},
    {ECONNRESET, "Соединение сброшено другой стороной"},
    {ENOTCONN, "Нет соединения"},
    {ETIMEDOUT, "Превышено время ожидания соединения"},
    {ECONNREFUSED, "В соединении отказано: порт никто не слушает"},
    {EHOSTUNREACH, "Компьютер недоступен"},
};

const char* RussianOsErrorText(std::int32_t code)
{
    for (const TOsErrorText& e : kRussianOsErrors)
        if (e.code == code)
            return e.text;
    return nullptr;
}

}  // namespace

std::string Win32ErrorMessage(std::int32_t code, bool defaultTextWanted, bool appendCode)
{
    std::string text;
    try {
        // strerrordesc_np gives nullptr for a number without a text, where
        // strerror would make up "Unknown error N".
        const char* description = RussianOsErrorText(code);
        if (description == nullptr)
            description = ::strerrordesc_np(code);
        if (description != nullptr)
            text = rtl::text::Trim(description);
        if (text.empty() && defaultTextWanted)
            return "Ошибка Windows " + std::to_string(code);
        if (appendCode)
            text += " (Код " + std::to_string(code) + ")";
    } catch (...) {
        // Never raises: an allocation failure leaves what was built.
    }
    return text;
}

}  // namespace core
