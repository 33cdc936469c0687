// The RFR contactless reader's line codec: frames, byte stuffing, the
// CRC-16/X-25, packet ids, the encrypted data field, the answer scanner and
// the texts of the exchange log. Pure: no I/O, no clock; randomness for the
// pad of encrypted data comes through a callback.
//
// A frame on the wire is FD, the stuffed body (packet id, command, data,
// CRC low, CRC high), FE. Body bytes FD, FE and FF go out as FF 02, FF 01
// and FF 00. The CRC covers packet id, command and the data as sent.
//
// What a caller must know:
//  1. Decode refuses a body with a bad escape, fewer than 4 bytes or more
//     data than the data area holds ("Приняты искаженные данные"), and a
//     CRC mismatch ("Несоответствие контрольной суммы"); it never writes
//     past the frame's buffers whatever the input.
//  2. Encrypted data (auth, read and write requests; read and keyboard
//     answers) are: data, random pad up to data + pad + 2 = 8k, the inner
//     X-25 CRC of data + pad, all enciphered with the readers' TEA under the
//     16-byte session key. CheckEncryptedData deciphers in place, checks and
//     drops the inner CRC and keeps the pad; a length that is not a multiple
//     of 8 raises "invalid cypher block length" from the cipher.
//  3. The log texts hide key material: the caller says whether a frame is
//     secret, and a secret frame shows "***" for its data and only its
//     length in the raw dumps.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace terminals {

enum RfrCommand : std::uint8_t {
    kRfrGetVersion = 0x00,
    kRfrWriteParam = 0x01,
    kRfrReadParam = 0x02,
    kRfrIndication = 0x21,
    kRfrReset = 0x22,
    kRfrShutdown = 0x23,
    kRfrRequest = 0x40,
    kRfrHalt = 0x43,
    kRfrSelect = 0x44,
    kRfrRequestSelect = 0x45,
    kRfrRequestReselect = 0x46,
    kRfrSelectUid = 0x47,
    kRfrRequestSelectUid = 0x48,
    kRfrAuth = 0x50,
    kRfrRead = 0x51,
    kRfrWrite = 0x52,
    kRfrAuthKey = 0x60,
    kRfrClearKeyboardBuffer = 0x61,
    kRfrReadKeyboardBuffer = 0x62,
    kRfrStatusAnswer = 0x2A,
};

constexpr std::uint8_t kRfrStart = 0xFD;
constexpr std::uint8_t kRfrEnd = 0xFE;
constexpr std::uint8_t kRfrEscape = 0xFF;
constexpr std::uint8_t kRfrStatusOk = 0x55;
constexpr int kRfrRawSize = 4096;
constexpr int kRfrDataSize = 2046;
constexpr int kRfrSessionKeySize = 16;
// An answer window reads at most this many bytes.
constexpr int kRfrMaxAnswerBytes = 2044;

// Fills the buffer with count random bytes.
using RfrRandomFill = std::function<void(std::uint8_t*, int)>;

struct TRfrReaderVersionInfo {
    std::string Name;
    std::int32_t DeviceCode = -1;
    std::int32_t DeviceVersion = -1;
    std::int32_t ProtocolVersion = -1;
    std::int32_t Identifier = -1;
    std::uint32_t Flags = 0;

    void Reset() { *this = TRfrReaderVersionInfo{}; }
    bool HasPinPad() const { return (Flags & 0x04) != 0; }
    bool HasCardWaitIndicator() const { return (Flags & 0x08) != 0; }
};

class TRfrReaderFrame {
public:
    void Clear();
    void SetPacketId(std::uint8_t id) { packetId_ = id; }
    void SetCommand(std::uint8_t command) { command_ = command; }
    // Lengths outside 0..kRfrDataSize are clamped.
    void SetDataLength(int length);
    void SetDataByte(int index, std::uint8_t value);
    // Bytes outside the data area are not copied.
    void CopyIn(int offset, const void* bytes, int count);
    void CopyOut(int offset, void* bytes, int count) const;

    std::uint8_t PacketId() const { return packetId_; }
    std::uint8_t Command() const { return command_; }
    int DataLength() const { return dataLength_; }
    const std::uint8_t* Data() const { return data_; }
    std::uint8_t DataByte(int index) const { return index >= 0 && index < dataLength_ ? data_[index] : 0; }
    std::uint32_t DataU32(int offset) const;
    const std::uint8_t* Raw() const { return raw_; }
    int RawLength() const { return rawLength_; }
    int ContentLength() const { return dataLength_ + 2; }

    // Builds the wire bytes; with a session key the data go out in their
    // encrypted form while the data area keeps the plain data.
    void Encode(const std::uint8_t* sessionKey, const RfrRandomFill& random);
    // The bytes between the markers. False with the error text on failure.
    bool Decode(const std::uint8_t* body, int length, std::string& error);
    // Writes the encrypted data field to out (room for data + 9 bytes) and
    // returns its length.
    int EncryptData(const std::uint8_t* sessionKey, const RfrRandomFill& random, std::uint8_t* out) const;
    bool CheckEncryptedData(const std::uint8_t* sessionKey);
    // The get_version answer; false when it is shorter than 40 bytes.
    bool ReadVersionInfo(TRfrReaderVersionInfo& info) const;

private:
    std::uint8_t packetId_ = 0;
    std::uint8_t command_ = 0;
    std::uint8_t data_[kRfrDataSize] = {};
    int dataLength_ = 0;
    std::uint8_t raw_[kRfrRawSize] = {};
    int rawLength_ = 0;
};

// Scans the bytes of one answer window: junk before FD is skipped, FE
// closes a body, a body that fails to decode is dropped and the scan goes
// on to the next FD. Feed returns true when a frame was decoded.
class TRfrAnswerScanner {
public:
    explicit TRfrAnswerScanner(TRfrReaderFrame& answer) : answer_(answer) {}
    bool Feed(std::uint8_t byte);
    bool Done() const { return done_; }
    // The last decode failure, empty when none.
    const std::string& Error() const { return error_; }
    // Every byte fed, junk and markers included.
    const std::string& BytesRead() const { return read_; }

private:
    TRfrReaderFrame& answer_;
    std::string read_;
    std::string body_;
    std::string error_;
    bool inFrame_ = false;
    bool done_ = false;
};

std::uint16_t RfrCrc16(const void* bytes, int length);
// Appends the stuffed form of the bytes to out.
void RfrStuff(const std::uint8_t* bytes, int length, std::string& out);
// The next request id: 1..252, after 252 comes 1.
std::uint8_t NextPacketId(std::uint8_t last);

std::string RfrStatusText(std::int32_t status);
std::string RfrVersionText(std::int32_t protocolVersion);
std::string RfrCommandName(std::uint8_t command);
// The argument text of a request for the command log line; secret hides
// the data of a trailer write.
std::string RfrCommandArgs(const TRfrReaderFrame& request, bool secret);
// Whether a frame carries key material: auth, authkey, or a write to a
// sector trailer (block 3 of its sector).
bool RfrFrameIsSecret(const TRfrReaderFrame& frame);
// "-> [id cmd]" or "-> [id cmd]: data" (arrow "->" or "<-").
std::string RfrFrameLogLine(const char* arrow, const TRfrReaderFrame& frame, bool secret);
// ">> L:n bytes" (prefix ">>" or "<<"); secret leaves the bytes out.
std::string RfrRawLogLine(const char* prefix, const std::string& bytes, bool secret);
// Two upper-case hex digits a byte, blank-separated.
std::string RfrHex(const void* bytes, int count);
// Four UID bytes as 8 upper-case hex digits in the given order.
std::string RfrUidText(const std::uint8_t* uid4);

}  // namespace terminals
