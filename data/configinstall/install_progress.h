// What the wait window of an installation shows: "Выполнено: N%" with the
// highest percentage reported so far, and running dots ("", ".", "..",
// "...", then "." again) that advance one step a second while progress
// comes in, so the window shows life even when the percentage stands.
#pragma once

#include <cstdint>
#include <string>

namespace data {

// The wait window's message while a package installs.
inline constexpr const char* kConfigInstallMessage =
    "Подождите, пожалуйста. Происходит обновление конфигурации.\r\nНЕ ВЫКЛЮЧАЙТЕ КОМПЬЮТЕР!";

class TConfigInstallProgress {
public:
    // Takes a reported percentage at nowMs (a steady millisecond count);
    // true when the bar or the text changed and the window should repaint.
    bool Report(int percent, std::uint64_t nowMs);
    // -1 before the first report.
    int MaxPercent() const { return maxPercent_; }
    const std::string& Text() const { return text_; }

private:
    int maxPercent_ = -1;
    std::uint64_t lastTick_ = 0;
    bool ticked_ = false;
    std::string dots_;
    std::string text_;
};

}  // namespace data
