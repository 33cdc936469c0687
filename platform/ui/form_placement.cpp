/*
 * Saves and restores window bounds, window state and grid column widths as registry values under
 * one shared key. Saving takes the user's bounds, packs two numbers into one integer and writes
 * through Store, which logs a failure instead of raising it. Restoring reads the values as
 * optionals, unpacks them and fits the result into the work area before touching the window. Grid
 * widths have two forms, binary by column position and text by field name. The key has to be set
 * before the first save or restore, as an empty key turns both into no-ops.
 */
#include "platform/ui/form_placement.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/os/registry.h"
#include "platform/os/service_log.h"

namespace ui {

namespace {

// A function-local static is built on first use, so the key can be set even while other static
// objects are still being initialised.
std::string& Key()
{
    static std::string key;
    return key;
}

// An unset key, a missing key, a missing value and a failed read all come back as nullopt, so
// callers have a single "nothing stored" case.
std::optional<std::int32_t> ReadInt(const std::string& name)
{
    try {
        os::TRegistry reg;
        if (Key().empty() || !reg.OpenKeyReadOnly(Key()) || !reg.ValueExists(name))
            return std::nullopt;
        return reg.ReadInteger(name);
    } catch (const std::exception&) {
        return std::nullopt;  // a value of another type counts as none
    }
}

std::optional<std::string> ReadBytes(const std::string& name)
{
    try {
        os::TRegistry reg;
        if (Key().empty() || !reg.OpenKeyReadOnly(Key()) || !reg.ValueExists(name))
            return std::nullopt;
        return reg.ReadBinary(name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A window closing must not fail on a settings file it cannot write: the
// placement is lost, the close goes on.
template <typename Write>
void Store(const std::string& name, Write write)
{
    try {
        os::TRegistry reg;
        if (!Key().empty() && reg.OpenKey(Key(), true))
            write(reg);
    } catch (const std::exception& e) {
        os::ServiceLog("APP", "Не удалось сохранить положение окна " + name + ": " + e.what());
    }
}

void WriteIntIfChanged(const std::string& name, std::uint32_t value)
{
    // The registry integer is signed. A top of 40000 packs to 2621440000, which is stored as
    // -1673527296; readers cast it back to unsigned before unpacking.
    const auto stored = static_cast<std::int32_t>(value);
    // An empty optional never equals a number, so a missing or unreadable value is written.
    if (ReadInt(name) == stored)
        return;
    Store(name, [&](os::TRegistry& reg) { reg.WriteInteger(name, stored); });
}

// A widget of fixed size has equal minimum and maximum sizes.
bool Sizeable(const QWidget& form) { return form.minimumSize() != form.maximumSize(); }

// Bounds as the user left them: a maximised or minimised window keeps its
// normal bounds, so that it comes back to them when restored.
QRect UserBounds(const QWidget& form)
{
    if (form.isWindow() && (form.isMaximized() || form.isMinimized()) && form.normalGeometry().isValid())
        return form.normalGeometry();
    return form.geometry();
}

// The area a rectangle has to fit: for a child its parent's interior, in the parent's coordinates;
// for a window the free part of the screen under the rectangle's centre, then the form's own
// screen, then the primary one. With no screen at all r itself comes back, which makes KeepInside
// change nothing.
QRect WorkArea(const QWidget& form, const QRect& r)
{
    if (!form.isWindow() && form.parentWidget())
        return form.parentWidget()->rect();
    QScreen* screen = QGuiApplication::screenAt(r.center());
    if (!screen)
        screen = form.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : r;
}

QPoint ScreenOrigin(const QWidget& form)
{
    if (!form.isWindow())
        return {};
    const QScreen* screen = form.screen();
    return screen ? screen->geometry().topLeft() : QPoint();
}

}  // namespace

void SetPlacementKey(const std::string& key) { Key() = key; }
const std::string& PlacementKey() { return Key(); }

std::uint32_t PackPlacementPair(int low, int high)
{
    // Clamping comes before the cast: a low of -8 cast directly would set the upper 16 bits and
    // spoil the high part. For example, 80 and 40 give 80 + 40 * 65536 = 2621520.
    auto cut = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 65535)); };
    return cut(low) | (cut(high) << 16);
}

void UnpackPlacementPair(std::uint32_t value, int& low, int& high)
{
    low = static_cast<int>(value & 0xFFFF);
    // The value is unsigned, so the shift brings in zeros and both parts come out as 0..65535.
    high = static_cast<int>(value >> 16);
}

std::string ColumnWidthsBytes(const std::vector<int>& widths)
{
    std::string bytes;
    bytes.reserve(widths.size() * 4);
    for (int w : widths) {
        const auto u = static_cast<std::uint32_t>(w);
        // Lowest byte first on any machine: a width of 300 (0x12C) becomes 2C 01 00 00.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    }
    return bytes;
}

std::vector<int> ColumnWidthsFrom(const std::string& bytes, std::size_t columns)
{
    // Ten bytes and five columns give two widths; the last two bytes are dropped.
    const std::size_t n = std::min(bytes.size() / 4, columns);
    std::vector<int> widths(n);
    for (std::size_t c = 0; c < n; ++c) {
        std::uint32_t u = 0;
        // The cast through unsigned char matters where char is signed: a byte of C8 would
        // otherwise extend to FFFFFFC8 and overwrite the higher bytes.
        for (int i = 0; i < 4; ++i)
            u |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[c * 4 + i])) << (8 * i);
        widths[c] = static_cast<int>(u);
    }
    return widths;
}

QRect KeepInside(const QRect& r, const QRect& area)
{
    if (!area.isValid())
        return r;
    QRect out = r;
    // The size is cut first, so that afterwards moving the right or bottom edge in cannot push the
    // left or top edge out. In an area spanning 0..1919, a rectangle 400 wide at 1800 ends at 2199
    // and is moved to start at 1520.
    out.setWidth(std::min(r.width(), area.width()));
    out.setHeight(std::min(r.height(), area.height()));
    if (out.right() > area.right())
        out.moveRight(area.right());
    if (out.bottom() > area.bottom())
        out.moveBottom(area.bottom());
    if (out.left() < area.left())
        out.moveLeft(area.left());
    if (out.top() < area.top())
        out.moveTop(area.top());
    return out;
}

void SaveFormOrigin(const QWidget& form, const std::string& name)
{
    const QPoint p = UserBounds(form).topLeft() - ScreenOrigin(form);
    WriteIntIfChanged(name + ".FormOrigin", PackPlacementPair(p.x(), p.y()));
}

void SaveFormPlacement(const QWidget& form, const std::string& name)
{
    SaveFormOrigin(form, name);
    const QRect r = UserBounds(form);
    WriteIntIfChanged(name + ".FormExtent", PackPlacementPair(r.width(), r.height()));
}

void SaveFormPlacementAndState(const QWidget& form, const std::string& name)
{
    SaveFormPlacement(form, name);
    // Minimised is tested first because a window can carry both flags at once.
    const std::uint32_t state = form.isMinimized() ? 1 : form.isMaximized() ? 2 : 0;
    WriteIntIfChanged(name + ".FormState", state);
}

void SaveFormPlacementByFormName(const QWidget& form) { SaveFormPlacement(form, form.objectName().toStdString()); }

QSize SizeWithinScreen(const QWidget& form, QSize wanted)
{
    // What a window manager's border and title take, before the window is
    // shown and its frame known.
    const QSize frameAllowance(12, 36);
    const QSize measured = form.frameGeometry().size() - form.geometry().size();
    // Before the window is mapped its frame and client sizes are equal, the difference is empty
    // and the allowance applies. A free area of 1920 x 1040 then allows at most 1908 x 1004.
    const QSize frame = form.isWindow() && !measured.isEmpty() ? measured : frameAllowance;
    const QRect area = WorkArea(form, form.geometry());
    if (area.isValid()) wanted = wanted.boundedTo(area.size() - frame);
    // The minimums are applied last and so win over the screen limit. An invalid size hint is -1 x
    // -1 and has no effect here.
    return wanted.expandedTo(form.minimumSizeHint()).expandedTo(form.minimumSize());
}

void ResizeWithinScreen(QWidget& form, QSize wanted) { form.resize(SizeWithinScreen(form, wanted)); }

namespace {

// An event filter that repeats the sizing at the form's first show and then removes itself. The
// form is its QObject parent, so a form that is never shown still deletes it.
class TSizeOnFirstShow final : public QObject {
public:
    TSizeOnFirstShow(QWidget& form, QSize wanted) : QObject(&form), form_(form), wanted_(wanted) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Spontaneous shows come from the window system, for instance when a minimised window is
        // restored, and must not undo the user's size. done_ covers the time until the deferred
        // deletion happens.
        if (watched == &form_ && event->type() == QEvent::Show && !event->spontaneous() && !done_) {
            done_ = true;
            ResizeWithinScreen(form_, wanted_);
            form_.removeEventFilter(this);
            // Deletion is deferred because this object's own eventFilter is still running.
            deleteLater();
        }
        // False lets the form handle its Show event as usual.
        return false;
    }

private:
    QWidget& form_;
    QSize wanted_;
    bool done_ = false;
};

}  // namespace

void ResizeWithinScreenWhenShown(QWidget& form, QSize wanted)
{
    ResizeWithinScreen(form, wanted);
    form.installEventFilter(new TSizeOnFirstShow(form, wanted));
}

bool ReadFormPlacement(const QWidget& form, const std::string& name, QRect& bounds)
{
    // The current bounds are the starting point, so whatever is not stored keeps its present
    // value.
    bounds = UserBounds(form);
    const auto origin = ReadInt(name + ".FormOrigin");
    if (origin) {
        int left = 0, top = 0;
        UnpackPlacementPair(static_cast<std::uint32_t>(*origin), left, top);
        bounds.moveTopLeft(QPoint(left, top));
        // Looked up only when an origin was found; an extent stored alone is ignored.
        const auto extent = Sizeable(form) ? ReadInt(name + ".FormExtent") : std::nullopt;
        if (extent) {
            int width = 0, height = 0;
            UnpackPlacementPair(static_cast<std::uint32_t>(*extent), width, height);
            // A zero in either part would give an empty window, so the current size stays.
            if (width > 0 && height > 0)
                bounds.setSize(QSize(width, height));
        }
    }
    // Runs without stored values too. The work area is chosen by the new bounds, not by where the
    // form is now.
    bounds = KeepInside(bounds, WorkArea(form, bounds));
    return origin.has_value();
}

bool RestoreFormPlacement(QWidget& form, const std::string& name)
{
    QRect r;
    const bool saved = ReadFormPlacement(form, name, r);
    form.setGeometry(r);
    return saved;
}

bool RestoreFormPlacementAndState(QWidget& form, const std::string& name)
{
    const bool saved = RestoreFormPlacement(form, name);
    // Set after the geometry, so the window has its normal bounds before it is maximised or
    // minimised. No stored value leaves the state alone; 0 or an unknown number clears both flags,
    // and others carries the remaining ones, such as full screen, through.
    if (const auto state = ReadInt(name + ".FormState")) {
        const Qt::WindowStates others = form.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        form.setWindowState(*state == 1   ? others | Qt::WindowMinimized
                            : *state == 2 ? others | Qt::WindowMaximized
                                          : others);
    }
    return saved;
}

bool RestoreFormPlacementByFormName(QWidget& form)
{
    return RestoreFormPlacement(form, form.objectName().toStdString());
}

void SaveGridColumnWidths(const std::string& valueName, const QHeaderView& header)
{
    std::vector<int> widths;
    for (int c = 0; c < header.count(); ++c)
        widths.push_back(header.sectionSize(c));
    const std::string bytes = ColumnWidthsBytes(widths);
    if (ReadBytes(valueName) == bytes)
        return;
    Store(valueName, [&](os::TRegistry& reg) { reg.WriteBinary(valueName, bytes); });
}

void RestoreGridColumnWidths(const std::string& valueName, QHeaderView& header)
{
    const auto bytes = ReadBytes(valueName);
    if (!bytes)
        return;
    // Matching is by position alone: if the grid's columns change their logical order, stored
    // widths land on different columns.
    const std::vector<int> widths = ColumnWidthsFrom(*bytes, static_cast<std::size_t>(header.count()));
    for (std::size_t c = 0; c < widths.size(); ++c)
        if (widths[c] > 0)
            header.resizeSection(static_cast<int>(c), widths[c]);
}

}  // namespace ui

namespace ui {

namespace {

// Returns a view into the caller's text, valid only as long as that text is.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<int> ReadDecimal(std::string_view s)
{
    s = TrimBlanks(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Ten digits are enough for any 32-bit value and keep v far from overflowing long long.
    // 4294967296 passes here and is refused by the range check below; a lone sign is refused here
    // as empty.
    if (s.empty() || s.size() > 10) return std::nullopt;
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

std::string ColumnWidthsText(const std::vector<TNamedWidth>& columns)
{
    std::string text;
    for (const TNamedWidth& c : columns) {
        // The separator goes between lines, so the text has no trailing line break and an empty
        // list gives an empty text.
        if (!text.empty()) text += "\r\n";
        text += c.name + "=" + std::to_string(c.width);
    }
    return text;
}

std::vector<TNamedWidth> ParseColumnWidthsText(std::string_view text)
{
    std::vector<TNamedWidth> out;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        // Only one character is skipped, so CR LF leaves an empty line between entries, which has
        // no "=" and is passed over. "A=10", CR LF, "B=20" gives A 10, an empty line, then B 20; a
        // lone CR or LF works as well.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The first "=" divides the line, so "a=b=5" has the value "b=5", which is no number, and
        // the line is skipped.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const auto width = ReadDecimal(line.substr(eq + 1));
        if (!width) continue;
        out.push_back({std::string(TrimBlanks(line.substr(0, eq))), *width});
    }
    return out;
}

void SaveEhGridColumnWidths(const std::string& valueName, const QHeaderView& header,
                            const std::vector<std::string>& fieldNames)
{
    std::vector<TNamedWidth> columns;
    // Stops at the shorter of the two, so columns without a field name are not saved.
    for (int c = 0; c < header.count() && c < static_cast<int>(fieldNames.size()); ++c)
        columns.push_back({fieldNames[c], header.sectionSize(c)});
    const std::string text = ColumnWidthsText(columns);
    Store(valueName, [&](os::TRegistry& reg) { reg.WriteString(valueName, text); });
}

void RestoreEhGridColumnWidths(const std::string& valueName, QHeaderView& header,
                               const std::vector<std::string>& fieldNames)
{
    std::optional<std::string> text;
    try {
        os::TRegistry reg;
        if (!Key().empty() && reg.OpenKeyReadOnly(Key()) && reg.ValueExists(valueName))
            text = reg.ReadString(valueName);
    } catch (const std::exception&) {
        return;  // a value of another type: the grid keeps its widths
    }
    if (!text) return;
    // Lines apply in order, so when a name occurs twice the later positive width stands.
    for (const TNamedWidth& line : ParseColumnWidthsText(*text)) {
        const QString name = QString::fromStdString(line.name);
        for (int c = 0; c < header.count() && c < static_cast<int>(fieldNames.size()); ++c) {
            if (name.compare(QString::fromStdString(fieldNames[c]), Qt::CaseInsensitive) != 0) continue;
            // A width of 0 or less would hide the column for good.
            if (line.width > 0) header.resizeSection(c, line.width);
            // The search ends at the first match even when the width was refused, so a second
            // column of the same field is not given it.
            break;
        }
    }
}

}  // namespace ui
