/*
 * Builds the data-collection terminals' dialogs and settings page, leaving their rules to logic
 * objects that outlive each window's input. The selection dialog turns a list row into an index,
 * and its modal wrapper turns a cancel into nullopt. The load dialog starts its work from a timer
 * once shown and closes itself when the work ends. The terminals page copies check marks and the
 * current row back into its logic before each button action or save, and rebuilds the tree after a
 * successful change. Tree rows and logic nodes are matched by index, so both must keep the same
 * order.
 */
#include "warehouse/stock/ui/dct_windows.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"

namespace warehouse {
namespace {

QString DctQ(const std::string& text) { return QString::fromStdString(text); }

// The dialog owns the box. Connecting to QDialog::accept still calls it virtually, so a dialog
// that overrides accept gets its own check run on OK.
QDialogButtonBox* DctButtons(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText("&OK");
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("&Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace

// ---- the choice ----

TSelectDctToUseDialog::TSelectDctToUseDialog(const std::vector<std::string>& names, std::size_t selected,
                                             QWidget* parent)
    : QDialog(parent)
{
    setObjectName("TSelectDctToUseDialog");
    setWindowTitle(QString::fromUtf8("Выбор терминала сбора данных"));
    auto* layout = new QVBoxLayout(this);
    list = new QListWidget(this);
    // Rows are added in the order of names, so a row number is also the index into names.
    for (const auto& name : names)
        list->addItem(DctQ(name));
    // With three names, 2 makes the last row current, while 3 fails the test and sets no row.
    if (selected < names.size())
        list->setCurrentRow(static_cast<int>(selected));
    layout->addWidget(list);
    layout->addWidget(DctButtons(this));
    connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

// Never returns nullopt itself; a cancel is told apart in ChooseDct. An empty list also gives 0,
// so the index is meaningful only when names had an entry.
std::optional<std::size_t> TSelectDctToUseDialog::Chosen() const
{
    const int row = list->currentRow();
    // No line selected (a stored choice beyond the list): the first.
    return static_cast<std::size_t>(row < 0 ? 0 : row);
}

std::optional<std::size_t> ChooseDct(const std::vector<std::string>& names, std::size_t selected, QWidget* parent)
{
    TSelectDctToUseDialog dialog(names, selected, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Chosen();
}

// ---- the ware table load ----

TAddToDCTForm::TAddToDCTForm(std::vector<TDctModule::TWareRow> wares, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), wares_(std::move(wares))
{
    // The flags passed to QDialog give a title bar without a close button.
    setObjectName("TAddToDCTForm");
    setWindowTitle(QString::fromUtf8("Загрузка товаров"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8("Загрузка товаров в ТСД"), this));
    progress = new QProgressBar(this);
    layout->addWidget(progress);
}

// Starts the load 100 ms after showing, so the event loop can paint the window first. Having this
// as the timer's context drops the call if the dialog is destroyed earlier. A repeated show queues
// another call, which ran_ turns into nothing.
void TAddToDCTForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QTimer::singleShot(100, this, [this] { Run(); });
}

void TAddToDCTForm::Run()
{
    if (ran_)
        return;
    ran_ = true;
    // The window is drawn before the terminal is asked anything.
    QThread::msleep(200);
    // The bar runs from 0 to the row count, so it needs the size before wares_ is cleared: with
    // 200 rows, a reported 50 shows as a quarter.
    progress->setMaximum(static_cast<int>(wares_.size()));
    // EAbort ends the load without a message, while another std::exception is shown to the user.
    // Both then go on to the closing steps below.
    try {
        TDctModule::Instance().AddWaresToDct(wares_, [this](std::size_t n) {
            progress->setValue(static_cast<int>(n));
            // The load occupies the GUI thread, so an ordinary queued update would not be painted
            // until it ended; repaint draws at once.
            progress->repaint();
        });
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
    wares_.clear();
    // Closing is deferred to the event loop, after Run has returned. The dialog ends as Accepted
    // however the load went.
    QTimer::singleShot(0, this, &QDialog::accept);
}

// ---- the terminal dialog ----

TAddDctForm::TAddDctForm(TAddDctLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setObjectName("TAddDctForm");
    setWindowTitle(QString::fromUtf8("Создание терминала"));
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(QString::fromUtf8("Драйвер и имя терминала"), this);
    auto* form = new QFormLayout(frame);
    cbDriver = new QComboBox(frame);
    // Items follow the order of Drivers(), so the combo index can be handed to Confirm as the
    // driver's index.
    for (const auto& name : logic_.Drivers())
        cbDriver->addItem(DctQ(name));
    cbDriver->setCurrentIndex(logic_.SelectedDriver());
    edtName = new QLineEdit(DctQ(logic_.InitialName()), frame);
    form->addRow(QString::fromUtf8("Драйвер:"), cbDriver);
    form->addRow(QString::fromUtf8("Наименование:"), edtName);
    layout->addWidget(frame);
    layout->addWidget(DctButtons(this));
}

// Runs when OK is pressed and has three outcomes: a warning keeps the dialog open with the input
// intact, a confirmation accepts, and anything else rejects.
void TAddDctForm::accept()
{
    const auto out = logic_.Confirm(edtName->text().toStdString(), cbDriver->currentIndex());
    if (!out.warning.empty()) {
        core::ShowWarning(out.warning, "Предупреждение");
        if (out.focusName)
            edtName->setFocus();
        return;
    }
    // The qualified call is needed: a plain accept() would enter this override again.
    if (out.confirmed)
        QDialog::accept();
    else
        QDialog::reject();
}

// ---- the terminals page ----

TDctTermsPage::TDctTermsPage(data::TShopStorageAdapter& db, const TDctLibraryManager* libraries, std::int32_t wsid,
                             std::string dataFolder, QWidget* parent)
    : QWidget(parent), table_(db), logic_(table_, libraries, wsid, std::move(dataFolder))
{
    // The initializers hand table_ to logic_, so table_ must stay declared before logic_ in the
    // class.
    setObjectName("TDctTermsPage");
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    btnNew = new QPushButton(QString::fromUtf8("Новый"), this);
    btnEdit = new QPushButton(QString::fromUtf8("Изменить"), this);
    btnDelete = new QPushButton(QString::fromUtf8("Удалить"), this);
    tools->addWidget(btnNew);
    tools->addWidget(btnEdit);
    tools->addWidget(btnDelete);
    tools->addStretch();
    layout->addLayout(tools);
    tree = new QTreeWidget(this);
    tree->setRootIsDecorated(false);
    tree->setHeaderLabels({QString::fromUtf8("Вкл"), "ID", QString::fromUtf8("Имя"), QString::fromUtf8("Драйвер"),
                           QString::fromUtf8("Описание")});
    layout->addWidget(tree);
    // Lets the logic open the terminal dialog without knowing any widgets; true means the user
    // confirmed.
    const auto dialog = [this](TAddDctLogic& logic) {
        TAddDctForm form(logic, this);
        return form.exec() == QDialog::Accepted;
    };
    // The check marks are taken first because Refresh clears the tree, and marks not yet copied
    // into the nodes would be lost.
    connect(btnNew, &QPushButton::clicked, this, [this, dialog] {
        TakeChecks();
        if (logic_.New(dialog))
            Refresh();
    });
    const auto edit = [this, dialog] {
        TakeChecks();
        // With no current item the index is -1, which the logic receives as it is.
        if (logic_.Edit(tree->indexOfTopLevelItem(tree->currentItem()), dialog))
            Refresh();
    };
    connect(btnEdit, &QPushButton::clicked, this, edit);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, edit);
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        TakeChecks();
        if (logic_.Delete(tree->indexOfTopLevelItem(tree->currentItem())))
            Refresh();
    });
    logic_.Load();
    Refresh();
}

void TDctTermsPage::Refresh()
{
    tree->clear();
    for (const auto& n : logic_.Nodes()) {
        // Passing the tree as parent appends the item and gives the tree ownership, so row i shows
        // node i.
        auto* item = new QTreeWidgetItem(tree);
        item->setCheckState(0, n.checked ? Qt::Checked : Qt::Unchecked);
        item->setText(1, QString::number(n.term.id));
        item->setText(2, DctQ(n.term.name));
        item->setText(3, DctQ(n.term.dll));
        item->setText(4, DctQ(n.term.description));
    }
    // With three rows, 0 to 2 restore the current row; -1 or 3 leaves it unset.
    if (logic_.Focused() >= 0 && logic_.Focused() < tree->topLevelItemCount())
        tree->setCurrentItem(tree->topLevelItem(logic_.Focused()));
}

void TDctTermsPage::TakeChecks()
{
    auto& nodes = logic_.Nodes();
    // Stops at the shorter of the two sequences, so neither side is indexed past its end.
    for (int i = 0; i < tree->topLevelItemCount() && i < static_cast<int>(nodes.size()); ++i)
        nodes[static_cast<std::size_t>(i)].checked = tree->topLevelItem(i)->checkState(0) == Qt::Checked;
    logic_.SetFocused(tree->indexOfTopLevelItem(tree->currentItem()));
}

void TDctTermsPage::Save()
{
    TakeChecks();
    logic_.Save();
}

}  // namespace warehouse
