#include "station/cards/card_stop_list.h"

#include "platform/db/desk_connection.h"
#include "platform/rtl/variant_convert.h"
#include "station/cards/card_tran_counter.h"

namespace station {

void TNrCardStopList::Load(const std::vector<Row>& rows)
{
    std::lock_guard lock(lock_);
    seize_.clear();
    refuse_.clear();
    for (const auto& [number, arrest] : rows) (arrest ? seize_ : refuse_).insert(number);
}

int TNrCardStopList::Check(std::int32_t number)
{
    const auto uid = static_cast<std::int32_t>(UidWithCheckByte(static_cast<std::uint32_t>(number)));
    std::lock_guard lock(lock_);
    if (refuse_.contains(number) || refuse_.contains(uid)) return 1;
    if (seize_.contains(number) || seize_.contains(uid)) return 2;
    return 0;
}

std::int32_t StopListError(int check) { return check == 1 ? -10 : check == 2 ? -11 : 0; }

std::vector<TNrCardStopList::Row> ReadStopList(db::IDeskConnection& connection)
{
    std::vector<TNrCardStopList::Row> rows;
    const db::TDeskRows result = connection.Query("select CardNumber, ShouldBeArrested from StopList");
    for (const auto& row : result.Rows) {
        if (row.size() < 2 || row[0].IsNull() || row[0].IsEmpty()) continue;
        const bool arrest = !row[1].IsNull() && !row[1].IsEmpty() && rtl::VarToBool(row[1]);
        rows.emplace_back(rtl::VarToInt(row[0]), arrest);
    }
    return rows;
}

}  // namespace station
