// The Mifare reader contract's shared behaviour, the RFR reader, the card
// file over sector blocks and the mirrored record helpers.
#include "devices/terminals/mifare/mifare_reader.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/channels/com_port.h"
#include "core/drivers/parameters_string.h"
#include "devices/serial/port_address.h"
#include "devices/terminals/mifare/rfr_driver.h"
#include "devices/terminals/mifare/rfr_frame.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace terminals {

namespace {

// EraseSector writes this trailer and IsSectorBlank compares against it, so a change here also
// changes which sectors count as blank.
const std::uint8_t kTransportTrailer[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                            0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Decides which errors let LoadMirrored go on to the other copy; a lost card or a refused key must
// not look like damage.
bool IsCorruption(const ECardError& e) { return e.IsDataCorruptionError(); }

}  // namespace

// Each step can be undone (xor with a constant, xor with a right shift, multiplication by an odd
// number modulo 2^32), so two different UIDs never share a check value. Cards already erased carry
// the result, so other constants would no longer match them.
std::uint32_t CardCheckValue(std::uint32_t uid)
{
    // Any fixed mixing will do; this is a 32-bit avalanche finaliser.
    std::uint32_t x = uid ^ 0x4E524331u;  // "NRC1"
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// ---- Reader contract ----

bool TMifareReader::EraseSector(std::uint8_t sector, const TMifareKey& key, bool writeCheckValue)
{
    // The quiet login turns a refused key into false before anything is written. Other failures
    // throw, here and in the writes below, so false means an untouched sector.
    if (!Authenticate(sector, key, true)) return false;
    std::uint8_t ff[16];
    std::memset(ff, 0xFF, sizeof ff);
    std::uint32_t check = 0;
    if (sector == 0 && writeCheckValue) {
        std::uint8_t block0[16];
        // The UID is the first four bytes of block 0, low byte first: 01 02 03 04 gives
        // 0x04030201. It is read from the card itself, so the check value belongs to the card
        // being erased.
        ReadBlock(0, block0);
        check = CardCheckValue(std::uint32_t(block0[0]) | std::uint32_t(block0[1]) << 8 |
                               std::uint32_t(block0[2]) << 16 | std::uint32_t(block0[3]) << 24);
    }
    for (std::uint8_t b = 0; b < 3; ++b) {
        // Block 0 of sector 0 holds the manufacturer's data and cannot be rewritten on a Mifare
        // Classic card.
        if (sector == 0 && b == 0) continue;
        std::uint8_t data[16];
        std::memcpy(data, ff, 16);
        // The check value takes the first four bytes of block 2, low byte first, and the other
        // twelve stay 0xFF.
        if (sector == 0 && b == 2 && writeCheckValue)
            for (int i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(check >> (8 * i));
        WriteBlock(b, data);
    }
    // The trailer goes last because it replaces the keys. If a data write fails, the old key still
    // opens the sector and the erase can be run again. Sector 0 keeps its trailer, and with it its
    // keys.
    if (sector != 0) WriteBlock(3, kTransportTrailer);
    return true;
}

bool TMifareReader::IsSectorBlank(std::uint8_t sector)
{
    // A sector that refuses the factory key A is in use, not faulty, so the login is quiet. Other
    // reader errors still throw.
    if (!Authenticate(sector, TMifareKey{kMifareKeyA, kMifareFactoryKey}, true)) return false;
    // For sector 0 the factory key alone decides, since its trailer is not compared.
    if (sector == 0) return true;
    std::uint8_t trailer[16];
    ReadBlock(3, trailer);
    // A Mifare Classic card does not give key A back when a trailer is read, so bytes 0..5 cannot
    // be compared; the login above has already proved that key. Byte 9 is free for any use and is
    // passed over.
    for (int i = 6; i < 16; ++i)
        if (i != 9 && trailer[i] != kTransportTrailer[i]) return false;
    return true;
}

std::string ERfrReaderError::ReaderErrorText(std::int32_t readerCode, std::string_view detail)
{
    std::string text = RfrStatusText(readerCode);
    // A code with no text of its own is shown in hex, so 10 becomes "NACK0a".
    if (text.empty())
        text = rtl::Format("NACK%.2x", {readerCode});
    text = "При попытке выполнения операции считыватель RFR2001U вернул ошибку: \"" + text + "\"";
    if (!detail.empty())
        text += ". " + std::string(detail);
    return text;
}

// ---- RFR reader ----

TRfrMifareReader::TRfrMifareReader() = default;

TRfrMifareReader::~TRfrMifareReader()
{
    if (port_) port_->Close();
}

void TRfrMifareReader::Open(const std::string& parameters)
{
    const core::TParametersString params(parameters);
    port_ = std::make_unique<core::TComPort>();
    driver_ = std::make_unique<TRfrSerialReaderDriver>();
    port_->SetBaudRate(params.GetIntParam("baud", 57600));
    port_->SetDataBits(8);
    port_->SetParity(core::kParityNone);
    port_->SetStopBits(core::kStopBitsOne);
    // The driver gets a bare pointer, so port_ must stay in place for as long as driver_ is used.
    driver_->SetChannel(port_.get());
    const std::string channelType = params.GetParam("ct");
    // A missing "ct" item counts as usb, so automatic reopening is off only when another channel
    // type is named.
    driver_->SetAutoReopen(channelType.empty() || rtl::text::SameText(channelType, "usb"));
    driver_->SetAnswerTimeout(params.GetIntParam("rt", 250));
    driver_->SetReopenDelay(params.GetIntParam("prdly", 500));
    driver_->SetEncryptionMode(static_cast<std::uint8_t>(params.GetIntParam("em", 1)));
    pinPadDisabled_ = params.HasParam("dpp");
    // "com:1" is COM1, the port numbered 0.
    port_->Open(params.GetIntParam("com", 1) - 1);
}

void TRfrMifareReader::Close()
{
    if (port_) port_->Close();
    // Forgetting the card and the sector makes later block reads and writes fail as "card not
    // presented" instead of reaching a closed port.
    uid_ = 0;
    sector_ = -1;
}

void TRfrMifareReader::GetInfo(bool& html, std::string& text)
{
    const char* separator = html ? "<br>" : "\r\n";
    if (!driver_ || !port_ || !port_->IsOpened()) {
        text = "Ошибка: Доступ к устройству не открыт";
        return;
    }
    TRfrReaderVersionInfo v;
    Check(driver_->GetVersion(v));
    // The name is cut at the first NUL; with none in it, find returns npos and substr keeps the
    // whole string.
    const std::string name = rtl::text::Trim(v.Name.substr(0, v.Name.find('\0')));
    char line[160];
    std::vector<std::string> lines;
    const auto add = [&](const char* format, auto... args) {
        std::snprintf(line, sizeof line, format, args...);
        lines.push_back(line);
    };
    // Port numbers are counted from 0 inside, so port 0 is shown as COM1.
    add("Подключение:               COM%d, %d", port_->ComNumber() + 1, port_->BaudRate());
    add(html ? "Имя устройства:           <b>%s</b>" : "Имя устройства:           %s", name.c_str());
    add("Код устройства:           %.8x", static_cast<unsigned>(v.DeviceCode));
    add("Версия устройства:        %d", v.DeviceVersion);
    // The high byte is the major number and the low byte the minor one: 0x0102 prints as 1.2.
    add("Версия протокола:         %d.%d", (v.ProtocolVersion >> 8) & 0xFF, v.ProtocolVersion & 0xFF);
    add("Идентификатор:            %.8x", static_cast<unsigned>(v.Identifier));
    add("Флаги:                    %.8x", v.Flags);
    add("Пин-пад:                  %s", v.HasPinPad() ? "есть" : "нет");
    add("Индикатор ожидания карты: %s", v.HasCardWaitIndicator() ? "есть" : "нет");
    text.clear();
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? separator : "") + lines[i];
}

void TRfrMifareReader::Check(std::int32_t status)
{
    // Both 0 and kRfrStatusOk mean success; anything else becomes an exception carrying the
    // reader's code.
    if (status != 0 && status != kRfrStatusOk) throw ERfrReaderError(status, ERfrReaderError::ReaderErrorText(status));
}

void TRfrMifareReader::ResetReader()
{
    // A selected card is halted while the reader still holds it. The card and sector are then
    // forgotten before the reset, so a failed reset leaves no stale selection behind.
    if (uid_ != 0) Check(driver_->Halt());
    uid_ = 0;
    sector_ = -1;
    Check(driver_->Reset());
}

std::string TRfrMifareReader::SelectAfterReset()
{
    ResetReader();
    Check(driver_->SetIndication(1, 0, 0));
    std::string text;
    const std::int32_t status = driver_->RequestSelect(text);
    // Status 6 and an empty answer both mean that no card is in the field. Any other failure
    // throws, so callers can take an empty string as "no card". uid_ stays 0 even when a card
    // answers, and block access remains refused until RequestCard.
    if (status == 6 || (status == 0 && text.empty())) return {};
    Check(status);
    return text;
}

namespace {

// The indication goes back to rest however the rounds end.
struct TIndicationReset {
    TRfrSerialReaderDriver& driver;
    ~TIndicationReset() { driver.ResetIndication(); }
};

}  // namespace

// A card that leaves the field between two rounds is not there. Each
// round ends with the card released, so a card is never left selected by
// a mere look: whoever goes on with it selects it (RequestCard), and the
// terminal's wait for the same card names it through CardUidText.
bool TRfrMifareReader::IsCardPresent()
{
    TIndicationReset reset{*driver_};
    // The card must answer in all three rounds, and the first miss ends the look. The waits add up
    // to 50 + 150 + 150 = 350 for a card that stays.
    for (int round = 0; round < 3; ++round) {
        if (round > 0) driver_->Sleep(100);
        driver_->Sleep(50);
        if (SelectAfterReset().empty()) return false;
        // The status is ignored on purpose: if the card has just left, the next round finds that
        // out.
        driver_->Halt();
    }
    return true;
}

namespace {

// A port and a driver over it with the reader items of the parameters.
struct TProbe {
    // Members are destroyed in reverse order, so the driver goes before the port it points to.
    // Keep the port declared first.
    std::unique_ptr<core::TComPort> port = std::make_unique<core::TComPort>();
    TRfrSerialReaderDriver driver;
    TProbe(const core::TParametersString& params, std::int32_t comIndex)
    {
        port->SetBaudRate(params.GetIntParam("baud", 57600));
        port->SetDataBits(8);
        port->SetParity(core::kParityNone);
        port->SetStopBits(core::kStopBitsOne);
        driver.SetChannel(port.get());
        const std::string channelType = params.GetParam("ct");
        driver.SetAutoReopen(channelType.empty() || rtl::text::SameText(channelType, "usb"));
        driver.SetAnswerTimeout(params.GetIntParam("rt", 250));
        port->Open(comIndex);
    }
    ~TProbe()
    {
        // An exception leaving a destructor would end the program, so a failing close is swallowed
        // here.
        try {
            if (port->IsOpened()) port->Close();
        } catch (...) {
            // A port that fails to close was probed all the same.
        }
    }
    // The rate is read from the port after detection, not from the parameters; -1 means that no
    // reader answered.
    std::int32_t Speed() { return driver.DetectBaudRate() ? port->BaudRate() : -1; }
};

}  // namespace

std::int32_t TRfrMifareReader::DetectRfrSpeed(const std::string& parameters)
{
    // A port that cannot be opened gives the same -1 as a port without a reader, so callers need
    // no handler of their own.
    try {
        const core::TParametersString params(parameters);
        TProbe probe(params, params.GetIntParam("com", 1) - 1);
        return probe.Speed();
    } catch (...) {
        return -1;
    }
}

// The list holds COM numbers counted from 1, while both callbacks and portIndex use numbers
// counted from 0: COM3 is reported as 2. portIndex and speed describe the first reader found and
// are left untouched when the result is false.
bool TRfrMifareReader::FindRfrReaders(const std::string& parameters,
                                      const std::function<bool(std::int32_t, std::int32_t)>& found,
                                      std::int32_t& portIndex, std::int32_t& speed,
                                      const std::vector<std::int32_t>& comNumbers, const TTryingPort& trying)
{
    std::vector<std::int32_t> numbers = comNumbers;
    // An empty list asks for the ports that the system reports.
    if (numbers.empty()) serial::GetComPortNames(numbers);
    const core::TParametersString params(parameters);
    bool any = false;
    for (std::size_t place = 0; place < numbers.size(); ++place) {
        const std::int32_t number = numbers[place];
        // Refusing a port ends the whole search, not just this port; readers found earlier still
        // count in the result.
        if (trying && !trying(number - 1, place, numbers.size())) break;
        std::int32_t rate = -1;
        try {
            // The probe lives only inside this block, so its port is closed again before found is
            // called and the callback may open it.
            TProbe probe(params, number - 1);
            rate = probe.Speed();
        } catch (...) {
            // A port that is busy or missing must not stop the search of the others.
            continue;
        }
        if (rate < 0) continue;
        if (!any) {
            portIndex = number - 1;
            speed = rate;
        }
        any = true;
        // Without a callback the search ends at the first reader; with one, it goes on for as long
        // as the callback returns true.
        if (!found || !found(number - 1, rate)) break;
    }
    return any;
}

std::uint32_t TRfrMifareReader::RequestCard(bool raiseIfNone, std::uint32_t expectedUid)
{
    // The old selection is dropped first, so every failure below leaves no card selected and block
    // access refused.
    uid_ = 0;
    sector_ = -1;
    Check(driver_->SetIndication(1, 0, 0));
    std::string text;
    const std::int32_t status = driver_->RequestSelect(text);
    if (status == 6 || (status == 0 && text.empty())) {
        if (raiseIfNone) ECardError::Signal(kCardErrNotPresented);
        return 0;
    }
    Check(status);
    const std::uint32_t uid = static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
    // An expected UID of 0 accepts any card. A wrong card throws before uid_ is set, so nothing
    // can be read from it or written to it by mistake.
    if (expectedUid != 0 && uid != expectedUid) ECardError::Signal(kCardErrWrongCard);
    uid_ = uid;
    return uid_;
}

void TRfrMifareReader::ReleaseCard()
{
    // The status is not checked, because releasing a card that has already been taken away is no
    // error.
    if (uid_ != 0) driver_->Halt();
    uid_ = 0;
    sector_ = -1;
}

std::string TRfrMifareReader::CardUidText()
{
    TIndicationReset reset{*driver_};
    std::string text = SelectAfterReset();
    if (text.empty()) return {};
    // The card is released after its number is read, so a caller who wants to work with it must
    // still call RequestCard.
    driver_->Halt();
    char uid[16];
    // Going through a number gives one fixed form, eight upper-case hex digits: "a1b2c3" becomes
    // "00A1B2C3". Texts from different calls can then be compared directly.
    std::snprintf(uid, sizeof uid, "%.8X", static_cast<std::uint32_t>(std::stoul(text, nullptr, 16)));
    return uid;
}

bool TRfrMifareReader::Authenticate(std::uint8_t sector, const TMifareKey& key, bool quiet)
{
    if (uid_ == 0) ECardError::Signal(kCardErrNotPresented);
    // Every key type other than key B is presented as key A.
    const std::int32_t status = driver_->Auth(key.type == kMifareKeyB ? 1 : 0, sector, 0, key.key);
    if (status != 0 && status != kRfrStatusOk) {
        // A failed login leaves no sector open, whatever was open before.
        sector_ = -1;
        // Only the low four bits are compared, so 0x18 counts as a refused key just as 0x08 does.
        // Quiet covers this case alone; a lost card or a broken link still throws.
        if ((status & 0x0F) == 8 && quiet) return false;
        throw ERfrReaderError(status, ERfrReaderError::ReaderErrorText(status, "Сектор " + std::to_string(sector)));
    }
    sector_ = sector;
    return true;
}

void TRfrMifareReader::ReadBlock(std::uint8_t block, std::uint8_t data[16])
{
    if (uid_ == 0) ECardError::Signal(kCardErrNotPresented);
    // The block number counts within the sector opened last, so a login must come first. After a
    // failed one this throws instead of reading from the earlier sector.
    if (sector_ < 0) throw ERfrReaderError(0, "сектор не открыт");
    Check(driver_->ReadBlock(static_cast<std::uint8_t>(sector_), block, data));
}

void TRfrMifareReader::WriteBlock(std::uint8_t block, const std::uint8_t data[16])
{
    if (uid_ == 0) ECardError::Signal(kCardErrNotPresented);
    // The same check as for reading matters more here: without it, data could land in a sector the
    // caller did not mean.
    if (sector_ < 0) throw ERfrReaderError(0, "сектор не открыт");
    Check(driver_->WriteBlock(static_cast<std::uint8_t>(sector_), block, data));
}

void TRfrMifareReader::Beep() { Check(driver_->SetIndication(0, 0, 1)); }

void TRfrMifareReader::ErrBeep() { Check(driver_->SetIndication(0, 1, 2)); }

// With "dpp" among the parameters the pad is reported absent without asking the driver.
bool TRfrMifareReader::HasPinPad() { return !pinPadDisabled_ && driver_->HasPinPad(); }

bool TRfrMifareReader::HasPinPadAndIndicator() { return !pinPadDisabled_ && driver_->HasPinPadAndIndicator(); }

void TRfrMifareReader::ClearKeyboardBuffer(std::uint32_t& clock) { Check(driver_->ClearKeyboardBuffer(clock)); }

void TRfrMifareReader::ReadKeyboardBuffer(std::uint32_t& clock, std::vector<TMifareReaderKeyPressInfo>& presses)
{
    std::vector<TRfrReaderDriverKeyPressInfo> raw;
    // A failed read throws before the caller's list is cleared, so the list is either replaced
    // whole or left as it was.
    Check(driver_->ReadKeyboardBuffer(clock, raw));
    presses.clear();
    for (const auto& p : raw) presses.push_back({p.Key, p.Time});
}

void TRfrMifareReader::StartCardWaitIndication() { Check(driver_->StartCardWaitIndication()); }

void TRfrMifareReader::StopCardWaitIndication() { Check(driver_->StopCardWaitIndication()); }

// ---- Card file ----

TMifareFile::TMifareFile(TMifareReader& reader, Mode mode, const TMifareKey& key, std::uint32_t descriptor)
    : TCardFile(16, mode, FileDescriptorBlockCount(descriptor)), reader_(reader), key_(key), descriptor_(descriptor)
{
}

void TMifareFile::ReadBlock(std::uint32_t index, std::uint8_t* buffer)
{
    CheckBlockIndex(index);
    // The login is repeated for every block, because other files share this reader and may have
    // opened another sector in between. It is not quiet, so a refused key throws and the read
    // never runs.
    reader_.Authenticate(FileDescriptorSectorNumber(descriptor_), key_, false);
    // The index counts from the file's first block: in a file that starts at block 1, index 1 is
    // block 2 of the sector.
    reader_.ReadBlock(static_cast<std::uint8_t>(FileDescriptorFirstBlockNumber(descriptor_) + index), buffer);
}

void TMifareFile::WriteBlock(std::uint32_t index, const std::uint8_t* buffer)
{
    CheckBlockIndex(index);
    // A refused key throws here, before the write, so the block keeps its old contents.
    reader_.Authenticate(FileDescriptorSectorNumber(descriptor_), key_, false);
    reader_.WriteBlock(static_cast<std::uint8_t>(FileDescriptorFirstBlockNumber(descriptor_) + index), buffer);
}

// ---- Mirrored records ----

bool LoadMirrored(TCardRecord& record, TCardFile& file, bool strict, std::uint32_t firstBlock)
{
    file.SeekBlock(firstBlock);
    try {
        record.LoadFrom(file);
        return true;
    } catch (const ECardError& e) {
        // Only damaged data is worth a second try; other errors would hit the second copy too and
        // go straight to the caller.
        if (!IsCorruption(e)) throw;
    }
    // The second copy is looked for exactly one block further on, so a record loaded this way must
    // fit in 16 bytes.
    file.SeekBlock(firstBlock + 1);
    try {
        record.LoadFrom(file);
        return true;
    } catch (const ECardError& e) {
        // With both copies damaged, strict loading throws, while lenient loading returns false and
        // the caller must not rely on the record's contents.
        if (strict || !IsCorruption(e)) throw;
    }
    return false;
}

void WriteMirrored(TCardFile& file, const TCardRecord& record)
{
    // Writing starts at the file's current position, so the caller must first seek to the block of
    // the first copy.
    record.StoreOn(file);
    // The first copy must be complete on the card before the second is begun. If this throws, the
    // second copy still holds the previous record.
    file.Flush(true);
    // A record shorter than a block would otherwise be followed directly by its copy, and
    // LoadMirrored looks for that copy at the start of the next block.
    file.AlignToBlock();
    record.StoreOn(file);
    file.Flush(true);
}

}  // namespace terminals
