// Pump records: the current version written field by field and read back,
// every older version read with its defaults, the type-25 rule, and the XML
// form.
#include "data/events/event_log.h"
#include "data/events/pump_records.h"

#include <gtest/gtest.h>

#include "data/events/event_visitor.h"
#include "data/events/event_xml.h"
#include "event_test_support.h"
#include "platform/rtl/codec.h"

namespace data {
namespace {

using testing::Append;
using testing::Frame;
using testing::ReadFrame;

// A GetStr field: count, then the text in code page 1251.
std::string Str(std::string_view utf8)
{
    // The count is in bytes of the converted text, so the conversion comes first: "карта" counts 5
    // here but would count 10 in UTF-8.
    const std::string bytes = rtl::codec::FromUtf8(utf8);
    std::string out;
    Append(out, static_cast<std::int32_t>(bytes.size()));
    return out + bytes;
}

// Output record data as a writer of version v laid it out (the field table,
// written independently of the loader). Level meter: level and temperature.
std::string OutputData(int v, std::int32_t qty = 10250, std::int32_t pt = 0, std::int16_t temperature100 = 1550,
                       bool ctc = false)
{
    // Later tests patch this layout by offset: the quantity starts at byte 3, the price at byte 7
    // and the level meter flags at byte 33 from version 1 on. Inserting a field here shifts those
    // places.
    std::string d("\x04\x02\x5F", 3);  // pump 4, tank 2, product 95
    Append(d, qty);
    Append(d, std::int64_t{523000});  // 52.30
    Append(d, pt);
    d += '\x01';                     // cp
    Append(d, std::uint32_t{17});    // nmn
    // With a 2.5 % discount the price 52.30 becomes 50.9925, rounded to 50.99, and 10.25 l then
    // cost 522.6475. Version 0 has no discount and costs the full 536.075.
    if (v >= 1) {
        d += '\x00';                 // percent
        Append(d, 2.5);
    }
    // Flag 1 is the level and 8 the temperature; the fields present follow the flags with no gaps
    // for the absent ones.
    d += '\x09';                     // level + temperature
    Append(d, std::uint32_t{1234});
    Append(d, 15.25f);
    if (v >= 13)
        d += Str("карта");
    if (v >= 14)
        d += static_cast<char>(ctc);
    if (v >= 17)
        Append(d, std::uint32_t{5});    // api
    if (v >= 34)
        Append(d, std::uint32_t{6});    // nr
    // These values are scaled integers: 1550 is 15.5 degrees and 7500 a density of 0.75. The
    // density is overridden once version 49 adds its own as a double.
    if (v >= 42) {
        Append(d, std::uint32_t{0});
        Append(d, std::uint16_t{1234}); // aux 12.34
        Append(d, temperature100);
        Append(d, std::uint16_t{7500}); // density 0.75
    }
    if (v >= 49) {
        Append(d, 0.7512);
        Append(d, 0.76);
        Append(d, 10.3);
    }
    // Deliberately unequal to the computed 522.6475, so a check can tell whether the cost was read
    // or calculated.
    if (v >= 79)
        Append(d, std::int64_t{5360000});  // 536.00
    if (v >= 89) {
        d += Str("bonus<1>");
        Append(d, std::uint32_t{8});
    }
    if (v >= 90)
        Append(d, std::uint32_t{9});
    if (v >= 91)
        Append(d, std::uint32_t{10});
    if (v >= 100)
        Append(d, std::uint32_t{11});
    if (v >= 101) {
        d += Str("loyal");
        Append(d, std::uint32_t{12});
    }
    if (v >= 107)
        Append(d, std::int32_t{13});
    if (v >= 108)
        Append(d, std::int32_t{14});
    // Always set, whatever the quantity and payment type, so from version 109 on the record must
    // report rounding even for values that would not suggest it.
    if (v >= 109)
        d += '\x01';
    if (v >= 126) {
        Append(d, std::uint32_t{3});
        d += '\x01';
        Append(d, std::uint32_t{15});
    }
    if (v >= 139)
        Append(d, std::int32_t{16});
    return d;
}

// Reads a frame and hands it over as the expected type. Null, after a recorded failure, means
// there was no record or it had another type, so callers must check before use. EXPECT is used
// because the ASSERT macros need a function that returns void.
template <class T>
std::unique_ptr<T> ReadAs(const std::string& frame)
{
    auto rec = ReadFrame(frame);
    auto* typed = dynamic_cast<T*>(rec.get());
    EXPECT_NE(typed, nullptr);
    if (typed == nullptr)
        return nullptr;
    // Ownership moves only after the cast has succeeded; on the early return above, rec still owns
    // the record and deletes it. typed points to the same object, so the released pointer is not
    // needed.
    rec.release();
    return std::unique_ptr<T>(typed);
}

TEST(PumpRecords, OutputRecordCurrentVersion)
{
    // 42 is the event id and 3 the workstation number; the XML test finds them as egid and wsid.
    auto rec = ReadAs<TOutputRec>(Frame(1, OutputData(140), 42, 3));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->pumpNo, 4);
    EXPECT_EQ(rec->tankNo, 2);
    EXPECT_EQ(rec->productCode, 95);
    EXPECT_EQ(rec->ObjType(), 4);
    EXPECT_EQ(rec->quantity, 10250);
    EXPECT_EQ(rec->price.Raw(), 523000);
    EXPECT_EQ(rec->paymentType, 0);
    EXPECT_TRUE(rec->cp);
    EXPECT_EQ(rec->nmn, 17u);
    EXPECT_EQ(rec->discountType, 0);
    EXPECT_EQ(rec->discountValue, 2.5);
    ASSERT_NE(rec->lmData, nullptr);
    EXPECT_TRUE(rec->lmData->HaveLevel());
    EXPECT_FALSE(rec->lmData->HaveVolume());
    EXPECT_EQ(rec->lmData->level, 1234u);
    EXPECT_EQ(rec->lmData->temperature, 15.25f);
    EXPECT_EQ(rec->cn, "карта");
    EXPECT_EQ(rec->api, 5u);
    EXPECT_EQ(rec->nr, 6u);
    // Scaled from the integer 1234, so it is compared with rounding tolerance; values stored as
    // float or double are compared exactly.
    EXPECT_DOUBLE_EQ(rec->auxValue, 12.34);
    EXPECT_DOUBLE_EQ(rec->temperature, 15.5);
    // The double of version 49 wins over the 0.75 that the same data holds from version 42.
    EXPECT_EQ(rec->density, 0.7512);
    EXPECT_EQ(rec->ndens, 0.76);
    EXPECT_EQ(rec->nvol, 10.3);
    EXPECT_EQ(rec->cost.Raw(), 5360000);
    EXPECT_EQ(rec->bcn, "bonus<1>");
    EXPECT_EQ(rec->bsi, 8u);
    EXPECT_EQ(rec->fc, 9u);
    EXPECT_EQ(rec->can, 10u);
    EXPECT_EQ(rec->bctid, 11u);
    EXPECT_EQ(rec->lcn, "loyal");
    EXPECT_EQ(rec->lctid, 12u);
    EXPECT_EQ(rec->lctpid, 13);
    EXPECT_EQ(rec->sbctid, 14);
    EXPECT_TRUE(rec->isRounding);
    EXPECT_EQ(rec->fwsid, 3u);
    EXPECT_TRUE(rec->trlr);
    EXPECT_EQ(rec->secn, 15u);
    EXPECT_EQ(rec->cashId, 16);
    EXPECT_EQ(rec->RecType(), 1);
    rtl::Variant dose;
    rec->DozeInfo(dose);
    // The dose is the quantity 10250 in litres, not the nvol of 10.3.
    EXPECT_DOUBLE_EQ(dose.FloatValue(), 10.25);
}

TEST(PumpRecords, OutputRecordOlderVersions)
{
    struct Row {
        const char* name;
        int rver;
        std::uint8_t discountType;
        const char* cn;
        // -200 stands for no temperature and is expected in every version below 42.
        double temperature;
        double density;
        // Ten-thousandths: 5360750 is 10.25 x 52.30 and 5226475 is 10.25 x 50.99, the discounted
        // price. From version 79 the stored 5360000 is taken.
        std::int64_t costRaw;
        // Both default to -1 and not 0 when the version does not hold them.
        std::int32_t lctpid, cashId;
    } rows[] = {
        // No discount fields: the empty discount, cost = price x quantity.
        {"version 0", 0, 1, "", -200, 0, 5360750, -1, -1},
        {"version 1: discount", 1, 0, "", -200, 0, 5226475, -1, -1},
        {"version 13: card text", 13, 0, "карта", -200, 0, 5226475, -1, -1},
        {"version 41", 41, 0, "карта", -200, 0, 5226475, -1, -1},
        {"version 42: temperature and density x10000", 42, 0, "карта", 15.5, 0.75, 5226475, -1, -1},
        {"version 49: density as double", 49, 0, "карта", 15.5, 0.7512, 5226475, -1, -1},
        {"version 79: cost stored", 79, 0, "карта", 15.5, 0.7512, 5360000, -1, -1},
        {"version 107", 107, 0, "карта", 15.5, 0.7512, 5360000, 13, -1},
        {"version 138", 138, 0, "карта", 15.5, 0.7512, 5360000, 13, -1},
        {"version 139: cash id", 139, 0, "карта", 15.5, 0.7512, 5360000, 13, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The version is given twice, to lay out the data and to mark the frame, and both must
        // agree: the reader decides from the frame which fields to expect.
        auto rec = ReadAs<TOutputRec>(Frame(1, OutputData(row.rver), 0, 1, static_cast<std::uint8_t>(row.rver)));
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->discountType, row.discountType);
        EXPECT_EQ(rec->discountValue, row.rver >= 1 ? 2.5 : 0.0);
        EXPECT_EQ(rec->cn, row.cn);
        EXPECT_DOUBLE_EQ(rec->temperature, row.temperature);
        EXPECT_DOUBLE_EQ(rec->density, row.density);
        EXPECT_EQ(rec->cost.Raw(), row.costRaw);
        EXPECT_EQ(rec->lctpid, row.lctpid);
        EXPECT_EQ(rec->cashId, row.cashId);
        // An absent api is 0, while an absent sbctid is -1.
        EXPECT_EQ(rec->api, row.rver >= 17 ? 5u : 0u);
        EXPECT_EQ(rec->sbctid, row.rver >= 108 ? 14 : -1);
    }
}

TEST(PumpRecords, OutputRecordDerivedDefaults)
{
    // Before version 109 a rounding correction is recognised by its values.
    struct Row {
        const char* name;
        int rver;
        std::int32_t qty, pt;
        // At version 108 only a negative quantity paid with type 0 and without the ctc flag counts
        // as rounding; each of the three following rows breaks one of these conditions. The
        // version 109 row breaks two of them and still expects true, because the flag is stored.
        bool ctc, rounding;
    } rows[] = {
        {"negative cash correction", 108, -50, 0, false, true},
        {"negative, flagged", 108, -50, 0, true, false},
        {"positive", 108, 50, 0, false, false},
        {"coupon", 108, -50, 3, false, false},
        {"stored flag wins", 109, 50, 5, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto rec = ReadAs<TOutputRec>(
            Frame(1, OutputData(row.rver, row.qty, row.pt, 1550, row.ctc), 0, 1, static_cast<std::uint8_t>(row.rver)));
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->isRounding, row.rounding);
    }
    // Version 41 without gauge density but with one in the level meter.
    std::string d = OutputData(41);
    // The sum is the offset of the flags byte, 33: product fields 3, quantity 4, price 8, payment
    // type 4, cp 1, nmn 4, discount type 1 and value 8. 0x0D is the former 0x09 plus 4 for
    // density.
    d[3 + 4 + 8 + 4 + 1 + 4 + 1 + 8] = '\x0D';  // flags: level, density, temperature
    // Density comes last in the level meter data, after the flags, a 4-byte level and a 4-byte
    // temperature, so it goes in at byte 42. The length is given explicitly because the text
    // starts with zero bytes.
    d.insert(3 + 4 + 8 + 4 + 1 + 4 + 1 + 8 + 1 + 4 + 4, std::string("\x00\x00\x40\x3F", 4));  // 0.75f
    auto rec = ReadAs<TOutputRec>(Frame(1, d, 0, 1, 41));
    ASSERT_NE(rec, nullptr);
    // Gauge density starts with version 42, so here the level meter's value is used instead.
    EXPECT_DOUBLE_EQ(rec->density, 0.75);
}

TEST(PumpRecords, OldOutputWithImpossibleCostIsDamage)
{
    // A version-40 frame has no checksum; its cost is computed on reading.
    std::string d = OutputData(40, 2000000);
    // 2000 l at this price exceeds what a 64-bit cost can hold.
    const std::int64_t hugePrice = INT64_MAX;
    // Overwrites the price in place, after the 3 product bytes and the 4-byte quantity, so the
    // length of the data is unchanged.
    std::memcpy(d.data() + 3 + 4, &hugePrice, 8);
    const std::string frame = Frame(1, d, 0, 1, 40);
    // Caught by hand because the message text is checked too; the line after the call reports a
    // read that did not throw.
    try {
        ReadFrame(frame);
        ADD_FAILURE() << "no error";
    } catch (const ECorruptedDataStreamRecord& e) {
        EXPECT_EQ(e.Message(), "Ошибка в данных записи события: невозможная стоимость отпуска");
    }
}

// Appends one word per visited record, showing both the operation that was called and the type the
// record reports. Records without an operation overridden here, such as stop all, arrive as
// "other".
class TypeRecorder : public TSimpleEventRecVisitor {
public:
    void VisitOutputRec(TOutputRec& rec) override { seen += "output" + std::to_string(rec.RecType()) + " "; }
    void VisitEventRec(TDataRec& rec) override { seen += "other" + std::to_string(rec.RecType()) + " "; }
    std::string seen;
};

TEST(PumpRecords, OverflowReportsType25AndVisitsTheOutputOperation)
{
    TypeRecorder visitor;
    // All three frames are stored as type 1. Payment types -1 and 65537 make the record report 25,
    // while 0 leaves it at 1.
    for (std::int32_t pt : {-1, 65537, 0}) {
        auto rec = ReadFrame(Frame(1, OutputData(140, 300, pt), 0, 1));
        ASSERT_NE(rec, nullptr);
        visitor.Visit(*rec);
    }
    auto stored25 = ReadFrame(Frame(25, OutputData(140, 300, -1), 0, 1));
    ASSERT_NE(stored25, nullptr);
    // Here the record is asked to visit, whereas the loop above asks the visitor; both ways must
    // end in the same operation.
    stored25->Visit(visitor);
    auto stop = ReadFrame(Frame(7, "", 0, 1));
    stop->Visit(visitor);
    EXPECT_EQ(visitor.seen, "output25 output25 output1 output25 other7 ");
    EXPECT_EQ(stored25->TypeDescr(), "Перелив");
}

TEST(PumpRecords, OutputRecordXml)
{
    auto rec = ReadFrame(Frame(1, OutputData(140), 42, 3));
    ASSERT_NE(rec, nullptr);
    std::string xml;
    rec->PrintToXml(xml);
    // The whole text is compared, so attribute order and spacing count, including the spaces
    // around the equals sign of cashid. Markup characters in bcn are escaped, and the level
    // meter's 15.25 is printed with one decimal as 15.3.
    EXPECT_EQ(xml,
              "<ou rv=\"140\" tm=\"05-03-2021 14:07:09.250\" wsid=\"3\" egid=\"42\" pn=\"4\" tn=\"2\" pc=\"95\""
              " qty=\"10250\" prc=\"52.3000\" cst=\"536.0000\" pt=\"0\" cp=\"1\" nr=\"6\" nmn=\"17\""
              " dtp=\"0\" dvl=\"2.5000\" ctc=\"0\" api=\"5\" cn=\"карта\""
              " ctmpr=\"15.5\" ndens=\"0.760000\" nvol=\"10.300000\""
              " bcn=\"bonus&lt;1&gt;\" bsi=\"8\" fc=\"9\" can=\"10\" bctid=\"11\" lcn=\"loyal\" lctid=\"12\""
              " lctpid=\"13\" sbctid=\"14\" isrounding=\"1\" fwsid=\"3\" trlr=\"1\" secn=\"15\""
              " cashid = \"16\" lml=\"1234\" lmt=\"15.3\"/>\r\n");

    auto old = ReadFrame(Frame(1, OutputData(41), 0, 3, 41));
    std::string oldXml;
    old->PrintToXml(oldXml);
    // A missing temperature leaves an empty attribute and not -200, whereas a missing event id
    // drops its attribute altogether.
    EXPECT_NE(oldXml.find(" ctmpr=\"\" "), std::string::npos) << oldXml;
    EXPECT_EQ(oldXml.find("egid"), std::string::npos);

    // The stream form is code page 1251.
    rtl::TMemoryStream out;
    rec->PrintToXml(out);
    // The five letters of the card text take one byte each here; the string overload above keeps
    // them in UTF-8.
    EXPECT_NE(out.Data().find("cn=\"\xEA\xE0\xF0\xF2\xE0\""), std::string::npos);
}

TEST(PumpRecords, OtherPumpRecords)
{
    std::string pump("\x01\x01\x5C", 3);
    // 0x12 is 2 for volume plus 0x10 for water level. The block is 6 bytes long: flags, a 4-byte
    // volume and a 1-byte water level, a length the cuts in the table below rely on.
    std::string lm("\x12", 1);  // volume + water level
    Append(lm, std::uint32_t{5000000});
    lm += '\x07';

    // Fields are appended oldest first, so cutting the string short yields the data of an older
    // version. The first 22 bytes serve as version 12, and the first 18, up to the end of the
    // level meter, as a restart record.
    std::string start = pump;
    Append(start, std::uint32_t{20000});
    Append(start, std::int32_t{0x50000002});
    start += '\x00';
    start += lm;
    Append(start, std::uint32_t{0});
    start += Str("1234-000001");
    Append(start, std::uint32_t{2});
    Append(start, std::int32_t{7});
    start += Str("b");
    Append(start, std::uint32_t{3});
    start += Str("l");
    Append(start, std::uint32_t{4});

    std::string job = pump;
    Append(job, std::uint32_t{0});
    Append(job, std::int32_t{0});
    job += '\x02';
    Append(job, std::uint32_t{9});
    job += '\x00';
    Append(job, std::int64_t{500000});
    // The sum, 1000.00 in ten-thousandths. The version 43 row cuts the data at 17 bytes, before
    // both money fields and the state, and expects sum 0 and state 3 where the stored state here
    // is 1.
    Append(job, std::int64_t{10000000});
    job += '\x01';

    std::string stop = pump;
    stop += '\x02';
    Append(stop, std::uint32_t{1500});
    Append(stop, std::uint32_t{500});
    stop += '\x00';
    // The text is the last field, so the version 34 row drops it by keeping 13 bytes: 3 for the
    // pump, 9 for reason and amounts, 1 for the empty level meter.
    stop += Str("нет импульсов");

    std::string error = pump + Str("E<1>");

    // One frame per row, all with event id 9. The rows of versions 12, 34 and 43 expect no egid
    // even so, because those versions do not report it.
    struct Row {
        const char* name;
        std::uint8_t type;
        std::uint8_t rver;
        std::string data;
        const char* xml;
    } rows[] = {
        {"start", 4, 140, start,
         "<ps rv=\"140\" tm=\"05-03-2021 14:07:09.250\" wsid=\"1\" egid=\"9\" pn=\"1\" tn=\"1\" pc=\"92\" qty=\"20000\""
         " pt=\"1342177282\" cp=\"0\" cn=\"1234-000001\" lmv=\"5000000\" lmw=\"7\" api=\"2\" sfp=\"7\" bcn=\"b\""
         " bctid=\"3\" lcn=\"l\" lctid=\"4\"/>\r\n"},
        {"start of version 12: no card text, sfp -1", 4, 12, start.substr(0, 3 + 9 + 6 + 4),
         "<ps rv=\"12\" tm=\"05-03-2021 14:07:09.250\" wsid=\"1\" pn=\"1\" tn=\"1\" pc=\"92\" qty=\"20000\""
         " pt=\"1342177282\" cp=\"0\" cn=\"\" lmv=\"5000000\" lmw=\"7\" api=\"0\" sfp=\"-1\" bcn=\"\" bctid=\"0\""
         " lcn=\"\" lctid=\"0\"/>\r\n"},
        {"restart", 6, 140, start.substr(0, 3 + 9 + 6),
         "<pr rv=\"140\" tm=\"05-03-2021 14:07:09.250\" wsid=\"1\" egid=\"9\" pn=\"1\" tn=\"1\" pc=\"92\" qty=\"20000\""
         " pt=\"1342177282\" cp=\"0\" cn=\"\" lmv=\"5000000\" lmw=\"7\"/>\r\n"},
        {"order", 77, 140, job,
         "<spj rv=\"140\" tm=\"05-03-2021 14:07:09.250\" wsid=\"1\" egid=\"9\" pn=\"1\" tn=\"1\" pc=\"92\" st=\"1\""
         " qty=\"0\" sum=\"1000.0000\" pt=\"0\" ct=\"2\" api=\"9\"/>\r\n"},
        {"order of version 43: state from the dose", 77, 43, job.substr(0, 3 + 13 + 1),
         "<spj rv=\"43\" tm=\"05-03-2021 14:07:09.250\" wsid=\"1\" pn=\"1\" tn=\"1\" pc=\"92\" st=\"3\""
         " qty=\"0\" sum=\"0.0000\" pt=\"0\" ct=\"2\" api=\"9\"/>\r\n"},
        {"stop", 5, 140, stop,
         "<pst rv=\"140\" tm=\"05-03-2021 14:07:09.250\" wsid=\"1\" egid=\"9\" pn=\"1\" tn=\"1\" pc=\"92\""
         " who=\"error\" err=\"нет импульсов\" qty=\"1500\" rem=\"500\"/>\r\n"},
        {"stop of version 34: no error text", 5, 34, stop.substr(0, 3 + 9 + 1),
         "<pst rv=\"34\" tm=\"05-03-2021 14:07:09.250\" wsid=\"1\" pn=\"1\" tn=\"1\" pc=\"92\""
         " who=\"error\" err=\"\" qty=\"1500\" rem=\"500\"/>\r\n"},
        {"error", 73, 140, error,
         "<per rv=\"140\" tm=\"05-03-2021 14:07:09.250\" wsid=\"1\" egid=\"9\" pn=\"1\" tn=\"1\" pc=\"92\""
         " err=\"E&lt;1&gt;\"/>\r\n"},
        {"link restored, empty level meter", 3, 140, pump + '\x00',
         "<plr rv=\"140\" tm=\"05-03-2021 14:07:09.250\" wsid=\"1\" egid=\"9\" pn=\"1\" tn=\"1\" pc=\"92\"/>\r\n"},
        {"stop all", 7, 140, "", "<sap rv=\"140\" tm=\"05-03-2021 14:07:09.250\" wsid=\"1\" egid=\"9\"/>\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto rec = ReadFrame(Frame(row.type, row.data, 9, 1, row.rver));
        ASSERT_NE(rec, nullptr);
        // None of these types is rewritten on reading, unlike an output record with an overflow
        // payment type.
        EXPECT_EQ(rec->RecType(), row.type);
        std::string xml;
        rec->PrintToXml(xml);
        EXPECT_EQ(xml, row.xml);
    }
    // A code without a text of its own is shown as its number.
    EXPECT_EQ(TPumpStopRec::WhoText(9), "9");
}

TEST(PumpRecords, LevelMeterWritesWhatItReads)
{
    // Any record will do as the owner that the level meter data requires; none of its fields are
    // looked at.
    TStopAllPumpsRec owner;
    TLmDataRec lm(owner);
    // All five flags, so each field is written and has to be read back.
    lm.flags = 0x1F;
    lm.level = 1;
    lm.volume = 2;
    lm.waterLevel = 3;
    lm.temperature = 4.5f;
    lm.density = 0.8f;
    testing::MemoryLog log;
    log.WriteRecord(RecordType::StopAllPumps, 0, [&](TEventLog& l) { l.PutFields(lm); });
    ASSERT_EQ(log.stored.size(), 1u);
    const std::string data = testing::DataOf(log.stored[0]);
    // The order is not that of the flag bits: after the flags come level, volume, the single water
    // level byte, temperature and density, though water level has the highest bit, 0x10, and
    // density 4. The total is 18 bytes, floats little-endian (00 00 90 40 is 4.5).
    EXPECT_EQ(testing::Hex(data), "1F 01 00 00 00 02 00 00 00 03 00 00 90 40 CD CC 4C 3F");
    TReadOnlyStream s(data.data(), static_cast<std::int64_t>(data.size()));
    // Reads the bytes just written, so a change to the order on one side alone fails here or in
    // the byte comparison above.
    auto back = TLmDataRec::Load(owner, s);
    std::string xml;
    back->PrintDataToXml(xml);
    EXPECT_EQ(xml, " lml=\"1\" lmv=\"2\" lmw=\"3\" lmt=\"4.5\" lmd=\"0.8000\"");
}

}  // namespace
}  // namespace data
