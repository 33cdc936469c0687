// The hint window's rules (ui/hint_form.h): its size from the lines of its
// text, and the life of a self-closing hint.
//
// Size: the label is as wide as the widest line and as high as the lines
// together; the window is 8 pixels wider and higher than the label (a
// 4-pixel border round it).
//
// Life: every show counts; every tick of the 2000 ms timer (running only for
// a self-closing hint) ends the hint when nothing was shown since the tick
// before, else starts counting again. A self-closing hint thus goes between
// 2 and 4 seconds after its last show.
#pragma once

#include <string>
#include <vector>

namespace warehouse {

inline constexpr int kHintTimerMs = 2000;
inline constexpr int kHintFrame = 8;

// The text's lines as a label or memo shows them, split at CR LF, LF and CR
// (a final line break adds no empty line; an empty text is one empty line).
std::vector<std::string> SplitTextLines(const std::string& text);

struct THintSize {
    int width = 0;
    int height = 0;
    bool operator==(const THintSize&) const = default;
};

struct THintLayout {
    THintSize label;
    THintSize window;
    bool operator==(const THintLayout&) const = default;
};

// One width and one height per line.
THintLayout HintLayout(const std::vector<int>& lineWidths, const std::vector<int>& lineHeights);

class THintLifetime {
public:
    void Shown() { ++shows_; }
    // A timer tick: true when the hint is to go now.
    bool Tick();
    int Shows() const { return shows_; }

private:
    int shows_ = 0;
};

}  // namespace warehouse
