#include "devices/terminals/shared/card_records.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/checksums/crc16.h"
#include "data/events/event_values.h"

namespace terminals {

namespace {

constexpr const char* kCardErrorTexts[] = {
    "Нет ошибки",
    "Ошибка карты",
    "Карта не предъявлена",
    "Неправильный тип карты",
    "Карта не отформатирована",
    "Данные на карте разрушены",
    "Данные на карте разрушены",
    "Ошибка записи на карту",
    "Ошибка чтения с карты",
    "Срок действия карты окончен",
    "Недостаточно прав доступа к карте",
    "Карта доступа не зарегистрирована",
    "Неправильный PIN-код",
    "Неправильная дата/время для записи на карту",
    "Операция с картой прервана",
    "Ошибка считывателя карт",
    "Ошибка верификации данных на карте",
    "Неправильный номер записи в файле карты",
    "Предъявлена не та карта",
    "Неизвестный эмитент карт",
    "Неправильное значение",
    "Перезапись другой карты",
    "Для проведения операции требуется чистая карта",
    "Операция не поддерживается",
    "Выход за размеры файла на карте",
    "Неправильный доступ к файлу на карте",
    "Содержимое карты изменилось",
    "Отказ в предоставлении сервиса",
    "Версия структуры карты старше поддерживаемой программой",
    "<obsolete error 1>",
    "Требуется обновление структуры карты",
    "Не удалось найти кошелек по его идентификатору",
    "Карта не распознана",
};

constexpr const char* kRefusalTexts[] = {
    "Сервис разрешен",
    "Превышение остатка кошелька",
    "Превышение суточного лимита карты",
    "Превышение минимального остатка",
    "Срок действия карты окончен",
    "Срок действия карты еще не наступил",
    "Неправильное время последнего обновления карты",
    "Не найден соответствующий кошелек",
    "Неправильная величина к возврату",
    "Превышение лимита на месяц",
    "Превышение лимита на сутки",
};

std::uint16_t CheckStart(std::uint8_t version) { return version == 1 ? 0xFFFF : 0xFFFE; }

// Raw bytes from the card stream; a stream that ends early is a failed read.
void ReadCard(rtl::TStream& stream, void* buffer, std::int64_t count)
{
    if (count > 0 && stream.Read(buffer, count) != count) ECardError::Signal(kCardErrRead, "запись карты неполна");
}

}  // namespace

// ---- Card date-time ----

std::uint32_t UtcDateTimeToCardDateTime(rtl::TDateTime utc)
{
    const rtl::TimeStamp ts = rtl::DateTimeToTimeStamp(utc);
    const std::int64_t days = static_cast<std::int64_t>(ts.date) - rtl::kDateDelta - kCardTimeBaseDay;
    const std::int64_t seconds = days * 86400 + ts.time / 1000 + (ts.time % 1000 >= 500 ? 1 : 0);
    if (seconds < 0) return 0;
    if (seconds > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(seconds);
}

rtl::TDateTime CardDateTimeToUtcDateTime(std::uint32_t value)
{
    const std::uint32_t days = value / 86400u + kCardTimeBaseDay;
    const std::uint32_t secs = value % 86400u;
    return rtl::TDateTime(static_cast<double>(days)) + rtl::EncodeTime(static_cast<int>(secs / 3600),
                                                                       static_cast<int>(secs / 60 % 60),
                                                                       static_cast<int>(secs % 60), 0)
                                                           .Value();
}

// ---- Kinds and types ----

std::string CardTypeName(std::int16_t kind)
{
    switch (kind) {
        case kCardNone:
            return "Нет карты";
        case kCardPurse:
            return "Кошельковая карта";
        case kCardIssuerAuthorization:
            return "Карта авторизации эмитента";
        case kCardSystemAdministrator:
            return "Карта доступа администратора системы";
        case kCardIssuerAccess:
            return "Карта доступа эмитента";
        case kCardOperatorAccess:
            return "Карта доступа оператора";
        case kCardServiceAccess:
            return "Сервисная карта доступа";
        case kCardUnformatted:
            return "Неотформатированная карта";
        default:
            return "Карта неизвестного типа (" + std::to_string(static_cast<std::uint16_t>(kind)) + ")";
    }
}

bool IsClientCardType(std::int16_t kind)
{
    const auto k = static_cast<std::uint16_t>(kind);
    return k >= 1 && k <= 999;
}

bool IsAccessCardType(std::int16_t kind)
{
    const auto k = static_cast<std::uint16_t>(kind);
    return k >= 1000 && k <= 1999;
}

bool IsKnownCardType(std::int16_t kind) { return kind == kCardPurse || (kind >= 1000 && kind <= 1004); }

std::string PurseTypeName(std::uint8_t purseType) { return data::AccountTypeName(purseType); }

// ---- Errors ----

std::string CardErrorText(std::uint8_t code)
{
    return code < std::size(kCardErrorTexts) ? kCardErrorTexts[code] : std::string();
}

std::string CardRefusalText(std::uint8_t refusal)
{
    if (refusal < std::size(kRefusalTexts)) return kRefusalTexts[refusal];
    return "Неизвестный код отказа (" + std::to_string(refusal) + ")";
}

std::string ECardError::MessageFor(std::uint8_t code, std::string_view extra)
{
    std::string message = "Ошибка #" + std::to_string(code);
    if (code != kCardErrGeneric) message += ": " + CardErrorText(code);
    if (!extra.empty()) message += " (" + std::string(extra) + ")";
    return message;
}

void ECardError::Signal(std::uint8_t code, std::string_view extra) { throw ECardError(code, MessageFor(code, extra)); }

void ECardError::SignalGenericError(std::string_view text)
{
    throw ECardError(kCardErrGeneric, "Ошибка карты: " + std::string(text));
}

void ECardError::SignalServiceImpossible(std::uint8_t refusal)
{
    throw ECardError(kCardErrServiceRefused, "В обслуживании карты отказано: " + CardRefusalText(refusal), refusal);
}

std::string ECardReaderError::ReaderErrorText(std::int32_t readerCode)
{
    return "Ошибка считывателя карт (код " + std::to_string(readerCode) + ")";
}

// ---- Records ----

void TCardRecord::LoadFrom(rtl::TStream& stream, std::uint8_t knownVersion)
{
    std::uint8_t version = knownVersion;
    if (version == 0) ReadCard(stream, &version, 1);
    if (version == 0 || version == 255) ECardError::Signal(kCardErrBadVersion);
    if (version > kCardRecordMaxVersion) ECardError::Signal(kCardErrNewerVersion);

    std::uint16_t crc = core::UpdateCRC16(version, CheckStart(version));
    std::uint8_t lengthBytes[2] = {};
    ReadCard(stream, &lengthBytes[0], 1);
    crc = core::UpdateCRC16(lengthBytes[0], crc);
    int length = lengthBytes[0];
    if (lengthBytes[0] & 0x80) {
        ReadCard(stream, &lengthBytes[1], 1);
        crc = core::UpdateCRC16(lengthBytes[1], crc);
        length = (lengthBytes[0] & 0x7F) + lengthBytes[1] * 128;
    }
    std::string buffer(static_cast<std::size_t>(length), '\0');
    ReadCard(stream, buffer.data(), length);
    crc = core::UpdateCRC16(buffer.data(), length, crc);
    std::uint8_t check[2];
    ReadCard(stream, check, 2);
    if (rtl::GetU16LE(check) != crc) ECardError::Signal(kCardErrBadCheck);

    // Only now that the frame is sound does the record change.
    version_ = version;
    savedVersion_ = version;
    LoadDataFrom(reinterpret_cast<const std::uint8_t*>(buffer.data()), length);
    if (version < 2) UpgradeRecordData();
}

void TCardRecord::LoadDataFrom(const std::uint8_t* buffer, int length)
{
    snapshot_.fill(0);
    data_.fill(0);
    const int take = std::min(std::max(length, 0), DataSize());
    if (take > kCardRecordMaxData) throw rtl::Exception("ОШИБКА ПРОГРАММЫ: НЕПРАВИЛЬНЫЙ РАЗМЕР БУФЕРА ДАННЫХ КАРТЫ");
    if (take > 0) std::memcpy(snapshot_.data(), buffer, static_cast<std::size_t>(take));
    std::memcpy(data_.data(), snapshot_.data(), static_cast<std::size_t>(DataSize()));
    modified_ = false;
}

void TCardRecord::StoreDataOn(rtl::TStream& stream) const { stream.WriteBuffer(data_.data(), DataSize()); }

std::string TCardRecord::Framed() const
{
    const int size = DataSize();
    std::string out;
    out += static_cast<char>(version_);
    if (size <= 127) {
        out += static_cast<char>(size);
    } else {
        out += static_cast<char>(0x80 | (size & 0x7F));
        out += static_cast<char>(size >> 7);
    }
    out.append(reinterpret_cast<const char*>(data_.data()), static_cast<std::size_t>(size));
    const std::uint16_t crc =
        core::UpdateCRC16(out.data(), static_cast<std::int64_t>(out.size()), CheckStart(version_));
    out += static_cast<char>(crc & 0xFF);
    out += static_cast<char>(crc >> 8);
    return out;
}

void TCardRecord::StoreOn(rtl::TStream& stream) const { stream.WriteBytes(Framed()); }

bool TCardRecord::Modified() const
{
    return modified_ || version_ != savedVersion_ ||
           std::memcmp(data_.data(), snapshot_.data(), static_cast<std::size_t>(DataSize())) != 0;
}

void TCardRecord::CommitModifications()
{
    snapshot_ = data_;
    savedVersion_ = version_;
    modified_ = false;
}

void TCardRecord::CancelModifications()
{
    data_ = snapshot_;
    version_ = savedVersion_;
    modified_ = false;
}

void TCardRecord::Clear()
{
    version_ = 2;
    savedVersion_ = 2;
    modified_ = false;
    snapshot_.fill(0);
    data_.fill(0);
}

std::int32_t TPurseHeaderRec::GetMonthlyLimitInPurseUnits() const
{
    const std::uint8_t type = GetPurseType();
    if (type == 6 || type == 7 || type == 10) return kCardNoLimit;
    return I32(2);
}

namespace {
void RequireV2(const TPurseDataRec& rec)
{
    if (rec.Version() < 2) throw rtl::Exception("Несовместимая версия кошелька");
}
}  // namespace

std::int32_t TPurseDataRec::GetCreditOrMonthlyDebit() const
{
    RequireV2(*this);
    return I32(0);
}

void TPurseDataRec::SetCreditOrMonthlyDebit(std::int32_t v)
{
    RequireV2(*this);
    PutI32(0, v);
}

std::int32_t TPurseDataRec::GetDailyDebit() const
{
    RequireV2(*this);
    return I32(4);
}

void TPurseDataRec::SetDailyDebit(std::int32_t v)
{
    RequireV2(*this);
    PutI32(4, v);
}

}  // namespace terminals
