#include "warehouse/editors/ui/receipt_forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/convert/utils.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/report/qt/grid_report.h"
#include "warehouse/stock/ui/stock_menu_entries.h"
#include "data/shop/shop_storage.h"
#include "data/shop/ui/shop_pick_forms.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/os/registry.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "warehouse/editors/receipt_calc.h"

namespace warehouse::editors {

namespace {

QString FormText(const std::string& s) { return QString::fromStdString(s); }

QTableWidgetItem* Cell(const std::string& text)
{
    auto* item = new QTableWidgetItem(FormText(text));
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QColor Rgb(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

std::string Money(double v) { return rtl::Format("%m", {rtl::Currency::FromDouble(v)}); }

std::optional<double> NumberOf(QLineEdit* edit)
{
    double v = 0;
    if (edit->text().trimmed().isEmpty() || !core::utils::Str2Dbl(edit->text().trimmed().toStdString(), v))
        return std::nullopt;
    return v;
}

QTableWidget* MakeGrid(QWidget* owner, const QStringList& titles)
{
    auto* grid = new QTableWidget(0, static_cast<int>(titles.size()), owner);
    grid->setHorizontalHeaderLabels(titles);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setAlternatingRowColors(true);
    return grid;
}

}  // namespace

// ---- taxes ----

TMainTaxesForm::TMainTaxesForm(bool perWareVat, QWidget* parent) : QDialog(parent), perWareVat_(perWareVat)
{
    // A name of its own among the documents' dialogs, plain QDialogs all:
    // the window walk tells this one from the others by it.
    setObjectName(QStringLiteral("TMainTaxesForm"));
    auto* layout = new QVBoxLayout(this);
    title = new QLabel(QString::fromUtf8("Налоги в приходном документе"), this);
    layout->addWidget(title);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(new QLabel(QString::fromUtf8("Ставка НДС, %"), this));
    rateBox = new QComboBox(this);
    rateBox->setEditable(true);
    rateBox->addItems({"20", "18", "10", "16", "15"});
    rateBox->setCurrentText(QString());
    rateRow->addWidget(rateBox);
    layout->addLayout(rateRow);
    includedBox = new QCheckBox(QString::fromUtf8("включён в приходную цену"), this);
    layout->addWidget(includedBox);
    roundBox = new QCheckBox(QString::fromUtf8("Округлять до копеек НДС единицы товара"), this);
    roundBox->setToolTip(QString::fromUtf8("При включенном флаге значение НДС для единицы товара округляется до "
                                           "копейки перед умножением на количество товара"));
    layout->addWidget(roundBox);
    auto* buttons = new QHBoxLayout;
    okButton = new QPushButton(QString::fromUtf8("Ок"), this);
    okButton->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    buttons->addWidget(okButton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setWindowTitle(QString::fromUtf8("Налоги"));
}

void TMainTaxesForm::SetValues(double rate, bool included, bool roundByItem)
{
    rate_ = rate;
    rateBox->setCurrentText(FormText(TaxesRateText(rate)));
    includedBox->setChecked(included);
    roundBox->setChecked(roundByItem);
}

bool TMainTaxesForm::Included() const { return includedBox->isChecked(); }
bool TMainTaxesForm::RoundByItem() const { return roundBox->isChecked(); }

void TMainTaxesForm::ReduceToRate()
{
    includedBox->hide();
    roundBox->hide();
    title->setText(QString::fromUtf8("Налоги в документе"));
}

void TMainTaxesForm::accept()
{
    const auto rate = AcceptTaxesRate(rateBox->currentText().toStdString(), perWareVat_);
    if (!rate) {
        rateBox->setFocus();
        return;
    }
    rate_ = *rate;
    QDialog::accept();
}

// ---- pricing ----

bool ReadRoundIntegers()
{
    try {
        os::TRegistry registry(os::RegRoot::CurrentUser);
        if (registry.OpenKey(kSkladarUserKey, true) && registry.ValueExists(kRoundIntegersValue))
            return registry.ReadInteger(kRoundIntegersValue) != 0;
    } catch (...) {
    }
    return false;
}

namespace {

TPricingDefaults WithStoredRounding(TPricingDefaults defaults)
{
    defaults.roundIntegers = ReadRoundIntegers();
    return defaults;
}

}  // namespace

TExtIncomePricingForm::TExtIncomePricingForm(data::TCustomMemTable& source, TPricingFields fields,
                                             TPricingDefaults defaults, std::function<double(std::int32_t)> wareVat,
                                             QWidget* parent)
    : QDialog(parent), logic_(source, std::move(fields), WithStoredRounding(defaults), std::move(wareVat))
{
    // A name of its own among the documents' dialogs, plain QDialogs all:
    // the window walk tells this one from the others by it.
    setObjectName(QStringLiteral("TExtIncomePricingForm"));
    setWindowTitle(QString::fromUtf8("Ценообразование при приёме товара"));
    auto* layout = new QVBoxLayout(this);
    auto* options = new QHBoxLayout;
    options->addWidget(new QLabel(QString::fromUtf8("Наценка, %"), this));
    markupEdit = new QLineEdit(this);
    options->addWidget(markupEdit);
    // The two rounding rules, each in its group.
    auto* withinOne = new QGroupBox(QString::fromUtf8("Округление в пределах 1"), this);
    auto* one = new QHBoxLayout(withinOne);
    one->addWidget(new QLabel(QString::fromUtf8("Задать разряд округления"), withinOne));
    roundEdit = new QLineEdit(withinOne);
    one->addWidget(roundEdit);
    roundIntegersBox = new QCheckBox(QString::fromUtf8("округлять даже целые"), withinOne);
    roundIntegersBox->setChecked(logic_.RoundIntegers());
    one->addWidget(roundIntegersBox);
    options->addWidget(withinOne, 1);
    layout->addLayout(options);
    auto* withinTen = new QGroupBox(QString::fromUtf8("Округление в пределах 10"), this);
    auto* ten = new QHBoxLayout(withinTen);
    ten->addWidget(new QLabel(QString::fromUtf8("Введите цифру, на которую должна оканчиваться цена:"), withinTen));
    withinTenEdit = new QLineEdit(withinTen);
    ten->addWidget(withinTenEdit);
    ten->addWidget(new QLabel(QString::fromUtf8("Максимально допустимое смещение рублей в меньшую сторону"), withinTen));
    lowerRangeEdit = new QLineEdit(withinTen);
    ten->addWidget(lowerRangeEdit);
    withinTenButton = new QPushButton(QString::fromUtf8("Округлить в пределах 10"), withinTen);
    auto* cancelTen = new QPushButton(QString::fromUtf8("Отмена округления"), withinTen);
    ten->addWidget(withinTenButton);
    ten->addWidget(cancelTen);
    layout->addWidget(withinTen);
    data::TMemTable& o = logic_.Options();
    auto put = [](QLineEdit* e, const db::TField& f) {
        if (!f.IsNull()) e->setText(FormText(rtl::FormatFloat("0.####", f.AsFloat())));
    };
    put(markupEdit, o.FieldByName("markup"));
    put(roundEdit, o.FieldByName("round"));
    put(withinTenEdit, o.FieldByName("roundWithinTen"));
    put(lowerRangeEdit, o.FieldByName("lowerRangeRoundingWithinTen"));
    for (QWidget* w : std::initializer_list<QWidget*>{markupEdit, roundEdit, roundIntegersBox, withinTenEdit,
                                                       lowerRangeEdit})
        w->setEnabled(logic_.ManualEdit());
    grid = MakeGrid(this, {QString::fromUtf8("Применить к"), QString::fromUtf8("Код"), QString::fromUtf8("Наименование"),
                           QString::fromUtf8("Приходная цена без налогов"), QString::fromUtf8("Приходная цена с налогом"),
                           QString::fromUtf8("Локальная наценка группы"), QString::fromUtf8("Розничная цена"),
                           QString::fromUtf8("Действия при округлении в пределах 10"),
                           QString::fromUtf8("Окончательная розничная цена после округления в пределах 10")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    auto* all = new QPushButton(QString::fromUtf8("Все"), this);
    auto* none = new QPushButton(QString::fromUtf8("Ни одного"), this);
    infoLabel = new QLabel(QString::fromUtf8("  Цены заданы  "), this);
    infoLabel->setStyleSheet("color: green");
    infoLabel->hide();
    pricingButton = new QPushButton(QString::fromUtf8("Задать цены"), this);
    pricingButton->setDefault(true);
    auto* close = new QPushButton(QString::fromUtf8("Закрыть"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{all, none, infoLabel, pricingButton, close}) buttons->addWidget(w);
    layout->addLayout(buttons);
    connect(all, &QPushButton::clicked, this, [this] {
        logic_.SelectAll();
        Refresh();
    });
    connect(none, &QPushButton::clicked, this, [this] {
        logic_.SelectNone();
        Refresh();
    });
    connect(grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column != 0) return;
        logic_.Lines().SetRecNo(row + 1);
        logic_.ToggleLine();
        Refresh();
    });
    connect(pricingButton, &QPushButton::clicked, this, [this] {
        if (!TakeOptions()) return;
        logic_.SetRoundIntegers(roundIntegersBox->isChecked());
        if (!logic_.DoPricing()) {
            markupEdit->setFocus();
            return;
        }
        if (logic_.PricesSet()) {
            infoLabel->show();
            QTimer::singleShot(3000, infoLabel, &QLabel::hide);
        }
        Refresh();
    });
    connect(withinTenButton, &QPushButton::clicked, this, [this] {
        if (!TakeOptions()) return;
        logic_.RoundRetailPriceWithinTen();
        Refresh();
    });
    connect(cancelTen, &QPushButton::clicked, this, [this] {
        logic_.CancelRoundWithinTen();
        Refresh();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    Refresh();
    resize(1000, 480);
}

bool TExtIncomePricingForm::TakeOptions()
{
    data::TMemTable& o = logic_.Options();
    o.Edit();
    auto set = [](db::TField& f, std::optional<double> v) {
        if (v)
            f.SetAsFloat(*v);
        else
            f.Clear();
    };
    set(o.FieldByName("markup"), NumberOf(markupEdit));
    set(o.FieldByName("round"), NumberOf(roundEdit));
    set(o.FieldByName("roundWithinTen"), NumberOf(withinTenEdit));
    set(o.FieldByName("lowerRangeRoundingWithinTen"), NumberOf(lowerRangeEdit));
    const std::string error = logic_.CheckOptions();
    if (!error.empty()) {
        o.Cancel();
        core::ShowError(error, "Ошибка");
        return false;
    }
    o.Post();
    return true;
}

void TExtIncomePricingForm::Refresh()
{
    data::TMemTable& d = logic_.Lines();
    const int current = d.RecNo();
    grid->setRowCount(d.RecordCount());
    int row = 0;
    for (d.First(); !d.Eof(); d.Next(), ++row) {
        auto text = [&d](const char* f, bool money) {
            const db::TField& field = d.FieldByName(f);
            if (field.IsNull()) return std::string();
            return money ? Money(field.AsFloat()) : field.AsString();
        };
        const std::string cells[] = {d.FieldByName("doPricing").AsBoolean() ? "✓" : "",
                                     text("wareCode", false),
                                     text("wareName", false),
                                     text("clearIncomePrice", true),
                                     text("incomePriceWithNDS", true),
                                     text("localGroupExtra", false),
                                     text("retailPrice", true),
                                     text("ActionToRoundPriceWithinTen", false),
                                     text("retailPriceAfterRoundWithiTen", true)};
        static const char* kFields[] = {"doPricing",        "wareCode",           "wareName",
                                        "clearIncomePrice", "incomePriceWithNDS", "localGroupExtra",
                                        "retailPrice",      "ActionToRoundPriceWithinTen",
                                        "retailPriceAfterRoundWithiTen"};
        for (int c = 0; c < 9; ++c) {
            QTableWidgetItem* item = Cell(cells[c]);
            if (auto colour = logic_.CellColour(kFields[c])) item->setBackground(Rgb(*colour));
            grid->setItem(row, c, item);
        }
    }
    grid->setColumnHidden(7, !logic_.WithinTenShown());
    grid->setColumnHidden(8, !logic_.WithinTenShown());
    if (current > 0 && current <= d.RecordCount()) d.SetRecNo(current);
}

void TExtIncomePricingForm::hideEvent(QHideEvent* event)
{
    try {
        os::TRegistry registry(os::RegRoot::CurrentUser);
        if (registry.OpenKey(kSkladarUserKey, true))
            registry.WriteInteger(kRoundIntegersValue, roundIntegersBox->isChecked() ? 1 : 0);
    } catch (...) {
        // A settings file that cannot be written costs only the remembered tick.
    }
    QDialog::hideEvent(event);
}

void TExtIncomePricingForm::reject()
{
    if (logic_.Close())
        done(QDialog::Accepted);
    else
        QDialog::reject();
}

// ---- history ----

TIncomePricesHistoryForm::TIncomePricesHistoryForm(QWidget* parent) : QDialog(parent)
{
    // A name of its own among the documents' dialogs, plain QDialogs all:
    // the window walk tells this one from the others by it.
    setObjectName(QStringLiteral("TIncomePricesHistoryForm"));
    setWindowTitle(QString::fromUtf8("История приходных цен"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    wareEdit = new QLineEdit(this);
    wareEdit->setReadOnly(true);
    layout->addWidget(wareEdit);
    grid = MakeGrid(this, {QString::fromUtf8("Дата/время"), QString::fromUtf8("Приходная цена"),
                           QString::fromUtf8("Себ-мость"), QString::fromUtf8("Розничная цена"),
                           QString::fromUtf8("Розничная цена без налогов"),
                           QString::fromUtf8("% наценки от приходной цены"),
                           QString::fromUtf8("% наценки от себестоимости"),
                           QString::fromUtf8("№ приходного документа")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid, 1);
    auto* doc = new QHBoxLayout;
    doc->addWidget(new QLabel(QString::fromUtf8("Приём:"), this));
    docEdit = new QLineEdit(this);
    docEdit->setReadOnly(true);
    doc->addWidget(docEdit);
    layout->addLayout(doc);
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        docEdit->setText(row >= 0 && grid->item(row, 7) ? grid->item(row, 7)->text() : QString());
    });
    resize(760, 300);
}

void TIncomePricesHistoryForm::ShowPrices(std::int32_t wareCode)
{
    const auto lines = LoadPriceHistory(wareCode);
    wareEdit->setText(FormText(HistoryWareTitle(wareCode)));
    grid->setRowCount(static_cast<int>(lines.size()));
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        const TPriceHistoryLine& l = lines[static_cast<std::size_t>(row)];
        const std::string cells[] = {
            rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", l.incomeAt),
            Money(l.incomePrice),
            rtl::FormatFloat("0.####", l.selfPrice),
            Money(l.retailPrice),
            rtl::FormatFloat("0.####", l.retailPriceWithoutTaxes),
            l.incomePercent ? rtl::FormatFloat("0.#", *l.incomePercent) : std::string(),
            l.selfPercent ? rtl::FormatFloat("0.#", *l.selfPercent) : std::string(),
            l.docNo};
        for (int c = 0; c < 8; ++c) grid->setItem(row, c, Cell(cells[c]));
    }
    if (!lines.empty()) grid->setCurrentCell(0, 0);
    if (!isVisible()) show();
}

// ---- comparison ----

TEIRCompareFrm::TEIRCompareFrm(const TComparison& comparison, QWidget* parent)
    : QDialog(parent), comparison_(comparison)
{
    // A name of its own among the documents' dialogs, plain QDialogs all:
    // the window walk tells this one from the others by it.
    setObjectName(QStringLiteral("TEIRCompareFrm"));
    setWindowTitle(QString::fromUtf8("Сравнение прихода от поставщика с документом заявки"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(FormText("Общая информация о приходном документе: № " + comparison_.receiptNo + ", " +
                                   rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", comparison_.receiptDate)),
                                 this));
    layout->addWidget(new QLabel(FormText("Общая информация о документе заявки: № " + comparison_.requestNo + ", " +
                                   rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", comparison_.requestDate)),
                                 this));
    grid = MakeGrid(this, {QString::fromUtf8("№"), QString::fromUtf8("Код товара"),
                           QString::fromUtf8("Наименование товара"), QString::fromUtf8("Ед. Изм."),
                           QString::fromUtf8("Кол-во товара в приходном документе"),
                           QString::fromUtf8("Кол-во товара в заявке"), QString::fromUtf8("Разница")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    printButton = new QPushButton(QString::fromUtf8("Печать..."), this);
    buttons->addWidget(printButton);
    buttons->addStretch(1);
    auto* close = new QPushButton(QString::fromUtf8("Закрыть"), this);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(printButton, &QPushButton::clicked, this, &TEIRCompareFrm::Print);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == 6) ToggleSort();
    });
    prepareReport = [this] {
        return report::qt::PrepareGridReport(*grid->model(), windowTitle().toStdString());
    };
    showReport = [](std::unique_ptr<report::TPreparedReport> prepared) {
        TQtReportModulePorts ports([] { return QApplication::activeWindow(); });
        ports.ShowPrepared(std::move(*prepared));
    };
    error = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
    SortByDifference(comparison_.rows, false);
    Fill();
    resize(900, 420);
}

void TEIRCompareFrm::Print()
{
    std::unique_ptr<report::TPreparedReport> prepared;
    try {
        if (prepareReport) prepared = prepareReport();
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Сравнение с заявкой: ") + e.what());
        prepared.reset();
    }
    if (!prepared || prepared->pages.empty()) {
        if (error) error("Не удалось построить отчет.");
        return;
    }
    if (showReport) showReport(std::move(prepared));
}

void TEIRCompareFrm::ToggleSort()
{
    descending_ = !descending_;
    SortByDifference(comparison_.rows, descending_);
    Fill();
}

void TEIRCompareFrm::Fill()
{
    grid->setRowCount(static_cast<int>(comparison_.rows.size()));
    for (int row = 0; row < static_cast<int>(comparison_.rows.size()); ++row) {
        const TCompareRow& r = comparison_.rows[static_cast<std::size_t>(row)];
        const std::string cells[] = {std::to_string(row + 1),
                                     std::to_string(r.wareCode),
                                     r.wareName,
                                     r.unitName,
                                     rtl::FormatFloat("0.###", r.received),
                                     rtl::FormatFloat("0.###", r.requested),
                                     rtl::FormatFloat("0.###", r.difference)};
        const auto colour = CompareRowColour(r.difference);
        for (int c = 0; c < 7; ++c) {
            QTableWidgetItem* item = Cell(cells[c]);
            if (colour) item->setBackground(Rgb(*colour));
            grid->setItem(row, c, item);
        }
    }
}

void ShowEIRCompareForm(std::int32_t receiptCode, QWidget* parent)
{
    std::string error;
    const auto comparison = LoadComparingDocs(receiptCode, error);
    if (!comparison) {
        core::ShowError(error, "Ошибка");
        return;
    }
    TEIRCompareFrm form(*comparison, parent);
    form.exec();
}

// ---- drafts browser ----

TDraftsForm::TDraftsForm(std::string folder, bool givenFolder, bool selecting, QWidget* parent)
    : QDialog(parent), folder_(std::move(folder)), givenFolder_(givenFolder), selecting_(selecting)
{
    // A name of its own among the plain dialogs the documents' editors
    // open: the window walk tells the drafts' browser from them by it.
    setObjectName(QStringLiteral("TDraftsForm"));
    setWindowTitle(QString::fromUtf8("Шаблоны документов"));
    auto* layout = new QVBoxLayout(this);
    auto* pathRow = new QHBoxLayout;
    auto* pathLabel = new QLabel(QString::fromUtf8("Каталог шаблонов"), this);
    pathEdit = new QLineEdit(this);
    pathEdit->setReadOnly(true);
    pathRow->addWidget(pathLabel);
    pathRow->addWidget(pathEdit);
    layout->addLayout(pathRow);
    if (givenFolder_) {
        pathLabel->hide();
        pathEdit->hide();
    }
    grid = MakeGrid(this, {QString::fromUtf8("Тип документа"), QString::fromUtf8("Дата/время создания"),
                           QString::fromUtf8("Имя файла")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid, 1);
    auto* buttons = new QHBoxLayout;
    openButton = new QPushButton(QString::fromUtf8("Открыть"), this);
    openButton->setToolTip(QString::fromUtf8("Открыть документ на основе шаблона"));
    deleteButton = new QPushButton(QString::fromUtf8("Удалить"), this);
    auto* close = new QPushButton(QString::fromUtf8("Закрыть"), this);
    buttons->addWidget(openButton);
    buttons->addWidget(deleteButton);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(openButton, &QPushButton::clicked, this, &TDraftsForm::Open);
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { Open(); });
    connect(deleteButton, &QPushButton::clicked, this, &TDraftsForm::Delete);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    LoadDrafts();
    resize(640, 400);
}

void TDraftsForm::LoadDrafts()
{
    pathEdit->setText(FormText(folder_));
    list_ = editors::LoadDrafts(folder_, givenFolder_);
    if (log)
        for (const std::string& line : list_.skipped) log("APP", line);
    grid->setRowCount(static_cast<int>(list_.rows.size()));
    for (int row = 0; row < static_cast<int>(list_.rows.size()); ++row) {
        const TDraftRow& r = list_.rows[static_cast<std::size_t>(row)];
        grid->setItem(row, 0, Cell(r.draftType));
        grid->setItem(row, 1, Cell(r.createdAt));
        grid->setItem(row, 2, Cell(r.fileName));
    }
    if (!list_.rows.empty()) grid->setCurrentCell(0, 0);
    openButton->setEnabled(list_.actionsEnabled);
    deleteButton->setEnabled(list_.actionsEnabled);
}

void TDraftsForm::Open()
{
    const int row = grid->currentRow();
    if (list_.rows.empty() || row < 0) return;
    const TDraftRow& r = list_.rows[static_cast<std::size_t>(row)];
    const std::string path = DraftPath(folder_, givenFolder_, r);
    if (selecting_) {
        chosen_ = path;
        accept();
        return;
    }
    const TDraftAction action = DraftOpenAction(r.docType, externalIncomingsDisabled);
    if (action != TDraftAction::None && openEditor) openEditor(action, path);
    LoadDrafts();
}

void TDraftsForm::Delete()
{
    const int row = grid->currentRow();
    if (list_.rows.empty() || row < 0) return;
    const TDraftRow r = list_.rows[static_cast<std::size_t>(row)];
    if (!core::Confirm(DeleteDraftQuestion(r), "Подтвердите")) return;
    std::string error;
    if (!DeleteDraft(DraftPath(folder_, givenFolder_, r), error, log)) {
        core::ShowError(error, "Ошибка");
        return;
    }
    list_.rows.erase(list_.rows.begin() + row);
    grid->removeRow(row);
    list_.actionsEnabled = !list_.rows.empty();
    openButton->setEnabled(list_.actionsEnabled);
    deleteButton->setEnabled(list_.actionsEnabled);
}

bool PickMultBarcodeWare(const std::string& barcode, std::int32_t& wareCode, double& multiplier, int documentKind,
                         bool allWares, const std::function<int(QDialog&)>& runDialog)
{
    data::TShopStorage* storage = data::ShopStorageOrNull();
    if (!storage) return false;
    station::ui::TMultiBarcodeWarePickForm form(*storage, {}, QApplication::activeWindow());
    if (runDialog) form.runDialog = runDialog;
    return form.ExecuteForDocument(barcode, documentKind, allWares, data::MainStore(), wareCode, multiplier);
}

TIncomePricesHistoryForm& SharedPricesHistoryWindow()
{
    // One window for the program's life, made on first use.
    static TIncomePricesHistoryForm* window = new TIncomePricesHistoryForm(nullptr);
    return *window;
}

}  // namespace warehouse::editors
