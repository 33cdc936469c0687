/*
 * Carries out the scale's commands over a serial port. A public command first checks and encodes
 * what it can, then takes the port through TVpExchange, sends its command with SendCmd and moves
 * the data with WriteData or ReadData; a wrong or missing reply ends it through Fail. Commands for
 * one ware first read the label format from the scale, because the highest valid position depends
 * on it, and keep it in labelType_ and labelLength_. The frames themselves are built and read in
 * vp6f::, without the port.
 */
#include "warehouse/stock/scales/vp6f_driver.h"

#include "core/base/runtime/message_dialogs.h"
#include "core/drivers/parameters_string.h"
#include "warehouse/stock/scales/vp6f_frame.h"

namespace warehouse {
namespace {

constexpr std::uint8_t kVpReplyNone = 0xFF;
constexpr std::uint8_t kVpReplyGoOn = 1;
constexpr std::uint8_t kVpReplyRefused = 0;
// Not the same value as the go-on reply: a 1 after a data block is reported as no answer.
constexpr std::uint8_t kVpDataAccepted = 0x10;
constexpr std::uint8_t kVpPositionEnd = 0x21;

// The port's exclusive access for one exchange, released however it ends.
class TVpExchange {
public:
    // If the port cannot be acquired and this throws, the destructor does not run, so access that
    // was never gained is not released.
    explicit TVpExchange(core::TComPort& port) : port_(port) { port_.AcquireExclusiveAccess(false); }
    ~TVpExchange() { port_.ReleaseExclusiveAccess(); }
    // A copy would release the same access a second time.
    TVpExchange(const TVpExchange&) = delete;
    TVpExchange& operator=(const TVpExchange&) = delete;

private:
    core::TComPort& port_;
};

}  // namespace

TVPDriver::TVPDriver(std::unique_ptr<core::TComPort> port)
    : port_(port ? std::move(port) : std::make_unique<core::TComPort>())
{
    // The port is handed this object's address. The driver can be neither copied nor moved, so
    // that address does not change.
    port_->SetOwnerDriver(this);
}

TVPDriver::~TVPDriver()
{
    // An exception leaving a destructor would end the program.
    try {
        if (port_->IsOpened())
            port_->Close();
    } catch (...) {
        // A port that fails to close goes with the driver all the same.
    }
}

// The frame encoders call vp6f::StrToOem directly, so overriding this method does not change what
// goes into a frame.
std::string TVPDriver::StrToOem(std::string_view text) const { return vp6f::StrToOem(text); }

std::string TVPDriver::OemToStr(std::string_view field) const { return vp6f::OemToStr(field); }

void TVPDriver::Fail(std::int32_t code) const
{
    // Only the scale's own reason: an OS error left from an earlier call of
    // this thread says nothing about a missing reply.
    TNirtDriver::RaiseException(code, {}, nullptr, 0);
}

std::uint8_t TVPDriver::ReadReply()
{
    std::uint8_t reply = kVpReplyNone;
    // The preset is restored after a failed read, so that nothing the port may have left in the
    // byte passes for a reply.
    if (port_->Read(&reply, 1, replyTimeoutMs_) != 1)
        reply = kVpReplyNone;
    return reply;
}

// The parity bit tells the scale an address byte (mark, bit set) from a command byte (space, bit
// clear). Space parity stays set afterwards, and SendWareNumber, WriteData and ReadData rely on
// it, so they come after this call.
void TVPDriver::SendCmd(std::uint8_t command)
{
    port_->SetParity(core::kParityMark);
    port_->Init();
    port_->WriteByte(address_, replyTimeoutMs_);
    // Only silence counts here: a 0 in reply to the address is accepted, unlike after the command
    // byte.
    if (ReadReply() == kVpReplyNone)
        Fail(kVpErrNoAnswer);
    port_->SetParity(core::kParitySpace);
    port_->Init();
    port_->WriteByte(command, replyTimeoutMs_);
    const std::uint8_t reply = ReadReply();
    if (reply == kVpReplyRefused)
        Fail(kVpErrNotReady);
    if (reply != kVpReplyGoOn)
        Fail(kVpErrNoAnswer);
}

// Position 416 is 0x01A0 and goes out as A0 01 21. Two bytes are enough because CheckPosition has
// already held the position to 999 at most.
void TVPDriver::SendWareNumber(std::int32_t position)
{
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(position & 0xFF),
                                   static_cast<std::uint8_t>((position >> 8) & 0xFF), kVpPositionEnd};
    port_->WriteBuffer(bytes, 3, replyTimeoutMs_);
    const std::uint8_t reply = ReadReply();
    if (reply == kVpReplyRefused)
        Fail(kVpErrNotReady);
    if (reply != kVpReplyGoOn)
        Fail(kVpErrNoAnswer);
}

void TVPDriver::WriteData(std::string_view bytes)
{
    port_->WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()), replyTimeoutMs_);
    const std::uint8_t reply = ReadReply();
    // The same 0 that means "not ready" after a command means "data refused" here, hence the other
    // code.
    if (reply == kVpReplyRefused)
        Fail(kVpErrDataRefused);
    if (reply != kVpDataAccepted)
        Fail(kVpErrNoAnswer);
}

std::string TVPDriver::ReadData(int count)
{
    std::string data(static_cast<std::size_t>(count), '\0');
    if (port_->Read(data.data(), count, replyTimeoutMs_) != count)
        Fail(kVpErrNoAnswer);
    // The closing byte is read even though the data is complete; left in the line, it would be
    // taken for the reply to the next command.
    if (ReadReply() != kVpDataAccepted)
        Fail(kVpErrNoAnswer);
    return data;
}

TVP6FDriver::TVP6FDriver(std::string_view params, std::unique_ptr<core::TComPort> port) : TVPDriver(std::move(port))
{
    features_ = 0;
    positionLimit_ = 999;
    // Braces are needed: with parentheses this line would declare a function.
    const core::TParametersString p{std::string(params)};
    portNumber_ = p.GetIntParam("PortNumber", 1);
    // A missing BaudRate is fine, since Open sets 9600 in any case. If this raises, the base is
    // already built, so its destructor still disposes of the port.
    if (p.HasParam("BaudRate") && p.GetIntParam("BaudRate", 0) != 9600)
        Fail(kVpErrBadPortParams);
    // These two only feed the accessors; positions are checked against the format read from the
    // scale.
    configuredLabelType_ = p.GetIntParam("LabelType", 1);
    configuredLabelLength_ = p.GetIntParam("LabelLength", 30);
}

std::string TVP6FDriver::StrError(std::int32_t code) const
{
    switch (code) {
        case kVpErrNoPortDriver: return "Не определен драйвер COM-порта";
        case kVpErrBadPortParams: return "Неверно заданы параметры COM-порта";
        case kVpErrNoAnswer: return "Весы не отвечают на запросы";
        case kVpErrNoSync: return "Не получена команда синхронизации";
        case kVpErrNotReady: return "Весы не готовы к приему данных";
        case kVpErrDataRefused: return "Ошибка в приеме данных весами";
        default: return TVPDriver::StrError(code);
    }
}

void TVP6FDriver::Open()
{
    port_->SetBaudRate(9600);
    port_->SetDataBits(8);
    port_->SetStopBits(core::kStopBitsOne);
    // Only the starting value: SendCmd switches the parity twice for each command.
    port_->SetParity(core::kParityNone);
    port_->Open(portNumber_);
}

bool TVP6FDriver::Connected() { return port_->IsOpened(); }

void TVP6FDriver::ReadLabelFormat()
{
    SendCmd(kVpCmdGetLabelFormat);
    const std::string format = ReadData(2);
    // Through uint8_t, so that a byte of 0x80 or more does not turn negative where char is signed.
    labelType_ = static_cast<std::uint8_t>(format[0]);
    labelLength_ = static_cast<std::uint8_t>(format[1]);
}

void TVP6FDriver::CheckPosition(std::int32_t position) const
{
    // With type 1 and 30 mm the limit is 999, with 50 mm it is 258. ReadLabelFormat must have run
    // in the same exchange, or an older format would decide.
    const std::int32_t limit = vp6f::PositionLimit(labelType_, labelLength_);
    if (limit == 0)
        throw EVPInvalidArgument(rtl::Format("%s: Весы сообщили неизвестный формат этикетки (тип %d, %d мм)",
                                             {DriverName(), static_cast<int>(labelType_),
                                              static_cast<int>(labelLength_)}));
    if (position < 1 || position > limit)
        throw EVPInvalidArgument(rtl::Format("%s: Значение параметра '%s' выходит за пределы диапазона (%s - %s)",
                                             {DriverName(), "WareNumber", "1", std::to_string(limit)}));
}

void TVP6FDriver::SetWareParams(const TWareParams& ware)
{
    // Checked and encoded before the port is taken, so a ware out of range costs no traffic.
    vp6f::CheckWareRanges(ware, MaxTareWeigh(), DriverName());
    const std::string frame = vp6f::EncodeWareFrame(ware);
    TVpExchange exchange(*port_);
    ReadLabelFormat();
    CheckPosition(ware.PLUNumber);
    SendCmd(kVpCmdSetWare);
    SendWareNumber(ware.PLUNumber);
    WriteData(frame);
}

void TVP6FDriver::GetWareParams(std::int32_t position, TWareParams& ware)
{
    TVpExchange exchange(*port_);
    ReadLabelFormat();
    CheckPosition(position);
    SendCmd(kVpCmdGetWare);
    SendWareNumber(position);
    // The caller's ware is assigned only once the whole frame has arrived and decoded. The decoder
    // needs today for the century and for expiry given as a number of days.
    ware = vp6f::DecodeWareFrame(ReadData(vp6f::kWareFrameSize), rtl::Today());
    // The frame does not carry the position, so it is filled in here.
    ware.PLUNumber = position;
}

void TVP6FDriver::SetLabelFormat(std::string_view params)
{
    const core::TParametersString p{std::string(params)};
    const int type = p.GetIntParam("LabelType", 1);
    if (type < 0 || type > 2)
        throw EVPInvalidArgument(rtl::Format("%s: Значение параметра '%s' выходит за пределы диапазона (%s - %s)",
                                             {DriverName(), "LableType", "0", "2"}));
    const int length = p.GetIntParam("LabelLength", 30);
    // Type 0 starts at 40 mm, the others at 30: type 0 with 30 mm is refused, type 1 with 30 mm,
    // the default, is accepted.
    const int shortest = type == 0 ? 40 : 30;
    if (length < shortest || length > 90) {
        const char* letter = type == 0 ? "A" : type == 1 ? "B" : "C";
        throw EVPInvalidArgument(rtl::Format("%s: Заданный размер этикетки (%dмм) не соответствует ее типу (%s)",
                                             {DriverName(), length, letter}));
    }
    // Both values are in range by now and fit a byte. labelType_ and labelLength_ are not updated
    // here; the next ware command reads them anew.
    const char bytes[2] = {static_cast<char>(type), static_cast<char>(length)};
    TVpExchange exchange(*port_);
    SendCmd(kVpCmdSetLabelFormat);
    WriteData(std::string_view(bytes, 2));
}

void TVP6FDriver::GetLabelFormat()
{
    // Returns nothing: the result stays in labelType_ and labelLength_.
    TVpExchange exchange(*port_);
    ReadLabelFormat();
}

void TVP6FDriver::SetLabelParams(const TLabelParams& label)
{
    const std::string frame = vp6f::EncodeLabelFrame(label);
    TVpExchange exchange(*port_);
    SendCmd(kVpCmdSetLabelParams);
    WriteData(frame);
}

void TVP6FDriver::GetLabelParams(TLabelParams& label)
{
    TVpExchange exchange(*port_);
    SendCmd(kVpCmdGetLabelParams);
    label = vp6f::DecodeLabelFrame(ReadData(vp6f::kLabelFrameSize));
}

void TVP6FDriver::ClearWaresDB()
{
    core::ErrAbort("Данная функция не поддерживается данными весами(" + DriverName() + ")", "Ошибка");
}

void TVP6FDriver::ClearWare(std::int32_t position)
{
    // Clearing overwrites the position with a default ware, under the same range and position
    // checks as any other. The second text line is not blank even then, as the encoder puts a
    // space and the item code there.
    TWareParams empty;
    empty.PLUNumber = position;
    SetWareParams(empty);
}

}  // namespace warehouse
