// The catalogue window's operations offscreen on a trade database and the
// demo station, with the program's windows stood in for: the group menu
// and its operations, the deletion of a ware, the labels and printouts as
// page models, the search, the picking modes, and the entry points (a scan
// opens the window, a second scan positions the open one, a picker returns
// a ware or a whole group). The label windows and the join window are
// shown once each.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/tests/noted_dialogs.h"
#include "data/report/page_model.h"
#include "data/shop/barcodes.h"
#include "data/shop/warehouse_shop_storage.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/db_tree_view.h"
#include "platform/ui/ps_db_grid.h"
#include "platform/ui/qt_dispatcher.h"
#include "warehouse/shell/barcode_routing.h"
#include "warehouse/shell/ware_catalog_seam.h"
#include "warehouse/catalog/tests/catalog_fixture.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"
#include "warehouse/catalog/ui/catalog_menu_entries.h"
#include "warehouse/catalog/ui/join_wares_form.h"
#include "warehouse/catalog/ui/ware_cat_form.h"
#include "warehouse/catalog/ui/ware_labels_forms.h"

namespace warehouse {
namespace {

// The catalogue window the entry point shows now.
TWareCatForm* ShownCatalogue()
{
    // The first visible match wins, so callers keep one catalogue on screen at a time. Hidden
    // catalogues and other top-level widgets are passed over. With none shown the result is null,
    // and the timer callbacks that call this test for it before using the window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = dynamic_cast<TWareCatForm*>(w); f && f->isVisible())
            return f;
    return nullptr;
}

// Serves as the count of printed labels: a label with a barcode adds one Barcode item, whatever
// page it falls on. Four copies of one ware and none of another therefore give 4.
std::size_t BarcodeItems(const report::TPreparedReport& r)
{
    std::size_t n = 0;
    for (const auto& p : r.pages)
        for (const auto& i : p.items)
            n += i.kind == report::TItemKind::Barcode ? 1 : 0;
    return n;
}

// Fixture shared by all the tests here. The callbacks made in Context() write into its members, so
// a form must not outlive it; the forms are locals of the test bodies and are gone before TearDown
// drops the storage they point to.
class WareCatOpsFormTest : public testing::CatalogTest {
protected:
    // The base part comes first because it makes the connection: the rows below are written
    // through it and storage_ is built on dbm_.
    void SetUp() override
    {
        CatalogTest::SetUp();
        // The groups form a chain, 0 then 1 then 2. The move tests need the parent and child pair
        // 1 and 2, and the group printout is checked by the full path "Все товары\Авто\Масла".
        Group(0, 0, "Все товары");
        Group(1, 0, "Авто");
        Group(2, 1, "Масла");
        Unit(1, "шт");
        Ware({.code = 1, .name = "Пакет", .group = 0, .units = 1, .price = 5});
        Ware({.code = 10, .name = "Масло М10", .group = 2, .units = 1, .price = 120.5, .amount = 4});
        Ware({.code = 11, .name = "Масло М20", .group = 2, .units = 1, .price = 300});
        // A service with no price given. It counts as priced at 0 and so gets a label, but a
        // picker that allows no services refuses it.
        Ware({.code = 12, .name = "Замена масла", .group = 2, .units = 1, .isService = true, .wareType = 1});
        // Disabled but priced, so that when it is left out of the group's labels the reason can
        // only be the disabled flag.
        Ware({.code = 14, .name = "Старое масло", .group = 2, .units = 1, .disabled = true, .price = 10});
        // Inserted by hand so that the price column is not named at all and stays unset. That
        // differs from a price of 0: this ware gets no label, while the service 12 does.
        Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, Is_Disabled) VALUES (?, ?, ?, ?, 0)",
             {rtl::Variant(15), rtl::Variant("Без цены"), rtl::Variant(1), rtl::Variant(1)});
        // The two barcodes belong to wares of different groups, 2 and 0, so a scan that goes from
        // one to the other has to change the group as well as the row.
        Barcode("4600000000010", 10);
        Barcode("4600000000027", 1);
        storage_ = std::make_unique<data::TWarehouseShopStorage>(dbm_->FireDB());
        told.clear();
        answers = true;
        inputs.clear();
        reports.clear();
    }
    void TearDown() override
    {
        // Released before the base tears down, since it works on the connection taken from dbm_.
        storage_.reset();
        CatalogTest::TearDown();
    }

    // Builds a fresh context on each call, over the same storage, log and answer lists. A test
    // replaces single services in its copy before it constructs the form. The callbacks note or
    // answer at once, where a real box would wait for a user.
    TWareCatFormContext Context()
    {
        TWareCatFormContext c;
        c.dbm = dbm_.get();
        c.mainStore = true;
        // Both rights are given because the tests add groups and delete wares and groups.
        c.rights.create = true;
        c.rights.remove = true;
        TWareCatServices& s = c.services;
        s.storage = storage_.get();
        s.eventLog = &log;
        // Goes with the check in the ware deletion test, which expects the deleted code to turn up
        // in DeletedWares.
        s.keepsDeletedCodes = [] { return true; };
        // Adapts the base fixture's lookup to the form's signature: the code is returned, while
        // the group and the "several wares" mark go out through the references.
        s.findWareByBarcode = [this](const std::string& b, std::int32_t& group, bool& several) {
            const TBarcodeWare w = services_->FindWareByBarCodeCheckMulti(b);
            group = w.GroupCode;
            several = w.Several;
            return w.Code;
        };
        s.tell = [this](const std::string& text, const std::string&) { told.push_back(text); };
        // One answer for every question. It stays true here, so each operation that asks goes
        // ahead.
        s.confirm = [this](const std::string&) { return answers; };
        // Answers are used up from the front, one for each question. An empty list acts as Cancel:
        // false is returned and the value is left as it was. A test must queue its answer before
        // the call that asks.
        s.input = [this](const std::string&, const std::string&, std::string& value) {
            if (inputs.empty())
                return false;
            value = inputs.front();
            inputs.erase(inputs.begin());
            return true;
        };
        // Takes ownership of the page model, so a test can look into the pages after the printing
        // call has returned.
        s.showReport = [this](std::unique_ptr<report::TPreparedReport> r) { reports.push_back(std::move(r)); };
        // The label part carries its own storage pointer; both point to the same object, so labels
        // see what the form has just changed.
        s.labels.storage = storage_.get();
        s.labels.orgName = "ООО Ромашка";
        return c;
    }
    // Makes a group current as a click would, then lets queued events run so that the form has
    // followed the change. ASSERT_NE leaves only this function, not the test that called it, so an
    // unknown group is reported and the test goes on with the old node.
    static void Focus(TWareCatForm& form, std::int32_t group)
    {
        QTreeWidgetItem* node = form.GroupsTree()->FindNodeById(group);
        ASSERT_NE(node, nullptr) << group;
        form.GroupsTree()->setCurrentItem(node);
        QApplication::processEvents();
    }
    // Reads the first value of a query as a number. Besides COUNT(*) it is used for single fields,
    // such as the parent code of a group.
    int Count(const std::string& sql) { return rtl::VarToInt(storage_->SelectValue(sql)); }

    std::unique_ptr<data::TWarehouseShopStorage> storage_;
    // Collects events over the whole test and is not emptied between steps, so the numbers
    // expected of it are running totals.
    testing::TMemoryShopLog log;
    std::vector<std::string> told;
    bool answers = true;
    std::vector<std::string> inputs;
    std::vector<std::unique_ptr<report::TPreparedReport>> reports;
};

// Without a box of the caller's, the catalogue's messages reach the
// program's own message dialogs, captioned as the catalogue says.
TEST_F(WareCatOpsFormTest, UnsetTheCataloguesMessagesGoToTheProgramsBoxes)
{
    // Created before the form so that it is already in place when the message comes; it notes the
    // text in place of showing a box.
    core::testing::TNotedDialogs boxes;
    TWareCatFormContext c = Context();
    // Only this service is unset; the others still answer from the fixture.
    c.services.tell = nullptr;
    TWareCatForm form(std::move(c));
    form.show();
    QApplication::processEvents();
    Focus(form, 1);
    // Group 2 is a child of group 1, so the move is certain to be refused and exactly one message
    // is due.
    form.MoveGroup(2);
    // The fixture's own list has to stay empty, otherwise the message went through a callback and
    // not through the program's boxes.
    EXPECT_TRUE(told.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find(TWareGroupOps::kMoveUnderItself), std::string::npos) << boxes.shown[0];
}

// The group column of the day until which a group's wares sell without
// their marking: shown as the day, never edited from the tree.
TEST_F(WareCatOpsFormTest, TheGroupTreeShowsTheDayWaresSellWithoutMarking)
{
    // Written before the form is built, so the tree loads it with the group and no refresh is
    // needed.
    Exec("UPDATE WareGroups SET WithOutEnteringMarkDate = '2027-03-05 00:00:00' WHERE GroupCode = 1", {});
    TWareCatForm form(Context());
    form.show();
    QApplication::processEvents();
    ui::TDBTreeView* tree = form.GroupsTree();
    // The enum's last value is the number of columns, so a column added to the tree without an
    // enum value, or the other way round, fails here.
    ASSERT_EQ(tree->columnCount(), TWareCatForm::gcCount);
    EXPECT_EQ(tree->headerItem()->text(TWareCatForm::gcWithoutMarkDate),
              QString::fromUtf8("Разрешить\nпродавать без\nмаркировки до..."));
    ASSERT_NE(tree->FindNodeById(1), nullptr);
    // The day is shown with a two-digit year and without the time: 2027-03-05 00:00:00 becomes
    // 05.03.27.
    EXPECT_EQ(tree->FindNodeById(1)->text(TWareCatForm::gcWithoutMarkDate), "05.03.27");
    ASSERT_NE(tree->FindNodeById(2), nullptr);
    EXPECT_EQ(tree->FindNodeById(2)->text(TWareCatForm::gcWithoutMarkDate), "") << "none set";
    form.EditGroupColumn(TWareCatForm::gcWithoutMarkDate);
    // The stored date is compared as its numeric value, so the check depends on no date format.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(storage_->SelectValue("SELECT WithOutEnteringMarkDate FROM WareGroups WHERE GroupCode = 1")),
                     rtl::EncodeDate(2027, 3, 5).Value());
}

// The group tree's sale attributes: the smart-card payment (unset shown as
// the third state), the marking type, the agent attributes (read-only),
// the additional register and the pricing ban. A double click on a cell
// changes it after the question; only the smart-card flag and the marking
// type tell the office; a click on a box alone changes nothing.
TEST_F(WareCatOpsFormTest, TheGroupTreeShowsAndChangesTheSaleAttributes)
{
    // The smart-card flag is left out on purpose and stays unset for the third-state check. One
    // agent number can cover several kinds: 5 is shown below as two names, each followed by "; ".
    Exec("UPDATE WareGroups SET AgentAttribute = 5, AnotherEcr = 0 WHERE GroupCode = 1", {});
    TWareCatForm form(Context());
    form.show();
    QApplication::processEvents();
    ui::TDBTreeView* tree = form.GroupsTree();
    // Looks the node up anew each time. An edit may refresh the tree, and an item pointer kept
    // across it could then point to a deleted item.
    auto node = [&] { return tree->FindNodeById(1); };
    ASSERT_NE(node(), nullptr);
    EXPECT_EQ(tree->headerItem()->text(TWareCatForm::gcSmartCard).toStdString(), "Оплата по С/К");
    EXPECT_EQ(tree->headerItem()->text(TWareCatForm::gcAgent).toStdString(), "Признак агента");
    EXPECT_EQ(node()->checkState(TWareCatForm::gcSmartCard), Qt::PartiallyChecked) << "not set";
    EXPECT_EQ(node()->text(TWareCatForm::gcAgent).toStdString(), "Банковский платежный агент; Платежный агент; ");
    EXPECT_EQ(tree->FindNodeById(2)->text(TWareCatForm::gcAgent).toStdString(), "не указано");
    // With this flag Qt would toggle the box on a click by itself, and the tree would show a state
    // that the table does not hold.
    EXPECT_FALSE(node()->flags() & Qt::ItemIsUserCheckable) << "a click on a box would store nothing";
    Focus(form, 1);

    // One edit and what it must leave behind. An empty typed text means that no input is queued.
    // The events field is the running total of the log, so the order of the rows matters: the
    // smart-card edits bring it to 1 and 2, the register and the ban leave it at 2, the marking
    // type makes it 3.
    struct Case {
        const char* name;
        int column;
        const char* typed;
        const char* column_sql;
        int stored;
        Qt::CheckState shown;
        std::size_t events;
    } cases[] = {
        {"smart-card payment on", TWareCatForm::gcSmartCard, "", "AllowSmartCardPayment", 1, Qt::Checked, 1},
        {"smart-card payment off", TWareCatForm::gcSmartCard, "", "AllowSmartCardPayment", 0, Qt::Unchecked, 2},
        {"additional register", TWareCatForm::gcAnotherEcr, "", "AnotherEcr", 1, Qt::Checked, 2},
        {"pricing ban", TWareCatForm::gcNotAutoPrice, "", "NotAutoChangePrice", 1, Qt::Checked, 2},
        {"marking type", TWareCatForm::gcMarkType, "12", "MarkTypeCode", 12, Qt::Unchecked, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tests the first character: an empty text queues nothing, since an unused answer would be
        // taken by the next question.
        if (*c.typed)
            inputs.push_back(c.typed);
        form.EditGroupColumn(c.column);
        EXPECT_EQ(Count(std::string("SELECT ") + c.column_sql + " FROM WareGroups WHERE GroupCode = 1"), c.stored);
        EXPECT_EQ(log.Types().size(), c.events);
        ASSERT_NE(node(), nullptr);
        // The marking type is shown as text and not as a box, so the check state given in its row
        // is not compared.
        if (c.column == TWareCatForm::gcMarkType)
            EXPECT_EQ(node()->text(c.column).toStdString(), "12");
        else
            EXPECT_EQ(node()->checkState(c.column), c.shown);
    }
    // A marking type that is no number is refused and keeps the stored one.
    inputs.push_back("двенадцать");
    // The refusal must also leave the stored 12 alone, which the query after the message checks.
    form.EditGroupColumn(TWareCatForm::gcMarkType);
    EXPECT_EQ(told.back(), kMarkTypeCodeError);
    EXPECT_EQ(Count("SELECT MarkTypeCode FROM WareGroups WHERE GroupCode = 1"), 12);
    // The agent attributes are not the catalogue's to change.
    form.EditGroupColumn(TWareCatForm::gcAgent);
    EXPECT_EQ(Count("SELECT AgentAttribute FROM WareGroups WHERE GroupCode = 1"), 5);
    form.hide();
}

TEST_F(WareCatOpsFormTest, TheGroupMenuAndItsOperations)
{
    TWareCatForm form(Context());
    form.show();
    QApplication::processEvents();
    // Gathers the texts in menu order, so the comparison also fails when entries change places.
    // Separators and hidden actions are left out.
    std::vector<std::string> items;
    for (QAction* a : form.GroupMenu()->actions())
        if (!a->isSeparator() && a->isVisible())
            items.push_back(a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{
                         "Добавить группу", "Перенести в другую подгруппу", "Изменить наличную секцию ККМ",
                         "Изменить б/н секцию ККМ", "Изменить локальную наценку группы",
                         "Отчет по позициям товаров в весах", "Печать прайс-листа для выбранной группы",
                         "Печать выбранной группы", "Отчет по минимальным остаткам по группе",
                         "Оборотно-сальдовая ведомость по группе с подгруппами", "Реализация товаров и услуг",
                         "Отчет по остаткам за период", "Установить значение для всей группы"}));

    // The current node becomes the parent of the new group. Each later step sets the focus again,
    // so that it does not depend on the node the step before left current.
    Focus(form, 1);
    inputs = {"Фильтры"};
    form.AddGroup();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareGroups WHERE GroupName = 'Фильтры' AND ParentGroupCode = 1"), 1);
    // The new group gets code 3, the next after 2; the rest of the test refers to it by that code.
    EXPECT_NE(form.GroupsTree()->FindNodeById(3), nullptr) << "the tree shows the new group";
    ASSERT_GT(form.GroupsTree()->columnCount(), 1) << "the group columns beside the names";
    // The cast is needed to compile: QTreeView redeclares sizeHintForColumn as protected, while it
    // is public in QAbstractItemView. The call is virtual, so the tree's own measure is still
    // used.
    EXPECT_GE(form.GroupsTree()->columnWidth(0),
              static_cast<QAbstractItemView*>(form.GroupsTree())->sizeHintForColumn(0))
        << "the group names, the new one included, are shown whole";

    // Under its own subgroup: refused with the reason.
    Focus(form, 1);
    form.MoveGroup(2);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), TWareGroupOps::kMoveUnderItself);
    EXPECT_EQ(Count("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = 1"), 0);

    Focus(form, 2);
    form.MoveGroup(0);
    // Target 0 is the root. Group 2 sat under 1 before, so 0 here shows a real change.
    EXPECT_EQ(Count("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = 2"), 0);
    // rfind with position 0 tests for a prefix: the moved group's name is checked, and the text
    // after the opening quote of the target is not.
    EXPECT_EQ(told.back().rfind("Группа \"Масла\" перемещена в \"", 0), 0u) << told.back();

    // Dragged onto another node: asked, posted, told.
    Focus(form, 3);
    form.DropGroupOn(2);
    EXPECT_EQ(Count("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = 3"), 2);
    EXPECT_EQ(told.back().rfind("Группа \"Фильтры\" перемещена в \"", 0), 0u) << told.back();
    Focus(form, 3);
    // Puts group 3 back under group 1, so that deleting group 1 at the end has a subgroup to pass
    // on.
    form.DropGroupOn(1);
    EXPECT_EQ(Count("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = 3"), 1);

    Focus(form, 2);
    inputs = {"7"};
    // With false the typed number goes to EcrSection. This edit writes no event, as the list at
    // the end of the test shows.
    form.EditWareGroupEcrSection(false);
    EXPECT_EQ(Count("SELECT EcrSection FROM WareGroups WHERE GroupCode = 2"), 7);

    // The tree's cells: the hot key as the Cyrillic letter of its key, the
    // tax system by name, and the box of a name outside the list.
    Focus(form, 2);
    // The Latin q and the Cyrillic Й share a key on the Russian keyboard, so the letter is stored
    // as Й.
    inputs = {"q"};
    form.EditGroupColumn(TWareCatForm::gcHotKey);
    EXPECT_EQ(storage_->SelectValue("SELECT HotKeyOnSale FROM WareGroups WHERE GroupCode = 2"), rtl::Variant("Й"));
    EXPECT_EQ(form.GroupsTree()->FindNodeById(2)->text(TWareCatForm::gcHotKey).toStdString(), "Й");
    Focus(form, 1);
    // Small й counts as the same key as the stored capital, so it clashes with the one just given
    // to group 2 and is refused by that group's name.
    inputs = {"й"};
    form.EditGroupColumn(TWareCatForm::gcHotKey);
    EXPECT_EQ(told.back(), "Эта клавиша уже установлена для группы \"Масла\"");
    Focus(form, 2);
    // The name is matched without regard to case and stored as its code 2; the tree then shows the
    // list's own spelling.
    inputs = {"усн доход"};
    form.EditGroupColumn(TWareCatForm::gcTaxSystem);
    EXPECT_EQ(Count("SELECT TaxSystem FROM WareGroups WHERE GroupCode = 2"), 2);
    EXPECT_EQ(form.GroupsTree()->FindNodeById(2)->text(TWareCatForm::gcTaxSystem).toStdString(), "УСН Доход");
    inputs = {"НДС"};
    form.EditGroupColumn(TWareCatForm::gcTaxSystem);
    EXPECT_EQ(told.back(), TaxSystemErrorText());
    EXPECT_EQ(Count("SELECT TaxSystem FROM WareGroups WHERE GroupCode = 2"), 2);

    Focus(form, 1);
    // The confirmation answers yes. The subgroup is not deleted with its parent but moves up to
    // the deleted group's own parent, 0.
    form.DeleteGroup();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM WareGroups WHERE GroupCode = 1"), 0);
    EXPECT_EQ(Count("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = 3"), 0) << "its subgroup went to the root";
    // Type 58 marks the changes and 59 the deletion. The refused move, the refused tax system, the
    // section and the hot key must add nothing, or the list grows longer.
    EXPECT_EQ(log.Types(), (std::vector<int>{58, 58, 58, 58, 58, 59}))
        << "the new group, three moves, the tax system (the hot key writes none), the deletion";
}

TEST_F(WareCatOpsFormTest, WaresLabelsAndPrintouts)
{
    TWareCatForm form(Context());
    form.show();
    QApplication::processEvents();
    Focus(form, 2);
    // The operations below work on the current ware, so each one is preceded by a LocateWare that
    // has to succeed.
    ASSERT_TRUE(form.LocateWare(2, 11));
    // Ware 11 stays deleted for the rest of this test, which is why the group's labels further on
    // do not count it.
    form.DeleteWare();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 11"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM DeletedWares WHERE Code = 11"), 1);

    ASSERT_TRUE(form.LocateWare(1, 15));
    form.PrintLabel();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), "У товара не задана цена");
    // The refusal comes before any page is made: no empty report reaches the preview.
    EXPECT_TRUE(reports.empty());

    ASSERT_TRUE(form.LocateWare(2, 10));
    form.PrintLabel();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(BarcodeItems(*reports.back()), 1u);

    // The group's labels with every subgroup: the priced active wares.
    Focus(form, 0);
    // A second form is needed because the style question is a service of the context, and that is
    // handed over when a form is constructed.
    auto c = Context();
    // Answers in place of the style window. The first argument tells whether one ware or a group
    // is being printed, and here it must say a group.
    c.services.chooseLabelStyle = [](bool oneWare, TLabelStyleChoice& choice, int&) {
        EXPECT_FALSE(oneWare);
        choice = {true, 0, true};
        return true;
    };
    TWareCatForm labels(c);
    labels.show();
    QApplication::processEvents();
    labels.PrintGroupLabels();
    ASSERT_EQ(reports.size(), 2u);
    // Five wares are left at this point: 1, 10, 12, 14 and 15. Without the disabled 14 and the
    // unpriced 15 three remain. Service 12 has no barcode registered in the fixture, yet its label
    // still carries a barcode item.
    EXPECT_EQ(BarcodeItems(*reports.back()), 3u)
        << "Пакет, Масло М10 and the service (its price 0 is a price); not 15 (no price) nor the disabled 14";

    Focus(form, 2);
    form.PrintGroup();
    ASSERT_EQ(reports.size(), 3u);
    // The heading gives the group with all its parents, joined by backslashes from the root down.
    EXPECT_FALSE(reports.back()->FindText("Товары в группе Все товары\\Авто\\Масла", false).empty());
}

TEST_F(WareCatOpsFormTest, SearchAndThePickingModes)
{
    TWareCatForm form(Context());
    TWareCatEntry picker;
    // Picking instead of browsing: taking a ware closes the window with a result and opens no
    // card.
    picker.browseMode = false;
    picker.allowServices = false;
    form.SetEntry(picker);
    form.show();
    QApplication::processEvents();

    // Small letters find "Масло М10", so case does not matter. Two active wares match, 10 and 11,
    // which lets the second Enter show that the search goes on from the current row.
    form.SearchEdit()->setText("масло м");
    form.SearchEnter();
    EXPECT_EQ(form.CurrentWareCode(), 10);
    form.SearchEnter();
    EXPECT_EQ(form.CurrentWareCode(), 11) << "Enter again: the next one";
    // Ware 1 lies in the root group, so the typed barcode has to move the window out of group 2.
    form.SearchEdit()->setText("4600000000027");
    form.SearchEnter();
    EXPECT_EQ(form.CurrentWareCode(), 1) << "a barcode typed";
    EXPECT_TRUE(told.empty());

    ASSERT_TRUE(form.LocateWare(2, 12));
    form.HandleWareSelection();
    EXPECT_TRUE(form.isVisible()) << "a service is not taken";
    // The disabled ware 14 has to be in the list before it can be located, so the filter is opened
    // first.
    form.SetActivity(TWareActivity::ShowAll);
    ASSERT_TRUE(form.LocateWare(2, 14));
    form.HandleWareSelection();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), "Невозможно выбрать товар, т.к. он не используется");
    ASSERT_TRUE(form.LocateWare(2, 10));
    form.HandleWareSelection();
    // The result has three parts: the dialog is accepted, the taken code is 10, and a whole-group
    // code of -1 says that one ware was taken and not a group.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.TakenWareCode(), 10);
    EXPECT_EQ(form.WholeGroupCode(), -1);
}

TEST_F(WareCatOpsFormTest, AScanReachesTheShownCatalogueThroughTheProgramHolder)
{
    // Declared outside the inner block so that it outlives the form, which takes itself off the
    // holder when it is destroyed.
    TBarCodeHolder holder;
    SetProgramBarCodeHolder(&holder);
    {
        TWareCatForm form(Context());
        EXPECT_FALSE(holder.HasListeningDependents()) << "not shown yet";
        form.show();
        QApplication::processEvents();
        // The two scans name wares of different groups, so each of them has to move both the tree
        // and the list.
        holder.SetValue("4600000000027", false);
        EXPECT_EQ(form.CurrentWareCode(), 1);
        holder.SetValue("4600000000010", false);
        EXPECT_EQ(form.CurrentWareCode(), 10);
        EXPECT_TRUE(told.empty());
        holder.SetValue("12", false);  // not a barcode: the window says so
        EXPECT_EQ(told.size(), 1u);
        // Hiding is enough to stop the listening; the form still exists here, and the next scan
        // must add no message.
        form.hide();
        EXPECT_FALSE(holder.HasListeningDependents());
        holder.SetValue("12", false);
        EXPECT_EQ(told.size(), 1u) << "a hidden catalogue is not told";
    }
    // The form is destroyed by now, and no pointer to it may remain in the holder.
    EXPECT_EQ(holder.DependentCount(), 0u);
    // The holder is a local, so the program's pointer to it is cleared before it goes. It also
    // sets up the second half: a form made without a program holder does not register and does not
    // move on a scan.
    SetProgramBarCodeHolder(nullptr);
    TWareCatForm plain(Context());
    plain.show();
    QApplication::processEvents();
    holder.SetValue("4600000000010", false);
    EXPECT_EQ(holder.DependentCount(), 0u);
    EXPECT_NE(plain.CurrentWareCode(), 10);
    plain.hide();
}

// While the card or the barcodes window opened from the catalogue is up,
// a scan is that window's: the catalogue behind it does not move (a scan of
// another ware would otherwise reposition the list under the window). The
// card gets the description line of the ware and, for a given marking
// scan in a group without a marking type, the warning comes first.
TEST_F(WareCatOpsFormTest, TheCardAndTheBarcodesWindowTakeTheScansWhileOpen)
{
    TBarCodeHolder holder;
    SetProgramBarCodeHolder(&holder);
    {
        // These lists are declared before the form because the services hold references to them
        // for as long as the form lives.
        std::vector<std::string> windowScans;
        struct TCardCall {
            std::int32_t code;
            std::string barcode, description;
            std::int32_t markType;
        };
        std::vector<TCardCall> cards;
        TWareCatFormContext c = Context();
        // The form passes a runner along with the ware. The runner takes the window's scan handler
        // and the window's body, and while the body runs the scans go to that handler. The body
        // here makes one scan of ware 1, which would move the catalogue off ware 10 if it got
        // through.
        c.services.showWareBarcodes = [&](std::int32_t, const std::string&, std::int32_t,
                                          const TWareCatServices::TScanningWindowRun& around) {
            ASSERT_TRUE(around);
            around([&windowScans](const std::string& s) { windowScans.push_back(s); },
                   [&holder] { holder.SetValue("4600000000027", true); });
        };
        // The card gets no runner, so the scan made during the call must simply not move the
        // catalogue. The result -1 means that the card was closed without saving.
        c.services.showWareCard = [&](std::int32_t code, const std::string& barcode, bool,
                                      const std::string& description, std::int32_t markType, std::int32_t,
                                      const std::string&) {
            cards.push_back({code, barcode, description, markType});
            holder.SetValue("4600000000027", true);
            return -1;
        };
        TWareCatForm form(std::move(c));
        form.show();
        QApplication::processEvents();
        ASSERT_TRUE(form.LocateWare(2, 10));

        form.ShowWareBarcodes();
        EXPECT_EQ(windowScans, (std::vector<std::string>{"4600000000027"})) << "the window's scan";
        EXPECT_EQ(form.CurrentWareCode(), 10) << "the catalogue stayed";

        ASSERT_TRUE(form.LocateWare(2, 10));
        // No barcode is given, yet the card receives ware 10's stored one. With a first argument
        // of true, as further below, the card is opened for a new ware and gets code -1.
        form.ShowWareCardForm(false, {}, false);
        EXPECT_EQ(form.CurrentWareCode(), 10) << "the catalogue stayed while the card was up";
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(cards[0].code, 10);
        EXPECT_EQ(cards[0].barcode, "4600000000010");
        EXPECT_FALSE(cards[0].description.empty());
        EXPECT_EQ(cards[0].description, form.Description()->text().toStdString()) << "the catalogue's line";
        EXPECT_TRUE(told.empty());

        // A new ware for a scanned marking code: the group has no marking
        // type, the user hears so before the card; with one, nothing.
        struct Case {
            const char* name;
            int groupMarkType;
            std::vector<std::string> told;
        };
        for (const Case& k : {Case{"no marking type", 0, {data::kNoMarkTypeText}}, Case{"marked group", 7, {}}}) {
            // The group is changed in the table without reloading the form, so the card gets the
            // right marking type only if the call picks up the stored value at that moment.
            Exec("UPDATE WareGroups SET MarkTypeCode = ? WHERE GroupCode = 2", {rtl::Variant(k.groupMarkType)});
            // Both lists are emptied for each case, so that the messages and cards of one case are
            // not counted in the next.
            told.clear();
            cards.clear();
            form.ShowWareCardForm(true, "04600000000046", true);
            EXPECT_EQ(told, k.told) << k.name;
            ASSERT_EQ(cards.size(), 1u) << k.name;
            EXPECT_EQ(cards[0].code, -1) << k.name;
            EXPECT_EQ(cards[0].description, "") << k.name << ": no line for a new ware";
            EXPECT_EQ(cards[0].markType, k.groupMarkType) << k.name;
        }

        // Both windows gone, the catalogue takes the scans again.
        holder.SetValue("4600000000027", false);
        EXPECT_EQ(form.CurrentWareCode(), 1);
        form.hide();
    }
    // The program must not keep a pointer to this local holder for the tests that follow.
    SetProgramBarCodeHolder(nullptr);
}

TEST_F(WareCatOpsFormTest, InBrowseModeTakingAWareOpensItsCard)
{
    // The card service is put into the context before the form is made; it only notes the code it
    // was asked for.
    auto c = Context();
    std::vector<std::int32_t> cards;
    c.services.showWareCard = [&cards](std::int32_t code, const std::string&, bool, const std::string&, std::int32_t,
                                       std::int32_t, const std::string&) {
        cards.push_back(code);
        return -1;  // cancelled
    };
    TWareCatForm form(c);
    TWareCatEntry browse;
    browse.browseMode = true;
    form.SetEntry(browse);
    form.show();
    QApplication::processEvents();
    ASSERT_TRUE(form.LocateWare(2, 10));
    form.HandleWareSelection();
    Focus(form, 1);  // no wares in "Авто" but 15
    ASSERT_TRUE(form.LocateWare(1, 15));
    // The row is removed behind the form's back, so the reload after it is what makes the shown
    // group empty.
    Exec("DELETE FROM Wares WHERE Code = ?", {rtl::Variant(15)});
    form.ReloadWares();
    // With no current ware the same action opens the card for a new one, so -1 is noted after the
    // 10.
    form.HandleWareSelection();
    EXPECT_EQ(cards, (std::vector<std::int32_t>{10, -1})) << "the ware's card, then a new ware's card in an empty group";
    EXPECT_TRUE(form.isVisible()) << "a browsing picker returns nothing";
    form.reject();
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

// The navigator's edit opens the current ware's card; in a group with no
// ware (the root of a catalogue whose wares all sit in subgroups) it does
// nothing, where it once opened a new ware's card and so created a ware.
TEST_F(WareCatOpsFormTest, TheNavigatorsEditOpensOnlyTheCurrentWaresCard)
{
    // Ware 1 is the only one directly in the root; without it group 0 has subgroups but no wares
    // of its own.
    Exec("DELETE FROM Wares WHERE Code = ?", {rtl::Variant(1)});
    auto c = Context();
    std::vector<std::int32_t> cards;
    c.services.showWareCard = [&cards](std::int32_t code, const std::string&, bool, const std::string&, std::int32_t,
                                       std::int32_t, const std::string&) {
        cards.push_back(code);
        // A code that is not negative tells the form that the card was saved. A new ware is
        // reported as 99, though no row with that code is written.
        return code < 0 ? 99 : code;  // saved
    };
    TWareCatForm form(c);
    form.show();
    QApplication::processEvents();
    ui::TDBNavigator& nav = *form.WaresNavigator();
    // Edit in the empty root must open nothing, while insert in the same group opens a new ware's
    // card. So the first row cannot pass merely because the navigator reaches no card at all.
    const struct {
        std::int32_t group;
        ui::TNavigateBtn button;
        std::vector<std::int32_t> cards;
    } cases[] = {
        {0, ui::TNavigateBtn::nbEdit, {}},
        {0, ui::TNavigateBtn::nbInsert, {-1}},
        {2, ui::TNavigateBtn::nbEdit, {10}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(::testing::Message() << "group " << k.group << " button " << static_cast<int>(k.button));
        Focus(form, k.group);
        // Only group 2 has wares to stand on; in the empty root a LocateWare could not succeed.
        if (k.group == 2) {
            ASSERT_TRUE(form.LocateWare(2, 10));
        }
        cards.clear();
        // A click on a disabled button does nothing in Qt, and the first case expects nothing to
        // happen. These checks make sure that the click really reaches the form.
        ASSERT_TRUE(nav.Button(k.button)->isVisible());
        ASSERT_TRUE(nav.Button(k.button)->isEnabled());
        nav.Button(k.button)->click();
        QApplication::processEvents();
        EXPECT_EQ(cards, k.cards);
    }
    EXPECT_TRUE(told.empty());
    form.hide();
}

TEST_F(WareCatOpsFormTest, EntryPointsOpenPositionAndPick)
{
    auto make = [this] { return std::make_unique<TWareCatForm>(Context()); };
    // The program's road of a scan: the reader's code reaches the router,
    // no window listens, so the catalogue registered in the shell gets it.
    struct TTestCatalog final : IWareCatalog {
        // Filled in after the object is made. Each opening of the catalogue gets its window from
        // this factory, with a fresh context.
        std::function<std::unique_ptr<TWareCatForm>()> make;
        bool ShowWareCatalog(const std::string& barcode) override { return ShowWareCatalogWith(make, barcode); }
    } catalog;
    catalog.make = make;
    // The catalogue registered before is kept and put back later, since the local object must not
    // stay registered after the test.
    IWareCatalog* before = SetWareCatalog(&catalog);
    ::ui::QtDispatcher dispatcher;
    TBarCodeHolder holder;
    // The third argument tells the router whether a modal window is up. The last one receives a
    // scan that no window takes and passes it to the registered catalogue.
    TBarCodeRouter router(dispatcher, holder, [] { return QApplication::activeModalWidget() != nullptr; },
                          [](const std::string& barcode) {
                              if (IWareCatalog* c = WareCatalog())
                                  c->ShowWareCatalog(barcode);
                          });
    // No ware has code -1, so a window that never opens cannot look like a right answer.
    std::int32_t first = -1, second = -1;
    bool noSecondWindow = false;
    // Watches for the window the first scan opens, then scans again.
    QTimer watch;
    int phase = 0;
    // The steps run from a timer because it also fires in the event loop of an open window, where
    // the code after the first scan might not yet have its turn.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The ticks before the window is registered and visible do nothing; the next one tries
        // again.
        TWareCatForm* open = ActiveWareCatalog();
        if (!open || !open->isVisible())
            return;
        if (phase == 0) {
            first = open->CurrentWareCode();
            // The outcome is read on a later tick and not here, which leaves time for the scan to
            // be delivered.
            router.BarCodeReady("4600000000027");  // while the window is open
            phase = 1;
        } else if (phase == 1) {
            int shown = 0;
            for (QWidget* w : QApplication::topLevelWidgets())
                shown += dynamic_cast<TWareCatForm*>(w) && w->isVisible() ? 1 : 0;
            // Both conditions are needed: one visible catalogue could still be a new one that
            // replaced the first, so the pointer is compared as well.
            noSecondWindow = shown == 1 && ActiveWareCatalog() == open;
            second = open->CurrentWareCode();
            phase = 2;
            // Closes the catalogue. Phase 2 has already been set, so the waiting loop below ends
            // after it.
            open->reject();
        }
    });
    watch.start(20);
    router.BarCodeReady("4600000000010");
    // The number of passes is limited, so if the window does not open, the test fails at the
    // expectations below and does not wait for ever.
    for (int i = 0; i < 200 && phase < 2; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    watch.stop();
    EXPECT_EQ(first, 10) << "the first scan opened the catalogue on its ware";
    EXPECT_EQ(second, 1) << "the second positioned the open one";
    EXPECT_TRUE(noSecondWindow);
    EXPECT_EQ(ActiveWareCatalog(), nullptr);
    SetWareCatalog(before);

    TWareCatEntry entry;
    entry.browseMode = false;
    entry.wareCode = 11;
    std::int32_t ware = 11;
    // Armed before the call because PickWithWareCatalog returns only once the picker is closed.
    // The zero timer then fires inside the picker's event loop and acts as the user.
    QTimer::singleShot(0, [] {
        if (TWareCatForm* f = ShownCatalogue())
            f->HandleWareSelection();
    });
    EXPECT_TRUE(PickWithWareCatalog(make, entry, ware, nullptr));
    EXPECT_EQ(ware, 11) << "opened on the start ware and took it";

    // The document picker may also return a whole group, and for that the call below passes a
    // place for the group code.
    entry.docPicker = true;
    // No group has code 5, so the 2 expected afterwards can only come from the picker: it is the
    // group of start ware 11.
    std::int32_t group = 5;
    QTimer::singleShot(0, [] {
        if (TWareCatForm* f = ShownCatalogue())
            f->TakeWholeGroup();
    });
    EXPECT_TRUE(PickWithWareCatalog(make, entry, ware, &group));
    EXPECT_EQ(group, 2) << "the start ware's group taken whole";
}

// The editors that cannot reach the catalogue room pick through the seam
// the catalogue registers: the picker opens on the editor's ware and gives
// back the ware taken by Enter, by a double click or by the window's own
// selection; closing it, or a ware it refuses, gives -1.
TEST_F(WareCatOpsFormTest, TheEditorsPickThroughTheRegisteredSeam)
{
    auto make = [this] { return std::make_unique<TWareCatForm>(Context()); };
    const std::unique_ptr<IWareCatalog> seam = MakeWareCatalogSeam(make, make);
    // Registered for this test only. The former catalogue is put back at the end, before the seam
    // is destroyed.
    IWareCatalog* before = SetWareCatalog(seam.get());
    // Finds the column by its field name, so the double-click case does not depend on the order of
    // the grid's columns. It gives -1 if there is no such column, which that case checks.
    auto nameColumn = [](TWareCatForm& f) {
        for (int c = 0; c < f.WaresGrid()->model()->columnCount(); ++c)
            if (const db::TField* field = f.WaresGrid()->ColumnField(c); field && field->FieldName == "NAME")
                return c;
        return -1;
    };
    // One picker session: the ware the editor starts on (-1 for none), what the user does, the
    // ware the window opened on, and the code handed back, with -1 for no choice.
    struct TCase {
        const char* what;
        std::int32_t start;
        std::function<void(TWareCatForm&)> act;
        std::int32_t openedOn;  // 0: not checked
        std::int32_t picked;
    };
    const TCase cases[] = {
        {"the start ware taken as it is", 11, [](TWareCatForm& f) { f.HandleWareSelection(); }, 11, 11},
        {"another ware taken by Enter", 11,
         [](TWareCatForm& f) {
             ASSERT_TRUE(f.LocateWare(2, 10));
             // The key is sent to the grid itself, since Enter in the search box would search and
             // not take the ware.
             f.WaresGrid()->setFocus();
             QTest::keyClick(f.WaresGrid(), Qt::Key_Return);
         },
         11, 10},
        {"a double click on the name", 10,
         [&nameColumn](TWareCatForm& f) {
             ASSERT_TRUE(f.LocateWare(2, 11));
             const int column = nameColumn(f);
             ASSERT_GE(column, 0);
             // The signal is sent with the index of the current row, so the case needs no mouse
             // position on an offscreen grid.
             emit f.WaresGrid()->doubleClicked(
                 f.WaresGrid()->model()->index(f.WaresGrid()->currentIndex().row(), column));
         },
         10, 11},
        {"no start ware, a ware taken", -1,
         [](TWareCatForm& f) {
             ASSERT_TRUE(f.LocateWare(0, 1));
             f.HandleWareSelection();
         },
         0, 1},
        {"closed without a choice", 11, [](TWareCatForm& f) { f.reject(); }, 11, -1},
        {"a service is refused, then the window closed", 12,
         [](TWareCatForm& f) {
             // The refusal must leave the picker open, so the -1 comes only from closing it
             // afterwards.
             f.HandleWareSelection();
             EXPECT_TRUE(f.isVisible());
             f.reject();
         },
         12, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Differs from -1, a code the form might give, and from every ware, so a callback that
        // never reached the window is recognised.
        std::int32_t openedOn = -2;
        bool acted = false;
        QTimer::singleShot(0, [&] {
            TWareCatForm* f = ShownCatalogue();
            if (!f)
                return;
            openedOn = f->CurrentWareCode();
            c.act(*f);
            acted = true;
            // An ASSERT that fails inside an action leaves only that action. The picker would then
            // stay open and the call below would not return, so it is closed here.
            if (f->isVisible())
                f->reject();
        });
        // Goes through the registered catalogue, as the editors do, and not through the local seam
        // object.
        const std::int32_t picked = WareCatalog()->PickFromWareCatalog(c.start);
        EXPECT_TRUE(acted);
        if (c.openedOn != 0) {
            EXPECT_EQ(openedOn, c.openedOn);
        }
        EXPECT_EQ(picked, c.picked);
    }
    EXPECT_EQ(ActiveWareCatalog(), nullptr) << "a picker is not the browsing window";
    SetWareCatalog(before);
}

TEST_F(WareCatOpsFormTest, PrintLabelsAsTheEditorsCallIt)
{
    TLabelsPrintContext context;
    context.storage = storage_.get();
    const std::string folder = os::testing::FreshTestFolder("print_labels") + "/";
    {
        // The folder is written by a registry object that is gone before PrintLabels runs, so the
        // dialog's start folder has to come from what was stored.
        os::TRegistry registry;
        WriteUserPriceTagDir(registry, folder + "remembered");
    }
    std::vector<std::unique_ptr<report::TPreparedReport>> shown;
    std::vector<std::string> asked;
    // Empty means that the file dialog was cancelled. The port below holds a reference, so
    // assigning a path later changes its answer without setting the port again.
    std::string chosen;
    TLabelsPrintPorts ports;
    ports.show = [&shown](std::unique_ptr<report::TPreparedReport> r) { shown.push_back(std::move(r)); };
    ports.chooseTemplate = [&](const std::string& initial) {
        asked.push_back(initial);
        return chosen;
    };
    // The quantities 3 and 1 are chosen so that their sum, 4, differs from the number of rows, 2.
    const std::vector<TLabelSourceRow> rows{{10, "Масло М10", rtl::Currency::FromDouble(120.5), 3},
                                            {1, "Пакет", rtl::Currency::FromDouble(5), 1}};
    EXPECT_FALSE(PrintLabels(context, 2, false, rows, ports)) << "cancelled: nothing printed";
    EXPECT_EQ(asked, (std::vector<std::string>{folder + "remembered"})) << "the dialog opens in the remembered folder";
    EXPECT_TRUE(shown.empty());

    // An ofstream creates no folders, so the folder has to exist before the template is written.
    std::filesystem::create_directories(folder + "mine");
    chosen = folder + "mine/tag.frf";
    {
        // The inner block closes the stream, so the whole template is on disk before PrintLabels
        // reads it.
        std::ofstream f(chosen);
        f << R"(<nr-report version="1" name="Tag"><page/><data name="frds" source="frds" height="50">)"
             R"(<barcode left="0" top="0" width="300" height="50" kind="ean13" expr="[Bar13]"/></data></nr-report>)";
    }
    EXPECT_TRUE(PrintLabels(context, 2, false, rows, ports));
    ASSERT_EQ(shown.size(), 1u);
    // Two rows give two barcodes, one each: the quantity 3 of the first row does not multiply its
    // label here.
    EXPECT_EQ(BarcodeItems(*shown.back()), 2u) << "the third style always prints barcodes";
    os::TRegistry again;
    // Only the folder is kept, without the file name and without a slash at the end.
    EXPECT_EQ(ReadUserPriceTagDir(again), folder + "mine") << "the chosen file's folder is remembered";

    // The quantities dialog decides the counts; a cancelled one prints nothing.
    ports.configLabelsPrint = true;
    // The port edits the rows in place, in the order in which they were passed. A final quantity
    // of 0 drops the ware, so 4 and 0 give the 4 barcodes expected below.
    ports.configure = [](std::vector<TLabelConfigRow>& config) {
        config[0].finalQuantity = 4;
        config[1].finalQuantity = 0;
        return true;
    };
    EXPECT_TRUE(PrintLabels(context, 0, true, rows, ports));
    EXPECT_EQ(BarcodeItems(*shown.back()), 4u);
    ports.configure = [](std::vector<TLabelConfigRow>&) { return false; };
    EXPECT_FALSE(PrintLabels(context, 0, true, rows, ports));
    // The two reports are the one from the template and the one with changed quantities; neither
    // cancelled call added any.
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(WareCatOpsFormTest, TheLabelAndJoinWindowsShow)
{
    TCatLabelsStyleForm style;
    // The two radio buttons exclude each other, so the choice has to check one and leave the other
    // clear.
    style.SetChoice({true, 1, true});
    style.show();
    QApplication::processEvents();
    EXPECT_TRUE(style.GroupAndSubgroups()->isChecked());
    EXPECT_FALSE(style.SelectedGroup()->isChecked());
    // Called on a window already shown: isVisible is true in Qt only when the parents are visible
    // as well. The count starts at 1.
    style.SetLabelsCountView();
    EXPECT_TRUE(style.Count()->isVisible());
    EXPECT_EQ(style.LabelsCount(), 1);
    style.reject();

    // The stock is 4 while the other two quantities are 2, so a final quantity of 4 can only have
    // been taken from the stock.
    TLabelsPrintConfig config({{10, "Масло", rtl::Currency::FromDouble(120), 2, 4, 2}});
    config.show();
    QApplication::processEvents();
    config.SetQty()->setChecked(true);
    config.SetQtyList()->setCurrentIndex(1);
    EXPECT_EQ(config.Rows()[0].finalQuantity, 4) << "the current stock";
    config.reject();

    // Gives ware 11 the barcode that ware 10 already has; this duplicate is what the join window
    // looks for.
    Barcode("4600000000010", 11);
    TJoinWaresForm checkOnly(TWareJoinContext{storage_.get(), &log, {}}, 10, false);
    checkOnly.show();
    QApplication::processEvents();
    EXPECT_FALSE(checkOnly.DelBtn()->isEnabled()) << "without the delete right the window only checks";
    // Called directly, past the disabled button: the method too must leave ware 11 in place when
    // the right is not given.
    checkOnly.Join();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 11"), 1);
    checkOnly.reject();
    TJoinWaresForm join(TWareJoinContext{storage_.get(), &log, {}}, 10);
    join.show();
    QApplication::processEvents();
    // The duplicate is reported as soon as the window is shown, before anything is joined.
    EXPECT_TRUE(join.Memo()->toPlainText().contains("Найден повторяющий штрихкод у товара Масло М20 (11)"));
    join.Join();
    // The join keeps ware 10, for which the window was opened, and removes the ware that shared
    // its barcode.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Wares WHERE Code = 11"), 0);
    // One event in all: the join writes a single deletion, and the window that only checks writes
    // none.
    EXPECT_EQ(log.Types(), (std::vector<int>{59}));
}

}  // namespace
}  // namespace warehouse
