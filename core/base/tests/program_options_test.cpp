// Program options: chunk arithmetic on literal ids, loading and saving
// through a fake configuration record, the combined accessors and the
// configurator's tree.
#include "core/base/runtime/program_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace core {
namespace {

class FakeRecord : public IntFieldWriter {
public:
    std::map<std::string, std::int32_t, std::less<>> fields;
    std::vector<std::string> written;

    bool HasField(std::string_view name) const override { return fields.find(name) != fields.end(); }
    std::int32_t GetIntFieldValue(std::string_view name) const override { return fields.find(name)->second; }
    void SetIntFieldValue(std::string_view name, std::int32_t value) override
    {
        written.emplace_back(name);
        fields.find(name)->second = value;
    }
};

struct OptionsScope {
    OptionsScope() { ResetProgramOptions(); }
    ~OptionsScope() { ResetProgramOptions(); }
};

std::string RaisedMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return "nothing raised";
}

TEST(ProgramOptions, ChunkArithmetic)
{
    struct Row {
        const char* name;
        std::uint32_t id;
        int chunk;
        TProgOptChunks setResult;
    };
    const Row rows[] = {
        {"chunk 0 bit 1", 0x00000002, 0, {2, 0, 0, 0, 0, 0, 0, 0}},
        {"chunk 2 bit 7", 0x20000080, 2, {0, 0, 0x80, 0, 0, 0, 0, 0}},
        {"chunk 7 two bits", 0x70000011, 7, {0, 0, 0, 0, 0, 0, 0, 0x11}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ChunkIndexForOpt(row.id), row.chunk);
        TProgOptChunks chunks{};
        EXPECT_FALSE(IsOptBit(row.id, chunks));
        SetProgOptBit(row.id, chunks);
        EXPECT_EQ(chunks, row.setResult);
        EXPECT_TRUE(IsOptBit(row.id, chunks));
        EXPECT_EQ(&ChunkPtrForOpt(row.id, chunks), &chunks[row.chunk]);
        ClearProgOptBit(row.id, chunks);
        EXPECT_EQ(chunks, TProgOptChunks{});
    }
    // Any bit of a wider mask counts.
    TProgOptChunks chunks{0x4};
    EXPECT_TRUE(IsOptBit(0x00000006, chunks));
}

TEST(ProgramOptions, ChunkIndexOfEightOrMoreRaises)
{
    OptionsScope scope;
    TProgOptChunks chunks{};
    struct Row {
        const char* name;
        std::function<void()> call;
    };
    const Row rows[] = {
        {"IsOpt 0x80000001", [] { (void)IsOpt(0x80000001); }},
        {"EnableProgOpt 0xF0000001", [] { EnableProgOpt(0xF0000001); }},
        {"DisableProgOpt 0x90000000", [] { DisableProgOpt(0x90000000); }},
        {"IsOptBit", [&] { (void)IsOptBit(0x80000001, chunks); }},
        {"SetProgOptBit", [&] { SetProgOptBit(0x80000001, chunks); }},
        {"ClearProgOptBit", [&] { ClearProgOptBit(0x80000001, chunks); }},
        {"ChunkIndexForOpt", [] { (void)ChunkIndexForOpt(0x80000000); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RaisedMessage(row.call), "Invalid program options chunk");
    }
}

TEST(ProgramOptions, LoadFromStore)
{
    OptionsScope scope;
    TProgOptChunks before{};
    before[4] = 0x1234;
    ResetProgramOptions(before);
    FakeRecord record;
    record.fields = {{"Flags", 2}, {"Flags3", 0x80}, {"Flags2", 0}, {"Other", 7}};
    LoadProgramOptionsFromRecordSet(record, "Flags");
    EXPECT_TRUE(ShopSupport());
    EXPECT_TRUE(DiscountSupport());
    const TProgOptChunks expected{2, 0, 0x80, 0, 0x1234, 0, 0, 0};
    EXPECT_EQ(Chunks(), expected) << "missing Flags5 keeps chunk 4";
    EXPECT_EQ(LoadedChunks()[0], 2u);
    EXPECT_EQ(LoadedChunks()[2], 0x80u);

    FakeRecord negative;
    negative.fields = {{"Flags8", -1}};
    LoadProgramOptionsFromDataSet(negative, "Flags");
    EXPECT_EQ(Chunks()[7], 0xFFFFFFFFu);
    EXPECT_TRUE(PrintSectionReportBeforeXZ());
}

TEST(ProgramOptions, SaveWritesOnlyChangedFields)
{
    OptionsScope scope;
    FakeRecord record;
    record.fields = {{"Flags", 2}, {"Flags2", 5}, {"Flags4", 9}};
    LoadProgramOptionsFromRecordSet(record, "Flags");
    EnableProgOpt(0x10000008);   // chunk 1 becomes 5 | 8
    DisableProgOpt(0x30000001);  // chunk 3 becomes 8
    SaveProgramOptionsToDataSet(record, "Flags");
    EXPECT_EQ(record.written, (std::vector<std::string>{"Flags2", "Flags4"}));
    EXPECT_EQ(record.fields["Flags"], 2);
    EXPECT_EQ(record.fields["Flags2"], 13);
    EXPECT_EQ(record.fields["Flags4"], 8);
    record.written.clear();
    SaveProgramOptionsToDataSet(record, "Flags");
    EXPECT_TRUE(record.written.empty());
}

TEST(ProgramOptions, CombinedAccessors)
{
    OptionsScope scope;
    struct Row {
        const char* name;
        std::vector<std::uint32_t> set;
        bool cash, account, coupon, manualDiscounts, postpay;
    };
    const Row rows[] = {
        {"empty set", {}, true, false, false, false, false},
        {"cash disabled", {0x00080000}, false, false, false, false, false},
        {"account output only", {0x00000200}, true, false, false, false, false},
        {"account payment only", {0x30004000}, true, false, false, false, false},
        {"both account options", {0x00000200, 0x30004000}, true, true, false, false, false},
        {"both coupon options", {0x00000080, 0x40000004}, true, false, true, false, false},
        {"discounts without manual", {0x20000080}, true, false, false, false, false},
        {"both discount options", {0x20000080, 0x20000100}, true, false, false, true, false},
        {"postpay window", {0x20080000}, true, false, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ResetProgramOptions();
        for (std::uint32_t id : row.set)
            SetProgOpt(id, true);
        EXPECT_EQ(CashPaymentsAllowed(), row.cash);
        EXPECT_EQ(EnableAccountPayment(), row.account);
        EXPECT_EQ(EnableCouponPayment(), row.coupon);
        EXPECT_EQ(EnableManualProductDiscounts(), row.manualDiscounts);
        EXPECT_EQ(PostpayTimeWindow(), row.postpay);
    }
    SetProgOpt(0x20080000, false);
    EXPECT_FALSE(PostpayTimeWindow());
}

TEST(ProgramOptions, DescriptionTree)
{
    const auto rows = ProgOptionDescriptions();
    ASSERT_EQ(rows.size(), 238u);
    EXPECT_EQ(rows.front().id, 0u);
    EXPECT_EQ(rows.front().caption, "Безналичный учет");
    EXPECT_EQ(rows[1].id, 0x00080000u);
    EXPECT_EQ(rows[1].caption, "Запретить наличные расчеты");
    int sections = 0;
    for (const auto& row : rows) {
        if (row.id == 0)
            ++sections;
        else
            EXPECT_LT(row.id >> 28, 8u) << row.caption;
    }
    EXPECT_EQ(sections, 14);
    auto find = [&](std::uint32_t id) {
        for (const auto& row : rows)
            if (row.id == id)
                return row;
        return TProgOptionDescr{};
    };
    EXPECT_EQ(find(0x70000004).caption,
              "  Счет автомобиля должен принадлежать той же организации, что и счет водителя");
    EXPECT_EQ(find(0x50000010).caption, "   За исключением типа 5");
    EXPECT_EQ(find(0x68000000).caption,
              "Разрешить режим \"Пауза\" при заправке до полного бака без залога и при заказе с ТРК");
    EXPECT_EQ(find(0x30200000).hint,
              "Пользователь сможет редактировать товары, если происходит работа без Нирт-Склад, и каталог "
              "товаров не обновлялся из офиса");
    EXPECT_EQ(rows.back().caption, "Автоматически принимать торговые накладные");
}

}  // namespace
}  // namespace core
