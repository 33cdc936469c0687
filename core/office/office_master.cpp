// The office's end of the office link (see the header).
#include "core/office/office_master.h"

#include <cstring>

#include "core/channels/com_channel.h"
#include "core/checksums/crc32.h"
#include "core/office/office_session.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"

namespace core {

namespace {

// Four bytes, least significant first, whatever the host's order: 258 becomes 02 01 00 00.
std::string U32(std::uint32_t v)
{
    std::string s(4, '\0');
    rtl::PutU32LE(s.data(), v);
    return s;
}

}  // namespace

TOfficeMaster::TOfficeMaster(TComChannel& channel) : connection_(&channel) { connection_.Reset(); }

// coder_ is declared after connection_ and so is destroyed before it; detaching it here keeps the
// connection from holding a pointer to a dead coder during its own destruction.
TOfficeMaster::~TOfficeMaster() { connection_.SetCoder(nullptr); }

void TOfficeMaster::Send(std::string_view request)
{
    connection_.Send(request.data(), static_cast<std::int32_t>(request.size()));
}

std::string TOfficeMaster::Receive()
{
    rtl::TMemoryStream answer;
    const std::int32_t n = connection_.ReceiveStream(answer, true);
    // A zero or negative count becomes an empty string, which Transact reports as an answer of
    // zero length.
    return std::string(answer.Memory(), static_cast<std::size_t>(n > 0 ? n : 0));
}

std::string TOfficeMaster::Transact(std::string_view request)
{
    Send(request);
    std::string answer = Receive();
    // The first byte of a request is its code, and a good answer repeats it; that echo is how the
    // two are matched.
    const std::uint8_t code = static_cast<std::uint8_t>(request.at(0));
    const std::string name(LinkRequestName(code));
    if (answer.empty()) throw rtl::Exception("Неправильный ответ (нулевой длины)");
    if (static_cast<std::uint8_t>(answer[0]) == code) return answer;
    if (answer[0] == lrReject) {
        std::string text = "Команда " + name + " не принята";
        // The reason byte is optional: a refusal of one byte, or with reason 0, raises the bare
        // text.
        if (answer.size() > 1 && answer[1] != 0)
            text += ": " + RejectReasonDescription(static_cast<std::uint8_t>(answer[1]));
        throw rtl::Exception(text);
    }
    throw rtl::Exception(rtl::Format("Пришел неправильный ответ (%s) на команду %s",
                                     {std::string(LinkRequestName(static_cast<std::uint8_t>(answer[0]))), name}));
}

TStationGreeting TOfficeMaster::Establish(const TRsaPrivateKey& key)
{
    const std::string answer = Transact(std::string(1, static_cast<char>(lrEstablishConnection)));
    // Fixed head: code in byte 0, version in 1-4, key number in 5-8, CRC in 9-12. The sealed
    // record starts at 13, so an answer of exactly 13 bytes passes here and brings an empty one.
    if (answer.size() < 13) throw rtl::Exception("Ответ на установку связи неполон");
    TStationGreeting greeting;
    greeting.answerVersion = rtl::GetU32LE(answer.data() + 1);
    greeting.keyNumber = rtl::GetU32LE(answer.data() + 5);
    const std::uint32_t crc = rtl::GetU32LE(answer.data() + 9);
    std::string record;
    if (RsaDecrypt(&key, answer.substr(13), record) != rsaOk || record.size() != kConnectionRecordSize)
        throw rtl::Exception(rtl::Format("Запись связи станции не расшифрована ключом офиса (станция назвала ключ %d)",
                                         {static_cast<std::int64_t>(greeting.keyNumber)}));
    // The checksum covers the deciphered record, so it can be tested only after RsaDecrypt.
    if (CalcCRC32(record.data(), static_cast<std::int64_t>(record.size()), 0xFFFFFFFF) != crc)
        throw rtl::Exception("Неверная контрольная сумма записи связи станции");
    greeting.station = static_cast<std::int32_t>(rtl::GetU32LE(record.data() + 8));
    coder_.SetKeyData(record.data(), 8);
    // Attached last: the first request and its answer have already passed, and a throw above
    // leaves the connection's coder as it was. The connection gets a pointer to the member, so the
    // key must be set before this.
    connection_.SetCoder(&coder_);
    greeting.record = std::move(record);
    return greeting;
}

void TOfficeMaster::SendConfig(std::string_view package)
{
    std::string request(1, static_cast<char>(lrReceiveConfig));
    request += '\0';
    request.append(package);
    // Sent without Receive, since no answer message follows; Transact would wait for one.
    Send(request);
}

std::vector<TFileRecord> TOfficeMaster::DataExchange(const std::vector<std::uint32_t>& taken)
{
    std::string request(1, static_cast<char>(lrDataExchange));
    // Numbers follow the code with no count before them: two taken packages make a request of 1 +
    // 2 * 4 = 9 bytes.
    for (std::uint32_t n : taken) request += U32(n);
    const std::string answer = Transact(request);
    std::vector<TFileRecord> offered;
    // Decoding starts past the code byte and each record moves pos on. An answer of the code alone
    // gives an empty list; a pos short of the end after the loop means a cut record.
    std::size_t pos = 1;
    for (TFileRecord r; DecodeFileRecord(answer, pos, r);) offered.push_back(r);
    if (pos != answer.size()) throw rtl::Exception("Список файлов станции обрывается посреди записи");
    return offered;
}

std::string TOfficeMaster::FetchFile(const TFileRecord& record)
{
    // The zero between the code and the record asks for the file from its start. The answer is the
    // file's bare bytes with no code in front, so Transact, which checks the first byte, cannot be
    // used.
    Send(std::string(1, static_cast<char>(lrSendFile)) + U32(0) + EncodeFileRecord(record));
    return Receive();
}

void TOfficeMaster::DeleteFile(const TFileRecord& record)
{
    Send(std::string(1, static_cast<char>(lrDeleteFile)) + EncodeFileRecord(record));
}

std::string TOfficeMaster::ConfigChanges()
{
    // Transact has refused an empty answer, so dropping the code byte is valid even when nothing
    // follows it.
    return Transact(std::string(1, static_cast<char>(lrSendConfigChanges))).substr(1);
}

void TOfficeMaster::Disconnect() { Transact(std::string(1, static_cast<char>(lrDisconnect))); }

bool DecipherMediaBody(std::string_view sealed, const TRsaPrivateKey& key, std::string& body)
{
    body.clear();
    // An empty body counts as deciphered, and RSA is not called for it.
    if (sealed.empty()) return true;
    return RsaDecrypt(&key, std::string(sealed), body) == rsaOk;
}

std::string MakeConfirmation(std::uint32_t keyNumber, const TRsaPrivateKey& key, std::uint32_t number,
                             std::uint32_t length)
{
    // Bytes 0-7 are random, so two confirmations of one package differ; 8-11 hold the number,
    // 12-15 the length, and 16-19 stay zero.
    std::string plain(20, '\0');
    RsaGenerateRandomBytes(plain.data(), 8);
    rtl::PutU32LE(plain.data() + 8, number);
    rtl::PutU32LE(plain.data() + 12, length);
    std::string sealed;
    if (RsaEncrypt(&key, plain, sealed) != rsaOk) throw rtl::Exception("RSA ERROR");
    // The key number stays outside the sealed block, so it can be read before anything is
    // deciphered.
    return U32(keyNumber) + sealed;
}

}  // namespace core
