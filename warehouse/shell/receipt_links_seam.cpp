/*
 * Keeps one process-wide pointer to the registered links, which it does not own, and answers with
 * a do-nothing base object while that pointer is null.
 */
#include "warehouse/shell/receipt_links_seam.h"

#include <utility>

namespace warehouse {
namespace {

IReceiptLinks& AbsentReceiptLinks()
{
    static IReceiptLinks absent;
    return absent;
}

IReceiptLinks*& RegisteredReceiptLinks()
{
    static IReceiptLinks* links = nullptr;
    return links;
}

}  // namespace

IReceiptLinks& ReceiptLinks()
{
    IReceiptLinks* links = RegisteredReceiptLinks();
    return links ? *links : AbsentReceiptLinks();
}

IReceiptLinks* SetReceiptLinks(IReceiptLinks* links) { return std::exchange(RegisteredReceiptLinks(), links); }

}  // namespace warehouse
