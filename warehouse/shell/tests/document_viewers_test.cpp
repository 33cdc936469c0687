/*
 * Checks the registry that maps a document kind to its view and edit functions, and the
 * replaceable object behind the stock room's windows. Registering hands back the entry it
 * replaced, and opening forwards the document code and returns the function's own answer, or false
 * when nothing is registered. Both registries outlive a test, so each test has to leave them
 * empty.
 */
#include "warehouse/shell/document_viewers.h"

#include <gtest/gtest.h>

#include <vector>

#include "warehouse/shell/stock_windows_seam.h"

namespace warehouse {
namespace {

// Entries registered here capture locals of the test body by reference, so they must be gone
// before the next test runs.
class DocumentViewersTest : public ::testing::Test {
protected:
    void TearDown() override { ClearDocumentViewers(); }
};

TEST_F(DocumentViewersTest, AKindOpensOnlyWhatItsEditorRegistered)
{
    std::vector<std::pair<char, std::int32_t>> opened;
    RegisterDocumentViewer(4, {[&](std::int32_t code) { opened.push_back({'v', code}); return true; },
                               [&](std::int32_t code) { opened.push_back({'e', code}); return false; }});
    RegisterDocumentViewer(7, {[&](std::int32_t code) { opened.push_back({'v', code}); return true; }, {}});

    EXPECT_TRUE(ViewStoredDocument(4, 11));
    EXPECT_FALSE(EditStoredDocument(4, 12));  // the editor's own answer
    EXPECT_TRUE(ViewStoredDocument(7, 13));
    EXPECT_FALSE(EditStoredDocument(7, 14));  // no Edit for the kind
    EXPECT_FALSE(ViewStoredDocument(5, 15));  // no viewer at all
    // A negative kind has to answer false like an unregistered one, not index outside the
    // registry.
    EXPECT_FALSE(ViewStoredDocument(-1, 16));
    EXPECT_FALSE(ViewStoredDocument(17, 17));
    EXPECT_EQ(opened, (std::vector<std::pair<char, std::int32_t>>{{'v', 11}, {'e', 12}, {'v', 13}}));

    EXPECT_TRUE(HasDocumentViewer(7));
    EXPECT_FALSE(HasDocumentEditor(7));
    EXPECT_FALSE(RegisterDocumentViewer(99, {[](std::int32_t) { return true; }, {}}).View);
    EXPECT_TRUE(RegisterDocumentViewer(7, {}).View);  // the previous one comes back
    EXPECT_FALSE(HasDocumentViewer(7));
}

TEST_F(DocumentViewersTest, AViewerMayReplaceItselfWhileItRuns)
{
    int calls = 0;
    RegisterDocumentViewer(3, {[&](std::int32_t) {
                                   ++calls;
                                   // Empties the slot of the function that is still running, so
                                   // the callable must stay alive until it returns. The first view
                                   // answers true, the second finds nothing, and calls stays 1.
                                   RegisterDocumentViewer(3, {});
                                   return true;
                               },
                               {}});
    EXPECT_TRUE(ViewStoredDocument(3, 1));
    EXPECT_FALSE(ViewStoredDocument(3, 1));
    EXPECT_EQ(calls, 1);
}

TEST(StockWindowsSeamTest, WithoutTheStockRoomEveryWindowAnswersAsCancelled)
{
    IStockWindows& absent = StockWindows();
    rtl::TDateTime start(45000.0), end(45001.0);
    EXPECT_FALSE(absent.ShowWareMotion(5));
    // A cancelled choice must leave the caller's period as it was, which the two checks below
    // confirm.
    EXPECT_FALSE(absent.SelectPeriodByRelay(start, end, true));
    EXPECT_EQ(start, rtl::TDateTime(45000.0));
    EXPECT_EQ(end, rtl::TDateTime(45001.0));
    EXPECT_EQ(absent.GetBundlingSums(start, end).componentSum, 0.0);

    struct TStub : IStockWindows {
        bool ShowWareMotion(std::int32_t wareCode) override { return wareCode == 5; }
    } stub;
    EXPECT_EQ(SetStockWindows(&stub), nullptr);
    EXPECT_TRUE(StockWindows().ShowWareMotion(5));
    // The stub lives on this test's stack, so it is taken out again before the scope ends.
    EXPECT_EQ(SetStockWindows(nullptr), &stub);
    EXPECT_FALSE(StockWindows().ShowWareMotion(5));
}

}  // namespace
}  // namespace warehouse
