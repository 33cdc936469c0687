// A report output for tests: installed for its lifetime in place of the
// service, it keeps what was printed or previewed (the pages' texts and
// the request) instead of showing anything.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/report/report_output_service.h"

namespace report::testing {

class TRecordingOutput : public IReportOutput {
public:
    struct TShown {
        std::string how;  // "print" or "preview"
        std::string title;
        std::vector<std::vector<std::string>> pages;
        TPreviewRequest preview;
    };

    bool Print(const TPreparedReport& report, const TPrintRequest&) override
    {
        Keep("print", report, {});
        return true;
    }
    void Preview(const TPreparedReport& report, const TPreviewRequest& request) override
    {
        Keep("preview", report, request);
    }
    void Export(const TPreparedReport&, const std::string&) override {}

    std::vector<TShown> shown;

private:
    void Keep(const char* how, const TPreparedReport& report, const TPreviewRequest& request)
    {
        TShown s{how, report.title, {}, request};
        for (std::size_t p = 0; p < report.pages.size(); ++p) s.pages.push_back(report.PageTexts(p));
        shown.push_back(std::move(s));
    }
};

// Installs a recording output for the scope and puts the default back.
class TRecordingOutputScope {
public:
    TRecordingOutputScope() : output(std::make_shared<TRecordingOutput>()) { SetReportOutput(output); }
    ~TRecordingOutputScope() { SetReportOutput(nullptr); }
    TRecordingOutputScope(const TRecordingOutputScope&) = delete;
    TRecordingOutputScope& operator=(const TRecordingOutputScope&) = delete;
    std::shared_ptr<TRecordingOutput> output;
};

}  // namespace report::testing
