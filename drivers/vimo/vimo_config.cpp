#include "drivers/vimo/vimo_config.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/base/system/crash_trace.h"
#include "core/xml/xml_document.h"
#include "core/xml/xml_node_path.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"

namespace vimo {

namespace {

// A list-of-strings comma text: commas and blanks separate, a double-quoted
// piece may hold both ("" inside quotes is one quote).
std::vector<std::string> SplitCommaText(const std::string& text)
{
    std::vector<std::string> pieces;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (i < n && blank(text[i])) ++i;
    while (i < n) {
        std::string piece;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        piece += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                piece += text[i++];
            }
        } else {
            while (i < n && text[i] != ',' && !blank(text[i])) piece += text[i++];
        }
        pieces.push_back(std::move(piece));
        while (i < n && blank(text[i])) ++i;
        if (i < n && text[i] == ',') {
            ++i;
            while (i < n && blank(text[i])) ++i;
            if (i >= n) pieces.emplace_back();
        }
    }
    return pieces;
}

const char* const kPageTexts[] = {
    "ТЕРМИНАЛ НЕ РАБОТАЕТ",
    "ПОДНЕСИТЕ КАРТУ",
    "ЧТЕНИЕ КАРТЫ",
    "РЕГИСТРАЦИЯ, УДЕРЖИВАЙТЕ КАРТУ",
    "ПРОВЕРКА КАРТЫ, ЖДИТЕ...",
    "ВВЕДИТЕ ВАШ ПИН-КОД",
    "ВВЕДИТЕ НОМЕР ТРК",
    "ВВЕДИТЕ ТИП ТОПЛИВА",
    "ТЕРМИНАЛ НЕИСПРАВЕН",
    "ВЫБЕРИТЕ ТИП ЗАКАЗА",
    "ВВЕДИТЕ КОЛИЧЕСТВО ЛИТРОВ",
    "ВВЕДИТЕ СУММУ",
    "ПРОВЕРКА ДАННЫХ ЖДИТЕ...",
    "ПОДНЕСИТЕ КАРТУ",
    "ЗАПИСЬ НА КАРТУ ЖДИТЕ...",
    "НА КАРТЕ",
    "МОЖЕТЕ ЗАПРАВЛЯТЬСЯ",
    "НЕВЕРНАЯ ТРК",
    "НЕВЕРНЫЙ ТИП ТОПЛИВА",
    "НЕВЕРНЫЙ ТИП ЛИМИТА",
    "НЕВЕРНОЕ КОЛИЧЕСТВО",
    "НЕВЕРНАЯ СУММА",
    "НЕВЕРНЫЙ ПИН",
    "ЗАКАЗ ОТМЕНЕН",
    "ЗАКАЗ НЕ ПРИНЯТ",
    "ОШИБКА",
    "ВЫБРАННАЯ ВАМИ ТРК НЕДОСТУПНА",
    "ВЫБРАННЫЙ ВАМИ ТИП ТОПЛИВА НЕДОСТУПЕН",
    "<Вывод текста>",
    "ВВЕДИТЕ КОД ТОПЛИВА",
};

}  // namespace

void TIntList::LoadFromString(const std::string& text)
{
    Clear();
    for (const std::string& piece : SplitCommaText(text)) {
        std::int32_t value = 0;
        if (rtl::TryStrToInt(rtl::text::Trim(piece), value)) Add(value);
    }
}

std::string TIntList::SaveToString() const
{
    std::string out;
    for (std::int32_t value : items_) {
        if (!out.empty()) out += ',';
        out += rtl::IntToStr(value);
    }
    return out;
}

std::int32_t TIntList::GetItem(std::int32_t index) const
{
    if (index < 0 || index >= GetCount())
        core::Raise(rtl::EListError(rtl::Format("List index out of bounds (%d)", {index})));
    return items_[static_cast<std::size_t>(index)];
}

bool TIntList::Contains(std::int32_t value) const
{
    return std::find(items_.begin(), items_.end(), value) != items_.end();
}

void TIntList::Add(std::int32_t value)
{
    if (!Contains(value)) items_.push_back(value);
}

std::string SettingsFloatToStr(double value) { return rtl::FloatToStr(value); }

double SettingsStrToFloat(const std::string& text)
{
    std::string t = rtl::text::Trim(text);
    std::replace(t.begin(), t.end(), ',', '.');
    double value = 0;
    const char* first = t.data();
    const char* last = t.data() + t.size();
    if (!t.empty() && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (t.empty() || error != std::errc() || end != last)
        core::Raise(rtl::EConvertError(rtl::Format("\"%s\" is not a valid floating point value", {text})));
    return value;
}

void TVimoConfig::SaveToXml(core::TXMLNode* node) const
{
    while (node->GetChildCount() > 0) node->RemoveChild(0);
    core::SetNodeAsStr(node, "AvailPumps", AvailPumps.SaveToString());
    core::SetNodeAsInt(node, "PresetType", PresetType);
    core::SetNodeAsStr(node, "MaxVolumePreset", SettingsFloatToStr(static_cast<double>(MaxVolumePreset) / 1000.0));
    core::SetNodeAsStr(node, "MaxAmountPreset", SettingsFloatToStr(MaxAmountPreset.ToDouble()));
    core::SetNodeAsBool(node, "SilentRefund", SilentRefund);
    core::SetNodeAsBool(node, "PrintCardCheckWhenOrderFinished", PrintCardCheckWhenOrderFinished);
    core::SetNodeAsBool(node, "PrintDelayedAddChecks", PrintDelayedAddChecks);
    core::SetNodeAsBool(node, "SelectProdsByNumKeys", SelectProdsByNumKeys);
    KeyMap.SaveToXml(node->AddChild("KeyMap"));
}

void TVimoConfig::LoadFromXml(core::TXMLNode* node)
{
    AvailPumps.LoadFromString(core::NodeAsStrDef(node, "AvailPumps", ""));
    PresetType = core::NodeAsIntDef(node, "PresetType", kPresetAsk);
    auto floatValue = [node](std::string_view key, double defaultValue) {
        core::TXMLNode* child = node->GetChildByName(key);
        const double value = child ? SettingsStrToFloat(child->GetValue()) : defaultValue;
        return value > 0 ? value : defaultValue;
    };
    MaxVolumePreset = core::ucy::Quantas(
        std::llround(floatValue("MaxVolumePreset", static_cast<double>(kDefaultMaxVolumePreset) / 1000.0) * 1000.0));
    MaxAmountPreset = rtl::Currency::FromDouble(floatValue("MaxAmountPreset", kDefaultMaxAmountPreset.ToDouble()));
    SilentRefund = core::NodeAsBoolDef(node, "SilentRefund", false);
    PrintCardCheckWhenOrderFinished = core::NodeAsBoolDef(node, "PrintCardCheckWhenOrderFinished", false);
    PrintDelayedAddChecks = core::NodeAsBoolDef(node, "PrintDelayedAddChecks", false);
    SelectProdsByNumKeys = core::NodeAsBoolDef(node, "SelectProdsByNumKeys", false);
    KeyMap.LoadFromXml(node->GetChildByName("KeyMap"));
}

std::string PageText(std::int32_t pageId, const std::string& extra)
{
    std::string text;
    if (pageId >= 0 && pageId < static_cast<std::int32_t>(std::size(kPageTexts))) text = kPageTexts[pageId];
    if (!extra.empty()) {
        if (!text.empty()) text += ' ';
        text += extra;
    }
    if (text.empty()) text = rtl::Format("PAGE_ID = %d", {pageId});
    return text;
}

}  // namespace vimo
