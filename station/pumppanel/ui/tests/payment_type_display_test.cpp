// The payment type display: the text and account lines for each range of
// payment codes, the window's width rule, and the keys and clicks that close
// it (offscreen).
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "station/pumppanel/ui/payment_type_display.h"

namespace station::ui {
namespace {

// The selector as a station offers it: a card payment, then eleven coupon
// kinds, so the tenth line on has no number.
std::vector<pumppanel::TSelectorItem> SelectorItems()
{
    std::vector<pumppanel::TSelectorItem> items = {{0x50000003, 2, "Visa"}, {7, -1, "Талон 10 л"}};
    for (std::int32_t kind = 10; kind <= 19; ++kind) items.push_back({kind, -1, "Талон " + std::to_string(kind)});
    return items;
}

TEST(PaymentTypeDisplayText, EachCodeRange)
{
    using Lines = std::vector<std::string>;
    const Lines account5 = {"ООО Альфа", "Иванов И.И.", "5", "А123ВС"};
    enum Account { kNone, kAccount5 };  // the account lines the view shows
    static constexpr struct {
        const char* name;
        std::int32_t code;
        const char* text;
        Account account;
        bool deleted;
    } cases[] = {
        {"cash", 0, "Наличные", kNone, false},
        {"LNR", -2, "ЛНР", kNone, false},
        {"cash with discount", -3, "Нал со скидкой", kNone, false},
        {"overflow booked as cash", -1, "ПЕРЕЛИВ", kNone, false},
        {"cashless overflow", 0x10001, "ПЕРЕЛИВ", kNone, false},
        {"measurer", 0x10000, "Мерник", kNone, false},
        {"coupon kind: the selector's numbered line", 7, "2: Талон 10 л", kNone, false},
        {"ninth line still numbered", 16, "9: Талон 16", kNone, false},
        {"tenth line and later bare", 17, "Талон 17", kNone, false},
        {"coupon kind hidden since the sale", 8, "<УДАЛЕНО>", kNone, false},
        {"wholesale loading, not offered", 0xFFFF, "<УДАЛЕНО>", kNone, false},
        {"unknown negative code", -5, "<УДАЛЕНО>", kNone, false},
        {"no payment chosen", std::int32_t(0x80000001u), "<УДАЛЕНО>", kNone, false},
        {"no card payment", 0x7FFFFFFF, "<УДАЛЕНО>", kNone, false},
        {"statement account", 0x20000005, "По ведомости", kAccount5, false},
        {"ID card account found", 0x30000005, "По ид-карте №5", kAccount5, false},
        {"ID card account not found", 0x30000009, "По ид-карте №9", kNone, false},
        {"statement account deleted", 0x20000009, "По ведомости", kNone, true},
        {"statement account not chosen yet", 0x20000000, "По ведомости", kNone, true},
        {"smart card", 0x40000007, "По смарт-карте №7", kNone, false},
        {"smart card number is the low 30 bits", 0x4ABCDEF0, "По смарт-карте №180150000", kNone, false},
        {"Petrol+ card", 0x50000001, "По карте Petrol+", kNone, false},
        {"card terminal payment, though on the selector", 0x50000003, "По карте", kNone, false},
        {"card code below the terminal payments", 0x50000000, "По карте", kNone, false},
        {"last card terminal payment", 0x7FFFFFFE, "По карте", kNone, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> asked;
        const TFindStatementAccount find = [&asked](std::int32_t number) {
            asked.push_back(number);
            pumps::TListAccountInfo info;
            if (number == 5) {
                info.found = true;
                info.clientName = "ООО Альфа";
                info.accountName = "Иванов И.И.";
                info.carNumber = "А123ВС";
            }
            return info;
        };
        const TPaymentTypeView view = PaymentTypeViewOf(c.code, SelectorItems(), find);
        EXPECT_EQ(view.text, c.text);
        EXPECT_EQ(view.account, c.account == kAccount5 ? account5 : Lines{});
        EXPECT_EQ(view.accountDeleted, c.deleted);
        const bool statement = c.code >= 0x20000000 && c.code <= 0x3FFFFFFF;
        if (statement) {
            ASSERT_EQ(asked.size(), 1u) << "the account is looked up once";
            EXPECT_EQ(asked[0], c.code & 0x0FFFFFFF) << "by the low 28 bits";
        } else {
            EXPECT_TRUE(asked.empty()) << "no account behind other codes";
        }
    }
}

TEST(PaymentTypeDisplayText, AnEmptySelectorNamesNoCouponKind)
{
    EXPECT_EQ(PaymentTypeViewOf(7, {}, nullptr).text, "<УДАЛЕНО>");
    const TPaymentTypeView noLookup = PaymentTypeViewOf(0x20000005, {}, nullptr);
    EXPECT_TRUE(noLookup.accountDeleted) << "without the accounts the account is not there";
}

TEST(PaymentTypeDisplayText, Width)
{
    struct {
        const char* name;
        int text, lines, width;
    } cases[] = {
        {"short text: 200", 100, 0, 200},
        {"just under 192: 200", 191, 0, 200},
        {"192 and over: text plus 8", 193, 0, 201},
        {"wide text", 300, 0, 308},
        {"account lines wider than the text", 100, 350, 350},
        {"text wider than the account lines", 300, 250, 308},
    };
    for (const auto& c : cases) EXPECT_EQ(PaymentDisplayWidth(c.text, c.lines), c.width) << c.name;
}

TEST(PaymentTypeDisplayText, HeightAndCorner)
{
    EXPECT_EQ(PaymentDisplayHeight(40, 35, 0), 75) << "a single text: the text and the button panel";
    EXPECT_EQ(PaymentDisplayHeight(40, 35, 70), 145) << "the account lines add theirs";
    const QPoint fuelName(300, 120), button(500, 400);
    const struct {
        const char* name;
        bool atMain;
        std::optional<QPoint> fuelName, button, corner;
    } cases[] = {
        {"main window: at the fuel name", true, fuelName, button, fuelName},
        {"main window without its fuel name", true, std::nullopt, button, std::nullopt},
        {"journal: 32 left of and above its payment button", false, fuelName, button, QPoint(468, 368)},
        {"no journal open", false, fuelName, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PaymentDisplayCorner(c.atMain, c.fuelName, c.button), c.corner) << c.name;
}

TEST(PaymentTypeDisplayWindow, StandsAtItsCornerAsHighAsItsParts)
{
    QWidget owner;
    TPaymentTypeDisplay& display = PreparePaymentTypeDisplay(&owner, TPaymentTypeView{"Наличные", {}, false}, QPoint(468, 368));
    EXPECT_EQ(display.pos(), QPoint(468, 368));
    EXPECT_EQ(display.height(), PaymentDisplayHeight(display.Disp()->minimumHeight(),
                                                     display.findChild<QWidget*>("Panel1")->sizeHint().height(), 0));
    EXPECT_EQ(&PreparePaymentTypeDisplay(&owner, TPaymentTypeView{"ЛНР", {}, false}, std::nullopt), &display)
        << "one display per owner, kept";
    EXPECT_EQ(display.pos(), QPoint(468, 368)) << "without a corner it stays where it was";
}

TEST(PaymentTypeDisplayWindow, ShowsTheViewAndClosesOnItsKeysAndClicks)
{
    TPaymentTypeDisplay display;
    EXPECT_EQ(display.windowTitle(), QString("Тип оплаты"));
    EXPECT_EQ(display.InfoLabels()->text(), QString(" Организация:  \nВодитель:  \nКод:  \nГосномер:  "));

    TPaymentTypeView statement;
    statement.text = "По ведомости";
    statement.account = {"ООО Альфа", "Иванов И.И.", "5", "А123ВС"};
    display.SetView(statement);
    EXPECT_EQ(display.Disp()->text(), QString("По ведомости"));
    EXPECT_EQ(display.PaymentInfo()->text(), QString("ООО Альфа\nИванов И.И.\n5\nА123ВС"));
    EXPECT_FALSE(display.PaymentInfo()->isHidden());
    const int withAccount = display.height();

    display.SetView(TPaymentTypeView{"Наличные", {}, false});
    EXPECT_EQ(display.Disp()->text(), QString("Наличные"));
    EXPECT_TRUE(display.PaymentInfo()->parentWidget()->isHidden()) << "no account lines for cash";
    EXPECT_LT(display.height(), withAccount);
    EXPECT_GE(display.width(), 200);

    struct {
        const char* name;
        Qt::Key key;
        bool closes;
    } keys[] = {
        {"Enter", Qt::Key_Return, true}, {"keypad Enter", Qt::Key_Enter, true}, {"star", Qt::Key_Asterisk, true},
        {"Escape", Qt::Key_Escape, true}, {"slash", Qt::Key_Slash, true},      {"Space", Qt::Key_Space, true},
        {"a letter", Qt::Key_A, false},   {"a digit", Qt::Key_1, false},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        display.open();
        ASSERT_TRUE(display.isVisible());
        QTest::keyClick(&display, k.key);
        EXPECT_EQ(!display.isVisible(), k.closes);
        display.hide();
    }
    struct {
        const char* name;
        QWidget* target;
    } clicks[] = {{"the text", display.Disp()}, {"OK", display.OkButton()}, {"the window", &display}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        display.open();
        QTest::mouseClick(c.target, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_FALSE(display.isVisible());
    }
}

}  // namespace
}  // namespace station::ui
