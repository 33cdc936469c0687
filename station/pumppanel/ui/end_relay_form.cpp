/*
 * Shows the closing figures of a shift and passes the operator's input to a logic object held by
 * reference. Prepare calls the logic's Show and then fills the captions, cash pane, tank grid and
 * pump counters. Typed figures live only in the tank grid's cells until TakeGrid parses them into
 * the logic's rows; Check, Report and SaveClicked do that first, then call the logic, then redraw
 * the grid with ShowRows. A refusal carries a field name and a row, which Refused turns into a
 * focused cell and an error box.
 */
#include "station/pumppanel/ui/end_relay_form.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QHideEvent>
#include <QShowEvent>

#include "core/base/convert/utils.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/message_dialogs.h"
#include "station/pumppanel/ui/cash_forms.h"
#include "platform/rtl/text.h"
#include "platform/ui/form_placement.h"
#include "platform/ui/table_fit.h"

namespace station::ui {

namespace {

// One figure of a tank row. The member pointer lets ShowRows and TakeGrid reach the same figure
// through one table, so the two cannot disagree about which column holds what.
struct TColumn {
    const char* field;
    const char* title;
    bool editable;
    std::optional<double> pumppanel::TFinalTank::*value;
};

// The order here is the order in the grid. Entries that are not editable are skipped by TakeGrid,
// so the text shown for them never overwrites the logic's figures. A refusal finds its cell only
// if its field name is spelled as it is here.
const TColumn kColumns[] = {
    {"FinalLevel", "Уровень, мм", true, &pumppanel::TFinalTank::level},
    {"FinalWaterLevel", "Вода, мм", true, &pumppanel::TFinalTank::water},
    {"FinalRemainder", "Фактический остаток, л", true, &pumppanel::TFinalTank::remainder},
    {"Density", "Плотность, кг/л", true, &pumppanel::TFinalTank::density},
    {"FinalTemperature", "Темпе- ратура", true, &pumppanel::TFinalTank::temperature},
    {"ExpectedFinalRemainder", "Ожидаемый остаток, л", false, &pumppanel::TFinalTank::expected},
    {"RemainderDiffirence", "Расхождение, л", false, &pumppanel::TFinalTank::difference},
};
// Turns an index in kColumns into a grid column: FinalRemainder has index 2 and stands in column
// 4.
constexpr int kFirstValueColumn = 2;  // columns 0 and 1: the tank number and its product

// The figures of " Движение денег ", named by the relay row's fields.
struct TMoneyLine {
    // Doubles as the object name of the value label, which is how MoneyValue finds it again.
    const char* field;
    const char* caption;
    rtl::Currency pumppanel::TShiftMoney::*value;
};
const TMoneyLine kMoney[] = {
    {"InitialCashRemainder", "Начальный остаток в кассе", &pumppanel::TShiftMoney::startRemainder},
    {"CashIncoming", "Выручка", &pumppanel::TShiftMoney::takings},
    {"OtherIncoming", "Внесения", &pumppanel::TShiftMoney::deposits},
    {"CashToBank", "Инкассация в банк", &pumppanel::TShiftMoney::toBank},
    {"InternalCollection", "Инкассация фирмы", &pumppanel::TShiftMoney::collections},
    {"FinalCashRemainder", "Остаток в кассе", &pumppanel::TShiftMoney::finalRemainder},
};

// Two decimals with a point: 1234.5 gives "1234.50". A missing value gives an empty text, so it
// cannot be mistaken for a zero counter.
QString Counter(std::optional<double> v)
{
    return v ? QString::number(*v, 'f', 2) : QString();
}

QString Text(std::optional<double> v)
{
    if (!v)
        return {};
    // Three fixed decimals put a point in the text of any finite number, so the pattern cannot eat
    // zeros of the whole part: 12.500 becomes 12.5, 100.000 becomes 100 and 0.000 becomes 0.
    return QString::number(*v, 'f', 3).remove(QRegularExpression("\\.?0+$"));
}

}  // namespace

// Builds and wires the widgets but fills in no shift figures; Prepare does that. The logic must
// outlive the window, while the widgets belong to their Qt parents and need no delete.
TEndRelayForm::TEndRelayForm(pumppanel::TEndRelayLogic& logic, QWidget* parent)
    : QDialog(parent),
      logic_(logic),
      tanks_(new QTableWidget(this)),
      pumps_(new QTableWidget(this)),
      money_(new QGroupBox(QString::fromUtf8(" Движение денег "), this)),
      cash_(new QLabel(this)),
      order_(new QLabel(this)),
      check_(new QPushButton(QString::fromUtf8("&Проверка и расчет данных"), this)),
      save_(new QPushButton(QString::fromUtf8("Со&хранить"), this)),
      cancel_(new QPushButton(QString::fromUtf8("О&тмена"), this)),
      view_(new QPushButton(QString::fromUtf8("П&росмотр"), this)),
      print_(new QPushButton(QString::fromUtf8("П&ечать"), this)),
      correct_(new QPushButton(QString::fromUtf8("Коррекция"), this)),
      collect_(new QPushButton(QString::fromUtf8("Инкассировать"), this)),
      deposit_(new QPushButton(QString::fromUtf8("Внести"), this))
{
    setObjectName("EndRelayForm");
    auto* layout = new QVBoxLayout(this);
    auto* orderRow = new QHBoxLayout;
    orderRow->addWidget(new QLabel(QString::fromUtf8("№ смены:"), this));
    order_->setObjectName("RelayOrder");
    orderRow->addWidget(order_);
    orderRow->addStretch();
    layout->addLayout(orderRow);
    layout->addWidget(new QLabel(QString::fromUtf8("Остатки в резервуарах"), this));
    layout->addWidget(tanks_);
    // The pump counters beside the shift's cash.
    auto* middle = new QHBoxLayout;
    pumps_->setObjectName("PumpGrid");
    // ShowPumps writes exactly five texts per row, so this count, the titles and that array change
    // together.
    pumps_->setColumnCount(5);
    pumps_->setHorizontalHeaderLabels({QString::fromUtf8("ТРК"), QString::fromUtf8("НП"),
                                       QString::fromUtf8("Нач. счетчик"), QString::fromUtf8("Cчетчик"),
                                       QString::fromUtf8("Расход")});
    pumps_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pumps_->verticalHeader()->hide();
    middle->addWidget(pumps_, 1);
    money_->setObjectName("MoneyGroup");
    auto* figures = new QFormLayout(money_);
    for (const TMoneyLine& line : kMoney) {
        auto* value = new QLabel(money_);
        value->setObjectName(line.field);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        figures->addRow(QString::fromUtf8(line.caption) + ":", value);
    }
    middle->addWidget(money_);
    layout->addLayout(middle);
    auto* cashRow = new QHBoxLayout;
    cashRow->addWidget(cash_);
    cashRow->addStretch();
    for (QPushButton* b : {correct_, collect_, deposit_})
        cashRow->addWidget(b);
    layout->addLayout(cashRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(check_);
    buttons->addWidget(view_);
    buttons->addWidget(print_);
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    QStringList titles{QString::fromUtf8("№"), QString::fromUtf8("НП")};
    for (const TColumn& c : kColumns)
        titles << QString::fromUtf8(c.title);
    tanks_->setColumnCount(titles.size());
    tanks_->setHorizontalHeaderLabels(titles);
    connect(check_, &QPushButton::clicked, this, [this] { Check(); });
    connect(save_, &QPushButton::clicked, this, [this] { SaveClicked(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(view_, &QPushButton::clicked, this, [this] { Report(false); });
    connect(print_, &QPushButton::clicked, this, [this] { Report(true); });
    // The cash pane is redrawn only when the logic returns true. The tank grid is not touched, so
    // figures typed but not yet taken stay in their cells.
    connect(correct_, &QPushButton::clicked, this, [this] {
        if (logic_.Correct())
            ShowCash();
    });
    connect(collect_, &QPushButton::clicked, this, [this] {
        if (logic_.Collect())
            ShowCash();
    });
    // The button calls through this member, so a function assigned after construction takes effect
    // at the next click.
    cashIncome = [this] { return ShowCashIncome(logic_.Data(), this); };
    // The deposit runs outside the logic, so the logic's cash pane has to be refreshed before
    // ShowCash reads it.
    connect(deposit_, &QPushButton::clicked, this, [this] {
        if (cashIncome()) {
            logic_.RefreshCashPane();
            ShowCash();
        }
    });
    // Both visibilities are settled once here; Prepare does not look at them again.
    deposit_->setVisible(logic_.CashIncomeAvailable());
    money_->setVisible(pumppanel::TEndRelayLogic::MoneyShown());
}

QLabel* TEndRelayForm::MoneyValue(const char* field) const { return money_->findChild<QLabel*>(field); }

// Density, for example, has index 3 and gives column 5. The caller has to test for -1 before using
// the result as a column.
int TEndRelayForm::ColumnOf(const std::string& field)
{
    for (std::size_t i = 0; i < std::size(kColumns); ++i)
        if (field == kColumns[i].field)
            return static_cast<int>(i) + kFirstValueColumn;
    return -1;
}

void TEndRelayForm::Prepare()
{
    // Show comes before the mode, caption, order number and rows are read from the logic.
    logic_.Show();
    const bool closing = logic_.ClosingMode();
    setWindowTitle(QString::fromStdString(logic_.Caption()));
    // Closing mode offers saving and disables both reports; the other mode does the reverse, and
    // the cancel button is then captioned as a plain close.
    save_->setVisible(closing);
    view_->setEnabled(!closing);
    print_->setEnabled(!closing);
    cancel_->setText(QString::fromUtf8(closing ? "О&тмена" : "Закры&ть"));
    const std::optional<std::int32_t> order = logic_.RelayOrder();
    order_->setText(order ? QString::number(*order) : QString());
    ShowCash();
    ShowRows();
    ShowPumps();
}

void TEndRelayForm::ShowPumps()
{
    const std::vector<pumppanel::TPumpCounterRow> rows = logic_.PumpCounters();
    pumps_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const pumppanel::TPumpCounterRow& p = rows[static_cast<std::size_t>(r)];
        const QString texts[] = {QString::number(p.side), QString::fromStdString(p.productName),
                                 Counter(p.initialCounter), Counter(p.finalCounter), Counter(p.output)};
        for (int c = 0; c < 5; ++c) {
            // The table takes ownership of the item and deletes the one it replaces, so the rows
            // can be refilled without freeing anything here.
            auto* item = new QTableWidgetItem(texts[c]);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // Column 1 is the product name and keeps the default alignment; the others are
            // numbers.
            if (c != 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            pumps_->setItem(r, c, item);
        }
    }
    if (!rows.empty())
        pumps_->setCurrentCell(0, 0);
    ::ui::FitTableToContents(*pumps_);
}

void TEndRelayForm::ShowMoney()
{
    // One copy serves the whole loop, so the labels all show figures of the same moment.
    const pumppanel::TShiftMoney m = logic_.Money();
    for (const TMoneyLine& line : kMoney)
        if (QLabel* value = MoneyValue(line.field))
            value->setText(QString::fromStdString(core::utils::CurrStr(m.*(line.value), true)));
}

// Ends with ShowMoney, so the money group is renewed whenever the cash pane is.
void TEndRelayForm::ShowCash()
{
    const pumppanel::TCashComparison& c = logic_.Cash();
    // Both flags are needed: the correction button never appears without the difference it refers
    // to.
    correct_->setVisible(c.differenceShown && c.correctionButton);
    collect_->setVisible(c.collectButton);
    // The label is put together from up to three parts joined by "; ": the drawer's remainder,
    // which is always there, then the register's and the difference when their flags are set.
    QString cash = QString::fromUtf8("Остаток в кассе: ") +
                   QString::fromStdString(core::utils::CurrStr(core::utils::UnitsToCurr(c.drawerUnits), true));
    if (c.registerShown)
        cash += QString::fromUtf8("; Фактический остаток в кассе: ") +
                QString::fromStdString(core::utils::CurrStr(core::utils::UnitsToCurr(c.registerUnits), true));
    if (c.differenceShown)
        cash += "; " + QString::fromStdString(c.differenceCaption) + ": " +
                QString::fromStdString(core::utils::CurrStr(core::utils::UnitsToCurr(c.differenceUnits), true));
    cash_->setText(cash);
    // The empty style sheet matters as well: it takes away a yellow background left by an earlier
    // call.
    cash_->setStyleSheet(c.remainderYellow ? "background-color: yellow" : "");
    ShowMoney();
}

void TEndRelayForm::Report(bool print)
{
    // On a bad number the grid is not redrawn, so the operator's text stays in the cell to be
    // corrected.
    if (!TakeGrid())
        return;
    const bool done = print ? logic_.PrintReport() : logic_.ViewReport();
    // Redrawn whether or not the report succeeded, and before Refused moves to the cell at fault.
    ShowRows();
    if (!done)
        Refused(logic_.LastError());
}

// Replaces every cell from the logic's rows, so text not yet taken by TakeGrid is lost. Callers
// that follow an edit run TakeGrid first.
void TEndRelayForm::ShowRows()
{
    std::vector<pumppanel::TFinalTank>& rows = logic_.Tanks();
    tanks_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        auto* no = new QTableWidgetItem(QString::number(rows[static_cast<std::size_t>(r)].tankNo));
        no->setFlags(no->flags() & ~Qt::ItemIsEditable);
        tanks_->setItem(r, 0, no);
        auto* product = new QTableWidgetItem(QString::fromStdString(rows[static_cast<std::size_t>(r)].productName));
        product->setFlags(product->flags() & ~Qt::ItemIsEditable);
        tanks_->setItem(r, 1, product);
        for (std::size_t c = 0; c < std::size(kColumns); ++c) {
            auto* item = new QTableWidgetItem(Text(rows[static_cast<std::size_t>(r)].*(kColumns[c].value)));
            if (!kColumns[c].editable) {
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                item->setBackground(Qt::lightGray);
            }
            tanks_->setItem(r, static_cast<int>(c) + kFirstValueColumn, item);
        }
    }
    // Every header reads whole ("Фактический остаток, л" was clipped).
    ::ui::FitTableToContents(*tanks_);
}

// Goes row by row and stops at the first bad text. The figures before it are already in the
// logic's rows by then; the next successful pass writes them all again.
bool TEndRelayForm::TakeGrid()
{
    std::vector<pumppanel::TFinalTank>& rows = logic_.Tanks();
    // Bounded by both the grid and the logic's rows, so a difference in their lengths cannot lead
    // to an index past the end.
    for (int r = 0; r < tanks_->rowCount() && r < static_cast<int>(rows.size()); ++r)
        for (std::size_t c = 0; c < std::size(kColumns); ++c) {
            if (!kColumns[c].editable)
                continue;
            QTableWidgetItem* item = tanks_->item(r, static_cast<int>(c) + kFirstValueColumn);
            // A "." or a "," both read as the decimal separator.
            const std::string text = rtl::text::Trim(item ? item->text().replace(',', '.').toStdString() : "");
            std::optional<double>& value = rows[static_cast<std::size_t>(r)].*(kColumns[c].value);
            // An emptied cell clears the figure instead of storing 0, and a cell without an item
            // counts as empty.
            if (text.empty()) {
                value.reset();
                continue;
            }
            bool ok = false;
            const double v = QString::fromStdString(text).toDouble(&ok);
            if (!ok) {
                Refused(pumppanel::Refuse("Неправильное число", kColumns[c].field, r));
                return false;
            }
            value = v;
        }
    return true;
}

void TEndRelayForm::Refused(const pumppanel::TEntryCheck& e)
{
    if (!e)
        return;
    const int column = ColumnOf(e->field);
    // A refusal with a negative row or a field outside kColumns belongs to no cell; it only shows
    // its message.
    if (e->row >= 0 && column >= 0) {
        tanks_->setCurrentCell(e->row, column);
        tanks_->setFocus();
    }
    if (!e->message.empty())
        core::ShowError(e->message, "Ошибка");
}

void TEndRelayForm::Check()
{
    if (!TakeGrid())
        return;
    const pumppanel::TEntryCheck e = logic_.CheckAndCalculate();
    // The redraw brings in what the logic calculated and comes before Refused, which then picks
    // the cell in the finished grid.
    ShowRows();
    Refused(e);
}

// Saving is tested before TakeGrid, so a click that arrives during a save does not write the grid
// into the rows being saved.
void TEndRelayForm::SaveClicked()
{
    // A click while the first save still asks its questions is dropped.
    if (logic_.Saving() || !TakeGrid())
        return;
    const bool saved = logic_.Save();
    // Runs after a failed save too, so the grid shows the rows as the logic left them while the
    // window stays open.
    ShowRows();
    if (saved) {
        accept();
        return;
    }
    // Save showed its own error box; only the focus is left to do.
    if (const pumppanel::TEntryCheck& e = logic_.LastError()) {
        // A copy is changed, so the logic's own error keeps its message. With the text empty,
        // Refused sets the focus and opens no second box.
        pumppanel::TEntryError focus = *e;
        focus.message.clear();
        Refused(focus);
    }
}

// The placement is restored before the base class handles the event; hideEvent stores it under the
// same form name.
void TEndRelayForm::showEvent(QShowEvent* event)
{
    ::ui::RestoreFormPlacementByFormName(*this);
    QDialog::showEvent(event);
}

void TEndRelayForm::hideEvent(QHideEvent* event)
{
    ::ui::SaveFormPlacementByFormName(*this);
    QDialog::hideEvent(event);
}

}  // namespace station::ui
