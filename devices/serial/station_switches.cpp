/*
 * Reads the device table in one query and passes the rows that have an ID and an address to
 * RegisterDodi7Switch. Cell finds a value by column name and returns null for an absent column, a
 * short row or an empty value alike, so the caller needs one test for all three.
 */
#include "devices/serial/station_switches.h"

#include <cstdint>
#include <optional>
#include <string>

#include "devices/serial/port_address.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace serial {

namespace {

constexpr std::int32_t kSwitchTimeoutWhenEmpty = 50;

const rtl::Variant* Cell(const db::TDeskRows& rows, const std::vector<rtl::Variant>& row, const char* name)
{
    for (std::size_t i = 0; i < rows.Columns.size() && i < row.size(); ++i)
        if (rtl::text::SameText(rows.Columns[i], name))
            return row[i].IsNull() || row[i].IsEmpty() ? nullptr : &row[i];
    return nullptr;
}

}  // namespace

int RegisterStationSwitches(db::IDeskConnection& connection)
{
    const db::TDeskRows rows = connection.Query("SELECT * FROM \"Vexa7Devices\"");
    int registered = 0;
    for (const std::vector<rtl::Variant>& row : rows.Rows) {
        const rtl::Variant* id = Cell(rows, row, "ID");
        const rtl::Variant* address = Cell(rows, row, "IpAddress");
        // A blank address names no switch either: its ports would open nowhere.
        if (!id || !address || rtl::text::Trim(rtl::VarToStr(*address)).empty())
            continue;
        const rtl::Variant* timeout = Cell(rows, row, "RcvTimeout");
        // An ID of 5 is registered as 0x1000005; the OR leaves an ID that already has that bit
        // unchanged.
        RegisterDodi7Switch(rtl::VarToInt(*id) | kVexa7IdFirst, rtl::text::Trim(rtl::VarToStr(*address)),
                            timeout ? rtl::VarToInt(*timeout) : kSwitchTimeoutWhenEmpty);
        // Counts the rows handed over, so a row repeating an earlier key counts too.
        ++registered;
    }
    return registered;
}

}  // namespace serial
