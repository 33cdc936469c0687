/*
 * Shows expiry data in two modal windows and passes the user's choices to the control logic. In
 * the control window Build hands the parameters to logic_, and ShowRows copies logic_'s rows to
 * the grid; sorting and saving end in ShowRows as well. The processed window reads its own rows
 * through ReadProcessedRows, and Apply sends them back with the ticks found in the grid. In both
 * windows grid row i stands for element i of the row vector, so the grid must be refilled whenever
 * the vector changes.
 */
#include "warehouse/catalog/ui/expiry_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {
namespace {

// These texts are also sort keys: a click on a header passes the title itself to SortBy. Changing
// a text or its place affects sorting, and the order must match the cells built in ShowRows.
const char* const kExpiryControlTitles[] = {"Код", "Наименование", "Дата поступления", "Документ поступления",
                                            "Тип операции", "Срок годности до", "Себест-ть по приходу",
                                            "Последняя себест-ть", "Розничная цена", "Текущий остаток партии*"};
// The order is fixed by Refresh, which fills columns 0 to 6 from a list and puts the tick in 7 and
// the processing date in 8. Apply reads the ticks from column 7 by number.
const char* const kProcessedTitles[] = {"Товар", "Группа", "Документ поступления", "Тип операции", "Поставщик",
                                        "Дата поступления", "Срок годности до", "Обработано", "Дата обработки"};

// A null or empty value becomes a blank cell; anything else is taken as a day count, so 1.0 gives
// 31.12.1899.
QString ExpiryDateText(const rtl::Variant& v)
{
    if (v.IsNull() || v.IsEmpty())
        return {};
    return QString::fromStdString(rtl::FormatDateTime("dd.mm.yyyy", rtl::TDateTime(rtl::VarToDouble(v))));
}

QString ExpiryMoney(double v) { return QString::fromStdString(rtl::FormatFloat("0.#0 р", v)); }

// The code travels as the item's data, which is how the forms get it back through currentData();
// the name is only what the user sees.
void FillExpiryCombo(QComboBox* box, const std::vector<std::pair<std::int32_t, std::string>>& items)
{
    for (const auto& [code, name] : items)
        box->addItem(QString::fromStdString(name), code);
}

std::vector<std::pair<std::int32_t, std::string>> ProviderItems(const std::vector<TExpiryProvider>& providers)
{
    std::vector<std::pair<std::int32_t, std::string>> out;
    for (const TExpiryProvider& p : providers)
        out.emplace_back(p.code, p.name);
    return out;
}

// Counts whole days from 30.12.1899, the zero day of TDateTime, so 02.01.1900 gives 3. The result
// has no time part: a bound built from it stands at midnight.
rtl::TDateTime ExpiryDayOf(const QDateEdit* edit)
{
    const QDate d = edit->date();
    return rtl::TDateTime(static_cast<double>(QDate(1899, 12, 30).daysTo(d)));
}

}  // namespace

// ---- the processed lines ----

TProcessedExpiryDateWaresForm::TProcessedExpiryDateWaresForm(TExpiryFormsContext context, TDictDialogs dialogs,
                                                             QWidget* parent)
    : TBasicForm(parent), context_(std::move(context)), dialogs_(std::move(dialogs))
{
    setObjectName("ProcessedExpiryDateWaresForm");
    setWindowTitle(QString::fromUtf8(kExpiryProcessedCaption));
    auto* filterBox = new QGroupBox("Фильтр", this);
    auto* grid = new QGridLayout(filterBox);
    // Pairs a tick box with its editor on one grid row. The box is passed as a reference to the
    // member pointer, so the call itself fills groupOn_ and the others. A new box is unticked,
    // hence the editor starts disabled and then follows the box.
    const auto addFilter = [&](int row, const char* caption, QCheckBox*& on, QWidget* editor) {
        on = new QCheckBox(QString::fromUtf8(caption), filterBox);
        editor->setEnabled(false);
        connect(on, &QCheckBox::toggled, editor, &QWidget::setEnabled);
        grid->addWidget(on, row, 0);
        grid->addWidget(editor, row, 1);
    };
    group_ = new QComboBox(filterBox);
    FillExpiryCombo(group_, context_.groups);
    provider_ = new QComboBox(filterBox);
    FillExpiryCombo(provider_, ProviderItems(context_.providers));
    const QDate today = QDate::currentDate();
    income_ = new QDateEdit(today, filterBox);
    expiry_ = new QDateEdit(today, filterBox);
    from_ = new QDateEdit(today, filterBox);
    to_ = new QDateEdit(today, filterBox);
    // Digits, as every date of the program: the system locale would name the
    // month in English ("Dec").
    for (QDateEdit* edit : {income_, expiry_, from_, to_})
        edit->setDisplayFormat("dd.MM.yyyy");
    addFilter(0, "Группа товаров:", groupOn_, group_);
    addFilter(1, "Поставщик:", providerOn_, provider_);
    addFilter(2, "Начиная с даты поступления", incomeOn_, income_);
    addFilter(3, "Максимальная дата срока годности", expiryOn_, expiry_);
    addFilter(4, "Дата обработки от", fromOn_, from_);
    addFilter(5, "Дата обработки до", toOn_, to_);
    filter_ = new QPushButton("Отфильтровать", filterBox);
    grid->addWidget(filter_, 6, 1);
    // The column count must equal the number of kProcessedTitles and cover column 8, the last one
    // Refresh fills.
    grid_ = new QTableWidget(0, 9, this);
    grid_->setObjectName("gridProcessed");
    QStringList titles;
    for (const char* t : kProcessedTitles)
        titles << QString::fromUtf8(t);
    grid_->setHorizontalHeaderLabels(titles);
    grid_->resizeColumnsToContents();
    apply_ = new QPushButton("Применить", this);
    auto* cancel = new QPushButton("Отмена", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(apply_);
    buttons->addWidget(cancel);
    auto* box = new QVBoxLayout(this);
    box->addWidget(filterBox);
    box->addWidget(grid_, 1);
    box->addLayout(buttons);
    resize(1100, 640);
    connect(filter_, &QPushButton::clicked, this, &TProcessedExpiryDateWaresForm::Refresh);
    // Apply reports a failure itself and then returns an empty text, so the check for an empty
    // message prevents a second, blank box. The window closes in either case.
    connect(apply_, &QPushButton::clicked, this, [this] {
        const std::string message = Apply();
        if (dialogs_.Inform && !message.empty())
            dialogs_.Inform(message);
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The sort order is the column number plus one, with the sign as direction; the shift is
        // needed because zero has no sign. From the initial -1, a click on column 0 gives 1 and
        // the next gives -1 again; column 3 gives 4, then -4.
        order_ = order_ == column + 1 ? -(column + 1) : column + 1;
        Refresh();
    });
    // The first reading has no filter ticked. It must stay after the widgets are created, since
    // Refresh reads the boxes and fills the grid.
    Refresh();
}

void TProcessedExpiryDateWaresForm::Refresh()
{
    // A filter that is not ticked leaves its field as TProcessedFilter initialises it.
    TProcessedFilter f;
    // Code -1 in the provider list, like 0 in the group list below, means no restriction, so it is
    // treated as if the filter were off.
    if (providerOn_->isChecked() && provider_->currentData().toInt() != -1)
        f.providerCode = provider_->currentData().toInt();
    if (groupOn_->isChecked() && group_->currentData().toInt() != 0)
        f.groupCode = group_->currentData().toInt();
    if (incomeOn_->isChecked())
        f.incomeFrom = ExpiryDayOf(income_);
    if (expiryOn_->isChecked())
        f.expiryTo = ExpiryDayOf(expiry_);
    if (fromOn_->isChecked())
        f.processedFrom = ExpiryDayOf(from_);
    if (toOn_->isChecked())
        f.processedTo = ExpiryDayOf(to_);
    // Replaces rows_ and then rebuilds the cells from it, ticks included, so the two stay parallel
    // for Apply.
    rows_ = ReadProcessedRows(*context_.control.storage, f, order_);
    grid_->setRowCount(static_cast<int>(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TProcessedRow& r = rows_[i];
        const int row = static_cast<int>(i);
        const QStringList cells{QString::fromStdString(r.wareName), QString::fromStdString(r.groupName),
                                QString::fromStdString(r.docNo),    QString::fromStdString(r.opTypeName),
                                QString::fromStdString(r.provider), ExpiryDateText(r.incomeDate),
                                ExpiryDateText(r.expiryDate)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid_->setItem(row, c, item);
        }
        auto* check = new QTableWidgetItem;
        // Without ItemIsEditable the user can switch the tick but not type text into the cell.
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(r.isProcessed ? Qt::Checked : Qt::Unchecked);
        // Only an administrator sees the colouring: light yellow for processed rows, light green
        // for the others. It reflects the state as read and does not follow later clicks.
        if (context_.isAdmin)
            check->setBackground(r.isProcessed ? QColor(255, 255, 225) : QColor(192, 220, 192));
        grid_->setItem(row, 7, check);
        grid_->setItem(row, 8, new QTableWidgetItem(ExpiryDateText(r.dateProcessed)));
    }
}

std::string TProcessedExpiryDateWaresForm::Apply()
{
    // Works on a copy, so rows_ keeps the state that was read even when the statement fails.
    std::vector<TProcessedRow> rows = rows_;
    // A row without a tick item keeps the state it was read with.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (const QTableWidgetItem* check = grid_->item(static_cast<int>(i), 7))
            rows[i].isProcessed = check->checkState() == Qt::Checked;
    try {
        // The full set of rows is handed over, not just those whose tick changed; the returned
        // text is the message for the user.
        return ReturnExpiryLines(*context_.control.storage, rows);
    } catch (const std::exception&) {
        if (dialogs_.Error)
            dialogs_.Error("Ошибка выполнения запроса изменения статуса обработки");
    }
    return {};
}

// ---- the control list ----

TExpiryDateControlForm::TExpiryDateControlForm(TExpiryFormsContext context, TDictDialogs dialogs, QWidget* parent)
    : TBasicForm(parent), context_(std::move(context)), logic_(context_.control), dialogs_(std::move(dialogs))
{
    // logic_ is built from context_, because the constructor's parameter has already been moved
    // from. This depends on context_ being declared before logic_ in the class.
    setObjectName("ExpiryDateControlForm");
    setWindowTitle(QString::fromUtf8(kExpiryControlCaption));
    auto* title = new QLabel("Отчет по срокам годности товаров", this);
    station_ = new QLineEdit(QString::fromStdString(context_.stationName), this);
    station_->setReadOnly(true);
    days_ = new QSpinBox(this);
    days_->setRange(0, 10000);
    group_ = new QComboBox(this);
    FillExpiryCombo(group_, context_.groups);
    provider_ = new QComboBox(this);
    FillExpiryCombo(provider_, ProviderItems(context_.providers));
    auto* form = new QFormLayout;
    form->addRow("Наименование  и адрес АЗС:", station_);
    form->addRow("Количество дней до истечения:", days_);
    form->addRow("Группа товаров:", group_);
    form->addRow("Поставщик:", provider_);
    form_ = new QPushButton("Сформировать", this);
    show_ = new QPushButton("Показать отчет", this);
    processed_ = new QPushButton("Обработанные по срокам годности товары", this);
    pdf_ = new QPushButton("Сохранить PDF", this);
    excel_ = new QPushButton("Cохранить Excel", this);
    // Ten columns, one for each of kExpiryControlTitles; ShowRows addresses the last one as column
    // 9.
    grid_ = new QTableWidget(0, 10, this);
    grid_->setObjectName("DetailsGrid");
    QStringList titles;
    for (const char* t : kExpiryControlTitles)
        titles << QString::fromUtf8(t);
    grid_->setHorizontalHeaderLabels(titles);
    grid_->resizeColumnsToContents();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {form_, show_, processed_, pdf_, excel_})
        buttons->addWidget(b);
    auto* box = new QVBoxLayout(this);
    box->addWidget(title);
    box->addLayout(form);
    box->addLayout(buttons);
    box->addWidget(grid_, 1);
    resize(1200, 700);

    connect(form_, &QPushButton::clicked, this, &TExpiryDateControlForm::Build);
    // The group and provider names are those selected at the moment of the click.
    connect(show_, &QPushButton::clicked, this, [this] { logic_.Preview(GroupName(), ProviderName()); });
    connect(pdf_, &QPushButton::clicked, this, [this] { Save(true); });
    connect(excel_, &QPushButton::clicked, this, [this] { Save(false); });
    // The processed window gets copies of the context and the dialogs and lives on the stack of
    // this handler. A replacement in runProcessed must therefore finish with the reference before
    // it returns.
    connect(processed_, &QPushButton::clicked, this, [this] {
        TProcessedExpiryDateWaresForm processed(context_, dialogs_, this);
        if (runProcessed)
            runProcessed(processed);
        else
            processed.exec();
    });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        logic_.SortBy(kExpiryControlTitles[column]);
        ShowRows();
    });
}

std::string TExpiryDateControlForm::GroupName() const { return group_->currentText().toStdString(); }
std::string TExpiryDateControlForm::ProviderName() const { return provider_->currentText().toStdString(); }

void TExpiryDateControlForm::Build()
{
    // A cleared day field keeps the default of TExpiryControlParams. The text has to be tested,
    // since value() returns a number even then.
    TExpiryControlParams p;
    if (!days_->text().trimmed().isEmpty())
        p.days = days_->value();
    // The codes go to the logic unchanged, including the group list's 0 for all groups; unlike in
    // the processed window, nothing is filtered out here.
    p.providerCode = provider_->currentData().toInt();
    p.groupCode = group_->currentData().toInt();
    logic_.Build(p);
    ShowRows();
}

// Redraws the grid from what logic_ holds now and reads nothing itself. With no rows the grid is
// emptied.
void TExpiryDateControlForm::ShowRows()
{
    const std::vector<TExpiryReportRow>& rows = logic_.Rows();
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TExpiryReportRow& r = rows[i];
        const QStringList cells{QString::number(r.wareCode),
                                QString::fromStdString(r.name),
                                ExpiryDateText(r.creationDate),
                                QString::fromStdString(r.docNo),
                                QString::fromStdString(r.opTypeName),
                                ExpiryDateText(r.expiryDate),
                                ExpiryMoney(r.selfPrice),
                                ExpiryMoney(r.currentSelfPrice),
                                ExpiryMoney(r.retPrice),
                                QString()};
        for (int c = 0; c < cells.size(); ++c)
            grid_->setItem(static_cast<int>(i), c, new QTableWidgetItem(cells[c]));
        // The item exists because the cell list ends with an empty string; dropping that string
        // would make item() return null here.
        grid_->item(static_cast<int>(i), 9)->setBackground(QColor(255, 251, 240));
    }
}

void TExpiryDateControlForm::Save(bool pdf)
{
    // The grid is redrawn afterwards so that it matches the rows logic_ holds once the save is
    // done.
    logic_.Save(pdf, GroupName(), ProviderName());
    ShowRows();
}

void ShowExpiryDateControlForm(TExpiryFormsContext context, QWidget* parent)
{
    auto dialogs = TDictDialogs::Boxes(parent);
    // Sends the logic's errors to the same box the windows use. It must be set before the context
    // is moved into the form, whose constructor builds the logic from it.
    context.control.error = dialogs.Error;
    TExpiryDateControlForm form(std::move(context), dialogs, parent);
    form.exec();
}

}  // namespace warehouse
