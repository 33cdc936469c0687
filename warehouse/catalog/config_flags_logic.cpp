/*
 * Turns the stored option words into one node per entry of the option table, lets the nodes be
 * changed, and folds them back into words. Load fills nodes_ and keeps the words in loaded_; until
 * it has run, nodes_ is empty and each lookup fails. Toggle flips one node, then
 * SetVisualFlagDependences carries the change down to its dependants, re-reading loaded_ for those
 * that become available again.
 */
#include "warehouse/catalog/config_flags_logic.h"

#include "platform/rtl/text.h"

namespace warehouse {
namespace {

// The search's memory outlives the window, as the page has always done:
// a second "Найти" in the next window goes on from there.
std::optional<std::uint32_t> g_lastFoundFlag;

constexpr std::uint32_t kAllUsersEditDicts = 0x2;

}  // namespace

void ResetFlagSearch() { g_lastFoundFlag.reset(); }

void TConfigFlagsLogic::Load(const TSkladarOptChunks& loaded, bool otherTradeObjects)
{
    loaded_ = loaded;
    // Cleared in loaded_ itself and not just in the node, since SetVisualFlagDependences reads
    // loaded_ when it enables a node and would bring the tick back.
    if (otherTradeObjects)
        ClearSkladarOptBit(kAllUsersEditDicts, loaded_);
    nodes_.clear();
    for (const TSkladarOptionDescr& d : SkladarOptionDescriptions())
        nodes_.push_back({d, IsSkladarOptBit(d.value, loaded_) ? TFlagState::Checked : TFlagState::Unchecked});
    if (otherTradeObjects) {
        if (auto i = GetFlagNodeByCode(kAllUsersEditDicts))
            nodes_[*i].state = TFlagState::Disabled;
    }
    // Table order matters: a dependency disabled here disables its
    // dependants below it, since FlagCanChange reads the states set so far.
    for (TFlagNode& n : nodes_)
        if (n.state != TFlagState::Disabled && !FlagCanChange(n.descr.value))
            n.state = TFlagState::Disabled;
}

std::optional<std::size_t> TConfigFlagsLogic::GetFlagNodeByCode(std::uint32_t value) const
{
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].descr.value == value)
            return i;
    return std::nullopt;
}

bool TConfigFlagsLogic::GetFlagNodeChecked(std::uint32_t value) const
{
    return StateOf(value) == TFlagState::Checked;
}

// An unknown value reads as Disabled, so GetFlagNodeChecked answers false for it.
TFlagState TConfigFlagsLogic::StateOf(std::uint32_t value) const
{
    const auto i = GetFlagNodeByCode(value);
    return i ? nodes_[*i].state : TFlagState::Disabled;
}

bool TConfigFlagsLogic::FlagCanChange(std::uint32_t value) const
{
    const auto i = GetFlagNodeByCode(value);
    if (!i)
        return false;
    const std::uint32_t mask = nodes_[*i].descr.dependsOn;
    if (mask == 0)
        return true;
    // An entry counts when all its bits lie inside the mask. With a mask of 0x280 the entries 0x80
    // and 0x200 must both be ticked, while 0x2000 is ignored. A disabled entry counts as not
    // ticked, which is how a block passes down a chain.
    for (const TFlagNode& n : nodes_)
        if ((n.descr.value & mask) == n.descr.value && n.state != TFlagState::Checked)
            return false;
    return true;
}

bool TConfigFlagsLogic::Toggle(std::uint32_t value)
{
    const auto i = GetFlagNodeByCode(value);
    if (!i || nodes_[*i].state == TFlagState::Disabled)
        return false;
    // These pairs are tested by value, whatever dependsOn holds for them in the table.
    if (value == 0x200 && !GetFlagNodeChecked(0x80))
        return false;
    if ((value == 0x8000000 || value == 0x10000001) && !GetFlagNodeChecked(0x4000000))
        return false;
    // The new state must be in place before the dependants are worked out, because FlagCanChange
    // reads it.
    nodes_[*i].state = nodes_[*i].state == TFlagState::Checked ? TFlagState::Unchecked : TFlagState::Checked;
    SetVisualFlagDependences(value);
    return true;
}

void TConfigFlagsLogic::SetVisualFlagDependences(std::uint32_t changed)
{
    // The mask of an entry holds chunk bits too, so an option of the second
    // word only matches masks that name that word.
    for (TFlagNode& n : nodes_) {
        const std::uint32_t d = n.descr.dependsOn;
        // Skips entries whose mask lacks any bit of the changed value. The recursion below relies
        // on masks that form no cycle.
        if (d == 0 || (d & changed) != changed)
            continue;
        if (FlagCanChange(n.descr.value)) {
            n.state = IsSkladarOptBit(n.descr.value, loaded_) ? TFlagState::Checked : TFlagState::Unchecked;
            // A dependant of a dependant (0x10000001 on 0x8000000) follows.
            SetVisualFlagDependences(n.descr.value);
        } else if (n.state != TFlagState::Disabled) {
            n.state = TFlagState::Disabled;
            SetVisualFlagDependences(n.descr.value);
        }
    }
}

std::optional<std::size_t> TConfigFlagsLogic::Search(const std::string& text)
{
    if (!text.empty()) {
        const std::string wanted = rtl::text::Upper(text);
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            const TSkladarOptionDescr& d = nodes_[i].descr;
            if (g_lastFoundFlag && d.value <= *g_lastFoundFlag)
                continue;
            if (rtl::text::Upper(d.caption).find(wanted) != std::string::npos) {
                g_lastFoundFlag = d.value;
                return i;
            }
        }
    }
    // Starting over takes a second call: the search that runs past the last hit returns none, and
    // the next one begins at the first node.
    g_lastFoundFlag.reset();
    return std::nullopt;
}

TSkladarOptChunks TConfigFlagsLogic::Save() const
{
    // Starting from loaded_ keeps bits that no table entry describes.
    TSkladarOptChunks words = loaded_;
    for (const TFlagNode& n : nodes_) {
        if (n.state == TFlagState::Checked)
            SetSkladarOptBit(n.descr.value, words);
        else
            ClearSkladarOptBit(n.descr.value, words);
    }
    return words;
}

}  // namespace warehouse
