// Driver errors: the message every operator sees is composed from the
// driver name, the text and the OS error in a fixed order; these tables pin
// that order, the code texts and the choice of exception class.
#include "core/drivers/nirt_driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <typeinfo>

#include "core/base/system/crash_trace.h"
#include "platform/os/last_error.h"

namespace core {
namespace {

// Adds nothing but its type. The inherited constructors let DriverErrorClassOf build it like the
// base class, and tests recognise it by the handler that catches it.
class ESocketLikeError : public EDriverError {
public:
    using EDriverError::EDriverError;
};

// Keeps the base texts and the base exception class, so tests using it see the unchanged defaults
// of TNirtDriver.
class TTestDriver : public TNirtDriver {
public:
    std::string DriverName() const override { return "Драйвер проверки"; }
};

// A reader that owns a port: the port's errors carry its name and texts.
class TReader : public TNirtDriver {
public:
    std::string DriverName() const override { return "Считыватель штрих-кода"; }
    std::string StrError(std::int32_t code) const override
    {
        // Code 300 is known to this driver alone; the rest goes to the base, which is how a driver
        // extends the common table without losing it.
        return code == 300 ? "Сканер не отвечает" : TNirtDriver::StrError(code);
    }
};

class TPortLike : public TNirtDriver {
public:
    std::string DriverName() const override { return "Драйвер порта"; }
    std::string StrError(std::int32_t code) const override
    {
        // Code 257 is the port's own and unknown to TReader, so the tables can show which of the
        // two drivers supplied a text.
        return code == 257 ? "Неправильный номер COM-порта." : TNirtDriver::StrError(code);
    }
};

class TSocketLike : public TNirtDriver {
public:
    std::string DriverName() const override { return "Драйвер сетевого соединения"; }
    // Errors this driver raises without naming a class are of the socket-like type.
    DriverErrorClass DefaultErrorType() const override { return DriverErrorClassOf<ESocketLikeError>; }
};

// Runs a raising call and gives back what was raised.
template <class F>
EDriverError Caught(F raise)
{
    try {
        raise();
    } catch (const EDriverError& e) {
        // Copies into the base type, so message, code and last error survive but the derived class
        // does not. Tests about the class need their own handlers.
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    // Reached only when nothing was raised; the failure is already reported, and the odd code
    // keeps the later comparisons from passing by chance.
    return EDriverError("", -12345);
}

class LastErrorScope {
public:
    // The old value is saved in the initialiser, before the body overwrites it; the destructor
    // puts it back, so one row's error does not leak into the next.
    explicit LastErrorScope(int value) : saved_(os::GetLastError()) { os::SetLastError(value); }
    ~LastErrorScope() { os::SetLastError(saved_); }

private:
    int saved_;
};

TEST(NirtDriver, StrErrorTable)
{
    struct Case {
        const char* name;
        std::int32_t code;
        const char* text;
    };
    // Codes 0 to 5 have texts. Others are shown as unsigned hex without padding, so 10 reads $A
    // and -1 reads $FFFFFFFF.
    const Case cases[] = {
        {"unsupported", 0, "Неподдерживаемая команда"},
        {"crc", 1, "Ошибка CRC"},
        {"collision", 2, "Коллизия в линии"},
        {"bad data", 3, "Считаны некорректные данные"},
        {"no answer", 4, "Нет ответа от устройства"},
        {"exchange", 5, "Ошибка обмена с устройством"},
        {"unknown 10 shows $A", 10,
         "Неизвестный код ошибки $A. Сообщите, пожалуйста, разработчикам программы."},
        {"unknown 255 upper-case hex", 255,
         "Неизвестный код ошибки $FF. Сообщите, пожалуйста, разработчикам программы."},
        {"negative is unsigned", -1,
         "Неизвестный код ошибки $FFFFFFFF. Сообщите, пожалуйста, разработчикам программы."},
        {"6 is past the table", 6,
         "Неизвестный код ошибки $6. Сообщите, пожалуйста, разработчикам программы."},
    };
    TTestDriver driver;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(driver.StrError(c.code), c.text);
    }
}

TEST(NirtDriver, RaiseExceptionMessages)
{
    // Declared outside the loop so that it outlives each port that is given it as owner.
    TReader reader;
    struct Case {
        const char* name;
        bool owned;          // the port's owner is the reader
        std::int32_t code;
        const char* message;
        int threadLastError;
        const char* expected;
        std::int32_t expectedLastError;
    };
    // The message is the name, ": ", the text, and " (LastError=n)" when n is positive. With an
    // owner the name is the owner's, but the port's own text for 257 is kept and the owner
    // supplies the text only for 300, which the port lacks. A negative OS error is left out of the
    // message yet still stored in the exception.
    const Case cases[] = {
        {"code text when no message, no OS error", false, 5, "", 0, "Драйвер порта: Ошибка обмена с устройством", 0},
        {"thread's OS error appended", false, 5, "", 2, "Драйвер порта: Ошибка обмена с устройством (LastError=2)",
         2},
        {"message replaces the code text", false, 4, "Нет связи", 0, "Драйвер порта: Нет связи", 0},
        {"negative OS error not appended", false, 4, "Нет связи", -5, "Драйвер порта: Нет связи", -5},
        {"own code stays own text", false, 257, "", 0, "Драйвер порта: Неправильный номер COM-порта.", 0},
        {"unknown code without owner", false, 10, "", 0,
         "Драйвер порта: Неизвестный код ошибки $A. Сообщите, пожалуйста, разработчикам программы.", 0},
        {"owner names the error", true, 5, "", 0, "Считыватель штрих-кода: Ошибка обмена с устройством", 0},
        {"owner explains a code the port lacks", true, 300, "", 0, "Считыватель штрих-кода: Сканер не отвечает", 0},
        {"port's own code under the owner's name", true, 257, "", 0,
         "Считыватель штрих-кода: Неправильный номер COM-порта.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new port for each row, so an owner set in one row is not carried into the next.
        TPortLike port;
        if (c.owned)
            port.SetOwnerDriver(&reader);
        LastErrorScope scope(c.threadLastError);
        const EDriverError e = Caught([&] { port.RaiseException(c.code, c.message); });
        EXPECT_EQ(e.Message(), c.expected);
        EXPECT_EQ(e.ErrorCode(), c.code);
        EXPECT_EQ(e.LastError(), c.expectedLastError);
    }
}

TEST(NirtDriver, FullFormLastErrorArgument)
{
    TTestDriver driver;
    struct Case {
        const char* name;
        int threadLastError;
        std::int32_t lastError;
        const char* expected;
        std::int32_t expectedLastError;
    };
    // Here -1 means "take the thread's error", while 0 is a real answer: nothing is appended even
    // though the thread holds 7.
    const Case cases[] = {
        {"given error used", 7, 13, "Драйвер проверки: x (LastError=13)", 13},
        {"-1 takes the thread's", 7, -1, "Драйвер проверки: x (LastError=7)", 7},
        {"0 appends nothing", 7, 0, "Драйвер проверки: x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LastErrorScope scope(c.threadLastError);
        // The null class leaves the choice of exception type to the driver.
        const EDriverError e = Caught([&] { driver.RaiseException(3, "x", nullptr, c.lastError); });
        EXPECT_EQ(e.Message(), c.expected);
        EXPECT_EQ(e.LastError(), c.expectedLastError);
        EXPECT_EQ(e.ErrorCode(), 3);
    }
}

TEST(NirtDriver, FormattedForm)
{
    TTestDriver driver;
    // A thread error of 0 keeps the "(LastError=...)" suffix out of the expected text.
    LastErrorScope scope(0);
    const EDriverError e = Caught([&] { driver.RaiseException(4, "Устройство %d не отвечает", {3}); });
    EXPECT_EQ(e.Message(), "Драйвер проверки: Устройство 3 не отвечает");
    EXPECT_EQ(e.ErrorCode(), 4);
}

TEST(NirtDriver, RaiseOsErrComposition)
{
    TTestDriver driver;
    struct Case {
        const char* name;
        std::int32_t code;
        const char* message;
        const char* context;
        std::int32_t osError;
        int threadLastError;
        const char* expected;
        std::int32_t expectedLastError;
    };
    // The parts are driver name, message or code text, context and system text, joined by ": ".
    // Unlike in the full RaiseException form, an OS error of 0 takes the thread's. If that is 0
    // too, a context ends the message, but without one the separator stays, giving "Сбой: ". The
    // numbers 98 and 111 in the texts are Linux error values.
    const Case cases[] = {
        {"code text, context, system text, code, last error", 5, "", "bind", EADDRINUSE, 0,
         "Драйвер проверки: Ошибка обмена с устройством: bind: Адрес уже используется (Код 98) (LastError=98)", 98},
        {"message, no context, no OS error keeps the separator", 5, "Сбой", "", 0, 0, "Драйвер проверки: Сбой: ", 0},
        {"OS error 0 takes the thread's", 4, "Сбой", "connect", 0, ECONNREFUSED,
         "Драйвер проверки: Сбой: connect: В соединении отказано: порт никто не слушает (Код 111) (LastError=111)", 111},
        {"no context, OS error", 4, "", "", ENOENT, 0,
         "Драйвер проверки: Нет ответа от устройства: Нет такого файла или каталога (Код 2) (LastError=2)", 2},
        {"context without OS error", 4, "Сбой", "ReadFile", 0, 0, "Драйвер проверки: Сбой: ReadFile", 0},
        {"number without a text", 4, "", "ioctl", 99999, 0,
         "Драйвер проверки: Нет ответа от устройства: ioctl: Ошибка Windows 99999 (LastError=99999)", 99999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LastErrorScope scope(c.threadLastError);
        const EDriverError e = Caught([&] { driver.RaiseOsErr(c.code, c.message, c.context, c.osError); });
        EXPECT_EQ(e.Message(), c.expected);
        EXPECT_EQ(e.ErrorCode(), c.code);
        EXPECT_EQ(e.LastError(), c.expectedLastError);
    }
}

TEST(NirtDriver, Win32ErrorMessageTable)
{
    struct Case {
        const char* name;
        std::int32_t code;
        bool defaultText;
        bool appendCode;
        const char* expected;
    };
    // The code suffix is left out when the default text is used, since that text already contains
    // the number. Without a default text the suffix stands alone, with its leading blank.
    const Case cases[] = {
        {"known code, in Russian", ENOENT, false, false, "Нет такого файла или каталога"},
        {"known code with suffix", ENOENT, true, true, "Нет такого файла или каталога (Код 2)"},
        {"a busy port, as a second copy meets it", EADDRINUSE, true, true,
         "Адрес уже используется (Код 98)"},
        {"a code without a Russian text keeps the system's", EROFS, false, false, "Read-only file system"},
        {"unknown, default text, no suffix", 99999, true, true, "Ошибка Windows 99999"},
        {"unknown, no default, suffix alone", 99999, false, true, " (Код 99999)"},
        {"unknown, nothing wanted", 99999, false, false, ""},
        {"negative code", -3, true, false, "Ошибка Windows -3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Win32ErrorMessage(c.code, c.defaultText, c.appendCode), c.expected);
    }
}

TEST(NirtDriver, ExceptionClassChoice)
{
    LastErrorScope scope(0);
    TSocketLike socket;
    TTestDriver plain;
    struct Case {
        const char* name;
        std::function<void()> raise;
        bool expectSubclass;
    };
    // The first three rows reach the same default class through three different forms of raising;
    // the last passes a class explicitly to a driver whose default is the base.
    const Case cases[] = {
        {"driver's default class", [&] { socket.RaiseException(5); }, true},
        {"formatted form uses the default class", [&] { socket.RaiseException(5, "%s", {"x"}); }, true},
        {"OS form uses the default class", [&] { socket.RaiseOsErr(5, "x", "connect", 2); }, true},
        {"base default is EDriverError", [&] { plain.RaiseException(5); }, false},
        {"explicit class wins", [&] { plain.RaiseException(5, "x", DriverErrorClassOf<ESocketLikeError>); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool subclass = false;
        bool raised = false;
        try {
            c.raise();
        } catch (const ESocketLikeError& e) {
            subclass = true;
            raised = true;
            EXPECT_EQ(e.ErrorCode(), 5);
        } catch (const EDriverError& e) {
            raised = true;
            EXPECT_EQ(e.ErrorCode(), 5);
        }
        // Without this check a row expecting the base class would also pass when nothing was
        // raised, as subclass starts out false.
        EXPECT_TRUE(raised);
        EXPECT_EQ(subclass, c.expectSubclass);
    }
}

TEST(NirtDriver, DirectConstruction)
{
    // Built directly, an error has no driver name in front of its text and a last error of 0; the
    // thread's error is not consulted by this form.
    const EDriverError a("Текст", 7);
    EXPECT_EQ(a.Message(), "Текст");
    EXPECT_EQ(a.ErrorCode(), 7);
    EXPECT_EQ(a.LastError(), 0);
    const EDriverError b = EDriverError::CreateFmt("Канал %d: %s", {2, "сбой"}, 9);
    EXPECT_EQ(b.Message(), "Канал 2: сбой");
    EXPECT_EQ(b.ErrorCode(), 9);
}

TEST(NirtDriver, SignalRaisesPlainEDriverErrorAndTracesIt)
{
    // The filter sees the error when it is raised (and keeps the trace file
    // out of the test's way by refusing it).
    std::string traced;
    // The lambda refers to the local string, so the filter must be removed before the test ends;
    // the previous one is kept for that.
    TraceFilter previous = SetTraceFilter([&](const std::exception& e) {
        traced = e.what();
        return false;
    });
    bool plainClass = false;
    try {
        // Called through the derived name, yet the raised object is expected to be exactly the
        // base class.
        ESocketLikeError::Signal(12, "Хост %s не найден", {"pump1"});
    } catch (const EDriverError& e) {
        // On a reference to a polymorphic type typeid gives the class of the actual object, so a
        // derived error caught here would compare unequal.
        plainClass = typeid(e) == typeid(EDriverError);
        EXPECT_EQ(e.Message(), "Хост pump1 не найден");
        EXPECT_EQ(e.ErrorCode(), 12);
        EXPECT_EQ(e.LastError(), 0);
    }
    SetTraceFilter(std::move(previous));
    EXPECT_TRUE(plainClass);
    EXPECT_EQ(traced, "Хост pump1 не найден");
}

}  // namespace
}  // namespace core
