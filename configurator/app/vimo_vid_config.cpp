// The Vimo identification terminals' set-up (see the header).
#include "configurator/app/vimo_vid_config.h"

#include <optional>

#include "core/drivers/parameters_string.h"
#include "platform/rtl/text.h"

namespace configurator {

namespace {

// The four numbers of a dotted IPv4 address; none for any other text.
std::optional<std::uint32_t> Ipv4(const std::string& text)
{
    const std::string t = rtl::text::Trim(text);
    std::uint32_t value = 0;
    int parts = 0, digits = 0;
    std::uint32_t part = 0;
    for (std::size_t i = 0; i <= t.size(); ++i) {
        if (i == t.size() || t[i] == '.') {
            if (digits == 0 || part > 255 || ++parts > 4)
                return std::nullopt;
            value = value << 8 | part;
            part = 0;
            digits = 0;
        } else if (t[i] >= '0' && t[i] <= '9' && digits < 3) {
            part = part * 10 + static_cast<std::uint32_t>(t[i] - '0');
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    if (parts != 4)
        return std::nullopt;
    return value;
}

}  // namespace

TVimoVidConfigLogic::TVimoVidConfigLogic(const devices::TVidProductList& products,
                                         std::vector<TVimoNetDevice> netDevices, const std::string& list,
                                         const std::string& params)
    : netDevices_(std::move(netDevices))
{
    for (std::int32_t n = 0; n < 32; ++n)
        coms_.push_back({n, "COM" + std::to_string(n + 1), {}});
    for (const TVimoNetDevice& d : netDevices_)
        coms_.push_back({d.id, "C7-" + std::to_string((d.id & ~kVimoNetChannelBit) + 1), d.ipAddress});
    channels_.push_back({0, "<Выделенный>", {}});
    for (std::int32_t n = 1; n <= 3; ++n)
        channels_.push_back({n, "C3-" + std::to_string(n), {}});
    for (std::int32_t n = 4; n <= 11; ++n)
        channels_.push_back({n, "C4-" + std::to_string(n), {}});
    products_.push_back({0, "<Нет>", {}});
    for (int i = 0; i < products.Count(); ++i)
        products_.push_back({products.GetItem(i).ProductCode, products.GetItem(i).ProductName, {}});

    const core::TParametersString p(params);
    bothCards = !p.HasParam("nqbc");
    noModeQuestion = p.HasParam("nqv");
    idLength = p.GetIntParam("ids", 5);

    std::string text = list;
    devices::TVimoVidConfig row;
    while (devices::ParseVimoVidConfig(text, row)) {
        if (!row.host.empty())
            if (const auto address = Ipv4(row.host))
                for (const TVimoNetDevice& d : netDevices_)
                    if (Ipv4(d.ipAddress) == address) {
                        row.com = d.id;
                        break;
                    }
        rows.push_back(row);
    }
}

devices::TVimoVidConfig TVimoVidConfigLogic::NewRow()
{
    devices::TVimoVidConfig row;
    row.address = 0;
    return row;
}

void TVimoVidConfigLogic::PostRow(devices::TVimoVidConfig& row) const
{
    if (row.com >= 0 && (row.com & kVimoNetChannelBit) == 0) {
        row.host.clear();
        return;
    }
    for (const TVimoNetDevice& d : netDevices_)
        if (d.id == row.com) {
            row.host = d.ipAddress;
            return;
        }
}

std::string TVimoVidConfigLogic::Save(std::string& list, std::string& params) const
{
    for (const devices::TVimoVidConfig& row : rows) {
        try {
            row.Check();
        } catch (const devices::EVimoVidConfigError& e) {
            return e.what();
        }
    }
    std::string text;
    for (const devices::TVimoVidConfig& row : rows)
        devices::AppendVimoVidConfig(text, row);
    list = text;
    params = devices::VimoVidParamsText(bothCards, noModeQuestion, idLength);
    return {};
}

int TVimoVidConfigLogic::IndexOf(const std::vector<TVimoChoice>& choices, std::int32_t value)
{
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == value)
            return static_cast<int>(i);
    return -1;
}

std::string TVimoVidConfigLogic::PumpsText(const devices::TVimoVidConfig& row)
{
    std::string text;
    for (std::int32_t pump : row.pumps) {
        if (pump <= 0)
            break;
        text += (text.empty() ? "" : ",") + std::to_string(pump);
    }
    return text;
}

void TVimoVidConfigLogic::SetPumps(devices::TVimoVidConfig& row, const std::string& text)
{
    row.pumps.fill(0);
    std::size_t n = 0, at = 0;
    while (n < row.pumps.size() && at <= text.size()) {
        const std::size_t comma = text.find(',', at);
        const std::string item = rtl::text::Trim(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        std::int32_t value = 0;
        bool number = !item.empty() && item.size() <= 9;
        for (char c : item)
            if (c < '0' || c > '9')
                number = false;
        if (number)
            value = std::stoi(item);
        row.pumps[n++] = value;
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
}

}  // namespace configurator
