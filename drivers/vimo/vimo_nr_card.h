// The system's card records on a MIFARE card read and written through the
// Vimo terminal: the card header file ("NRC1" and the common header),
// records by the shared layout of devices/terminals/mifare/card_layout.h,
// primary copies with their mirrors.
//
// What a reader must know before changing this:
//  1. Mirrored records are written in two rounds: every primary copy
//     first, then those blocks are read back and compared, and only then
//     every mirror copy. A card pulled at any moment keeps one good copy of
//     each record: the old pair, or a verified new primary beside the old
//     mirror, or both new. (Writing both copies in one request lets the
//     terminal order the blocks as it likes, and nothing proves the
//     primary good before its mirror is overwritten.)
//  2. Loading falls back to the mirror copy only on a data-corruption card
//     error (codes 5 and 6); any other failure passes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/terminals/mifare/card_layout.h"
#include "devices/terminals/shared/card_interface.h"
#include "devices/terminals/shared/card_records.h"
#include "devices/terminals/shared/client_card.h"
#include "drivers/vimo/vimo_mifare.h"

namespace vimo {

// Key slots of the terminal used for the cards.
constexpr std::uint8_t kOperatorKeySlot = 0;
constexpr std::uint8_t kHeaderKeySlot = 1;
constexpr std::uint8_t kClientKeySlot = 2;

// The place of a record of this class; false for a class the layout does
// not hold.
bool NrCardRecordKindOf(const terminals::TCardRecord& record, terminals::TNrCardRecordKind& kind);

struct TNrCardRecordToRead {
    terminals::TCardRecord* record = nullptr;
    std::int32_t purseIndex = 0;
    bool mirror = false;
};

struct TNrCardRecordToWrite {
    const terminals::TCardRecord* record = nullptr;
    std::int32_t purseIndex = 0;
};

// The card model's interface for cards read through the terminal: the
// terminal driver, not the card model, decides when cards are read and
// written, so every operation of the model's own is refused (card error
// 23) and every question answered no.
class TVimoNrCardInterfaceImpl : public terminals::TNrCardInterface {
public:
    using TPostLoadHook = std::function<void(terminals::TClientCard& card)>;

    std::string GetCipherKey() override { return "0"; }
    void InitializeInterface() override {}
    void FinalizeInterface() override {}
    std::string GetInterfaceInfo() override { return {}; }
    void RegisterAccessCard() override;
    void UnregisterAccessCard() override;
    std::int16_t AccessCardType() override { return 0; }
    std::string AccessCardGUID() override { return {}; }
    std::unique_ptr<terminals::TClientCard> LoadClientCard() override;
    bool SessionActive() override { return false; }
    void CloseCardSession() override;
    bool CanUpdateClientCard(const terminals::TClientCard&) override { return false; }
    bool CanLoadClientCards() override { return false; }
    bool CanFormatClientCards() override { return false; }
    void UpdateClientCard(terminals::TClientCard& card) override;
    std::unique_ptr<terminals::TClientCard> NewClientCard() override;
    bool PresentNrAC() override;

    TPostLoadHook PostLoadHook;
};

// A client card read through the terminal; its card ID is the UID.
class TVimoClientCardImpl : public terminals::TClientCard {
public:
    TVimoClientCardImpl(terminals::TNrCardInterface* intf, std::unique_ptr<terminals::TCommonCardHeaderRec> header,
                        std::uint32_t uid);
    std::string GetCardID() const override;
    std::uint32_t Uid() const { return uid_; }

private:
    std::uint32_t uid_;
};

class TVimoNrCardConnection : public TVimoSubConnection {
public:
    explicit TVimoNrCardConnection(TMfVimoConnection& connection);

    TVimoMfCardConnection& Card();
    // The blocks of the file in order; UID 0 reads any card.
    std::string ReadCardFile(std::uint32_t uid, std::uint8_t keyNumber, std::uint32_t fileDescriptor);
    // Card error 4 when the header file does not start with "NRC1".
    std::unique_ptr<terminals::TCommonCardHeaderRec> OpenCard();
    void LoadCardRecord(terminals::TCardRecord& record, bool fromMirror, std::int32_t purseIndex,
                        std::uint8_t keyNumber, std::uint32_t uid);
    // The primary copy, the mirror when the primary is damaged.
    void LoadMirroredRecord(terminals::TCardRecord& record, std::int32_t purseIndex, std::uint8_t keyNumber,
                            std::uint32_t uid);
    // One read of the records' blocks into Params; LoadFromRead loads a
    // record from it, LoadFromReadOrMirror falls back to the mirror copy
    // (from the same read when it was in it) on damaged data.
    void ReadRecords(const std::vector<TNrCardRecordToRead>& records, std::uint8_t keyNumber, std::uint32_t uid);
    void LoadFromRead(terminals::TCardRecord& record, std::int32_t purseIndex, bool mirror);
    void LoadFromReadOrMirror(terminals::TCardRecord& record, std::int32_t purseIndex, std::uint8_t keyNumber,
                              std::uint32_t uid);
    // Primary copies, read back, then mirrors (see the top of the file);
    // card error 7 when a primary copy reads back different.
    void WriteCardRecords(const std::vector<TNrCardRecordToWrite>& records, std::uint8_t keyNumber, std::uint32_t uid);

    // The operator access card's security codes; card error 3 for another
    // kind of card. A header opened here is freed here.
    std::unique_ptr<terminals::TSecurityCodesRec> LoadOperatorCard(std::uint32_t uid,
                                                                   const terminals::TCommonCardHeaderRec* header,
                                                                   std::uint64_t key);
    // UID 0: the card in the field. Card error 3 for a card that is not a
    // client card, or one claiming more purses than the card holds.
    std::unique_ptr<TVimoClientCardImpl> LoadClientCard(std::uint32_t uid,
                                                        std::unique_ptr<terminals::TCommonCardHeaderRec> header);
    // Every modified volatile, purse data and bonus data record; headers
    // are never written.
    void StoreClientCard(TVimoClientCardImpl& card);
    void UpdateClientCard(TVimoClientCardImpl& card);

    TVimoReadWriteCardParams Params;
    TVimoNrCardInterfaceImpl Interface;

private:
    TMfVimoConnection& mf_;
};

}  // namespace vimo
