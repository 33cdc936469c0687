// The slice builder's documents on the goods documents' storage classes:
// each kind is loaded by its own class into the flat record, and a
// corrected record is written back over the stored document line by line,
// so that whatever the flat record does not carry (reasons, providers,
// components, expiry dates) stays as it was stored.
//
// Before changing anything, know that:
//   1. It works on the storage frame's unit state (shop storage, office
//      event log, numbering) that start-up set; it holds nothing itself
//      but the document its last load read, until its next call: a save of
//      that same document writes over it instead of reading it again.
//   2. Deleting a posted document and making a new posted one happen under
//      the frame's privilege and without a ware operation: the stock the
//      documents leave behind is what the slice builder rewrites itself,
//      and a second posting would move it twice.
//   3. A saved record must have the lines the stored document has, in the
//      same order; anything else is refused before anything is written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "warehouse/stock/replay_documents.h"

namespace warehouse::stock {

inline constexpr char kReplayKindUnknown[] = "Вид документа %d не обрабатывается при перепроведении";
inline constexpr char kReplayLinesDiffer[] =
    "Документ с кодом %d изменился во время перепроведения: число позиций %d вместо %d";

class TParaReplayDocuments final : public IReplayDocuments {
public:
    TParaReplayDocuments();
    ~TParaReplayDocuments() override;
    TParaReplayDocuments(const TParaReplayDocuments&) = delete;
    TParaReplayDocuments& operator=(const TParaReplayDocuments&) = delete;

    TReplayDoc Load(std::uint8_t kind, std::int32_t code) override;
    void Save(const TReplayDoc& doc) override;
    void SendToOffice(const TReplayDoc& doc, TOfficeSend how) override;
    void Delete(const TReplayDoc& doc) override;
    std::optional<std::int32_t> FindRevaluationBySourceDocId(const std::string& docId) override;
    // Stock counts and revaluations only: the two kinds a build makes.
    std::int32_t CreateAndActivate(TReplayDoc& doc, bool sendToOffice) override;
    int MaxRevaluationNoLength() override;
    void EnableHacks() override;
    void DisableHacks() override;

private:
    // The stored document the last Load read, for a Save of that document
    // that follows it with nothing else between: it is not read again.
    struct TLoaded;
    std::unique_ptr<TLoaded> loaded_;
};

}  // namespace warehouse::stock
