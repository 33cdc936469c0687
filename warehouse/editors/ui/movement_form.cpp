/*
 * Runs the window of a stock transfer, where a code below zero means a new document and any other
 * code a stored one that is only viewed. New lines arrive by typed code, barcode, receipt, request
 * file, terminal or onward list and all end in PutLine, so the grid is the working copy that
 * checks, printing and creation read back. Creating gathers the grid through CheckLinesNow, tests
 * it with MovementCheckError and hands it to CreateTransfer, after which the same window shows the
 * stored document. SetupUi has to follow a change of code_ or of the source fields, since the
 * controls are derived from them.
 */
#include "warehouse/editors/ui/movement_form.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

#include "core/base/convert/utils_text.h"
#include "core/base/money/marking_codes.h"
#include "core/base/runtime/log.h"
#include "core/ui/qt_values.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/os/last_error.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/ui/form_placement.h"
#include "platform/ui/level_header.h"
#include "platform/ui/table_fit.h"
#include "warehouse/documents/para_movings.h"
#include "warehouse/editors/transfer_logic.h"
#include "warehouse/editors/inter_object_print.h"
#include "warehouse/editors/ui/doc_created_notice_form.h"
#include "warehouse/editors/ui/labels_menu.h"
#include "warehouse/editors/ui/receipt_forms.h"
#include "warehouse/shell/income_doc_picker_seam.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/ware_catalog_seam.h"

namespace warehouse::editors {

namespace {

QString MvQ(const std::string& s) { return QString::fromStdString(s); }

// These are logical column numbers, so item() and setItem() keep working with them wherever a
// section is moved on the screen.
constexpr int kMvCode = 0, kMvName = 1, kMvQty = 2, kMvSelf = 3, kMvRetail = 4;
// The stock at hand: added after the others, shown before the quantity.
constexpr int kMvStock = 5;

}  // namespace

// Returns the first reason against the transfer, or nothing when it may go ahead. The header is
// tested before the lines, and the lines from the top, so the user corrects one thing at a time.
// It reads neither the store nor the widgets: the caller brings fresh stock and prices, which lets
// creating and printing share the same rules.
std::optional<std::string> MovementCheckError(const std::string& number, bool numberExists, std::int32_t receiver,
                                              const std::vector<TMovementCheckLine>& lines)
{
    const std::string n = rtl::text::Trim(number);
    if (n.empty())
        return std::string("Укажите номер документа");
    if (numberExists)
        return "Документ с номером " + n + " уже существует";
    // The window passes -1 when nothing is chosen in the receiver box.
    if (receiver < 0)
        return std::string("Укажите получателя");
    if (lines.empty())
        return std::string("Выберите товар");
    for (const auto& l : lines) {
        if (!l.inCatalogue)
            return "Товар с кодом " + std::to_string(l.wareCode) + " не найден в справочнике товаров";
        // Written as a negation so that a NaN is refused together with zero and negative amounts.
        if (!(l.quantity > 0))
            return std::string("Неправильное количество");
        // The unit carries its own leading blank, so a ware without a unit reads "Перемещается: 3;
        // остаток: 2" with no gap before the semicolon.
        const std::string unit = l.unit.empty() ? std::string() : " " + l.unit;
        // The allowance absorbs floating point noise: with a stock of 5, a quantity of 5.00005
        // passes and 5.001 is refused.
        if (l.quantity > l.stock + 0.0001)
            return l.name + ": количество к перемещению превышает текущий остаток.\r\nПеремещается: " +
                   rtl::FloatToStr(l.quantity) + unit + "; остаток: " + rtl::FloatToStr(l.stock) + unit;
        // The receiver sells at the price the transfer carries.
        if (!(l.price > 0) && !l.freePrice)
            return "Товару " + l.name + " не назначена розничная цена";
    }
    return std::nullopt;
}

// The order matters here: widgets first, then the receivers, then the stored document or a new
// number, then SetupUi, and the grid's change handlers last. Because the handlers are connected
// after the loading, putting a stored document's lines into the grid is not taken for the user's
// editing.
TMovementForm::TMovementForm(std::int32_t code, TMovementWindowEnv env, QWidget* parent)
    : QDialog(parent), env_(std::move(env)), code_(code)
{
    // A name of its own among the documents' dialogs, plain QDialogs all:
    // the window walk tells this one from the others by it.
    setObjectName(QStringLiteral("TMovementForm"));
    // The four message callbacks get message boxes when the environment leaves them empty, so the
    // rest of the window calls them without a test. Optional ones such as pickWare, printLabels or
    // notice stay empty and are tested where they are used.
    if (!env_.confirm)
        env_.confirm = [this](const std::string& t) {
            return QMessageBox::question(this, QString::fromUtf8("Подтвердите"), MvQ(t)) == QMessageBox::Yes;
        };
    if (!env_.info)
        env_.info = [this](const std::string& t) { QMessageBox::information(this, QString::fromUtf8("Информация"), MvQ(t)); };
    if (!env_.error)
        env_.error = [this](const std::string& t) { QMessageBox::critical(this, QString::fromUtf8("Ошибка"), MvQ(t)); };
    if (!env_.warning)
        env_.warning = [this](const std::string& t) {
            QMessageBox::warning(this, QString::fromUtf8("Предупреждение"), MvQ(t));
        };
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    number_ = new QLineEdit(this);
    receiver_ = new QComboBox(this);
    form->addRow(QString::fromUtf8("Номер"), number_);
    form->addRow(QString::fromUtf8("Получатель"), receiver_);
    createdAtEdit_ = new QLineEdit(this);
    createdAtEdit_->setReadOnly(true);
    form->addRow(QString::fromUtf8("Дата создания"), createdAtEdit_);
    top->addLayout(form);
    sourcePanel_ = new QWidget(this);
    auto* source = new QHBoxLayout(sourcePanel_);
    source->setContentsMargins(0, 0, 0, 0);
    source->addWidget(new QLabel(QString::fromUtf8("Документ - основание:"), sourcePanel_));
    sourceLabel_ = new QLabel(sourcePanel_);
    sourceVat_ = new QLabel(sourcePanel_);
    source->addWidget(sourceLabel_);
    source->addWidget(sourceVat_);
    source->addStretch();
    top->addWidget(sourcePanel_);
    auto* add = new QHBoxLayout;
    wareCode_ = new QLineEdit(this);
    add_ = new QPushButton(QString::fromUtf8("Добавить"), this);
    delete_ = new QPushButton(QString::fromUtf8("Удалить"), this);
    fill_ = new QPushButton(QString::fromUtf8("Заполнить на основании приема товара"), this);
    add->addWidget(new QLabel(QString::fromUtf8("Код товара"), this));
    add->addWidget(wareCode_);
    add->addWidget(add_);
    add->addWidget(delete_);
    add->addWidget(fill_);
    fillRequest_ = new QPushButton(QString::fromUtf8("Заполнить на основании заявки другого объекта(загрузить)"), this);
    add->addWidget(fillRequest_);
    top->addLayout(add);
    skipZero_ = new QCheckBox(QString::fromUtf8("Не добавлять товары с нулевым остатком"), this);
    top->addWidget(skipZero_);
    lines_ = new QTableWidget(0, 6, this);
    lines_->setHorizontalHeaderLabels({QString::fromUtf8("Товар|Код"), QString::fromUtf8("Товар|Наименование"),
                                       QString::fromUtf8("Кол-во"), QString::fromUtf8("Учетная цена (себест.)"),
                                       QString::fromUtf8("Розничная цена"), QString::fromUtf8("Товар|В наличии")});
    // "Товар" one cell over the ware's code, name and stock.
    ::ui::InstallLevelHeader(*lines_);
    // Moves the section on the screen only. Nothing has been moved before, so the logical numbers
    // still equal the positions: the stock goes from place 5 to place 2, and quantity, cost and
    // retail price shift one place to the right, while item(row, kMvQty) still returns the
    // quantity.
    lines_->horizontalHeader()->moveSection(kMvStock, kMvQty);
    lines_->horizontalHeader()->setStretchLastSection(true);
    lines_->setColumnWidth(kMvName, 280);
    const int columns = ::ui::WidenColumnsToTitles(*lines_);
    top->addWidget(lines_, 1);
    auto* buttons = new QHBoxLayout;
    save_ = new QPushButton(QString::fromUtf8("Сохранить"), this);
    save_->setToolTip(QString::fromUtf8("Сохранить в файл"));
    create_ = new QPushButton(QString::fromUtf8("Создать"), this);
    cancel_ = new QPushButton(QString::fromUtf8("Отмена"), this);
    auto* cancel = cancel_;
    readDct_ = new QPushButton(QString::fromUtf8("Считать с ТСД"), this);
    print_ = new QPushButton(QString::fromUtf8("&Печать"), this);
    auto* printMenu = new QMenu(print_);
    printMenu->setObjectName("printMenu");
    QAction* internalPrint = printMenu->addAction(QString::fromUtf8("Документ \"Перемещение\" (внутренний)"));
    QAction* torgPrint = printMenu->addAction(QString::fromUtf8("Документ \"Накладная на перемещение\" (ТОРГ-13)"));
    vatPrint_ = printMenu->addAction(QString::fromUtf8("Документ \"Перемещение\" с выделенным НДС"));
    print_->setMenu(printMenu);
    connect(internalPrint, &QAction::triggered, this, [this] { PrintClick(TMovementPrint::Internal); });
    connect(torgPrint, &QAction::triggered, this, [this] { PrintClick(TMovementPrint::Torg13); });
    connect(vatPrint_, &QAction::triggered, this, [this] { PrintClick(TMovementPrint::WithVat); });
    // The grid is read at the moment of the click, so the labels follow the lines as they stand
    // then, and an empty grid prints nothing.
    labels_ = MakeLabelsButton(this, [this](int style, bool barcodes) {
        if (env_.printLabels && lines_->rowCount() > 0) env_.printLabels(style, barcodes, PrintLines());
    }, TLabelsWording::Transfer);
    labels_->setToolTip(QString::fromUtf8("Печать ценников"));
    buttons->addWidget(readDct_);
    buttons->addWidget(print_);
    buttons->addWidget(labels_);
    buttons->addWidget(save_);
    auto* operationsButton = new QPushButton(QString::fromUtf8("Операции"), this);
    operations_ = new QMenu(operationsButton);
    QAction* zeroStock = operations_->addAction(QString::fromUtf8("Удалить товары, имеющие нулевой остаток"));
    QAction* fillFromReceipt = operations_->addAction(QString::fromUtf8("Заполнить на основании приема товара"));
    QAction* fillFromRequest =
        operations_->addAction(QString::fromUtf8("Заполнить на основании заявки другого объекта(загрузить)"));
    operationsButton->setMenu(operations_);
    buttons->addWidget(operationsButton);
    connect(zeroStock, &QAction::triggered, this, [this] { DeleteZeroStockClick(); });
    // The menu item presses the button instead of repeating its work, so the question about the
    // lines already entered is asked on both ways. A disabled button ignores click(), which makes
    // its state hold for the menu as well.
    connect(fillFromReceipt, &QAction::triggered, this, [this] { fill_->click(); });
    connect(fillFromRequest, &QAction::triggered, this, [this] { fillRequest_->click(); });
    lines_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lines_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A stored transfer's grid has no popup.
        if (code_ < 0) operations_->popup(lines_->viewport()->mapToGlobal(at));
    });
    buttons->addStretch();
    buttons->addWidget(create_);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    // Every title whole, on the screen.
    ::ui::ResizeWithinScreenWhenShown(*this, QSize(columns + 60, 520));

    // receivers_ and the rows of the box are filled in step, and the window later turns a box
    // index into a code through receivers_[index]. Sorting the box or adding a row to it alone
    // would send goods to the wrong object. The own object is left out, as a transfer needs
    // another one.
    for (const auto& r : data::ParaStorage()
                             .OpenRecordSet("select Code, Name from TradeObjs where Code <> ? order by Code",
                                            {env_.ownObject})
                             .Rows) {
        receivers_.push_back(data::IntOf(r[0]));
        receiver_->addItem(MvQ(data::TextOf(r[1])));
    }
    // A single possible receiver is chosen at once. With two or more the box starts empty, so the
    // user has to choose, and MovementCheckError refuses the document until that is done.
    receiver_->setCurrentIndex(receivers_.size() == 1 ? 0 : -1);
    if (code_ >= 0) {
        TMoveParaDoc doc;
        doc.code = code_;
        doc.LoadFromDB();
        number_->setText(MvQ(doc.docNo));
        for (std::size_t i = 0; i < receivers_.size(); ++i)
            if (receivers_[i] == doc.destObjectCode) receiver_->setCurrentIndex(static_cast<int>(i));
        for (std::int32_t i = 0; i < doc.GetDetails().GetCount(); ++i) {
            const auto& l = doc.GetDetails().Get(i);
            // A stored line keeps the quantity and prices of the document, but its name is the
            // catalogue's present one, and the stock PutLine adds is today's, not that of the day
            // of the transfer.
            PutLine(l.wareCode,
                    data::TextOf(data::ParaStorage().SelectValue("select Name from Wares where Code = ?", {l.wareCode})),
                    l.quantity, l.selfPrice, l.retailPrice);
        }
        // A negative moment means that the document has no date. createdAt_ then stays empty and
        // the date box blank.
        if (doc.createdAt.Value() >= 0) createdAt_ = doc.createdAt;
        reversed_ = doc.reversed != 0;
        reversedAt_ = doc.reverseDate;
        sourceDocId_ = doc.sourceDocID;
        sourceAt_ = doc.sourceCreatedAt;
        if (!sourceDocId_.empty()) {
            // A receipt here, or else a request of the receiving object.
            const db::TDeskRows src = data::ParaStorage().OpenRecordSet(
                "select DocNo, DateTime, Flags from wareComings where DocID = ?", {sourceDocId_});
            // The source counts as a request when no receipt has this DocID, or when the one found
            // has Flags equal to 1. The result decides the wording here, and later whether the VAT
            // text and the VAT print are offered.
            sourceIsRequest_ = src.Rows.empty() || data::IntOf(src.Rows[0][2]) == 1;
            if (!src.Rows.empty())
                sourceText_ = std::string(sourceIsRequest_ ? "Заявка " : "Приём ") + "№: " + data::TextOf(src.Rows[0][0]) +
                              " от " + rtl::DateTimeToStr(data::MomentOf(src.Rows[0][1]));
            else
                sourceText_ = "Заявка от " + rtl::DateTimeToStr(sourceAt_);
        }
    } else {
        // The number is a proposal: the user may overwrite it unless the environment sets
        // numReadOnly, and it is tested for duplicates again when the document is created.
        number_->setText(MvQ(TMoveParaDoc().GenerateDocNo()));
    }
    SetupUi();
    connect(add_, &QPushButton::clicked, this, [this] {
        const std::string t = wareCode_->text().trimmed().toStdString();
        // No code typed: the pick window offers the wares in stock.
        if (t.empty() && env_.pickWare) {
            const std::int32_t ware = env_.pickWare();
            // The line is added without a quantity, so the cursor goes straight to the empty cell
            // to have it typed.
            if (ware >= 0 && AddWare(ware, std::nullopt)) {
                lines_->setCurrentCell(lines_->rowCount() - 1, kMvQty);
                lines_->setFocus();
            }
            return;
        }
        // Nine digits is the longest input that fits a 32-bit integer in every case: 999999999
        // does, while a ten-digit code such as 9999999999 would make std::stoi throw.
        if (!core::utils::AllDigits(t) || t.size() > 9) {
            env_.error("Введено некорректное знаечение кода товара");
            return;
        }
        AddWare(std::stoi(t), std::nullopt);
    });
    connect(fill_, &QPushButton::clicked, this, [this] {
        if (lines_->rowCount() > 0 &&
            env_.confirm("Очистить введенные позиции (если нет, то количество товаров будет просуммировано)?"))
            lines_->setRowCount(0);
        if (const auto choice = IncomeDocPicker().SelectIncomeDoc(2, 0, -1))
            FillFromReceipt(choice->code, choice->divisor, choice->wholeValues);
    });
    connect(fillRequest_, &QPushButton::clicked, this, [this] {
        if (lines_->rowCount() > 0 &&
            !env_.confirm("Перед загрузкой приема товара табличная часть будет очищена. Продолжить?"))
            return;
        FillFromRequests();
    });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteLineClick(); });
    // The table receives the key presses and its viewport the mouse events, so the same filter is
    // installed on both.
    lines_->installEventFilter(this);
    connect(create_, &QPushButton::clicked, this, [this] { CreateClick(); });
    connect(save_, &QPushButton::clicked, this, [this] { SaveFileAgain(); });
    connect(readDct_, &QPushButton::clicked, this, [this] { ReadTerminalClick(); });
    // The double click's own modifiers tell the motion window from the catalogue.
    lines_->viewport()->installEventFilter(this);
    connect(lines_->model(), &QAbstractItemModel::rowsInserted, this, [this] { PrintEnabling(); });
    connect(lines_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Leaves out other columns, stored documents and the program's own writes. Without the
        // fillingLines_ test, the text that LineQuantityEdited puts back into the cell would start
        // the same check again from within itself.
        if (item->column() != kMvQty || code_ >= 0 || fillingLines_) return;
        // The refusal's box took the focus: the correction is typed into
        // this cell, even when Tab left it.
        if (!LineQuantityEdited(item->row())) core::ui::ReturnToCell(*lines_, item->row(), kMvQty);
    });
    connect(lines_->model(), &QAbstractItemModel::rowsRemoved, this, [this] { PrintEnabling(); });
    connect(receiver_, &QComboBox::currentIndexChanged, this, [this] { PrintEnabling(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Without a barcode holder in the program the window works with no scanner, which is why
    // showEvent and hideEvent test the pointer.
    if (TBarCodeHolder* holder = ProgramBarCodeHolder())
        scanner_ = std::make_unique<TBarCodeScanner>(*holder, [this](const std::string& barcode) {
            // A scan may end in EAbort after its message has been shown. It is swallowed here so
            // that it ends this one scan and does not travel into the scanner's code.
            try {
                InputBarcode(barcode);
            } catch (const rtl::EAbort&) {
            }
        });
}

TMovementForm::~TMovementForm() = default;

// Returning true consumes the event. A double click on the quantity without Alt is passed on, so
// it can still open the cell for typing, while one on the name or with Alt goes to LineDoubleClick
// and never starts the grid's own reaction.
bool TMovementForm::eventFilter(QObject* watched, QEvent* event)
{
    // The grid's own keys: a quantity being typed has its editor's.
    if (watched == lines_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            DeleteLineClick();
            return true;
        }
    }
    if (watched == lines_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        auto* e = static_cast<QMouseEvent*>(event);
        const QModelIndex at = lines_->indexAt(e->position().toPoint());
        if (at.isValid() && (at.column() == kMvName || (e->modifiers() & Qt::AltModifier) != 0)) {
            LineDoubleClick(at.row(), at.column(), (e->modifiers() & Qt::AltModifier) != 0);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Alt takes precedence over the column: with it a double click anywhere in the line shows the
// ware's motion, and without it only the name column leads on, to the catalogue. Both ways work on
// a stored document too, where LineCatalogue then adds nothing.
bool TMovementForm::LineDoubleClick(int row, int column, bool alt)
{
    if (row < 0 || row >= lines_->rowCount() || !lines_->item(row, kMvCode)) return false;
    if (alt) return StockWindows().ShowWareMotion(lines_->item(row, kMvCode)->text().toInt());
    return column == kMvName && LineCatalogue(row);
}

// Checks a typed quantity against the present stock and returns whether it was accepted. The last
// accepted text is kept in the cell's UserRole, so a refused entry typed over 3 brings 3 back. On
// false the caller returns the cursor to the cell.
bool TMovementForm::LineQuantityEdited(int row)
{
    QTableWidgetItem* item = lines_->item(row, kMvQty);
    if (!item || !lines_->item(row, kMvCode)) return false;
    const std::int32_t ware = lines_->item(row, kMvCode)->text().toInt();
    bool ok = false;
    const QString text = item->text().trimmed();
    // A comma is taken as the decimal sign, so "2,5" is read as 2.5. Blank or unreadable text goes
    // to the check as no value at all, not as zero, so the two can be told apart.
    const double typed = QString(text).replace(',', '.').toDouble(&ok);
    const db::TDeskRows w = data::ParaStorage().OpenRecordSet(
        "select w." + data::WareQuantityField() +
            ", coalesce(cast(u.IsPiece as integer), 0) from Wares w left join UnitDict u on u.Code = w.Units "
            "where w.Code = ?",
        {ware});
    // A ware missing from the catalogue, or one with a null quantity, counts as having no stock.
    const double stock = w.Rows.empty() || w.Rows[0][0].IsNull() ? 0.0 : data::DoubleOf(w.Rows[0][0]);
    const bool piece = !w.Rows.empty() && data::IntOf(w.Rows[0][1]) != 0;
    const TTypedTransferQuantity c = CheckTypedTransferQuantity(
        ok && !text.isEmpty() ? std::optional<double>(typed) : std::nullopt, stock, piece,
        lines_->item(row, kMvName) ? lines_->item(row, kMvName)->text().toStdString() : std::string());
    // Both writes below change the item, and each would otherwise come back through itemChanged as
    // a new entry by the user.
    fillingLines_ = true;
    if (c.error)
        item->setText(item->data(Qt::UserRole).toString());
    else
        item->setText(QString::number(c.quantity, 'g', 12));
    // Whatever text the cell now shows becomes the one to return to. After a refusal this changes
    // nothing, after an accepted entry it replaces the former value.
    item->setData(Qt::UserRole, item->text());
    fillingLines_ = false;
    // The message comes last, when the cell is settled and the guard is down again, because the
    // box lets events run while it is open.
    if (c.error) env_.error(*c.error);
    return !c.error;
}

// Used by the button and the Delete key. Returns false without a change for a stored document or
// when no line is current.
bool TMovementForm::DeleteLineClick()
{
    const int row = lines_->currentRow();
    if (code_ >= 0 || row < 0 || row >= lines_->rowCount()) return false;
    lines_->removeRow(row);
    // The cursor goes to the line that moved up into the gap, or to the new last one: after
    // removing row 2 of rows 0 to 2, row 1 becomes current.
    if (lines_->rowCount() > 0) lines_->setCurrentCell(std::min(row, lines_->rowCount() - 1), kMvQty);
    return true;
}

// Removes the lines whose ware has a stock of exactly zero and returns how many went. The stock is
// read from the store again, not from the grid's column, which shows the value of the time the
// line was added. Wares with negative stock stay.
int TMovementForm::DeleteZeroStockClick()
{
    if (code_ >= 0) return 0;
    const std::string qty = data::WareQuantityField();
    int deleted = 0;
    // Goes from the last row up, so that a removal does not shift the rows still to be looked at.
    for (int i = lines_->rowCount() - 1; i >= 0; --i) {
        const db::TDeskRows r = data::ParaStorage().OpenRecordSet(
            "select " + qty + " from Wares where Code = ?", {lines_->item(i, kMvCode)->text().toInt()});
        // A ware missing from the catalogue has no quantity to be zero.
        if (r.Rows.empty() || r.Rows[0][0].IsNull() || data::DoubleOf(r.Rows[0][0]) != 0.0) continue;
        lines_->removeRow(i);
        ++deleted;
    }
    return deleted;
}

// The scanner is started when the window appears and stopped in hideEvent, so the two have to stay
// paired. The focus goes to the grid, where the Delete key is handled.
void TMovementForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (scanner_) scanner_->Start();
    core::Log("Movement", "***** Открыта форма перемещения *****");
    lines_->setFocus();
}

// Called from SetupUi and whenever rows come or go or the receiver changes, as each of these can
// alter the answer. It governs the button alone: PrintClick makes the full checks again, and also
// refuses a stored document without lines.
void TMovementForm::PrintEnabling()
{
    // A new transfer prints once it has lines and a receiver.
    print_->setEnabled(code_ >= 0 || (lines_->rowCount() > 0 && ReceiverNow() >= 0));
}

void TMovementForm::hideEvent(QHideEvent* event)
{
    if (scanner_) scanner_->Stop();
    QDialog::hideEvent(event);
}

// Finds the ware for a scanned code and adds a line with an empty quantity for the user to fill
// in. Returns false for a stored document, an abandoned choice, an unknown ware or one already in
// the grid. The lookup gives a code and a flag, and the flag sends the scan on to a choice among
// wares, whose answer replaces the code.
bool TMovementForm::InputBarcode(const std::string& scanned)
{
    if (code_ >= 0) return false;
    // A marking code reaches its GTIN; a code without one aborts with its
    // own message.
    const std::string barcode = core::GetBarCodeOrGTIN(scanned);
    std::pair<std::int32_t, bool> found{-1, false};
    if (env_.findWareByBarcode) {
        found = env_.findWareByBarcode(barcode);
    } else {
        std::int32_t unit = -1;
        double multiplier = 1;
        if (!data::ParaStorage().FindWareByBarCode(barcode, found.first, unit, multiplier, found.second))
            found.first = -1;
    }
    if (found.first >= 0 && found.second) {
        if (env_.pickMultiBarcodeWare) {
            found.first = env_.pickMultiBarcodeWare(barcode);
        } else {
            double multiplier = 1;
            if (!PickMultBarcodeWare(barcode, found.first, multiplier, kMovementKind, false)) found.first = -1;
        }
        if (found.first < 0) return false;
    }
    // When no ware was found the result is simply left empty, so an unknown barcode and a code
    // missing from Wares meet in the same branch below.
    const db::TDeskRows w = found.first < 0 ? db::TDeskRows{}
                                            : data::ParaStorage().OpenRecordSet(
                                                  "select Name, AvgSelfPrice, Price from Wares where Code = ?",
                                                  {found.first});
    if (w.Rows.empty()) {
        if (env_.ringBell) {
            env_.ringBell("Товар не найден");
        } else {
            QApplication::beep();
            env_.info("Товар не найден");
        }
        return false;
    }
    // A ware may stand in the grid once. Other methods, such as FillFromReceipt and LineCatalogue,
    // look a line up by its ware code and rely on that.
    for (int i = 0; i < lines_->rowCount(); ++i)
        if (lines_->item(i, kMvCode)->text().toInt() == found.first) {
            env_.error("Товар уже присутствует в документе");
            return false;
        }
    // Lines the program adds take the catalogue's prices without checks;
    // the checks before creating still apply.
    PutLine(found.first, data::TextOf(w.Rows[0][0]), std::nullopt,
            w.Rows[0][1].IsNull() ? 0.0 : data::DoubleOf(w.Rows[0][1]),
            w.Rows[0][2].IsNull() ? 0.0 : data::MoneyOf(w.Rows[0][2]).ToDouble());
    lines_->setCurrentCell(lines_->rowCount() - 1, kMvQty);
    lines_->setFocus();
    return true;
}

// Sets the controls from code_, reversed_, the source fields and the environment, and may be
// called again at any time. After CreateClick has stored the document, this call is what turns the
// entry window into a view: the fields lock, the lines stop being editable and the save button
// appears.
void TMovementForm::SetupUi()
{
    const bool edit = code_ < 0;
    setWindowTitle(edit        ? QString::fromUtf8("Перемещение товара")
                   : reversed_ ? MvQ("Перемещение товара (сторнировано " + rtl::DateTimeToStr(reversedAt_) + ")")
                               : QString::fromUtf8("Перемещение товара (просмотр документа)"));
    number_->setReadOnly(!edit || env_.numReadOnly);
    receiver_->setEnabled(edit);
    wareCode_->setEnabled(edit);
    add_->setEnabled(edit);
    delete_->setEnabled(edit);
    fill_->setVisible(edit && IncomeDocPicker().Available());
    fillRequest_->setEnabled(edit);
    const QList<QAction*> operations = operations_->actions();
    for (QAction* a : operations) a->setEnabled(edit);
    // The index depends on the order in which the constructor adds the menu's actions: 1 is
    // filling from a receipt, which is hidden together with its button when no receipt can be
    // picked.
    operations[1]->setVisible(edit && IncomeDocPicker().Available());
    create_->setEnabled(edit);
    // Writing the file needs the code of a stored document, so the button is absent until there is
    // one.
    save_->setVisible(!edit);
    readDct_->setVisible(edit && StockWindows().IsDctAvailable());
    vatPrint_->setVisible(VatPrintOffered());
    labels_->setVisible(static_cast<bool>(env_.printLabels));
    labels_->setEnabled(!edit);
    PrintEnabling();
    createdAtEdit_->setEnabled(!edit);
    createdAtEdit_->setText(createdAt_ ? MvQ(rtl::DateTimeToStr(*createdAt_)) : QString());
    sourcePanel_->setVisible(!sourceDocId_.empty());
    sourceLabel_->setText(MvQ(sourceText_));
    QString vat;
    // The VAT text comes from the receipt itself, so it is left out for a request. A rate of 20
    // with IncludeNDS set reads "20% (включен в цену)", and a null rate is shown as 0%.
    if (!sourceDocId_.empty() && !sourceIsRequest_) {
        const db::TDeskRows r = data::ParaStorage().OpenRecordSet(
            "select NDS, IncludeNDS from wareComings where DocID = ?", {sourceDocId_});
        if (!r.Rows.empty())
            vat = QString::number(r.Rows[0][0].IsNull() ? 0.0 : data::DoubleOf(r.Rows[0][0]), 'g', 6) + "%" +
                  QString::fromUtf8(!r.Rows[0][1].IsNull() && data::IntOf(r.Rows[0][1]) != 0 ? " (включен в цену)"
                                                                                              : " (сверху)");
    }
    sourceVat_->setText(vat);
    sourceVat_->setVisible(!vat.isEmpty());
    lines_->setEditTriggers(edit ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    // A stored document is only looked at.
    cancel_->setText(QString::fromUtf8(code_ >= 0 ? "Закрыть" : "Отмена"));
}

// Adds a ware with the checks meant for the user's own choice: it must be new to the grid, exist
// in the catalogue, have a cost above zero and a retail price or the right to a free one. Returns
// whether the line was added. An empty quantity leaves the cell blank for typing.
bool TMovementForm::AddWare(std::int32_t wareCode, std::optional<double> quantity)
{
    for (int i = 0; i < lines_->rowCount(); ++i)
        if (lines_->item(i, kMvCode)->text().toInt() == wareCode) {
            env_.error("Товар уже присутствует в документе");
            return false;
        }
    const db::TDeskRows w = data::ParaStorage().OpenRecordSet(
        "select Name, AvgSelfPrice, Price, EnableFreePrice from Wares where Code = ?", {wareCode});
    if (w.Rows.empty()) return false;
    const std::string name = data::TextOf(w.Rows[0][0]);
    const double self = data::DoubleOf(w.Rows[0][1]);
    const double retail = data::MoneyOf(w.Rows[0][2]).ToDouble();
    if (!(self > 0)) {
        env_.error(name + ": у товара отсутствует себестоимость");
        return false;
    }
    // A retail price of zero is accepted when EnableFreePrice is set, which matches the freePrice
    // exception in MovementCheckError.
    if (!(retail > 0) && data::IntOf(w.Rows[0][3]) == 0) {
        env_.error(name + ": товару не назначена цена");
        return false;
    }
    PutLine(wareCode, name, quantity, self, retail);
    return true;
}

// Appends a line without any check, so the caller answers for duplicates and prices. The quantity
// is the one cell left editable. The stock cell is a snapshot taken now and does not follow later
// changes.
void TMovementForm::PutLine(std::int32_t wareCode, const std::string& name, std::optional<double> quantity,
                            double self, double retail)
{
    const int row = lines_->rowCount();
    lines_->insertRow(row);
    auto* code = new QTableWidgetItem(QString::number(wareCode));
    code->setFlags(code->flags() & ~Qt::ItemIsEditable);
    auto* nameItem = new QTableWidgetItem(MvQ(name));
    nameItem->setFlags(nameItem->flags() & ~Qt::ItemIsEditable);
    lines_->setItem(row, kMvCode, code);
    lines_->setItem(row, kMvName, nameItem);
    // Placing the item can raise itemChanged, and a line that starts with an empty quantity would
    // then be checked as if the user had typed it.
    fillingLines_ = true;
    auto* qty = new QTableWidgetItem(quantity ? QString::number(*quantity, 'g', 12) : QString());
    // The quantity a refused edit returns to.
    qty->setData(Qt::UserRole, qty->text());
    lines_->setItem(row, kMvQty, qty);
    fillingLines_ = false;
    // The price cells are also the source CheckLinesNow reads when the document is created, so two
    // decimals is the precision that reaches it: a cost of 12.346 goes on as 12.35.
    auto* selfItem = new QTableWidgetItem(QString::number(self, 'f', 2));
    selfItem->setFlags(selfItem->flags() & ~Qt::ItemIsEditable);
    auto* retailItem = new QTableWidgetItem(QString::number(retail, 'f', 2));
    retailItem->setFlags(retailItem->flags() & ~Qt::ItemIsEditable);
    lines_->setItem(row, kMvSelf, selfItem);
    lines_->setItem(row, kMvRetail, retailItem);
    // The ware's quantity field as the line is added, as the catalogue has it.
    const db::TDeskRows stock = data::ParaStorage().OpenRecordSet(
        "select " + data::WareQuantityField() + " from Wares where Code = ?", {wareCode});
    // An unknown stock leaves the cell blank, so that it is not mistaken for a stock of zero.
    auto* stockItem = new QTableWidgetItem(
        stock.Rows.empty() || stock.Rows[0][0].IsNull()
            ? QString()
            : MvQ(rtl::FormatFloat("0.###", data::DoubleOf(stock.Rows[0][0]))));
    stockItem->setFlags(stockItem->flags() & ~Qt::ItemIsEditable);
    lines_->setItem(row, kMvStock, stockItem);
}

// Merges a receipt into the transfer. The grid is copied to plain lines, FillTransferFromReceipt
// works on them with the receipt and the present stock, and the result is written back by ware
// code. The receipt then becomes the source document. When the merge reports that nothing could be
// taken, the grid and the source stay as they were and the result is false.
bool TMovementForm::FillFromReceipt(std::int32_t receiptCode, int divisor, bool whole)
{
    std::vector<TTransferFillLine> lines;
    for (int i = 0; i < lines_->rowCount(); ++i)
        lines.push_back({lines_->item(i, kMvCode)->text().toInt(), lines_->item(i, kMvQty)->text().toDouble(), 0, false});
    std::vector<TReceiptLine> receipt;
    for (const auto& r : data::ParaStorage()
                             .OpenRecordSet("select warecode, incAmount, incprice from WARESINCOMINGS where "
                                            "WARECOMINGCODE = ? order by code",
                                            {receiptCode})
                             .Rows)
        receipt.push_back({data::IntOf(r[0]), data::DoubleOf(r[1]), data::DoubleOf(r[2])});
    const TCurrentQty current = [](std::int32_t ware) {
        return data::DoubleOf(data::ParaStorage().SelectValue(
            "select " + data::WareQuantityField() + " from Wares where Code = ?", {ware}));
    };
    if (!FillTransferFromReceipt(lines, receipt, divisor, whole, current)) {
        env_.info(kNothingInStockText);
        return false;
    }
    for (const auto& l : lines) {
        bool found = false;
        for (int i = 0; i < lines_->rowCount(); ++i)
            if (lines_->item(i, kMvCode)->text().toInt() == l.wareCode) {
                fillingLines_ = true;
                lines_->item(i, kMvQty)->setText(QString::number(l.quantity, 'g', 12));
                // The merged quantity also becomes the text that a refused edit returns to,
                // otherwise the cell would fall back to the amount from before the merge.
                lines_->item(i, kMvQty)->setData(Qt::UserRole, lines_->item(i, kMvQty)->text());
                fillingLines_ = false;
                found = true;
            }
        // A new ware still passes AddWare's checks, so one without a cost or price is reported and
        // left out while the remaining lines go on.
        if (!found) AddWare(l.wareCode, l.quantity);
    }
    const db::TDeskRows src = data::ParaStorage().OpenRecordSet(
        "select DocID, DocNo, DateTime from wareComings where Code = ?", {receiptCode});
    if (!src.Rows.empty()) {
        sourceDocId_ = data::TextOf(src.Rows[0][0]);
        sourceAt_ = data::MomentOf(src.Rows[0][2]);
        sourceIsRequest_ = false;
        sourceText_ = "Приём №: " + data::TextOf(src.Rows[0][1]) + " от " + rtl::DateTimeToStr(sourceAt_);
    }
    // Has to follow the source fields: the source panel, its VAT text and the VAT print item are
    // all worked out from them.
    SetupUi();
    return true;
}

namespace {

// A processed request that stays in the exchange folder is tried again at
// every search: the log keeps why it could not go.
void LogRequestNotDeleted(const std::string& path)
{
    core::Log("Movement", "Не удалось удалить файл заявки \"" + path + ". Код ошибки: " +
                              std::to_string(os::GetLastError()));
}

}  // namespace

// Loads one request file of either kind, told apart by the file name. Each branch has its own
// checks and then delivers the same things, namely the wanted wares, number, id and sender, from
// which the common part below fills the window. False means that this file was not loaded, and
// FillFromRequests then goes on to the next one.
bool TMovementForm::FillFromRequestFile(const std::string& path)
{
    const std::string base = os::ExtractFileName(path);
    std::vector<std::pair<std::int32_t, double>> wanted;
    std::string number, id;
    std::int32_t sender = -1;
    // Stays negative for a text request, whose branch sets no moment, and the source text below
    // then leaves the date out.
    rtl::TDateTime at(-1.0);
    if (base.rfind("Заявка ", 0) == 0) {
        const TTextRequestLoad l = LoadTextRequestFile(path, env_.ownObject, TransferOfSource);
        if (l.outcome == TTextRequestOutcome::AlreadyProcessed) {
            // The deletion is tried only after a yes, and the message follows only when it fails.
            // Whatever the answer, the file is not loaded a second time.
            if (env_.confirm("Заявка № " + l.processedNumber + " уже обработана. Удалить файл?") && !os::DeleteFile(path)) {
                // Comes before the message box, because the log line reads the system's last error
                // code, which later calls may overwrite.
                LogRequestNotDeleted(path);
                env_.info("Не могу удалить файл " + base);
            }
            return false;
        }
        if (l.outcome != TTextRequestOutcome::Loaded) {
            env_.info(l.message);
            return false;
        }
        // The wares against the catalogue: the main store loads no request
        // naming a ware it does not know, and a name that differs is asked.
        for (const data::TTextRequestLine& line : l.request.lines) {
            const db::TDeskRows w =
                data::ParaStorage().OpenRecordSet("select Name from Wares where Code = ?", {line.wareCode});
            const std::string code = std::to_string(line.wareCode);
            if (w.Rows.empty()) {
                // Outside the main store an unknown ware is let through. It later gets a line with
                // its code for a name and zero prices, and MovementCheckError refuses the document
                // while that ware is missing from the catalogue.
                if (!data::MainStore()) continue;
                lines_->setRowCount(0);
                env_.info("Товар " + line.wareName + " с кодом " + code + " не найден. Загрузка не произведена.");
                return false;
            }
            const std::string known = data::TextOf(w.Rows[0][0]);
            if (known != line.wareName &&
                !env_.confirm("Наименование товара с кодом " + code + " отличается (" + known + " <- " +
                              line.wareName + "). Продолжить загрузку?")) {
                lines_->setRowCount(0);
                return false;
            }
        }
        for (const auto& line : l.request.lines) wanted.emplace_back(line.wareCode, line.quantity);
        number = l.request.number;
        id = l.request.id;
        sender = l.request.senderCode;
    } else {
        // The loader reads the file and puts its questions through these callbacks: whether the
        // request was already processed, what the catalogue knows of a ware, and how the user
        // decides on a differing name or a missing ware.
        TRequestDocCallbacks cb;
        cb.processed = TransferOfSource;
        cb.mainStore = data::MainStore();
        cb.ware = [](std::int32_t code) -> std::optional<TCatalogueWare> {
            const db::TDeskRows w = data::ParaStorage().OpenRecordSet(
                "select Name, " + data::WareQuantityField() + " from Wares where Code = ?", {code});
            if (w.Rows.empty()) return std::nullopt;
            return TCatalogueWare{data::TextOf(w.Rows[0][0]), data::DoubleOf(w.Rows[0][1])};
        };
        cb.skipZeroStock = skipZero_->isChecked();
        cb.differingName = [this](const std::string& text) {
            if (env_.yesYesForAllNo) return env_.yesYesForAllNo(text);
            QMessageBox box(QMessageBox::Question, QString::fromUtf8("Выберите"), MvQ(text), QMessageBox::NoButton, this);
            QPushButton* yes = box.addButton(QString::fromUtf8("Да"), QMessageBox::YesRole);
            QPushButton* all = box.addButton(QString::fromUtf8("Да для всех"), QMessageBox::YesRole);
            box.addButton(QString::fromUtf8("Нет"), QMessageBox::NoRole);
            box.exec();
            // Two buttons share the yes role, so the answer is told by the button itself. Closing
            // the box without pressing either of them counts as a no.
            return box.clickedButton() == yes   ? TNameAnswer::Yes
                   : box.clickedButton() == all ? TNameAnswer::YesForAll
                                                : TNameAnswer::No;
        };
        cb.missingWare = [this](const std::string& text) { return env_.confirm(text); };
        const TRequestDocLoad l = LoadRequestDocForTransfer(path, env_.ownObject, cb);
        if (l.outcome == TRequestDocOutcome::AlreadyProcessed) {
            if (env_.confirm("Заявка № " + l.processedNumber + " уже обработана. Удалить файл?") && !os::DeleteFile(path)) {
                LogRequestNotDeleted(path);
                env_.error("Не могу удалить файл " + path);
            }
            return false;
        }
        if (l.outcome == TRequestDocOutcome::Foreign) {
            env_.error("Заявка в файле " + path + " адресована другому объекту");
            return false;
        }
        // A stopped load is still taken, with the lines it returned. The remaining outcomes end
        // here without a message from this window.
        if (l.outcome != TRequestDocOutcome::Loaded && l.outcome != TRequestDocOutcome::Stopped) return false;
        for (const auto& line : l.lines) wanted.emplace_back(line.wareCode, line.quantity);
        number = l.request.number;
        id = l.request.id;
        sender = l.request.senderCode;
        at = l.request.createdAt;
    }
    // The old lines go only once a request document has passed its checks, so a refused one leaves
    // the grid as it was.
    lines_->setRowCount(0);
    // Lines the program adds: the catalogue's prices without the pick's
    // checks (the checks before creating still apply).
    for (const auto& w : wanted) {
        bool twice = false;
        // A request may name a ware twice. The first line stands and the repeat is reported and
        // skipped: 2 and then 3 pieces of the same ware leave a line of 2.
        for (int i = 0; i < lines_->rowCount(); ++i) twice = twice || lines_->item(i, kMvCode)->text().toInt() == w.first;
        if (twice) {
            env_.error("Товар уже присутствует в документе");
            continue;
        }
        const db::TDeskRows c = data::ParaStorage().OpenRecordSet(
            "select Name, AvgSelfPrice, Price from Wares where Code = ?", {w.first});
        if (c.Rows.empty()) {
            // The line is kept though the catalogue does not know the ware, so that the user sees
            // what was asked for.
            PutLine(w.first, std::to_string(w.first), w.second, 0, 0);
            continue;
        }
        const auto& r = c.Rows[0];
        PutLine(w.first, data::TextOf(r[0]), w.second, r[1].IsNull() ? 0.0 : data::DoubleOf(r[1]),
                r[2].IsNull() ? 0.0 : data::MoneyOf(r[2]).ToDouble());
    }
    // The request's number is added to the transfer's own: "15" filled from request 8 becomes "15
    // (Заяв.8)".
    number_->setText(number_->text() + MvQ(" (Заяв." + number + ")"));
    sourceDocId_ = id;
    sourceAt_ = at;
    sourceIsRequest_ = true;
    sourceText_ = "Заявка №: " + number + (at.Value() >= 0 ? " от " + rtl::DateTimeToStr(at) : std::string());
    SetupUi();
    // The goods go back to the object that asked for them. If the sender is not among the
    // receivers, the choice in the box stays as it was.
    for (std::size_t i = 0; i < receivers_.size(); ++i)
        if (receivers_[i] == sender) receiver_->setCurrentIndex(static_cast<int>(i));
    return true;
}

// Gathers the request files addressed to this object from the exchange folders and tries them in
// turn until one loads. Returns true for that one, and reports an error when there are no folders
// or when no file could be loaded.
bool TMovementForm::FillFromRequests()
{
    const std::vector<std::string> folders = env_.requestFolders ? env_.requestFolders() : std::vector<std::string>{};
    if (folders.empty()) {
        env_.error(kNoExchangePath);
        return false;
    }
    const std::string own = std::to_string(env_.ownObject);
    // Every candidate in the order they are tried: the files after the one
    // loaded are requests still waiting, and the user is told so.
    std::vector<std::string> candidates;
    for (const std::string& folder : folders)
        for (const char* mask : {"Заявка *.", "*."})
            for (const os::FileInfo& f : os::ListFolder(folder, std::string(mask) + own)) {
                if (f.isDir) continue;
                // The wider mask finds the text requests again. They are passed over here, so a
                // file is not tried and its questions are not asked twice.
                if (std::string(mask) == "*." && f.name.rfind("Заявка ", 0) == 0) continue;
                candidates.push_back(os::JoinPath(folder, f.name));
            }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!FillFromRequestFile(candidates[i])) continue;
        env_.info("Заявка успешно загружена.");
        // Speaks of the files not yet tried. Whether they would load is not known at this point.
        if (i + 1 < candidates.size()) env_.info("Найдены ещё заявки, которые могут быть загружены.");
        return true;
    }
    env_.error("Заявки не найдены");
    return false;
}

// Checks the shift, the closed period and then the document, and stops at the first refusal with
// nothing stored. On success the window keeps its lines but takes on the code of the stored
// transfer, so a second press cannot create another: SetupUi disables the button.
bool TMovementForm::CreateClick()
{
    // The window may have been opened while the shift was open. A new
    // transfer is created at this moment.
    if (!ShiftInProgressForSave(env_.saveChecks, env_.error)) return false;
    if (!MomentAllowedForSave(env_.saveChecks, env_.now(), kCreateInClosedPeriodText, env_.error)) return false;
    const int r = receiver_->currentIndex();
    const std::int32_t receiver = r >= 0 && r < static_cast<int>(receivers_.size()) ? receivers_[static_cast<std::size_t>(r)] : -1;
    const std::string number = rtl::text::Trim(number_->text().toStdString());
    // Rows with other FLAGS do not count, so a number found only on such rows may be used again.
    // PrintClick applies the same test.
    const bool exists = data::IntOf(data::ParaStorage().SelectValue(
                            "select count(*) from wareMovings where docNo = ? and FLAGS = 0", {number})) > 0;
    TTransferInput in;
    in.number = number;
    in.receiver = receiver;
    in.now = env_.now();
    in.sourceDocId = sourceDocId_;
    in.sourceAt = sourceAt_;
    // This call also fills in.lines, so it has to come before CreateTransfer, although its result
    // is used for the checks alone.
    const std::vector<TMovementCheckLine> checks = CheckLinesNow(in);
    if (const auto e = MovementCheckError(number, exists, receiver, checks)) {
        env_.error(*e);
        return false;
    }
    try {
        const TExchangeSettings s = env_.folders ? env_.folders(receiver) : TExchangeSettings{};
        const TTransferCreated t = CreateTransfer(in, s, env_.ownObject, [this](const std::string& f) {
            return env_.confirm("Сохранить накладную в " + f + "?");
        });
        // From here on the window counts as showing a stored document. The creation moment is read
        // back from the store, so that the date box shows what was written and not the time the
        // checks began.
        code_ = t.code;
        createdAt_ = data::MomentOf(
            data::ParaStorage().SelectValue("select DateTime from wareMovings where Code = ?", {code_}));
        lastTexts_ = t.firstText + "\n" + t.secondText;
        Notify(t.firstText, t.secondText, "-----" + t.firstText + " " + t.secondText);
    } catch (const std::exception& e) {
        env_.error(e.what());
        return false;
    }
    SetupUi();
    return true;
}

// Reads the grid once into two lists with equal quantities: the returned one carries the
// catalogue's present stock, price and unit for the checks, while in.lines takes cost and retail
// price from the grid for the document. It appends to in.lines, so the caller passes an empty one.
std::vector<TMovementCheckLine> TMovementForm::CheckLinesNow(TTransferInput& in) const
{
    std::vector<TMovementCheckLine> checks;
    for (int i = 0; i < lines_->rowCount(); ++i) {
        TMovementCheckLine c;
        c.wareCode = lines_->item(i, kMvCode)->text().toInt();
        c.name = lines_->item(i, kMvName)->text().toStdString();
        bool ok = false;
        c.quantity = lines_->item(i, kMvQty)->text().replace(',', '.').toDouble(&ok);
        // Blank or unreadable text becomes zero, which MovementCheckError then refuses as a wrong
        // quantity.
        if (!ok) c.quantity = 0;
        const db::TDeskRows w = data::ParaStorage().OpenRecordSet(
            "select w." + data::WareQuantityField() +
                ", w.Price, w.EnableFreePrice, u.Name from Wares w left join UnitDict u on u.Code = w.Units "
                "where w.Code = ?",
            {c.wareCode});
        c.inCatalogue = !w.Rows.empty();
        c.stock = c.inCatalogue ? data::DoubleOf(w.Rows[0][0]) : 0;
        if (c.inCatalogue) {
            c.price = w.Rows[0][1].IsNull() ? 0.0 : data::MoneyOf(w.Rows[0][1]).ToDouble();
            c.freePrice = !w.Rows[0][2].IsNull() && data::IntOf(w.Rows[0][2]) != 0;
            c.unit = rtl::text::Trim(data::TextOf(w.Rows[0][3]));
        }
        // A quantity equal to the stock within 0.0001 moves exactly the stock.
        if (std::fabs(c.quantity - c.stock) < 0.0001) c.quantity = c.stock;
        checks.push_back(c);
        in.lines.push_back({c.wareCode, c.quantity, lines_->item(i, kMvSelf)->text().toDouble(),
                            lines_->item(i, kMvRetail)->text().toDouble()});
    }
    return checks;
}

// Gives the code of the chosen receiver, or -1 when the box has no choice, which
// MovementCheckError and PrintEnabling take as a missing receiver.
std::int32_t TMovementForm::ReceiverNow() const
{
    const int r = receiver_->currentIndex();
    return r >= 0 && r < static_cast<int>(receivers_.size()) ? receivers_[static_cast<std::size_t>(r)] : -1;
}

// Opens the catalogue at the line's ware and adds the ware picked there as a new line; the line
// clicked on is not replaced. A stored document gets the catalogue for looking only. If the picked
// ware is already in the grid, the cursor moves to its line and the result is false.
bool TMovementForm::LineCatalogue(int row)
{
    IWareCatalog* catalog = WareCatalog();
    if (!catalog || row < 0 || row >= lines_->rowCount()) return false;
    const std::int32_t ware = catalog->PickFromWareCatalog(lines_->item(row, kMvCode)->text().toInt());
    if (ware < 0 || code_ >= 0) return false;
    for (int i = 0; i < lines_->rowCount(); ++i)
        if (lines_->item(i, kMvCode)->text().toInt() == ware) {
            lines_->setCurrentCell(i, kMvQty);
            return false;
        }
    return AddWare(ware, std::nullopt);
}

// Replaces the grid with lines prepared elsewhere. Their quantities and prices are taken as given
// and only the name comes from the catalogue, so the checks wait until the document is created or
// printed.
void TMovementForm::LoadOnward(const std::vector<TOnwardLine>& lines)
{
    lines_->setRowCount(0);
    for (const TOnwardLine& l : lines)
        PutLine(l.wareCode,
                data::TextOf(data::ParaStorage().SelectValue("select Name from Wares where Code = ?", {l.wareCode})),
                l.quantity, l.selfPrice, l.retailPrice);
}

// Brings the terminal's counted wares into the grid. The terminal's data is cleared as the very
// last step, after the lines are in place, so a cancelled or failed reading returns early and
// leaves it there for another attempt.
bool TMovementForm::ReadTerminalClick()
{
    if (code_ >= 0) return false;
    std::map<std::int32_t, double> read;
    std::vector<std::string> unknown;
    try {
        // A cancelled reading ends quietly, by false or by EAbort, while other exceptions are
        // shown to the user.
        if (!StockWindows().ReadDctData(read, unknown)) return false;
    } catch (const rtl::EAbort&) {
        return false;
    } catch (const std::exception& e) {
        env_.error(e.what());
        return false;
    }
    std::vector<TTransferFillLine> lines;
    // Copied in row order, because the loop that writes back takes lines[i] for row i.
    // TakeTerminalIntoTransfer may therefore append lines but must not reorder or remove any.
    for (int i = 0; i < lines_->rowCount(); ++i)
        lines.push_back({lines_->item(i, kMvCode)->text().toInt(),
                         lines_->item(i, kMvQty)->text().replace(',', '.').toDouble(), 0, false});
    // The callback accepts a ware that exists with both a cost and a retail price above zero. The
    // branch for added lines relies on it, as it reads the ware's first row without testing for
    // one.
    const bool notLoaded = TakeTerminalIntoTransfer(lines, read, [](std::int32_t ware) {
        const db::TDeskRows w = data::ParaStorage().OpenRecordSet(
            "select AvgSelfPrice, Price from Wares where Code = ?", {ware});
        return !w.Rows.empty() && !w.Rows[0][0].IsNull() && data::DoubleOf(w.Rows[0][0]) > 0 &&
               !w.Rows[0][1].IsNull() && data::MoneyOf(w.Rows[0][1]).ToDouble() > 0;
    });
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].added) {
            const db::TDeskRows w = data::ParaStorage().OpenRecordSet(
                "select Name, AvgSelfPrice, Price from Wares where Code = ?", {lines[i].wareCode});
            PutLine(lines[i].wareCode, data::TextOf(w.Rows[0][0]), lines[i].quantity, data::DoubleOf(w.Rows[0][1]),
                    data::MoneyOf(w.Rows[0][2]).ToDouble());
        } else {
            lines_->item(static_cast<int>(i), kMvQty)->setText(QString::number(lines[i].quantity, 'g', 12));
        }
    }
    if (!unknown.empty()) env_.warning(UnknownBarcodesWarning(unknown.size()));
    if (notLoaded) env_.warning(kTerminalUnpricedWarning);
    // The terminals' module asks before it clears.
    StockWindows().ClearDctData();
    return true;
}

// The VAT rate is kept on a receipt, so a transfer without a source, or one based on a request,
// has none to print.
bool TMovementForm::VatPrintOffered() const { return !sourceDocId_.empty() && !sourceIsRequest_; }

// A new transfer has to pass the document checks of creation before it prints, though not those on
// the shift and the closed period. A stored one needs at least one line. The result is what the
// print window reports.
bool TMovementForm::PrintClick(TMovementPrint form)
{
    if (code_ < 0) {
        const std::string number = rtl::text::Trim(number_->text().toStdString());
        const bool exists = data::IntOf(data::ParaStorage().SelectValue(
                                "select count(*) from wareMovings where docNo = ? and FLAGS = 0", {number})) > 0;
        // Filled by CheckLinesNow as a by-product and dropped here, since printing stores nothing.
        TTransferInput in;
        if (const auto e = MovementCheckError(number, exists, ReceiverNow(), CheckLinesNow(in))) {
            env_.error(*e);
            return false;
        }
    } else if (lines_->rowCount() == 0) {
        env_.error("Выберите товар");
        return false;
    }
    core::Log("Movement", "----- Печать документа");
    TMovedPrint p;
    p.docNo = rtl::text::Trim(number_->text().toStdString());
    p.createdAt = createdAt_;
    p.senderCode = env_.ownObject;
    p.receiverCode = ReceiverNow();
    p.sourceText = sourceText_;
    p.printNDS = form == TMovementPrint::WithVat;
    p.torgSelfPrice = env_.torgSelfPrice;
    p.lines = PrintLines();
    RegisterInterObjectReportLayouts();
    const bool torg = form == TMovementPrint::Torg13;
    // p is captured by reference, so the report has to be prepared before this call returns.
    return ShowEditorPrint(torg ? kMovementTorg13Template : kMovementReportTemplate,
                           torg ? kMovementTorg13Layout : kMovementReportLayout,
                           [&p](const report::TReportTemplate& t) { return PrepareMovedReport(t, p); }, env_.print,
                           env_.error);
}

// Takes the lines as the grid shows them, for the documents and the labels alike. A quantity that
// cannot be read comes out as zero.
std::vector<TMovedPrintLine> TMovementForm::PrintLines() const
{
    std::vector<TMovedPrintLine> out;
    for (int i = 0; i < lines_->rowCount(); ++i)
        out.push_back({lines_->item(i, kMvCode)->text().toInt(), lines_->item(i, kMvName)->text().toStdString(),
                       lines_->item(i, kMvQty)->text().replace(',', '.').toDouble(),
                       lines_->item(i, kMvSelf)->text().toDouble(), lines_->item(i, kMvRetail)->text().toDouble(), 0});
    return out;
}

// Writes the exchange file of a stored transfer once more, leaving the document itself untouched.
// The receiver decides which folder settings are used. Success and failure both end in Notify and
// leave their two texts in lastTexts_, so a failure is shown in the same notice and not as an
// error box.
bool TMovementForm::SaveFileAgain()
{
    if (code_ < 0) return false;
    const int r = receiver_->currentIndex();
    const std::int32_t receiver = r >= 0 && r < static_cast<int>(receivers_.size()) ? receivers_[static_cast<std::size_t>(r)] : -1;
    try {
        const TExchangeSettings s = env_.folders ? env_.folders(receiver) : TExchangeSettings{};
        const std::string name = WriteTransferFile(code_, s, env_.ownObject, [this](const std::string& f) {
            return env_.confirm("Сохранить накладную в " + f + "?");
        });
        lastTexts_ = "Документ сохранен.\nНакладная сохранена в файл " + name;
        Notify("Документ сохранен.", "Накладная сохранена в файл " + name, "---- Документ сохранен в файл" + name);
        return true;
    } catch (const std::exception& e) {
        // An exception may carry an empty text, and the notice would then give no reason at all.
        const std::string why = *e.what() ? e.what() : "Нет дополнительной информации";
        lastTexts_ = "Документ не удалось сохранить в файл.\n" + why;
        Notify("Документ не удалось сохранить в файл.", why, "-----Документ не удалось сохранить в файл. " + why);
        return false;
    }
}

// Logs first, so the record exists even while the notice waits for the user. A notice callback in
// the environment replaces the window. That window is given the print menu, found by the object
// name set in the constructor, so renaming the menu there would lose it.
void TMovementForm::Notify(const std::string& first, const std::string& second, const std::string& logLine)
{
    core::Log(logLine);
    if (env_.notice)
        env_.notice(first, second);
    else
        ShowDocCreatedNotice(this, "Документ перемещения", findChild<QMenu*>(QStringLiteral("printMenu")), first, second);
}

// Shows the window modally. The answer comes from the document's code and not from how the window
// was closed: after a creation the user leaves by "Закрыть", which is a reject, yet the result is
// true. For a document that was already stored it is true as well.
bool ShowMovement(std::int32_t code, const TMovementWindowEnv& env)
{
    TMovementForm form(code, env);
    form.exec();
    return form.Code() >= 0;
}

}  // namespace warehouse::editors
