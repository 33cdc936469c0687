#include "data/shop/ui/shop_pick_forms.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/rtl/format.h"
#include "platform/ui/touch_button.h"

namespace station::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TtsWarePickForm::TtsWarePickForm(data::TShopStorage& storage, TWarePickerOptions options, QWidget* parent)
    : QDialog(parent), picker_(storage, std::move(options))
{
    runDialog = [](QDialog& d) { return d.exec(); };
    setWindowTitle(QString::fromUtf8("Выбор товара"));
    setWindowFlag(Qt::FramelessWindowHint);
    setStyleSheet("background-color: grey");
    auto* layout = new QVBoxLayout(this);
    cells_ = new ::ui::TNRMultiColList(this);
    cells_->SetCellSize(240, 120);
    cells_->SetCellSpacing(8);
    cells_->SetCornerRadius(16);
    cells_->SetColors(0x808080, 0x808080, 0xFF0000, 0xFF0000, 0x00FFFF);
    QFont font = cells_->font();
    font.setPointSize(12);
    cells_->setFont(font);
    cells_->OnCellClick = [this](::ui::TNRMultiColList&, int index) { PressCell(index); };
    cells_->OnBeforeDrawCell = [this](::ui::TNRMultiColList&, int index, std::uint32_t& cell, std::uint32_t& text) {
        if (index < 0 || index >= static_cast<int>(picker_.Items().size()))
            return;
        const TTouchPickItem& item = picker_.Items()[static_cast<std::size_t>(index)];
        cell = item.CellColour();
        text = item.TextColour();
    };
    layout->addWidget(cells_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    cancel_ = new ::ui::TNRTouchButton(this);
    cancel_->SetCaption("Отмена");
    cancel_->setMinimumSize(160, 60);
    bottom->addWidget(cancel_);
    layout->addLayout(bottom);
    connect(cancel_, &::ui::TNRTouchButton::clicked, this, &TtsWarePickForm::reject);
}

std::int32_t TtsWarePickForm::PickWareTouch(const std::string& arguments)
{
    picker_.Begin(arguments);
    Fill();
    showMaximized();
    const int result = runDialog(*this);
    if (result != QDialog::Accepted)
        return -1;
    return picker_.Chosen();
}

void TtsWarePickForm::Fill()
{
    std::vector<std::string> texts;
    for (const TTouchPickItem& item : picker_.Items())
        texts.push_back(item.CellText());
    cells_->SetItems(texts);
}

void TtsWarePickForm::PressCell(int index)
{
    if (index < 0)
        return;
    if (picker_.Press(static_cast<std::size_t>(index))) {
        accept();
        return;
    }
    Fill();
}

void TtsWarePickForm::reject()
{
    picker_.Cancel();
    QDialog::reject();
}

TMultiBarcodeWarePickForm::TMultiBarcodeWarePickForm(data::TShopStorage& storage, TWarePickerOptions options,
                                                     QWidget* parent)
    : QDialog(parent), storage_(storage), options_(std::move(options))
{
    runDialog = [](QDialog& d) { return d.exec(); };
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(0, 7, this);
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("Код"), QString::fromUtf8("Наименование"),
                                      QString::fromUtf8("Ед. изм."), QString::fromUtf8("Коэффициент"),
                                      QString::fromUtf8("Базовые ед.изм."), QString::fromUtf8("Цена"),
                                      QString::fromUtf8("Кол-во")});
    grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid_->verticalHeader()->hide();
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(grid_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QString::fromUtf8("OK"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    resize(720, 320);
}

bool TMultiBarcodeWarePickForm::Execute(const std::string& barcode, std::int32_t& wareCode, bool anyStock,
                                        std::int32_t& unitCode, double& multiplier)
{
    rows_ = WaresOfBarcode(storage_, barcode, anyStock, options_);
    return Run(barcode, wareCode, unitCode, multiplier);
}

bool TMultiBarcodeWarePickForm::ExecuteForDocument(const std::string& barcode, int documentKind, bool allWares,
                                                   bool mainStore, std::int32_t& wareCode, double& multiplier)
{
    rows_ = WaresOfBarcodeForDocument(storage_, barcode, documentKind, allWares, mainStore);
    std::int32_t unitCode = 0;
    return Run(barcode, wareCode, unitCode, multiplier);
}

bool TMultiBarcodeWarePickForm::Run(const std::string& barcode, std::int32_t& wareCode, std::int32_t& unitCode,
                                    double& multiplier)
{
    setWindowTitle(Q(MultiBarcodeCaption(barcode)));
    if (rows_.empty())
        return false;
    grid_->setRowCount(static_cast<int>(rows_.size()));
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        const TBarcodeWareRow& r = rows_[static_cast<std::size_t>(row)];
        const std::string cells[] = {std::to_string(r.wareCode),        r.name,
                                     r.barcodeUnit,                    rtl::FormatFloat("0.###", r.multiplier),
                                     r.baseUnit,                       rtl::FormatFloat("0.00", r.price.ToDouble()),
                                     rtl::FormatFloat("0.###", r.quantity)};
        for (int c = 0; c < 7; ++c)
            grid_->setItem(row, c, new QTableWidgetItem(Q(cells[c])));
    }
    grid_->setCurrentCell(0, 0);
    grid_->setFocus();
    if (runDialog(*this) != QDialog::Accepted || grid_->currentRow() < 0)
        return false;
    const TBarcodeWareRow& chosen = rows_[static_cast<std::size_t>(grid_->currentRow())];
    wareCode = chosen.wareCode;
    unitCode = chosen.unitCode;
    multiplier = chosen.multiplier;
    return true;
}

}  // namespace station::ui
