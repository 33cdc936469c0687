// Card records through the Vimo terminal (see the header).
#include "drivers/vimo/vimo_nr_card.h"

#include <cstring>

#include "core/base/system/crash_trace.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"

namespace vimo {

namespace {

using terminals::TNrCardRecordKind;
using terminals::TNrCardRecordPlace;

TNrCardRecordPlace PlaceOf(const terminals::TCardRecord& record, bool mirror, std::int32_t purseIndex)
{
    TNrCardRecordKind kind{};
    if (!NrCardRecordKindOf(record, kind)) terminals::ECardError::SignalGenericError("Запись не размещается на карте");
    if (purseIndex < 0 || purseIndex >= terminals::kNrCardMaxPurses)
        terminals::ECardError::Signal(terminals::kCardErrWrongType);
    const TNrCardRecordPlace place = terminals::NrCardRecordPlace(kind, purseIndex);
    if (mirror && !place.mirrored) terminals::ECardError::SignalGenericError("У записи нет второй копии");
    return mirror ? terminals::NrCardRecordMirrorPlace(kind, purseIndex) : place;
}

void MarkForReading(TVimoReadWriteCardParams& params, const TNrCardRecordPlace& place, std::uint8_t keyNumber)
{
    for (std::int32_t b = 0; b < place.blocks; ++b)
        params.SetBlockParams(keyNumber, place.sector, nullptr, kBlockToRead, place.firstBlock + b);
}

// The blocks' data in order; card read error 3 for a block not read.
std::string BlocksOf(TVimoReadWriteCardParams& params, const TNrCardRecordPlace& place)
{
    std::string out;
    for (std::int32_t b = 0; b < place.blocks; ++b) {
        TVimoReadWriteBlockParams* block = params.FindBlock(place.sector, place.firstBlock + b);
        if (!block || block->Mode != kBlockDone) core::Raise(EVimoError(kVimoErrCardRead, 3));
        out.append(reinterpret_cast<const char*>(block->Data.data()), block->Data.size());
    }
    return out;
}

// The record's stored form cut into the place's blocks, zero-padded.
std::string BlockImage(const terminals::TCardRecord& record, const TNrCardRecordPlace& place)
{
    std::string image = record.Framed();
    if (image.size() > static_cast<std::size_t>(place.blocks) * 16)
        terminals::ECardError::Signal(terminals::kCardErrWrite, "запись не помещается в блоки");
    image.resize(static_cast<std::size_t>(place.blocks) * 16, '\0');
    return image;
}

void MarkForWriting(TVimoReadWriteCardParams& params, const TNrCardRecordPlace& place, const std::string& image,
                    std::uint8_t keyNumber)
{
    for (std::int32_t b = 0; b < place.blocks; ++b)
        params.SetBlockParams(keyNumber, place.sector, reinterpret_cast<const std::uint8_t*>(image.data()) + 16 * b,
                              kBlockToWrite, place.firstBlock + b);
}

void SelectUid(TVimoReadWriteCardParams& params, std::uint32_t uid)
{
    if (uid != 0) {
        params.UidMode = kUidSelect;
        params.Uid = uid;
    }
}

}  // namespace

bool NrCardRecordKindOf(const terminals::TCardRecord& record, TNrCardRecordKind& kind)
{
    using namespace terminals;
    if (dynamic_cast<const TClientCardHeaderRec*>(&record))
        kind = TNrCardRecordKind::ClientHeader;
    else if (dynamic_cast<const TSecurityCodesRec*>(&record))
        kind = TNrCardRecordKind::SecurityCodes;
    else if (dynamic_cast<const TEmitentCodeRec*>(&record))
        kind = TNrCardRecordKind::EmitentCode;
    else if (dynamic_cast<const TClientCardVolatileDataRec*>(&record))
        kind = TNrCardRecordKind::VolatileData;
    else if (dynamic_cast<const TClientCardVolatileDataExRec*>(&record))
        kind = TNrCardRecordKind::VolatileDataEx;
    else if (dynamic_cast<const TPurseHeaderRec*>(&record))
        kind = TNrCardRecordKind::PurseHeader;
    else if (dynamic_cast<const TPurseDataRec*>(&record))
        kind = TNrCardRecordKind::PurseData;
    else if (dynamic_cast<const TBonusHeaderRec*>(&record))
        kind = TNrCardRecordKind::BonusHeader;
    else if (dynamic_cast<const TBonusDataRec*>(&record))
        kind = TNrCardRecordKind::BonusData;
    else
        return false;
    return true;
}

TVimoNrCardConnection::TVimoNrCardConnection(TMfVimoConnection& connection)
    : TVimoSubConnection(connection), mf_(connection)
{
}

TVimoMfCardConnection& TVimoNrCardConnection::Card() { return *mf_.MfCardConnection; }

std::string TVimoNrCardConnection::ReadCardFile(std::uint32_t uid, std::uint8_t keyNumber, std::uint32_t fileDescriptor)
{
    Params.Clear();
    SelectUid(Params, uid);
    const TNrCardRecordPlace place{terminals::FileDescriptorSectorNumber(fileDescriptor),
                                   terminals::FileDescriptorFirstBlockNumber(fileDescriptor),
                                   terminals::FileDescriptorBlockCount(fileDescriptor), false};
    MarkForReading(Params, place, keyNumber);
    Card().ReadCard(Params);
    return BlocksOf(Params, place);
}

std::unique_ptr<terminals::TCommonCardHeaderRec> TVimoNrCardConnection::OpenCard()
{
    const std::string file = ReadCardFile(0, kHeaderKeySlot, terminals::kCardHeaderFile);
    if (file.compare(0, 4, terminals::kNrCardSignature, 4) != 0)
        terminals::ECardError::Signal(terminals::kCardErrNotFormatted);
    rtl::TMemoryStream stream(std::string_view(file).substr(4));
    return terminals::TCommonCardHeaderRec::Load(stream);
}

void TVimoNrCardConnection::LoadCardRecord(terminals::TCardRecord& record, bool fromMirror, std::int32_t purseIndex,
                                           std::uint8_t keyNumber, std::uint32_t uid)
{
    const TNrCardRecordPlace place = PlaceOf(record, fromMirror, purseIndex);
    Params.Clear();
    SelectUid(Params, uid);
    MarkForReading(Params, place, keyNumber);
    Card().ReadCard(Params);
    rtl::TMemoryStream stream(BlocksOf(Params, place));
    record.LoadFrom(stream, 0);
}

void TVimoNrCardConnection::LoadMirroredRecord(terminals::TCardRecord& record, std::int32_t purseIndex,
                                               std::uint8_t keyNumber, std::uint32_t uid)
{
    try {
        LoadCardRecord(record, false, purseIndex, keyNumber, uid);
    } catch (const terminals::ECardError& e) {
        if (!e.IsDataCorruptionError() || !PlaceOf(record, false, purseIndex).mirrored) throw;
        LoadCardRecord(record, true, purseIndex, keyNumber, uid);
    }
}

void TVimoNrCardConnection::ReadRecords(const std::vector<TNrCardRecordToRead>& records, std::uint8_t keyNumber,
                                        std::uint32_t uid)
{
    Params.Clear();
    SelectUid(Params, uid);
    for (const auto& r : records) MarkForReading(Params, PlaceOf(*r.record, r.mirror, r.purseIndex), keyNumber);
    Card().ReadCard(Params);
}

void TVimoNrCardConnection::LoadFromRead(terminals::TCardRecord& record, std::int32_t purseIndex, bool mirror)
{
    rtl::TMemoryStream stream(BlocksOf(Params, PlaceOf(record, mirror, purseIndex)));
    record.LoadFrom(stream, 0);
}

void TVimoNrCardConnection::LoadFromReadOrMirror(terminals::TCardRecord& record, std::int32_t purseIndex,
                                                 std::uint8_t keyNumber, std::uint32_t uid)
{
    try {
        LoadFromRead(record, purseIndex, false);
    } catch (const terminals::ECardError& e) {
        if (!e.IsDataCorruptionError() || !PlaceOf(record, false, purseIndex).mirrored) throw;
        const TNrCardRecordPlace mirror = PlaceOf(record, true, purseIndex);
        // The mirror came with the read when it was asked for.
        TVimoReadWriteBlockParams* first = Params.FindBlock(mirror.sector, mirror.firstBlock);
        if (first && first->Mode == kBlockDone)
            LoadFromRead(record, purseIndex, true);
        else
            LoadCardRecord(record, true, purseIndex, keyNumber, uid);
    }
}

void TVimoNrCardConnection::WriteCardRecords(const std::vector<TNrCardRecordToWrite>& records, std::uint8_t keyNumber,
                                             std::uint32_t uid)
{
    if (records.empty()) return;
    struct Copy {
        TNrCardRecordPlace place;
        std::string image;
    };
    std::vector<Copy> primaries;
    std::vector<Copy> mirrors;
    for (const auto& r : records) {
        const TNrCardRecordPlace place = PlaceOf(*r.record, false, r.purseIndex);
        const std::string image = BlockImage(*r.record, place);
        primaries.push_back({place, image});
        if (place.mirrored) mirrors.push_back({PlaceOf(*r.record, true, r.purseIndex), image});
    }
    auto write = [&](const std::vector<Copy>& copies) {
        Params.Clear();
        SelectUid(Params, uid);
        for (const auto& c : copies) MarkForWriting(Params, c.place, c.image, keyNumber);
        Card().WriteCard(Params);
    };
    write(primaries);
    if (mirrors.empty()) return;
    // The primaries must be good before their mirrors are touched.
    Params.Clear();
    SelectUid(Params, uid);
    for (const auto& c : primaries) MarkForReading(Params, c.place, keyNumber);
    Card().ReadCard(Params);
    for (const auto& c : primaries)
        if (BlocksOf(Params, c.place) != c.image)
            terminals::ECardError::Signal(terminals::kCardErrWrite, "запись не подтверждена чтением");
    write(mirrors);
}

void TVimoNrCardInterfaceImpl::RegisterAccessCard() { terminals::ECardError::Signal(terminals::kCardErrNotSupported); }

void TVimoNrCardInterfaceImpl::UnregisterAccessCard()
{
    terminals::ECardError::Signal(terminals::kCardErrNotSupported);
}

std::unique_ptr<terminals::TClientCard> TVimoNrCardInterfaceImpl::LoadClientCard()
{
    terminals::ECardError::Signal(terminals::kCardErrNotSupported);
}

void TVimoNrCardInterfaceImpl::CloseCardSession() { terminals::ECardError::Signal(terminals::kCardErrNotSupported); }

void TVimoNrCardInterfaceImpl::UpdateClientCard(terminals::TClientCard&)
{
    terminals::ECardError::Signal(terminals::kCardErrNotSupported);
}

std::unique_ptr<terminals::TClientCard> TVimoNrCardInterfaceImpl::NewClientCard()
{
    terminals::ECardError::Signal(terminals::kCardErrNotSupported);
}

bool TVimoNrCardInterfaceImpl::PresentNrAC() { terminals::ECardError::Signal(terminals::kCardErrNotSupported); }

TVimoClientCardImpl::TVimoClientCardImpl(terminals::TNrCardInterface* intf,
                                         std::unique_ptr<terminals::TCommonCardHeaderRec> header, std::uint32_t uid)
    : TClientCard(intf, std::move(header)), uid_(uid)
{
}

std::string TVimoClientCardImpl::GetCardID() const { return rtl::Format("%.8X", {uid_}); }

std::unique_ptr<terminals::TSecurityCodesRec> TVimoNrCardConnection::LoadOperatorCard(
    std::uint32_t uid, const terminals::TCommonCardHeaderRec* header, std::uint64_t key)
{
    std::unique_ptr<terminals::TCommonCardHeaderRec> opened;
    if (!header) {
        opened = OpenCard();
        header = opened.get();
    }
    if (header->GetCardType() != terminals::kCardOperatorAccess)
        terminals::ECardError::Signal(terminals::kCardErrWrongType);
    Card().StoreCardKey(kOperatorKeySlot, 1, key);
    connection_.ReadState();
    auto codes = std::make_unique<terminals::TSecurityCodesRec>();
    LoadCardRecord(*codes, false, 0, kOperatorKeySlot, uid);
    return codes;
}

std::unique_ptr<TVimoClientCardImpl> TVimoNrCardConnection::LoadClientCard(
    std::uint32_t uid, std::unique_ptr<terminals::TCommonCardHeaderRec> header)
{
    const unsigned address = connection_.Address;
    if (connection_.Log) connection_.Log(2, "VMO", rtl::Format("%.2X: Чтение карты...", {address}));
    if (uid == 0) uid = Card().ReadCardUID();
    if (!header) header = OpenCard();
    if (!terminals::IsClientCardType(header->GetCardType()))
        terminals::ECardError::Signal(terminals::kCardErrWrongType);
    auto card = std::make_unique<TVimoClientCardImpl>(&Interface, std::move(header), uid);
    // Every read through the terminal costs the waiting client its
    // exchanges: the headers and the volatile data come in one read, each
    // purse in one read of its header, data and mirror, the mirror standing
    // in for damaged data without another read.
    ReadRecords(
        {{&card->ClientHeader(), 0, false}, {&card->VolatileData(), 0, false}, {&card->VolatileDataEx(), 0, false}},
        kClientKeySlot, uid);
    LoadFromRead(card->ClientHeader(), 0, false);
    LoadFromReadOrMirror(card->VolatileData(), 0, kClientKeySlot, uid);
    LoadFromReadOrMirror(card->VolatileDataEx(), 0, kClientKeySlot, uid);
    const std::int32_t purses = card->ClientHeader().GetPurseCount();
    if (purses > terminals::kNrCardMaxPurses) terminals::ECardError::Signal(terminals::kCardErrWrongType);
    for (std::int32_t i = 0; i < purses; ++i) {
        auto purse = std::make_unique<terminals::TCardPurse>(&Interface, 255);
        ReadRecords({{&purse->HeaderRec(), i, false}, {&purse->DataRec(), i, false}, {&purse->DataRec(), i, true}},
                    kClientKeySlot, uid);
        LoadFromRead(purse->HeaderRec(), i, false);
        LoadFromReadOrMirror(purse->DataRec(), i, kClientKeySlot, uid);
        purse->SetIndex(i);
        purse->CommitModifications();
        card->AddPurse(std::move(purse));
    }
    if (card->GetHasBonusPurse()) {
        terminals::TBonusPurse& bonus = card->BonusPurse();
        ReadRecords(
            {{&bonus.HeaderRec(), 0, false}, {&bonus.BonusDataRec(), 0, false}, {&bonus.BonusDataRec(), 0, true}},
            kClientKeySlot, uid);
        LoadFromRead(bonus.HeaderRec(), 0, false);
        LoadFromReadOrMirror(bonus.BonusDataRec(), 0, kClientKeySlot, uid);
    }
    card->CommitModifications();
    card->PostLoad();
    if (Interface.PostLoadHook) Interface.PostLoadHook(*card);
    if (connection_.Log)
        connection_.Log(2, "VMO",
                        rtl::Format("%.2X: Чтение карты завершено %s %.4d-%.6d",
                                    {address, card->GetCardID(), static_cast<long long>(card->GetEmitentCode()),
                                     static_cast<long long>(card->GetAccountNumber())}));
    return card;
}

void TVimoNrCardConnection::StoreClientCard(TVimoClientCardImpl& card)
{
    std::vector<TNrCardRecordToWrite> records;
    if (card.VolatileData().Modified()) records.push_back({&card.VolatileData(), 0});
    if (card.VolatileDataEx().Modified()) records.push_back({&card.VolatileDataEx(), 0});
    for (std::int32_t i = 0; i < card.PurseCount(); ++i) {
        terminals::TCardPurse* purse = card.GetPurseAtIndex(i);
        if (purse && purse->DataRec().Modified()) records.push_back({&purse->DataRec(), purse->Index()});
    }
    if (card.GetHasBonusPurse() && card.BonusPurse().BonusDataModified())
        records.push_back({&card.BonusPurse().BonusDataRec(), 0});
    WriteCardRecords(records, kClientKeySlot, card.Uid());
}

void TVimoNrCardConnection::UpdateClientCard(TVimoClientCardImpl& card)
{
    const int address = connection_.Address;
    if (connection_.Log) connection_.Log(2, "VMO", rtl::Format("%.2d: Запись на карту...", {address}));
    card.PreUpdate();
    card.NoteUpdate();
    StoreClientCard(card);
    card.CommitModifications();
    if (connection_.Log) connection_.Log(2, "VMO", rtl::Format("%.2d: Запись на карту завершена", {address}));
}

}  // namespace vimo
