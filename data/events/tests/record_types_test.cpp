// The record type table, its start-up checks and the visitors.
#include "data/events/record_types.h"

#include <gtest/gtest.h>

#include <set>

#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "data/events/key_subrecords.h"
#include "data/events/pump_records.h"
#include "event_test_support.h"

namespace data {
namespace {

TEST(RecordTypes, TableEntries)
{
    struct Row {
        int code;
        const char* tag;
        const char* description;
    } rows[] = {
        {0, "<_>", "НЕПРАВИЛЬНЫЙ ТИП ЗАПИСИ"},
        {1, "ou", "Отпуск"},
        {25, "ov", "Перелив"},
        {41, "ae", "Нештатная ситуация в программе АЗС"},
        {75, "erg", "Отчет по секцииям ККМ"},
        {103, "sstord", "Заказ с ТСА"},
        {121, "tesc", "Изменение состояния температуры"},
        {122, "<=>", "НЕПРАВИЛЬНЫЙ ТИП ЗАПИСИ"},
        {500, "<_>", "НЕПРАВИЛЬНЫЙ ТИП ЗАПИСИ"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(XmlTag(row.code), row.tag);
        EXPECT_EQ(RecTypeDescr(row.code), row.description);
    }
    EXPECT_NO_THROW(ValidateXmlTags());
}

TEST(RecordTypes, EveryCodeMakesARecordThatVisitsOnce)
{
    class Counter : public TSimpleEventRecVisitor {
    public:
        void VisitEventRec(TDataRec& rec) override { codes.push_back(rec.RecType()); }
        std::vector<int> codes;
    } counter;
    for (int code = kMinRecType; code <= kMaxRecType; ++code) {
        SCOPED_TRACE(code);
        auto rec = CreateRecord(code);
        ASSERT_NE(rec, nullptr);
        counter.Visit(*rec);
        ASSERT_EQ(counter.codes.size(), static_cast<std::size_t>(code));
        // An empty output record reports the fuelling code for both 1 and 25.
        EXPECT_EQ(counter.codes.back(), code == 25 ? 1 : code);
    }
    EXPECT_THROW(CreateRecord(0), ECorruptedDataStreamRecord);
    EXPECT_THROW(CreateRecord(122), ECorruptedDataStreamRecord);
    EXPECT_THROW(RegisterRecordClass(1, nullptr), rtl::Exception) << "a code registers once";
}

TEST(RecordTypes, EveryCodeOfTheTableHasItsClass)
{
    // Every record group is built: no code of the table may fall back to
    // the raw record, which would keep the bytes but lose the fields.
    for (int code = 1; code <= kMaxRecType; ++code) {
        SCOPED_TRACE(code);
        const TDsRecDef& def = RecDef(code);
        if (def.description == nullptr || *def.description == '\0')
            continue;
        ASSERT_NE(def.factory, nullptr) << def.xmlTag;
        auto rec = CreateRecord(code);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(dynamic_cast<TRawDataRec*>(rec.get()), nullptr);
    }
}

TEST(RecordTypes, RecordsKnowTheirDescriptions)
{
    TPumpStopRec stop;
    EXPECT_EQ(stop.TypeDescr(), "Останов ТРК");
    TStopAllPumpsRec all;
    EXPECT_EQ(all.ObjType(), 0x40000);
    rtl::Variant dose;
    all.DozeInfo(dose);
    EXPECT_TRUE(dose.IsEmpty());
}

}  // namespace
}  // namespace data

namespace data {
namespace {

TEST(KeySubRecords, ReadAndPrintAsLists)
{
    TStopAllPumpsRec owner;
    owner.SetRVer(140);
    const std::string bytes("\x5F\x03\x5C\x01\x02\x5F", 6);
    TReadOnlyStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    std::vector<std::unique_ptr<TProdSubRec>> products;
    products.push_back(LoadSubRec<TProdSubRec>(owner, s));
    auto tank = LoadSubRec<TTankSubRec>(owner, s);
    auto pump = LoadSubRec<TPumpSubRec>(owner, s);
    EXPECT_EQ(s.Position(), 6);
    EXPECT_EQ(pump->RVer(), 140) << "a sub-record answers its owner's version";
    EXPECT_EQ(tank->tankNo, 3);
    EXPECT_EQ(pump->productCode, 95);

    std::string xml;
    XPrintRecords(xml, "pdt", products);
    std::vector<std::unique_ptr<TPumpSubRec>> pumps;
    pumps.push_back(std::move(pump));
    XPrintRecords(xml, "pmp", pumps);
    EXPECT_EQ(xml,
              "\r\n <pdts>\r\n  <pdt pc=\"95\"/>\r\n </pdts>"
              "\r\n <pmps>\r\n  <pmp pn=\"1\" tn=\"2\" pc=\"95\"/>\r\n </pmps>");
    std::string tankXml;
    tank->PrintDataToXml(tankXml);
    EXPECT_EQ(tankXml, " tn=\"3\" pc=\"92\"");
}

}  // namespace
}  // namespace data
