// The Mifare card interface and the Mifare client card.
#include "devices/terminals/mifare/mifare_card.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/drivers/parameters_string.h"
#include "devices/terminals/mifare/acr120_reader.h"
#include "devices/terminals/mifare/rfr_frame.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace terminals {

namespace {

const auto& kSignature = kNrCardSignature;

// Key slots and access settings that BuildSectorTrailer puts into one sector's trailer. keyA and
// keyB are indexes into codes_, not keys, so the same profile serves whatever codes are
// registered.
struct SectorProfile {
    int keyA, keyB;
    std::uint8_t c0, c1, c2;
};

// The access profile written by formatting, by sector.
SectorProfile ProfileOf(std::uint8_t sector)
{
    // The profiles must agree with the codes WriteClientCard opens its files with: code 2 for the
    // client header and the purse headers, code 3 for purse data, volatile data and payments.
    // Change one side alone and the writes are refused by the card.
    if (sector == 1) return {3, 2, 1, 1, 1};
    if (sector == 3 || sector == 4) return {3, 2, 0, 0, 1};
    // Code 3 serves as both keys here, so OpenFile can set this sector up, and EraseClientSectors
    // can erase it, without code 2.
    if (sector == 12) return {3, 3, 0, 0, 0};
    return {3, 2, 1, 0, 0};  // purses 5..10 and the bonus purse 11
}

// Eight upper-case hex digits padded with zeros, so 0x1A2B becomes "00001A2B". EraseCard compares
// this text exactly, so the width and the case matter.
std::string UidHex(std::uint32_t uid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.8X", uid);
    return text;
}

// Reverse of UidHex. Text that is not a number gives 0, so the empty GUID of a card without a UID
// comes back as 0.
std::uint32_t ParseUid(const std::string& text)
{
    try {
        return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
    } catch (const std::exception&) {
        return 0;
    }
}

// Key A of a sector whose trailer has not been replaced yet. Formatting, blank card detection and
// the erasing of unformatted cards authenticate with it.
const TMifareKey kFactoryKey{kMifareKeyA, kMifareFactoryKey};

constexpr std::uint32_t kUidFile = kCardUidFile;
constexpr std::uint32_t kCommonHeaderFile = kCardHeaderFile;
constexpr std::uint32_t kClientHeaderFile = kCardClientHeaderFile;
constexpr std::uint32_t kAccessFile = kCardAccessFile;
constexpr std::uint32_t kVolatileFile = kCardVolatileFile;
constexpr std::uint32_t kVolatileExFile = kCardVolatileExFile;
constexpr std::uint32_t kBonusFile = kCardBonusFile;
constexpr std::uint32_t kPaymentsFile = kCardPaymentsFile;

// Runs the action; on any failure runs the cleanup (its own failure
// ignored) and raises the first failure again.
template <class Action, class Cleanup>
auto Guarded(Action action, Cleanup cleanup) -> decltype(action())
{
    // The cleanup runs on failure only. An action that should end the card session on success has
    // to call CloseCardSession itself, and one that leaves it out hands the open session to its
    // caller.
    try {
        return action();
    } catch (...) {
        try {
            cleanup();
        } catch (...) {
        }
        // The inner handler has ended by now, so the bare throw raises the action's exception and
        // not the one from the cleanup.
        throw;
    }
}

}  // namespace

// The static inside the function is built on first use, so a factory can be set from another
// file's static initialisation without depending on the order.
Acr120ReaderFactory& Acr120Factory()
{
    static Acr120ReaderFactory factory;
    return factory;
}

// Takes effect at the next InitializeInterface with drv=ACR120, since the factory is called only
// there. An empty factory brings back the built-in TAcr120MifareReader.
void SetAcr120ReaderFactory(Acr120ReaderFactory factory) { Acr120Factory() = std::move(factory); }

// ---- Client card ----

TClientCardMifare::TClientCardMifare(TMifareInterface* intf, std::unique_ptr<TCommonCardHeaderRec> header)
    : TClientCard(intf, std::move(header))
{
}

std::string TClientCardMifare::GetCardGUID() const { return uid_ == 0 ? std::string() : UidHex(uid_); }

// Reads the client areas in turn and collects a flag for each damaged one. With strict set, a
// corrupt client header raises its error; without it the flag is recorded and loading goes on.
void TClientCardMifare::LoadFromCard(std::uint32_t uid, TMifareInterface& intf, bool strict)
{
    uid_ = uid;
    std::uint16_t damaged = DamagedAreas();
    {
        auto file = intf.OpenFile(kClientHeaderFile, 3, TCardFile::kReadOnly);
        try {
            ClientHeader().LoadFrom(*file);
        } catch (const ECardError& e) {
            // Only corrupt data is tolerated. Any other card error, such as a failed read, goes up
            // in both modes, because it says nothing about the state of the record.
            if (strict || !e.IsDataCorruptionError()) throw;
            damaged |= kAreaClientHeader;
        }
    }
    {
        auto file = intf.OpenFile(kVolatileFile, 3, TCardFile::kReadOnly);
        if (!LoadMirrored(VolatileData(), *file, strict, 0)) damaged |= kAreaVolatileData;
    }
    {
        auto file = intf.OpenFile(kVolatileExFile, 3, TCardFile::kReadOnly);
        if (!LoadMirrored(VolatileDataEx(), *file, strict, 0)) damaged |= kAreaVolatileDataEx;
    }
    // A bonus purse whose copies are both damaged reads as empty: without
    // its flag the caller would take 0 for the customer's bonuses.
    if (GetHasBonusPurse()) damaged |= LoadBonusPurse(intf, strict);
    SetDamagedAreas(damaged);
    // The purse count comes from the client header, so with a damaged header there is no telling
    // which purse sectors are in use.
    if (damaged & kAreaClientHeader) return;
    for (std::int32_t i = 0; i < ClientHeader().GetPurseCount(); ++i) AddPurse(LoadPurse(intf, i));
}

// Loads purse index from its own sector: index 2 gives 0x50003 + 0x20000 = 0x70003, which is
// sector 7, three blocks from block 0. There is no strict flag, so an unreadable header, or damage
// in both data copies, raises in either mode.
std::unique_ptr<TCardPurse> TClientCardMifare::LoadPurse(TMifareInterface& intf, std::int32_t index)
{
    auto purse = std::make_unique<TCardPurse>(&intf, 255);
    auto file = intf.OpenFile(PurseFileDescriptor(static_cast<std::uint32_t>(index)), 3, TCardFile::kReadOnly);
    purse->LoadHeaderFrom(*file);
    file->AlignToBlock();
    try {
        purse->LoadDataFrom(*file);
    } catch (const ECardError& e) {
        if (!e.IsDataCorruptionError()) throw;
        // Block 2 holds the mirror of the data in block 1. It is tried only when the primary copy
        // is corrupt, and a failure here goes up to the caller.
        file->SeekBlock(2);
        purse->LoadDataFrom(*file);
    }
    purse->SetIndex(index);
    // Comes after the load and SetIndex so that the purse starts out unmodified; WriteClientCard
    // skips purses without changes.
    purse->CommitModifications();
    return purse;
}

// Returns the flag of the damaged area, or 0. Damaged bonus data ends the load before the payments
// are looked at, so the two flags are never returned together.
std::uint16_t TClientCardMifare::LoadBonusPurse(TMifareInterface& intf, bool strict)
{
    auto file = intf.OpenFile(kBonusFile, 3, TCardFile::kReadOnly);
    BonusPurse().HeaderRec().LoadFrom(*file);
    // The last argument is 1 because the header takes block 0 of this sector. The volatile and
    // payments records start at block 0 and pass 0.
    if (!LoadMirrored(BonusPurse().BonusDataRec(), *file, strict, 1)) return kAreaBonusData;
    auto payments = intf.OpenFile(kPaymentsFile, 3, TCardFile::kReadOnly);
    TBonusPaymentsRec& rec = BonusPurse().PaymentsRec();
    // OpenFile gives null for a read when the payments sector has not been set up. That is a card
    // without payments, not an error.
    if (!payments) {
        rec.Clear();
        rec.CommitModifications();
        return 0;
    }
    std::uint8_t first = 0;
    payments->Read(&first, 1);
    payments->Seek(0, rtl::SeekOrigin::Begin);
    // A first byte of 0x00 or 0xFF is taken as a sector that holds no record yet, so the payments
    // read as empty instead of damaged. The seek above puts the file back to the start for the
    // real load.
    if (first == 0x00 || first == 0xFF) {
        rec.Clear();
        rec.CommitModifications();
        return 0;
    }
    return LoadMirrored(rec, *payments, strict, 0) ? 0 : kAreaBonusPayments;
}

// ---- Interface ----

TMifareInterface::TMifareInterface() { UnregisterAccessCard(); }

TMifareInterface::~TMifareInterface()
{
    // The stores go through a volatile pointer because the compiler could otherwise drop them as
    // writes to an object that is about to end.
    volatile std::uint64_t* c = codes_;
    for (int i = 0; i < 8; ++i) c[i] = 0;
    cipherKey_ = 0;
    accessCardKey_ = 0;
}

// Callers use the returned reference without a check, so this relies on SignalGenericError not
// returning.
TMifareReader& TMifareInterface::CheckReader() const
{
    if (!reader_) ECardError::SignalGenericError("Нет создан драйвер устройства");
    return *reader_;
}

// Picks the driver from the "drv" parameter and opens it with the whole parameter string. For
// ACR120 a factory that has been set takes precedence over the built-in driver.
void TMifareInterface::InitializeInterface(const std::string& parameters)
{
    const core::TParametersString params(parameters);
    if (!params.HasParam("drv")) ECardError::SignalGenericError("Не задан тип драйвера считывателя карт");
    const std::string drv = params.GetParam("drv");
    if (rtl::text::SameText(drv, "RFR")) {
        reader_ = std::make_unique<TRfrMifareReader>();
    } else if (rtl::text::SameText(drv, "ACR120")) {
        reader_ = Acr120Factory() ? Acr120Factory()() : std::make_unique<TAcr120MifareReader>();
    } else {
        ECardError::SignalGenericError("Неправильный тип драйвера считывателя карт: " + drv);
    }
    // The driver is already in reader_ when Open runs, so after a failed Open CheckReader still
    // finds it.
    reader_->Open(parameters);
}

void TMifareInterface::FinalizeInterface()
{
    if (reader_) reader_->Close();
}

std::string TMifareInterface::GetInterfaceInfo()
{
    if (!reader_) return "Внутренняя ошибка: Нет создан драйвер устройства";
    bool html = false;
    std::string text;
    reader_->GetInfo(html, text);
    return text;
}

// Six bytes, lowest first: 0x112233445566 gives 66 55 44 33 22 11. Anything above bit 47 is
// dropped.
std::string TMifareInterface::GetCipherKey()
{
    std::string key;
    for (int i = 0; i < 6; ++i) key.push_back(static_cast<char>(cipherKey_ >> (8 * i)));
    return key;
}

void TMifareInterface::ClearCodes()
{
    for (auto& c : codes_) c = 0;
    cipherKey_ = 0;
    // Slot 7 has to hold the factory key at all times, since ReadCommonHeader opens sector 0 with
    // code 7 even before an access card is registered.
    codes_[7] = kMifareFactoryKey;
}

void TMifareInterface::UnregisterAccessCard()
{
    ClearCodes();
    accessUid_ = 0;
    accessKind_ = 0;
}

std::string TMifareInterface::AccessCardGUID() { return accessUid_ == 0 ? std::string() : UidHex(accessUid_); }

void TMifareInterface::CloseCardSession()
{
    if (reader_) reader_->ReleaseCard();
}

// Called while another error is being handled in LoadClientCard. An exception leaving here would
// replace that error, so failures of the beep are dropped.
void TMifareInterface::ErrBeep()
{
    try {
        if (reader_) reader_->ErrBeep();
    } catch (const std::exception&) {
    }
}

// Bit i of the mask asks for code i, so 1u << 2 | 1u << 3 = 0x0C needs codes 2 and 3. The first
// missing code raises, and the error tells "no access card registered" from "the registered one
// lacks the right".
void TMifareInterface::CheckCodes(std::uint8_t mask) const
{
    for (int i = 0; i < 8; ++i)
        if ((mask >> i & 1) && !HasCode(i))
            ECardError::Signal(accessKind_ == 0 ? kCardErrAccessNotRegistered : kCardErrNoRights);
}

// Codes 1 and 2 act as key B, codes 3 and 7 as key A, in line with the slots in ProfileOf. Other
// codes open no sector, even though RegisterAccessCard also loads 4 and 5.
TMifareKey TMifareInterface::GetKeyRecord(int code) const
{
    if (!HasCode(code)) ECardError::Signal(kCardErrNoRights);
    if (code == 1 || code == 2) return {kMifareKeyB, codes_[code]};
    if (code == 3 || code == 7) return {kMifareKeyA, codes_[code]};
    ECardError::SignalGenericError("invalid code type: " + std::to_string(code));
}

// auth is the key that opens the sector now; the new keys come from codes_. The caller must make
// sure the codes named in ProfileOf are present, as FormatCard does with CheckCodes.
void TMifareInterface::WriteSectorTrailer(std::uint8_t sector, int /*profile*/, const TMifareKey& auth)
{
    const SectorProfile p = ProfileOf(sector);
    std::uint8_t trailer[16];
    BuildSectorTrailer(trailer, codes_[p.keyA], codes_[p.keyB], p.c0, p.c1, p.c2, 6, 0);
    TMifareReader& reader = CheckReader();
    reader.Authenticate(sector, auth, false);
    reader.WriteBlock(3, trailer);
    std::memset(trailer, 0, sizeof trailer);
}

// Binds a file to the key of the given code. Null comes back only for a descriptor with bit 24
// that is opened read-only while its key does not fit yet, so just the readers of the payments
// file need to test for it.
std::unique_ptr<TMifareFile> TMifareInterface::OpenFile(std::uint32_t descriptor, int code, TCardFile::Mode mode)
{
    const TMifareKey key = GetKeyRecord(code);
    TMifareReader& reader = CheckReader();
    if (descriptor & (1u << 24)) {
        const std::uint8_t sector = FileDescriptorSectorNumber(descriptor);
        // The third argument makes a refused key a false result instead of an error, because a
        // refusal is how a sector that is not set up shows itself.
        if (!reader.Authenticate(sector, key, true)) {
            if (mode == TCardFile::kReadOnly) return nullptr;
            // The sector still has its transport trailer: set it up now.
            reader.RequestCard(true, reader.CardUid());
            WriteSectorTrailer(sector, 12, kFactoryKey);
        }
    }
    return std::make_unique<TMifareFile>(reader, mode, key, descriptor);
}

// Null means no card answered, or the card carries no signature and raiseIfBlank is off. The
// session is closed only when an exception leaves; after a header or a blank card it stays open,
// and QueryCardInfo goes on using it.
std::unique_ptr<TCommonCardHeaderRec> TMifareInterface::ReadCommonHeader(bool requestCard, bool raiseIfBlank,
                                                                         std::string& uidText)
{
    uidText.clear();
    TMifareReader& reader = CheckReader();
    if (requestCard && reader.RequestCard(true, 0) == 0) return nullptr;
    return Guarded(
        [&]() -> std::unique_ptr<TCommonCardHeaderRec> {
            {
                auto file = OpenFile(kUidFile, 7, TCardFile::kReadOnly);
                std::uint8_t uid[4];
                file->Read(uid, 4);
                // Filled in before the signature is checked, so the caller gets the UID text of a
                // blank card too.
                uidText = RfrUidText(uid);
            }
            auto file = OpenFile(kCommonHeaderFile, 7, TCardFile::kReadOnly);
            char signature[4];
            file->Read(signature, 4);
            if (std::memcmp(signature, kSignature, 4) != 0) {
                if (raiseIfBlank) ECardError::Signal(kCardErrNotFormatted);
                return nullptr;
            }
            auto header = TCommonCardHeaderRec::Load(*file);
            header->SetFactorySerialNumber(uidText);
            return header;
        },
        [&] { CloseCardSession(); });
}

// Sets an operator's access without an access card. Only code 3 and the fixed slot 7 are present,
// so purse and volatile data can be written, while FormatCard and changes to headers fail for lack
// of code 2.
void TMifareInterface::PresentNrAC(std::uint32_t issuerCode, std::uint64_t key)
{
    ClearCodes();
    issuerCode_ = issuerCode;
    codes_[3] = key;
    accessKind_ = kCardOperatorAccess;
}

// Reads the access card's codes into codes_. If no card is presented it returns without an error
// and the earlier registration stays as it was, so a caller has to look at the access state to
// know the outcome.
void TMifareInterface::RegisterAccessCard(std::uint64_t key)
{
    if (!WaitCardPresented("Предъявите карту доступа")) {
        CloseCardSession();
        return;
    }
    Guarded(
        [&] {
            std::string uidText;
            auto header = ReadCommonHeader(true, true, uidText);
            if (!header || !IsAccessCardType(header->GetCardType()))
                ECardError::Signal(kCardErrWrongType, "Ожидается карта доступа");
            const std::uint32_t uid = CheckReader().CardUid();
            // The access sector opens with the key passed in, not through OpenFile, because the
            // codes that GetKeyRecord needs are what this sector supplies.
            TMifareFile file(CheckReader(), TCardFile::kReadOnly, TMifareKey{kMifareKeyA, key}, kAccessFile);
            if (header->GetCardType() == kCardIssuerAuthorization) {
                auto rec = TEmitentCodeRec::Load(file);
                // The issuer is stored both in the common header and in the access sector; a
                // mismatch means the two do not belong together, and nothing is taken over.
                if (rec->GetEmitentCode() != header->GetEmitentCode()) ECardError::Signal(kCardErrBadValue);
                issuerCode_ = header->GetEmitentCode();
                ClearCodes();
            } else {
                auto rec = TSecurityCodesRec::Load(file);
                if (rec->GetEmitentCode() != header->GetEmitentCode()) ECardError::Signal(kCardErrBadValue);
                issuerCode_ = header->GetEmitentCode();
                cipherKey_ = rec->GetCipherKey();
                // Slots 1 to 5 only, so slot 7 keeps the factory key.
                for (int i = 1; i <= 5; ++i) codes_[i] = rec->GetCode(i);
                rec->Clear();
            }
            CloseCardSession();
            accessUid_ = uid;
            accessKind_ = header->GetCardType();
        },
        [&] { CloseCardSession(); });
}

// Works on the card already selected. kind becomes the card type for a known card, -1 for a blank
// card prepared for this system and -2 for any other; issuer and version are set only for known
// types. False means the header could not be read, and the session is then closed.
bool TMifareInterface::QueryCardInfo(std::uint32_t& issuer, std::int16_t& kind, std::string& uidText,
                                     std::uint8_t& version)
{
    std::unique_ptr<TCommonCardHeaderRec> header;
    try {
        header = ReadCommonHeader(false, false, uidText);
    } catch (const std::exception&) {
        return false;
    }
    if (header) {
        uidText = header->GetFactorySerialNumber();
        kind = header->GetCardType();
        if (kind == kCardPurse || (kind >= 1000 && kind <= 1004)) {
            version = header->Version();
            issuer = header->GetEmitentCode();
        } else {
            kind = -2;
        }
        return true;
    }
    TMifareReader& reader = CheckReader();
    const std::uint32_t uid = reader.CardUid();
    // Formatting replaces the trailer of sector 1. If the factory key no longer opens it although
    // there is no signature, the card is in use by something else.
    if (!reader.Authenticate(1, kFactoryKey, true)) {
        kind = -2;
        return true;
    }
    reader.RequestCard(true, uid);
    if (!reader.Authenticate(0, kFactoryKey, true)) {
        kind = -2;
        return true;
    }
    std::uint8_t block[16];
    reader.ReadBlock(0, block);
    uidText = RfrUidText(block);
    // The UID bytes go in lowest first: 01 02 03 04 gives 0x04030201. Block 2 of a prepared blank
    // card must hold the check value of that number, in the same byte order.
    const std::uint32_t check = CardCheckValue(std::uint32_t(block[0]) | std::uint32_t(block[1]) << 8 |
                                               std::uint32_t(block[2]) << 16 | std::uint32_t(block[3]) << 24);
    reader.ReadBlock(2, block);
    const std::uint32_t stored = std::uint32_t(block[0]) | std::uint32_t(block[1]) << 8 |
                                 std::uint32_t(block[2]) << 16 | std::uint32_t(block[3]) << 24;
    if (stored != check) ECardError::Signal(kCardErrNotRecognized);
    kind = -1;
    return true;
}

// guid is set as soon as a card answers, so it is filled even when the result is false because the
// header could not be read.
bool TMifareInterface::QueryPresentedCardInfo(std::string& guid)
{
    guid.clear();
    TMifareReader& reader = CheckReader();
    const std::uint32_t uid = reader.RequestCard(false, 0);
    if (uid == 0) return false;
    guid = UidHex(uid);
    return Guarded(
        [&] {
            std::uint32_t issuer = 0;
            std::int16_t kind = 0;
            std::string uidText;
            std::uint8_t version = 0;
            const bool ok = QueryCardInfo(issuer, kind, uidText, version);
            CloseCardSession();
            return ok;
        },
        [&] { CloseCardSession(); });
}

// Writes the signature and the header to a card that does not have the signature yet, and returns
// its UID so that the caller can select the same card again.
std::uint32_t TMifareInterface::WriteCommonHeader(TCommonCardHeaderRec& header)
{
    TMifareReader& reader = CheckReader();
    return Guarded(
        [&] {
            const std::uint32_t uid = reader.RequestCard(true, 0);
            if (uid == 0) ECardError::Signal(kCardErrNotPresented);
            auto file = OpenFile(kCommonHeaderFile, 7, TCardFile::kReadWrite);
            char signature[4];
            file->Read(signature, 4);
            if (std::memcmp(signature, kSignature, 4) == 0) ECardError::Signal(kCardErrNeedBlankCard);
            // The signature check moved the position to 4; without the seek the header would be
            // written four bytes too far.
            file->Seek(0, rtl::SeekOrigin::Begin);
            file->Write(kSignature, 4);
            header.StoreOn(*file);
            file->Flush(true);
            CloseCardSession();
            return uid;
        },
        [&] { CloseCardSession(); });
}

// Needs codes 2 and 3, the ones ProfileOf puts into the new trailers.
std::uint32_t TMifareInterface::FormatCard(std::int16_t kind)
{
    CheckCodes(1u << 2 | 1u << 3);
    TCommonCardHeaderRec header(2);
    header.SetEmitentCode(issuerCode_);
    header.SetCardType(kind);
    const std::uint32_t uid = WriteCommonHeader(header);
    TMifareReader& reader = CheckReader();
    Guarded(
        [&] {
            // WriteCommonHeader closed its session, so the card is selected again, by UID, before
            // the trailers are written.
            reader.RequestCard(true, uid);
            // Sector 0 is left out on purpose of access: it keeps the factory key, with which
            // ReadCommonHeader reads any card's header.
            const std::uint8_t order[] = {1, 3, 4, 11, 5, 6, 7, 8, 9, 10, 12};
            for (std::uint8_t s : order) WriteSectorTrailer(s, s, kFactoryKey);
            CloseCardSession();
        },
        [&] { CloseCardSession(); });
    return uid;
}

bool TMifareInterface::CanUpdateClientCard(const TClientCard& card)
{
    // PreUpdate changes the card; ask on what it would write.
    const std::uint16_t areas = card.ModifiedAreas();
    if (areas == 0) return true;
    // An area within 0xA3 (bits 0, 1, 5 and 7) needs code 2, the rest only code 3. Areas 0x24
    // include bit 5 and ask for code 2; 0x04 alone asks for code 3.
    return (areas & 0xA3) ? HasCode(2) : HasCode(3);
}

// Builds the card in memory only. UpdateClientCard formats a blank card for it as long as its last
// transaction number is 0.
std::unique_ptr<TClientCard> TMifareInterface::NewClientCard(std::int16_t kind)
{
    auto header = std::make_unique<TCommonCardHeaderRec>(2);
    header->SetEmitentCode(issuerCode_);
    header->SetCardType(kind);
    return std::make_unique<TClientCardMifare>(this, std::move(header));
}

std::unique_ptr<TClientCardMifare> TMifareInterface::LoadClientCard(bool strict, bool closeSession, bool askPin)
{
    CheckCodes(1u << 3);
    TMifareReader& reader = CheckReader();
    const std::string prompt =
        reader.HasPinPad() ? "Введите ПИН-код клиента на клавиатуре считывателя" : "Введите ПИН-код клиента";
    std::int64_t pin = 0;
    bool entered = false;
    // Readers that take the PIN before the card: the stored PIN is not known yet, so four digits
    // are asked for, and the comparison waits until the card is loaded.
    if (askPin && reader.HasPinPad() && PinBeforeCard() && OnPinRequest) {
        std::uint32_t clock = 0;
        reader.ClearKeyboardBuffer(clock);
        WaitCardRemoved("Уберите карту со считывателя (перед вводом ПИН-кода клиента");
        std::string text;
        if (!OnPinRequest(4, prompt, text)) throw rtl::EAbort("Ввод ПИН-кода отменен");
        pin = std::atoll(text.c_str());
        entered = true;
    }
    if (!WaitCardPresented("Предъявите карту клиента")) throw rtl::EAbort("Карта не предъявлена");
    std::unique_ptr<TClientCardMifare> card;
    try {
        std::string uidText;
        auto header = ReadCommonHeader(true, true, uidText);
        if (header->GetEmitentCode() != issuerCode_)
            ECardError::SignalGenericError("Сторонние эмитенты пока не поддерживаются");
        if (!IsClientCardType(header->GetCardType()))
            ECardError::Signal(kCardErrWrongType, "Ожидается карта клиента");
        card = std::make_unique<TClientCardMifare>(this, std::move(header));
        card->LoadFromCard(reader.CardUid(), *this, strict);
        if (card->GetClientPin() != 0 && askPin && (entered || OnPinRequest)) {
            // The card is released while the customer types and selected again below by its UID,
            // so that the session continues with the card that was loaded.
            reader.ReleaseCard();
            if (!entered) {
                std::string text;
                const int digits = DecimalDigits(card->GetClientPin());
                // A cancelled entry becomes 0, which cannot match because this branch is reached
                // only with a PIN other than 0.
                pin = OnPinRequest(digits, prompt, text) ? std::atoll(text.c_str()) : 0;
            }
            if (pin != static_cast<std::int64_t>(card->GetClientPin())) ECardError::Signal(kCardErrWrongPin);
            reader.RequestCard(true, card->Uid());
        }
        card->PostLoad();
        if (OnClientCardLoaded) OnClientCardLoaded(*card);
    } catch (...) {
        card.reset();
        ErrBeep();
        if (SessionActive()) CloseCardSession();
        throw;
    }
    // With closeSession off the session stays open, and a following UpdateClientCard writes
    // without selecting or comparing the card again.
    if (closeSession && SessionActive()) CloseCardSession();
    return card;
}

void TMifareInterface::UpdateClientCard(TClientCard& card)
{
    std::int32_t tran = 0;
    UpdateClientCard(card, false, true, tran, rtl::TDateTime(0));
}

// Writes the changes in card. quick skips PreUpdate and NoteUpdate. newTranNumber is 0 when there
// was nothing to write.
void TMifareInterface::UpdateClientCard(TClientCard& base, bool quick, bool closeSession, std::int32_t& newTranNumber,
                                        rtl::TDateTime updateTime)
{
    auto* card = dynamic_cast<TClientCardMifare*>(&base);
    if (card == nullptr) throw rtl::Exception("Invalid client card type -- not Mifare");
    const bool session = SessionActive();
    if (!session && accessKind_ == 0) ECardError::Signal(kCardErrAccessNotRegistered);
    if (!quick) card->PreUpdate();
    if (!card->Modified()) {
        newTranNumber = 0;
        return;
    }
    // Taken before NoteUpdate, which may change the number; the comparison with the card below
    // needs the number as it was loaded.
    const std::int32_t oldNumber = card->GetLastTranNumber();
    if (!quick) card->NoteUpdate(updateTime);
    newTranNumber = card->GetLastTranNumber();
    // A card with transaction number 0 has not been written yet, so no particular UID is asked
    // for.
    std::uint32_t uid = oldNumber != 0 ? ParseUid(card->GetCardGUID()) : 0;
    TMifareReader& reader = CheckReader();
    Guarded(
        [&] {
            if (!session) reader.RequestCard(true, uid);
            if (!session && !quick) {
                std::string uidText;
                auto header = ReadCommonHeader(false, false, uidText);
                if (header && oldNumber == 0) ECardError::Signal(kCardErrNeedBlankCard);
                if (!header) {
                    // The data was loaded from a formatted card, so a card without a header cannot
                    // be the one it belongs to.
                    if (oldNumber != 0) ECardError::Signal(kCardErrBadVersion);
                    uid = FormatCard(card->GetCardType());
                    reader.RequestCard(true, uid);
                    card->SetUid(uid);
                    card->SetEmitentCode(issuerCode_);
                    // FormatCard has already written the common header, so it no longer counts as
                    // a change.
                    card->CommonHeader().CommitModifications();
                    card->CommonHeader().SetFactorySerialNumber(UidHex(uid));
                } else {
                    auto file = OpenFile(kVolatileFile, 3, TCardFile::kReadOnly);
                    TClientCardVolatileDataRec onCard;
                    LoadMirrored(onCard, *file, true, 0);
                    // Detects a write made since loading: if the data was loaded at number 17 and
                    // the card now holds 18, writing would undo the other change.
                    if (onCard.GetLastTranNumber() != oldNumber) ECardError::Signal(kCardErrContentChanged);
                }
            }
            WriteClientCard(*card);
        },
        [&] { CloseCardSession(); });
    if (closeSession) CloseCardSession();
}

// Puts the changed records into files first and flushes them together at the end, so most errors
// in opening or encoding come up before the card is changed. The bonus header and the set-up of
// the payments sector are written earlier.
void TMifareInterface::WriteClientCard(TClientCardMifare& card)
{
    std::vector<std::unique_ptr<TMifareFile>> files;
    auto addOrFree = [&](std::unique_ptr<TMifareFile> f) {
        if (f->Modified()) files.push_back(std::move(f));
    };
    if (card.ClientHeader().Modified()) {
        auto f = OpenFile(kClientHeaderFile, 2, TCardFile::kWriteOnly);
        card.ClientHeader().StoreOn(*f);
        addOrFree(std::move(f));
    }
    for (std::int32_t i = 0; i < card.PurseCount(); ++i) {
        TCardPurse* purse = card.GetPurseAtIndex(i);
        if (purse == nullptr || !purse->Modified()) continue;
        // The sector follows the purse's own index, not its place in the list. Data alone goes
        // with code 3, which is enough for an ordinary sale; a changed header needs code 2.
        auto f = OpenFile(PurseFileDescriptor(static_cast<std::uint32_t>(purse->Index())),
                          purse->HeaderModified() ? 2 : 3, TCardFile::kWriteOnly);
        if (purse->HeaderModified()) purse->StoreHeaderOn(*f);
        if (purse->DataModified()) {
            f->SeekBlock(1);
            WriteMirrored(*f, purse->DataRec());
        }
        addOrFree(std::move(f));
    }
    if (card.GetHasBonusPurse() && card.BonusPurse().Modified()) {
        TBonusPurse& bonus = card.BonusPurse();
        if (bonus.HeaderModified() || bonus.BonusDataModified()) {
            auto f = OpenFile(kBonusFile, bonus.HeaderModified() ? 2 : 3, TCardFile::kWriteOnly);
            if (bonus.HeaderModified()) {
                bonus.StoreHeaderOn(*f);
                f->Flush(true);
            }
            if (bonus.BonusDataModified()) {
                f->SeekBlock(1);
                WriteMirrored(*f, bonus.BonusDataRec());
            }
            addOrFree(std::move(f));
        }
        if (bonus.PaymentsModified()) {
            auto f = OpenFile(kPaymentsFile, 3, TCardFile::kWriteOnly);
            WriteMirrored(*f, bonus.PaymentsRec());
            addOrFree(std::move(f));
        }
    }
    if (card.VolatileData().Modified()) {
        auto f = OpenFile(kVolatileFile, 3, TCardFile::kWriteOnly);
        WriteMirrored(*f, card.VolatileData());
        addOrFree(std::move(f));
    }
    if (card.VolatileDataEx().Modified()) {
        auto f = OpenFile(kVolatileExFile, 3, TCardFile::kWriteOnly);
        WriteMirrored(*f, card.VolatileDataEx());
        addOrFree(std::move(f));
    }
    // Files are flushed in the order they were added, so the volatile data, with the transaction
    // number that UpdateClientCard compares, follows the purses and bonuses.
    for (auto& f : files) f->Flush(true);
    // Reached only when all flushes succeeded; after a failure the records stay marked as
    // modified.
    card.CommitModifications();
}

void TMifareInterface::EraseAccessSector()
{
    if (accessKind_ != kCardIssuerAuthorization) CheckCodes(1u << 1);
    CheckReader().EraseSector(2, TMifareKey{kMifareKeyB, codes_[1]}, false);
}

void TMifareInterface::EraseClientSectors(std::uint8_t headerVersion)
{
    CheckCodes(1u << 2);
    TMifareReader& reader = CheckReader();
    const TMifareKey b2{kMifareKeyB, codes_[2]};
    for (std::uint8_t s : {1, 3, 4}) reader.EraseSector(s, b2, false);
    // EraseCard passes version 0 for a card it could not read, so sector 11 is erased for those as
    // well.
    if (headerVersion != 1) reader.EraseSector(11, b2, false);
    for (std::uint8_t s = 5; s <= 10; ++s) reader.EraseSector(s, b2, false);
    CheckCodes(1u << 3);
    reader.EraseSector(12, TMifareKey{kMifareKeyB, codes_[3]}, false);
}

// Erases the card only if its UID gives expectedGuid, in UidHex form. Which keys are used depends
// on what QueryCardInfo finds.
void TMifareInterface::EraseCard(const std::string& expectedGuid)
{
    TMifareReader& reader = CheckReader();
    Guarded(
        [&] {
            const std::uint32_t uid = reader.RequestCard(true, 0);
            if (UidHex(uid) != expectedGuid) ECardError::Signal(kCardErrWrongCard);
            std::uint32_t issuer = 0;
            std::int16_t kind = 0;
            std::string uidText;
            std::uint8_t version = 0;
            bool unreadable = false;
            try {
                if (!QueryCardInfo(issuer, kind, uidText, version) || kind == 0) ECardError::Signal(kCardErrNotPresented);
            } catch (const ECardError& e) {
                if (e.Code() == kCardErrNotPresented || e.Code() == kCardErrNotRecognized) throw;
                // The kind is unknown, so the access and client sectors are both tried, each if
                // its code is registered.
                unreadable = true;
            }
            reader.RequestCard(true, uid);
            if (unreadable) {
                if (HasCode(1)) EraseAccessSector();
                if (HasCode(2)) EraseClientSectors(version);
            } else if (IsAccessCardType(kind)) {
                EraseAccessSector();
            } else if (IsClientCardType(kind)) {
                EraseClientSectors(version);
            } else {
                // Kinds -1 and -2 end up here: sectors that this system has not set up are erased
                // with the factory key.
                for (std::uint8_t s = 1; s <= 15; ++s) reader.EraseSector(s, kFactoryKey, false);
            }
            // Sector 0 goes last because its header tells the kind of card; until then an
            // interrupted erase can still be recognised and repeated.
            reader.EraseSector(0, kFactoryKey, true);
            for (std::uint8_t s = 0; s <= 15; ++s)
                if (!reader.IsSectorBlank(s)) throw rtl::Exception("Не удалось стереть сектор " + std::to_string(s));
            CloseCardSession();
        },
        [&] { CloseCardSession(); });
}

// Returns 0 for an entered PIN, 1 for a cancel on the pad or by the user, and 2 when time runs
// out. pin is assigned in all three cases, so it counts only with result 0.
int TMifareInterface::ReadPinFromPad(const std::string& prompt, std::int64_t& pin, std::int32_t timeoutSeconds,
                                     int maxDigits)
{
    TMifareReader& reader = CheckReader();
    TRfrPinReader pinReader(reader, maxDigits);
    bool ended = false;
    // Ends the entry on the reader on every way out, exceptions included. Destructors are noexcept
    // by default, so an error escaping from here would terminate the program.
    struct EndEntry {
        TMifareReader& r;
        ~EndEntry()
        {
            try {
                r.EndPinEntry();
            } catch (...) {
            }
        }
    } end{reader};
    if (reader.HasPinPadAndIndicator()) {
        std::uint32_t clock = 0;
        // Keys pressed before the prompt would otherwise count as part of the PIN.
        reader.ClearKeyboardBuffer(clock);
    }
    reader.StartPinIndication();
    // A wait that ends without the entry is the user's cancel or the time
    // running out; only the wait knows which, so the user's answer is
    // taken while it runs.
    TUserFeedbackHandler& feedback = CheckUserFeedbackHandler();
    bool cancelled = false;
    feedback.WaitForCondition(prompt, true, timeoutSeconds * 1000, 50, [&] {
        ended = pinReader.Poll();
        // The user is asked only while the pad has not finished, so an entry completed in the same
        // round wins over a cancel.
        cancelled = !ended && !feedback.ContinueWaiting();
        return ended || cancelled;
    });
    pin = pinReader.Pin();
    if (ended)
        return pinReader.Entered() ? 0 : 1;
    return cancelled ? 1 : 2;
}

}  // namespace terminals
