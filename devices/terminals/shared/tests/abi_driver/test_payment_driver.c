/* A card-reader driver library as the tests see one: plain C, built against
 * platform/abi alone, changing a payment list only through its tables. The
 * host loads it with dlopen and checks what it did. */
#include <string.h>

#include "platform/abi/payment_abi.h"

/* Drops the discounts of one kind: a matcher the library implements. */
typedef struct KindMatcher {
    NrDiscountMatcher base;
    uint8_t kind;
} KindMatcher;

static int32_t MatcherQueryInterface(NrDiscountMatcher* self, const NrGuid* iid, void** out)
{
    (void)self;
    (void)iid;
    *out = NULL;
    return NR_E_NOINTERFACE;
}
static uint32_t MatcherAddRef(NrDiscountMatcher* self)
{
    (void)self;
    return 1;
}
static uint32_t MatcherRelease(NrDiscountMatcher* self)
{
    (void)self;
    return 1;
}
static int32_t MatcherMatches(NrDiscountMatcher* self, NrDiscount* discount, int32_t* matches)
{
    uint8_t kind = 0;
    int32_t rc = discount->vtbl->Kind(discount, &kind);
    if (rc != NR_OK) return rc;
    *matches = kind == ((KindMatcher*)self)->kind;
    return NR_OK;
}
static const NrDiscountMatcherVtbl kMatcherVtbl = {{sizeof(NrDiscountMatcherVtbl), NR_PAYMENT_ABI_LEVEL},
                                                   MatcherQueryInterface,
                                                   MatcherAddRef,
                                                   MatcherRelease,
                                                   MatcherMatches};

/* Takes the loyalty card's 10 % off the first position, marks the card in
 * its context, drops the discounts of kind 9, pays `bonus` with bonus
 * points as an amount discount over the list and names the payment
 * "бонус".
 * The text of a deliberately failing call goes to note. Returns 0, or the
 * number of the step that failed. */
NR_ABI_EXPORT int32_t TestDriverTakeLoyalty(NrPaymentList* list, NrCurrency bonus, char* note, uint32_t noteCapacity)
{
    NrPaymentItem* item = NULL;
    NrDiscount* discount = NULL;
    NrDiscountList* discounts = NULL;
    NrUnknown* wrong = NULL;
    NrVariant value = NR_VARIANT_INIT;
    KindMatcher matcher;
    char name[64];
    uint32_t length = 0;
    int32_t count = 0;
    int32_t removed = 0;
    NrCurrency taken = 0;
    int32_t step = 0;

    if (list->vtbl->header.level < NR_PAYMENT_ABI_LEVEL) return 1;
    if (list->vtbl->Count(list, &count) != NR_OK || count < 1) return 2;
    if (list->vtbl->Get(list, 0, &item) != NR_OK) return 3;
    /* The host's name arrives as 1251 text: "АИ-95". */
    if (item->vtbl->GetItemName(item, name, sizeof name, &length) != NR_OK || length != 5 ||
        memcmp(name, "\xc0\xc8-95", 6) != 0) {
        step = 4;
        goto done;
    }
    if (item->vtbl->AddDiscount(item, 5, 0, 10.0, &discount) != NR_OK) {
        step = 5;
        goto done;
    }
    value.kind = 256;
    value.value.text = (char*)"7788";
    value.length = 4;
    if (item->vtbl->CtxPut(item, "CardNumber", 10, &value) != NR_OK) {
        step = 6;
        goto done;
    }

    matcher.base.vtbl = &kMatcherVtbl;
    matcher.kind = 9;
    if (item->vtbl->DiscountList(item, &discounts) != NR_OK) {
        step = 9;
        goto done;
    }
    if (discounts->vtbl->RemoveAllMatching(discounts, &matcher.base, &removed) != NR_OK || removed != 1) {
        step = 10;
        goto done;
    }
    if (item->vtbl->Recalculate(item) != NR_OK) {
        step = 11;
        goto done;
    }
    /* The bonus payment comes off the amount once the prices are final. */
    if (list->vtbl->IncAmountDiscount(list, bonus, &taken) != NR_OK || taken != bonus) {
        step = 7;
        goto done;
    }
    value.value.text = (char*)"\xe1\xee\xed\xf3\xf1";
    value.length = 5;
    if (list->vtbl->SetPaymentTypeDetail(list, &value) != NR_OK) {
        step = 8;
        goto done;
    }

    /* A list is no discount; asking must fail cleanly. */
    {
        const NrGuid iid = NR_IID_IDISCOUNT;
        if (list->vtbl->QueryInterface(list, &iid, (void**)&wrong) != NR_E_NOINTERFACE || wrong != NULL) {
            step = 12;
            goto done;
        }
    }
    /* And an index past the end reports the host's text. */
    {
        NrPaymentItem* none = NULL;
        if (list->vtbl->Get(list, 99, &none) >= 0 || none != NULL) {
            step = 13;
            goto done;
        }
        if (list->vtbl->LastErrorText(list, note, noteCapacity, &length) != NR_OK) {
            step = 14;
            goto done;
        }
    }

done:
    if (discounts) discounts->vtbl->Release(discounts);
    if (discount) discount->vtbl->Release(discount);
    if (item) item->vtbl->Release(item);
    return step;
}
