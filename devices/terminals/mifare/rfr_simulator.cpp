// The simulated RFR reader; see the header.
#include "devices/terminals/mifare/rfr_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "devices/terminals/mifare/card_file.h"
#include "devices/terminals/shared/card_records.h"
#include "platform/os/serial_port.h"

namespace terminals {

// Plays the reader's end of the serial line on a pseudo-terminal, with a card held in memory. A
// worker thread collects request bytes through the same scanner the host side uses, and Handle
// records each request and answers it from the card, session and key press state. The public
// methods change that state from the caller's thread, so they and the worker share one mutex, held
// while a request is handled. A host has to open a session, select the card and authenticate a
// sector in that order to exchange enciphered card data; without a session the card commands work
// in plain form.
TMifareSimCard TMifareSimCard::Blank(std::uint32_t uid)
{
    TMifareSimCard c;
    // Highest byte first: 0xA1B2C3D4 is stored as A1 B2 C3 D4, the order in which RfrUidText
    // prints it.
    for (int i = 0; i < 4; ++i) c.uid[i] = static_cast<std::uint8_t>(uid >> (24 - 8 * i));
    std::memcpy(c.blocks[0], c.uid, 4);
    // Check byte, the XOR of the four UID bytes; for A1 B2 C3 D4 it is 04.
    c.blocks[0][4] = static_cast<std::uint8_t>(c.uid[0] ^ c.uid[1] ^ c.uid[2] ^ c.uid[3]);
    c.blocks[0][5] = 0x08;
    const std::uint8_t trailer[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                      0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The last block of each of the 16 sectors, blocks 3, 7 and so on to 63. Auth compares against
    // its first and last six bytes, so a blank card opens with a key of all FF.
    for (int s = 0; s < 16; ++s) std::memcpy(c.blocks[s * 4 + 3], trailer, 16);
    return c;
}

TMifareSimCard TMifareSimCard::AccessCard(std::uint32_t uid, std::uint32_t issuer, std::int16_t kind,
                                          std::uint64_t pinKey, std::uint64_t code1, std::uint64_t code2,
                                          std::uint64_t code3)
{
    TMifareSimCard card = Blank(uid);
    // Spreads the bytes over consecutive blocks: byte 20 written from block 8 lands in block 9 at
    // position 4. It doesn't skip trailers, so there is room for 32 bytes from block 1 and 48 from
    // block 8.
    auto put = [&card](int block, const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            card.blocks[block + i / 16][i % 16] = static_cast<std::uint8_t>(bytes[i]);
    };
    TCommonCardHeaderRec header;
    header.SetEmitentCode(issuer);
    header.SetCardType(kind);
    put(1, "NRC1" + header.Framed());
    TSecurityCodesRec codes;
    codes.SetEmitentCode(issuer);
    codes.SetCipherKey(0x0C0C0C0C0C0Cull);
    codes.SetCode(1, code1);
    codes.SetCode(2, code2);
    codes.SetCode(3, code3);
    put(8, codes.Framed());
    // Block 11 is the trailer of sector 2, where the codes were just written from block 8. It
    // replaces the blank trailer, so that sector gets its own keys.
    BuildSectorTrailer(card.blocks[11], pinKey, code1, 1, 1, 1, 6, 0);
    return card;
}

std::string TMifareSimCard::UidText() const
{
    return RfrUidText(uid);
}

TRfrSimulator::TRfrSimulator(std::int32_t protocolVersion, std::uint32_t flags, int baud)
    : baud_(baud), protocolVersion_(protocolVersion), flags_(flags)
{
    // A test's own temporary folder when it has one (made here if need
    // be), else the system's.
    const char* tmp = std::getenv("NR_TEST_TMP");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::string pattern = base + "/rfr-sim-XXXXXX";
    // mkdtemp replaces the X characters in place, so the string holds the real folder name
    // afterwards. It also reports a base folder that could not be created, as the error code above
    // is not looked at.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no folder for the RFR reader simulator's device name in " + base);
    linkDir_ = pattern;
    link_ = linkDir_ + "/reader";
    OpenPty();
    // Started last, because Run uses the master descriptor at once and the worker must not see a
    // half-built object.
    worker_ = std::thread([this] { Run(); });
}

TRfrSimulator::~TRfrSimulator()
{
    // The worker must have ended before its descriptor is closed. It looks at the flag at least
    // after each 10 ms poll, so the join is short. The link goes before its folder, since rmdir
    // needs an empty one.
    stop_ = true;
    worker_.join();
    if (master_ >= 0) ::close(master_);
    ::unlink(link_.c_str());
    ::rmdir(linkDir_.c_str());
}

// Takes no lock itself: the constructor calls it before the worker exists, and Replug calls it
// with the mutex held, which a second lock would block forever.
void TRfrSimulator::OpenPty()
{
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no pseudo-terminal for the RFR reader simulator");
    }
    master_ = fd;
    slavePath_ = name;
    ::unlink(link_.c_str());
    // symlink fails when the name exists, hence the unlink before it. The link is what stays
    // constant while the system may give each pseudo-terminal another name.
    if (::symlink(slavePath_.c_str(), link_.c_str()) != 0)
        throw std::runtime_error("cannot name the RFR reader simulator's pseudo-terminal " + link_);
}

std::string TRfrSimulator::SlavePath()
{
    std::lock_guard<std::mutex> l(lock_);
    // Returns the link, not the device behind it, so a host can open the same path again after
    // Replug.
    return link_;
}

void TRfrSimulator::PresentCard(const TMifareSimCard& card)
{
    std::lock_guard<std::mutex> l(lock_);
    card_ = card;
    present_ = true;
    // A new card starts unselected, with no open sector and no pull pending, whatever was done
    // with the one before.
    selected_ = false;
    authSector_ = -1;
    pullAfterWrites_ = -1;
}

void TRfrSimulator::RemoveCard()
{
    std::lock_guard<std::mutex> l(lock_);
    present_ = false;
    selected_ = false;
    authSector_ = -1;
}

bool TRfrSimulator::CardPresent()
{
    std::lock_guard<std::mutex> l(lock_);
    return present_;
}

TMifareSimCard TRfrSimulator::Card()
{
    std::lock_guard<std::mutex> l(lock_);
    return card_;
}

void TRfrSimulator::PullAfterWrites(int writes)
{
    std::lock_guard<std::mutex> l(lock_);
    // The number of writes that still succeed before the card vanishes: with 2, the third write
    // finds it gone. Call it after PresentCard, which resets it to -1, meaning never.
    pullAfterWrites_ = writes;
}

void TRfrSimulator::ForceStatus(std::uint8_t command, std::uint8_t status, int times)
{
    std::lock_guard<std::mutex> l(lock_);
    // Each entry serves one request of that command, oldest first. Repeated calls add to the
    // queue, and normal answers return when it is empty.
    for (int i = 0; i < times; ++i) forced_[command].push_back(status);
}

void TRfrSimulator::QueueRawAnswer(const std::string& bytes)
{
    std::lock_guard<std::mutex> l(lock_);
    // Sent as given, without framing or CRC, in place of the next answer whatever the command is.
    // The request is recorded but not carried out.
    rawAnswers_.push_back(bytes);
}

void TRfrSimulator::CorruptNextInnerCrc()
{
    std::lock_guard<std::mutex> l(lock_);
    // Stays set until an enciphered answer goes out, so answers to other commands in between do
    // not use it up.
    corruptInnerCrc_ = true;
}

void TRfrSimulator::ForgetSession()
{
    // The host still enciphers under the old key; the reader's no longer
    // matches, so the inner CRC fails.
    std::lock_guard<std::mutex> l(lock_);
    std::memset(sessionKey_, 0, sizeof sessionKey_);
    keyForgotten_ = true;
}

void TRfrSimulator::Unplug()
{
    std::lock_guard<std::mutex> l(lock_);
    ::unlink(link_.c_str());
    if (master_ >= 0) ::close(master_);
    // -1 tells the worker to idle and WriteRaw to send nothing. The session ends, but the card and
    // its selection stay as they were.
    master_ = -1;
    sessionOpen_ = false;
}

void TRfrSimulator::Replug()
{
    std::lock_guard<std::mutex> l(lock_);
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    OpenPty();
}

void TRfrSimulator::PressKey(char key, std::uint32_t time)
{
    std::lock_guard<std::mutex> l(lock_);
    presses_.emplace_back(key, time);
}

void TRfrSimulator::SetClock(std::uint32_t clock)
{
    std::lock_guard<std::mutex> l(lock_);
    clock_ = clock;
}

std::vector<TRfrSimulator::Received> TRfrSimulator::Requests()
{
    std::lock_guard<std::mutex> l(lock_);
    // Returns a copy, as the worker may add to the list as soon as the lock is released.
    return requests_;
}

std::string TRfrSimulator::CommandTrail()
{
    std::lock_guard<std::mutex> l(lock_);
    std::string trail;
    for (const auto& r : requests_) trail += (trail.empty() ? "" : " ") + RfrCommandName(r.command);
    return trail;
}

void TRfrSimulator::ClearRequests()
{
    std::lock_guard<std::mutex> l(lock_);
    requests_.clear();
}

int TRfrSimulator::SessionsOpened()
{
    std::lock_guard<std::mutex> l(lock_);
    return sessionsOpened_;
}

// Reads the speed the host set on its end, which a pseudo-terminal shares between both ends; 0
// when it cannot be read. Handle calls it with the mutex held.
std::int32_t TRfrSimulator::LineBaud() const
{
    os::SerialState state;
    return os::SerialGetState(master_, state) ? static_cast<std::int32_t>(state.baudRate) : 0;
}

void TRfrSimulator::Run()
{
    TRfrReaderFrame request;
    auto scan = std::make_unique<TRfrAnswerScanner>(request);
    while (!stop_) {
        int fd;
        {
            std::lock_guard<std::mutex> l(lock_);
            // Copied under the lock but polled without it, so that callers of the public methods
            // need not wait for the poll.
            fd = master_;
        }
        if (fd < 0) {
            ::usleep(2000);
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
        std::uint8_t chunk[256];
        std::lock_guard<std::mutex> l(lock_);
        // Unplug or Replug may have changed the descriptor during the poll; the old one must not
        // be read then.
        if (master_ != fd) continue;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) continue;
        for (ssize_t i = 0; i < n; ++i) {
            if (!scan->Feed(chunk[i])) continue;
            Handle(request);
            // A finished scanner returns true for any further byte, so the next request needs a
            // fresh one. The loop goes on with the rest of the chunk, which may already hold that
            // request.
            scan = std::make_unique<TRfrAnswerScanner>(request);
        }
    }
}

void TRfrSimulator::WriteRaw(const std::string& bytes)
{
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && master_ >= 0) {
        // write may take only part of the bytes, so the loop continues from where it stopped. An
        // error drops the rest silently, which the host sees as a short or absent answer.
        const ssize_t n = ::write(master_, at, left);
        if (n <= 0) return;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
}

void TRfrSimulator::Answer(const TRfrReaderFrame& request, std::uint8_t command, const std::uint8_t* data, int length)
{
    TRfrReaderFrame answer;
    // The answer carries the id of its request, so the host can pair the two.
    answer.SetPacketId(request.PacketId());
    answer.SetCommand(command);
    answer.CopyIn(0, data, length);
    // Only these two answers are enciphered. The authkey answer must stay plain although the
    // session is open by then, as the host still needs the reader's half of the key from it.
    const bool encrypt = sessionOpen_ && (command == kRfrRead || command == kRfrReadKeyboardBuffer);
    if (encrypt && corruptInnerCrc_) {
        // Cipher text whose inner CRC cannot match: the last two bytes are
        // enciphered zeros instead of the CRC.
        corruptInnerCrc_ = false;
        std::uint8_t field[kRfrDataSize + 16];
        const int n = answer.EncryptData(sessionKey_, nullptr, field);
        // Changing a cipher byte makes the field decipher to something else. The frame is then
        // encoded without a key, so the outer CRC is right and only the host's inner check can
        // notice.
        field[n - 1] ^= 0x5A;
        answer.SetDataLength(0);
        answer.CopyIn(0, field, n);
        answer.Encode(nullptr, nullptr);
    } else {
        // A fixed pad, 3C 3D 3E and so on, keeps answers repeatable. A 16-byte block gets 6 pad
        // bytes and goes out as a 24-byte field.
        answer.Encode(encrypt ? sessionKey_ : nullptr, [](std::uint8_t* p, int n) {
            for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(0x3C + i);
        });
    }
    WriteRaw(std::string(reinterpret_cast<const char*>(answer.Raw()), static_cast<std::size_t>(answer.RawLength())));
}

void TRfrSimulator::AnswerStatus(const TRfrReaderFrame& request, std::uint8_t status)
{
    // A status always travels under the status command, not the one requested, with the code as
    // its single data byte.
    Answer(request, kRfrStatusAnswer, &status, 1);
}

void TRfrSimulator::Handle(TRfrReaderFrame& request)
{
    const std::uint8_t command = request.Command();
    Received r{request.PacketId(), command, false, {}, LineBaud()};
    // Relies on auth, read and write being numbered 0x50 to 0x52. Other requests are taken as
    // plain even while a session is open.
    const bool cardCommand = command >= kRfrAuth && command <= kRfrWrite;
    bool protectionError = false;
    if (cardCommand && sessionOpen_) {
        r.encrypted = true;
        // The check runs first because it also deciphers the data. A forgotten key counts as an
        // error whatever the check says.
        protectionError = !request.CheckEncryptedData(sessionKey_) || keyForgotten_;
    }
    // Taken after deciphering, so recorded card requests show plain data, with the pad still at
    // the end.
    r.data.assign(request.Data(), request.Data() + request.DataLength());
    requests_.push_back(r);
    // The request is already recorded here, so a test can see what was sent even when no answer
    // follows. A host at another line speed gets silence, not an error.
    if (silent_ || r.baud != baud_) return;
    if (!rawAnswers_.empty()) {
        WriteRaw(rawAnswers_.front());
        rawAnswers_.pop_front();
        return;
    }
    // Queued raw answers come before forced statuses, and both before the protection error. None
    // of the three reaches the switch, so card and session state stay unchanged by them.
    auto forced = forced_.find(command);
    if (forced != forced_.end() && !forced->second.empty()) {
        const std::uint8_t status = forced->second.front();
        forced->second.pop_front();
        return AnswerStatus(request, status);
    }
    if (protectionError) return AnswerStatus(request, 10);

    switch (command) {
    case kRfrGetVersion: {
        std::uint8_t d[40] = {'R', 'F', 'R', '-', 'S', 'I', 'M'};
        const std::uint32_t values[5] = {0x1001, 1, static_cast<std::uint32_t>(protocolVersion_), 0x00ABCDEF, flags_};
        // Writes the five numbers low byte first at offsets 20, 24, 28, 32 and 36, where
        // ReadVersionInfo looks for them. The unset name bytes are zeros.
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 4; ++k) d[20 + 4 * i + k] = static_cast<std::uint8_t>(values[i] >> (8 * k));
        return Answer(request, command, d, 40);
    }
    case kRfrIndication:
    case kRfrReset:
    case kRfrHalt: return AnswerStatus(request, kRfrStatusOk);
    case kRfrRequestSelect:
    case kRfrRequestReselect: {
        // A reselect authenticates again with the key the reader holds, so
        // the card stays open on the same sector.
        if (command == kRfrRequestSelect || !present_) authSector_ = -1;
        selected_ = present_;
        if (!present_) return AnswerStatus(request, 6);
        if (command == kRfrRequestReselect) return AnswerStatus(request, kRfrStatusOk);
        // The UID is the last four of the seven bytes, in the order in which the card stores it.
        const std::uint8_t d[7] = {0x04, 0x00, 0x08, card_.uid[0], card_.uid[1], card_.uid[2], card_.uid[3]};
        return Answer(request, command, d, 7);
    }
    case kRfrAuth: {
        if (!present_ || !selected_) return AnswerStatus(request, 6);
        const std::uint8_t code = request.DataByte(0);
        const int sector = request.DataByte(1) / 4;
        // Needs key code, address and six key bytes. More is accepted, since an enciphered request
        // still has its pad here.
        if (request.DataLength() < 8 || sector > 15 || (code != 2 && code != 3)) return AnswerStatus(request, 3);
        const std::uint8_t* trailer = card_.blocks[sector * 4 + 3];
        // Code 2 compares the first six trailer bytes, code 3 the last six, from offset 10.
        const std::uint8_t* key = trailer + (code == 2 ? 0 : 10);
        if (std::memcmp(key, request.Data() + 2, 6) != 0) {
            // A wrong key also closes the sector opened before, so reads fail until an auth
            // succeeds.
            authSector_ = -1;
            return AnswerStatus(request, 8);
        }
        authSector_ = sector;
        return AnswerStatus(request, kRfrStatusOk);
    }
    case kRfrRead: {
        if (!present_ || !selected_) return AnswerStatus(request, 6);
        const int address = request.DataByte(0);
        // Only the sector of the last successful auth is open; -1 matches none. The limit of 64 is
        // tested before the address is used as an index.
        if (address >= 64 || address / 4 != authSector_) return AnswerStatus(request, 8);
        std::uint8_t d[16];
        std::memcpy(d, card_.blocks[address], 16);
        if (address % 4 == 3) std::memset(d, 0, 6);  // key A never reads back
        return Answer(request, command, d, 16);
    }
    case kRfrWrite: {
        if (!present_ || !selected_) return AnswerStatus(request, 6);
        const int address = request.DataByte(0);
        // One address byte and 16 data bytes. With an enciphered request 22 arrive here, because 5
        // pad bytes follow.
        if (request.DataLength() < 17 || address >= 64) return AnswerStatus(request, 3);
        if (address / 4 != authSector_) return AnswerStatus(request, 8);
        // Block 0 holds the UID and is refused even when its sector is open.
        if (address == 0) return AnswerStatus(request, 9);
        // Reached only by a write that would have succeeded, so refused writes do not count
        // towards the pull. The block keeps its old contents.
        if (pullAfterWrites_ == 0) {
            present_ = false;
            selected_ = false;
            authSector_ = -1;
            return AnswerStatus(request, 6);
        }
        if (pullAfterWrites_ > 0) --pullAfterWrites_;
        // Writing a trailer changes the keys for the next auth at once, while the sector already
        // open stays open.
        std::memcpy(card_.blocks[address], request.Data() + 1, 16);
        return AnswerStatus(request, kRfrStatusOk);
    }
    case kRfrAuthKey: {
        if (request.DataLength() != 8) return AnswerStatus(request, 3);
        std::uint8_t half[8];
        // The reader's half differs between successive sessions and repeats after four: C0 to C7,
        // then D0 to D7, E0 to E7, F0 to F7, then C0 again. A host that keeps using an old key is
        // thus noticed.
        for (int i = 0; i < 8; ++i) half[i] = static_cast<std::uint8_t>(0xC0 + 16 * (sessionsOpened_ % 4) + i);
        // The host's 8 bytes come first and the reader's second; both sides must join them in this
        // order to get the same key.
        std::memcpy(sessionKey_, request.Data(), 8);
        std::memcpy(sessionKey_ + 8, half, 8);
        sessionOpen_ = true;
        keyForgotten_ = false;
        ++sessionsOpened_;
        return Answer(request, command, half, 8);
    }
    case kRfrClearKeyboardBuffer: {
        // Drops the waiting presses and returns the clock, low byte first, which gives the host a
        // reference for the times of later presses.
        presses_.clear();
        std::uint8_t d[4];
        for (int k = 0; k < 4; ++k) d[k] = static_cast<std::uint8_t>(clock_ >> (8 * k));
        return Answer(request, command, d, 4);
    }
    case kRfrReadKeyboardBuffer: {
        std::vector<std::uint8_t> d;
        for (int k = 0; k < 4; ++k) d.push_back(static_cast<std::uint8_t>(clock_ >> (8 * k)));
        // After the 4-byte clock come the number of presses and 5 bytes for each, key then time:
        // two presses make 15 bytes. Reading leaves them in place; the clear command removes them.
        d.push_back(static_cast<std::uint8_t>(presses_.size()));
        for (const auto& [key, time] : presses_) {
            d.push_back(static_cast<std::uint8_t>(key));
            for (int k = 0; k < 4; ++k) d.push_back(static_cast<std::uint8_t>(time >> (8 * k)));
        }
        return Answer(request, command, d.data(), static_cast<int>(d.size()));
    }
    default: {
        const std::uint8_t none = 0;
        // Commands not simulated get a well-formed frame with command 0 and no data, so the host
        // receives an answer and does not run into a timeout.
        return Answer(request, 0x00, &none, 0);
    }
    }
}

}  // namespace terminals
