// The warehouse program's yes/no options: bits of the two words Flags and
// Flags2 of the trade configuration row, loaded once at start into one
// process-wide set and tested through one predicate per option. The id
// form and the chunk arithmetic are the station's program options'
// (core/base/runtime/program_options.h) over two chunks instead of eight;
// the settings window shows the option table below and writes back only
// the words that changed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/runtime/option_chunks.h"

namespace data {
class TShopStorageAdapter;
}

namespace warehouse {

inline constexpr int kSkladarOptChunkCount = 2;
using TSkladarOptChunks = std::array<std::uint32_t, kSkladarOptChunkCount>;

// Chunk index 2 or more raises "Invalid skladar options chunk".
int ChunkIndexForSkladarOpt(std::uint32_t value);
bool IsSkladarOptBit(std::uint32_t value, const TSkladarOptChunks& chunks);
void SetSkladarOptBit(std::uint32_t value, TSkladarOptChunks& chunks);
void ClearSkladarOptBit(std::uint32_t value, TSkladarOptChunks& chunks);

// The process-wide set (start-up and the settings window write it on the
// main thread).
bool IsSkladarOpt(std::uint32_t value);
void SetSkladarOpt(std::uint32_t value, bool on);
inline void EnableSkladarOpt(std::uint32_t value) { SetSkladarOpt(value, true); }
inline void DisableSkladarOpt(std::uint32_t value) { SetSkladarOpt(value, false); }
TSkladarOptChunks SkladarOptions();
TSkladarOptChunks SavedSkladarOptions();
void ResetSkladarOptions(const TSkladarOptChunks& chunks = {});

// "SELECT * FROM TradeConfig": chunk 0 from Flags, chunk 1 from Flags2,
// each only when the field is there and not NULL.
void LoadSkladarOptions(data::TShopStorageAdapter& db);
// The same from a record already read.
void LoadSkladarOptions(const core::IntFieldReader& record);
// Chunk 0 into the field of that name, chunk 1 into the name + "2", each
// only when the field exists and holds another value.
void SaveSkladarOptionsToDataSet(core::IntFieldWriter& record, std::string_view fieldName);
// Writes the changed words back to the TradeConfig row; the number of
// words written.
int SaveSkladarOptions(data::TShopStorageAdapter& db);

struct TSkladarOptionDescr {
    std::uint32_t value;
    std::string_view caption;
    std::string_view explanation;
    std::uint32_t dependsOn;  // 0: none
};
std::span<const TSkladarOptionDescr> SkladarOptionDescriptions();
// The row of this value (the last one), none when the table lacks it.
std::optional<TSkladarOptionDescr> GetDescrByOpt(std::uint32_t value);

// ---- the warehouse options ----
inline bool VatUsage() { return IsSkladarOpt(0x800); }
inline bool EnableWareWithDiffVATInOneDoc() { return IsSkladarOpt(0x10000002); }
inline bool AllowWareRetailPriceChange() { return IsSkladarOpt(0x1000); }
inline bool AllowExternalIncomePricing() { return IsSkladarOpt(0x2000); }
inline bool AllowInternalIncomePriceing() { return IsSkladarOpt(0x4000); }
inline bool DenyExternalIncome() { return IsSkladarOpt(0x8000); }
inline bool AutocreateRevalTemp() { return IsSkladarOpt(0x1); }
inline bool AllUsersCanEditDicts() { return IsSkladarOpt(0x2); }
inline bool RevalDuringInventory() { return IsSkladarOpt(0x4); }
inline bool CurRetailPriceInInternalIncome() { return IsSkladarOpt(0x8); }
inline bool MinDocJournalView() { return IsSkladarOpt(0x10); }
inline bool ProviderOrderByName() { return IsSkladarOpt(0x20); }
inline bool CashlessExpenditureEnabled() { return IsSkladarOpt(0x40); }
inline bool EditClientsListEnabled() { return IsSkladarOpt(0x100); }
inline bool ReservingWareEnabled() { return IsSkladarOpt(0x80); }
inline bool AllowNegativeReserving() { return IsSkladarOpt(0x200); }
inline bool AllowIncorrectWaresDuringInitDocs() { return IsSkladarOpt(0x400); }
inline bool AllowPwdChangeOnlyForAdmin() { return IsSkladarOpt(0x10000); }
inline bool AllowCashlessExpenditureByZeroPrice() { return IsSkladarOpt(0x20000); }
inline bool AutocreateRequestFileOnSave() { return IsSkladarOpt(0x40000); }
inline bool ConfigLabelsPrint() { return IsSkladarOpt(0x80000); }
inline bool CanEditManufacturersList() { return IsSkladarOpt(0x100000); }
inline bool ShowManufacturersInWareCat() { return IsSkladarOpt(0x200000); }
inline bool ShowAnalogsInWarePick() { return IsSkladarOpt(0x400000); }
inline bool ShowZeroWaresInWarePick() { return IsSkladarOpt(0x800000); }
inline bool AllowAlcoWares() { return IsSkladarOpt(0x1000000); }
inline bool ShowManufacturersInWarePick() { return IsSkladarOpt(0x2000000); }
inline bool EnableExtIdentifierUsage() { return IsSkladarOpt(0x4000000); }
inline bool UseExtIdentifierInWarePick() { return IsSkladarOpt(0x8000000); }
inline bool UseExactExtIdentifierInWarePick() { return IsSkladarOpt(0x10000001); }
inline bool DownloadInfoAboutNewWare() { return IsSkladarOpt(0x10000004); }
inline bool ControlExpirationDates() { return IsSkladarOpt(0x10000008); }
inline bool WarecomingOnlyOnProvidersRequest() { return IsSkladarOpt(0x10000010); }

// ---- the station's program options the warehouse program tests ----
// (the others it tests have their accessor in program_options.h)
inline bool CanSetWareEnabledOnWorkStation() { return core::IsOpt(0x60000002); }
inline bool DisableExternalWareIncomings() { return core::IsOpt(0x60000020); }
inline bool DisableEditingStoreDocsFromClosedRelays() { return core::IsOpt(0x60000040); }
// The warehouse program always has a ware store.
inline bool NoWareStore() { return false; }

}  // namespace warehouse
