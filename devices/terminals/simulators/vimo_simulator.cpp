// The simulated Vimo terminal (see the header).
#include "devices/terminals/simulators/vimo_simulator.h"

#include <cstring>

#include "core/drivers/nirt_driver.h"
#include "devices/serial/pty_device.h"
#include "devices/terminals/vimo/vimo_payload.h"
#include "devices/terminals/vimo/vimo_texts.h"
#include "platform/rtl/codec.h"

namespace vimo {

namespace {

// Plays a Vimo terminal on a pseudo-terminal: each chunk of bytes from the station goes to Handle,
// which cuts it into frames and returns the joined answers for writing back. HandleFrame records
// the request, decodes it, lets a scripted fault or Answer choose the reply, then encodes it and
// sets its CRC. Card commands go on to CardReader, which does the work on card_ at once and leaves
// the outcome in members that later requests fetch; the poll counters only make it look slow. The
// scripting calls and Handle share this state under lock_, and the private helpers expect it to be
// held already.
constexpr std::uint8_t kReaderReadingState = 3;
// The menu's states in the status answer: a page shown, waiting for the
// customer; the customer's input ready to be read.
constexpr std::uint8_t kMenuWaiting = 2;
constexpr std::uint8_t kMenuInputReady = 4;
// Reported while writePollsLeft_ is above zero, unless a read still has polls left, which
// ReaderState checks first.
constexpr std::uint8_t kReaderWritingState = 6;

// Feeds a chunk already received to TNirtFrameExt::ReadFrom. It keeps a reference, so the string
// must outlive it.
class TBytesSource final : public TFrameByteSource {
public:
    explicit TBytesSource(const std::string& bytes) : bytes_(bytes) {}
    // The timeout is ignored: the whole chunk is already here, so running out of bytes means that
    // no more will come for this frame.
    bool ReadByte(std::uint8_t& byte, std::int32_t) override
    {
        if (at_ >= bytes_.size()) return false;
        byte = static_cast<std::uint8_t>(bytes_[at_++]);
        return true;
    }
    // Throws the error type that Handle catches, so a frame cut short ends the loop there instead
    // of leaving the callback.
    [[noreturn]] void RaiseNoAnswer() override
    {
        core::Raise(core::EDriverError("short frame", core::kDrvErrNoAnswer));
    }
    bool Done() const { return at_ >= bytes_.size(); }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

// Puts the high byte first: 0x01020304 at pos 2 fills bytes 2 to 5 with 01 02 03 04. The callers
// set the data length beforehand.
void SetBigEndian(TNirtFrameExt& f, std::int32_t pos, std::uint32_t v)
{
    for (std::int32_t i = 0; i < 4; ++i) f.SetDataByte(pos + i, static_cast<std::uint8_t>(v >> (8 * (3 - i))));
}

std::uint32_t BigEndian(const TNirtFrameExt& f, std::int32_t pos)
{
    std::uint32_t v = 0;
    for (std::int32_t i = 0; i < 4; ++i) v = (v << 8) | f.GetDataByte(pos + i);
    return v;
}

// Sets the length from the list before filling the bytes, so an answer built here has exactly the
// listed data. The status answer later grows it by one for its optional sixth byte.
void Data(TNirtFrameExt& f, std::uint8_t command, std::initializer_list<std::uint8_t> bytes)
{
    f.SetCommand(command);
    f.SetDataLength(static_cast<std::int32_t>(bytes.size()));
    std::int32_t i = 0;
    for (std::uint8_t b : bytes) f.SetDataByte(i++, b);
}

}  // namespace

// Builds a card whose 16 sectors all open with the same key. The UID is kept twice, in uid, which
// the reader commands compare, and high byte first in block 0, which a read of that block returns.
TVimoSimCard TVimoSimCard::Blank(std::uint32_t uid, std::uint64_t key)
{
    TVimoSimCard c;
    c.uid = uid;
    for (int i = 0; i < 4; ++i) c.blocks[0][i] = static_cast<std::uint8_t>(uid >> (8 * (3 - i)));
    for (int sector = 0; sector < 16; ++sector) {
        std::uint8_t* t = c.blocks[sector * 4 + 3];
        // The fill must precede SetSectorKey, which writes only bytes 0 to 5 of the trailer; bytes
        // 10 to 15 stay 0xFF.
        std::memset(t, 0xFF, 16);
        t[6] = 0xFF, t[7] = 0x07, t[8] = 0x80, t[9] = 0x69;
        c.SetSectorKey(sector, key);
    }
    return c;
}

// Stores the key low byte first in the sector's trailer, block sector * 4 + 3: key 0x010203040506
// becomes 06 05 04 03 02 01. KeyFits compares in the same order, so the two must change together.
void TVimoSimCard::SetSectorKey(int sector, std::uint64_t key)
{
    for (int i = 0; i < 6; ++i) blocks[sector * 4 + 3][i] = static_cast<std::uint8_t>(key >> (8 * i));
}

TVimoSimulator::TVimoSimulator(std::uint8_t address, std::uint32_t uid)
    : address_(address), uid_(uid), pty_(std::make_unique<serial::TPtyDevice>())
{
    // Slot 1 holds the card header sector's key: the terminal's own.
    keySlots_[1] = 0xFFFFFFFFFFFFull;
    keySet_[1] = true;
    // Started last, since requests may be handled from here on and need the key slot set. Handle
    // has released the lock by the time the answer is written, and an empty answer writes nothing,
    // which the station sees as silence.
    pty_->Start([this](const std::string& request) {
        const std::string answer = Handle(request);
        if (!answer.empty()) pty_->Write(answer.data(), answer.size());
    });
}

// The callback holds this, so the device is stopped before the members it uses are destroyed.
TVimoSimulator::~TVimoSimulator() { pty_->Stop(); }

std::string TVimoSimulator::SlavePath() const { return pty_->SlavePath(); }

// Answers are joined in the order of their requests; a request that gets none adds nothing.
std::string TVimoSimulator::Handle(const std::string& bytes)
{
    std::lock_guard<std::mutex> hold(lock_);
    // Requests sent back to back without an answer between them (a
    // broadcast, then a poll) arrive as one chunk.
    TBytesSource source(bytes);
    std::string out;
    while (!source.Done()) {
        TNirtFrameExt request(kVimoSync);
        try {
            request.ReadFrom(source, 0);
        } catch (const core::EDriverError&) {
            // The rest of the chunk is dropped, not kept for the next one, so a frame split over
            // two chunks is not put together. Answers to the frames before it are still sent.
            break;
        }
        out += HandleFrame(request);
    }
    return out;
}

// Produces one complete wire frame, or an empty string for no answer. Of the busy, error and
// foreign-command faults one at most applies to a request, and then the command is not carried
// out; the address, CRC and noise faults spoil an answer already made, so the command has taken
// effect.
std::string TVimoSimulator::HandleFrame(const TNirtFrameExt& request)
{
    const std::uint8_t command = request.GetCommand();
    // A terminal can be reached by its UID at address 0, whatever its own address, but just for
    // reading or setting that address. The UID stands high byte first in data bytes 0 to 3.
    const bool uidAddressed = request.GetAddress() == 0 && (command == kCmdGetNodeAddr || command == kCmdSetNodeAddr) &&
                              request.GetDataLength() >= 4 && BigEndian(request, 0) == uid_;
    TVimoSimRequest seen{request.GetAddress(), command, {}};
    if (request.GetDataLength() > 0)
        seen.Data.assign(request.GetDataBytePtr(0), request.GetDataBytePtr(0) + request.GetDataLength());
    // These two groups are decoded as secured in full; the others are decoded with kSecureNone.
    const bool securedRequest = command == kCmdCardReader || command == kCmdEMarine;
    TNirtFrameExt plain(kVimoSync);
    const std::int32_t decoded = DecodeFrame(request, plain, key_.data(), securedRequest ? kSecureAll : kSecureNone);
    // The log shows the decoded data where decoding worked; otherwise the bytes stay as they came
    // on the wire.
    if (decoded == kDecodeOk && securedRequest && plain.GetDataLength() > 0)
        seen.Data.assign(plain.GetDataBytePtr(0), plain.GetDataBytePtr(0) + plain.GetDataLength());
    // Logged before the address check and the faults, so Requests() also lists broadcasts, frames
    // for other addresses and requests left unanswered.
    requests_.push_back(seen);

    if ((request.GetAddress() != address_ && !uidAddressed) || command == kCmdShowDeviceUid) return {};
    // A silenced request uses up no other fault: with SilenceNext(1) and BusyNext(1) the first
    // request gets no answer and the second gets the busy status.
    if (silence_ > 0) {
        --silence_;
        return {};
    }
    TNirtFrameExt answer(kVimoSync);
    answer.Clear();
    answer.SetAddress(request.GetAddress());
    bool secured = false;
    bool secureInput = false;
    if (busy_ > 0) {
        --busy_;
        // Busy is the ordinary status with bit 0x80 set in its first byte. The bit is added to the
        // answer alone, status_ keeps its value.
        Data(answer, kAnsStatus,
             {static_cast<std::uint8_t>(status_[0] | 0x80), ReaderState(), status_[2], status_[3], status_[4]});
    } else if (errorCount_ > 0) {
        --errorCount_;
        // The code goes low byte first: 0x0102 is sent as 02 01.
        Data(answer, kCmdErrorAnswer,
             {static_cast<std::uint8_t>(errorCode_), static_cast<std::uint8_t>(errorCode_ >> 8)});
    } else if (foreignCount_ > 0) {
        --foreignCount_;
        Data(answer, foreignCommand_, {0x00});
    } else if (decoded != kDecodeOk) {
        // A request that cannot be decoded gets an error answer in plain form and changes nothing
        // in the terminal.
        Data(answer, kCmdErrorAnswer, {0x03, 0x02});
    } else {
        Answer(answer, plain, secured, secureInput);
    }
    TNirtFrameExt wire(kVimoSync);
    if (secured)
        EncodeFrame(answer, wire, key_.data(), kSecureAll);
    else if (secureInput)
        EncodeFrame(answer, wire, key_.data(), kSecureAfterSubCommand);
    else
        wire.Assign(answer);
    wire.Buffer[0] = static_cast<std::uint8_t>(kVimoSync);
    if (foreignAddress_ > 0) {
        --foreignAddress_;
        // Changed before SetCRC, so the frame is valid in all but its address and tests the
        // station's address check, not its CRC check. The sum wraps: address 255 gives 0.
        wire.SetAddress(static_cast<std::uint8_t>(address_ + 1));
    }
    wire.SetCRC();
    std::string out(reinterpret_cast<const char*>(wire.Buffer.data()), static_cast<std::size_t>(wire.Size()));
    if (corruptCrc_ > 0) {
        --corruptCrc_;
        // XOR with a nonzero value always alters the byte, so the last byte is sure to differ from
        // the one computed.
        out.back() = static_cast<char>(out.back() ^ 0x5A);
    }
    if (noise_ > 0) {
        --noise_;
        // The three bytes replace the whole answer. The length is given because the first byte is
        // zero and would otherwise end the string.
        out = std::string("\x00\x55\xAA", 3);
    }
    return out;
}

// Carries out one decoded request and fills a. The caller has already set the answer's address
// from the request, so a change of address here does not alter it. secured asks for full encoding
// of the answer, secureInput for encoding after the subcommand; with neither it goes out plain.
void TVimoSimulator::Answer(TNirtFrameExt& a, const TNirtFrameExt& r, bool& secured, bool& secureInput)
{
    const std::uint8_t sub = r.GetDataLength() > 0 ? r.GetDataByte(0) : 0;
    auto status = [&] {
        Data(a, kAnsStatus, {status_[0], ReaderState(), status_[2], status_[3], status_[4]});
        // A negative emarine_ leaves the status at five bytes; zero or more adds a sixth with that
        // value.
        if (emarine_ >= 0) {
            a.SetDataLength(6);
            a.SetDataByte(5, static_cast<std::uint8_t>(emarine_));
        }
    };
    auto version = [&](std::uint8_t command, std::uint32_t v) {
        a.SetCommand(command);
        a.SetDataLength(5);
        a.SetDataByte(0, kSubGetVersion | 0x80);
        a.SetDataLongWord(1, v);
    };
    switch (r.GetCommand()) {
        case kCmdReadProtoVer:
            a.SetCommand(kAnsProtoVer);
            a.SetDataLength(4);
            SetBigEndian(a, 0, protocol_);
            return;
        case kCmdSetNodeAddr:
            // Changed before the shared answer below, so data byte 4 already confirms the new
            // address. The frame itself still carries the address the request was sent to.
            address_ = r.GetDataByte(4);
            [[fallthrough]];
        case kCmdGetNodeAddr:
            a.SetCommand(kAnsNodeAddr);
            a.SetDataLength(5);
            SetBigEndian(a, 0, uid_);
            a.SetDataByte(4, address_);
            return;
        case kCmdGetDeviceUid:
            a.SetCommand(kAnsDeviceUid);
            a.SetDataLength(4);
            SetBigEndian(a, 0, uid_);
            return;
        case kCmdGetDeviceInfo:
            a.SetCommand(kAnsDeviceInfo);
            a.SetDataLength(10 + static_cast<std::int32_t>(infoText_.size()));
            a.SetDataByte(0, type_);
            a.SetDataByte(1, model_);
            SetBigEndian(a, 2, hardware_);
            SetBigEndian(a, 6, software_);
            a.SetDataArray(10, static_cast<std::int32_t>(infoText_.size()), infoText_.data());
            return;
        case kCmdGetExStatus:
            // The status is built before the counters go down, so readPolls_ = 2 gives exactly two
            // polls in the reading state and the third shows the read done. Statuses sent in
            // answer to other commands show the state without using up a poll.
            status();
            if (readPollsLeft_ > 0) --readPollsLeft_;
            if (writePollsLeft_ > 0) --writePollsLeft_;
            return;
        case kCmdCardReader:
            CardReader(a, r);
            // CardReader leaves command 0 when a status should answer; only its own result frames
            // are secured, so its error answer goes out plain.
            if (a.GetCommand() == kAnsCardReader)
                secured = true;
            else if (a.GetCommand() == 0)
                status();
            return;
        case kCmdMenu:
            if (sub == kSubGetVersion) {
                version(kAnsMenu, menuVersion_);
            } else if (sub == kMenuGetInput) {
                a.SetCommand(kAnsMenu);
                a.SetDataLength(1 + static_cast<std::int32_t>(input_.size()));
                a.SetDataByte(0, kMenuGetInput | 0x80);
                a.SetDataArray(1, static_cast<std::int32_t>(input_.size()), input_.data());
                secureInput = inputSecured_;
                // Reading typed input puts the menu back to waiting, so the station sees the ready
                // state once per TypeOnKeypad. input_ is kept, and a repeated read returns the
                // same text.
                if (typed_) {
                    typed_ = false;
                    status_[3] = kMenuWaiting;
                }
            } else {
                // The version sent at the start of a menu write is what later version requests
                // report. A shorter request leaves the old one.
                if (sub == kMenuBeginWrite && r.GetDataLength() >= 5) menuVersion_ = r.GetDataLongWord(1);
                status();
            }
            return;
        case kCmdSound:
            if (sub == kSubGetVersion)
                version(kAnsSound, soundVersion_);
            else
                status();
            return;
        case kCmdKeyboard:
            if (sub == kKbdGetTemperature) {
                a.SetCommand(kCmdKeyboard);
                a.SetDataLength(4);
                a.SetDataByte(0, kKbdGetTemperature);
                a.SetDataWord(1, static_cast<std::uint16_t>(temperature_));
                a.SetDataByte(3, heating_ ? 1 : 0);
            } else {
                status();
            }
            return;
        case kCmdResetPwFlag:
            // Cleared before the status is built, so this very answer already shows the bit gone.
            status_[0] = static_cast<std::uint8_t>(status_[0] & ~0x20);
            status();
            return;
        case kCmdSetDataKey:
            // The key is the 16 bytes after data byte 0, hence the minimum of 17; shorter data
            // leaves the old key. This answer is plain, so the new key first matters for the next
            // secured frame.
            if (r.GetDataLength() >= 17) std::memcpy(key_.data(), r.GetDataBytePtr(1), key_.size());
            status();
            return;
        case kCmdWriteHostData:
            // Zeroed first so that a short write leaves no tail of the previous data: after 10
            // bytes, the other 38 read back as zeros. Anything past 48 bytes is cut off.
            hostData_.fill(0);
            std::memcpy(hostData_.data(), r.GetDataBytePtr(0),
                        static_cast<std::size_t>(std::min<std::int32_t>(r.GetDataLength(), 48)));
            status();
            return;
        case kCmdReadHostData:
            a.SetCommand(kAnsHostData);
            a.SetDataLength(48);
            a.SetDataArray(0, 48, hostData_.data());
            return;
        default:
            secured = false;
            Data(a, kCmdErrorAnswer, {0x01, 0x01});
            return;
    }
}

// The first match wins: an operation still running, then a finished one, then a card in the field,
// and last the scripted byte. A finished read or write therefore hides the card's presence until
// kCrWaitCard clears it.
std::uint8_t TVimoSimulator::ReaderState() const
{
    if (readPollsLeft_ > 0) return kReaderReadingState;
    if (writePollsLeft_ > 0) return kReaderWritingState;
    if (writeDone_) return 7;
    if (readDone_) return 4;
    return cardPresent_ ? 2 : status_[1];
}

// A slot that was never set fits no sector, even if its stored value happens to match. The check
// reads card_ whether or not the card is present, so callers test for presence themselves.
bool TVimoSimulator::KeyFits(int slot, int sector) const
{
    if (slot < 0 || slot > 15 || !keySet_[slot]) return false;
    for (int i = 0; i < 6; ++i)
        if (card_.blocks[sector * 4 + 3][i] != static_cast<std::uint8_t>(keySlots_[slot] >> (8 * i))) return false;
    return true;
}

// The card-reader group; a command answered by a status leaves the answer
// command 0.
void TVimoSimulator::CardReader(TNirtFrameExt& a, const TNirtFrameExt& r)
{
    const std::int32_t n = r.GetDataLength();
    const std::uint8_t sub = n > 0 ? r.GetDataByte(0) : 0;
    a.SetCommand(0);
    auto uidAt = [&](std::int32_t pos) {
        std::uint32_t v = 0;
        for (std::int32_t i = 0; i < 4; ++i) v = (v << 8) | r.GetDataByte(pos + i);
        return v;
    };
    switch (sub) {
        case kCrSetCardKey:
            // Nine bytes are needed because the key takes bytes 3 to 8, low byte first. A slot of
            // 16 or more is ignored, yet the station still gets the normal status.
            if (n >= 9 && r.GetDataByte(1) < 16) {
                std::uint64_t key = 0;
                for (int i = 5; i >= 0; --i) key = (key << 8) | r.GetDataByte(3 + i);
                keySlots_[r.GetDataByte(1)] = key;
                keySet_[r.GetDataByte(1)] = true;
            }
            return;
        case kCrGetCardUid:
            a.SetCommand(kAnsCardReader);
            a.SetDataLength(cardPresent_ ? 5 : 1);
            a.SetDataByte(0, kCrGetCardUid | 0x80);
            if (cardPresent_)
                for (int i = 0; i < 4; ++i) a.SetDataByte(1 + i, static_cast<std::uint8_t>(card_.uid >> (8 * (3 - i))));
            return;
        case kCrWaitCard:
            // Waiting for a card again: the last read or write is over, a
            // card still in the field is presented anew.
            readDone_ = writeDone_ = false;
            return;
        case kCrReadCard: {
            const std::uint32_t uid = n >= 5 ? uidAt(1) : 0;
            // UID 0 in the request accepts whichever card is present; another value must match it.
            readNoCard_ = !cardPresent_ || (uid != 0 && uid != card_.uid);
            // Results of the previous read are wiped, so sectors not asked for this time stay at
            // -1 and are skipped when the result is fetched.
            for (int i = 0; i < 16; ++i) {
                readResult_[i] = -1;
                readMask_[i] = 0;
            }
            // Each two-byte descriptor holds the key slot in bits 0 to 3, the sector in bits 4 to
            // 7 and the block mask in bits 8 to 11. 0x0751 reads blocks 0, 1 and 2 of sector 5
            // with slot 1. If a sector is named twice, the last descriptor counts.
            for (std::int32_t pos = 5; pos + 1 < n; pos += 2) {
                const std::uint16_t d = r.GetDataWord(pos);
                const int sector = (d >> 4) & 0x0F;
                readMask_[sector] = static_cast<std::uint8_t>((d >> 8) & 0x0F);
                readResult_[sector] = KeyFits(d & 0x0F, sector) ? 0 : 2;
            }
            // The outcome is already known here; the counter only delays when the status shows it.
            // With readPolls_ at 0 the answer to this command already reports the read as done.
            readPollsLeft_ = readPolls_;
            readDone_ = true;
            writeDone_ = false;
            return;
        }
        case kCrGetReadResult: {
            a.SetCommand(kAnsCardReader);
            a.SetDataLength(3);
            a.SetDataByte(0, kCrGetReadResult | 0x80);
            // Without a matching card the answer ends at its three-byte head and carries no sector
            // data.
            if (readNoCard_) return;
            std::int32_t length = 3;
            for (std::int32_t pos = 2; pos < n; ++pos) {
                const int sector = r.GetDataByte(pos) & 0x0F;
                // One sector whose key did not fit turns the whole answer into an error naming it;
                // cutting the length back to 3 drops sectors already added.
                if (readResult_[sector] > 0) {
                    a.SetDataByte(1, static_cast<std::uint8_t>(readResult_[sector]));
                    a.SetDataByte(2, static_cast<std::uint8_t>(sector));
                    a.SetDataLength(3);
                    return;
                }
                if (readResult_[sector] < 0 || readMask_[sector] == 0) continue;
                a.SetDataLength(length + 1);
                // Each sector starts with a byte of its number and block mask, followed by 16
                // bytes per block in rising order. Sector 5 with mask 7 gives 0x57 and 48 bytes,
                // moving length from 3 to 52.
                a.SetDataByte(length++, static_cast<std::uint8_t>((sector << 4) | readMask_[sector]));
                for (int block = 0; block < 4; ++block) {
                    if ((readMask_[sector] & (1 << block)) == 0) continue;
                    a.SetDataLength(length + 16);
                    a.SetDataArray(length, 16, card_.blocks[sector * 4 + block]);
                    // A trailer's key reads back as zeros, as on the card.
                    if (block == 3) std::memset(a.GetDataBytePtr(length), 0, 6);
                    length += 16;
                }
            }
            // Request byte 1 equal to 1 asks for the card's UID after the sector data, high byte
            // first.
            if (n > 1 && r.GetDataByte(1) == 1) {
                a.SetDataLength(length + 4);
                for (int i = 0; i < 4; ++i)
                    a.SetDataByte(length + i, static_cast<std::uint8_t>(card_.uid >> (8 * (3 - i))));
            }
            return;
        }
        case kCrWriteCard: {
            writeResult_ = 0;
            writeExtra_ = 0;
            const std::uint32_t uid = n >= 5 ? uidAt(1) : 0;
            if (!cardPresent_ || (uid != 0 && uid != card_.uid)) {
                writeResult_ = 1;
            } else {
                std::int32_t pos = 5;
                // Descriptors have the same layout as for a read, but each is followed at once by
                // the data of its blocks. 0x0351 at byte 5 takes 32 bytes from byte 7, and the
                // next descriptor stands at byte 39.
                while (pos + 1 < n && writeResult_ == 0) {
                    const std::uint16_t d = r.GetDataWord(pos);
                    pos += 2;
                    const int sector = (d >> 4) & 0x0F;
                    const bool fits = KeyFits(d & 0x0F, sector);
                    for (int block = 0; block < 4 && writeResult_ == 0; ++block) {
                        if (((d >> 8) & (1 << block)) == 0) continue;
                        // Missing data, a wrong key, a sector trailer or the card's first block
                        // ends the write with result 2 and the sector number. Blocks written
                        // before that stay written.
                        if (pos + 16 > n || !fits || block == 3 || (sector == 0 && block == 0)) {
                            writeResult_ = 2;
                            writeExtra_ = sector;
                            break;
                        }
                        // Checked before the copy: PullAfterBlockWrites(2) lets two blocks through
                        // and removes the card at the third. The count then stays at 0, so a card
                        // presented again is pulled at its first block until the count is set
                        // anew; a negative count never pulls.
                        if (pullAfter_ == 0) {
                            cardPresent_ = false;
                            writeResult_ = 1;
                            break;
                        }
                        std::memcpy(card_.blocks[sector * 4 + block], r.GetDataBytePtr(pos), 16);
                        written_.push_back(sector * 4 + block);
                        pos += 16;
                        if (pullAfter_ > 0) --pullAfter_;
                    }
                }
            }
            writePollsLeft_ = writePolls_;
            writeDone_ = true;
            readDone_ = false;
            return;
        }
        case kCrGetWriteResult:
            a.SetCommand(kAnsCardReader);
            a.SetDataLength(3);
            a.SetDataByte(0, kCrGetWriteResult | 0x80);
            // Reading the result does not clear it, so a station that lost the answer can ask
            // again.
            a.SetDataByte(1, static_cast<std::uint8_t>(writeResult_));
            a.SetDataByte(2, static_cast<std::uint8_t>(writeExtra_));
            return;
        default:
            Data(a, kCmdErrorAnswer, {0x01, 0x01});
            return;
    }
}

// Starts a new list of written blocks but leaves the flags of a finished read or write, so the
// status may go on showing them until the station waits for a card again.
void TVimoSimulator::PresentCard(const TVimoSimCard& card)
{
    std::lock_guard<std::mutex> hold(lock_);
    card_ = card;
    cardPresent_ = true;
    written_.clear();
}

void TVimoSimulator::RemoveCard()
{
    std::lock_guard<std::mutex> hold(lock_);
    cardPresent_ = false;
}

// Returns the contents even after the card was removed or pulled, so a test can see what an
// interrupted write left behind.
TVimoSimCard TVimoSimulator::Card()
{
    std::lock_guard<std::mutex> hold(lock_);
    return card_;
}

// Only the low four bits of the slot count: 17 sets slot 1.
void TVimoSimulator::SetKeySlot(int slot, std::uint64_t key)
{
    std::lock_guard<std::mutex> hold(lock_);
    keySlots_[slot & 0x0F] = key;
    keySet_[slot & 0x0F] = true;
}

// Takes effect with the next read or write command; one in progress keeps the count it started
// with.
void TVimoSimulator::SetReaderPolls(int readPolls, int writePolls)
{
    std::lock_guard<std::mutex> hold(lock_);
    readPolls_ = readPolls;
    writePolls_ = writePolls;
}

void TVimoSimulator::PullAfterBlockWrites(int blocks)
{
    std::lock_guard<std::mutex> hold(lock_);
    pullAfter_ = blocks;
}

// Lists absolute block numbers, sector * 4 + block, in the order written since the last
// PresentCard; a block written twice appears twice.
std::vector<int> TVimoSimulator::WrittenBlocks()
{
    std::lock_guard<std::mutex> hold(lock_);
    return written_;
}

void TVimoSimulator::SetKey(const std::array<std::uint8_t, 16>& key)
{
    std::lock_guard<std::mutex> hold(lock_);
    key_ = key;
}

std::array<std::uint8_t, 16> TVimoSimulator::Key()
{
    std::lock_guard<std::mutex> hold(lock_);
    return key_;
}

// Replaces all five bytes, including the menu state that TypeOnKeypad sets. The mifare byte shows
// only when ReaderState has no operation or card to report.
void TVimoSimulator::SetStatus(std::uint8_t flags, std::uint8_t mifare, std::uint8_t sound, std::uint8_t menu,
                               std::uint8_t keyboard)
{
    std::lock_guard<std::mutex> hold(lock_);
    status_ = {flags, mifare, sound, menu, keyboard};
}

void TVimoSimulator::SetEMarine(int state)
{
    std::lock_guard<std::mutex> hold(lock_);
    emarine_ = state;
}

void TVimoSimulator::SetVersions(std::uint32_t protocol, std::uint32_t menu, std::uint32_t sound)
{
    std::lock_guard<std::mutex> hold(lock_);
    protocol_ = protocol;
    menuVersion_ = menu;
    soundVersion_ = sound;
}

void TVimoSimulator::SetDeviceInfo(std::uint8_t type, std::uint8_t model, std::uint32_t hardware,
                                   std::uint32_t software, const std::string& text)
{
    std::lock_guard<std::mutex> hold(lock_);
    type_ = type;
    model_ = model;
    hardware_ = hardware;
    software_ = software;
    // Converted before the cut, so the limit of 200 counts the bytes that go into the frame.
    infoText_ = rtl::codec::FromUtf8(text).substr(0, 200);
}

void TVimoSimulator::SetTemperature(std::int16_t temperature, bool heating)
{
    std::lock_guard<std::mutex> hold(lock_);
    temperature_ = temperature;
    heating_ = heating;
}

// Sets the text without touching the menu state, so the status does not announce it; TypeOnKeypad
// does both.
void TVimoSimulator::SetInput(const std::string& text, bool secured)
{
    std::lock_guard<std::mutex> hold(lock_);
    input_ = text.substr(0, 200);
    inputSecured_ = secured;
}

void TVimoSimulator::TypeOnKeypad(const std::string& text, bool secured)
{
    std::lock_guard<std::mutex> hold(lock_);
    input_ = text.substr(0, 200);
    inputSecured_ = secured;
    status_[3] = kMenuInputReady;
    typed_ = true;
}

std::vector<std::uint8_t> TVimoSimulator::HostData()
{
    std::lock_guard<std::mutex> hold(lock_);
    return {hostData_.begin(), hostData_.end()};
}

std::uint8_t TVimoSimulator::Address()
{
    std::lock_guard<std::mutex> hold(lock_);
    return address_;
}

// Sets the number of requests, not adding to what is left, and 0 cancels it. Requests for other
// addresses do not count.
void TVimoSimulator::SilenceNext(int count)
{
    std::lock_guard<std::mutex> hold(lock_);
    silence_ = count;
}

void TVimoSimulator::CorruptCrcNext(int count)
{
    std::lock_guard<std::mutex> hold(lock_);
    corruptCrc_ = count;
}

void TVimoSimulator::NoiseBeforeNext(int count)
{
    std::lock_guard<std::mutex> hold(lock_);
    noise_ = count;
}

void TVimoSimulator::ErrorAnswerNext(std::uint16_t code, int count)
{
    std::lock_guard<std::mutex> hold(lock_);
    errorCode_ = code;
    errorCount_ = count;
}

void TVimoSimulator::ForeignAnswerNext(std::uint8_t command, int count)
{
    std::lock_guard<std::mutex> hold(lock_);
    foreignCommand_ = command;
    foreignCount_ = count;
}

void TVimoSimulator::ForeignAddressNext(int count)
{
    std::lock_guard<std::mutex> hold(lock_);
    foreignAddress_ = count;
}

void TVimoSimulator::BusyNext(int count)
{
    std::lock_guard<std::mutex> hold(lock_);
    busy_ = count;
}

// Returns a copy made under the lock, so the caller can go through it while further requests
// arrive.
std::vector<TVimoSimRequest> TVimoSimulator::Requests()
{
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

void TVimoSimulator::ClearRequests()
{
    std::lock_guard<std::mutex> hold(lock_);
    requests_.clear();
}

}  // namespace vimo
