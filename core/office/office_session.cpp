// One office link session on the station's side (see the header).
#include "core/office/office_session.h"

#include <cmath>
#include <iterator>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/base/system/named_mutex.h"
#include "core/channels/modem_connection.h"
#include "core/channels/network_channel.h"
#include "core/channels/tcp_channel.h"
#include "core/link/discovery.h"
#include "core/checksums/crc32.h"
#include "core/checksums/des_coder.h"
#include "core/office/exchange_files.h"
#include "core/office/office_keys.h"
#include "core/office/rsa.h"
#include "core/streams/compression_streams.h"
#include "platform/os/clock.h"
#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace core {

namespace {

// Ends the session without further log lines: the reason is logged already.
class ESessionCancelled : public rtl::EAbort {};

std::string Zip(const std::string& bytes)
{
    rtl::TMemoryStream out;
    {
        TCompressionStream zip(TCompressionLevel::clMax, out);
        zip.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        zip.Finish();
    }
    return out.TakeData();
}

std::int64_t MonotonicMs()
{
    return os::MonotonicNanos() / 1000000;
}

TFileRecord ReadRecord(rtl::TStream& request)
{
    const std::int64_t pos = request.Position();
    const std::int64_t size = request.Size();
    std::string rest(static_cast<std::size_t>(size - pos), '\0');
    request.ReadBuffer(rest.data(), static_cast<std::int64_t>(rest.size()));
    std::size_t used = 0;
    TFileRecord record;
    if (!DecodeFileRecord(rest, used, record)) throw rtl::EReadError("Stream read error");
    request.Seek(pos + static_cast<std::int64_t>(used), rtl::SeekOrigin::Begin);
    return record;
}

}  // namespace

const TRecordVersionField kConnectionRecordVersions[] = {
    {16, "OperatorsVer"},       {20, "CouponsVer"},          {24, "AccountsVer"},
    {28, "ProvidersVer"},       {32, "CardBlackListVer"},    {36, "CalTablesVer"},
    {40, "WareTableVer"},       {44, "ProdTableVer"},        {48, "DeletedItemsVer"},
    {56, "FDrvVer"},            {60, "TankTrucksVer"},       {64, "ProdDscVer"},
    {68, "TrobjsVer"},          {72, "GivenCouponsVer"},     {76, "FuelInvSchedVer"},
    {80, "TankParamsVer"},      {84, "ActLimitsVer"},        {180, "DelayedCardAddVer"},
    {184, "WareListVersion"},   {188, "RudGroupsVersion"},   {192, "DiscountSchemVer"},
    {196, "BonusSchemVer"},     {200, "BonusCardCategoryVer"}, {204, "DelayedBonusAddVer"},
    {212, "RevaluationDocsVersion"}, {441, "TankBookRmdrOffsetsVer"}, {445, "ManufacturersVer"},
    {449, "ContractorsVer"},    {457, "SSTRepaidVer"},
};
const std::size_t kConnectionRecordVersionCount = std::size(kConnectionRecordVersions);

void FillConnectionRecord(std::uint8_t (&record)[kConnectionRecordSize], const TConnectionRecordSource& source)
{
    for (const TRecordVersionField& field : kConnectionRecordVersions)
        rtl::PutU32LE(record + field.offset,
                      static_cast<std::uint32_t>(source.version ? source.version(field.column) : 0));
    rtl::PutU32LE(record + 52, 80);
    for (int i = 0; i < 4; ++i) rtl::PutU16LE(record + 88 + 2 * i, source.programVersion[i]);
    for (int i = 0; i < 8; ++i) rtl::PutU32LE(record + 116 + 4 * i, source.optionWords[i]);
    record[216] = source.workplaceKind;
    rtl::PutU32LE(record + 453, 140);
}

std::string IOfficeStation::ConfigChanges()
{
    std::string out(4, '\0');
    rtl::PutU32LE(out.data(), 80);
    return out;
}

TDynamicData ParseDynamicData(rtl::TStream& request)
{
    TDynamicData data;
    data.count = request.ReadU32();
    auto readGroup = [&](std::array<std::uint32_t, 8>& words) {
        for (std::uint32_t i = 0; i < data.count; ++i) {
            const std::uint32_t word = request.ReadU32();
            if (i < 8) words[i] = word;
        }
    };
    if (data.count > 0x4000000) throw rtl::EReadError("Stream read error");
    readGroup(data.set);
    readGroup(data.clear);
    const std::int64_t left = request.Size() - request.Position();
    if (left >= 4) {
        const std::uint32_t length = request.ReadU32();
        if (length > request.Size() - request.Position()) throw rtl::EReadError("Stream read error");
        std::string text(length, '\0');
        request.ReadBuffer(text.data(), length);
        data.hasPassword = true;
        data.password = rtl::codec::ToUtf8(text);
        const std::int64_t rest = request.Size() - request.Position();
        data.balances.assign(static_cast<std::size_t>(rest), '\0');
        request.ReadBuffer(data.balances.data(), rest);
    }
    return data;
}

std::array<std::uint32_t, 8> ApplyDynamicWords(const TDynamicData& data, const std::array<std::uint32_t, 8>& stored)
{
    std::array<std::uint32_t, 8> words{};
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(data.count, 8); ++i)
        words[i] = (stored[i] | data.set[i]) & ~data.clear[i];
    return words;
}

int ChooseCurrentEvents(const std::string& events, std::uint32_t length, std::uint32_t crc, std::string& send)
{
    send.clear();
    if (events.empty()) return 0;
    if (length == 0 || length > events.size() || CalcCRC32(events.data(), length, 0xFFFFFFFF) != crc) {
        send = events;
        return 1;
    }
    if (length == events.size()) return 3;
    send = events.substr(length);
    return 2;
}

int RenamePackagesToRudID(const TExchangeFolders& folders, std::int32_t oldId, std::int32_t newId)
{
    int renamed = 0;
    for (const os::FileInfo& info : os::ListFolder(folders.OutboundDirName(), std::to_string(oldId) + "-*.ds")) {
        if (info.isDir) continue;
        const std::string from = folders.OutboundDirName() + "/" + info.name;
        const std::string to = folders.OutboundDirName() + "/" + std::to_string(newId) + info.name.substr(info.name.find('-'));
        if (std::rename(from.c_str(), to.c_str()) == 0) ++renamed;
    }
    return renamed;
}

TOfficeSession::TOfficeSession(TSecureModemConnection& connection, const TExchangeFolders& folders,
                               TOfficeKeyStore& keys, IOfficeStation& station)
    : connection_(connection), folders_(folders), keys_(keys), station_(station), nowMs_(MonotonicMs)
{
}

TOfficeSession::~TOfficeSession()
{
    connection_.SetCoder(nullptr);
    connection_.SetOnCheckTerm({});
}

void TOfficeSession::CheckTerm()
{
    if (onCheckTerm_) onCheckTerm_();
    const std::int64_t now = nowMs_();
    if (connection_.LastAcceptTime() != lastAccept_) {
        lastAccept_ = connection_.LastAcceptTime();
        reference_ = now;
    }
    if ((now - reference_) / 1000 > kSessionIdleLimitMs / 1000)
        CancelConnection("Завершение связи ввиду слишком долгого отсутствия запроса");
}

bool TOfficeSession::Run()
{
    failReason_.clear();
    served_ = 0;
    peer_ = 0;
    tunnelled_ = false;
    connection_.SetCoder(nullptr);
    coder_.reset();
    connection_.Reset();
    // Between requests the office may think for up to the session's idle
    // limit, which ends the session with its own words first; the
    // connection's own deadline only ends a receive that never progresses.
    connection_.SetWaitLimits(TModemConnection::kAckLimitMs,
                              static_cast<std::int32_t>(kSessionIdleLimitMs) + 60000);
    connection_.SetOnCheckTerm([this] { CheckTerm(); });
    reference_ = nowMs_();
    lastAccept_ = connection_.LastAcceptTime();
    MdmLog(1, "Связь установлена");
    bool ok = false;
    try {
        if (station_.InstallingConfig()) {
            SendReject(5);
            CancelConnection("установка конфигурации");
        }
        station_.PrepareToOfficeSession();
        for (;;) {
            const std::uint8_t code = ReceiveRequest();
            if (code == lrDisconnect) break;
            HandleRequest(code);
            if (tunnelled_) break;
            // The answer's acknowledgement came in while it was sent.
            lastAccept_ = connection_.LastAcceptTime();
            reference_ = nowMs_();
            ++served_;
        }
        if (!tunnelled_) {
            try {
                const std::uint8_t bye = lrDisconnect;
                connection_.Send(&bye, 1);
            } catch (const rtl::Exception&) {
            }
        }
        ok = true;
    } catch (const ESessionCancelled&) {
    } catch (const rtl::EAbort&) {
        failReason_ = "прервано";
    } catch (const rtl::Exception& e) {
        failReason_ = e.what();
        MdmLog(1, std::string("Сеанс связи окончен неудачно ввиду ошибки: ") + e.what());
    }
    connection_.SetCoder(nullptr);
    coder_.reset();
    connection_.SetOnCheckTerm({});
    MdmLog(1, ok ? "Сеанс связи проведен успешно" : "Сенс связи закончен неудачно");
    return ok;
}

std::uint8_t TOfficeSession::ReceiveRequest()
{
    request_.SetSize(0);
    request_.SetPosition(0);
    const std::int32_t length = connection_.ReceiveStream(request_, false);
    request_.SetSize(length);
    request_.SetPosition(0);
    if (length <= 0) CancelConnection("Неправильный запрос (нулевой длины)");
    return request_.ReadU8();
}

void TOfficeSession::BeginAnswer(std::uint8_t code)
{
    answer_.SetSize(0);
    answer_.SetPosition(0);
    answer_.WriteU8(code);
}

void TOfficeSession::SendAnswer()
{
    const std::int64_t length = answer_.Position();
    answer_.SetPosition(0);
    connection_.SendStream(answer_, length);
}

void TOfficeSession::Reply(std::uint8_t code)
{
    BeginAnswer(code);
    SendAnswer();
}

void TOfficeSession::SendReject(std::uint8_t reason)
{
    const std::uint8_t bytes[2] = {lrReject, reason};
    connection_.Send(bytes, 2);
}

void TOfficeSession::CancelConnection(const std::string& text)
{
    failReason_ = text;
    MdmLog(1, "Сеанс связи окончен неудачно (" + text + ")");
    throw ESessionCancelled();
}

std::string TOfficeSession::RequestRest()
{
    const std::int64_t rest = request_.Size() - request_.Position();
    std::string bytes(static_cast<std::size_t>(rest), '\0');
    request_.ReadBuffer(bytes.data(), rest);
    return bytes;
}

void TOfficeSession::HandleRequest(std::uint8_t code)
{
    const bool opening = code == lrEstablishConnection || code == lrPeerRudConnect;
    if (!connection_.SecureConnection() && !opening) {
        SendReject(2);
        CancelConnection(rtl::Format("Неизвестный код запроса: %d", {static_cast<int>(code)}));
    }
    switch (code) {
    case lrEstablishConnection: return HandleEstablishConnection();
    case lrSyncTimeAndSendRudState: return HandleSyncTime();
    case lrDataExchange: return HandleDataExchange();
    case lrSendFile: return HandleSendFile();
    case lrDeleteFile: return HandleDeleteFile();
    case lrReceiveConfig: return HandleReceiveConfig();
    case lrSetKey: return HandleSetKey();
    case lrSetRudID: return HandleSetRudID();
    case lrReceiveFile: return HandleReceiveFile();
    case lrSendCurrentEvents: return HandleSendCurrentEvents();
    case lrSetDynamicData: return HandleSetDynamicData();
    case lrSendConfigChanges: return HandleSendConfigChanges();
    case lrExchangePsdData: return HandleExchangePsdData();
    case lrPeerRudConnect: return HandlePeerRudConnect();
    default:
        SendReject(2);
        CancelConnection(rtl::Format("Неизвестный код запроса: %d", {static_cast<int>(code)}));
    }
}

void TOfficeSession::HandleEstablishConnection()
{
    const std::int32_t own = station_.RudID();
    if (request_.Size() - request_.Position() == 4) {
        const std::int32_t target = request_.ReadI32();
        if (target != own) {
            try {
                return EstablishTunnelTo(target);
            } catch (const rtl::EAbort&) {
                throw;
            } catch (const rtl::Exception& e) {
                // A fault of the forwarding itself (finding the other
                // station, reaching it) ends the session under its own line.
                failReason_ = e.what();
                MdmLog(1, std::string("Ошибка при переадресации на другой компьютер: ") + e.what());
                throw ESessionCancelled();
            }
        }
    }
    std::uint8_t record[kConnectionRecordSize] = {};
    station_.BuildConnectionRecord(record);
    RsaGenerateRandomBytes(record, 8);
    rtl::PutU32LE(record + 8, static_cast<std::uint32_t>(own));
    rtl::PutU32LE(record + 208, kStationProtocolLevel);
    const TRsaPublicKey key = keys_.Key();
    std::string sealed;
    if (RsaEncrypt(&key, std::string(reinterpret_cast<const char*>(record), sizeof record), sealed) != rsaOk) {
        explicit_bzero(record, sizeof record);
        throw rtl::Exception("RSA ERROR");
    }
    BeginAnswer(lrEstablishConnection);
    answer_.WriteU32(kEstablishAnswerVersion);
    answer_.WriteU32(keys_.KeyNumber());
    answer_.WriteU32(CalcCRC32(record, sizeof record, 0xFFFFFFFF));
    answer_.WriteBuffer(sealed.data(), static_cast<std::int64_t>(sealed.size()));
    coder_ = std::make_unique<TDESCoder>();
    coder_->SetKeyData(record, 8);
    explicit_bzero(record, sizeof record);
    connection_.SetReceiveCoder(coder_.get());
    SendAnswer();
    connection_.SetCoder(coder_.get());
}

void TOfficeSession::HandleSyncTime()
{
    double days = 0;
    request_.ReadBuffer(&days, 8);
    if (std::trunc(days) != 0 && !clockForbidden_) {
        std::string error;
        if (station_.SetLocalTime(rtl::TDateTime(days), error)) {
            station_.TimeSynced();
        } else {
            clockForbidden_ = error.find("EPERM") != std::string::npos;
            MdmLog(1, "Не удалось установить системное время. Ошибка Windows: " + error);
        }
    }
    const std::string state = station_.StationState();
    BeginAnswer(lrSyncTimeAndSendRudState);
    if (!state.empty()) {
        const std::string packed = Zip(state);
        answer_.WriteBuffer(packed.data(), static_cast<std::int64_t>(packed.size()));
    }
    SendAnswer();
}

void TOfficeSession::HandleDataExchange()
{
    std::vector<std::uint32_t> numbers;
    while (request_.Size() - request_.Position() >= 4) numbers.push_back(request_.ReadU32());
    const std::int32_t station = station_.RudID();
    if (peer_ == 0) DiscardDstreams(folders_, station, numbers);
    station_.BeforeDataExchange();
    BeginAnswer(lrDataExchange);
    for (const TFileRecord& record : ListOfferedFiles(folders_, station, peer_)) {
        const std::string bytes = EncodeFileRecord(record);
        answer_.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
    SendAnswer();
}

void TOfficeSession::HandleSendFile()
{
    const std::uint32_t offset = request_.ReadU32();
    const TFileRecord record = ReadRecord(request_);
    const std::string path = folders_.MakeFilename(record.Name, record.Kind, false, peer_);
    if (path.empty()) return SendReject(2);
    std::unique_ptr<os::TFileStream> file;
    try {
        file = std::make_unique<os::TFileStream>(path, os::fmOpenRead | os::fmShareDenyWrite);
    } catch (const rtl::Exception& e) {
        MdmLog(1, "Не удалось открыть файл " + record.Name + " для передачи. Ошибка: " + e.what());
        connection_.Send(nullptr, 0);
        return;
    }
    file->Seek(std::min<std::int64_t>(offset, file->Size()), rtl::SeekOrigin::Begin);
    connection_.SendStream(*file, -1);
}

void TOfficeSession::HandleDeleteFile()
{
    const TFileRecord record = ReadRecord(request_);
    const std::string path = folders_.MakeFilename(record.Name, record.Kind, false, peer_);
    if (path.empty()) return SendReject(2);
    const bool package = record.Kind == ekPackages;
    if (package) LockOutbound(-1);
    os::MakeWritable(path);
    os::DeleteFile(path);
    if (package) UnlockOutbound();
    connection_.ConfirmLastDataBlock();
}

void TOfficeSession::HandleReceiveConfig()
{
    const std::uint8_t more = request_.ReadU8();
    const std::string target = folders_.InboundDirName() + "/" + std::to_string(station_.RudID()) + "-config.new";
    const std::string part = target + ".dl";
    {
        os::TFileStream file(part, os::fmCreate);
        const std::string head = RequestRest();
        file.WriteBuffer(head.data(), static_cast<std::int64_t>(head.size()));
        if (more != 0) {
            // The office waits for this message to be acknowledged before it
            // sends the rest.
            connection_.ConfirmLastDataBlock();
            file.Seek(0, rtl::SeekOrigin::End);
            connection_.ReceiveStream(file, true);
        } else {
            connection_.ConfirmLastDataBlock();
        }
        file.Flush();
    }
    os::MakeWritable(target);
    os::DeleteFile(target);
    if (std::rename(part.c_str(), target.c_str()) != 0) throw rtl::Exception("не удалось принять конфигурационный файл");
}

void TOfficeSession::HandleSetKey()
{
    const std::uint32_t number = request_.ReadU32();
    TRsaPublicKey key;
    request_.ReadBuffer(&key, sizeof key);
    // A record that no RSA operation can use would silence every later
    // session; it is refused and the key in use stays.
    if (key.Size != kRsaPublicKeySize || key.Bits < 56 || key.Bits > 2048) return SendReject(2);
    keys_.SetKey(number, key);
    connection_.ConfirmLastDataBlock();
}

void TOfficeSession::HandleSetRudID()
{
    const std::int32_t newId = request_.ReadI32();
    const std::int32_t oldId = station_.RudID();
    station_.InstallNewRudID(newId);
    if (newId != oldId) {
        LockOutbound(-1);
        RenamePackagesToRudID(folders_, oldId, newId);
        UnlockOutbound();
    }
    connection_.ConfirmLastDataBlock();
}

void TOfficeSession::HandleReceiveFile()
{
    const TFileRecord record = ReadRecord(request_);
    const std::string target = folders_.MakeFilename(record.Name, record.Kind, true, peer_);
    if (target.empty()) return SendReject(2);
    std::unique_ptr<TPartFile> part;
    try {
        part = std::make_unique<TPartFile>(target, record);
    } catch (const rtl::Exception& e) {
        MdmLog(1, "Не удалось создать файл " + record.Name + " для приема. Ошибка: " + e.what());
        BeginAnswer(lrReceiveFile);
        answer_.WriteI32(-1);
        return SendAnswer();
    }
    BeginAnswer(lrReceiveFile);
    answer_.WriteI32(part->ResumeOffset());
    SendAnswer();
    if (!part->Complete()) {
        try {
            connection_.ReceiveStream(part->Stream(), true);
        } catch (...) {
            part->Finish();
            throw;
        }
    }
    part->Finish();
}

void TOfficeSession::HandleSendCurrentEvents()
{
    const std::uint32_t length = request_.ReadU32();
    const std::uint32_t crc = request_.ReadU32();
    std::uint8_t state = 0;
    std::string packed;
    try {
        std::string send;
        state = static_cast<std::uint8_t>(ChooseCurrentEvents(station_.CurrentEvents(), length, crc, send));
        if (state == 1 || state == 2) packed = Zip(send);
    } catch (const rtl::Exception& e) {
        MdmLog(1, std::string("Ошибка при упаковке текущих событий: ") + e.what());
        state = 0;
        packed.clear();
    }
    BeginAnswer(lrSendCurrentEvents);
    answer_.WriteU8(1);
    answer_.WriteU8(0);
    answer_.WriteU8(state);
    answer_.WriteBuffer(packed.data(), static_cast<std::int64_t>(packed.size()));
    SendAnswer();
}

void TOfficeSession::HandleSetDynamicData()
{
    const TDynamicData data = ParseDynamicData(request_);
    const std::array<std::uint32_t, 8> stored = station_.StoredOptionWords();
    const std::array<std::uint32_t, 8> words = ApplyDynamicWords(data, stored);
    if (words != stored) station_.UpdateAppFlags(words);
    if (data.hasPassword) station_.SetAdminPassword(data.password);
    if (!data.balances.empty()) station_.ApplyBalanceStream(data.balances);
    Reply(lrSetDynamicData);
}

void TOfficeSession::HandleSendConfigChanges()
{
    const std::string changes = station_.ConfigChanges();
    BeginAnswer(lrSendConfigChanges);
    answer_.WriteBuffer(changes.data(), static_cast<std::int64_t>(changes.size()));
    SendAnswer();
}

void TOfficeSession::HandleExchangePsdData()
{
    IDepotExchange* depot = station_.Depot();
    if (depot == nullptr) return SendReject(2);
    const std::uint32_t version = request_.ReadU32();
    if ((version & 0xFF) > 1) return SendReject(6);
    const std::string reply = depot->ExchangePsdData(RequestRest());
    BeginAnswer(lrExchangePsdData);
    answer_.WriteU32(1);
    answer_.WriteBuffer(reply.data(), static_cast<std::int64_t>(reply.size()));
    SendAnswer();
}

void TOfficeSession::EstablishTunnelTo(std::int32_t station)
{
    std::string host;
    const bool found = officeChannel_ != nullptr && station > 0 && station <= 0xFFFF &&
                       (findStation_ ? findStation_(static_cast<std::uint16_t>(station), host) : [&] {
                           TDiscoveryClient discovery(TDiscoverySettings{});
                           discovery.Initialize();
                           return discovery.GetComputerNameByRudID(static_cast<std::uint16_t>(station), host, 3000);
                       }());
    if (!found) {
        SendReject(3);
        CancelConnection("Не найден объект с кодом " + std::to_string(station));
    }
    TClientSocket socket;
    try {
        socket.connect(host, tunnelPort_, 5000);
    } catch (const rtl::Exception& e) {
        MdmLog(2, "Ошибка поключения к объекту с кодом " + std::to_string(station) + ": " + e.what());
        SendReject(3);
        throw rtl::EAbort();
    }
    connection_.ConfirmLastDataBlock();
    MdmLog(2, "Туннель установлен c " + host);
    Reply(lrRetry);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    connection_.ForwardAheadBufferTo(socket);
    tunnelled_ = true;
    std::string buffer(16384, '\0');
    try {
        for (;;) {
            if (onCheckTerm_) onCheckTerm_();
            std::int32_t n = officeChannel_->Read(buffer.data(), static_cast<std::int32_t>(buffer.size()), 50);
            if (n > 0) {
                MdmLog(4, rtl::Format("Forwarding %d bytes to trade object", {n}));
                socket.WriteBuffer(buffer.data(), n, 5000);
            }
            n = socket.Read(buffer.data(), static_cast<std::int32_t>(buffer.size()), 50);
            if (n > 0) {
                MdmLog(4, rtl::Format("Forwarding %d bytes to office", {n}));
                officeChannel_->WriteBuffer(buffer.data(), n, 5000);
            }
        }
    } catch (const EDriverError& e) {
        if (e.ErrorCode() != kChErrConnectionLost)
            MdmLog(2, std::string("Ошибка при переадресации данных: ") + e.what());
    } catch (const rtl::EAbort&) {
        throw;
    } catch (const rtl::Exception& e) {
        MdmLog(2, std::string("Ошибка при переадресации данных: ") + e.what());
    }
}

void TOfficeSession::HandlePeerRudConnect()
{
    if (peerLink_ == nullptr || !peerLink_->present) {
        SendReject(4);
        CancelConnection("Связь с другими объектами не разрешена -- не задан пароль");
    }
    const std::uint32_t version = request_.ReadU32();
    if (version > kPeerProtocolVersion) {
        SendReject(1);
        CancelConnection("Неправильная версия протокола");
    }
    std::uint8_t block[16];
    request_.ReadBuffer(block, 16);
    auto coder = std::make_unique<TDESCoder>();
    coder->SetKey(peerLink_->password);
    coder->Decrypt(block, 16);
    if (CalcCRC32(block, 12, 0xFFFFFFFF) != rtl::GetU32LE(block + 12)) {
        SendReject(4);
        CancelConnection("Неправильный пароль на связь");
    }
    const std::int32_t caller = static_cast<std::int32_t>(rtl::GetU32LE(block));
    if (static_cast<std::int32_t>(rtl::GetU32LE(block + 4)) != station_.RudID()) {
        SendReject(3);
        CancelConnection("Неправильный код объекта");
    }
    peer_ = caller;
    folders_.FolderOfKind(ekUser, true, peer_);
    coder_ = std::move(coder);
    connection_.SetReceiveCoder(coder_.get());
    Reply(lrPeerRudConnect);
    connection_.SetCoder(coder_.get());
    MdmLog(1, rtl::Format("Сеанс связи с другим объектом (код %d) начат", {peer_}));
}

std::string PeerHandshakeBlock(std::int32_t caller, std::int32_t called)
{
    std::string block(16, '\0');
    rtl::PutU32LE(block.data(), static_cast<std::uint32_t>(caller));
    rtl::PutU32LE(block.data() + 4, static_cast<std::uint32_t>(called));
    rtl::PutU32LE(block.data() + 12, CalcCRC32(block.data(), 12, 0xFFFFFFFF));
    return block;
}

namespace {

// The master's request and the peer's answer, which must carry the same code.
std::string PeerTransact(TSecureModemConnection& connection, const std::string& request)
{
    connection.Send(request.data(), static_cast<std::int32_t>(request.size()));
    rtl::TMemoryStream answer;
    const std::int32_t length = connection.ReceiveStream(answer, true);
    if (length <= 0) throw rtl::Exception("Неправильный ответ (нулевой длины)");
    const std::string bytes(answer.Memory(), static_cast<std::size_t>(length));
    const std::uint8_t code = static_cast<std::uint8_t>(request[0]);
    if (static_cast<std::uint8_t>(bytes[0]) == code) return bytes;
    const std::string name(LinkRequestName(code));
    if (bytes[0] == lrReject) {
        std::string text = "Команда " + name + " не принята";
        if (bytes.size() > 1 && bytes[1] != 0) text += ": " + RejectReasonDescription(static_cast<std::uint8_t>(bytes[1]));
        throw rtl::Exception(text);
    }
    throw rtl::Exception(rtl::Format("Пришел неправильный ответ (%s) на команду %s",
                                     {std::string(LinkRequestName(static_cast<std::uint8_t>(bytes[0]))), name}));
}

}  // namespace

TPeerSessionResult RunPeerSession(TSecureModemConnection& connection, const TExchangeFolders& folders,
                                  std::int32_t ownStation, std::int32_t peer, const std::string& password,
                                  const std::function<void()>& started)
{
    TPeerSessionResult result;
    connection.SetCoder(nullptr);
    connection.Reset();
    TDESCoder coder;
    coder.SetKey(password);
    std::string block = PeerHandshakeBlock(ownStation, peer);
    coder.Encrypt(block.data(), 16);
    std::string hello(1, static_cast<char>(lrPeerRudConnect));
    hello.resize(5);
    rtl::PutU32LE(hello.data() + 1, kPeerProtocolVersion);
    PeerTransact(connection, hello + block);
    connection.SetCoder(&coder);
    MdmLog(1, rtl::Format("Сеанс связи с другим объектом (код %d) начат", {peer}));
    try {
        if (started) started();
        // Files for the peer.
        const std::string outbound = folders.FolderOfKind(ekUser, false, peer);
        for (const TFileRecord& record : ListOfferedFiles(folders, ownStation, peer)) {
            const std::string path = outbound + "/" + record.Name;
            std::int32_t offset = -1;
            {
                os::TFileStream file(path, os::fmOpenRead | os::fmShareExclusive);
                const std::string answer =
                    PeerTransact(connection, std::string(1, static_cast<char>(lrReceiveFile)) + EncodeFileRecord(record));
                if (answer.size() < 5) throw rtl::EReadError("Stream read error");
                offset = static_cast<std::int32_t>(rtl::GetU32LE(answer.data() + 1));
                if (offset >= 0 && static_cast<std::uint32_t>(offset) < record.Size) {
                    file.Seek(offset, rtl::SeekOrigin::Begin);
                    connection.SendStream(file, -1);
                }
            }
            if (offset >= 0) {
                os::MakeWritable(path);
                os::DeleteFile(path);
                ++result.sent;
            }
        }
        // Files from the peer.
        const std::string list = PeerTransact(connection, std::string(1, static_cast<char>(lrDataExchange)));
        std::size_t pos = 1;
        std::vector<TFileRecord> offered;
        for (TFileRecord record; DecodeFileRecord(list, pos, record);) offered.push_back(record);
        for (const TFileRecord& record : offered) {
            const std::string target = folders.MakeFilename(record.Name, ekUser, true, peer);
            if (target.empty()) continue;
            TPartFile part(target, record);
            if (!part.Complete()) {
                std::string request(1, static_cast<char>(lrSendFile));
                request.resize(5);
                rtl::PutU32LE(request.data() + 1, static_cast<std::uint32_t>(part.Held()));
                request += EncodeFileRecord(record);
                connection.Send(request.data(), static_cast<std::int32_t>(request.size()));
                try {
                    connection.ReceiveStream(part.Stream(), true);
                } catch (...) {
                    part.Finish();
                    throw;
                }
            }
            if (part.Finish()) {
                ++result.received;
                const std::string done = std::string(1, static_cast<char>(lrDeleteFile)) + EncodeFileRecord(record);
                connection.Send(done.data(), static_cast<std::int32_t>(done.size()));
            }
        }
        for (const os::FileInfo& info : os::ListFolder(folders.FolderOfKind(ekUser, true, peer), "*.dnl"))
            os::DeleteFile(folders.FolderOfKind(ekUser, true, peer) + "/" + info.name);
        try {
            PeerTransact(connection, std::string(1, static_cast<char>(lrDisconnect)));
        } catch (const rtl::Exception&) {
        }
    } catch (...) {
        connection.SetCoder(nullptr);
        throw;
    }
    connection.SetCoder(nullptr);
    return result;
}

}  // namespace core
