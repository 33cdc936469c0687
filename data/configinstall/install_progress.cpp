/*
 * Keeps the highest percentage and a dot count between calls, and compares the rebuilt text with
 * the last one to decide whether the window needs repainting.
 */
#include "data/configinstall/install_progress.h"

namespace data {

bool TConfigInstallProgress::Report(int percent, std::uint64_t nowMs)
{
    bool changed = false;
    if (percent > maxPercent_) {
        maxPercent_ = percent;
        changed = true;
    }
    // The first call adds a dot whatever its clock value: calls at 0, 400 and 1000 ms give one,
    // one and two dots.
    if (!ticked_ || nowMs - lastTick_ >= 1000) {
        if (dots_ == "...") dots_.clear();
        dots_ += '.';
        lastTick_ = nowMs;
        ticked_ = true;
    }
    const std::string text = "Выполнено: " + std::to_string(maxPercent_ < 0 ? 0 : maxPercent_) + "%" + dots_;
    if (text != text_) {
        text_ = text;
        changed = true;
    }
    return changed;
}

}  // namespace data
