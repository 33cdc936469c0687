/*
 * Ends the revaluations that have expired and starts those that have come due. Select fills two
 * lists of document codes, and DoRevaluationsDocs loads and processes them one by one, so Select
 * must run first. CheckWareRevaluations joins the two steps and skips the second when both lists
 * are empty.
 */
#include "data/tradedocs/storage/revaluation_installer.h"

#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"

namespace data {

namespace {

std::vector<std::int32_t> Codes(const char* sql)
{
    std::vector<std::int32_t> codes;
    for (const auto& row : ParaStorage().OpenRecordSet(sql).Rows)
        codes.push_back(IntOf(row[0]));
    return codes;
}

// The frame's clock reads the server's moment while the work runs, so the
// postings judge validity by the same clock as the selects.
class TServerClock {
public:
    // The server is asked once, and the clock then returns that same moment until the object is
    // destroyed, however long the work takes.
    TServerClock()
    {
        const rtl::TDateTime server = MomentOf(ParaStorage().SelectValue("select current_timestamp from RDB$DATABASE"));
        previous_ = SetParaDocsClock([server] { return server; });
    }
    // The destructor puts the former clock back even when a document throws.
    ~TServerClock() { SetParaDocsClock(std::move(previous_)); }
    TServerClock(const TServerClock&) = delete;
    TServerClock& operator=(const TServerClock&) = delete;

private:
    std::function<rtl::TDateTime()> previous_;
};

}  // namespace

void TRevaluationInstaller::Select()
{
    expired_ = Codes(kExpiredRevaluations);
    due_ = Codes(kDueRevaluations);
}

void TRevaluationInstaller::DoRevaluationsDocs()
{
    ended_ = 0;
    started_ = 0;
    TServerClock clock;
    // Expired ones go first because unposting writes old prices back. If one ware's 100 to 80 ends
    // while another document sets 90, this order leaves 90; the reverse would leave 100.
    for (std::int32_t code : expired_) {
        TRevaluationParaDoc doc;
        doc.code = code;
        doc.LoadFromDB();
        doc.Deactivate(false);
        ++ended_;
    }
    for (std::int32_t code : due_) {
        TRevaluationParaDoc doc;
        doc.code = code;
        doc.LoadFromDB();
        doc.Activate(false);
        ++started_;
    }
}

bool CheckWareRevaluations(const TModalOperation& modal)
{
    TRevaluationInstaller installer;
    installer.Select();
    if (!installer.HasWork())
        return false;
    // The lambda refers to the local installer and the counts are read right after, so modal must
    // finish the work before it returns.
    if (modal)
        modal(kRevaluationWaitMessage, [&installer] { installer.DoRevaluationsDocs(); });
    else
        installer.DoRevaluationsDocs();
    return installer.Ended() > 0 || installer.Started() > 0;
}

}  // namespace data
