/*
 * Runs TMainWindowLogic against fake ports and checks what it does to the view, the data, the
 * office link and the barcode reader from creation to close. The fakes record calls as strings, so
 * comparing a whole trace also fixes the order of the steps. Tests of one scenario use the
 * fixture's fakes, while most table tests build new ones for each case so that nothing recorded
 * carries over. The templates loader and the ware catalogue are not ports but replaceable hooks,
 * which are swapped in and put back around a test. Barcodes travel through the dispatcher, so a
 * test has to pump it before it looks at the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "main_window_fakes.h"
#include "platform/rtl/headless_dispatcher.h"
#include "warehouse/shell/main_window_logic.h"
#include "warehouse/shell/ware_catalog_seam.h"

namespace warehouse {
namespace {

using testing::TFakeData;
using testing::TFakeEditors;
using testing::TFakeOfficeLink;
using testing::TFakeSerialReader;
using testing::TFakeSlices;
using testing::TFakeView;

// Is the current catalogue from construction to destruction, then puts the earlier one back. The
// hook holds a plain pointer to this object, so nested instances have to end in reverse order, as
// locals in a scope do.
class TFakeCatalog : public IWareCatalog {
public:
    TFakeCatalog() : previous_(SetWareCatalog(this)) {}
    ~TFakeCatalog() override { SetWareCatalog(previous_); }
    bool ShowWareCatalog(const std::string& barcode) override
    {
        shown.push_back(barcode);
        return true;
    }
    std::vector<std::string> shown;

private:
    IWareCatalog* previous_;
};

// Stands in for the loader that the logic owns. The trace is a reference to a vector of the
// fixture because it is still read after the logic has dropped its loader, as the close test does.
class TFakeLoader : public ITemplatesLoader {
public:
    explicit TFakeLoader(std::vector<std::string>& trace) : trace_(trace) {}
    void Setup(const TTemplatesLoaderSetup& setup) override
    {
        // Path and trade object become one entry: "/drafts/" and 7 give "setup /drafts/ 7".
        trace_.push_back("setup " + setup.draftsPath + " " + std::to_string(setup.tradeObject));
        // Kept so that a test can play the loader's part and send a notice to the logic itself.
        notify = setup.notify;
    }
    void Wake() override { trace_.push_back("wake"); }
    void Terminate() override { trace_.push_back("terminate"); }
    std::function<void(TTemplateNotice&)> notify;

private:
    std::vector<std::string>& trace_;
};

// Puts a factory for TFakeLoader in place for each test. A logic made by Make() refers to the
// fakes below, so it must end before the fixture does; a local of the test body does.
class MainWindowLogicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ownership goes to the caller with the return, so loader_ is a mere observer: it names
        // the loader made last and may be used only while the logic still holds that loader.
        previousFactory_ = SetTemplatesLoaderFactory([this] {
            auto loader = std::make_unique<TFakeLoader>(loaderTrace_);
            loader_ = loader.get();
            return loader;
        });
    }
    // The installed factory captures this fixture, so it has to be gone before the fixture is
    // destroyed.
    void TearDown() override { SetTemplatesLoaderFactory(previousFactory_); }

    // With withLink false the logic gets a null link port, which it has to cope with. The fakes
    // can still be changed after this call, and the logic sees the change.
    std::unique_ptr<TMainWindowLogic> Make(bool withLink = true)
    {
        return std::make_unique<TMainWindowLogic>(
            TMainWindowPorts{view_, data_, withLink ? &link_ : nullptr, &reader_}, dispatcher_);
    }

    rtl::HeadlessDispatcher dispatcher_;
    TFakeView view_;
    TFakeData data_;
    TFakeOfficeLink link_;
    TFakeSerialReader reader_;
    // Neither the slices nor the editors are handed over in the ports: constructing one is enough
    // for the logic to reach it. That is why some tests declare local ones that seem to be
    // connected to nothing.
    TFakeSlices slices_;
    TFakeEditors editors_;
    std::vector<std::string> loaderTrace_;
    TFakeLoader* loader_ = nullptr;
    TTemplatesLoaderFactory previousFactory_;
};

TEST_F(MainWindowLogicTest, CreationByStoreMode)
{
    struct Case {
        const char* name;
        bool mainStore;
        bool admin;
        // Expected results: whether the link exists, whether the inbox timer runs and whether the
        // mail menu item is hidden.
        bool linkStarted, inboxTimer, mailHidden;
        const char* logLine;
        std::string linkError;
    };
    // The third case separates two rules. The mail item depends on the store mode and stays
    // visible although the link failed, while the inbox timer runs only if the link has really
    // started.
    const Case cases[] = {
        {"main store", true, true, true, true, false, "*** Запущен склад: с правами администратора", ""},
        {"local store", false, false, false, false, true, "*** Запущен склад: без прав администратора", ""},
        {"main store whose link fails", true, true, false, false, false, "*** Запущен склад: с правами администратора",
         "нет сети"},
    };
    for (const Case& c : cases) {
        TFakeView view;
        TFakeData data;
        TFakeOfficeLink link;
        TFakeSerialReader reader;
        data.mainStore = c.mainStore;
        data.admin = c.admin;
        link.startError = c.linkError;
        TMainWindowLogic logic(TMainWindowPorts{view, data, &link, &reader}, dispatcher_);
        logic.FormCreate();
        EXPECT_EQ(link.exists, c.linkStarted) << c.name;
        EXPECT_EQ(view.timers[TMainTimer::InboxOutboxCheck], c.inboxTimer) << c.name;
        EXPECT_TRUE(view.timers[TMainTimer::OnShow]) << c.name;
        EXPECT_TRUE(view.timers[TMainTimer::Every300ms]) << c.name;
        EXPECT_FALSE(view.timers[TMainTimer::SMReorganizing]) << c.name << ": from the first show on";
        // The count comes first because operator[] would add a false entry, and an item the logic
        // never touched would then look hidden. For the main store an absent entry therefore gives
        // false, for the local store the stored false gives true.
        EXPECT_EQ(view.menuVisible.count(TMainMenuItem::Mail) && !view.menuVisible[TMainMenuItem::Mail],
                  c.mailHidden)
            << c.name;
        EXPECT_EQ(data.log, std::vector<std::string>{c.logLine}) << c.name;
        EXPECT_EQ(data.trace, (std::vector<std::string>{"scan paths", "dct"})) << c.name;
        EXPECT_TRUE(reader.started.empty()) << c.name << ": SbcrPort -1";
    }
}

TEST_F(MainWindowLogicTest, TheLocalStoreHidesTheIndicatorWhileConnected)
{
    struct Case {
        const char* name;
        bool connected;
        bool indicator;
    };
    // For a local store the indicator is the reverse of the connection: connected hides it, not
    // connected shows it.
    const Case cases[] = {{"connected to the main computer", true, false}, {"not connected", false, true}};
    for (const Case& c : cases) {
        TFakeView view;
        TFakeData data;
        data.mainStore = false;
        data.connected = c.connected;
        TMainWindowLogic logic(TMainWindowPorts{view, data, nullptr, nullptr}, dispatcher_);
        logic.FormCreate();
        logic.FormShow();
        EXPECT_EQ(view.indicatorVisible, c.indicator) << c.name;
        EXPECT_FALSE(view.menuVisible[TMainMenuItem::Mail]) << c.name;
        EXPECT_FALSE(view.timers[TMainTimer::InboxOutboxCheck]) << c.name;
        // In the main store this tick can change the indicator; with a null link it must leave
        // what FormShow decided.
        logic.TimerFired(TMainTimer::Every300ms);
        EXPECT_EQ(view.indicatorVisible, c.indicator) << c.name << ": no office link to show";
    }
}

TEST_F(MainWindowLogicTest, TheMainStoreShowsNoIndicatorWithoutAnOfficeLink)
{
    link_.startError = "нет сети";
    auto logic = Make();
    logic->FormCreate();
    logic->FormShow();
    logic->TimerFired(TMainTimer::Every300ms);
    EXPECT_FALSE(view_.indicatorVisible);
    // With the error gone, the link start that Configure makes after its dialog succeeds, and the
    // indicator is visible after the following tick. A failed start at creation is thus not final.
    link_.startError.clear();
    logic->Configure();
    logic->TimerFired(TMainTimer::Every300ms);
    EXPECT_TRUE(view_.indicatorVisible);
}

// Follows the whole loop of a notice: the loader's callback reaches the found-file logic, that
// sets a hint in the view, and the hint's action wakes the loader again.
TEST_F(MainWindowLogicTest, ShowSetsUpTheLoaderAndTheSliceTimer)
{
    auto logic = Make();
    logic->FormCreate();
    logic->FormShow();
    EXPECT_EQ(view_.status[1], "Иванов");
    EXPECT_EQ(loaderTrace_, std::vector<std::string>{"setup /drafts/ 7"});
    EXPECT_TRUE(view_.timers[TMainTimer::SMReorganizing]);
    EXPECT_EQ(view_.trace.front(), "hide splash");
    // A notice of the loader reaches the found-file hints.
    TTemplateNotice notice;
    notice.kind = 6;
    notice.fileName = "/in/a.xml";
    loader_->notify(notice);
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(view_.hint.has_value());
    view_.hint->action();
    EXPECT_EQ(loaderTrace_.back(), "wake");
}

// A reader that cannot start must not stop the window from being created: FormCreate returns, the
// error is shown with the reader's own text at its end, and the port is released by one Stop.
TEST_F(MainWindowLogicTest, SerialReaderStartAndFailure)
{
    data_.reader = TReaderSettings{3, 0, "9600,n,8,1"};
    reader_.startError = "Порт COM3 не найден";
    auto logic = Make();
    logic->FormCreate();
    EXPECT_EQ(view_.splash.front(), "Инициализация считывателя штрих-кода");
    EXPECT_EQ(view_.errors.front(), "Ошибка: Ошибка инициализации считывателя штрих-кода: Порт COM3 не найден");
    EXPECT_FALSE(logic->SerialReaderRunning());
    EXPECT_EQ(reader_.stops, 1) << "the port is freed";
}

TEST_F(MainWindowLogicTest, ConfigureRestartsTheReaderOnlyWhenItsSettingsChanged)
{
    // A port of -1 means no reader. Any difference in port, channel or parameters calls for one
    // new start, whereas switching off gives no start and leaves the reader stopped.
    struct Case {
        const char* name;
        TReaderSettings before, after;
        int starts;  // after the configuration
        bool running;
    };
    const Case cases[] = {
        {"unchanged", {3, 0, "9600"}, {3, 0, "9600"}, 0, true},
        {"another port", {3, 0, "9600"}, {4, 0, "9600"}, 1, true},
        {"another channel", {3, 0, "9600"}, {3, 5, "9600"}, 1, true},
        {"other parameters", {3, 0, "9600"}, {3, 0, "19200"}, 1, true},
        {"switched off", {3, 0, "9600"}, {-1, 0, "9600"}, 0, false},
        {"switched on", {-1, 0, ""}, {2, 0, "9600"}, 1, true},
    };
    for (const Case& c : cases) {
        TFakeView view;
        TFakeData data;
        TFakeSerialReader reader;
        data.reader = c.before;
        data.mainStore = false;
        TMainWindowLogic logic(TMainWindowPorts{view, data, nullptr, &reader}, dispatcher_);
        logic.FormCreate();
        // FormCreate has already started the reader where the port is set, so only the difference
        // counts. For "another port" the list grows from 1 to 2, which is one start; for
        // "unchanged" it stays at 1.
        const std::size_t startedBefore = reader.started.size();
        // Plays the user who edits the settings while the dialog is open. The logic must have
        // noted the old settings before the dialog, or it would find nothing to compare.
        view.duringConfig = [&] { data.reader = c.after; };
        logic.Configure();
        EXPECT_EQ(static_cast<int>(reader.started.size() - startedBefore), c.starts) << c.name;
        // Cases without a restart may have an empty list or an older entry at its end, so back()
        // is looked at only after a start.
        if (c.starts) {
            EXPECT_EQ(reader.started.back(), c.after) << c.name;
        }
        EXPECT_EQ(logic.SerialReaderRunning(), c.running) << c.name;
    }
}

TEST_F(MainWindowLogicTest, ConfigureIsRefusedWhileTheOfficeIsConnected)
{
    auto logic = Make();
    logic->FormCreate();
    // State 2 is a running session with the office. Configure then has to give up before the
    // dialog opens, leaving the link in existence.
    link_.state = 2;
    logic->Configure();
    EXPECT_EQ(view_.errors,
              std::vector<std::string>{
                  "Ошибка: Изменение конфигурации невозможно: в данное время происходит связь с офисом"});
    EXPECT_TRUE(link_.exists);
    EXPECT_EQ(std::count(view_.trace.begin(), view_.trace.end(), "config form"), 0);
}

TEST_F(MainWindowLogicTest, ConfigureStepsInOrder)
{
    auto logic = Make();
    logic->FormCreate();
    logic->FormShow();
    // Creation and show have filled the traces too; clearing them leaves just the steps of
    // Configure.
    view_.trace.clear();
    data_.trace.clear();
    loaderTrace_.clear();
    bool configuring = false;
    // The flag is true only while the dialog is open, so it has to be sampled from inside it;
    // after Configure it is false again.
    view_.duringConfig = [&] { configuring = logic->FoundFiles().Configuring(); };
    logic->Configure();
    EXPECT_TRUE(configuring);
    EXPECT_FALSE(logic->FoundFiles().Configuring());
    EXPECT_EQ(link_.stops, 1) << "the link ends before the dialog";
    // One start comes from FormCreate and the second from Configure.
    EXPECT_EQ(link_.starts, 2) << "and starts again after it";
    // Each trace fixes the order within one port only. How the steps of the view, the data and the
    // loader interleave is not checked here.
    EXPECT_EQ(view_.trace, (std::vector<std::string>{"config form", "menu enabled", "relay ui", "store visuals"}));
    EXPECT_EQ(data_.trace, (std::vector<std::string>{"dct", "versions", "para docs", "scan paths"}));
    EXPECT_EQ(loaderTrace_, (std::vector<std::string>{"setup /drafts/ 7", "wake"}));
}

TEST_F(MainWindowLogicTest, CloseInOrderWithTheBackupOffer)
{
    // Puts the last backup far enough back for the offer to be made. The final check shows that
    // the date then moves to the present.
    data_.lastBackup = data_.now - 2.0;
    auto logic = Make();
    logic->FormCreate();
    logic->FormShow();
    view_.trace.clear();
    data_.trace.clear();
    loaderTrace_.clear();
    logic->FormClose();
    EXPECT_FALSE(view_.timers[TMainTimer::Every300ms]);
    EXPECT_FALSE(view_.timers[TMainTimer::InboxOutboxCheck]);
    EXPECT_FALSE(link_.exists);
    EXPECT_EQ(loaderTrace_, std::vector<std::string>{"terminate"});
    // From here on loader_ must not be used, since the loader it pointed to has gone with the
    // logic's ownership.
    EXPECT_EQ(logic->TemplatesLoader(), nullptr);
    EXPECT_EQ(view_.trace, (std::vector<std::string>{"hourglass", "arrow", "backup 41"}));
    // The auto-saves are deleted as the last data step. A file still found at the next start
    // therefore means that the program did not close properly, which is what the start-up check
    // relies on.
    EXPECT_EQ(data_.trace, (std::vector<std::string>{"broadcast off", "release", "delete auto-saves"}));
    EXPECT_EQ(data_.lastBackup, data_.now);
}

TEST_F(MainWindowLogicTest, TheLocalStoreDisconnectsAndOffersNoBackup)
{
    data_.mainStore = false;
    data_.connected = true;
    auto logic = Make(false);
    logic->FormCreate();
    logic->FormClose();
    EXPECT_EQ(std::count(view_.trace.begin(), view_.trace.end(), "backup 41"), 0);
    // The connection was open, so closing the window must end it, and exactly once.
    EXPECT_EQ(std::count(data_.trace.begin(), data_.trace.end(), "disconnect"), 1);
    EXPECT_EQ(data_.trace.back(), "delete auto-saves");
}

// A closing slice found inactive at start is released, then deleted, and only afterwards is the
// user asked. The answer merely decides whether the period closing opens: in the "no" case slice
// 12 is deleted all the same.
TEST_F(MainWindowLogicTest, ClosingSliceCheck)
{
    struct Case {
        const char* name;
        std::optional<std::int32_t> slice;
        bool active, releaseFails, answer;
        std::vector<std::string> opened;
        std::vector<std::int32_t> deletedSlices;
        const char* error;  // nullptr: none
    };
    const std::string report = "Обнаружена ошибка среза Срез 12, закрывающего период 31.12.2025.";
    const Case cases[] = {
        {"no closing slice", std::nullopt, false, false, true, {}, {}, nullptr},
        {"an active closing slice", 12, true, false, true, {}, {}, nullptr},
        {"an inactive slice, yes", 12, false, false, true, {"period closing"}, {12}, nullptr},
        {"an inactive slice, no", 12, false, false, false, {}, {12}, nullptr},
        {"the release fails", 12, false, true, true, {}, {}, "large Ошибка: "},
    };
    for (const Case& c : cases) {
        TFakeView view;
        TFakeData data;
        TFakeEditors editors;
        TFakeSlices slices;
        data.closingSlice = c.slice;
        data.closingSliceActive = c.active;
        data.releaseFails = c.releaseFails;
        // Queued in every case, even where no question is expected; the answer is then simply left
        // over.
        view.answers.push_back(c.answer);
        TMainWindowLogic logic(TMainWindowPorts{view, data, nullptr, nullptr}, dispatcher_);
        logic.FormCreate();
        // A failed release is shown to the user and also leaves TimerFired as an exception, with
        // the slice not deleted. The expected text joins error and report, which needs a non-null
        // error, and only this case has one.
        if (c.releaseFails) {
            EXPECT_THROW(logic.TimerFired(TMainTimer::OnShow), std::runtime_error) << c.name;
            EXPECT_EQ(view.errors, std::vector<std::string>{c.error + report}) << c.name;
        } else {
            logic.TimerFired(TMainTimer::OnShow);
            EXPECT_TRUE(view.errors.empty()) << c.name;
        }
        // FormCreate had switched this timer on. It has to be off even after the exception, or the
        // check would be repeated on the next tick.
        EXPECT_FALSE(view.timers[TMainTimer::OnShow]) << c.name << ": runs once";
        EXPECT_EQ(editors.opened, c.opened) << c.name;
        EXPECT_EQ(slices.deletedSlices, c.deletedSlices) << c.name;
        // True for the "yes" and "no" cases alone, the two that get as far as the question.
        if (c.slice && !c.active && !c.releaseFails) {
            ASSERT_EQ(view.questions.size(), 1u) << c.name;
            EXPECT_EQ(view.questions[0], "ВНИМАНИЕ: " + report +
                                             " Срез удален. Период не закрыт. Рекомендуется повторить закрытие "
                                             "периода. Закрыть период?")
                << c.name;
        }
    }
}

TEST_F(MainWindowLogicTest, AutoSavedDocumentsAfterAnUncleanExit)
{
    struct Case {
        const char* name;
        std::map<TAutoSaveKind, std::string> found;
        bool noExternalIncomings;
        // Used up in the order the questions are asked: inventory, revaluation, supplier receipt.
        // With yes, no, yes the first and third files are opened.
        std::deque<bool> answers;
        std::vector<std::string> questions;
        std::vector<std::string> opened;
    };
    const std::string inv = "Подтвердите: Система была некорректно выключена. Обнаружен несохраненный документ "
                            "инвентаризации. Загрузить его?";
    const std::string reval = "Подтвердите: Система была некорректно выключена. Обнаружен несохраненный документ "
                              "переоценки. Загрузить его?";
    const std::string ext = "Подтвердите: Система была некорректно выключена. Обнаружен несохраненный документ "
                            "прихода от поставщика. Загрузить его?";
    // In "receipts disabled" the file exists, but no question is asked and nothing opens, so the
    // waiting answer true has no effect.
    const Case cases[] = {
        {"none", {}, false, {}, {}, {}},
        {"all three, yes, no, yes",
         {{TAutoSaveKind::Inventory, "Inventory.tpl"},
          {TAutoSaveKind::Revaluation, "Revaluation.tpl"},
          {TAutoSaveKind::ExternalIncome, "ExternalIncome.tpl"}},
         false,
         {true, false, true},
         {inv, reval, ext},
         {"auto-saved Inventory.tpl", "auto-saved ExternalIncome.tpl"}},
        {"receipts disabled",
         {{TAutoSaveKind::ExternalIncome, "ExternalIncome.tpl"}},
         true,
         {true},
         {},
         {}},
        {"only a revaluation", {{TAutoSaveKind::Revaluation, "R.tpl"}}, false, {true}, {reval}, {"auto-saved R.tpl"}},
    };
    for (const Case& c : cases) {
        TFakeView view;
        TFakeData data;
        TFakeEditors editors;
        data.autoSaves = c.found;
        data.noExternalIncomings = c.noExternalIncomings;
        view.answers = c.answers;
        TMainWindowLogic logic(TMainWindowPorts{view, data, nullptr, nullptr}, dispatcher_);
        logic.TimerFired(TMainTimer::OnShow);
        EXPECT_EQ(view.questions, c.questions) << c.name;
        EXPECT_EQ(editors.opened, c.opened) << c.name;
    }
}

TEST_F(MainWindowLogicTest, KeyboardWedge)
{
    struct Case {
        const char* name;
        TWedgeMessage message;
        bool inputOpen;
        std::string typed;
        bool consumed;
        int inputRuns;
        std::vector<std::string> catalogue;
    };
    const TWedgeMessage f12{TWedgeMessage::Kind::KeyDown, kVkF12, false, false, false, false};
    // Differs from f12 in the third flag alone, which is Ctrl; that is enough for the key to be
    // left to others.
    const TWedgeMessage ctrlF12{TWedgeMessage::Kind::KeyDown, kVkF12, false, false, true, false};
    const TWedgeMessage start28{TWedgeMessage::Kind::Char, 28, false, false, false, false};
    // Being consumed and opening the input are separate: with the window already open F12 is still
    // swallowed, but no second input runs. An empty text counts as cancelled and reaches no
    // catalogue.
    const Case cases[] = {
        {"F12 collects a barcode", f12, false, "4600003", true, 1, {"4600003"}},
        {"character 28 too", start28, false, "4600004", true, 1, {"4600004"}},
        {"cancelled input sends nothing", f12, false, "", true, 1, {}},
        {"the input window already open", f12, true, "x", true, 0, {}},
        {"Ctrl+F12 passes on", ctrlF12, false, "x", false, 0, {}},
    };
    for (const Case& c : cases) {
        TFakeCatalog catalog;
        TFakeView view;
        TFakeData data;
        view.inputOpen = c.inputOpen;
        view.typedBarcode = c.typed;
        TMainWindowLogic logic(TMainWindowPorts{view, data, nullptr, nullptr}, dispatcher_);
        EXPECT_EQ(logic.WedgeMessage(c.message), c.consumed) << c.name;
        // Runs what the message has posted, so that the barcode can reach the catalogue before the
        // counts are compared.
        dispatcher_.ProcessPending();
        EXPECT_EQ(view.inputRuns, c.inputRuns) << c.name;
        EXPECT_EQ(catalog.shown, c.catalogue) << c.name;
    }
}

TEST_F(MainWindowLogicTest, BarcodesOfTheMainComputerAndTheReaderReachTheListener)
{
    // A port other than -1 makes FormCreate start the reader, which the call of onCode below
    // depends on.
    data_.reader = TReaderSettings{1, 0, "9600"};
    auto logic = Make();
    logic->FormCreate();
    std::vector<std::string> got;
    logic->BarCodeHolder().Attach([&](const std::string& v) { got.push_back(v); });
    WarehouseShell().BarCodeReady("from main");
    // Delivers the code from a foreign thread, as a reader may. The dispatcher carries it over to
    // the test's thread, where the wait below pumps it; the long time limit matters only if a code
    // is lost.
    std::thread worker([this] { reader_.onCode("from reader"); });
    worker.join();
    ASSERT_TRUE(dispatcher_.WaitUntil([&] { return got.size() == 2; }, 60000));
    EXPECT_EQ(got, (std::vector<std::string>{"from main", "from reader"}));
    // Without a window WarehouseShell() still returns a usable object that ignores the barcode, so
    // callers need no check and the count stays at 2.
    logic.reset();
    EXPECT_NE(&WarehouseShell(), nullptr);
    WarehouseShell().BarCodeReady("after the window");  // the absent shell: nothing
    dispatcher_.ProcessPending();
    EXPECT_EQ(got.size(), 2u);
}

// Nobody is attached to the barcode holder and no TFakeCatalog is in place, so the code falls
// through both and must at least leave a trace in the log.
TEST_F(MainWindowLogicTest, WithoutCatalogueABarcodeNobodyWantsIsLogged)
{
    auto logic = Make();
    logic->BarCodeReady("4600005");
    dispatcher_.ProcessPending();
    ASSERT_FALSE(data_.log.empty());
    EXPECT_NE(data_.log.back().find("4600005"), std::string::npos);
}

TEST_F(MainWindowLogicTest, CtrlAltDListsTheDataSets)
{
    auto logic = Make();
    // The last two flags must both be set and the first clear. The trace holds a single entry, so
    // the two refused combinations did nothing besides returning false.
    EXPECT_TRUE(logic->FormKeyDown(0x44, false, true, true));
    EXPECT_FALSE(logic->FormKeyDown(0x44, false, true, false));
    EXPECT_FALSE(logic->FormKeyDown(0x44, true, true, true));
    EXPECT_EQ(data_.trace, std::vector<std::string>{"data sets"});
}

TEST_F(MainWindowLogicTest, StatusMessageLetsMessagesRun)
{
    auto logic = Make();
    // Besides setting the text it lets the view process messages once, giving the new text a
    // chance to appear while the caller is still busy.
    logic->ShowStatusMsg("Загрузка...");
    EXPECT_EQ(view_.status[4], "Загрузка...");
    EXPECT_EQ(view_.processed, 1);
}

}  // namespace
}  // namespace warehouse

namespace warehouse {
namespace {

// Each way of opening a draft needs an open shift. The third case also checks the split of the
// path: "/in/obj3/00AB.7" becomes the folder "/in/obj3/", with its slash, and the name "00AB.7".
TEST_F(MainWindowLogicTest, DocumentFilesOfTheDraftsBrowser)
{
    struct Case {
        const char* name;
        std::function<void(TMainWindowLogic&)> open;
        const char* opened;
    };
    const Case cases[] = {
        {"revaluation", [](TMainWindowLogic& l) { l.OpenRevalFromTemplate("/drafts/r.tpl"); },
         "revaluation /drafts/r.tpl"},
        {"supplier receipt", [](TMainWindowLogic& l) { l.OpenComingFromTemplate("/drafts/c.tpl"); },
         "supplier receipt /drafts/c.tpl"},
        {"receipt from another object, folder and name apart",
         [](TMainWindowLogic& l) { l.OpenInternalIncomeFromTemplate("/in/obj3/00AB.7"); },
         "internal income /in/obj3/ | 00AB.7"},
    };
    for (const Case& c : cases) {
        TFakeEditors editors;
        TFakeData data;
        TMainWindowLogic logic(TMainWindowPorts{view_, data, nullptr, nullptr}, dispatcher_);
        data.relayOpen = false;
        // Aborts before an editor opens. The same logic object succeeds once relayOpen is true, so
        // the shift is looked up at each call and not remembered from construction.
        EXPECT_THROW(c.open(logic), rtl::EAbort) << c.name << ": a closed shift";
        EXPECT_TRUE(editors.opened.empty()) << c.name;
        data.relayOpen = true;
        c.open(logic);
        EXPECT_EQ(editors.opened, std::vector<std::string>{c.opened}) << c.name;
    }
}

TEST_F(MainWindowLogicTest, TheStationLinksOtherPushesReachTheirPorts)
{
    auto logic = Make();
    logic->FormCreate();
    view_.active = false;
    EXPECT_FALSE(WarehouseShell().ApplicationActive());
    WarehouseShell().StoreWsid(3);
    WarehouseShell().EndProgram(1);
    WarehouseShell().RefreshTable("Relay");
    EXPECT_EQ(data_.trace.back(), "end 1");
    // Searched for, not compared as a whole trace, because FormCreate has left its own entries
    // there. The table refresh goes to the view, the other two calls to the data.
    EXPECT_NE(std::find(data_.trace.begin(), data_.trace.end(), "wsid 3"), data_.trace.end());
    EXPECT_EQ(view_.trace.back(), "refresh Relay");
}

}  // namespace
}  // namespace warehouse
