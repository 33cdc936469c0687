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
#include "devices/terminals/shared/card_records.h"
#include "drivers/vimo/vimo_mifare.h"

namespace vimo {

// Key slots of the terminal used for the cards.
constexpr std::uint8_t kOperatorKeySlot = 0;
constexpr std::uint8_t kHeaderKeySlot = 1;
constexpr std::uint8_t kClientKeySlot = 2;

// The place of a record of this class; false for a class the layout does
// not hold.
bool NrCardRecordKindOf(const terminals::TCardRecord& record, terminals::TNrCardRecordKind& kind);

struct TNrCardRecordToWrite {
    const terminals::TCardRecord* record = nullptr;
    std::int32_t purseIndex = 0;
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
    // Primary copies, read back, then mirrors (see the top of the file);
    // card error 7 when a primary copy reads back different.
    void WriteCardRecords(const std::vector<TNrCardRecordToWrite>& records, std::uint8_t keyNumber,
                          std::uint32_t uid);

    TVimoReadWriteCardParams Params;

private:
    TMfVimoConnection& mf_;
};

}  // namespace vimo
