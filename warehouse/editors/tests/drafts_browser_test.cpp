// The drafts browser's list, what a row opens and the deletion of a draft.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/documents/tests/document_files.h"
#include "warehouse/editors/drafts_browser_logic.h"

namespace warehouse::editors {
namespace {

using warehouse::testing::RequestFile;
using warehouse::testing::TemplateFile;
using warehouse::testing::TransferFile;

// Binary mode keeps the CR LF pairs in the XML texts exactly as given. The stream closes when the
// function returns, so the bytes are on disk before a test calls the loader.
void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class DraftsBrowser : public ::testing::Test {
protected:
    // The added slash lets the tests join names by plain concatenation, and full paths expected
    // from the loader then hold a single slash between folder and name.
    void SetUp() override { folder = os::testing::FreshTestFolder("drafts_browser") + "/"; }
    std::string folder;
};

TEST_F(DraftsBrowser, EmptyOrUnsetFolderListsNothing)
{
    // An unset folder and an existing folder without files must give the same result: no rows, and
    // the row actions switched off because there is nothing to act on.
    for (const std::string& f : {std::string(), folder}) {
        const TDraftsList list = LoadDrafts(f, false);
        EXPECT_TRUE(list.rows.empty());
        EXPECT_FALSE(list.actionsEnabled);
    }
}

TEST_F(DraftsBrowser, ATemplateATransferAndARequest)
{
    // The three creation times share month and year, so ordering by text agrees with ordering by
    // date here. The text begins with the day: "31.01.2027" would stand above "01.02.2027" in the
    // same descending order.
    Write(folder + "receipt.tpl", TemplateFile("ExtIncome", 7, {2026, 12, 3}));
    Write(folder + "transfer.xml", TransferFile("0003000000000009", 4, 7, {2026, 12, 1}));
    Write(folder + "request.xml", RequestFile("0003000000000010", 4, 7, {2026, 12, 2}));
    // Skipped: no XML, another root, a template without its creation time.
    Write(folder + "notes.txt", "просто текст");
    Write(folder + "other.xml", "<?xml version=\"1.0\"?>\r\n<settings/>\r\n");
    Write(folder + "broken.tpl", "<tradeDoc><hat><template/></hat></tradeDoc>");
    const TDraftsList list = LoadDrafts(folder, false);
    // The three unreadable files above leave the error empty, and the actions stay enabled for the
    // rows that were read.
    ASSERT_TRUE(list.error.empty()) << list.error;
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_TRUE(list.actionsEnabled);
    std::vector<int> kinds;
    std::vector<std::string> types, names;
    for (const TDraftRow& r : list.rows) {
        kinds.push_back(r.docType);
        types.push_back(r.draftType);
        names.push_back(r.fileName);
    }
    // By the creation time's text, descending.
    EXPECT_EQ(kinds, (std::vector<int>{4, 10, 6}));
    EXPECT_EQ(types[1], "Заявка");
    EXPECT_EQ(types[2], "Внутренний приход");
    EXPECT_EQ(names[0], "receipt.tpl");
    EXPECT_EQ(list.rows[0].createdAt, "03.12.2026 10:00:00.000");
    // A given folder shows full paths and reports its progress.
    int steps = 0;
    std::string done;
    TDraftsProgress progress{[&steps](int, int) { ++steps; }, [&done](const std::string& t) { done = t; }};
    const TDraftsList given = LoadDrafts(folder, true, &progress);
    ASSERT_EQ(given.rows.size(), 3u);
    EXPECT_EQ(given.rows[0].fileName, folder + "receipt.tpl");
    // With a given folder the row already holds the full path, so it comes back unchanged. Without
    // one the row holds the bare name and the folder is put in front; both ways end at the same
    // file.
    EXPECT_EQ(DraftPath(folder, true, given.rows[0]), folder + "receipt.tpl");
    EXPECT_EQ(DraftPath(folder, false, list.rows[0]), folder + "receipt.tpl");
    // Six files were written and three became rows, so the step callback counts the skipped files
    // too.
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(done, "Обработка завершена");
}

// A writer's copy not yet renamed into place (a transfer's waybill whose
// writer was killed before the rename leaves one) is no draft, even whole.
TEST_F(DraftsBrowser, AHiddenCopyOfAWriterIsNotListed)
{
    // All three files below get the same complete document, so nothing but the name can decide
    // which one is listed.
    const std::string whole = TransferFile("0003000000000011", 4, 7, {2026, 12, 1});
    Write(folder + ".0003000000000011.4.4242.tmp", whole);
    Write(folder + ".0003000000000012.4", whole);
    Write(folder + "0003000000000011.4", whole);
    const TDraftsList list = LoadDrafts(folder, false);
    ASSERT_TRUE(list.error.empty()) << list.error;
    // The second hidden copy has no ".tmp" ending, so the leading dot alone must be enough to keep
    // a file out.
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows[0].fileName, "0003000000000011.4");
}

TEST_F(DraftsBrowser, ATemplateThatBuildsNoDocumentIsSkippedWithItsMessage)
{
    // A creation time and a template node, but no signature: the template
    // builds no document; the list goes on past it.
    Write(folder + "a.tpl", "<?xml version=\"1.0\"?><tradeDoc><hat><createdAt>1</createdAt><template/></hat></tradeDoc>");
    Write(folder + "receipt.tpl", TemplateFile("ExtIncome", 7, {2026, 12, 3}));
    const TDraftsList list = LoadDrafts(folder, true);
    // A template that builds nothing goes to the skipped list and leaves the error empty, unlike a
    // broken transfer, which ends the loading with an error.
    EXPECT_TRUE(list.error.empty()) << list.error;
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(list.rows[0].fileName, folder + "receipt.tpl");
    EXPECT_TRUE(list.actionsEnabled);
    ASSERT_EQ(list.skipped.size(), 1u);
    EXPECT_NE(list.skipped[0].find(folder + "a.tpl"), std::string::npos) << list.skipped[0];
}

TEST_F(DraftsBrowser, ABrokenTransferStopsTheLoading)
{
    Write(folder + "a.xml", "<?xml version=\"1.0\"?>\r\n<exportDoc><signature>нет</signature></exportDoc>\r\n");
    std::string done;
    // The step callback is left empty on purpose of the case: the loader has to work with a
    // progress object that wants the final text alone.
    TDraftsProgress progress{nullptr, [&done](const std::string& t) { done = t; }};
    const TDraftsList list = LoadDrafts(folder, true, &progress);
    EXPECT_FALSE(list.actionsEnabled);
    // Finding the prefix at position 0 means the text starts with it. The same full text must also
    // reach the progress callback, so the window can show why loading stopped.
    EXPECT_EQ(list.error.rfind("Ошибка: ", 0), 0u);
    EXPECT_EQ(done, list.error);
}

TEST_F(DraftsBrowser, WhatARowOpens)
{
    struct Case {
        int kind;
        bool disabled;
        TDraftAction action;
    };
    // Kind 4 appears twice to show that the disabled flag turns a known kind into no action; kinds
    // 0 and 11 have no editor even when enabled.
    for (const Case& c : {Case{2, false, TDraftAction::WriteOff}, Case{3, false, TDraftAction::Revaluation},
                          Case{4, false, TDraftAction::ExternalIncome}, Case{4, true, TDraftAction::None},
                          Case{6, false, TDraftAction::InternalIncome}, Case{10, false, TDraftAction::Movement},
                          Case{0, false, TDraftAction::None}, Case{11, false, TDraftAction::None}}) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(DraftOpenAction(c.kind, c.disabled), c.action);
    }
}

TEST_F(DraftsBrowser, Deletion)
{
    // The row is filled by position: type, creation time, file name, kind. The question below
    // quotes the first three.
    const TDraftRow row{"Приход от поставщика", "03.12.2026 10:00:00.000", "receipt.tpl", 4};
    EXPECT_EQ(DeleteDraftQuestion(row),
              "Удалить выбранный шаблон:\r\nПриход от поставщика от 03.12.2026 10:00:00.000,\r\nфайл receipt.tpl ?");
    Write(folder + "receipt.tpl", TemplateFile("ExtIncome", 7));
    std::vector<std::string> log;
    auto logged = [&log](const std::string& tag, const std::string& line) { log.push_back(tag + " " + line); };
    std::string error;
    EXPECT_TRUE(DeleteDraft(folder + "receipt.tpl", error, logged));
    EXPECT_FALSE(os::FileExists(folder + "receipt.tpl"));
    // The second call finds the file already gone, which counts as a failure: it returns false,
    // sets the error and logs its own line after the one for the success.
    EXPECT_FALSE(DeleteDraft(folder + "receipt.tpl", error, logged));
    EXPECT_EQ(error, "Не удалось удалить файл " + folder + "receipt.tpl");
    EXPECT_EQ(log, (std::vector<std::string>{"APP draft deleted: " + folder + "receipt.tpl",
                                             "APP failed to delete draft: " + folder + "receipt.tpl"}));
}

}  // namespace
}  // namespace warehouse::editors
