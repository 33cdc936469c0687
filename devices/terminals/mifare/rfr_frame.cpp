// The RFR frame codec and the texts of its exchange log.
#include "devices/terminals/mifare/rfr_frame.h"

#include <cstdio>
#include <cstring>

#include "core/checksums/crc16.h"
#include "core/checksums/tea_cypher.h"

namespace terminals {

namespace {

// Encodes and decodes the frames exchanged with the RFR reader and renders them as log text. On
// the way out, Encode puts packet id, command and the plain or enciphered data in a scratch
// buffer, appends the CRC, stuffs the bytes and stores the marked result as the raw bytes. On the
// way in, the scanner collects the bytes between the markers and has Decode reverse those steps,
// after which CheckEncryptedData has to be called for an enciphered field. Logging judges secrecy
// from the plain data, which Encode leaves untouched in the frame.
const char kDamaged[] = "Приняты искаженные данные";
const char kBadCrc[] = "Несоответствие контрольной суммы";

// Unused arguments are passed as zeros, which snprintf ignores. Text beyond 63 characters is cut,
// so formats must stay short.
std::string Printf(const char* format, unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

}  // namespace

// Serves both the outer CRC of a frame and the inner one of enciphered data. Both are stored low
// byte first.
std::uint16_t RfrCrc16(const void* bytes, int length) { return core::CalcCRC16X25(bytes, length); }

void RfrStuff(const std::uint8_t* bytes, int length, std::string& out)
{
    for (int i = 0; i < length; ++i) {
        const std::uint8_t b = bytes[i];
        // One comparison is enough because start, end and escape are the three highest byte
        // values. The complement then gives 2, 1 or 0: FD goes out as FF 02, and Decode gets FD
        // back from 0xFF - 2.
        if (b >= kRfrStart) {
            out.push_back(static_cast<char>(kRfrEscape));
            out.push_back(static_cast<char>(0xFF - b));
        } else {
            out.push_back(static_cast<char>(b));
        }
    }
}

// Any value outside 1..251 restarts at 1, so 0 as "none sent yet" gives 1, 251 gives 252, and 252
// gives 1.
std::uint8_t NextPacketId(std::uint8_t last) { return last >= 1 && last < 252 ? last + 1 : 1; }

// ---- Frame ----

void TRfrReaderFrame::Clear()
{
    packetId_ = 0;
    command_ = 0;
    dataLength_ = 0;
    rawLength_ = 0;
}

// Changes only the length. Growing it exposes whatever the array already holds, so the caller
// fills those bytes.
void TRfrReaderFrame::SetDataLength(int length)
{
    dataLength_ = length < 0 ? 0 : length > kRfrDataSize ? kRfrDataSize : length;
}

void TRfrReaderFrame::SetDataByte(int index, std::uint8_t value)
{
    if (index < 0 || index >= kRfrDataSize) return;
    data_[index] = value;
    // Writing past the current end grows the data, writing inside it keeps the length: index 4 in
    // an empty frame makes the length 5.
    if (index >= dataLength_) dataLength_ = index + 1;
}

void TRfrReaderFrame::CopyIn(int offset, const void* bytes, int count)
{
    if (offset < 0 || count <= 0 || offset >= kRfrDataSize) return;
    // Testing the offset first keeps this subtraction positive. With offset 2040 and count 10,
    // only 6 bytes are copied.
    if (count > kRfrDataSize - offset) count = kRfrDataSize - offset;
    std::memcpy(data_ + offset, bytes, static_cast<std::size_t>(count));
    if (offset + count > dataLength_) dataLength_ = offset + count;
}

// Bounded by the current data length, not by the array. When less is available the rest of the
// caller's buffer stays as it was, so the caller should preset it or check DataLength().
void TRfrReaderFrame::CopyOut(int offset, void* bytes, int count) const
{
    if (offset < 0 || count <= 0 || offset >= dataLength_) return;
    if (count > dataLength_ - offset) count = dataLength_ - offset;
    std::memcpy(bytes, data_ + offset, static_cast<std::size_t>(count));
}

// Low byte first: EF CD AB 00 reads as 0x00ABCDEF. Bytes past the data count as 0 through
// DataByte, so a short answer gives a smaller number and no error.
std::uint32_t TRfrReaderFrame::DataU32(int offset) const
{
    return std::uint32_t(DataByte(offset)) | std::uint32_t(DataByte(offset + 1)) << 8 |
           std::uint32_t(DataByte(offset + 2)) << 16 | std::uint32_t(DataByte(offset + 3)) << 24;
}

int TRfrReaderFrame::EncryptData(const std::uint8_t* sessionKey, const RfrRandomFill& random,
                                 std::uint8_t* out) const
{
    int length = dataLength_;
    // Makes data, pad and the two CRC bytes a multiple of the 8-byte cipher block. A write of 17
    // bytes gives 19 % 8 = 3, so the pad is 5 and the field 24. The outer % 8 turns a pad of 8
    // into 0 when the length already fits, as with 6 data bytes.
    const int pad = (8 - (length + 2) % 8) % 8;
    if (length > 0) std::memcpy(out, data_, static_cast<std::size_t>(length));
    if (pad > 0) {
        // Without a callback the pad is zeros, which makes the field repeatable for the same data
        // and key.
        if (random) random(out + length, pad);
        else std::memset(out + length, 0, static_cast<std::size_t>(pad));
    }
    length += pad;
    // The inner CRC covers the pad too, and is computed before enciphering. The receiver can
    // therefore check it without knowing where the data end.
    const std::uint16_t crc = RfrCrc16(out, length);
    out[length] = static_cast<std::uint8_t>(crc);
    out[length + 1] = static_cast<std::uint8_t>(crc >> 8);
    length += 2;
    core::TTeaCypher tea;
    tea.SetKeyData(sessionKey, kRfrSessionKeySize);
    tea.Encrypt(out, length);
    return length;
}

bool TRfrReaderFrame::CheckEncryptedData(const std::uint8_t* sessionKey)
{
    core::TTeaCypher tea;
    tea.SetKeyData(sessionKey, kRfrSessionKeySize);
    // Deciphers data_ itself, so this may run only once for a decoded frame; a second call would
    // decipher plain text. On a false result the data stay deciphered and the length is unchanged.
    tea.Decrypt(data_, dataLength_);
    if (dataLength_ < 2) return false;
    const int length = dataLength_ - 2;
    const std::uint16_t crc = RfrCrc16(data_, length);
    if (data_[length] != static_cast<std::uint8_t>(crc) || data_[length + 1] != static_cast<std::uint8_t>(crc >> 8))
        return false;
    // Only the CRC is dropped, as nothing marks where the pad begins. An 8-byte auth request
    // travels as 16 bytes and comes out as 14, so receivers must test for a minimum length, not an
    // exact one.
    dataLength_ = length;
    return true;
}

void TRfrReaderFrame::Encode(const std::uint8_t* sessionKey, const RfrRandomFill& random)
{
    // The data area keeps the plain data: a retry encodes the same request
    // again, and must not encipher the cipher text a second time.
    std::uint8_t content[kRfrDataSize + 16];
    content[0] = packetId_;
    content[1] = command_;
    int n = 2;
    if (sessionKey) {
        n += EncryptData(sessionKey, random, content + 2);
    } else {
        if (dataLength_ > 0) std::memcpy(content + 2, data_, static_cast<std::size_t>(dataLength_));
        n += dataLength_;
    }
    // Computed over the enciphered form when there is a key, so a receiver can check the line
    // without the session key. It is taken before stuffing, and its own two bytes are stuffed as
    // well.
    const std::uint16_t crc = RfrCrc16(content, n);
    content[n] = static_cast<std::uint8_t>(crc);
    content[n + 1] = static_cast<std::uint8_t>(crc >> 8);
    std::string stuffed;
    // Worst case, with every content byte doubled plus the two markers. For 2046 plain data bytes
    // that is 2 * 2050 + 2 = 4102, just above the raw size of 4096.
    stuffed.reserve(static_cast<std::size_t>(2 * (n + 2) + 2));
    stuffed.push_back(static_cast<char>(kRfrStart));
    RfrStuff(content, n + 2, stuffed);
    stuffed.push_back(static_cast<char>(kRfrEnd));
    // A long data area stuffed throughout would not fit; such a frame is cut
    // rather than written past the buffer (the driver's requests carry at
    // most 24 data bytes).
    rawLength_ = static_cast<int>(stuffed.size() < kRfrRawSize ? stuffed.size() : kRfrRawSize);
    std::memcpy(raw_, stuffed.data(), static_cast<std::size_t>(rawLength_));
}

bool TRfrReaderFrame::Decode(const std::uint8_t* body, int length, std::string& error)
{
    // Clearing first means a failed decode leaves id, command and data length at 0, so nothing of
    // an earlier frame remains. The raw bytes are kept for logging unless the length itself is
    // refused.
    Clear();
    if (length < 0 || length > kRfrRawSize) {
        error = kDamaged;
        return false;
    }
    if (length > 0) std::memcpy(raw_, body, static_cast<std::size_t>(length));
    rawLength_ = length;
    std::uint8_t content[kRfrRawSize];
    int n = 0;
    for (int i = 0; i < length; ++i) {
        std::uint8_t b = body[i];
        if (b == kRfrEscape) {
            // An escape must be followed by 0, 1 or 2, the complements of the three marker values.
            // One at the very end of the body has no partner and is refused too.
            if (i + 1 >= length || body[i + 1] > 2) {
                error = kDamaged;
                return false;
            }
            b = static_cast<std::uint8_t>(0xFF - body[++i]);
        }
        // Cannot run past content: each round takes at least one body byte and writes exactly one.
        content[n++] = b;
    }
    // The 4 bytes are id, command and the CRC. A get_version answer has 44 content bytes and so 40
    // data bytes.
    if (n < 4 || n - 4 > kRfrDataSize) {
        error = kDamaged;
        return false;
    }
    const std::uint16_t crc = RfrCrc16(content, n - 2);
    if (content[n - 2] != static_cast<std::uint8_t>(crc) || content[n - 1] != static_cast<std::uint8_t>(crc >> 8)) {
        error = kBadCrc;
        return false;
    }
    packetId_ = content[0];
    command_ = content[1];
    dataLength_ = n - 4;
    if (dataLength_ > 0) std::memcpy(data_, content + 2, static_cast<std::size_t>(dataLength_));
    return true;
}

bool TRfrReaderFrame::ReadVersionInfo(TRfrReaderVersionInfo& info) const
{
    if (dataLength_ < 40) return false;
    // Takes all 20 bytes, so the string is 20 long whatever padding it contains. The numbers
    // follow at offsets 20 to 36.
    info.Name.assign(reinterpret_cast<const char*>(data_), 20);
    info.DeviceCode = static_cast<std::int32_t>(DataU32(20));
    info.DeviceVersion = static_cast<std::int32_t>(DataU32(24));
    info.ProtocolVersion = static_cast<std::int32_t>(DataU32(28));
    info.Identifier = static_cast<std::int32_t>(DataU32(32));
    info.Flags = DataU32(36);
    return true;
}

// ---- Answer scanner ----

bool TRfrAnswerScanner::Feed(std::uint8_t byte)
{
    // Once a frame is decoded the scanner takes nothing more: further bytes are neither kept in
    // BytesRead() nor looked at. A new exchange needs a new scanner.
    if (done_) return true;
    read_.push_back(static_cast<char>(byte));
    if (!inFrame_) {
        if (byte == kRfrStart) {
            inFrame_ = true;
            body_.clear();
            answer_.Clear();
        }
        return false;
    }
    if (byte != kRfrEnd) {
        // A start marker inside a body is body too: the decoder then finds
        // it damaged, as the reader never sends it unstuffed.
        if (body_.size() < std::size_t(kRfrRawSize)) body_.push_back(static_cast<char>(byte));
        return false;
    }
    // Left before decoding, so after a bad body the scan waits for the next start marker. The
    // error text stays even if a later frame decodes, so ask Done() first and Error() only when it
    // is false.
    inFrame_ = false;
    std::string error;
    if (answer_.Decode(reinterpret_cast<const std::uint8_t*>(body_.data()), static_cast<int>(body_.size()), error)) {
        done_ = true;
        return true;
    }
    error_ = error;
    return false;
}

// ---- Texts ----

std::string RfrStatusText(std::int32_t status)
{
    static const char* const kTexts[] = {"",
                                         "Ошибка контрольной суммы",
                                         "Неверная команда",
                                         "Неверные данные",
                                         "Ресурсы устройства исчерпаны",
                                         "Аппаратная авария при исполнении команды",
                                         "Карта не обнаружена",
                                         "Нераспознанный ответ карты",
                                         "Ошибка авторизации карты",
                                         "Карта отказала в исполнении команды",
                                         "Ошибка защиты E10",
                                         "Ошибка защиты E11"};
    // Only the low four bits choose the text. The OK status 0x55 would land on entry 5, a failure
    // text, so callers must rule it out first. Codes 0 and 12 to 15 give an empty text.
    const int code = status & 0x0F;
    return code < 12 ? kTexts[code] : "";
}

std::string RfrVersionText(std::int32_t protocolVersion)
{
    char text[32];
    // Major number from bits 8 to 15, minor from the low byte with three digits: 0x0105 becomes
    // "1.005".
    std::snprintf(text, sizeof text, "%d.%.3d", (protocolVersion >> 8) & 0xFF, protocolVersion & 0xFF);
    return text;
}

std::string RfrCommandName(std::uint8_t command)
{
    switch (command) {
    case kRfrGetVersion: return "get_version";
    case kRfrWriteParam: return "write_param";
    case kRfrReadParam: return "read_param";
    case kRfrIndication: return "indication";
    case kRfrReset: return "reset";
    case kRfrShutdown: return "shutdown";
    case kRfrRequest: return "request";
    case kRfrHalt: return "halt";
    case kRfrSelect: return "select";
    case kRfrRequestSelect: return "request_select";
    case kRfrRequestReselect: return "request_reselect";
    case kRfrSelectUid: return "select_uid";
    case kRfrRequestSelectUid: return "request_select_uid";
    case kRfrAuth: return "auth";
    case kRfrRead: return "read";
    case kRfrWrite: return "write";
    case kRfrAuthKey: return "authkey";
    case kRfrClearKeyboardBuffer: return "clr_kbd_buff";
    case kRfrReadKeyboardBuffer: return "read_kbd_buff";
    // Commands without a name, the status answer among them, appear as two hex digits, such as
    // "2A".
    default: return Printf("%.2X", command);
    }
}

std::string RfrHex(const void* bytes, int count)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (int i = 0; i < count; ++i) {
        if (i > 0) text.push_back(' ');
        text.push_back(kDigits[p[i] >> 4]);
        text.push_back(kDigits[p[i] & 0x0F]);
    }
    return text;
}

std::string RfrUidText(const std::uint8_t* uid4)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.2X%.2X%.2X%.2X", uid4[0], uid4[1], uid4[2], uid4[3]);
    return text;
}

std::string RfrCommandArgs(const TRfrReaderFrame& request, bool secret)
{
    const std::uint8_t* d = request.Data();
    const int n = request.DataLength();
    switch (request.Command()) {
    case kRfrReadParam: return Printf("%.2x", request.DataByte(0));
    // The first byte is the parameter number and the rest its value. The guards keep the pointer
    // and count valid for a request with no data.
    case kRfrWriteParam: return Printf("%.2x: ", request.DataByte(0)) + RfrHex(d + (n > 0 ? 1 : 0), n > 1 ? n - 1 : 0);
    case kRfrIndication: {
        const std::uint8_t b = request.DataByte(0);
        // Shows bit 6 first, then the bit pairs 0-1, 2-3 and 4-5. For 0x5B the text is "1 3 2 1".
        return Printf("%.1x %.1x %.1x %.1x", b >> 6 & 1, b & 3, b >> 2 & 3, b >> 4 & 3);
    }
    case kRfrSelectUid:
    case kRfrRequestSelectUid: return RfrHex(d, n);
    case kRfrAuth: {
        const std::uint8_t code = request.DataByte(0);
        // Codes 2 and 3 show as key types 0 and 1, any other code as 2. The six key bytes after
        // the address are never put in the text, so secret plays no part here.
        const unsigned keyType = code == 2 ? 0 : code == 3 ? 1 : 2;
        const std::uint8_t address = request.DataByte(1);
        return Printf("@%.2x.%.2x #%d", address / 4, address % 4, keyType);
    }
    case kRfrRead: return Printf("@%.2x.%.2x", request.DataByte(0) / 4, request.DataByte(0) % 4);
    case kRfrWrite: {
        const std::uint8_t address = request.DataByte(0);
        // Block addresses show as sector and block within it: address 7 is "@01.03". The address
        // stays visible for a secret write, only the 16 bytes are hidden.
        return Printf("@%.2x.%.2x ", address / 4, address % 4) + (secret ? "***" : RfrHex(d + 1, n > 1 ? n - 1 : 0));
    }
    default: return "";
    }
}

bool RfrFrameIsSecret(const TRfrReaderFrame& frame)
{
    switch (frame.Command()) {
    case kRfrAuth:
    case kRfrAuthKey: return true;
    // Needs the plain data, since the address is the first data byte; in a received request that
    // is still enciphered it would be a cipher byte. The length test keeps an empty write from
    // being judged by the 0 that DataByte returns.
    case kRfrWrite: return frame.DataLength() > 0 && frame.DataByte(0) % 4 == 3;
    default: return false;
    }
}

std::string RfrFrameLogLine(const char* arrow, const TRfrReaderFrame& frame, bool secret)
{
    std::string line = std::string(arrow) + Printf(" [%.2x %.2x]", frame.PacketId(), frame.Command());
    // Id and command are shown even for a secret frame, so the log can still be matched to the
    // exchange.
    if (frame.DataLength() > 0) line += ": " + (secret ? std::string("***") : RfrHex(frame.Data(), frame.DataLength()));
    return line;
}

std::string RfrRawLogLine(const char* prefix, const std::string& bytes, bool secret)
{
    std::string line = std::string(prefix) + " L:" + std::to_string(bytes.size());
    if (!secret && !bytes.empty()) line += " " + RfrHex(bytes.data(), static_cast<int>(bytes.size()));
    return line;
}

}  // namespace terminals
