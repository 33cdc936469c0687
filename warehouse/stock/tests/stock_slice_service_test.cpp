// The program's slice service over a trade database: the banners'
// answers, the automatic re-posting build with and without the document
// provider, and the editors' shift check.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/exceptions.h"
#include "stock_fixture.h"
#include "warehouse/stock/stock_slice_service.h"

namespace warehouse::stock {
namespace {

using rtl::TDateTime;
using rtl::Variant;

constexpr double kHour = 1.0 / 24.0;
const TDateTime kNow(46010.5);

class StockSliceServiceTest : public testing::StockDbTest {
protected:
    TStockSliceService Service()
    {
        TStockSliceServiceOptions o;
        o.Now = [] { return kNow; };
        o.OpenShift = [this]() -> std::optional<TOpenShift> {
            if (!open)
                return std::nullopt;
            return TOpenShift{5, kNow - 2 * kHour};
        };
        TSliceHost host;
        host.Pause = [](int) {};
        return TStockSliceService(*storage_, host, o);
    }
    bool open = true;
};

TEST_F(StockSliceServiceTest, TheBannersAnswers)
{
    TStockSliceService service = Service();
    EXPECT_FALSE(service.IsReorganizingNeeded());
    service.SetReorganizingNeeded(true, kNow);
    EXPECT_TRUE(service.IsReorganizingNeeded());
    service.SetReorganizingNeeded(false, kNow);
    EXPECT_FALSE(service.IsReorganizingNeeded());

    struct Row {
        const char* name;
        int warning, autoSlice, onClose;
        double daysSinceAction;
        bool warn, autoDue, onRelayClosing;
    };
    const Row rows[] = {
        {"nothing asked", 0, 0, 0, 30, false, false, false},
        {"a warning not yet due", 1, 0, 0, 6, false, false, false},
        {"a warning due", 1, 0, 0, 7, true, false, false},
        {"automatic and due", 0, 1, 0, 8, true, true, false},
        {"automatic on shift closing", 0, 1, 1, 8, false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Sql().ExecSQL("UPDATE tradeConfig SET SMShowWarning = ?, SMAutoCreateSlice = ?, SMCreateSliceWhenRelayClose = ?, "
                      "SMTimeBased = 0, SMPeriod = 7, SMLatestActionTime = ?",
                      {Variant(r.warning), Variant(r.autoSlice), Variant(r.onClose), Variant(kNow - r.daysSinceAction)});
        EXPECT_EQ(service.IsSliceNeededWarning(), r.warn);
        EXPECT_EQ(service.IsAutoCreateSlice(), r.autoDue);
        EXPECT_EQ(service.IsCreateSliceOnRelayClosing(), r.onRelayClosing);
    }
}

TEST_F(StockSliceServiceTest, TheAutomaticBuildNeedsTheDocumentProvider)
{
    AddWare(1);
    docs_->Add(testing::Doc(data::kDocReception, 1, kNow - 1, {testing::L(1, 5, 10, 0)}));
    TStockSliceService service = Service();
    IReplayDocuments* previous = SetReplayDocuments(nullptr);
    try {
        service.ReorganizeAndChangeRests();
        ADD_FAILURE() << "a build over a document without the provider succeeded";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Не удалось создать срез данных (код -2)");
    }
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM wslices")), 0);

    SetReplayDocuments(docs_.get());
    Sql().ExecSQL("UPDATE tradeConfig SET is_data_invalid = 1");
    service.ReorganizeAndChangeRests();
    SetReplayDocuments(previous);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM wslices WHERE is_active = 1")), 1);
    EXPECT_FALSE(service.IsReorganizingNeeded());
    EXPECT_DOUBLE_EQ(Num("SELECT amount FROM wares WHERE code = 1"), 5) << "the current remainders follow";
}

TEST_F(StockSliceServiceTest, TheEditorsShiftCheck)
{
    testing::TBoxes boxes;
    TStockSliceService service = Service();
    EXPECT_NO_THROW(service.CheckDTInRelay(kNow));
    EXPECT_THROW(service.CheckDTInRelay(kNow - 3 * kHour), rtl::EAbort);
    open = false;
    EXPECT_THROW(service.CheckDTInRelay(kNow), rtl::EAbort) << "no shift at all";
    EXPECT_EQ(boxes.shown.back(), "Ошибка: Дата и время документа не попадает ни в одну смену.");
    EXPECT_FALSE(service.ConfirmSlicesDisablingOnDocDeleting(kNow)) << "no slices";
}

}  // namespace
}  // namespace warehouse::stock
