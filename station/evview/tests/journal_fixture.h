// A station event journal built in memory from real records (shift start
// and end, fuellings, anything else a test appends), each record stamped
// with the time the test gives; and a small station database in memory
// (the station schema, ev_relays and a few products) for the report tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/db/station_schema.h"
#include "data/events/event_log.h"
#include "data/events/pump_records.h"
#include "data/events/shift_records.h"
#include "platform/db/desk_connection.h"
#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"
#include "station/evview/ev_index.h"
#include "station/evview/ev_reports.h"

namespace station::ev::testing {

// December 2026, day d, h:m.
inline rtl::TDateTime At(int day, int hour, int minute = 0)
{
    return rtl::EncodeDateTime(2026, 12, day, hour, minute, 0, 0);
}

// What a shift record lists: products with their prices, tanks with their
// product, pumps with their tank and product.
struct TShiftProduct {
    std::uint8_t code = 0;
    rtl::Currency price;
};
struct TShiftTank {
    std::uint8_t tankNo = 0;
    std::uint8_t productCode = 0;
    std::int32_t remainder = 0;  // millilitres
};
struct TShiftPump {
    std::uint8_t pumpNo = 0;
    std::uint8_t tankNo = 0;
    std::uint8_t productCode = 0;
};
struct TShiftContents {
    std::vector<TShiftProduct> products;
    std::vector<TShiftTank> tanks;
    std::vector<TShiftPump> pumps;
};

// Two products, two tanks, three pumps.
inline TShiftContents DefaultContents()
{
    TShiftContents c;
    c.products = {{92, rtl::Currency::FromDouble(52.5)}, {95, rtl::Currency::FromDouble(57.1)}};
    c.tanks = {{1, 92, 10'000'000}, {2, 95, 8'000'000}};
    c.pumps = {{1, 1, 92}, {2, 1, 92}, {3, 2, 95}};
    return c;
}

// The writer of the journal: records appended at the end of the stream with
// the time the caller gives. Positions are byte offsets of record starts.
class TJournalBuilder {
public:
    // With a head, the stream starts with the 8 bytes of events.rud (the
    // stamp and a 1), as the station log writes the file.
    explicit TJournalBuilder(bool withHead = true, std::uint32_t stamp = 0x1234)
    {
        if (withHead) {
            stream_.WriteU32(stamp);
            stream_.WriteU32(1);
        }
    }

    rtl::TMemoryStream& Stream() { return stream_; }
    std::int64_t Size() { return stream_.Size(); }

    // Any record object of the data/events classes, stored under its class's
    // code; the position of its first byte.
    template <class Rec>
    std::int64_t Append(rtl::TDateTime time, const Rec& rec, std::int64_t egid = 0)
    {
        const std::int64_t at = stream_.Size();
        log_.now = time;
        log_.WriteFields(rec, egid, &stream_);
        return at;
    }
    // A record of any type written by a function of field writers.
    std::int64_t AppendWith(rtl::TDateTime time, data::RecordType type,
                            const std::function<void(data::TEventLog&)>& fields)
    {
        const std::int64_t at = stream_.Size();
        log_.now = time;
        log_.WriteRecord(type, 0, fields, &stream_);
        return at;
    }
    // Bare bytes (damage, a cut record).
    std::int64_t AppendRaw(const std::string& bytes)
    {
        const std::int64_t at = stream_.Size();
        stream_.Seek(0, rtl::SeekOrigin::End);
        stream_.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        return at;
    }

    std::int64_t StartShift(rtl::TDateTime time, std::int32_t rid, const TShiftContents& c = DefaultContents())
    {
        data::TRelayStartRec rec;
        rec.rid = rid;
        rec.rn = rid;
        for (const auto& p : c.products) {
            auto sub = std::make_unique<data::TProdStartRec>(rec);
            sub->productCode = p.code;
            sub->prc = p.price;
            rec.products.push_back(std::move(sub));
        }
        for (const auto& t : c.tanks) {
            auto sub = std::make_unique<data::TTankStartRec>(rec);
            sub->tankNo = t.tankNo;
            sub->productCode = t.productCode;
            sub->irm = t.remainder;
            sub->ibr = t.remainder;
            rec.tanks.push_back(std::move(sub));
        }
        for (const auto& p : c.pumps) {
            auto sub = std::make_unique<data::TPumpStartRelRec>(rec);
            sub->pumpNo = p.pumpNo;
            sub->tankNo = p.tankNo;
            sub->productCode = p.productCode;
            rec.pumps.push_back(std::move(sub));
        }
        return Append(time, rec);
    }

    std::int64_t EndShift(rtl::TDateTime time, std::int32_t rid, const TShiftContents& c = DefaultContents())
    {
        data::TRelayEndRec rec;
        rec.rid = rid;
        rec.rn = rid;
        for (const auto& p : c.products) {
            auto sub = std::make_unique<data::TProdEndRec>(rec);
            sub->productCode = p.code;
            rec.products.push_back(std::move(sub));
        }
        for (const auto& t : c.tanks) {
            auto sub = std::make_unique<data::TTankEndRec>(rec);
            sub->tankNo = t.tankNo;
            sub->productCode = t.productCode;
            sub->erm = t.remainder;
            sub->brm = t.remainder;
            rec.tanks.push_back(std::move(sub));
        }
        for (const auto& p : c.pumps) {
            auto sub = std::make_unique<data::TPumpEndRec>(rec);
            sub->pumpNo = p.pumpNo;
            sub->tankNo = p.tankNo;
            sub->productCode = p.productCode;
            rec.pumps.push_back(std::move(sub));
        }
        return Append(time, rec);
    }

    // One fuelling: quantity in millilitres at the price, paid with the
    // payment type.
    std::int64_t Output(rtl::TDateTime time, std::uint8_t pumpNo, std::uint8_t tankNo, std::uint8_t productCode,
                        std::int32_t millilitres, rtl::Currency price, std::int32_t paymentType = 0)
    {
        data::TOutputRec rec;
        rec.pumpNo = pumpNo;
        rec.tankNo = tankNo;
        rec.productCode = productCode;
        rec.quantity = millilitres;
        rec.price = price;
        rec.paymentType = paymentType;
        rec.cost = rtl::Currency::FromDouble(price.ToDouble() * millilitres / 1000.0);
        return Append(time, rec);
    }

    // One fuelling of the cost given, the price worked back from it, as the
    // period report tests write their sales.
    std::int64_t OutputCosting(rtl::TDateTime time, std::uint8_t pumpNo, std::uint8_t tankNo,
                               std::uint8_t productCode, std::int32_t millilitres, double cost,
                               std::int32_t paymentType)
    {
        data::TOutputRec rec;
        rec.pumpNo = pumpNo;
        rec.tankNo = tankNo;
        rec.productCode = productCode;
        rec.quantity = millilitres;
        rec.price = rtl::Currency::FromDouble(cost * 1000.0 / millilitres);
        rec.paymentType = paymentType;
        rec.cost = rtl::Currency::FromDouble(cost);
        return Append(time, rec);
    }

    // A whole shift: start, what body appends, end (unless without end);
    // the row the index would hold for it.
    TEvRelayRow Shift(std::int32_t rid, rtl::TDateTime open, rtl::TDateTime close,
                      const std::function<void(TJournalBuilder&)>& body = {}, bool withEnd = true,
                      const TShiftContents& c = DefaultContents())
    {
        TEvRelayRow row;
        row.relayId = rid;
        row.openTime = open;
        row.openFPos = StartShift(open, rid, c);
        if (body)
            body(*this);
        if (withEnd) {
            row.closeTime = close;
            row.closeFPos = EndShift(close, rid, c);
        }
        return row;
    }

private:
    // Stamps each record with the time the builder was given.
    class TStampedLog : public data::TEventLog {
    public:
        TStampedLog() : data::TEventLog(1) {}
        void StoreDataRec(const void*, std::size_t) override {}
        rtl::TDateTime NowDT() override { return now; }
        rtl::TDateTime now;
    };

    rtl::TMemoryStream stream_;
    TStampedLog log_;
};

// An in-memory station database: the station schema (afscfg with its one
// row, products, ...) and ev_relays.
class TStationDb {
public:
    TStationDb() : db_(":memory:")
    {
        data::stationdb::CreateStationSchema(db_);
        CreateEvRelaysTable(db_);
    }
    db::IDeskConnection& Db() { return db_; }

    void AddProduct(std::int32_t code, const std::string& name)
    {
        db_.Exec("INSERT INTO products (ProductCode, ProductName) VALUES (?, ?)",
                 {rtl::Variant(code), rtl::Variant(name)});
    }
    // A products table from before the sort order column.
    void DropProductSortOrder() { db::DeskSql::DropColumns(db_, "products", {"SortOrder"}); }
    void SetNames(const std::string& station, const std::string& organization)
    {
        db_.Exec("UPDATE afscfg SET Name = ?, OrganizationName = ?", {rtl::Variant(station), rtl::Variant(organization)});
    }
    // A row of ev_relays; a close time/position of -1 is stored empty.
    void AddRelay(const TEvRelayRow& r)
    {
        db_.Exec("INSERT INTO ev_relays (OpenTime, OpenFPos, CloseTime, CloseFPos, RelayID) VALUES (?, ?, ?, ?, ?)",
                 {rtl::Variant(db::StoredDateTime(r.openTime)), rtl::Variant(r.openFPos),
                  r.closeFPos < 0 && r.closeTime.Value() == 0 ? rtl::Variant() : rtl::Variant(db::StoredDateTime(r.closeTime)),
                  r.closeFPos < 0 ? rtl::Variant() : rtl::Variant(r.closeFPos), rtl::Variant(r.relayId)});
    }

private:
    db::TSqliteDeskConnection db_;
};

}  // namespace station::ev::testing
