// The business-card server's messages: reading replies, the member order
// of the JSON text, the method names and the transaction arithmetic.
#include "devices/terminals/bank/dnb_messages.h"

#include <gtest/gtest.h>

#include "core/values/json_encoder.h"

namespace terminals {
namespace {

// The Method text selects the class of the reply, compared letter by letter. A missing or empty
// Method gives an error reply, while a name that is not known raises, so a caller never gets an
// entity of a guessed class.
TEST(DnbMessages, ReadingReplies)
{
    struct Case {
        const char* name;
        std::string json;
        std::string className;  // empty: raises
        std::string error;
    };
    const Case cases[] = {
        {"no Method", R"({"ErrorCode":5,"ErrorDescription":"Нет карты"})", "TErrorResponse", ""},
        {"empty Method", R"({"Method":"","ErrorCode":1})", "TErrorResponse", ""},
        {"payment response", R"({"Method":"PaymentResponse","Version":1329934386})", "TPaymentResponse", ""},
        {"letter case differs", R"({"Method":"paymentResponse"})", "", "unknown entity: paymentResponse"},
        {"unknown method", R"({"Method":"Refund"})", "", "unknown entity: Refund"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.className.empty()) {
            try {
                ParseDnbEntity(c.json);
                ADD_FAILURE() << "parsed";
            } catch (const rtl::Exception& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
            // A case that is meant to raise has no entity to look at, so the checks below are
            // skipped.
            continue;
        }
        const auto entity = ParseDnbEntity(c.json);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->ClassName(), c.className);
    }
    const auto error = ParseDnbEntity(R"({"ErrorCode":5,"ErrorDescription":"Нет карты"})");
    EXPECT_EQ(error->ErrorCode, 5);
    EXPECT_EQ(error->ErrorDescription, "Нет карты");
    const auto payment = ParseDnbEntity(R"({"Method":"PaymentResponse","Transaction":{"TransactionNumber":7}})");
    auto* response = dynamic_cast<TPaymentResponse*>(payment.get());
    ASSERT_NE(response, nullptr);
    // Parsing creates a nested object just for what the reply contains. Code that reads replies
    // therefore has to allow for null, unlike code that fills in a request made by New().
    EXPECT_EQ(response->Host, nullptr) << "no Host in the reply: none created";
    ASSERT_NE(response->Transaction, nullptr);
    EXPECT_EQ(response->Transaction->TransactionNumber, 7);
}

// Draws the line between text that raises and text that gives an entity with little in it. Broken
// syntax and a Method that is not text raise. A value of the wrong kind in another member is
// tolerated, and so are an empty text and a top-level array.
TEST(DnbMessages, MalformedReplies)
{
    struct Case {
        const char* name;
        std::string json;
        bool raises;
    };
    const Case cases[] = {
        {"empty text", "", false},
        {"not an object", "[1,2]", false},
        {"broken object", R"({"Method":"PaymentResponse",)", true},
        {"Method not a text", R"({"Method":5})", true},
        {"Method an object", R"({"Method":{"a":1}})", true},
        {"number where an object goes", R"({"Method":"PaymentResponse","Transaction":7})", false},
        {"array where a number goes", R"({"ErrorCode":[1,2]})", false},
        {"number beyond 64 bits", R"({"ErrorCode":123456789012345678901234567890})", true},
        {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), false},
        {"text with a NUL", std::string("{\"ErrorDescription\":\"a\0b\"}", 24), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const auto entity = ParseDnbEntity(c.json);
            EXPECT_NE(entity, nullptr);
            EXPECT_FALSE(c.raises) << "parsed as " << entity->ClassName();
        } catch (const rtl::Exception&) {
            // Failures have to arrive as rtl::Exception; another type would leave this handler and
            // fail the test.
            EXPECT_TRUE(c.raises);
        }
    }
}

// When Method occurs twice, the first one decides both the class and the stored text, even if it
// is empty. Were the second one stored, the entity would be written out under a name that does not
// fit its class, and reading it back would give another class or raise.
TEST(DnbMessages, RepliesNamingTwoMethodsReadBackAsTheirClass)
{
    struct Case {
        const char* name;
        std::string json;
        std::string className;
        std::string method;  // the entity's Method; empty for an error reply
    };
    const Case cases[] = {
        {"one method", R"({"Method":"PaymentResponse"})", "TPaymentResponse", "PaymentResponse"},
        {"second method another class", R"({"Method":"PaymentResponse","Method":"PaymentRequest"})",
         "TPaymentResponse", "PaymentResponse"},
        {"second method unknown", R"({"Method":"PaymentResponse","Method":"Refund"})", "TPaymentResponse",
         "PaymentResponse"},
        {"second method empty", R"({"Method":"IsClientResponse","ErrorCode":3,"Method":""})", "TIsClientResponse",
         "IsClientResponse"},
        {"members between the two", R"({"Method":"PaymentCancelResponse","Version":7,"Method":"IsClientRequest"})",
         "TPaymentCancelResponse", "PaymentCancelResponse"},
        {"first method empty, second a response", R"({"Method":"","Method":"PaymentResponse"})", "TErrorResponse",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entity = ParseDnbEntity(c.json);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->ClassName(), c.className);
        // An error reply is not a TRRBase and has no Method to compare, so the check is left out
        // for it.
        if (const auto* message = dynamic_cast<const TRRBase*>(entity.get())) {
            EXPECT_EQ(message->Method, c.method);
        }
        const std::string again = core::JsonEncodeObject(entity.get());
        // Declared outside the macro because ASSERT_NO_THROW puts its statement in a scope of its
        // own.
        std::unique_ptr<TDnbEntity> back;
        ASSERT_NO_THROW(back = ParseDnbEntity(again)) << again;
        EXPECT_EQ(back->ClassName(), c.className) << again;
    }
}

// New() fills in Method and creates Host and CardInfo, so the fields below can be set straight
// away.
TEST(DnbMessages, RequestsAndTheirJson)
{
    auto request = TIsClientRequest::New();
    EXPECT_EQ(request->Method, "IsClientRequest");
    ASSERT_NE(request->Host, nullptr);
    ASSERT_NE(request->CardInfo, nullptr);
    request->Version = 1329934386;
    request->Host->HostID = "AZS1";
    request->CardInfo->CardType = 1;
    request->ExtraParams = "OwnerInfo";
    // Members are written sorted by name, nested objects alike.
    EXPECT_EQ(core::JsonEncodeObject(request.get()),
              R"({"CardInfo":{"CardHashNumber":"","CardMaskedNumber":"","CardNumber":null,"CardType":1},)"
              R"("ErrorCode":0,"ErrorDescription":"","ExtraParams":"OwnerInfo",)"
              R"("Host":{"Currency":0,"HostID":"AZS1","ShiftNumber":0,"ShiftStartTime":""},)"
              R"("Method":"IsClientRequest","Version":1329934386})");
    EXPECT_EQ(TPaymentPrepareRequest::New()->Method, "PaymentPrepareRequest");
    EXPECT_EQ(TPaymentRequest::New()->Method, "PaymentRequest");
    EXPECT_EQ(TPaymentCancelRequest::New()->Method, "PaymentCancelRequest");
    try {
        // A transaction travels inside messages but is not one itself, so it has no method name
        // and asking for it raises.
        DnbMethodName(TTransaction::StaticClassInfo());
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "can not find method name for TTransaction");
    }
}

// Follows three lines through the totals and the tax breakdown. The prices give 5000 + 1100 + 600
// = 6700, discounts 150 and tax 833 + 100 + 100 = 1033. The presets hold amounts before discount,
// 5100 + 1100 + 650 = 6850.
TEST(DnbMessages, TransactionArithmetic)
{
    auto t = TTransaction::New();
    struct Line {
        const char* index;
        std::int64_t rate, amount, discount, tax;
    };
    const Line lines[] = {{"-95", 20000, 5000, 100, 833}, {"12", 10000, 1100, 0, 100}, {"13", 20000, 600, 50, 100}};
    for (const Line& l : lines) {
        auto item = TTransactionItem::New();
        item->ProductIndex = l.index;
        item->TaxRate = l.rate;
        item->Price = std::make_unique<TPrice>();
        item->Price->Amount = l.amount;
        item->Price->DiscountAmount = l.discount;
        item->Price->TaxInAmount = l.tax;
        item->Preset->Amount = l.amount + l.discount;
        item->CalcPresetTax();
        // AddItem takes the item over and numbers it by its place, starting from 0, so everything
        // has to be set before this move.
        t->AddItem(std::move(item));
    }
    EXPECT_EQ(t->ItemCount, 3);
    EXPECT_EQ(t->Items[0]->Index, 0);
    EXPECT_EQ(t->Items[2]->Index, 2);
    // The result points at the transaction's own item and not at a copy; an index that is not
    // there gives null.
    EXPECT_EQ(t->FindItem("12"), t->Items[1].get());
    EXPECT_EQ(t->FindItem("14"), nullptr);
    t->SumPrices();
    EXPECT_EQ(t->TotalAmount, 6700);
    EXPECT_EQ(t->TotalDiscountAmount, 150);
    EXPECT_EQ(t->TotalTax, 1033);
    t->SumPresets();
    EXPECT_EQ(t->TotalAmount, 6850);
    EXPECT_EQ(t->TotalDiscountAmount, 150) << "not changed by the presets";
    t->BuildTaxBreakdown();
    ASSERT_EQ(t->KKMInfo->Tax.size(), 2u);
    EXPECT_EQ(t->KKMInfo->Tax[0]->TaxRate, 20000);
    // Two lines share the 20 % rate: 833 + 100 = 933. The figures come from the prices although
    // SumPresets ran last; the preset amount of 5100 alone would hold 850.
    EXPECT_EQ(t->KKMInfo->Tax[0]->TaxAmount, 933);
    EXPECT_EQ(t->KKMInfo->Tax[1]->TaxRate, 10000);
    EXPECT_EQ(t->KKMInfo->Tax[1]->TaxAmount, 100);

    struct Tax {
        const char* name;
        std::int64_t rate, amount, expected;
    };
    // The tax is contained in the amount, so it is amount * rate / (100000 + rate): 5100 * 20000 /
    // 120000 = 850. For 10000 the result is 1666.67, rounded to 1667, and for 1 it is 0.17,
    // rounded to 0.
    const Tax taxes[] = {
        {"20 % in 51.00", 20000, 5100, 850},
        {"10 % in 11.00", 10000, 1100, 100},
        {"20 % in 0.01", 20000, 1, 0},
        {"none", 0, 5000, 0},
        {"20 % in 100.00 rounds half away", 20000, 10000, 1667},
    };
    for (const Tax& c : taxes) EXPECT_EQ(TaxIncluded(c.rate, c.amount), c.expected) << c.name;

    // The copy takes the transaction's head without its contents: the three items and the two tax
    // lines stay behind, but KKMInfo itself exists and can be filled again.
    const auto copy = CopyTransactionInfo(*t);
    EXPECT_TRUE(copy->Items.empty());
    ASSERT_NE(copy->KKMInfo, nullptr);
    EXPECT_TRUE(copy->KKMInfo->Tax.empty());
    const auto item = CopyTransactionItem(*t->Items[0]);
    // The copied item has a price object of its own, so changing one does not touch the other.
    EXPECT_NE(item->Price.get(), t->Items[0]->Price.get());
    EXPECT_EQ(item->Price->DiscountAmount, 100);
}

// The transaction is moved out of the reply: the caller owns it from then on, and the reply is
// left with null.
TEST(DnbMessages, ExtractTransaction)
{
    auto response = ParseDnbEntity(R"({"Method":"PaymentPrepareResponse","Transaction":{"Items":[{"Index":0,)"
                                   R"("ProductIndex":"-95","Price":{"Amount":4990,"Quantity":10000}}]}})");
    auto* prepare = dynamic_cast<TPaymentPrepareResponse*>(response.get());
    ASSERT_NE(prepare, nullptr);
    auto t = prepare->ExtractTransaction();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(prepare->Transaction, nullptr);
    ASSERT_EQ(t->Items.size(), 1u);
    EXPECT_EQ(t->Items[0]->Price->Amount, 4990);
    // An item made by TTransactionItem::New() comes with a Preset, but a parsed one does not, so
    // it has to be checked before use.
    EXPECT_EQ(t->Items[0]->Preset, nullptr) << "the reply had none";
}

}  // namespace
}  // namespace terminals
