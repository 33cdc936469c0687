// Fuzz target for what a Firebird server sends back that our own code reads:
// the rows of the metadata queries (relations, table and view columns,
// unique keys, procedure parameters) and the answers of a service's output
// query, and the counts of an event update. The first byte picks the
// reader; the rest is rows of values (tag 0 null, 1 a 32-bit integer, 2 a
// text of up to 255 bytes, 3 a double, 0xFF ends a row), or for the service
// one answer, or for the events our block's first half and the server's
// update after it. Nothing may fail but
// by rtl::Exception (a value that is no number where one belongs, an answer
// of another kind).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/firebird/ib_event_alerter.h"
#include "data/firebird/ib_metadata.h"
#include "data/firebird/ib_service.h"
#include "platform/rtl/exceptions.h"

namespace {

using Row = std::vector<rtl::Variant>;

std::vector<Row> DecodeRows(const std::uint8_t* data, std::size_t size)
{
    std::vector<Row> rows(1);
    std::size_t at = 0;
    while (at < size && rows.size() < 64) {
        const std::uint8_t tag = data[at++];
        if (tag == 0xFF) {
            rows.emplace_back();
        } else if (tag % 4 == 0) {
            rows.back().push_back(rtl::Variant::Null());
        } else if (tag % 4 == 1 && at + 4 <= size) {
            std::int32_t v;
            std::memcpy(&v, data + at, 4);
            at += 4;
            rows.back().emplace_back(v);
        } else if (tag % 4 == 2 && at < size) {
            const std::size_t declared = data[at++];
            const std::size_t n = std::min<std::size_t>(declared, size - at);
            rows.back().emplace_back(std::string(reinterpret_cast<const char*>(data + at), n));
            at += n;
        } else if (tag % 4 == 3 && at + 8 <= size) {
            double v;
            std::memcpy(&v, data + at, 8);
            at += 8;
            rows.back().emplace_back(v);
        } else {
            break;
        }
    }
    return rows;
}

void Metadata(const std::vector<Row>& rows)
{
    auto relation = data::RelationOfRow(rows.front());
    for (std::size_t i = 1; i < rows.size(); ++i) {
        try {
            auto column = data::TableColumnOfRow(rows[i]);
            (void)column->DisplayFormat();
            (void)column->DisplayLabel();
            relation->AddFieldInfo(column);
        } catch (const rtl::Exception&) {
        }
        try {
            auto view = data::ViewColumnOfRow(rows[i]);
            (void)view->GetFieldProp("T");
        } catch (const rtl::Exception&) {
        }
    }
    std::string currentIndex;
    for (const Row& row : rows)
        data::AddUniqueKeyColumn(*relation, currentIndex, row);
    data::SortUniqueKeys(*relation);
    data::TProcedureInfo procedure;
    for (const Row& row : rows) {
        try {
            data::AddProcedureParam(procedure, row);
        } catch (const rtl::Exception&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    try {
        if (data[0] % 3 == 2) {
            const std::size_t half = (size - 1) / 2;
            std::vector<std::uint8_t> ours(data + 1, data + 1 + half);
            const std::vector<std::uint8_t> update(data + 1 + half, data + size);
            const auto counts = data::TakeEventCounts(ours, update);
            if (counts.size() > half)
                std::abort();
            if (std::min(ours.size(), update.size()) > 0 && ours[0] != update[0])
                std::abort();  // our block takes the update's bytes
        } else if (data[0] & 1) {
            std::string line;
            (void)data::ReadServiceOutputLine(
                std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), line);
        } else {
            Metadata(DecodeRows(data + 1, size - 1));
        }
    } catch (const rtl::Exception&) {
    }
    return 0;
}
