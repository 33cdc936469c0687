/*
 * Drives the object that reacts to files found in the incoming folder, with fakes for the view,
 * the data and the editors. A template notice either raises a hint, remembers the file as pending
 * and sets the notice's stop flag, or is passed over. Running the hint's action opens an editor,
 * clears the pending file and calls the wake callback. Deletion notices take another path: they
 * ask about the receipt made from the withdrawn document and never raise a hint.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "main_window_fakes.h"
#include "warehouse/shell/found_files.h"

namespace warehouse {
namespace {

using testing::TFakeData;
using testing::TFakeEditors;
using testing::TFakeView;

class FoundFilesTest : public ::testing::Test {
protected:
    // The default docId is the key under which tests put a receipt into data_.comings, so a notice
    // counts as already received without naming it. The stop flag keeps its initial value, which
    // tests expect to be false until a hint is shown.
    TTemplateNotice Notice(std::int32_t kind, const std::string& file, const std::string& docId = "00AB")
    {
        TTemplateNotice n;
        n.kind = kind;
        n.fileName = file;
        n.docId = docId;
        return n;
    }

    TFakeView view_;
    TFakeData data_;
    TFakeEditors editors_;
    int wakes_ = 0;
    // Declared last because members are initialized in order of declaration, and this one takes
    // the fakes above it and counts into wakes_.
    TFoundFiles found_{view_, data_, [this] { ++wakes_; }};
};

TEST_F(FoundFilesTest, HintsByKind)
{
    struct Case {
        const char* name;
        std::int32_t kind;
        std::string pending;        // a pending file left from before
        bool internalComingActive;  // the menu's receipt is being entered
        bool comingExists;          // a receipt with this sourceDocID exists
        const char* hint;           // nullptr: no hint
    };
    // Kinds 0 and 3 are held back while a pending file remains, whereas kinds 1 and 5 show their
    // hint and replace it. Kind 1 has two refusals of its own: a receipt made from the same docId
    // exists, or one is being entered.
    const Case cases[] = {
        {"revaluation template", 0, "", false, false, "Обнаружен шаблон переоценки"},
        {"revaluation with a pending file", 0, "/in/old.xml", false, false, nullptr},
        {"incoming transfer", 1, "", false, false, "Обнаружены новые входящие накладные"},
        {"incoming transfer already received", 1, "", false, true, nullptr},
        {"incoming transfer while one is entered", 1, "", true, false, nullptr},
        {"incoming transfer with a pending file", 1, "/in/old.xml", false, false,
         "Обнаружены новые входящие накладные"},
        {"kind 2 is ignored", 2, "", false, false, nullptr},
        {"stock count template", 3, "", false, false, "Обнаружен шаблон инвентаризации"},
        {"stock count with a pending file", 3, "/in/old.xml", false, false, nullptr},
        {"request template", 5, "", false, false, "Обнаружен шаблон заявки"},
        {"request with a pending file", 5, "/in/old.xml", false, false, "Обнаружен шаблон заявки"},
        {"supplier receipt template", 6, "", false, false, "Обнаружен шаблон прихода от поставщика"},
        {"an unknown kind is ignored", 9, "", false, false, nullptr},
    };
    for (const Case& c : cases) {
        TFakeView view;
        TFakeData data;
        if (c.comingExists)
            data.comings["00AB"] = 15;
        // A new object for each row, so no pending file or hint carries over from the row before.
        TFoundFiles found(view, data, [] {});
        if (!c.pending.empty()) {
            // A pending file whose hint's action is still to finish.
            TTemplateNotice first = Notice(5, c.pending);
            // A shown kind 5 hint stores its file, and closing the drafts browser ends the hint
            // but keeps the file pending. Resetting the fake's hint afterwards makes sure that the
            // checks below see a new one.
            found.TemplateFound(first);
            found.DraftsBrowserClosed();
            view.hint.reset();
        }
        if (c.internalComingActive) {
            // The flag is set just while DoInternalComing runs, so the notice has to arrive from
            // inside the fake editor. Its stop flag is checked there as well, because the notice
            // is local to the callback.
            editors_.duringInternalIncome = [&] {
                TTemplateNotice n = Notice(c.kind, "/in/new.xml");
                found.TemplateFound(n);
                EXPECT_FALSE(n.stop) << c.name;
            };
            found.DoInternalComing();
            // The callback refers to found and c, which end with this iteration, while editors_
            // lives on.
            editors_.duringInternalIncome = nullptr;
            EXPECT_FALSE(view.hint.has_value()) << c.name;
            continue;
        }
        TTemplateNotice n = Notice(c.kind, "/in/new.xml");
        found.TemplateFound(n);
        if (!c.hint) {
            EXPECT_FALSE(view.hint.has_value()) << c.name;
            EXPECT_FALSE(n.stop) << c.name;
            continue;
        }
        // The hint is dereferenced below, so the test must end here if there is none.
        ASSERT_TRUE(view.hint.has_value()) << c.name;
        EXPECT_EQ(view.hint->text, c.hint) << c.name;
        EXPECT_EQ(view.hint->x, 32) << c.name;
        EXPECT_EQ(view.hint->y, 768 - 64) << c.name;
        EXPECT_TRUE(n.stop) << c.name;
        EXPECT_TRUE(found.HintShowing()) << c.name;
        // For the rows that began with /in/old.xml this also shows that the new file took its
        // place.
        EXPECT_EQ(found.PendingFile(), "/in/new.xml") << c.name;
    }
}

TEST_F(FoundFilesTest, TheSecondTemplateWaitsUntilTheFirstHintsActionEnds)
{
    TTemplateNotice first = Notice(0, "/in/reval1.xml");
    found_.TemplateFound(first);
    TTemplateNotice second = Notice(0, "/in/reval2.xml");
    // The second notice is dropped, not queued: it has to be delivered again after the action has
    // ended, as done below.
    found_.TemplateFound(second);
    EXPECT_EQ(view_.hintsShown, 1);
    EXPECT_FALSE(second.stop);
    EXPECT_EQ(found_.PendingFile(), "/in/reval1.xml");

    view_.hint->action();  // the double click
    // A revaluation opens the picker on the folder of the pending file, not on the file itself.
    EXPECT_EQ(editors_.opened, std::vector<std::string>{"picker /in/"});
    EXPECT_FALSE(found_.HintShowing());
    EXPECT_TRUE(found_.PendingFile().empty());
    EXPECT_EQ(wakes_, 1);

    found_.TemplateFound(second);
    EXPECT_EQ(view_.hintsShown, 2);
    EXPECT_EQ(found_.PendingFile(), "/in/reval2.xml");
}

TEST_F(FoundFilesTest, NoHintWhileTheConfigurationIsOpen)
{
    // Kind 6 would raise a hint otherwise, so the silence comes from the configuration flag alone.
    found_.SetConfiguring(true);
    TTemplateNotice n = Notice(6, "/in/a.xml");
    found_.TemplateFound(n);
    EXPECT_FALSE(view_.hint.has_value());
    EXPECT_FALSE(n.stop);
}

TEST_F(FoundFilesTest, TheStockCountHintOpensTheEditorOnThePendingFile)
{
    TTemplateNotice n = Notice(3, "/in/count.xml");
    found_.TemplateFound(n);
    view_.hint->action();
    // Unlike the revaluation, a stock count passes the full path straight to its editor.
    EXPECT_EQ(editors_.opened, std::vector<std::string>{"inventory /in/count.xml"});
    EXPECT_TRUE(found_.PendingFile().empty());
    EXPECT_FALSE(found_.HintShowing());
    EXPECT_EQ(wakes_, 1);
}

TEST_F(FoundFilesTest, AClosedShiftKeepsTheHintForLater)
{
    TTemplateNotice n = Notice(0, "/in/reval.xml");
    found_.TemplateFound(n);
    data_.relayOpen = false;
    // The shift is checked before anything is opened or cleared. The abort therefore leaves the
    // hint and the pending file in place, and the same action succeeds once the shift is open,
    // without another notice.
    EXPECT_THROW(found_.DoSelectTemplate(), rtl::EAbort);
    EXPECT_TRUE(editors_.opened.empty());
    EXPECT_TRUE(found_.HintShowing());
    EXPECT_EQ(found_.PendingFile(), "/in/reval.xml");
    data_.relayOpen = true;
    found_.DoSelectTemplate();
    EXPECT_EQ(editors_.opened.size(), 1u);
}

TEST_F(FoundFilesTest, DeletionNotices)
{
    struct Case {
        const char* name;
        bool comingExists;
        bool readable;
        bool objectKnown;
        bool answer;
        std::vector<std::string> opened;
        const char* question;  // nullptr: none asked
    };
    const std::string known =
        "Подтвердите: Документ №ПР-000012 на основе которого был создан внутренний приход №ВП-000003 был удален "
        "на объекте АЗС 5. Удалить внутренний приход №ВП-000003?";
    const std::string unknown =
        "Подтвердите: Документ №ПР-000012 на основе которого был создан внутренний приход №ВП-000003 был удален "
        "на объекте <5>. Удалить внутренний приход №ВП-000003?";
    // The calls show the order: the receipt is looked up first, then the notice is read, then the
    // question is asked, and a yes deletes receipt 15. Without a receipt the notice is not even
    // read.
    const Case cases[] = {
        {"no receipt made from it", false, true, true, true, {}, nullptr},
        {"yes deletes the receipt", true, true, true, true, {"read /in/Delete1.7 15", "delete 15"}, known.c_str()},
        {"no keeps the receipt", true, true, true, false, {"read /in/Delete1.7 15"}, known.c_str()},
        {"an unknown object in angle brackets", true, true, false, false, {"read /in/Delete1.7 15"},
         unknown.c_str()},
        {"an unreadable notice asks nothing", true, false, true, true, {"read /in/Delete1.7 15"}, nullptr},
    };
    for (const Case& c : cases) {
        TFakeView view;
        TFakeData data;
        // Not handed to TFoundFiles, but its calls arrive here and not at the fixture's editors_,
        // which exists at the same time.
        TFakeEditors editors;
        if (c.comingExists)
            data.comings["00AB"] = 15;
        if (c.objectKnown)
            data.objects[5] = "АЗС 5";
        // Left unset, the fake has nothing to return: the read is still recorded, but no question
        // can be built from it.
        if (c.readable)
            editors.deletedIntComing = TDeletedIntComing{"ПР-000012", "ВП-000003", 5};
        // Queued for every row, also for those that ask nothing and leave it unused.
        view.answers.push_back(c.answer);
        TFoundFiles found(view, data, [] {});
        TTemplateNotice n = Notice(4, "/in/Delete1.7");
        found.TemplateFound(n);
        EXPECT_EQ(editors.opened, c.opened) << c.name;
        if (c.question) {
            ASSERT_EQ(view.questions.size(), 1u) << c.name;
            EXPECT_EQ(view.questions[0], c.question) << c.name;
        } else {
            EXPECT_TRUE(view.questions.empty()) << c.name;
        }
        // The notice file goes away even after a no or a failed read; otherwise the same notice
        // could be found again.
        EXPECT_EQ(data.deleted, std::vector<std::string>{"/in/Delete1.7"}) << c.name << ": deleted in every case";
        EXPECT_FALSE(view.hint.has_value()) << c.name;
    }
}

// Yes to the deletion, and the deletion fails: the user hears of the
// receipt that stays.
TEST_F(FoundFilesTest, AFailedDeletionOfAWithdrawnReceiptIsTold)
{
    // The editors whose deletion fails, for this test's life.
    struct TFailingEditors : TFakeEditors {
        void DeleteIntComing(std::int32_t receiptCode) override
        {
            // Records the call before throwing, so the attempt appears in opened although it
            // failed.
            TFakeEditors::DeleteIntComing(receiptCode);
            throw std::runtime_error("deadlock");
        }
    } editors;
    data_.comings["00AB"] = 15;
    data_.objects[5] = "АЗС 5";
    editors.deletedIntComing = TDeletedIntComing{"ПР-000012", "ВП-000003", 5};
    view_.answers.push_back(true);
    TTemplateNotice n = Notice(4, "/in/Delete1.7");
    // The exception must not leave this call; it has to be turned into the error text checked
    // below.
    found_.TemplateFound(n);
    EXPECT_EQ(editors.opened, (std::vector<std::string>{"read /in/Delete1.7 15", "delete 15"}));
    EXPECT_EQ(view_.errors,
              std::vector<std::string>{"Ошибка: Не удалось удалить внутренний приход №ВП-000003:\r\ndeadlock"});
}

TEST_F(FoundFilesTest, TheMenusReceiptMarksItselfWhileOpen)
{
    bool marked = false;
    // The mark can be seen only from inside the editor, because it is gone again when
    // DoInternalComing returns.
    editors_.duringInternalIncome = [&] { marked = found_.InternalComingActive(); };
    found_.DoInternalComing();
    EXPECT_TRUE(marked);
    EXPECT_FALSE(found_.InternalComingActive());
    EXPECT_EQ(wakes_, 1);
}

}  // namespace
}  // namespace warehouse
