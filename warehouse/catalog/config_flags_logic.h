// The page "Флаги" of the warehouse settings window without its tree
// widget: the warehouse option table as one node per entry, in table
// order, each ticked, not ticked or disabled, with the dependencies between
// the options and the search by caption. The option table and the option
// words belong to the exchange room (skladar_options.h); this unit only
// edits a copy of the words the window hands it and hands back the words
// its "OK" stores.
//
// Before changing this, know:
//  1. A disabled node stores its option cleared: an option whose
//     dependencies are not all ticked cannot be on.
//  2. Re-enabling a node shows the option as it was loaded, not as the user
//     last left it, so unticking a parent and ticking it again restores the
//     stored state of its dependants.
//  3. The last value found by the search lives for the program's life;
//     the window resets it when it is created (ResetFlagSearch).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "warehouse/exchange/skladar_options.h"

namespace warehouse {

// The state images of the tree.
enum class TFlagState : int { Disabled = 1, Unchecked = 2, Checked = 3 };

struct TFlagNode {
    TSkladarOptionDescr descr;
    TFlagState state = TFlagState::Unchecked;
};

inline constexpr const char* kFlagNotFound = "Флаг не найден";

class TConfigFlagsLogic {
public:
    // LoadFlagsFromDB over the loaded words, then the restrictions of the
    // window's opening: with other trade objects in the database 0x2 is
    // disabled and cleared in the words, then every flag whose
    // dependencies are not ticked is disabled.
    void Load(const TSkladarOptChunks& loaded, bool otherTradeObjects);

    const std::vector<TFlagNode>& Nodes() const { return nodes_; }
    // GetFlagNodeByCode: the node's index, none for an unknown value.
    std::optional<std::size_t> GetFlagNodeByCode(std::uint32_t value) const;
    bool GetFlagNodeChecked(std::uint32_t value) const;
    TFlagState StateOf(std::uint32_t value) const;
    // True when every entry inside the flag's dependency mask is ticked.
    bool FlagCanChange(std::uint32_t value) const;

    // A click on a node's state image; false when the node cannot toggle.
    bool Toggle(std::uint32_t value);

    // The dependent controls: the group "Ценообразование:" and the retail
    // VAT rate.
    bool PricingGroupEnabled() const { return GetFlagNodeChecked(0x2000); }
    bool RetailVatEnabled() const { return GetFlagNodeChecked(0x800); }

    // "Найти": the index of the next node whose caption holds the text
    // (any case) and whose value is above the last found; none (and the
    // search starts over) when there is none or the text is empty.
    std::optional<std::size_t> Search(const std::string& text);

    // SaveFlagsToDB: the words as the tree holds them (only ticked nodes
    // set).
    TSkladarOptChunks Save() const;
    // The words as loaded (0x2 already cleared by the restriction).
    const TSkladarOptChunks& Loaded() const { return loaded_; }

private:
    void SetVisualFlagDependences(std::uint32_t changed);

    std::vector<TFlagNode> nodes_;
    TSkladarOptChunks loaded_{};
};

// Forgets the value the search found last.
void ResetFlagSearch();

}  // namespace warehouse
