// The drafts the stock count, revaluation and supplier receipt editors
// open, damaged or of another kind: each editor refuses the file with its
// error box and keeps its table as it was, or, for a draft of its own kind
// whose lines are odd, keeps one line per ware.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/ext_income_editor.h"
#include "warehouse/editors/inventory_editor.h"
#include "warehouse/editors/revaluation_editor.h"
#include "warehouse/editors/tests/editor_fakes.h"

namespace warehouse::editors {
namespace {

// Wraps the detail lines in an otherwise complete draft, so that a case differs only in its
// signature and its lines. The dictionaries are left empty: the wares have to be found in the
// catalogue of the test database.
std::string Draft(const char* signature, const char* details)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><tradeDoc><version major=\"1\" minor=\"0\"/>"
                       "<dictionaries><units/><wareGroups/><wares/></dictionaries><hat><signature>") +
           signature +
           "</signature><code>-1</code><createdAt>20.12.2026 00:00:00.000</createdAt><docNo/><docID/>"
           "<template creatorCode=\"7\"/></hat><details>" +
           details + "</details></tradeDoc>";
}

class DraftLoaders : public warehouse::testing::KindsTest {
protected:
    std::string File(const std::string& text)
    {
        const std::string file = folder_ + "/draft.xml";
        // The temporary stream closes at the end of the statement, so the text is fully written
        // before an editor opens the file. Each call overwrites the draft of the case before.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    testing::TFakePrompts prompts;
};

// Which editors load the file (-1: refused with its box) and how many
// lines each then holds.
TEST_F(DraftLoaders, DamagedAndForeignDraftsAreRefusedOddLinesKeepOneLineAWare)
{
    struct Case {
        const char* name;
        // Tells the two sorts of case apart: with a signature, text holds only the detail lines
        // that Draft wraps.
        const char* signature;  // nullptr: the text is the whole file
        const char* text;
        int inventory, revaluation, receipt;
    };
    // The stock count's two lines for ware 101 end as one. Of the revaluation's three, the
    // repeated 101 is merged and 999 is dropped, which also leaves one, and the draft still loads.
    // A ware code that is not a number refuses the whole draft instead. No case carries a
    // signature of the receipt editor, so that editor is tested for refusals only.
    static constexpr Case cases[] = {
        {"no file content", nullptr, "", -1, -1, -1},
        {"no XML", nullptr, "инвентаризация 101 4", -1, -1, -1},
        {"XML but no trade document", nullptr, "<?xml version=\"1.0\"?><root/>", -1, -1, -1},
        {"a draft cut short", nullptr,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tradeDoc><hat><signature>Reval</signature>", -1, -1, -1},
        {"a stock count with one ware twice", "Invent",
         "<detail wareCode=\"101\" quantity=\"4\" selfPrice=\"-2\" retailPrice=\"-2\" oldQty=\"-2\" "
         "newSelfPrice=\"-1\" newPrice=\"-1\"/>"
         "<detail wareCode=\"101\" quantity=\"2\" selfPrice=\"-2\" retailPrice=\"-2\" oldQty=\"-2\" "
         "newSelfPrice=\"-1\" newPrice=\"-1\"/>",
         1, -1, -1},
        {"a revaluation with one ware twice and one the catalogue lacks", "Reval",
         "<detail wareCode=\"101\" quantity=\"1\" oldPrice=\"50\" newPrice=\"55\" charge=\"0\"/>"
         "<detail wareCode=\"101\" quantity=\"1\" oldPrice=\"50\" newPrice=\"60\" charge=\"0\"/>"
         "<detail wareCode=\"999\" quantity=\"1\" oldPrice=\"50\" newPrice=\"60\" charge=\"0\"/>",
         -1, 1, -1},
        {"a revaluation line whose ware is no number", "Reval",
         "<detail wareCode=\"сто один\" quantity=\"1\" oldPrice=\"50\" newPrice=\"55\" charge=\"0\"/>", -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three editors are given this same file, so a draft that suits one of them also
        // serves as the foreign draft for the other two.
        const std::string file = File(c.signature ? Draft(c.signature, c.text) : std::string(c.text));
        TInventoryEnv inventoryEnv;
        TInventoryEditor inventory(prompts, inventoryEnv);
        inventory.NewDocument();
        // Drops whatever creating the document may have shown, so the search below finds only
        // messages of the load.
        prompts.shown.clear();
        EXPECT_EQ(inventory.LoadFromFile(file, false), c.inventory >= 0);
        // A refused load is marked -1 but must leave 0 lines, the state of the new document, hence
        // the max.
        EXPECT_EQ(static_cast<int>(inventory.Lines().size()), std::max(c.inventory, 0));
        if (c.inventory < 0) {
            EXPECT_TRUE(prompts.Shown("error: Невозможно загрузить черновик инвентаризации")) << prompts.shown.size();
        }
        TRevalEnv revaluationEnv;
        revaluationEnv.transfer.ownTradeObject = 7;
        // Stands in for the lookup of a ware's last receipt price and reports 0 for every ware, so
        // the test needs no stored receipts.
        revaluationEnv.lastExtIncomePrice = [](std::int32_t) { return 0.0; };
        TRevaluationEditor revaluation(prompts, revaluationEnv);
        revaluation.NewDocument();
        prompts.shown.clear();
        EXPECT_EQ(revaluation.LoadFromDraftFile(file), c.revaluation >= 0);
        EXPECT_EQ(static_cast<int>(revaluation.Lines().size()), std::max(c.revaluation, 0));
        if (c.revaluation < 0) {
            EXPECT_TRUE(prompts.Shown("error: Не удалось загрузить шаблон переоценки.\r\n"));
        }
        TExtIncomeEnv receiptEnv;
        receiptEnv.ownTradeObject = 7;
        TExtIncomeEditor receipt(prompts, receiptEnv);
        receipt.NewDocument();
        prompts.shown.clear();
        EXPECT_EQ(receipt.LoadFromDraftFile(file), c.receipt >= 0);
        // The receipt editor keeps its lines in a record set, so the count comes from RecordCount
        // rather than from Lines.
        EXPECT_EQ(receipt.Details().RecordCount(), std::max(c.receipt, 0));
        if (c.receipt < 0) {
            EXPECT_TRUE(prompts.Shown("error: Не удалось загрузить шаблон приёма от поставщика.\r\n"));
        }
    }
}

}  // namespace
}  // namespace warehouse::editors
