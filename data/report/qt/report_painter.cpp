// Painting page items. Text lines are placed exactly as the layout broke
// them, one line height apart (the layout's own line height), so the
// painted text never reflows.
#include "data/report/qt/report_painter.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <cmath>
#include <memory>

#include "data/report/qt/qt_text_metrics.h"
#include "data/report/text_metrics.h"
#include "platform/rtl/text.h"

namespace report::qt {

namespace {

constexpr double kSub = 10.0;  // logical units per page-model unit
constexpr double kPad = 5.0;   // text padding, as the layout keeps it

// Splits a 0xRRGGBB value: 0xFF8000 gives red 255, green 128, blue 0. Bits above the lowest 24 are
// ignored.
QColor ColorOf(std::uint32_t c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// From page units to the painter's logical units: an x of 100, that is 10 mm, becomes 1000.
QRectF RectOf(const TPageItem& item)
{
    return QRectF(item.x * kSub, item.y * kSub, item.width * kSub, item.height * kSub);
}

// Reports use a handful of fonts for thousands of items: the last one is
// kept per painting thread.
const QFont& FontOf(const TFontSpec& spec)
{
    // The returned reference points to this thread's one cached font, and a later call with
    // another spec changes it. Use it at once, as the callers here do with setFont.
    thread_local TFontSpec lastSpec;
    thread_local QFont lastFont = ReportFont(lastSpec);
    if (!(spec == lastSpec)) {
        lastSpec = spec;
        lastFont = ReportFont(spec);
    }
    return lastFont;
}

// Draws each side whose bit is set as a line of its own, so any combination of sides works.
void PaintFrame(QPainter& p, const TPageItem& item, const QRectF& r)
{
    if (item.frame == fsNone) return;
    QPen pen(ColorOf(item.color));
    // At least one logical unit wide, as Qt draws a zero-width pen one device pixel wide at every
    // scale, which would make the line depend on the device.
    pen.setWidthF(std::max(1.0, item.frameWidth * kSub));
    p.setPen(pen);
    if (item.frame & fsLeft) p.drawLine(r.topLeft(), r.bottomLeft());
    if (item.frame & fsTop) p.drawLine(r.topLeft(), r.topRight());
    if (item.frame & fsRight) p.drawLine(r.topRight(), r.bottomRight());
    if (item.frame & fsBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
}

void PaintText(QPainter& p, const TPageItem& item, const QRectF& r)
{
    p.setFont(FontOf(item.font));
    p.setPen(ColorOf(item.color));
    const QStringList lines = QString::fromStdString(item.text).split('\n');
    // The measure the layout broke the lines by.
    const std::shared_ptr<ITextMetrics> shared = SharedTextMetrics();
    ITextMetrics& metrics = *shared;
    const double lineHeight = metrics.LineHeight(item.font) * kSub;
    const double block = lineHeight * lines.size();
    double top = r.top() + kPad * kSub;
    // For a box 1000 high and a block of two lines of 400, the text starts 50 below the top edge
    // when top aligned, 100 when centred and 150 when bottom aligned.
    if (item.vAlign == TVAlign::Middle) top = r.top() + (r.height() - block) / 2;
    if (item.vAlign == TVAlign::Bottom) top = r.bottom() - kPad * kSub - block;
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    switch (item.hAlign) {
    case THAlign::Center: flags |= Qt::AlignHCenter; break;
    case THAlign::Right: flags |= Qt::AlignRight; break;
    default: flags |= Qt::AlignLeft; break;
    }
    // Clipping costs in every back end (a PDF writes it per item), so only
    // texts that may leave their box are clipped: too many lines, or a line
    // wider than the layout allowed (a text that was not wrapped).
    bool clip = block > r.height() - kPad * kSub + 0.5;
    for (const std::string& line : rtl::text::Split(item.text, '\n')) {
        if (clip) break;
        clip = metrics.TextWidth(item.font, line) * kSub > r.width() - 2 * kPad * kSub + 0.5;
    }
    if (clip) {
        // The clip is undone by the restore after the lines, so it does not reach the following
        // items. Intersecting keeps a clip that the painter already had.
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
    }
    for (int i = 0; i < lines.size(); ++i) {
        const QRectF line(r.left() + kPad * kSub, top + i * lineHeight, r.width() - 2 * kPad * kSub, lineHeight);
        p.drawText(line, flags, lines[i]);
    }
    if (clip) p.restore();
}

// The item's text holds the bar pattern, one character per module with '1' for a bar, and its data
// holds the caption beneath. A pattern 1101 in a box 400 wide has modules of 100 and gives bars at
// 0 to 200 and 300 to 400. An empty pattern leaves only the caption.
void PaintBarcode(QPainter& p, const TPageItem& item, const QRectF& r)
{
    const QString caption = QString::fromStdString(item.data);
    // The caption takes one line height but at most a third of the box, so that a low box still
    // has room for bars.
    const double captionHeight = std::min(r.height() / 3, SharedTextMetrics()->LineHeight(item.font) * kSub);
    if (!item.text.empty()) {
        const double module = r.width() / static_cast<double>(item.text.size());
        const QRectF bars(r.left(), r.top(), r.width(), r.height() - captionHeight);
        for (std::size_t i = 0; i < item.text.size();) {
            if (item.text[i] != '1') {
                ++i;
                continue;
            }
            std::size_t run = i;
            while (run < item.text.size() && item.text[run] == '1') ++run;
            // Neighbouring bars are filled as one rectangle; separate ones could show thin seams
            // between them with antialiasing on.
            p.fillRect(QRectF(bars.left() + module * i, bars.top(), module * (run - i), bars.height()), ColorOf(item.color));
            i = run;
        }
    }
    p.setFont(FontOf(item.font));
    p.setPen(ColorOf(item.color));
    p.drawText(QRectF(r.left(), r.bottom() - captionHeight, r.width(), captionHeight), Qt::AlignCenter, caption);
}

// Data that Qt cannot decode paints nothing. The picture is scaled up or down to the largest size
// that fits, from the top left corner: 200 x 100 pixels in a box of 1000 x 1000 become 1000 x 500.
void PaintImage(QPainter& p, const TPageItem& item, const QRectF& r)
{
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(item.data.data()), static_cast<int>(item.data.size())))
        return;
    QSizeF size = image.size();
    size.scale(r.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(r.topLeft(), size), image);
}

}  // namespace

// Items are painted in their order in the page, so later ones cover earlier ones. The painter's
// state is saved and restored around the page, which lets a caller paint several pages with one
// painter.
void PaintPage(QPainter& painter, const TPreparedPage& page, const QRectF& target, int highlightItem)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.translate(target.topLeft());
    // A page 2100 wide has 21000 logical units, so on a target of 1240 pixels the scale is about
    // 0.059. The same factor serves both directions; a page without width gets 1 and avoids the
    // division by zero.
    const double scale = page.width > 0 ? target.width() / (page.width * kSub) : 1.0;
    painter.scale(scale, scale);
    painter.fillRect(QRectF(0, 0, page.width * kSub, page.height * kSub), Qt::white);
    for (std::size_t i = 0; i < page.items.size(); ++i) {
        const TPageItem& item = page.items[i];
        const QRectF r = RectOf(item);
        if (item.fill != kNoColor && item.kind != TItemKind::Line) painter.fillRect(r, ColorOf(item.fill));
        // The translucent mark goes over the item's fill but under its text, which stays readable.
        if (static_cast<int>(i) == highlightItem) painter.fillRect(r, QColor(255, 230, 0, 120));
        switch (item.kind) {
        case TItemKind::Text: PaintText(painter, item, r); break;
        case TItemKind::Line: {
            QPen pen(ColorOf(item.color));
            pen.setWidthF(std::max(1.0, item.frameWidth * kSub));
            painter.setPen(pen);
            // The box's diagonal is the line: a height of zero makes it horizontal, a width of
            // zero vertical.
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        // A rectangle consists of its fill, painted above, and its frame, painted below.
        case TItemKind::Rect: break;
        case TItemKind::Image: PaintImage(painter, item, r); break;
        case TItemKind::Barcode: PaintBarcode(painter, item, r); break;
        }
        if (item.kind != TItemKind::Line) PaintFrame(painter, item, r);
    }
    painter.restore();
}

}  // namespace report::qt
