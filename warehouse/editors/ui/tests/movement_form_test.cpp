// The transfer window offscreen over a trade database: the checks before
// creating in order, a line refused without a cost price, the fill from a
// receipt with a divisor and whole values, creating stores, posts and
// writes the file, and the stored transfer shown read-only writes the same
// file again.
#include <gtest/gtest.h>

#include <QHeaderView>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <map>

#include <QMenu>
#include <QtTest/QTest>
#include <QPushButton>

#include <algorithm>

#include "platform/rtl/format.h"
#include "core/base/runtime/log.h"
#include "core/ui/tests/cell_typing.h"
#include "data/report/report_templates.h"
#include "platform/os/folders.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/ui/movement_form.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/ui/tests/level_titles_check.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/ware_catalog_seam.h"

namespace warehouse::editors {
namespace {

// MovementCheckError gets plain values, so the rules are tried without a window or a database. A
// row gives the number, whether it is taken, the receiver and the lines, then the one message
// expected. The later rows use valid values for everything checked earlier, so a check that moved
// up or down in the order shows as a different message.
TEST(MovementChecks, InOrder)
{
    // The sound line in figures: 2 to move out of a stock of 5, a ware the catalogue knows,
    // counted in "шт", priced at 40, with no free price allowed. The rows below depart from it.
    const TMovementCheckLine tea{101, "Чай", 2, 5, true, "шт", 40, false};
    const TMovementCheckLine sound[] = {tea};
    // Works on a copy of the sound line, so no row changes what another row sees. with(6, 40,
    // false) asks for 6 where the stock is 5, and with(2, 0, true) has no price but is allowed to
    // have none.
    const auto with = [&tea](double quantity, double price, bool freePrice) {
        TMovementCheckLine l = tea;
        l.quantity = quantity;
        l.price = price;
        l.freePrice = freePrice;
        return std::vector<TMovementCheckLine>{l};
    };
    // A single space counts as a blank number. The line of ware 9 would also fail on stock (1 of
    // 0) and on its zero price, so its row shows that the unknown ware is reported before either.
    // An empty optional means that the transfer may be created.
    const struct {
        const char* name;
        std::string number;
        bool exists;
        std::int32_t receiver;
        std::vector<TMovementCheckLine> lines;
        std::optional<std::string> error;
    } cases[] = {
        {"blank number", " ", false, 4, {sound[0]}, "Укажите номер документа"},
        {"number taken", "П-1", true, 4, {sound[0]}, "Документ с номером П-1 уже существует"},
        {"no receiver", "П-1", false, -1, {sound[0]}, "Укажите получателя"},
        {"no lines", "П-1", false, 4, {}, "Выберите товар"},
        {"missing ware", "П-1", false, 4, {{9, "x", 1, 0, false, "", 0, false}},
         "Товар с кодом 9 не найден в справочнике товаров"},
        {"above the stock, in its unit", "П-1", false, 4, with(6, 40, false),
         "Чай: количество к перемещению превышает текущий остаток.\r\nПеремещается: 6 шт; остаток: 5 шт"},
        // The price was taken off the ware after its line was added.
        {"no retail price", "П-1", false, 4, with(2, 0, false), "Товару Чай не назначена розничная цена"},
        {"no retail price, a free price allowed", "П-1", false, 4, with(2, 0, true), std::nullopt},
        {"sound", "П-1", false, 4, {sound[0]}, std::nullopt},
    };
    // The whole optional is compared, so a row expecting no error fails on any text at all, and a
    // row expecting a text fails if nothing is returned.
    for (const auto& c : cases)
        EXPECT_EQ(MovementCheckError(c.number, c.exists, c.receiver, c.lines), c.error) << c.name;
}

// Gives the windows under test an environment without dialogs or a printer: messages are collected
// in shown and the last report in printed. The environment's callbacks keep a pointer to the
// fixture, so a window must not outlive its test; here each is a local of the test body.
class MovementWindow : public warehouse::testing::KindsTest {
protected:
    TMovementWindowEnv Env()
    {
        // A new environment is returned by value at each call, so a test can replace one callback
        // or setting and leave the other windows as they were.
        TMovementWindowEnv env;
        // The clock stands still, so two calls give the same moment and a test can compare times
        // exactly.
        env.now = [] { return rtl::EncodeDateTime(2026, 12, 29, 10, 0, 0, 0); };
        // This object is 7. The requests written below are addressed to 7 and come from object 4,
        // which is also the receiver the new transfer starts with.
        env.ownObject = 7;
        // The object asked about is ignored: whichever it is, the files go to one folder under the
        // test's own folder, where the test looks for them.
        env.folders = [this](std::int32_t) {
            TExchangeSettings s;
            s.ioLongPath = folder_ + "/exchange";
            return s;
        };
        // Questions are answered yes and leave no trace in shown. A test that counts questions or
        // needs a no puts its own callback here.
        env.confirm = [](const std::string&) { return true; };
        // The prefix tells which kind of message was shown, so a warning given in place of an
        // error fails the comparison even when the text is the same.
        env.info = [this](const std::string& t) { shown.push_back("info: " + t); };
        env.error = [this](const std::string& t) { shown.push_back("error: " + t); };
        env.warning = [this](const std::string& t) { shown.push_back("warning: " + t); };
        env.print.templates = [](const char*, const char* layout) { return report::ResolveTemplate({}, layout).tmpl; };
        // The report's ownership moves into the fixture and the previous report is dropped, so
        // Printed searches the latest one only.
        env.print.show = [this](std::unique_ptr<report::TPreparedReport> r) { printed = std::move(r); };
        // The notice's two texts come as separate arguments; they are joined with " | " to be
        // compared as one entry.
        env.notice = [this](const std::string& first, const std::string& second) {
            shown.push_back("notice: " + first + " | " + second);
        };
        return env;
    }
    // False both when the text is absent and when nothing has been printed yet. A check that a
    // text is absent therefore says something only after a print that succeeded, which is why the
    // tests assert PrintClick first.
    bool Printed(const std::string& text) const { return printed && !printed->FindText(text, false).empty(); }
    std::vector<std::string> shown;
    std::unique_ptr<report::TPreparedReport> printed;
};

// A data terminal with a scripted content. Clearing it only counts the call and leaves the content
// in place, so a second read brings the same quantities again and the test can see whether they
// add up.
class MovementTerminal final : public IStockWindows {
public:
    bool IsDctAvailable() override { return true; }
    // Both outputs are replaced, not added to, so any adding up across reads is the window's own
    // work.
    bool ReadDctData(std::map<std::int32_t, double>& quantities, std::vector<std::string>& unrecognised) override
    {
        quantities = read;
        unrecognised = unknown;
        return true;
    }
    void ClearDctData() override { ++clears; }
    std::map<std::int32_t, double> read;
    std::vector<std::string> unknown;
    int clears = 0;
};

// Follows one transfer from an empty window through the receipt, the creation and the file to its
// read-only view. The steps depend on one another: the stock, the document's id and the file name
// checked later come from the creation in the middle.
TEST_F(MovementWindow, FillFromAReceiptCreateAndWriteAgain)
{
    Sql("insert into UnitDict (Code, Name) values (1, 'шт')");
    Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (2, 0, 'Напитки')");
    Sql("update Wares set Units = 1, GroupCode = 2 where Code in (101, 102)");
    StoredReceipt(5, "0007000000000005", 40);  // ten of 101
    TMovementForm form(-1, Env());
    form.show();
    EXPECT_EQ(form.Receiver()->currentIndex(), 0) << "the only other trade object";
    EXPECT_EQ(form.CancelButton()->text(), QString::fromUtf8("Отмена"));
    EXPECT_FALSE(form.PrintButton()->isEnabled()) << "no lines yet";
    EXPECT_FALSE(form.SourcePanel()->isVisible()) << "no source";
    EXPECT_FALSE(form.Number()->isReadOnly());
    {
        // A separate window in its own block, with one setting changed, so the main window keeps
        // its editable number.
        TMovementWindowEnv fixed = Env();
        fixed.numReadOnly = true;
        TMovementForm numbered(-1, fixed);
        EXPECT_TRUE(numbered.Number()->isReadOnly()) << "numReadOnly";
    }
    EXPECT_FALSE(form.AddWare(102, 1)) << "no cost price";
    EXPECT_EQ(shown.back(), "error: Товар 102: у товара отсутствует себестоимость");
    // Receipt 5 holds ten of ware 101. Divided by 3 that is 3.33, and with whole values asked for
    // the line gets 3.
    ASSERT_TRUE(form.FillFromReceipt(5, 3, true));
    ASSERT_EQ(form.Lines()->rowCount(), 1);
    EXPECT_EQ(form.Lines()->item(0, 2)->text(), "3");
    EXPECT_TRUE(form.PrintButton()->isEnabled()) << "lines and a receiver";
    EXPECT_TRUE(form.SourcePanel()->isVisible());
    EXPECT_EQ(form.SourceLabel()->text(), QString::fromUtf8("Приём №: П-1 от 01.12.2026 10:00:00"));
    EXPECT_EQ(form.SourceVatLabel()->text(), QString::fromUtf8("20% (включен в цену)"));
    // Taking the receiver away must disable printing although the line is still there. It is put
    // back right after, because creating needs a receiver too.
    form.Receiver()->setCurrentIndex(-1);
    EXPECT_FALSE(form.PrintButton()->isEnabled()) << "no receiver";
    form.Receiver()->setCurrentIndex(0);
    std::vector<std::string> logged;
    // The hook writes into a local vector through a reference, so the previous hook has to be back
    // in place before that vector goes out of scope. It is set just before creating to catch the
    // line logged by it.
    const core::LogLineHook before = core::SetOnLogLine([&logged](const std::string& line) { logged.push_back(line); });
    ASSERT_TRUE(form.CreateClick()) << ::testing::PrintToString(shown);
    // Creating also posts: the stock falls from 10 by the 3 moved.
    EXPECT_DOUBLE_EQ(Stock(101), 7);
    // The id is read from the stored row, since the file is named after it: the id, a dot and 4,
    // the receiver's code.
    const std::string docId = rtl::VarToStr(Value("select docID from wareMovings where code = ?", {form.Code()}));
    // The same two texts reach three places in three forms: LastTexts joins them with a line
    // break, the notice takes them apart, and the log has them on one line after a row of dashes.
    EXPECT_EQ(form.LastTexts(), "Документ создан.\nНакладная сохранена в файл " + docId + ".4");
    EXPECT_EQ(shown.back(), "notice: Документ создан. | Накладная сохранена в файл " + docId + ".4");
    core::SetOnLogLine(before);
    const std::string line = "-----Документ создан. Накладная сохранена в файл " + docId + ".4";
    // The text is searched for inside each line, so whatever the log puts before or after it does
    // not matter.
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                            [&line](const std::string& l) { return l.find(line) != std::string::npos; }))
        << ::testing::PrintToString(logged);
    EXPECT_TRUE(os::FileExists(folder_ + "/exchange/" + docId + ".4"));

    // A transfer's code in place of -1 opens the stored transfer for viewing only, which changes
    // the title, the caption of the closing button and the date field.
    TMovementForm view(form.Code(), Env());
    view.show();
    EXPECT_EQ(view.windowTitle(), QString::fromUtf8("Перемещение товара (просмотр документа)"));
    EXPECT_EQ(view.CancelButton()->text(), QString::fromUtf8("Закрыть"));
    EXPECT_TRUE(view.CreatedAtEdit()->isEnabled());
    EXPECT_FALSE(view.CreatedAtEdit()->text().isEmpty());
    {
        TMovementForm fresh(-1, Env());
        EXPECT_FALSE(fresh.CreatedAtEdit()->isEnabled()) << "a new transfer is dated at its creation";
        EXPECT_TRUE(fresh.CreatedAtEdit()->text().isEmpty());
    }
    // The reversal is written straight to the table, so only the title of a window opened
    // afterwards is tried. The row is set back below before the first view writes its file again.
    Sql("update wareMovings set IsReversed = 1, ReverseDate = '2026-12-30 08:15:00' where code = " +
        std::to_string(form.Code()));
    TMovementForm reversed(form.Code(), Env());
    EXPECT_EQ(reversed.windowTitle().toStdString(), "Перемещение товара (сторнировано 30.12.2026 8:15:00)") << "the system's date-time text";
    Sql("update wareMovings set IsReversed = 0, ReverseDate = NULL where code = " + std::to_string(form.Code()));
    EXPECT_TRUE(view.Number()->isReadOnly());
    // Writing again gives the same file name, as it comes from the stored id; only the first text
    // differs, "сохранен" in place of "создан".
    ASSERT_TRUE(view.SaveFileAgain());
    EXPECT_EQ(view.LastTexts(), "Документ сохранен.\nНакладная сохранена в файл " + docId + ".4");
    EXPECT_EQ(shown.back(), "notice: Документ сохранен. | Накладная сохранена в файл " + docId + ".4");
}

// The whole way of a request: its file is found in the inbox, its line and number go into the
// window, and the created transfer keeps the request's id. By that time the request counts as
// processed, and a second window finds nothing to load.
TEST_F(MovementWindow, FillFromAPlainTextRequestThenItIsProcessed)
{
    Sql("insert into UnitDict (Code, Name) values (1, 'шт')");
    Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (2, 0, 'Напитки')");
    Sql("update Wares set Units = 1, GroupCode = 2 where Code = 101");
    const std::string inbox = folder_ + "/inbox";
    // Object 4 asks this object (7) for 2.5 of 101.
    data::TTextRequest r;
    r.number = "З-9";
    r.senderCode = 4;
    r.receiverCode = 7;
    r.id = "0004000000000009";
    r.createdAt = "28.12.2026 9:00:00";
    data::TTextRequestLine line;
    line.wareCode = 101;
    line.wareName = "Товар 101";
    line.quantity = 2.5;
    r.lines = {line};
    WriteTextRequest(inbox, r);
    TMovementWindowEnv env = Env();
    env.requestFolders = [inbox] { return std::vector<std::string>{inbox}; };
    TMovementForm form(-1, env);
    form.show();
    // Taken before the fill, because the fill appends the request's number to the number the
    // window already had.
    const QString number = form.Number()->text();
    ASSERT_TRUE(form.FillFromRequests()) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown.back(), "info: Заявка успешно загружена.");
    ASSERT_EQ(form.Lines()->rowCount(), 1);
    // A quantity with a fraction passes unrounded here: unit 1 was entered without the IsPiece
    // mark, which is what makes a later test refuse 1.5.
    EXPECT_EQ(form.Lines()->item(0, 2)->text(), "2.5");
    EXPECT_EQ(form.Number()->text(), number + QString::fromUtf8(" (Заяв.З-9)"));
    ASSERT_TRUE(form.CreateClick()) << ::testing::PrintToString(shown);
    // The stored transfer points to the request through sourceDocID, the column that holds the id
    // of its source document.
    EXPECT_EQ(rtl::VarToStr(Value("select sourceDocID from wareMovings where code = ?", {form.Code()})), r.id);
    // The request is processed now: offered for deletion, never loaded again.
    TMovementForm again(-1, env);
    EXPECT_FALSE(again.FillFromRequests());
    // The name is built from the request's id and the object it is addressed to, so the test can
    // find the file without listing the folder.
    EXPECT_FALSE(os::FileExists(inbox + "/" + data::TextRequestFileName(r.id, 7)));
    EXPECT_EQ(shown.back(), "error: Заявки не найдены");
}

// The wares of a plain-text request against the catalogue: the main store
// refuses a request naming a ware it does not know, a differing name is asked.
TEST_F(MovementWindow, APlainTextRequestsWaresAreCheckedAgainstTheCatalogue)
{
    // The answer matters only in the rows where a question is expected. The unknown ware is
    // refused or added without asking, depending on mainStore alone, while the differing name
    // leaves the decision to the user.
    const struct {
        const char* name;
        bool mainStore;
        std::int32_t ware;
        const char* wareName;
        bool answer;
        bool loaded;
        std::vector<std::string> shown;
    } cases[] = {
        {"unknown ware in the main store", true, 999, "Чужой товар", true, false,
         {"info: Товар Чужой товар с кодом 999 не найден. Загрузка не произведена."}},
        {"unknown ware elsewhere is added", false, 999, "Чужой товар", true, true, {}},
        {"differing name, go on", false, 101, "Товар сто один", true, true, {"confirm: Наименование товара с кодом 101 отличается (Товар 101 <- Товар сто один). Продолжить загрузку?"}},
        {"differing name, stop", false, 101, "Товар сто один", false, false, {"confirm: Наименование товара с кодом 101 отличается (Товар 101 <- Товар сто один). Продолжить загрузку?"}},
    };
    // Counting from 20 gives the cases 21 to 24, always two digits, so that the id stays 16
    // characters long like the other request ids here: 21 makes 0004000000000021.
    int n = 20;
    for (const auto& c : cases) {
        const std::string inbox = folder_ + "/inbox" + std::to_string(++n);
        data::TTextRequest r;
        r.number = "З-" + std::to_string(n);
        r.senderCode = 4;
        r.receiverCode = 7;
        r.id = "00040000000000" + std::to_string(n);
        r.createdAt = "28.12.2026 9:00:00";
        data::TTextRequestLine line;
        line.wareCode = c.ware;
        line.wareName = c.wareName;
        line.quantity = 1;
        r.lines = {line};
        WriteTextRequest(inbox, r);
        // This setting is not part of the window's environment and would last beyond the case, so
        // it is set before the window is built and put back to false at the end of each round.
        data::SetMainStore(c.mainStore);
        TMovementWindowEnv env = Env();
        env.requestFolders = [inbox] { return std::vector<std::string>{inbox}; };
        // Records the question as well as answering it, so the expected list shows both that it
        // was asked and how it was worded.
        env.confirm = [this, &c](const std::string& text) {
            shown.push_back("confirm: " + text);
            return c.answer;
        };
        TMovementForm form(-1, env);
        // Cleared after the window is built, so that the list holds only what the loading itself
        // shows.
        shown.clear();
        // The file is named directly instead of being searched for in the inbox. On this way a
        // successful load says nothing, hence the empty list in the second row; the "успешно
        // загружена" text is expected only after FillFromRequests.
        EXPECT_EQ(form.FillFromRequestFile(inbox + "/" + data::TextRequestFileName(r.id, 7)), c.loaded) << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        // A refused request must leave no partial lines behind: one line when loaded, none
        // otherwise.
        EXPECT_EQ(form.Lines()->rowCount(), c.loaded ? 1 : 0) << c.name;
        data::SetMainStore(false);
    }
}

// Two requests wait in the inbox: one is loaded, and the user is told
// that another may be loaded after it; the last one is loaded alone.
TEST_F(MovementWindow, ARequestLoadedWhileAnotherWaitsSaysSo)
{
    const std::string inbox = folder_ + "/inbox";
    // The number contains the id, so the window's number later tells which of the two requests was
    // loaded.
    for (const char* id : {"0004000000000009", "0004000000000010"}) {
        data::TTextRequest r;
        r.number = std::string("З-") + id;
        r.senderCode = 4;
        r.receiverCode = 7;
        r.id = id;
        r.createdAt = "28.12.2026 9:00:00";
        data::TTextRequestLine line;
        line.wareCode = 101;
        line.wareName = "Товар 101";
        line.quantity = 1;
        r.lines = {line};
        WriteTextRequest(inbox, r);
    }
    TMovementWindowEnv env = Env();
    env.requestFolders = [inbox] { return std::vector<std::string>{inbox}; };
    TMovementForm first(-1, env);
    ASSERT_TRUE(first.FillFromRequests()) << ::testing::PrintToString(shown);
    ASSERT_GE(shown.size(), 2u);
    // The order matters to the user: first that this request is loaded, then that others are
    // waiting.
    EXPECT_EQ(shown[shown.size() - 2], "info: Заявка успешно загружена.");
    EXPECT_EQ(shown.back(), "info: Найдены ещё заявки, которые могут быть загружены.");

    // With one file left the notice is not given.
    const std::string loaded = first.Number()->text().contains(QString::fromUtf8("0004000000000009"))
                                   ? "0004000000000009"
                                   : "0004000000000010";
    // No transfer was created from the loaded request, so its file would still be waiting; it is
    // removed by hand to leave one. The test does not assume which of the two is taken first.
    ASSERT_TRUE(os::DeleteFile(inbox + "/" + data::TextRequestFileName(loaded, 7)));
    shown.clear();
    TMovementForm second(-1, env);
    ASSERT_TRUE(second.FillFromRequests()) << ::testing::PrintToString(shown);
    // The whole list is compared, so any additional message, such as the one about further
    // requests, fails the test.
    EXPECT_EQ(shown, std::vector<std::string>{"info: Заявка успешно загружена."});
}

// The same goods are printed twice: from the new window before anything is stored, and from the
// stored transfer with other settings. The amounts differ by the price used, 5 at 50 in the first
// and 5 at 30 in the second.
TEST_F(MovementWindow, PrintsOfANewAndAStoredTransfer)
{
    StoredReceipt(5, "0007000000000005", 40);
    TMovementForm form(-1, Env());
    form.show();
    EXPECT_FALSE(form.VatPrintOffered()) << "no source";
    EXPECT_FALSE(form.PrintClick(TMovementPrint::Internal));
    EXPECT_EQ(shown.back(), "error: Выберите товар") << "the checks before creating run first";
    // Ten divided by 2 gives the five that the amounts below are worked out from.
    ASSERT_TRUE(form.FillFromReceipt(5, 2, false));
    EXPECT_TRUE(form.VatPrintOffered()) << "a receipt as the source";
    ASSERT_TRUE(form.PrintClick(TMovementPrint::Internal)) << ::testing::PrintToString(shown);
    EXPECT_TRUE(Printed("от документ не проведён"));
    EXPECT_TRUE(Printed("Приём №: П-1 от 01.12.2026 10:00:00"));
    EXPECT_TRUE(Printed("Получатель: АЗС 4"));
    // Checked on the internal form first, so that the same text found after the next print can
    // only come from the form with VAT.
    EXPECT_FALSE(Printed("В том числе НДС:"));
    ASSERT_TRUE(form.PrintClick(TMovementPrint::WithVat));
    EXPECT_TRUE(Printed("В том числе НДС:"));
    ASSERT_TRUE(form.PrintClick(TMovementPrint::Torg13));
    EXPECT_TRUE(Printed("Унифицированная форма № ТОРГ-13"));
    EXPECT_TRUE(Printed("250,00")) << "five at the retail price of 50";
    ASSERT_TRUE(form.CreateClick()) << ::testing::PrintToString(shown);

    // The stored transfer is opened with a changed copy of the settings: TORG-13 at cost prices,
    // and a callback for printing labels. The first window has no such callback, so its label
    // button stays hidden.
    TMovementWindowEnv costs = Env();
    costs.torgSelfPrice = true;
    std::vector<TMovedPrintLine> labelled;
    // Starts at -1, which is no style, so a callback that was never called cannot pass for one
    // called with style 0.
    int labelStyle = -1;
    costs.printLabels = [&](int style, bool, const std::vector<TMovedPrintLine>& lines) {
        labelStyle = style;
        labelled = lines;
    };
    EXPECT_FALSE(form.LabelsButton()->isVisible()) << "no label printing";
    TMovementForm view(form.Code(), costs);
    view.show();
    ASSERT_TRUE(view.LabelsButton()->isVisible());
    ASSERT_TRUE(view.LabelsButton()->isEnabled());
    ASSERT_TRUE(view.LabelsButton()->menu());
    // The transfer's own wording of the templates with barcodes.
    const QList<QAction*> labelItems = view.LabelsButton()->menu()->actions();
    ASSERT_EQ(labelItems.size(), 5);
    EXPECT_EQ(labelItems[2]->text(), QString::fromUtf8("Печатать ценники (шаблон 1, со штрих-кодом)"));
    EXPECT_EQ(labelItems[3]->text(), QString::fromUtf8("Печатать ценники (шаблон 2, со штрих-кодом)"));
    // The second item, index 1, hands over style 1 together with the transfer's lines: five of 101
    // at the retail price of 50, even though TORG-13 in this window uses the cost price.
    view.LabelsButton()->menu()->actions().at(1)->trigger();
    EXPECT_EQ(labelStyle, 1);
    ASSERT_EQ(labelled.size(), 1u);
    EXPECT_EQ(labelled[0].wareCode, 101);
    EXPECT_DOUBLE_EQ(labelled[0].quantity, 5);
    EXPECT_DOUBLE_EQ(labelled[0].retailPrice, 50);
    EXPECT_TRUE(view.VatPrintOffered()) << "the stored source is the receipt";
    ASSERT_TRUE(view.PrintClick(TMovementPrint::Torg13));
    // 5 × 30 = 150, while the first window printed 5 × 50 = 250 for the same line.
    EXPECT_TRUE(Printed("150,00")) << "five at the cost price of 30";
    // The words found in the first print are gone once the transfer has been created.
    EXPECT_FALSE(Printed("документ не проведён"));
}

// Reads the terminal twice into one window. Ware 101 gets 2 + 2 = 4 on a single line, 102 is left
// out for its missing cost price, and the one unknown barcode is only counted.
TEST_F(MovementWindow, TerminalQuantitiesAddUpAndUnpricedWaresStayOut)
{
    MovementTerminal terminal;
    terminal.read = {{101, 2}, {102, 1}};
    terminal.unknown = {"460"};
    // The terminal is installed for the whole program before the window is built, and the previous
    // one returns only after the inner block has destroyed the window, so the window does not
    // outlive the terminal it may use.
    IStockWindows* previous = SetStockWindows(&terminal);
    {
        TMovementForm form(-1, Env());
        form.show();
        EXPECT_TRUE(form.ReadTerminalButton()->isVisible());
        ASSERT_TRUE(form.ReadTerminalClick());
        ASSERT_TRUE(form.ReadTerminalClick());
        ASSERT_EQ(form.Lines()->rowCount(), 1) << "102 has no cost price";
        EXPECT_EQ(form.Lines()->item(0, 2)->text(), "4");
        EXPECT_EQ(shown.back(), std::string("warning: ") + kTerminalUnpricedWarning);
        // The unknown barcodes are reported before the unpriced wares. Their number is that of one
        // read, 1, not a sum over both.
        EXPECT_EQ(shown[shown.size() - 2], "warning: С ТСД принято неизвестных штрих-кодов: 1\r\nОни проигнорированы");
        // Each read is followed by clearing the terminal, otherwise the next real read would bring
        // the same goods again.
        EXPECT_EQ(terminal.clears, 2);
    }
    SetStockWindows(previous);
}

// A catalogue that opens nothing: it remembers the ware it was asked to start from and returns the
// one the test has chosen, or -1 when none was set.
class MovementCatalogue final : public IWareCatalog {
public:
    bool ShowWareCatalog(const std::string&) override { return false; }
    std::int32_t PickFromWareCatalog(std::int32_t current) override
    {
        positioned = current;
        return chosen;
    }
    std::int32_t positioned = -1, chosen = -1;
};

// "Создать" asks about the shift and the moment again: the window may have
// been opened while the shift was open. Each refusal stores nothing; the
// line the operator added by mistake goes with "Удалить" or Delete.
TEST_F(MovementWindow, CreateRefusesOutsideAShiftAndLinesAreDeletedFromTheGrid)
{
    const rtl::TDateTime now = Env().now();
    // The first two rows name the message. The third has an empty optional, so only the refusal
    // itself is checked there and not its wording.
    const struct {
        const char* name;
        bool inProgress;
        bool closedPeriod;
        bool outsideShifts;
        std::optional<std::string> shown;
    } cases[] = {
        {"the shift closed meanwhile", false, false, false,
         "error: Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену."},
        {"in the closed period", true, true, false, "error: Нельзя создавать документ в закрытом периоде"},
        {"in no shift", true, false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TFakeSlices slices;
        slices.outsideShifts = c.outsideShifts;
        TMovementWindowEnv env = Env();
        env.saveChecks.relayInProgress = [&c] { return c.inProgress; };
        // Keeps the moments the window asks about, to show below that the period is checked once
        // and for the current time.
        std::vector<rtl::TDateTime> asked;
        env.saveChecks.inClosedPeriod = [&c, &asked](rtl::TDateTime t) {
            asked.push_back(t);
            return c.closedPeriod;
        };
        shown.clear();
        TMovementForm form(-1, env);
        form.show();
        // The figures are the ware, the quantity, the cost price and the retail price: four of 101
        // at 30 and 50. The line is sound, so the refusal can only come from the shift or the
        // period.
        form.LoadOnward({{101, 4, 30, 50}});
        EXPECT_FALSE(form.CreateClick());
        if (c.shown) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), *c.shown);
        }
        if (c.inProgress) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], now) << "a new transfer is created now";
        }
        // Three signs that nothing was stored: the window still has no code, the stock is still
        // 10, and the table of transfers is empty. The last one also covers the rounds before, as
        // they share the database.
        EXPECT_EQ(form.Code(), -1);
        EXPECT_DOUBLE_EQ(Stock(101), 10) << "nothing moved";
        EXPECT_EQ(Value("select count(*) from wareMovings", {}), rtl::Variant(0));
    }

    TMovementForm form(-1, Env());
    form.show();
    // Two lines, so that one can go with the button and the other with the key. After the first is
    // deleted, 103 moves up into row 0.
    form.LoadOnward({{101, 4, 30, 50}, {103, 1, 30, 50}});
    ASSERT_EQ(form.Lines()->rowCount(), 2);
    ASSERT_TRUE(form.DeleteButton()->isEnabled());
    // The button deletes the current line, so one has to be chosen first.
    form.Lines()->setCurrentCell(0, 0);
    form.DeleteButton()->click();
    ASSERT_EQ(form.Lines()->rowCount(), 1);
    EXPECT_EQ(form.Lines()->item(0, 0)->text(), QString("103"));
    // Delete is handled by the grid, so the focus goes there before the key is sent. No cell is
    // chosen again: the grid still has a current line after the first deletion.
    form.Lines()->setFocus();
    QTest::keyClick(form.Lines(), Qt::Key_Delete);
    EXPECT_EQ(form.Lines()->rowCount(), 0);
    // An emptied window can be filled again and used: four of ten leave 6.
    form.LoadOnward({{101, 4, 30, 50}});
    ASSERT_TRUE(form.CreateClick()) << ::testing::PrintToString(shown);
    EXPECT_DOUBLE_EQ(Stock(101), 6);
    // A stored transfer is only looked at.
    TMovementForm view(form.Code(), Env());
    view.show();
    EXPECT_FALSE(view.DeleteButton()->isEnabled());
    view.Lines()->setCurrentCell(0, 0);
    EXPECT_FALSE(view.DeleteLineClick());
    EXPECT_EQ(view.Lines()->rowCount(), 1);
}

TEST_F(MovementWindow, OnwardLinesBecomeANewTransfer)
{
    TMovementForm form(-1, Env());
    form.show();
    form.LoadOnward({{101, 4, 30, 50}});
    ASSERT_EQ(form.Lines()->rowCount(), 1);
    // The stock at hand sits before the quantity, as the catalogue has it
    // now, under the one "Товар" of the ware's columns.
    testing::ExpectWareTitlesShared(*form.Lines(), {"Товар|Код", "Товар|Наименование", "Товар|В наличии", "Кол-во",
                                                    "Учетная цена (себест.)", "Розничная цена"});
    // Shown order and stored order differ here. The stock is shown third, but column 2 of the
    // items is the quantity, so the stock's own index has to be asked from the header.
    QHeaderView* header = form.Lines()->horizontalHeader();
    const int stockColumn = header->logicalIndex(2);
    EXPECT_EQ(form.Lines()->item(0, stockColumn)->text(), QString::fromStdString(rtl::FormatFloat("0.###", Stock(101))));
    // The stock is shown for information only; were it editable, a typed figure could be mistaken
    // for the quantity.
    EXPECT_FALSE(form.Lines()->item(0, stockColumn)->flags() & Qt::ItemIsEditable);
    MovementCatalogue catalogue;
    IWareCatalog* previous = SetWareCatalog(&catalogue);
    catalogue.chosen = 101;
    // Choosing the ware the line already holds is refused like any other ware already present. The
    // catalogue is still opened at the line's ware, as positioned shows.
    EXPECT_FALSE(form.LineCatalogue(0)) << "already in the transfer";
    EXPECT_EQ(catalogue.positioned, 101);
    catalogue.chosen = 102;
    EXPECT_FALSE(form.LineCatalogue(0)) << "102 has no cost price";
    EXPECT_EQ(shown.back(), "error: Товар 102: у товара отсутствует себестоимость");
    SetWareCatalog(previous);
    // Both refused choices must leave the line as it was, with the name of 101 and ready to be
    // created.
    ASSERT_EQ(form.Lines()->rowCount(), 1);
    EXPECT_EQ(form.Lines()->item(0, 1)->text(), QString::fromUtf8("Товар 101"));
    ASSERT_TRUE(form.CreateClick()) << ::testing::PrintToString(shown);
    EXPECT_DOUBLE_EQ(Stock(101), 6);
}

// Scans reach the window in two ways, through the program's barcode holder and by calling
// InputBarcode. Known codes add a line, a repeated ware gives an error, and an unknown code rings
// the bell.
TEST_F(MovementWindow, ScannedWaresJoinANewTransferAtTheCataloguesPrices)
{
    // Each barcode leads to a ware and a flag that several wares share it. The last key has 14
    // digits with a leading zero, as the GTIN stands after "01" in a marking code; the whole
    // scanned code is not in the map.
    std::map<std::string, std::pair<std::int32_t, bool>> barcodes{
        {"4601234567890", {101, false}}, {"4600000000002", {102, true}}, {"04601234567891", {102, false}}};
    std::vector<std::string> bells;
    TMovementWindowEnv env = Env();
    env.findWareByBarcode = [&barcodes](const std::string& b) {
        const auto it = barcodes.find(b);
        // Ware -1 means that the barcode is unknown.
        return it == barcodes.end() ? std::make_pair(-1, false) : it->second;
    };
    // Returns 103 although the map has 102 for the shared barcode, so the second line shows that
    // the user's choice wins.
    env.pickMultiBarcodeWare = [](const std::string&) { return 103; };
    env.ringBell = [&bells](const std::string& t) { bells.push_back(t); };
    TBarCodeHolder holder;
    // The holder is a local object registered for the whole program, so it is taken out again at
    // the end, after the window's block has closed.
    SetProgramBarCodeHolder(&holder);
    {
        TMovementForm form(-1, env);
        form.show();
        holder.SetValue("4601234567890", true);
        ASSERT_EQ(form.Lines()->rowCount(), 1) << "through the reader";
        EXPECT_EQ(form.Lines()->currentRow(), 0);
        // A scanned ware starts with quantity 0, so the cursor is placed where the operator has to
        // type it.
        EXPECT_EQ(form.Lines()->currentColumn(), 2) << "the quantity takes the focus";
        EXPECT_FALSE(form.InputBarcode("4601234567890"));
        EXPECT_EQ(shown.back(), "error: Товар уже присутствует в документе");
        EXPECT_FALSE(form.InputBarcode("4609999999999"));
        EXPECT_EQ(bells, (std::vector<std::string>{"Товар не найден"}));
        EXPECT_TRUE(form.InputBarcode("4600000000002")) << "several wares: the chosen one, unpriced or not";
        // A marking code is looked up by its GTIN.
        EXPECT_TRUE(form.InputBarcode("0104601234567891" "21" "XYZ12"));
        // The lines stand in the order of scanning: 101, then the chosen 103, then 102 found by
        // its GTIN. The refused and the unknown scans left none.
        const std::vector<TMovedPrintLine> lines = form.PrintLines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].wareCode, 101);
        EXPECT_DOUBLE_EQ(lines[0].quantity, 0);
        EXPECT_DOUBLE_EQ(lines[0].selfPrice, 30);
        EXPECT_DOUBLE_EQ(lines[0].retailPrice, 50);
        EXPECT_EQ(lines[1].wareCode, 103);
        EXPECT_DOUBLE_EQ(lines[1].retailPrice, 100);
        EXPECT_EQ(lines[2].wareCode, 102);
        form.hide();
        // The same scan added a line while the window was visible; now the count has to stay at
        // three.
        holder.SetValue("4600000000002", true);
        EXPECT_EQ(form.Lines()->rowCount(), 3) << "a hidden window hears no scans";
    }
    SetProgramBarCodeHolder(nullptr);
}

// Only remembers which wares the motion was asked for, so a test can see that the double click
// reached it with the right code.
class MotionWindows final : public IStockWindows {
public:
    bool ShowWareMotion(std::int32_t wareCode) override
    {
        shown.push_back(wareCode);
        return true;
    }
    std::vector<std::int32_t> shown;
};

// A quantity typed and left with Tab: the correction of a refused one (its
// one message) goes into the refused cell, not into the next one Tab moved
// to.
TEST_F(MovementWindow, TheCorrectionOfARefusedQuantityGoesIntoItsCell)
{
    TMovementForm form(-1, Env());
    form.show();
    ASSERT_TRUE(form.AddWare(101, 1));
    QTableWidget& grid = *form.Lines();
    const int quantity = 2;
    // The steps work on one cell in turn, so each result rests on the one before: 1 stays after
    // the refused 0, becomes 2, and stays 2 after the emptied cell is refused.
    const struct {
        const char* name;
        const char* typed;
        bool refused;
        const char* cell;
    } steps[] = {
        {"no quantity", "0", true, "1"},
        {"a quantity", "2", false, "2"},
        {"emptied", "", true, "2"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        shown.clear();
        core::ui::testing::TypeIntoCell(grid, 0, quantity, QString::fromUtf8(s.typed));
        // Lets work the window has put off in the event queue run, such as moving the cursor back,
        // before the cell and the focus are looked at.
        QApplication::processEvents();
        // Exactly one message for a refusal, since leaving the cell and moving back to it could
        // each set off the check again.
        EXPECT_EQ(shown.size(), s.refused ? 1u : 0u) << ::testing::PrintToString(shown);
        EXPECT_EQ(grid.item(0, quantity)->text().toStdString(), s.cell);
        if (s.refused) {
            EXPECT_TRUE(core::ui::testing::KeysGoToCell(grid, 0, quantity))
                << "the correction goes into the refused cell";
        }
    }
}

TEST_F(MovementWindow, ZeroStockLinesGoAndAltDoubleClickShowsTheMotion)
{
    AddWare(104, 3, 10, 5);
    // Without a cost price these two would be refused when added, and there would be no lines
    // without stock to remove.
    Sql("update Wares set AvgSelfPrice = 5 where Code in (102, 103)");
    MotionWindows motion;
    IStockWindows* previous = SetStockWindows(&motion);
    {
        TMovementForm form(-1, Env());
        form.show();
        // The wares without stock stand first and last around 101, so removing a line must not
        // make the pass over the rows skip another.
        for (int ware : {102, 101, 103}) ASSERT_TRUE(form.AddWare(ware, 1)) << ware;
        // "Добавить" without a typed code: the pick window's ware.
        TMovementWindowEnv picking = Env();
        picking.pickWare = [] { return 104; };
        TMovementForm picked(-1, picking);
        picked.show();
        // The button is found by its caption, as the test has no accessor for it. The pick window
        // is replaced by a callback that returns 104.
        for (QPushButton* b : picked.findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8("Добавить")) QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_EQ(picked.PrintLines().size(), 1u);
        EXPECT_EQ(picked.PrintLines()[0].wareCode, 104);
        ASSERT_TRUE(form.AddWare(104, 1));
        Sql("update Wares set Amount = 0.0001 where Code = 104");
        // value(0) gives a null pointer when the menu is empty, so the next check fails plainly
        // instead of reading past the end of the list.
        QAction* zero = form.OperationsMenu()->actions().value(0);
        ASSERT_NE(zero, nullptr);
        EXPECT_EQ(zero->text(), QString::fromUtf8("Удалить товары, имеющие нулевой остаток"));
        zero->trigger();
        std::vector<std::int32_t> left;
        for (const TMovedPrintLine& l : form.PrintLines()) left.push_back(l.wareCode);
        EXPECT_EQ(left, (std::vector<std::int32_t>{101, 104})) << "102 and 103 have none; 104 a little";
        // The number of removed lines is returned; a second pass finds nothing more and gives 0.
        EXPECT_EQ(form.DeleteZeroStockClick(), 0);

        // Row 1 is ware 104 now that the lines without stock are gone, and column 0 holds its
        // code. The click is sent to the viewport, because the item's rectangle is in the
        // viewport's coordinates.
        const QRect code = form.Lines()->visualItemRect(form.Lines()->item(1, 0));
        QTest::mouseDClick(form.Lines()->viewport(), Qt::LeftButton, Qt::AltModifier, code.center());
        EXPECT_EQ(motion.shown, (std::vector<std::int32_t>{104}));
        EXPECT_FALSE(form.LineDoubleClick(0, 0, false)) << "the catalogue opens from the name only";
        // There is no row 7, so even with Alt nothing is opened.
        EXPECT_FALSE(form.LineDoubleClick(7, 1, true));

        // Typed quantities: 104 has 0.0001 now.
        form.Lines()->item(1, 2)->setText("0");
        // Setting the cell's text acts like typing: the window checks it at once and puts back the
        // last accepted quantity.
        EXPECT_EQ(shown.back(), "error: Неправильное количество");
        EXPECT_EQ(form.Lines()->item(1, 2)->text(), "1") << "back to the previous one";
        form.Lines()->item(1, 2)->setText("");
        EXPECT_EQ(shown.back(), "error: Не введено количество");
        form.Lines()->item(1, 2)->setText("0,00005");
        // A decimal comma is accepted. The typed figure is half of the 0.0001 in stock, and the
        // cell ends with the stock's own figure.
        EXPECT_EQ(form.Lines()->item(1, 2)->text(), "0.0001") << "the whole stock exactly";
        // The piece unit is given to 101 after its line was added, so the refusal of 1.5 shows
        // that the unit is looked up when the quantity is typed. A whole 2 passes.
        Sql("insert into UnitDict (Code, Name, IsPiece) values (5, 'шт', 1)");
        Sql("update Wares set Units = 5 where Code = 101");
        form.Lines()->item(0, 2)->setText("1.5");
        EXPECT_EQ(shown.back(), "error: Колличество товара \"Товар 101\" не может быть дробным");
        EXPECT_EQ(form.Lines()->item(0, 2)->text(), "1");
        form.Lines()->item(0, 2)->setText("2");
        EXPECT_EQ(form.Lines()->item(0, 2)->text(), "2");
    }
    SetStockWindows(previous);
}

// One request file is loaded four times with different answers about its differing names. What is
// checked is how many questions are asked and which lines remain, as a stopped load keeps the
// lines already taken.
TEST_F(MovementWindow, RequestFileNamesAskedYesYesForAllNoAndZeroStockLeftOut)
{
    AddWare(104, 2, 10, 5);
    // Object 4 asks this object (7) for 101, 102 and 104; here all three
    // are named otherwise and 102 has no stock.
    TRequestParaDoc r;
    r.createdAt = rtl::EncodeDateTime(2026, 12, 28, 9, 0, 0, 0);
    r.docNo = "З-1";
    r.providerCode = 7;
    for (int ware : {101, 102, 104}) {
        auto& d = r.GetDetails().AddDetail();
        d.wareCode = ware;
        d.quantity = 1;
    }
    r.SaveToDB();
    r.Activate(false);
    TExchangeSettings settings;
    settings.ioLongPath = folder_ + "/requests";
    // Only the file's name is returned, so the folder is added to it below.
    const std::string name = WriteRequestFile(r, settings, 4, {});
    const std::string path = folder_ + "/requests/" + name;
    // The names change after the file was written, so the file still has the old ones and each of
    // the three wares differs from the catalogue.
    Sql("update Wares set Name = 'Другое ' || Name where Code in (101, 102, 104)");
    // With the stock filter on, 102 is dropped without a question, so two answers are enough for
    // 101 and 104. A no at the second question leaves 101, which had been accepted before it.
    const struct {
        const char* name;
        bool skipZero;
        std::vector<TNameAnswer> answers;
        std::size_t questions;
        std::vector<std::int32_t> lines;
    } cases[] = {
        {"Да asks at each", false, {TNameAnswer::Yes, TNameAnswer::Yes, TNameAnswer::Yes}, 3, {101, 102, 104}},
        {"Да для всех asks no more", false, {TNameAnswer::YesForAll}, 1, {101, 102, 104}},
        {"no stock left out", true, {TNameAnswer::Yes, TNameAnswer::Yes}, 2, {101, 104}},
        {"Нет stops with the lines so far", false, {TNameAnswer::Yes, TNameAnswer::No}, 2, {101}},
    };
    for (const auto& c : cases) {
        std::size_t asked = 0;
        TMovementWindowEnv env = Env();
        env.yesYesForAllNo = [&asked, &c](const std::string& text) {
            EXPECT_NE(text.find("Наименование товара с кодом"), std::string::npos) << text;
            // Answers are taken in turn; at() throws when the window asks more often than the row
            // provides for, so a surplus question cannot go unnoticed.
            return c.answers.at(asked++);
        };
        TMovementForm form(-1, env);
        form.show();
        // Set before the load, as the filter decides which wares are taken from the file at all.
        form.SkipZeroStock()->setChecked(c.skipZero);
        form.FillFromRequestFile(path);
        EXPECT_EQ(asked, c.questions) << c.name;
        std::vector<std::int32_t> lines;
        for (const TMovedPrintLine& l : form.PrintLines()) lines.push_back(l.wareCode);
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

}  // namespace
}  // namespace warehouse::editors

