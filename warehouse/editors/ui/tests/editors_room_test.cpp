// The editors room as the program registers it, reached the way the main
// window reaches it: "Прием с другого объекта" opens the receipt from
// another object, a transfer file opens it loaded, a withdrawn transfer's
// receipt is offered for deletion and deleted, "Закрыть период?" opens the
// period closing, and the drafts browser's "Открыть" on a transfer and a
// request file opens the receipt and the transfer editor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <string>
#include <typeinfo>

#include "data/tradedocs/transfer_doc.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/documents/ui/journal_entries.h"
#include "warehouse/documents/ui/slice_windows.h"
#include "warehouse/editors/inter_object.h"
#include "warehouse/editors/ui/editors_entries.h"
#include "warehouse/editors/ui/int_income_form.h"
#include "warehouse/editors/ui/inventory_entries.h"
#include "warehouse/editors/ui/movement_form.h"
#include "warehouse/editors/ui/receipt_forms.h"
#include "warehouse/editors/ui/return_set_entries.h"
#include "warehouse/editors/ui/ware_op_entries.h"
#include "warehouse/editors/ui/ware_op_forms.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include <QAction>
#include "warehouse/shell/found_files.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/tests/main_window_fakes.h"

namespace warehouse::editors {
namespace {

const rtl::TDateTime kSent = rtl::EncodeDateTime(2026, 12, 28, 9, 0, 0, 0);

// What a modal window opened while the action ran: its class and the rows
// of its first grid; it is closed at once.
struct TModalSeen {
    std::string type;
    int rows = -1;
    std::string text;  // a message box's
};

TModalSeen RunClosingModals(const std::function<void()>& action, std::vector<TModalSeen>* all = nullptr)
{
    TModalSeen first;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The drafts browser is driven by its test.
        if (!modal || dynamic_cast<TDraftsForm*>(modal)) return;
        TModalSeen seen;
        seen.type = typeid(*modal).name();
        if (auto* grid = modal->findChild<QTableWidget*>()) seen.rows = grid->rowCount();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) seen.text = box->text().toStdString();
        if (first.type.empty()) first = seen;
        if (all) all->push_back(seen);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        else modal->close();
    });
    poll.start();
    action();
    return first;
}

template <class T>
bool Is(const TModalSeen& seen)
{
    return seen.type == typeid(T).name();
}

class EditorsRoom : public warehouse::testing::KindsTest {
protected:
    void SetUp() override
    {
        KindsTest::SetUp();
        Sql("insert into UnitDict (Code, Name) values (1, 'шт')");
        Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (2, 0, 'Напитки')");
        Sql("update Wares set Units = 1, GroupCode = 2 where Code = 101");
        Sql("insert into TradeObjs (Code, Name) values (7, 'АЗС 7')");
        exchange = folder_ + "/exchange/";
        RegisterDocumentsMenuEntries(context);
        RegisterEditorsEntries(context);
    }
    void TearDown() override
    {
        UnregisterEditorsEntries();
        ClearMenuEntries();
        KindsTest::TearDown();
    }
    // Object 7 sends two of 101 to object 4 (one database stands for both);
    // from then on this is object 4.
    TTransferCreated SendToFour()
    {
        TExchangeSettings settings;
        settings.ioLongPath = exchange;
        TTransferInput in;
        in.number = "П-5";
        in.receiver = 4;
        in.now = kSent;
        in.lines = {{101, 2, 30, 50}};
        const TTransferCreated t = CreateTransfer(in, settings, 7, {});
        data::SetTradeObjectID(4);
        return t;
    }

    TProgramMenuContext context;
    std::string exchange;
};

TEST_F(EditorsRoom, TheMenuItemOpensTheReceiptFromAnotherObject)
{
    warehouse::testing::TFakeView view;
    warehouse::testing::TFakeData data;
    int woken = 0;
    TFoundFiles found(view, data, [&woken] { ++woken; });
    const TModalSeen seen = RunClosingModals([&] { found.DoInternalComing(); });
    EXPECT_TRUE(Is<TInternalIncomeForm>(seen)) << seen.type;
    EXPECT_EQ(woken, 1) << "the loader is woken after the editor closed";
}

TEST_F(EditorsRoom, ATransferFileOpensTheReceiptLoadedFromIt)
{
    const TTransferCreated t = SendToFour();
    ASSERT_FALSE(t.fileName.empty()) << t.secondText;
    TModalSeen seen;
    bool opened = false;
    seen = RunClosingModals([&] { opened = DocumentEditors().OpenInternalIncomeFromTemplate(exchange, t.fileName); });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(Is<TInternalIncomeForm>(seen)) << seen.type;
    EXPECT_EQ(seen.rows, 1) << "the file's line";
    // A file that does not load opens nothing.
    os::testing::WriteFileBytes(exchange + "readme.4", "не накладная");
    seen = RunClosingModals([&] { opened = DocumentEditors().OpenInternalIncomeFromTemplate(exchange, "readme.4"); });
    EXPECT_FALSE(opened);
    EXPECT_TRUE(seen.type.empty()) << seen.type;
}

TEST_F(EditorsRoom, AWithdrawnTransfersReceiptIsOfferedForDeletionAndDeleted)
{
    const TTransferCreated t = SendToFour();
    const TIntIncomeLoaded loaded = LoadTransferFile(exchange, t.fileName, 4, false);
    ASSERT_EQ(loaded.outcome, TIntIncomeLoadOutcome::Loaded);
    const TIntIncomeCreated created = CreateInternalIncome(loaded, std::nullopt, kSent);
    ASSERT_GE(created.code, 0);
    const double stockWithReceipt = Stock(101);
    const std::string notice = exchange + "Delete" + t.fileName;
    os::testing::WriteFileBytes(notice, data::DelDocText(t.docId, 4, 7, "1"));

    warehouse::testing::TFakeView view;
    warehouse::testing::TFakeData data;
    data.comings[t.docId] = created.code;
    data.objects[7] = "АЗС 7";
    TFoundFiles found(view, data, [] {});
    // Answered no: the receipt stays, the notice goes.
    view.answers = {false};
    TTemplateNotice n{4, notice, t.docId};
    found.TemplateFound(n);
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0], "Подтвердите: " + DeleteIntComingQuestion(t.docId, "П-5", "АЗС 7"));
    EXPECT_EQ(data.deleted, std::vector<std::string>{notice});
    EXPECT_EQ(Int("select count(*) from wareComings where code = ?", {created.code}), 1);
    // Answered yes: its stock reversed and the receipt deleted.
    view.answers = {true};
    TTemplateNotice again{4, notice, t.docId};
    found.TemplateFound(again);
    EXPECT_EQ(view.questions.size(), 2u);
    EXPECT_EQ(Int("select count(*) from wareComings where code = ?", {created.code}), 0);
    EXPECT_DOUBLE_EQ(Stock(101), stockWithReceipt - 2);
}

TEST_F(EditorsRoom, TheClosingSliceQuestionOpensThePeriodClosing)
{
    TModalSeen seen;
    bool opened = false;
    seen = RunClosingModals([&] { opened = DocumentEditors().ShowPeriodClosing(); });
    EXPECT_TRUE(opened);
    EXPECT_TRUE(Is<TClosePeriodFrm>(seen)) << seen.type;
}

TEST_F(EditorsRoom, TheDraftsBrowserOpensTransferAndRequestFiles)
{
    const TTransferCreated t = SendToFour();
    // A request of object 7 to this one for ware 101.
    const std::string request = exchange + "0007000000000042.4";
    os::testing::WriteFileBytes(
        request,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<requestDoc><signature>RUD Ware Request "
        "Signature</signature><version majorNumber=\"1\" minorNumber=\"1\"/><id>0007000000000042</id>"
        "<number>R-1</number><createdAt year=\"2026\" month=\"12\" day=\"27\" hour=\"8\" minute=\"0\" "
        "second=\"0\"/><sender code=\"7\"/><receiver code=\"4\"/><sections><version>7</version><units><unit "
        "code=\"1\" name=\"pcs\"/></units><wares><ware code=\"101\" name=\"Товар 101\" unitCode=\"1\" groupCode=\"2\" "
        "nds=\"20\" np=\"0\"/></wares><consignments><consignment wareCode=\"101\" amount=\"1\" currentPrice=\"50\" "
        "selfPrice=\"30\"/></consignments></sections></requestDoc>\r\n");
    std::vector<TModalSeen> all;
    RunClosingModals(
        [&] {
            // The browser over the exchange folder, as the main window's
            // found-file hint opens it; each row opened in turn.
            TDraftsForm* browser = nullptr;
            QTimer::singleShot(0, [&] {
                browser = dynamic_cast<TDraftsForm*>(QApplication::activeModalWidget());
                if (!browser) return;
                for (int row = 0; row < browser->grid->rowCount(); ++row) {
                    browser->grid->setCurrentCell(row, 0);
                    browser->Open();
                }
                browser->reject();
            });
            DocumentEditors().SelectTemplateFromFolder(exchange);
        },
        &all);
    std::vector<std::string> types;
    for (const TModalSeen& s : all) types.push_back(s.type);
    // The browser closes itself: what the poll saw are the two editors.
    EXPECT_NE(std::find(types.begin(), types.end(), typeid(TInternalIncomeForm).name()), types.end())
        << ::testing::PrintToString(types);
    EXPECT_NE(std::find(types.begin(), types.end(), typeid(TMovementForm).name()), types.end())
        << ::testing::PrintToString(types);
    (void)t;
}

// The revaluation as the program makes it: "Загрузить из черновика" asks,
// then opens the program's drafts browser; closed, nothing is loaded.
TEST_F(EditorsRoom, TheRevaluationsDraftLoadingOpensTheProgramsDraftsBrowser)
{
    TRevalEnv env = ProgramRevalEnv(context);
    ASSERT_TRUE(env.selectTemplate) << "the program gives the revaluation its drafts browser";
    testing::TFakePrompts prompts;
    TRevaluationEditor editor(prompts, env);
    editor.NewDocument();
    ASSERT_TRUE(editor.AppendWareByUser(101));
    TRevaluationForm form(editor, prompts);
    form.Refresh();
    form.show();
    ASSERT_TRUE(form.loadDraftAction->isEnabled());
    bool browsed = false;
    QTimer::singleShot(0, [&browsed] {
        if (auto* browser = dynamic_cast<TDraftsForm*>(QApplication::activeModalWidget())) {
            browsed = true;
            browser->reject();
        }
    });
    form.loadDraftAction->trigger();
    EXPECT_TRUE(prompts.Shown("confirm: В переоценке уже есть товары. Добавить к ним товары черновика?"));
    EXPECT_TRUE(browsed);
    EXPECT_EQ(editor.Lines().size(), 1u);
    EXPECT_FALSE(form.tradeObjectsPanel->isVisible()) << "not the main store";
}

TEST_F(EditorsRoom, TheTransferEditorFindsRequestsInTheConfiguredFolders)
{
    // No folder set: the editor's own refusal.
    Sql("update TradeConfig set ioLongPath = NULL, inputPath = NULL, useOfficeForDocExchange = 0");
    EXPECT_TRUE(ProgramMovementEnv(context).requestFolders().empty());
    Sql("update TradeConfig set ioLongPath = '" + exchange + "'");
    EXPECT_EQ(ProgramMovementEnv(context).requestFolders(), std::vector<std::string>{exchange});
    const std::string input = folder_ + "/input";
    Sql("update TradeConfig set inputPath = '" + input + "'");
    EXPECT_EQ(ProgramMovementEnv(context).requestFolders(), std::vector<std::string>{input + "/"})
        << "inputPath before ioLongPath";

    // A request of object 7 in the input folder fills a new transfer.
    os::ForceFolders(input);
    os::testing::WriteFileBytes(
        input + "/0007000000000043.4",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<requestDoc><signature>RUD Ware Request "
        "Signature</signature><version majorNumber=\"1\" minorNumber=\"1\"/><id>0007000000000043</id>"
        "<number>R-2</number><createdAt year=\"2026\" month=\"12\" day=\"27\" hour=\"8\" minute=\"0\" "
        "second=\"0\"/><sender code=\"7\"/><receiver code=\"4\"/><sections><version>7</version><units><unit "
        "code=\"1\" name=\"pcs\"/></units><wares><ware code=\"101\" name=\"Товар 101\" unitCode=\"1\" "
        "groupCode=\"2\" nds=\"20\" np=\"0\"/></wares><consignments><consignment wareCode=\"101\" amount=\"1\" "
        "currentPrice=\"50\" selfPrice=\"30\"/></consignments></sections></requestDoc>\r\n");
    data::SetTradeObjectID(4);
    TMovementWindowEnv env = ProgramMovementEnv(context);
    std::vector<std::string> said;
    env.info = [&said](const std::string& text) { said.push_back("info: " + text); };
    env.error = [&said](const std::string& text) { said.push_back("error: " + text); };
    env.confirm = [](const std::string&) { return true; };
    TMovementForm form(-1, env);
    std::vector<TModalSeen> boxes;
    bool filled = false;
    RunClosingModals([&] { filled = form.FillFromRequests(); }, &boxes);
    for (const TModalSeen& b : boxes) said.push_back("box: " + b.text);
    EXPECT_TRUE(filled) << ::testing::PrintToString(said);
    EXPECT_EQ(form.Lines()->rowCount(), 1) << ::testing::PrintToString(said);
    EXPECT_NE(std::find(said.begin(), said.end(), "info: Заявка успешно загружена."), said.end())
        << ::testing::PrintToString(said);
}

// The transfer's "Добавить" with no code typed opens the ware pick in its
// mode of wares in stock, whatever their group: the pick's ware becomes
// the new line; a cancelled pick adds nothing, and no other window opens.
TEST_F(EditorsRoom, TheTransfersAddPicksAWareInStockOfAnyGroup)
{
    std::vector<std::string> asked;
    std::int32_t answer = 101;
    storage->SetWarePicker([&](const std::string& arguments) {
        asked.push_back(arguments);
        return answer;
    });
    TMovementWindowEnv env = ProgramMovementEnv(context);
    std::vector<std::string> said;
    env.error = [&said](const std::string& text) { said.push_back(text); };
    TMovementForm form(-1, env);
    QPushButton* add = nullptr;
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8("Добавить")) add = b;
    ASSERT_NE(add, nullptr);
    std::vector<TModalSeen> windows;
    RunClosingModals([&] { add->click(); }, &windows);
    EXPECT_EQ(asked, std::vector<std::string>{"3"});
    EXPECT_TRUE(windows.empty()) << windows.front().type;
    EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
    ASSERT_EQ(form.Lines()->rowCount(), 1);
    EXPECT_EQ(form.Lines()->item(0, 0)->text(), QString("101"));

    answer = -1;
    RunClosingModals([&] { add->click(); }, &windows);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(form.Lines()->rowCount(), 1);
    EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
}

// The receipt, stock count, supplier return and ware set editors the
// program builds ask the main window's re-posting banner again after they
// change documents: their hook reaches the window the documents room was
// given, once a call, and nothing once the window is gone.
TEST_F(EditorsRoom, EveryDocumentEditorRefreshesTheMainWindowsRepostingBanner)
{
    struct TCase {
        const char* editor;
        std::function<std::function<void()>(const TProgramMenuContext&)> hook;
    };
    const TCase cases[] = {
        {"receipt", [](const TProgramMenuContext& c) { return ProgramExtIncomeEnv(c).checkReorganizingNeeded; }},
        {"stock count", [](const TProgramMenuContext& c) { return ProgramInventoryEnv(c).checkReorganizingNeeded; }},
        {"supplier return",
         [](const TProgramMenuContext& c) { return ProgramProviderReturnEnv(c).checkReorganizingNeeded; }},
        {"ware set", [](const TProgramMenuContext& c) { return ProgramWareSetEnv(c).checkReorganizingNeeded; }},
    };
    int checks = 0;
    int notes = 0;
    SetDocumentsMainWindowHooks([&checks] { ++checks; }, [&notes] { ++notes; });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.editor);
        const std::function<void()> hook = c.hook(context);
        ASSERT_TRUE(hook);
        const int before = checks;
        hook();
        EXPECT_EQ(checks, before + 1);
    }
    EXPECT_EQ(notes, 0);
    SetDocumentsMainWindowHooks({}, {});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.editor);
        c.hook(context)();
    }
    EXPECT_EQ(checks, 4);
}

}  // namespace
}  // namespace warehouse::editors
