// Caption wrapping, button animation and list pages (see touch_layout.h).
#include "platform/ui/touch_layout.h"

#include <algorithm>

namespace ui {

namespace {

// The text as whole characters (UTF-8 sequences kept together).
std::vector<std::string> Chars(std::string_view s)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = 1;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        // A sequence cut off at the end of the text takes only the bytes left, so the index never
        // passes the end.
        n = std::min(n, s.size() - i);
        out.emplace_back(s.substr(i, n));
        i += n;
    }
    return out;
}

// A count past the end is cut short; WrapText relies on this when it measures two characters
// ahead.
std::string Join(const std::vector<std::string>& chars, std::size_t from, std::size_t count)
{
    std::string s;
    for (std::size_t i = from; i < from + count && i < chars.size(); ++i) s += chars[i];
    return s;
}

std::string Trim(std::string s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Digits, Latin letters and the Cyrillic letters А..я (the 1251 bytes
// 192..255).
bool IsWordChar(const std::string& c)
{
    if (c.size() == 1) {
        const char ch = c[0];
        return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    }
    if (c.size() == 2) {
        const unsigned cp =
            ((static_cast<unsigned char>(c[0]) & 0x1F) << 6) | (static_cast<unsigned char>(c[1]) & 0x3F);
        // The range is in code points, so Ё and ё (0x401 and 0x451) fall outside it and do not
        // count as word characters.
        return cp >= 0x410 && cp <= 0x44F;
    }
    return false;
}

// Characters at 1-based positions; position 0 and past the end are none.
struct Line {
    const std::vector<std::string>& c;
    bool Word(std::size_t pos) const { return pos >= 1 && pos <= c.size() && IsWordChar(c[pos - 1]); }
    bool End(std::size_t pos) const { return pos < 1 || pos > c.size(); }
    const std::string& At(std::size_t pos) const { return c[pos - 1]; }
    bool BlankOrEnd(std::size_t pos) const { return End(pos) || At(pos) == " "; }
};

std::vector<std::string> SourceLines(const std::string& text, bool extraBreaks)
{
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            lines.emplace_back();
        } else if (extraBreaks && c == '\n' && i + 1 < text.size() && text[i + 1] == '\r') {
            ++i;
            lines.emplace_back();
        } else if (c == '\n' || c == '\r') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

}  // namespace

std::string FitCaption(const std::string& caption, int maxWidth, const TTextMeasure& measure)
{
    std::vector<std::string> c = Chars(caption);
    std::string s = caption;
    // Whole characters are dropped, never single bytes, and the rest is measured again each time.
    // A caption exactly maxWidth wide still fits.
    while (!c.empty() && measure(s) > maxWidth) {
        c.pop_back();
        s = Join(c, 0, c.size());
    }
    return c.empty() ? std::string() : s;
}

// Cuts each source line by width, character by character, and adds a hyphen where a word is split.
// At 10 pixels a character and a maxWidth of 60, "abcdefgh" becomes "abcd-" and "efgh", while
// "abcd efgh" becomes "abcd" and "efgh".
std::vector<std::string> WrapText(const std::string& text, int maxWidth, const TTextMeasure& measure, bool extraBreaks)
{
    std::vector<std::string> out;
    for (const std::string& source : SourceLines(text, extraBreaks)) {
        std::vector<std::string> r = Chars(source);
        while (true) {
            const std::string rest = Join(r, 0, r.size());
            // Blank source lines, and blanks left after a cut, give no output line.
            if (Trim(rest).empty()) break;
            if (measure(rest) < maxWidth) {
                out.push_back(rest);
                break;
            }
            const Line l{r};
            std::size_t j = 1;
            for (; j < r.size(); ++j) {
                if (measure(Join(r, 0, j)) >= maxWidth) break;
                // Stops early inside a word to leave room for the hyphen. In the example j = 4
                // stops here, since six characters already measure 60 and positions 3, 5 and 6 are
                // word characters.
                if (measure(Join(r, 0, j + 2)) >= maxWidth && l.Word(j - 1) && l.Word(j + 1) && l.Word(j + 2)) break;
            }
            auto plain = [&](std::size_t pos) {
                return l.BlankOrEnd(pos) || l.At(pos) == "," || l.At(pos) == "-" || l.At(pos) == ".";
            };
            // Next to a blank, comma, dash, full stop or the end no hyphen is wanted; the space
            // added instead is trimmed off again.
            const bool blank = (j >= 2 && !l.End(j - 1) && !l.End(j + 1) && l.At(j - 1) == " " && l.At(j + 1) == " ") ||
                               plain(j + 1) || plain(j);
            const std::string piece = Trim(Join(r, 0, j) + (blank ? " " : "-"));
            if (!piece.empty()) out.push_back(piece);
            // j is at least 1, so each pass shortens the rest and the loop ends even when a single
            // character is wider than maxWidth.
            r.erase(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
    return out;
}

std::vector<std::string> LimitLines(std::vector<std::string> lines, int maxLines, int maxWidth,
                                    const TTextMeasure& measure)
{
    if (maxLines < 0) maxLines = 0;
    if (static_cast<int>(lines.size()) <= maxLines) return lines;
    lines.resize(static_cast<std::size_t>(maxLines));
    // With a limit of 0 there is no last line to shorten, and back() below needs one.
    if (lines.empty()) return lines;
    std::vector<std::string> c = Chars(lines.back());
    // Two characters make way for the dots: "abcdef" becomes "abcd...". A shorter line leaves just
    // the dots, which stay even if they are too wide.
    c.resize(c.size() >= 2 ? c.size() - 2 : 0);
    std::string last = Join(c, 0, c.size()) + "...";
    // A last line that was already as wide as the face loses more.
    while (!c.empty() && measure(last) > maxWidth) {
        c.pop_back();
        last = Join(c, 0, c.size()) + "...";
    }
    lines.back() = last;
    return lines;
}

std::vector<int> WrappedLineTops(int faceTop, int faceHeight, int lineHeight, int lineCount, int controlHeight)
{
    std::vector<int> tops;
    if (lineHeight <= 0) return tops;
    // Only the lines that fit the face count for centring, but the loop goes on below it while the
    // control has room. With a face of 50 at 0, four lines of 20 and a control of 100, n is 2 and
    // the tops are 5, 25, 45 and 65. The result can be shorter than lineCount.
    const int n = std::min(lineCount, faceHeight / lineHeight);
    int y = faceTop + faceHeight / 2 - (lineHeight * n) / 2;
    for (int i = 0; i < lineCount && y < controlHeight - lineHeight; ++i, y += lineHeight) tops.push_back(y);
    return tops;
}

TFaceImage FaceImage(int imageIndex, bool hasImages, bool hasPicture)
{
    if (imageIndex >= 0 && hasImages) return TFaceImage::ListImage;
    return hasPicture ? TFaceImage::Picture : TFaceImage::None;
}

TButtonColours ButtonColours(bool enabled, const TButtonColours& normal, const TButtonColours& disabled)
{
    TButtonColours c = enabled ? normal : disabled;
    // Done after the state is chosen, so a disabled button without its own outline takes the
    // disabled face colour.
    if (c.outline == kNoColourValue) c.outline = c.face;
    return c;
}

bool TButtonAnimation::Press()
{
    // A press during a running animation is refused and does not restart it.
    if (running_) return false;
    step_ = -3;
    running_ = true;
    return true;
}

bool TButtonAnimation::Tick(bool enabled, bool visible)
{
    // After a press, seven ticks answer true, taking the step from -3 to 4, and the eighth stops.
    // A disabled or hidden button stops at its next tick.
    if (running_ && enabled && visible && step_ <= 3) {
        ++step_;
        return true;
    }
    running_ = false;
    return false;
}

// Grows and shrinks evenly: 2 at step -3, 8 at step 0, 2 at step 3 and 0 at step 4.
int TButtonAnimation::Inset() const { return running_ ? (4 - std::abs(step_)) * 2 : 0; }

// The minimum of 1 prevents a division by zero. Members are initialised in declaration order, so
// the cell sizes must be declared before columns_ and rows_. Only whole cells count: a width of
// 330 with cells of 100 gives 3 columns.
TMultiColLayout::TMultiColLayout(int clientWidth, int clientHeight, int cellWidth, int cellHeight)
    : cellWidth_(std::max(1, cellWidth)),
      cellHeight_(std::max(1, cellHeight)),
      columns_(std::max(0, clientWidth) / cellWidth_),
      rows_(std::max(0, clientHeight) / cellHeight_)
{
}

TMultiColLayout::Hit TMultiColLayout::AtPosition(int k, int topIndex, int itemCount) const
{
    Hit h;
    if (k < 0 || k >= PerPage()) return h;
    h.position = k;
    // Past the first page, cell 0 turns back, so item topIndex sits in cell 1. With 9 cells,
    // topIndex 8 and 30 items, cell 8 has index 15 and turns forward because more items follow.
    const int base = topIndex > 0 ? topIndex - 1 : 0;
    // Only real items: an index at the count would name no item.
    h.index = base + k < itemCount ? base + k : -1;
    h.previous = topIndex >= 1 && k == 0;
    h.next = k == PerPage() - 1 && h.index >= 0 && h.index < itemCount - 1;
    return h;
}

TMultiColLayout::Hit TMultiColLayout::AtPoint(int x, int y, int topIndex, int itemCount) const
{
    // Must come before the division, which truncates toward zero and would put a small negative x
    // in column 0.
    if (x < 0 || y < 0) return {};
    const int col = x / cellWidth_, row = y / cellHeight_;
    if (col >= columns_ || row >= rows_) return {};
    return AtPosition(row * columns_ + col, topIndex, itemCount);
}

TMultiColLayout::CellKind TMultiColLayout::KindAt(int k, int topIndex, int itemCount) const
{
    const Hit h = AtPosition(k, topIndex, itemCount);
    // The turning cells usually carry an item index too, so they must be tested before the index.
    if (h.previous) return CellKind::Previous;
    if (h.next) return CellKind::Next;
    return h.index >= 0 ? CellKind::Item : CellKind::Empty;
}

int TMultiColLayout::PreviousPage(int topIndex, int itemCount) const
{
    const int p = PerPage();
    int top = topIndex + 1 - p;
    // With topIndex inside the list the test holds: 9 cells, 30 items and topIndex 15 give 7, then
    // 8. A topIndex past the last item can fail it and go back to the start.
    if (top != 0) top = p - 1 < itemCount - top ? top + 1 : 0;
    // A page grown since the last turn must not send the list before its
    // first item.
    return std::max(top, 0);
}

int TMultiColLayout::NextPage(int topIndex, int itemCount) const
{
    // The first page has no cell for turning back, so it shows one item more: with 9 cells the
    // tops run 0, 8, 15. The outer maximum gives 0 for an empty list.
    const int q = topIndex > 0 ? PerPage() - 1 : PerPage();
    return std::max(0, std::min(topIndex + q - 1, itemCount - 1));
}

}  // namespace ui
