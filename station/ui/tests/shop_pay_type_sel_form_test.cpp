// The shop chooser "Выбор типа оплаты" offscreen, alone and from the sale
// window's keypad: its keys, and the chosen payment reaching the sale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "data/shop/tests/shop_storage_fixture.h"
#include "station/data/cash_state.h"
#include "station/shop/ui/shop_pay_type_sel_form.h"
#include "station/shop/ui/ware_sell_form.h"

namespace station::ui {
namespace {

// Each case gets a new form, so a choice cannot carry over to the next one.
TEST(ShopPayTypeSelWindow, Keys)
{
    const std::vector<std::string> lines = {"1: Талон", "2: Visa", "3: ЛНР"};
    // Key_unknown marks an unused slot, and chosen counts from 0. Key 2 accepts index 1 at once;
    // Up from 0 wraps to 2, and Down from 2 wraps to 0. An 8 has no item among three and changes
    // nothing, so Return takes the preselected 0. Escape leaves -1.
    static constexpr struct {
        int preselect;
        Qt::Key keys[2];
        bool accepted;
        int chosen;
    } cases[] = {
        {0, {Qt::Key_2, Qt::Key_unknown}, true, 1},
        {0, {Qt::Key_Up, Qt::Key_Return}, true, 2},
        {2, {Qt::Key_Down, Qt::Key_Enter}, true, 0},
        {0, {Qt::Key_8, Qt::Key_Return}, true, 0},
        {1, {Qt::Key_Escape, Qt::Key_unknown}, false, -1},
    };
    for (const auto& c : cases) {
        TShopPayTypeSelForm form("Выбор типа оплаты", lines, c.preselect);
        // open() returns at once, so the keys can be sent from here; exec() would block.
        form.open();
        EXPECT_EQ(form.PaymentTypes()->objectName(), "lbPaymentTypes");
        for (Qt::Key k : c.keys)
            if (k != Qt::Key_unknown && form.isVisible()) QTest::keyClick(form.PaymentTypes(), k);
        EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted) << c.preselect;
        EXPECT_EQ(form.Chosen(), c.chosen) << c.preselect;
    }
}

// The width is the larger of window and widest item plus 10: 260 gives 270, 120 gives 200 + 10.
// The height is count * itemHeight + 4, so 3 * 16 + 4 = 52.
TEST(ShopPayTypeSelWindow, SizeRule)
{
    const struct {
        const char* name;
        int clientWidth, widest, itemHeight, count;
        QSize size;
    } cases[] = {
        {"narrow items keep the window's width", 200, 120, 16, 3, {210, 52}},
        {"a wide item widens it", 200, 260, 16, 3, {270, 52}},
        {"one item", 200, 50, 20, 1, {210, 24}},
        {"twelve items", 200, 50, 16, 12, {210, 196}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShopPayTypeClientSize(c.clientWidth, c.widest, c.itemHeight, c.count), c.size) << c.name;
}

TEST(ShopPayTypeSelWindow, SizedToItsItems)
{
    std::vector<std::string> lines;
    // Only the first nine lines get a number, as a single digit key picks an item; the tenth to
    // twelfth go without.
    for (int i = 1; i <= 12; ++i) lines.push_back((i <= 9 ? std::to_string(i) + ": " : "") + "Талон " + std::to_string(i));
    lines.push_back("Банковская карта с очень длинным названием платежа");
    TShopPayTypeSelForm form("Выбор типа оплаты", lines, 0);
    QListWidget* list = form.PaymentTypes();
    // Measured with the list's own font, so the expected size holds whatever font the machine has.
    const int widest = QFontMetrics(list->font()).horizontalAdvance(QString::fromStdString(lines.back()));
    const int itemHeight = list->sizeHintForRow(0);
    EXPECT_EQ(form.size(), ShopPayTypeClientSize(200, widest, itemHeight, 13));
    form.show();
    EXPECT_EQ(list->geometry(), form.rect()) << "the list fills the window";
    EXPECT_EQ(list->item(9)->text(), QString("Талон 10")) << "the tenth item has no number";
    QTest::keyClick(list, Qt::Key_1);
    EXPECT_EQ(form.Chosen(), 0) << "1 is the first item, not the tenth";
}

class ShopPaymentChoiceWindow : public data::testing::ShopStorageTest {};

TEST_F(ShopPaymentChoiceWindow, TheKeypadChoiceSetsTheSalesPayment)
{
    station::TCashState cash;
    TWareSellFormParts parts;
    parts.storage = storage.get();
    parts.cash = &cash;
    parts.pendingFolder = folder + "/pending";
    // The card stands second in the offer, so it is the one key 2 picks.
    parts.paymentOffer = [] {
        std::vector<TPaymentTypeRec> offer;
        AddPaymentTypeRec(offer, "Талон 100", 7, "", "", -1, 7);
        AddCardTermPaymentType(offer, "Visa", 0x50000003, "", "", 4, 4);
        return offer;
    };
    TWareSellOrRetForm form(parts);
    form.ShowWareSellOrRet(false);
    // Queued before the keypad's asterisk, which opens the chooser and does not return until it is
    // closed; the timer answers it from inside.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* sel = qobject_cast<TShopPayTypeSelForm*>(w); sel && sel->isVisible())
                QTest::keyClick(sel->PaymentTypes(), Qt::Key_2);
    });
    QTest::keyClick(form.Grid(), Qt::Key_Asterisk, Qt::KeypadModifier);
    // The payment, the terminal and the label all have to come from the Visa entry; the sale
    // started with none of them chosen by the test.
    EXPECT_EQ(form.Finisher().paymentType, 0x50000003);
    EXPECT_EQ(form.Finisher().terminal, 4);
    EXPECT_EQ(form.PaymentLabel()->text().toStdString(), "Visa");
}

}  // namespace
}  // namespace station::ui
