// The created-document notice offscreen: the title, the memo shown or
// hidden, the copied print menu running the editor's own actions, and the
// modal call closed by "Ок".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <string>

#include "warehouse/editors/ui/doc_created_notice_form.h"

namespace warehouse::editors {
namespace {

// Both routes to the notice are driven here: building the form directly and calling the modal
// helper. Prepare fills in the title and memo, while CopyMenuItemsFrom fills the notice's own
// print menu, whose items fire the actions of the menu they came from. The first two tests read
// the form's widgets after show(). The last one blocks inside the helper, so it inspects and
// closes the notice from a timer callback.
TEST(DocCreatedNotifyForm, TwoTextsAndTheCopiedPrints)
{
    QWidget editor;
    QMenu prints(&editor);
    int internal = 0, waybill = 0;
    QObject::connect(prints.addAction(QString::fromUtf8("Возврат поставщику (внутренний док.)")), &QAction::triggered,
                     [&internal] { ++internal; });
    prints.addSeparator();
    // The source menu holds four entries, counting the separator and this invisible one, and the
    // copy must hold two. The waybill item therefore moves from index 3 in the source to index 1
    // in the copy.
    QAction* hidden = prints.addAction(QString::fromUtf8("Скрытая"));
    hidden->setVisible(false);
    QObject::connect(prints.addAction(QString::fromUtf8("Накладная на возврат")), &QAction::triggered,
                     [&waybill] { ++waybill; });

    TDocCreatedNotifyForm form;
    form.setWindowTitle(QString::fromUtf8("Документ перемещения"));
    form.CopyMenuItemsFrom(&prints);
    form.Prepare("Документ создан.", "Накладная сохранена в файл 1.4");
    form.show();
    EXPECT_EQ(form.lblTitle->text(), QString::fromUtf8("Документ создан."));
    EXPECT_TRUE(form.memoPanel->isVisible());
    EXPECT_EQ(form.memo->toPlainText(), QString::fromUtf8("Накладная сохранена в файл 1.4"));
    EXPECT_EQ(form.printButton->text(), QString::fromUtf8("Печать..."));
    EXPECT_EQ(form.okButton->text(), QString::fromUtf8("Ок"));
    ASSERT_EQ(form.printMenu->actions().size(), 2);
    EXPECT_EQ(form.printMenu->actions()[1]->text(), QString::fromUtf8("Накладная на возврат"));
    // The items are triggered out of order and an unequal number of times, so the totals 1 and 2
    // would expose crossed wiring between them.
    form.printMenu->actions()[1]->trigger();
    form.printMenu->actions()[0]->trigger();
    form.printMenu->actions()[1]->trigger();
    EXPECT_EQ(internal, 1);
    EXPECT_EQ(waybill, 2);
}

TEST(DocCreatedNotifyForm, NoTextHidesTheMemoAndShrinksTheWindow)
{
    TDocCreatedNotifyForm withText;
    // This form is never shown, so the height comparison below relies on Prepare alone having
    // sized it.
    withText.Prepare("Возврат поставщику успешно создан", "подробности");
    TDocCreatedNotifyForm titleOnly;
    titleOnly.Prepare("Возврат поставщику успешно создан", "");
    titleOnly.show();
    EXPECT_FALSE(titleOnly.memoPanel->isVisible());
    EXPECT_LT(titleOnly.height(), withText.height());
    EXPECT_FALSE(titleOnly.Notice().PrintMenuPops()) << "no menu given";
    // A null menu is accepted and leaves nothing to print; the click that follows must return
    // without opening an empty popup.
    titleOnly.CopyMenuItemsFrom(nullptr);
    titleOnly.printButton->click();
    EXPECT_FALSE(titleOnly.printMenu->isVisible()) << "nothing to pop up";
}

TEST(DocCreatedNotifyForm, TheModalCallShowsTheCaptionAndOkCloses)
{
    QMenu prints;
    prints.addAction(QString::fromUtf8("Возврат поставщику (внутренний док.)"));
    prints.addAction(QString::fromUtf8("Накладная на возврат"));
    QString caption, title;
    // Starting at -1 tells a callback that never ran apart from a notice with an empty menu, which
    // would give 0.
    int items = -1;
    bool closed = false;
    // Queued before the modal call because that call does not return until the notice closes; the
    // callback runs in its event loop. Capturing locals by reference works since they outlive the
    // call.
    QTimer::singleShot(0, [&] {
        auto* notice = dynamic_cast<TDocCreatedNotifyForm*>(QApplication::activeModalWidget());
        if (!notice) return;
        caption = notice->windowTitle();
        title = notice->lblTitle->text();
        items = static_cast<int>(notice->printMenu->actions().size());
        notice->okButton->click();
        closed = true;
    });
    ShowDocCreatedNotice(nullptr, "Возврат поставщику создан", &prints, "Возврат поставщику успешно создан", "");
    ASSERT_TRUE(closed) << "the notice was not shown modally";
    EXPECT_EQ(caption, QString::fromUtf8("Возврат поставщику создан"));
    EXPECT_EQ(title, QString::fromUtf8("Возврат поставщику успешно создан"));
    EXPECT_EQ(items, 2);
}

}  // namespace
}  // namespace warehouse::editors
