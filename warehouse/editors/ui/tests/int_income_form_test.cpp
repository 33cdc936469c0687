// The receipt from another object's window offscreen: "Загрузить" finds the
// transfer file addressed here and shows its lines, "Создать" makes the
// receipt, loading the same file again offers to delete it, and the stored
// receipt opens read-only.
#include <gtest/gtest.h>
#include <QMenu>
#include <QHeaderView>

#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <QAction>
#include <QtTest/QTest>

#include <algorithm>

#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/format.h"
#include "data/report/report_templates.h"
#include "platform/os/folders.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/ui/int_income_form.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/ui/tests/level_titles_check.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/ware_catalog_seam.h"

namespace warehouse::editors {
namespace {

class IntIncomeWindow : public warehouse::testing::KindsTest {};

// Notes the ware each pick was opened at and answers with `chosen`, so a test can tell where the
// catalogue was positioned from what it gave back.
class IncomeCatalogue final : public IWareCatalog {
public:
    bool ShowWareCatalog(const std::string&) override { return false; }
    std::int32_t PickFromWareCatalog(std::int32_t current) override
    {
        positioned.push_back(current);
        return chosen;
    }
    std::vector<std::int32_t> positioned;
    std::int32_t chosen = 101;
};

// Notes the wares whose motion was asked for, which shows whether a double click went here or to
// the catalogue.
class IncomeMotion final : public IStockWindows {
public:
    bool ShowWareMotion(std::int32_t wareCode) override
    {
        shown.push_back(wareCode);
        return true;
    }
    std::vector<std::int32_t> shown;
};

// "Создать" asks about the shift and the receive moment again: the window
// may stay open past the shift's close, and a receipt dated back must not
// land in the closed period. Each refusal stores nothing; the receipt is
// then created once the refusal is gone.
TEST_F(IntIncomeWindow, CreateRefusesOutsideAShiftOrInTheClosedPeriod)
{
    Sql("insert into UnitDict (Code, Name) values (1, 'шт')");
    Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (2, 0, 'Напитки')");
    // Ware 101 gets a unit and a group before the transfer is made from it, and object 7 gets the
    // name the receipt shows as its sender.
    Sql("update Wares set Units = 1, GroupCode = 2 where Code = 101");
    Sql("insert into TradeObjs (Code, Name) values (7, 'АЗС 7')");
    // The closing slash matters, as file names are appended to this folder directly.
    const std::string exchange = folder_ + "/exchange/";
    TExchangeSettings settings;
    settings.ioLongPath = exchange;
    TTransferInput in;
    in.number = "П-6";
    in.receiver = 4;
    in.now = rtl::EncodeDateTime(2026, 12, 28, 9, 0, 0, 0);
    in.lines = {{101, 2, 30, 50}};
    // The transfer is a real one: it writes the file into the exchange folder and takes 2 of ware
    // 101 from the stock, 10 becoming 8.
    const TTransferCreated t = CreateTransfer(in, settings, 7, {});
    ASSERT_FALSE(t.fileName.empty()) << t.secondText;
    // From here on the database plays the receiver. Object 4 is the transfer's receiver, so the
    // file counts as addressed here.
    data::SetTradeObjectID(4);

    const rtl::TDateTime now = rtl::EncodeDateTime(2026, 12, 29, 10, 0, 0, 0);
    const rtl::TDateTime back = rtl::EncodeDateTime(2026, 12, 28, 9, 0, 0, 0);
    // Each row lets one check fail. An empty `receivedAt` means received now, and an empty `shown`
    // leaves the message unchecked.
    const struct {
        const char* name;
        std::optional<rtl::TDateTime> receivedAt;
        bool inProgress;
        bool closedPeriod;
        bool outsideShifts;
        std::optional<std::string> shown;
    } cases[] = {
        {"the shift closed meanwhile", std::nullopt, false, false, false,
         "error: Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену."},
        {"dated back into the closed period", back, true, true, false,
         "error: Нельзя создавать документ в закрытом периоде"},
        {"received now, in no shift", std::nullopt, true, false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so `relayChecks` counts that case's look-ups alone.
        testing::TFakeSlices slices;
        slices.outsideShifts = c.outsideShifts;
        std::vector<std::string> shown;
        std::vector<rtl::TDateTime> asked;
        TIntIncomeWindowEnv env;
        env.now = [now] { return now; };
        env.ownObject = 4;
        env.folders = [exchange] { return std::vector<std::string>{exchange}; };
        env.confirm = [&shown](const std::string& text) {
            shown.push_back("confirm: " + text);
            return false;
        };
        env.info = [&shown](const std::string& text) { shown.push_back("info: " + text); };
        env.error = [&shown](const std::string& text) { shown.push_back("error: " + text); };
        env.saveChecks.relayInProgress = [&c] { return c.inProgress; };
        // The moment is noted as well as answered, to prove that the check is asked about the
        // receive moment and not simply about the current time.
        env.saveChecks.inClosedPeriod = [&c, &asked](rtl::TDateTime moment) {
            asked.push_back(moment);
            return c.closedPeriod;
        };
        TInternalIncomeForm form(-1, env);
        form.show();
        // The transfer file has to survive each refusal, because every case loads it again in a
        // new window.
        ASSERT_TRUE(form.LoadClick()) << ::testing::PrintToString(shown);
        EXPECT_FALSE(form.CreateClick(c.receivedAt));
        if (c.shown) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), *c.shown);
        }
        // The order of the checks shows here: an open shift first, then the closed period, then
        // the shift of the moment. The case dated back asks about 28.12 9:00 and stops there with
        // no shift look-up; the case received now asks about 29.12 10:00 and goes on to one
        // look-up.
        if (c.inProgress) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], c.receivedAt.value_or(now));
            EXPECT_EQ(slices.relayChecks.size(), c.closedPeriod ? 0u : 1u);
        }
        EXPECT_EQ(Int("select count(*) from wareComings where isInternal = 1", {}), 0);
        // The one database stands for both objects: the transfer took two.
        EXPECT_DOUBLE_EQ(Stock(101), 8) << "nothing received";
    }
    // The same file once more with every check passing. That it still loads and is created shows
    // the refusals left nothing behind, and the stock goes from 8 back to 10.
    TIntIncomeWindowEnv env;
    env.now = [now] { return now; };
    env.ownObject = 4;
    env.folders = [exchange] { return std::vector<std::string>{exchange}; };
    env.confirm = [](const std::string&) { return false; };
    env.saveChecks.relayInProgress = [] { return true; };
    env.saveChecks.inClosedPeriod = [](rtl::TDateTime) { return false; };
    TInternalIncomeForm form(-1, env);
    form.show();
    ASSERT_TRUE(form.LoadClick());
    ASSERT_TRUE(form.CreateClick(std::nullopt));
    EXPECT_DOUBLE_EQ(Stock(101), 10);
}

TEST_F(IntIncomeWindow, LoadCreateAndRefuseTheSameFile)
{
    Sql("insert into UnitDict (Code, Name) values (1, 'шт')");
    Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (2, 0, 'Напитки')");
    Sql("update Wares set Units = 1, GroupCode = 2 where Code = 101");
    Sql("insert into TradeObjs (Code, Name) values (7, 'АЗС 7')");
    const std::string exchange = folder_ + "/exchange/";
    // Object 7 sends two of 101 to object 4 (the same database stands for both).
    TExchangeSettings settings;
    settings.ioLongPath = exchange;
    TTransferInput in;
    in.number = "П-5";
    in.receiver = 4;
    in.now = rtl::EncodeDateTime(2026, 12, 28, 9, 0, 0, 0);
    in.lines = {{101, 2, 30, 50}};
    // The file comes from the program's own transfer code, so the test covers what one object
    // writes and another reads.
    const TTransferCreated t = CreateTransfer(in, settings, 7, {});
    ASSERT_FALSE(t.fileName.empty()) << t.secondText;
    data::SetTradeObjectID(4);

    // Every message lands in one list with its kind in front, so the checks below can tell a
    // question from a notice and look at the latest one.
    std::vector<std::string> shown;
    TIntIncomeWindowEnv env;
    env.now = [] { return rtl::EncodeDateTime(2026, 12, 29, 10, 0, 0, 0); };
    env.ownObject = 4;
    env.folders = [exchange] { return std::vector<std::string>{exchange}; };
    // Captured by reference, so setting it later changes the answer of windows that already hold a
    // copy of `env`. While it is false it also declines the question about printing after the
    // receipt is created.
    bool deleteFile = false;
    env.confirm = [&shown, &deleteFile](const std::string& text) {
        shown.push_back("confirm: " + text);
        return deleteFile;
    };
    env.info = [&shown](const std::string& text) { shown.push_back("info: " + text); };
    env.error = [&shown](const std::string& text) { shown.push_back("error: " + text); };
    std::unique_ptr<report::TPreparedReport> printed;
    // Reports use the built-in layout lookup, and the prepared report is caught instead of shown;
    // each print replaces the one before.
    env.print.templates = [](const char*, const char* layout) { return report::ResolveTemplate({}, layout).tmpl; };
    env.print.show = [&printed](std::unique_ptr<report::TPreparedReport> r) { printed = std::move(r); };
    // Looks at the latest report only, and gives false while nothing has been printed.
    const auto wasPrinted = [&printed](const std::string& text) {
        return printed && !printed->FindText(text, false).empty();
    };
    std::vector<TOnwardLine> onward;
    // Stands in for the transfer window: it keeps the lines handed over and reports that the
    // window opened.
    env.openTransfer = [&onward](const std::vector<TOnwardLine>& lines) {
        onward = lines;
        return true;
    };
    TInternalIncomeForm form(-1, env);
    form.show();
    EXPECT_EQ(form.focusWidget(), form.Lines()) << "the grid takes the focus";
    EXPECT_FALSE(form.CreateButton()->isEnabled());
    EXPECT_FALSE(form.PrintButton()->isEnabled());
    ASSERT_TRUE(form.LoadClick()) << ::testing::PrintToString(shown);
    {
        // With the permission only the new retail price of a new receipt is edited.
        EXPECT_EQ(form.Lines()->item(0, 4)->flags() & Qt::ItemIsEditable, Qt::NoItemFlags);
        // A second window on the same file, differing only in the permission. Loading stores
        // nothing, so the file can be loaded by both windows.
        TIntIncomeWindowEnv pricing = env;
        pricing.priceEditing = true;
        TInternalIncomeForm priced(-1, pricing);
        priced.show();
        ASSERT_TRUE(priced.LoadClick());
        EXPECT_NE(priced.Lines()->item(0, 4)->flags() & Qt::ItemIsEditable, Qt::NoItemFlags);
        EXPECT_EQ(priced.Lines()->item(0, 2)->flags() & Qt::ItemIsEditable, Qt::NoItemFlags);
        // The decimal comma is taken: "55,5" becomes 55.5 and the cell shows "55.50". That is the
        // text the cell returns to when "abc" is refused.
        priced.Lines()->item(0, 4)->setText("55,5");
        EXPECT_DOUBLE_EQ(priced.PrintLines()[0].retailPrice, 55.5);
        priced.Lines()->item(0, 4)->setText("abc");
        EXPECT_EQ(priced.Lines()->item(0, 4)->text(), "55.50") << "not a number: the price it had";
        EXPECT_DOUBLE_EQ(priced.PrintLines()[0].retailPrice, 55.5);
    }
    EXPECT_TRUE(form.PrintButton()->isEnabled()) << "lines from a file";
    EXPECT_FALSE(form.TransferOnwardAction()->isEnabled()) << "not before it is created";
    // Printing works before the receipt exists; the title then says that the document is not
    // posted, and the sending time comes from the file.
    ASSERT_TRUE(form.PrintClick());
    EXPECT_TRUE(wasPrinted("Внутренний приём товара № П-5 от документ не проведён"));
    EXPECT_TRUE(wasPrinted("Отправитель: АЗС 7"));
    EXPECT_TRUE(wasPrinted("Отправлено: 28.12.2026 09:00:00"));
    ASSERT_EQ(form.Lines()->rowCount(), 1);
    EXPECT_EQ(form.Lines()->item(0, 1)->text(), QString::fromUtf8("Товар 101"));
    EXPECT_TRUE(form.CreateButton()->isEnabled());
    EXPECT_EQ(form.NumberEdit()->text(), QString::fromUtf8("П-5"));
    EXPECT_FALSE(form.NumberEdit()->isReadOnly());
    EXPECT_EQ(form.SenderEdit()->text(), QString::fromUtf8("АЗС 7"));
    // The window writes the hour without a leading zero, while the report above writes "09:00:00".
    EXPECT_EQ(form.SentAtEdit()->text().toStdString(), "28.12.2026 9:00:00");
    // "Изменить" dates the receipt at its sending time for editing; a file
    // loaded again is received "текущая".
    EXPECT_TRUE(form.CurrentLabel()->isVisible());
    EXPECT_FALSE(form.ReceivedAtEdit()->isVisible());
    EXPECT_EQ(form.ReceivedAt(), std::nullopt);
    // A real click on the button, after which the receive moment has a value: the sending time,
    // 28.12.2026 9:00, and not the current time of 29.12.
    QTest::mouseClick(form.ChangeButton(), Qt::LeftButton);
    EXPECT_TRUE(form.ReceivedAtEdit()->isVisible());
    EXPECT_FALSE(form.CurrentLabel()->isVisible());
    ASSERT_TRUE(form.ReceivedAt().has_value());
    EXPECT_DOUBLE_EQ(form.ReceivedAt()->Value(), rtl::EncodeDateTime(2026, 12, 28, 9, 0, 0, 0).Value());
    // Loading again drops the edited moment, so the receipt is once more received now.
    ASSERT_TRUE(form.LoadClick());
    EXPECT_EQ(form.ReceivedAt(), std::nullopt);
    EXPECT_TRUE(form.ChangeButton()->isVisible());
    // The whole number is selected first, so the typing replaces "П-5" instead of adding to it.
    // The edited number must be the one stored, which the reopened receipt shows further down.
    form.NumberEdit()->selectAll();
    QTest::keyClicks(form.NumberEdit(), "P-55");
    ASSERT_TRUE(form.CreateClick(std::nullopt)) << ::testing::PrintToString(shown);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "confirm: Документ сохранён. Печатать?"), shown.end());
    EXPECT_FALSE(form.ChangeButton()->isVisible());
    // The receipt keeps the transfer's document id as its source. Finding the transfer by this id
    // and not by its number matters here, as the number was just changed.
    EXPECT_EQ(Int("select count(*) from wareComings where isInternal = 1 and sourceDocID = ?", {t.docId}), 1);
    EXPECT_FALSE(form.CreateButton()->isEnabled());

    // The same file again: offered for deletion, never loaded twice.
    TInternalIncomeForm again(-1, env);
    // The file is now known as received, so loading asks whether to delete it. On yes the file
    // goes, nothing else is left in the folder, and LoadClick ends in "not found" and false.
    deleteFile = true;
    EXPECT_FALSE(again.LoadClick());
    EXPECT_FALSE(os::FileExists(exchange + t.fileName));
    EXPECT_EQ(shown.back(), "info: Накладные не найдены");

    // After creation `Code` gives the stored receipt's code. A window opened with a code instead
    // of -1 fills itself from the database without LoadClick.
    TInternalIncomeForm view(form.Code(), env);
    view.show();
    EXPECT_FALSE(view.CreateButton()->isEnabled());
    EXPECT_EQ(view.Lines()->rowCount(), 1);
    {
        // The catalogue's stock before the quantity and its price before the new one.
        QHeaderView* header = view.Lines()->horizontalHeader();
        // The titles are listed in the order shown, which differs from the column numbers: the new
        // retail price is column 4 in the checks above but stands last here. The stock and current
        // price are therefore looked up by their shown places, 2 and 5, through logicalIndex.
        testing::ExpectWareTitlesShared(*view.Lines(),
                                        {"Товар|Код", "Товар|Наименование", "Товар|В наличии", "Кол-во",
                                         "Учетная цена (себест.)", "Текущая розн. цена", "Новая розн. цена"});
        const int ware = view.Lines()->item(0, 0)->text().toInt();
        // The expected stock and price are read from the catalogue at this moment, so the check
        // does not depend on what the earlier steps left there.
        const db::TDeskRows now = data::ParaStorage().OpenRecordSet(
            "select " + data::WareQuantityField() + ", Price from Wares where Code = ?", {ware});
        ASSERT_EQ(now.Rows.size(), 1u);
        // The stock is written with at most three decimals and no trailing zeros, so 10 shows as
        // "10" and 1.5 as "1.5".
        EXPECT_EQ(view.Lines()->item(0, header->logicalIndex(2))->text(),
                  QString::fromStdString(rtl::FormatFloat("0.###", data::DoubleOf(now.Rows[0][0]))));
        EXPECT_EQ(view.Lines()->item(0, header->logicalIndex(5))->text(),
                  QString::number(data::DoubleOf(now.Rows[0][1]), 'f', 2));
        const QList<QAction*> labelItems = view.LabelsButton()->menu()->actions();
        ASSERT_EQ(labelItems.size(), 5);
        EXPECT_EQ(labelItems[2]->text(), QString::fromUtf8("Печатать ценники (шаблон 1, со штрих-кодами)"));
    }
    // The same print as before, now of a stored receipt, so the words about an unposted document
    // must be gone.
    ASSERT_TRUE(view.PrintClick());
    EXPECT_FALSE(wasPrinted("документ не проведён"));
    const std::vector<TMovedPrintLine> lines = view.PrintLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].quantity, 2);
    EXPECT_DOUBLE_EQ(lines[0].retailPrice, 50);
    EXPECT_DOUBLE_EQ(lines[0].oldPrice, 50) << "the price it replaced, kept with the receipt";
    EXPECT_TRUE(wasPrinted("Отправлено: 28.12.2026 09:00:00"));

    // A double click on the name opens the catalogue at the line's ware and
    // the grid goes to the chosen ware's line; with Alt the ware's motion.
    {
        IncomeCatalogue catalogue;
        IncomeMotion motion;
        IWareCatalog* previousCatalogue = SetWareCatalog(&catalogue);
        IStockWindows* previousWindows = SetStockWindows(&motion);
        // The current cell starts in column 0, so finding it in column 2 afterwards proves that
        // the pick moved it, although the chosen ware is on the same row.
        view.Lines()->setCurrentCell(0, 0);
        const QRect name = view.Lines()->visualItemRect(view.Lines()->item(0, 1));
        // Item rectangles are in viewport coordinates and the table receives its mouse events
        // there, so the click goes to the viewport and not to the table.
        QTest::mouseDClick(view.Lines()->viewport(), Qt::LeftButton, Qt::NoModifier, name.center());
        EXPECT_EQ(catalogue.positioned, (std::vector<std::int32_t>{101}));
        EXPECT_EQ(view.Lines()->currentColumn(), 2) << "moved to the chosen ware's line";
        EXPECT_TRUE(motion.shown.empty());
        // Alt turns the same double click into the ware's motion; the catalogue's count stays at
        // one.
        QTest::mouseDClick(view.Lines()->viewport(), Qt::LeftButton, Qt::AltModifier, name.center());
        EXPECT_EQ(motion.shown, (std::vector<std::int32_t>{101}));
        EXPECT_EQ(catalogue.positioned.size(), 1u);
        const QRect code = view.Lines()->visualItemRect(view.Lines()->item(0, 0));
        QTest::mouseDClick(view.Lines()->viewport(), Qt::LeftButton, Qt::NoModifier, code.center());
        EXPECT_EQ(catalogue.positioned.size(), 1u) << "the catalogue opens from the name only";
        // A chosen ware that is not on the receipt still counts as handled, while row 3 of a
        // one-line receipt does not.
        catalogue.chosen = 555;
        EXPECT_TRUE(view.LineDoubleClick(0, 1, false));
        EXPECT_FALSE(view.LineDoubleClick(3, 1, false));
        SetStockWindows(previousWindows);
        SetWareCatalog(previousCatalogue);
    }

    // Onward: the receipt's wares at the catalogue's prices, never more
    // than the stock.
    EXPECT_TRUE(view.TransferOnwardAction()->isEnabled());
    // The stock is set below the received quantity: 2 were received but only 1.5 are left, so 1.5
    // go onward. The cost of 31 is the catalogue's new one, not the 30 of the file.
    Sql("update Wares set Amount = 1.5, AvgSelfPrice = 31 where Code = 101");
    ASSERT_TRUE(view.TransferOnwardClick());
    EXPECT_EQ(onward, (std::vector<TOnwardLine>{{101, 1.5, 31, 50}}));
    // With no stock the only line drops out, and an empty transfer is refused with a notice
    // instead of being opened.
    Sql("update Wares set Amount = 0 where Code = 101");
    EXPECT_FALSE(view.TransferOnwardClick());
    EXPECT_EQ(shown.back(), std::string("info: ") + kNothingToTransferText);

    // The stored receipt shows its date; Ctrl+Enter closes it, as nothing
    // is left to create.
    EXPECT_TRUE(view.ReceivedAtEdit()->isVisible());
    EXPECT_TRUE(view.ReceivedAtEdit()->isReadOnly());
    EXPECT_FALSE(view.ChangeButton()->isVisible());
    EXPECT_TRUE(view.NumberEdit()->isReadOnly());
    EXPECT_EQ(view.NumberEdit()->text(), "P-55") << "the number as edited";
    {
        // The permission alone is not enough: the same price cell that could be edited in a new
        // receipt is locked in a stored one.
        TIntIncomeWindowEnv pricing = env;
        pricing.priceEditing = true;
        TInternalIncomeForm stored(form.Code(), pricing);
        EXPECT_EQ(stored.Lines()->item(0, 4)->flags() & Qt::ItemIsEditable, Qt::NoItemFlags) << "a stored receipt";
    }
    // The button's caption tells the two states apart: a stored receipt can only be closed, while
    // the window that failed to load still offers to cancel.
    EXPECT_EQ(view.CancelButton()->text(), QString::fromUtf8("Закрыть"));
    EXPECT_EQ(again.CancelButton()->text(), QString::fromUtf8("Отмена"));
    QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(view.isVisible());

    // Reversed since: said in the caption, nothing to create or load, no
    // onward transfer.
    Sql("update wareComings set IsReversed = 1, ReverseDate = '2026-12-30 08:15:00' where code = " +
        std::to_string(form.Code()));
    // The reversal is written straight into the table, so a new window is opened to read it.
    TInternalIncomeForm reversed(form.Code(), env);
    reversed.show();
    EXPECT_EQ(reversed.windowTitle().toStdString(), "Внутренний прием (сторнировано 30.12.2026 8:15:00)") << "the system's date-time text";
    // The button is hidden altogether here, whereas an ordinary stored receipt only has it
    // disabled.
    EXPECT_FALSE(reversed.CreateButton()->isVisible());
    EXPECT_FALSE(reversed.TransferOnwardAction()->isEnabled());
}

}  // namespace
}  // namespace warehouse::editors
