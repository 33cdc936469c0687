/*
 * Builds a modal notice with a title, a read-only text and a copy of the caller's print menu. The
 * model notice_ decides on memo visibility, window height and whether the menu pops up, and the
 * widgets follow its answers. A chosen copy goes by its index through notice_ back to the caller's
 * original action. The window title and the print items have to be in place before ShowInfo,
 * because it hands the title to the model and then blocks in exec.
 */
#include "warehouse/editors/ui/doc_created_notice_form.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace warehouse::editors {

namespace {

QString NoticeQ(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

constexpr int kNoticeWidth = 420;
constexpr int kNoticeHeight = 240;

}  // namespace

TDocCreatedNotifyForm::TDocCreatedNotifyForm(QWidget* parent) : QDialog(parent)
{
    // A name of its own among the documents' dialogs, plain QDialogs all:
    // the window walk tells this one from the others by it.
    setObjectName(QStringLiteral("TDocCreatedNotifyForm"));
    auto* root = new QVBoxLayout(this);
    lblTitle = new QLabel(this);
    lblTitle->setWordWrap(true);
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    root->addWidget(lblTitle);
    memoPanel = new QWidget(this);
    auto* memoLayout = new QVBoxLayout(memoPanel);
    memoLayout->setContentsMargins(0, 0, 0, 0);
    memo = new QPlainTextEdit(memoPanel);
    memo->setReadOnly(true);
    memoLayout->addWidget(memo);
    root->addWidget(memoPanel, 1);
    auto* buttons = new QHBoxLayout;
    printButton = new QPushButton(QString::fromUtf8("Печать..."), this);
    okButton = new QPushButton(QString::fromUtf8("Ок"), this);
    okButton->setDefault(true);
    buttons->addWidget(printButton);
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    root->addLayout(buttons);
    printMenu = new QMenu(this);
    resize(kNoticeWidth, kNoticeHeight);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(printButton, &QPushButton::clicked, this, &TDocCreatedNotifyForm::PopUpPrints);
}

void TDocCreatedNotifyForm::CopyMenuItemsFrom(const QMenu* menu)
{
    if (!menu) return;
    std::vector<TNoticePrintItem> items;
    for (QAction* a : menu->actions()) {
        // Separators and entries that open a submenu are left out, so the copied menu is a flat
        // list of plain actions.
        if (a->isSeparator() || a->menu()) continue;
        // The editor may go before the notice does: the handler checks.
        QPointer<QAction> original(a);
        items.push_back({a->text().toStdString(), a->isVisible(), [original] {
                             if (original) original->trigger();
                         }});
    }
    // The menu is built from what notice_ kept, not from items, as the model may keep fewer.
    // Starting at the old size makes a second call append: with 2 items held and 3 added, i runs
    // from 2 to 4. The captured index is valid only while earlier items keep their places.
    const std::size_t before = notice_.PrintItems().size();
    notice_.CopyMenuItemsFrom(items);
    for (std::size_t i = before; i < notice_.PrintItems().size(); ++i) {
        QAction* copy = printMenu->addAction(NoticeQ(notice_.PrintItems()[i].caption));
        connect(copy, &QAction::triggered, this, [this, i] { notice_.RunPrintItem(i); });
    }
}

void TDocCreatedNotifyForm::Prepare(const std::string& title, const std::string& text)
{
    notice_.SetCaption(windowTitle().toStdString());
    notice_.ShowInfo(title, text);
    lblTitle->setText(NoticeQ(notice_.Title()));
    memo->setPlainText(NoticeQ(notice_.Text()));
    // The height is computed from the constant kNoticeHeight, not from the current height, so
    // repeated calls do not add up their changes.
    const int panel = memoPanel->sizeHint().height();
    memoPanel->setVisible(notice_.MemoVisible());
    resize(width(), notice_.WindowHeight(kNoticeHeight, panel));
}

void TDocCreatedNotifyForm::ShowInfo(const std::string& title, const std::string& text)
{
    Prepare(title, text);
    exec();
}

void TDocCreatedNotifyForm::PopUpPrints()
{
    if (!notice_.PrintMenuPops()) return;
    printMenu->popup(printButton->mapToGlobal(QPoint(0, printButton->height())));
}

void ShowDocCreatedNotice(QWidget* parent, const std::string& caption, const QMenu* prints, const std::string& title,
                          const std::string& text)
{
    TDocCreatedNotifyForm notice(parent);
    notice.setWindowTitle(NoticeQ(caption));
    notice.CopyMenuItemsFrom(prints);
    notice.ShowInfo(title, text);
}

}  // namespace warehouse::editors
