// What the touch button and the multi-column list decide, without a window:
// how a caption is cut or wrapped (with hyphens inside words) to the width
// of a face, where wrapped lines sit, the button's press animation and its
// colours, and the list's pages of cells with their arrow cells.
//
// Text is measured through a callback (pixels of a UTF-8 string in the
// control's font), so the rules are tested with a fixed-width measure.
// Positions count characters, not bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

using TTextMeasure = std::function<int(std::string_view utf8)>;

// ---- captions ----
// Characters are taken off the end while the caption is wider than the
// width; "" when nothing fits.
std::string FitCaption(const std::string& caption, int maxWidth, const TTextMeasure& measure);

// The wrapping rule: source lines at line breaks, each cut where it reaches
// the width, with a hyphen when the cut falls inside a word. extraBreaks
// also takes the pair line feed + carriage return as a break (the list's
// cells). Blank pieces are dropped.
std::vector<std::string> WrapText(const std::string& text, int maxWidth, const TTextMeasure& measure,
                                  bool extraBreaks = false);
// Keeps at most maxLines lines; when lines were dropped the last kept one
// ends in "..." and still fits the width.
std::vector<std::string> LimitLines(std::vector<std::string> lines, int maxLines, int maxWidth,
                                    const TTextMeasure& measure);
// Tops of the wrapped lines on a face: n = the smaller of the line count and
// the lines the face height holds, the block centred on the face; lines stop
// before one would start at controlHeight minus a line or below.
std::vector<int> WrappedLineTops(int faceTop, int faceHeight, int lineHeight, int lineCount, int controlHeight);

// ---- the touch button ----
inline constexpr std::uint32_t kNoColourValue = 0x1FFFFFFF;

struct TButtonColours {
    std::uint32_t face = 0, outline = 0, text = 0;
    bool operator==(const TButtonColours&) const = default;
};
// Enabled: the face, outline and font colours; disabled: the disabled set.
// An outline of no colour takes the face colour.
TButtonColours ButtonColours(bool enabled, const TButtonColours& normal, const TButtonColours& disabled);

// What the face shows under the caption: the image of the button's image
// list when an index (0 or more) and a list are set, else its picture when
// it has one. An index past the list's end draws nothing, and no picture
// either.
enum class TFaceImage { None, ListImage, Picture };
TFaceImage FaceImage(int imageIndex, bool hasImages, bool hasPicture);

// The press animation: a 20 ms step from -3 to 4; the face shrinks by 2, 4,
// 6, 8 pixels and grows back.
class TButtonAnimation {
public:
    // A press: false while the animation runs (the press only beeps),
    // else starts it.
    bool Press();
    // One timer step; false when the timer stops.
    bool Tick(bool enabled, bool visible);
    bool Running() const { return running_; }
    int Step() const { return step_; }
    // Extra inset of the face, in pixels.
    int Inset() const;
    // The owner's colour hook runs when the animation is still or on its
    // last step, not in between.
    bool CallsBeforeDraw() const { return !running_ || step_ == 4; }

private:
    bool running_ = false;
    int step_ = 0;
};

// ---- the multi-column list ----
class TMultiColLayout {
public:
    TMultiColLayout(int clientWidth, int clientHeight, int cellWidth, int cellHeight);
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    int PerPage() const { return columns_ * rows_; }

    struct Hit {
        int index = -1;  // item under the point, -1 none
        bool previous = false, next = false;
        int position = -1;  // cell position on the page, -1 outside
    };
    // Position k of the page that starts at topIndex.
    Hit AtPosition(int k, int topIndex, int itemCount) const;
    Hit AtPoint(int x, int y, int topIndex, int itemCount) const;

    enum class CellKind { Empty, Item, Previous, Next };
    CellKind KindAt(int k, int topIndex, int itemCount) const;

    // The first item after the arrows turn the page.
    int PreviousPage(int topIndex, int itemCount) const;
    int NextPage(int topIndex, int itemCount) const;

private:
    int cellWidth_, cellHeight_, columns_, rows_;
};

}  // namespace ui
