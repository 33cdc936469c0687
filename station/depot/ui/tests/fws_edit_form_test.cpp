// The order editor's window offscreen: a new sale filled through its
// drop-downs and the sections grid is stored and closes with OK, a refused
// save keeps the window and says why, a stored order shows read-only with
// "Закрыть", and the kind dialog offers the three kinds.
#include "station/depot/ui/fws_edit_form.h"

#include <gtest/gtest.h>

#include "platform/ui/level_header.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "core/base/runtime/message_dialogs.h"
#include "station/depot/tests/depot_fixture.h"

namespace station::ui {
namespace {

// Stands in for the message boxes so that no test blocks on a modal window. Each message is
// recorded in shown, and yes picks the answer: 1 for agreement, 2 for refusal. Text and folder
// queries always count as cancelled.
class Boxes final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.message);
        return yes ? 1 : 2;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;
    bool yes = true;
};

// Gives each test a database with one firm, one buyer, one driver and a truck of two sections, and
// routes the dialogs to boxes.
class FwsEditWindow : public depot::testing::DepotTest {
protected:
    Boxes boxes;
    void SetUp() override
    {
        DepotTest::SetUp();
        core::SetDialogService(&boxes);
        // The expected quantities rest on this density: a section of 3000 l gives 2250 kg, and a
        // plan of 2000 l gives 1500 kg.
        Exec("UPDATE Products SET AvgDensity = 0.75 WHERE ProductCode = 1");
        Exec("INSERT INTO Relay (RelayID, WSID, FirstOpID) VALUES (1, 0, 5)");
        Exec("INSERT INTO Operators (OperatorID, OperatorName) VALUES (5, 'Иванов')");
        Exec("INSERT INTO Clients (ClientCode, ClientName, IsOurFirm) VALUES (100, 'Нефтебаза', TRUE)");
        Exec("INSERT INTO Clients (ClientCode, ClientName) VALUES (200, 'Покупатель')");
        Exec("INSERT INTO FuelDrivers (Code, Name) VALUES (5, 'Петров')");
        // Two sections are what make the sections grid show two rows once this truck is picked.
        Exec("UPDATE TankTrucks SET SectionCount = 2, Section1Vol = 3000, Section2Vol = 2000 WHERE Code = 10");
        SetRemainder(100, 1, depot::rtOnHold, 20000);
        SetRemainder(200, 1, depot::rtPaid, 10000);
    }
    void TearDown() override
    {
        // The service holds a pointer to a member of this fixture, so it is cleared before the
        // fixture goes away.
        core::SetDialogService(nullptr);
        DepotTest::TearDown();
    }
    // Chooses an entry by its code as a user would. setCurrentIndex does not emit activated, which
    // Qt reserves for user choices, so the signal is sent by hand; processEvents then delivers
    // whatever was queued in response. A code missing from the list fails the check instead of
    // clearing the box.
    static void Pick(QComboBox* box, int code)
    {
        ASSERT_NE(box, nullptr);
        const int i = box->findData(code);
        ASSERT_GE(i, 0) << code;
        box->setCurrentIndex(i);
        emit box->activated(i);
        QCoreApplication::processEvents();
    }
};

TEST_F(FwsEditWindow, ANewSaleIsFilledInAndStored)
{
    depot::TFwsEditor editor(*connection, 1);
    editor.Create(false, false, Now());
    TFwsEditForm form(editor);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Создание наряда на реализацию"));
    EXPECT_EQ(form.BuyerLabel()->text(), QString::fromUtf8("Покупатель"));
    EXPECT_FALSE(form.TransferPanel()->isVisibleTo(&form));
    EXPECT_EQ(form.CancelButton()->text(), QString::fromUtf8("Отмена"));
    EXPECT_EQ(form.Combo("ProviderCode")->currentData().toInt(), 100);
    // The plan's and the fact's columns under one title each.
    struct TitledGrid {
        const char* name;
        QTableWidget* grid;
        std::vector<std::string> titles;
    };
    const TitledGrid grids[] = {
        {"sections", form.SectionsGrid(),
         {"Секция", "Объем секции", "Нефтепродукт", "План|Объем, л", "План|Количество, кг", "План|Плотность, кг/л",
          "Факт|Объем, л", "Факт|Количество, кг", "Факт|Плотность, кг/л", "Факт|Температура"}},
        {"summary", form.SummaryGrid(),
         {"Нефтепродукт", "Объем по плану, л", "Примерное количество по плану, кг", "Плотность, кг/л", "Факт|Объем, л",
          "Факт|Количество, кг", "Доступно к отгрузке, кг", "Остаток на нефтебазе, кг"}},
    };
    // The titles are compared in their raw form, where "|" parts the shared title from the
    // column's own: "План|Объем, л" takes two levels, which is the depth the header must report.
    for (const TitledGrid& g : grids) {
        std::vector<std::string> titles;
        for (int c = 0; c < g.grid->columnCount(); ++c)
            titles.push_back(g.grid->model()->headerData(c, Qt::Horizontal).toString().toStdString());
        EXPECT_EQ(titles, g.titles) << g.name;
        // The leading :: is needed because inside station::ui a plain ui:: would be looked up as
        // station::ui.
        auto* header = dynamic_cast<::ui::TLevelHeaderView*>(g.grid->horizontalHeader());
        ASSERT_NE(header, nullptr) << g.name;
        EXPECT_EQ(header->TitleLevels(), 2) << g.name;
    }

    // Saved without a buyer: refused, the window stays.
    EXPECT_FALSE(form.Save());
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back(), core::CloseSentence("Не задан покупатель"));
    // A result still at 0 fits a dialog that was never accepted.
    EXPECT_EQ(form.result(), 0);

    Pick(form.Combo("ClientCode"), 200);
    Pick(form.Combo("FuelDriverID"), 5);
    Pick(form.Combo("TruckID"), 10);
    ASSERT_EQ(form.SectionsGrid()->rowCount(), 2);
    EXPECT_EQ(form.SectionsGrid()->item(0, fcSectionName)->text(), QString::fromUtf8("№ 1"));
    auto* product = qobject_cast<QComboBox*>(form.SectionsGrid()->cellWidget(0, fcProduct));
    ASSERT_NE(product, nullptr);
    // The window has to be shown, since the product list's popup can only be visible over a
    // visible window.
    form.show();
    form.SectionsGrid()->setCurrentCell(0, fcProduct);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(form.SectionsGrid(), &enter);
    EXPECT_TRUE(product->view()->isVisible()) << "Enter opens the product list";
    product->hidePopup();
    Pick(product, 1);
    // The full first section: 3000 l at 0.75 kg/l.
    EXPECT_EQ(form.SectionsGrid()->item(0, fcRoughMaxQty)->text(), "2250");
    ASSERT_EQ(form.SummaryGrid()->rowCount(), 1);
    // The buyer's paid remainder set up for client 200, not the 20000 on hold for the firm.
    EXPECT_EQ(form.SummaryGrid()->item(0, fsClientRemainder)->text(), "10000");
    EXPECT_FALSE(form.SummaryGrid()->isColumnHidden(fsClientRemainder));
    // The plan typed into the grid moves the summary.
    form.SectionsGrid()->item(0, fcMaxVolume)->setText("2000");
    QCoreApplication::processEvents();
    // 2000 l at 0.75 kg/l. The summary must follow the typed plan and not the section's full 3000
    // l.
    EXPECT_EQ(form.SummaryGrid()->item(0, fsRoughMaxQty)->text(), "1500");

    ASSERT_TRUE(form.Save()) << (boxes.shown.empty() ? "" : boxes.shown.back());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(StoredStatus(editor.SavedID()), depot::fsSentToPSD);
    // Saving leaves the paid 10000 as it was, and the second figure equals the order's planned
    // 1500 kg.
    EXPECT_EQ(Remainder(200, 1, depot::rtPaid), std::make_pair(10000, 1500));

    // Shown again: read-only, "Закрыть", no save to make.
    depot::TFwsEditor view(*connection, 1);
    view.View(editor.SavedID(), Now());
    TCommonFwsForm shown(view);
    EXPECT_EQ(shown.CancelButton()->text(), QString::fromUtf8("Закрыть"));
    EXPECT_FALSE(shown.Combo("ClientCode")->isEnabled());
    EXPECT_EQ(shown.Combo("ClientCode")->currentText(), QString::fromUtf8("Покупатель"));
    // The truck has two sections, but only the one given a product is in the stored order.
    EXPECT_EQ(shown.SectionsGrid()->rowCount(), 1);
    EXPECT_EQ(shown.SectionsGrid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(shown.SummaryGrid()->isColumnHidden(fsClientRemainder)) << "not a draft any more";
    EXPECT_EQ(shown.findChild<QPushButton*>("Save"), nullptr);
}

TEST_F(FwsEditWindow, ClosingAfterChangesAsksFirstAndTheTruckButtonUsesTheChooser)
{
    depot::TFwsEditor editor(*connection, 1);
    editor.Create(true, true, Now());
    TFwsEditForm form(editor);
    EXPECT_TRUE(form.TransferPanel()->isVisibleTo(&form));
    EXPECT_EQ(form.BuyerLabel()->text(), QString::fromUtf8("Владелец"));
    // Starts at -1 because 0 is the mode expected, so the check below also proves that the chooser
    // was called.
    int asked = -1;
    form.SetTruckChooser([&](int mode, std::int32_t current) {
        asked = mode;
        // No truck is picked yet, and 0 is what the form passes for that.
        EXPECT_EQ(current, 0);
        return 10;
    });
    form.ChooseVehicle(false);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(form.Combo("TruckID")->currentData().toInt(), 10);
    EXPECT_EQ(form.SectionsGrid()->rowCount(), 2);
    EXPECT_TRUE(form.SectionsGrid()->isColumnHidden(fcMaxVolume)) << "a transfer has no plan";
    auto* start = form.findChild<QLineEdit*>("StartedAt");
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->text().isEmpty()) << "left empty: the editor puts it before the completion";
    start->setText("25:99");
    // Emptied so that the count of one covers the message of this save alone.
    boxes.shown.clear();
    EXPECT_FALSE(form.Save());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], core::CloseSentence("Неверное время начала \"25:99\""));
    start->setText("08:15");
    form.ReadOrder();
    // A date-time counts in days, so the floor is midnight and 08:15 is 8.25 / 24 of a day after
    // it. The tolerance of 1e-6 day is a little under a tenth of a second.
    EXPECT_NEAR(rtl::VarToDateTime(editor.Order().StartedAt).Value(), std::floor(Now().Value()) + 8.25 / 24, 1e-6)
        << "on the completion's day";
    EXPECT_FALSE(form.SectionsGrid()->isColumnHidden(fcDensity));

    boxes.yes = false;
    boxes.shown.clear();
    // Shown first, otherwise isVisible would be false whatever the answer and could not tell a
    // kept window from a closed one.
    form.show();
    form.reject();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], core::CloseSentence("Наряд не сохранен. Отменить создание наряда?"));
    EXPECT_TRUE(form.isVisible()) << "No keeps it";
    boxes.yes = true;
    form.reject();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(FwsEditWindow, TheKindDialogOffersTheThreeKinds)
{
    TFwsStorageTypeDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Создание наряда"));
    ASSERT_EQ(dialog.Kinds()->count(), 3);
    EXPECT_EQ(dialog.Kinds()->currentRow(), 0);
    EXPECT_TRUE(dialog.Kind().fromHold);
    // Row 0 draws from hold, row 2 is the transfer, and row 1 is the kind that does not draw from
    // hold.
    dialog.Kinds()->setCurrentRow(2);
    EXPECT_TRUE(dialog.Kind().transfer);
    dialog.Kinds()->setCurrentRow(1);
    EXPECT_FALSE(dialog.Kind().fromHold);
}

}  // namespace
}  // namespace station::ui
