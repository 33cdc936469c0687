// What the automation window ("Технологическое оборудование") keeps
// without a display: where its views sit on their panels and its
// placement in the automation settings file, section "RuntimeForm". Every
// write opens the file, sets its keys and writes the file again, so a
// window that ends without closing has lost nothing; a file that cannot be
// written is logged and the window goes on.
#pragma once

#include <cstdint>
#include <string>

namespace devices {

inline constexpr const char* kPARuntimeCaption = "Технологическое оборудование";
inline constexpr const char* kPARuntimeSection = "RuntimeForm";
// How often the names of alerts that wait for the operator blink.
inline constexpr int kPABlinkMs = 600;

// The left edge of the index-th view on its panel (views left to right,
// ten pixels apart).
inline int PAViewLeft(int index, int viewWidth) { return index * (viewWidth + 10) + 10; }

struct TPARuntimePlacement {
    int left = 0, top = 0, width = 0, height = 0;
    bool minimized = false;
    bool showSecondLevel = false;
};

class TPARuntimeSettings {
public:
    // fileName: the automation settings file, resolved already.
    explicit TPARuntimeSettings(std::string fileName) : file_(std::move(fileName)) {}
    const std::string& FileName() const { return file_; }

    // The stored placement; each key missing or unreadable gives its
    // default: 0 for Left and Top, the current size, not minimized, the
    // second level hidden.
    TPARuntimePlacement Load(int currentWidth, int currentHeight) const;
    void WritePosition(int left, int top) const;
    void WriteSize(int width, int height) const;
    void WriteMinimized(bool minimized) const;
    void WriteShowSecondLevel(bool shown) const;

private:
    template <class Fill>
    void Write(const Fill& fill) const;
    std::string file_;
};

}  // namespace devices
