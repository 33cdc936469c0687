/*
 * Splits a hint's text into lines, adds up their measures and decides at each timer tick whether
 * the hint goes.
 */
#include "warehouse/shell/hint_layout.h"

#include <algorithm>

namespace warehouse {

std::vector<std::string> SplitTextLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

THintLayout HintLayout(const std::vector<int>& lineWidths, const std::vector<int>& lineHeights)
{
    THintLayout layout;
    for (int w : lineWidths)
        layout.label.width = std::max(layout.label.width, w);
    for (int h : lineHeights)
        layout.label.height += h;
    // Widths 40 and 60 with heights 13 and 13 give a 60 x 26 label in a 68 x 34 window.
    layout.window = {layout.label.width + kHintFrame, layout.label.height + kHintFrame};
    return layout;
}

bool THintLifetime::Tick()
{
    // After one show, the first tick resets the count to 0 and the second ends the hint.
    if (shows_ <= 0)
        return true;
    shows_ = 0;
    return false;
}

}  // namespace warehouse
