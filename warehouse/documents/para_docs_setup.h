// The start-up seam of the document storage: the running program tells the
// storage frame, once the store is known and before any window opens, its
// shop storage, store mode, own trade object, office event log and number
// form, in that order, and logs what it set.
#pragma once

#include <string>

#include "warehouse/shell/data_module.h"

namespace data {
class TShopStorage;
}

namespace warehouse {

// The frame's unit state from the data module's setup, on that storage.
void SetupParaDocs(const TParaDocsSetup& setup, data::TShopStorage* storage);
// The log line of a setup ("Хранилище документов: ..."), under the tag
// "ParaDocs".
std::string ParaDocsSetupText(const TParaDocsSetup& setup);
// Fills hooks.SetupParaDocs with SetupParaDocs on the data module's shop
// storage (skladarFB's main calls it before the data module starts).
void RegisterParaDocsSetup(TDataStartHooks& hooks);

}  // namespace warehouse
