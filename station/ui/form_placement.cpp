#include "station/ui/form_placement.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <optional>

#include "core/base/runtime/log.h"
#include "platform/os/registry.h"
#include "station/app/rud_app.h"

namespace station::ui {

namespace {

std::optional<std::int32_t> ReadInt(const std::string& name)
{
    try {
        os::TRegistry reg;
        if (!reg.OpenKeyReadOnly(kWorkstationKey) || !reg.ValueExists(name))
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
        if (!reg.OpenKeyReadOnly(kWorkstationKey) || !reg.ValueExists(name))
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
        if (reg.OpenKey(kWorkstationKey, true))
            write(reg);
    } catch (const std::exception& e) {
        core::Log("APP", "Не удалось сохранить положение окна " + name + ": " + e.what());
    }
}

void WriteIntIfChanged(const std::string& name, std::uint32_t value)
{
    const auto stored = static_cast<std::int32_t>(value);
    if (ReadInt(name) == stored)
        return;
    Store(name, [&](os::TRegistry& reg) { reg.WriteInteger(name, stored); });
}

bool Sizeable(const QWidget& form) { return form.minimumSize() != form.maximumSize(); }

// Bounds as the user left them: a maximised or minimised window keeps its
// normal bounds, so that it comes back to them when restored.
QRect UserBounds(const QWidget& form)
{
    if (form.isWindow() && (form.isMaximized() || form.isMinimized()) && form.normalGeometry().isValid())
        return form.normalGeometry();
    return form.geometry();
}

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

std::uint32_t PackPlacementPair(int low, int high)
{
    auto cut = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 65535)); };
    return cut(low) | (cut(high) << 16);
}

void UnpackPlacementPair(std::uint32_t value, int& low, int& high)
{
    low = static_cast<int>(value & 0xFFFF);
    high = static_cast<int>(value >> 16);
}

std::string ColumnWidthsBytes(const std::vector<int>& widths)
{
    std::string bytes;
    bytes.reserve(widths.size() * 4);
    for (int w : widths) {
        const auto u = static_cast<std::uint32_t>(w);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
    }
    return bytes;
}

std::vector<int> ColumnWidthsFrom(const std::string& bytes, std::size_t columns)
{
    const std::size_t n = std::min(bytes.size() / 4, columns);
    std::vector<int> widths(n);
    for (std::size_t c = 0; c < n; ++c) {
        std::uint32_t u = 0;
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
    const std::uint32_t state = form.isMinimized() ? 1 : form.isMaximized() ? 2 : 0;
    WriteIntIfChanged(name + ".FormState", state);
}

void SaveFormPlacementByFormName(const QWidget& form) { SaveFormPlacement(form, form.objectName().toStdString()); }

bool ReadFormPlacement(const QWidget& form, const std::string& name, QRect& bounds)
{
    bounds = UserBounds(form);
    const auto origin = ReadInt(name + ".FormOrigin");
    if (origin) {
        int left = 0, top = 0;
        UnpackPlacementPair(static_cast<std::uint32_t>(*origin), left, top);
        bounds.moveTopLeft(QPoint(left, top));
        const auto extent = Sizeable(form) ? ReadInt(name + ".FormExtent") : std::nullopt;
        if (extent) {
            int width = 0, height = 0;
            UnpackPlacementPair(static_cast<std::uint32_t>(*extent), width, height);
            if (width > 0 && height > 0)
                bounds.setSize(QSize(width, height));
        }
    }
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
    const std::vector<int> widths = ColumnWidthsFrom(*bytes, static_cast<std::size_t>(header.count()));
    for (std::size_t c = 0; c < widths.size(); ++c)
        if (widths[c] > 0)
            header.resizeSection(static_cast<int>(c), widths[c]);
}

}  // namespace station::ui
