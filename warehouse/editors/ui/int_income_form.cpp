#include "warehouse/editors/ui/int_income_form.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/os/folders.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/ui/form_placement.h"
#include "platform/ui/level_header.h"
#include "platform/ui/table_fit.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/editors/inter_object_print.h"
#include "warehouse/editors/ui/editors_entries.h"
#include "warehouse/editors/ui/labels_menu.h"
#include "warehouse/editors/ui/movement_form.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/ware_catalog_seam.h"

namespace warehouse::editors {

namespace {

QString IiQ(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TInternalIncomeForm::TInternalIncomeForm(std::int32_t code, TIntIncomeWindowEnv env, QWidget* parent)
    : QDialog(parent), env_(std::move(env)), code_(code)
{
    // A name of its own among the documents' dialogs, plain QDialogs all:
    // the window walk tells this one from the others by it.
    setObjectName(QStringLiteral("TInternalIncomeForm"));
    if (!env_.confirm)
        env_.confirm = [this](const std::string& t) {
            return QMessageBox::question(this, QString::fromUtf8("Подтвердите"), IiQ(t)) == QMessageBox::Yes;
        };
    if (!env_.info)
        env_.info = [this](const std::string& t) { QMessageBox::information(this, QString::fromUtf8("Информация"), IiQ(t)); };
    if (!env_.error)
        env_.error = [this](const std::string& t) { QMessageBox::critical(this, QString::fromUtf8("Ошибка"), IiQ(t)); };
    auto* top = new QVBoxLayout(this);
    header_ = new QLabel(this);
    top->addWidget(header_);
    auto* hat = new QFormLayout;
    numberEdit_ = new QLineEdit(this);
    senderEdit_ = new QLineEdit(this);
    sentAtEdit_ = new QLineEdit(this);
    senderEdit_->setReadOnly(true);
    sentAtEdit_->setReadOnly(true);
    hat->addRow(QString::fromUtf8("Номер"), numberEdit_);
    hat->addRow(QString::fromUtf8("Отправитель"), senderEdit_);
    hat->addRow(QString::fromUtf8("Отправлено"), sentAtEdit_);
    top->addLayout(hat);
    connect(numberEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The receipt takes the number as edited.
        number_ = text.toStdString();
        loaded_.doc.number = number_;
    });
    auto* received = new QHBoxLayout;
    received->addWidget(new QLabel(QString::fromUtf8("Дата приёма:"), this));
    current_ = new QLabel(QString::fromUtf8("текущая"), this);
    receivedAt_ = new QDateTimeEdit(this);
    receivedAt_->setDisplayFormat("dd.MM.yyyy HH:mm:ss");
    receivedAt_->setCalendarPopup(true);
    receivedAt_->hide();
    change_ = new QPushButton(QString::fromUtf8("Изменить"), this);
    received->addWidget(current_);
    received->addWidget(receivedAt_);
    received->addWidget(change_);
    received->addStretch();
    top->addLayout(received);
    lines_ = new QTableWidget(0, 7, this);
    lines_->setHorizontalHeaderLabels({QString::fromUtf8("Товар|Код"), QString::fromUtf8("Товар|Наименование"),
                                       QString::fromUtf8("Кол-во"), QString::fromUtf8("Учетная цена (себест.)"),
                                       QString::fromUtf8("Новая розн. цена"), QString::fromUtf8("Товар|В наличии"),
                                       QString::fromUtf8("Текущая розн. цена")});
    // "Товар" one cell over the ware's code, name and stock.
    ::ui::InstallLevelHeader(*lines_);
    // The catalogue's stock and price came after the others: shown where
    // they are read, the stock before the quantity, the price before the new one.
    lines_->horizontalHeader()->moveSection(5, 2);
    lines_->horizontalHeader()->moveSection(6, 5);
    lines_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lines_->horizontalHeader()->setStretchLastSection(true);
    lines_->setColumnWidth(1, 280);
    const int columns = ::ui::WidenColumnsToTitles(*lines_);
    connect(lines_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() != 4 || item->row() >= static_cast<int>(loaded_.lines.size())) return;
        auto& line = loaded_.lines[static_cast<std::size_t>(item->row())];
        bool ok = false;
        const double price = item->text().trimmed().replace(',', '.').toDouble(&ok);
        const QSignalBlocker quiet(lines_);
        if (!ok) {
            // Not a number: the price it had.
            item->setText(QString::number(line.retailPrice, 'f', 2));
            return;
        }
        line.retailPrice = price;
        item->setText(QString::number(price, 'f', 2));
    });
    top->addWidget(lines_, 1);
    auto* buttons = new QHBoxLayout;
    load_ = new QPushButton(QString::fromUtf8("&Загрузить"), this);
    create_ = new QPushButton(QString::fromUtf8("Создать"), this);
    cancel_ = new QPushButton(QString::fromUtf8("Отмена"), this);
    auto* cancel = cancel_;
    print_ = new QPushButton(QString::fromUtf8("&Печать"), this);
    more_ = new QPushButton(QString::fromUtf8("..."), this);
    auto* moreMenu = new QMenu(more_);
    onward_ = moreMenu->addAction(QString::fromUtf8("Создать перемещение на основании приёма"));
    more_->setMenu(moreMenu);
    labels_ = MakeLabelsButton(this, [this](int style, bool barcodes) {
        if (env_.printLabels && !loaded_.lines.empty()) env_.printLabels(style, barcodes, PrintLines());
    }, TLabelsWording::OtherObjectReceipt);
    labels_->setToolTip(QString::fromUtf8("Печать ценников"));
    buttons->addWidget(print_);
    buttons->addWidget(labels_);
    buttons->addWidget(more_);
    buttons->addWidget(load_);
    buttons->addStretch();
    buttons->addWidget(create_);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    // Every title whole, on the screen.
    ::ui::ResizeWithinScreenWhenShown(*this, QSize(columns + 60, 520));
    if (code_ >= 0) {
        TIntIncomeParaDoc doc;
        doc.code = code_;
        doc.LoadFromDB();
        header_->setText(IiQ("№ " + doc.docNo + " от " + rtl::DateTimeToStr(doc.createdAt)));
        number_ = doc.docNo;
        sender_ = doc.sourceObjectCode;
        if (doc.sourceCreatedAt.Value() >= 0) sentAt_ = doc.sourceCreatedAt;
        createdAt_ = doc.createdAt;
        reversed_ = doc.reversed != 0;
        reversedAt_ = doc.reverseDate;
        for (std::int32_t i = 0; i < doc.GetDetails().GetCount(); ++i) {
            const auto& l = doc.GetDetails().Get(i);
            oldPrices_.push_back(l.oldRetPrice);
            loaded_.lines.push_back({l.wareCode,
                                     data::TextOf(data::ParaStorage().SelectValue(
                                         "select Name from Wares where Code = ?", {l.wareCode})),
                                     l.quantity, l.selfPrice, l.retailPrice});
        }
        ShowLines();
    }
    SetupUi();
    connect(load_, &QPushButton::clicked, this, [this] { LoadClick(); });
    connect(create_, &QPushButton::clicked, this, [this] {
        if (env_.confirm("Завершить создание документа")) CreateClick(ReceivedAt());
    });
    connect(change_, &QPushButton::clicked, this, [this] { ChangeReceivedAtClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(print_, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(onward_, &QAction::triggered, this, [this] { TransferOnwardClick(); });
    // The double click's own modifiers tell the motion window from the catalogue.
    lines_->viewport()->installEventFilter(this);
}

bool TInternalIncomeForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lines_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        auto* e = static_cast<QMouseEvent*>(event);
        const QModelIndex at = lines_->indexAt(e->position().toPoint());
        if (at.isValid()) {
            LineDoubleClick(at.row(), at.column(), (e->modifiers() & Qt::AltModifier) != 0);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TInternalIncomeForm::LineDoubleClick(int row, int column, bool alt)
{
    if (row < 0 || row >= lines_->rowCount() || !lines_->item(row, 0)) return false;
    const std::int32_t ware = lines_->item(row, 0)->text().toInt();
    if (alt) return StockWindows().ShowWareMotion(ware);
    IWareCatalog* catalog = WareCatalog();
    if (column != 1 || !catalog) return false;
    const std::int32_t chosen = catalog->PickFromWareCatalog(ware);
    // The receipt's lines come from its transfer: the catalogue only
    // shows where a ware is.
    for (int i = 0; chosen >= 0 && i < lines_->rowCount(); ++i)
        if (lines_->item(i, 0) && lines_->item(i, 0)->text().toInt() == chosen) lines_->setCurrentCell(i, 2);
    return true;
}

namespace {

QDateTime IiDateTime(rtl::TDateTime t)
{
    const auto d = rtl::DecodeDate(t);
    const auto h = rtl::DecodeTime(t);
    return QDateTime(QDate(d.year, d.month, d.day), QTime(h.hour, h.minute, h.second));
}

}  // namespace

bool TInternalIncomeForm::ChangeReceivedAtClick()
{
    if (!create_->isEnabled() || !sentAt_) return false;
    receivedAt_->setDateTime(IiDateTime(*sentAt_));
    receivedAt_->show();
    current_->hide();
    change_->hide();
    receivedAt_->setFocus();
    return true;
}

std::optional<rtl::TDateTime> TInternalIncomeForm::ReceivedAt() const
{
    if (code_ >= 0 || receivedAt_->isHidden()) return std::nullopt;
    const QDateTime t = receivedAt_->dateTime();
    return rtl::EncodeDateTime(t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                               t.time().second(), 0);
}

void TInternalIncomeForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    lines_->setFocus();
}

void TInternalIncomeForm::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier) != 0) {
        // Ctrl+Enter finishes: creates when it can, else closes.
        if (!create_->isEnabled())
            reject();
        else if (env_.confirm("Завершить создание документа"))
            CreateClick(ReceivedAt());
        return;
    }
    QDialog::keyPressEvent(event);
}

void TInternalIncomeForm::SetupUi()
{
    numberEdit_->setText(IiQ(number_));
    numberEdit_->setReadOnly(code_ >= 0 || env_.numReadOnly);
    senderEdit_->setText(sender_ < 0 ? QString()
                                     : IiQ(data::TextOf(data::ParaStorage().SelectValue(
                                           "select Name from TradeObjs where Code = ?", {sender_}))));
    sentAtEdit_->setText(sentAt_ ? IiQ(rtl::DateTimeToStr(*sentAt_)) : QString());
    setWindowTitle(QString::fromUtf8("Внутренний приём товара"));
    load_->setEnabled(code_ < 0);
    const bool fromFile = loaded_.outcome == TIntIncomeLoadOutcome::Loaded;
    create_->setEnabled(code_ < 0 && fromFile);
    print_->setEnabled(code_ >= 0 || fromFile);
    more_->setEnabled(code_ >= 0);
    labels_->setVisible(static_cast<bool>(env_.printLabels));
    labels_->setEnabled(code_ >= 0);
    onward_->setEnabled(code_ >= 0 && !reversed_);
    if (reversed_) {
        setWindowTitle(IiQ("Внутренний прием (сторнировано " + rtl::DateTimeToStr(reversedAt_) + ")"));
        create_->hide();
        load_->hide();
    }
    // A stored receipt shows its date; a new one is "текущая" until changed.
    if (code_ >= 0) {
        if (createdAt_) receivedAt_->setDateTime(IiDateTime(*createdAt_));
        receivedAt_->show();
        receivedAt_->setReadOnly(true);
        current_->hide();
    } else if (!fromFile) {
        receivedAt_->hide();
        current_->show();
    }
    change_->setVisible(code_ < 0 && fromFile && receivedAt_->isHidden());
    // A stored document is only looked at.
    cancel_->setText(QString::fromUtf8(code_ >= 0 ? "Закрыть" : "Отмена"));
}

bool TInternalIncomeForm::PrintClick()
{
    if (code_ < 0 && loaded_.outcome != TIntIncomeLoadOutcome::Loaded) return false;
    TMovedPrint p;
    p.docNo = number_;
    p.createdAt = code_ >= 0 ? createdAt_ : std::nullopt;
    p.senderCode = sender_;
    p.receiverCode = env_.ownObject;
    p.sentAt = sentAt_;
    p.lines = PrintLines();
    RegisterInterObjectReportLayouts();
    return ShowEditorPrint(kIntComingReportTemplate, kIntComingReportLayout,
                           [&p](const report::TReportTemplate& t) { return PrepareMovedReport(t, p); }, env_.print,
                           env_.error);
}

std::vector<TMovedPrintLine> TInternalIncomeForm::PrintLines() const
{
    std::vector<TMovedPrintLine> out;
    for (std::size_t i = 0; i < loaded_.lines.size(); ++i) {
        const TIntIncomeLine& l = loaded_.lines[i];
        // A stored receipt keeps the price it replaced; a new one shows the current one.
        const double old = i < oldPrices_.size()
                               ? oldPrices_[i]
                               : data::MoneyOf(data::ParaStorage().SelectValue("select Price from Wares where Code = ?",
                                                                               {l.wareCode}))
                                     .ToDouble();
        out.push_back({l.wareCode, l.name, l.quantity, l.selfPrice, l.retailPrice, old});
    }
    return out;
}

bool TInternalIncomeForm::TransferOnwardClick()
{
    if (code_ < 0) return false;
    std::vector<std::pair<std::int32_t, double>> receipt;
    for (const TIntIncomeLine& l : loaded_.lines) receipt.emplace_back(l.wareCode, l.quantity);
    std::vector<TOnwardLine> lines;
    try {
        lines = OnwardTransferLines(receipt, [](std::int32_t ware) -> std::optional<TOnwardCatalogue> {
            const db::TDeskRows w = data::ParaStorage().OpenRecordSet(
                "select " + data::WareQuantityField() + ", AvgSelfPrice, Price from Wares where Code = ?", {ware});
            if (w.Rows.empty()) return std::nullopt;
            const auto& r = w.Rows[0];
            return TOnwardCatalogue{r[0].IsNull() ? 0.0 : data::DoubleOf(r[0]), r[1].IsNull() ? 0.0 : data::DoubleOf(r[1]),
                                    r[2].IsNull() ? 0.0 : data::MoneyOf(r[2]).ToDouble()};
        });
    } catch (const std::exception& e) {
        env_.error(e.what());
        return false;
    }
    if (lines.empty()) {
        env_.info(kNothingToTransferText);
        return false;
    }
    if (!env_.openTransfer) return false;
    env_.openTransfer(lines);
    return true;
}

void TInternalIncomeForm::ShowLines()
{
    const QSignalBlocker quiet(lines_);
    lines_->setRowCount(static_cast<int>(loaded_.lines.size()));
    const bool pricing = env_.priceEditing && code_ < 0;
    for (int i = 0; i < static_cast<int>(loaded_.lines.size()); ++i) {
        const auto& l = loaded_.lines[static_cast<std::size_t>(i)];
        const db::TDeskRows now = data::ParaStorage().OpenRecordSet(
            "select " + data::WareQuantityField() + ", Price from Wares where Code = ?", {l.wareCode});
        const bool known = !now.Rows.empty();
        const QString texts[] = {
            QString::number(l.wareCode), IiQ(l.name), QString::number(l.quantity, 'g', 12),
            QString::number(l.selfPrice, 'f', 2), QString::number(l.retailPrice, 'f', 2),
            known && !now.Rows[0][0].IsNull() ? IiQ(rtl::FormatFloat("0.###", data::DoubleOf(now.Rows[0][0])))
                                              : QString(),
            known && !now.Rows[0][1].IsNull() ? QString::number(data::DoubleOf(now.Rows[0][1]), 'f', 2) : QString()};
        for (int c = 0; c < 7; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // Only the new retail price, and only with the permission.
            if (c != 4 || !pricing) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            lines_->setItem(i, c, item);
        }
    }
    lines_->setEditTriggers(pricing ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

int TInternalIncomeForm::TryLoad(const std::string& folder, const std::string& name)
{
    try {
        TIntIncomeLoaded l = LoadTransferFile(folder, name, env_.ownObject, env_.currentRetailPrice, env_.wareImport);
        if (l.outcome == TIntIncomeLoadOutcome::AlreadyLoaded) {
            if (!l.finishedNote.empty()) env_.info(l.finishedNote);
            if (env_.confirm("Документ № " + l.alreadyLoadedNumber + " уже загружен. Удалить файл?") &&
                !os::DeleteFile(l.path))
                env_.error("Не удалось удалить файл " + l.path);
            return 0;
        }
        if (l.outcome != TIntIncomeLoadOutcome::Loaded) return 0;
        loaded_ = std::move(l);
        return 1;
    } catch (const std::exception& e) {
        env_.error(e.what());
        return -1;
    }
}

bool TInternalIncomeForm::LoadClick()
{
    loaded_ = TIntIncomeLoaded{};
    bool any = false;
    for (const std::string& folder : env_.folders ? env_.folders() : std::vector<std::string>{}) {
        for (const os::FileInfo& f : os::ListFolder(folder, "*." + std::to_string(env_.ownObject))) {
            if (f.isDir) continue;
            const int r = TryLoad(folder, f.name);
            if (r < 0) return false;
            if (r == 0) continue;
            any = true;
            break;
        }
        if (any) break;
    }
    if (!any) env_.info("Накладные не найдены");
    ShowLoaded(any);
    return any;
}

bool TInternalIncomeForm::LoadDoc(const std::string& folder, const std::string& name)
{
    loaded_ = TIntIncomeLoaded{};
    const bool any = TryLoad(folder, name) > 0;
    ShowLoaded(any);
    return any;
}

void TInternalIncomeForm::ShowLoaded(bool any)
{
    number_ = any ? loaded_.doc.number : std::string();
    sender_ = any ? loaded_.doc.senderCode : -1;
    sentAt_ = any ? std::optional<rtl::TDateTime>(loaded_.doc.createdAt) : std::nullopt;
    createdAt_.reset();
    oldPrices_.clear();
    // Another file is received "текущая" again.
    receivedAt_->hide();
    current_->show();
    header_->setText(any ? IiQ("№ " + loaded_.doc.number + " от " + rtl::DateTimeToStr(loaded_.doc.createdAt))
                         : QString());
    ShowLines();
    SetupUi();
}

bool TInternalIncomeForm::CreateClick(std::optional<rtl::TDateTime> receivedAt)
{
    // The window may have been opened while the shift was open; a receipt
    // dated back must not land in the closed period.
    if (!ShiftInProgressForSave(env_.saveChecks, env_.error)) return false;
    if (!MomentAllowedForSave(env_.saveChecks, receivedAt ? *receivedAt : env_.now(), kCreateInClosedPeriodText,
                              env_.error))
        return false;
    try {
        const TIntIncomeCreated c = CreateInternalIncome(loaded_, receivedAt, env_.now(), env_.confirm);
        if (c.alreadyLoaded) {
            env_.info("Текущий приход уже загружен в базу данных");
            return false;
        }
        if (c.code < 0) return false;
        code_ = c.code;
        createdAt_ = data::MomentOf(data::ParaStorage().SelectValue("select DateTime from wareComings where Code = ?",
                                                                    {code_}));
    } catch (const std::exception& e) {
        env_.error(e.what());
        return false;
    }
    // A back-dated receipt marked the stock data for re-posting.
    if (receivedAt) OfferReposting();
    SetupUi();
    if (env_.confirm("Документ сохранён. Печатать?")) PrintClick();
    if (env_.confirm("Документ был загружен из файла " + loaded_.path + ". Удалить этот файл?"))
        os::DeleteFile(loaded_.path);
    return true;
}

bool ShowInternalIncome(std::int32_t code, const TIntIncomeWindowEnv& env)
{
    TInternalIncomeForm form(code, env);
    form.exec();
    return form.Code() >= 0;
}

}  // namespace warehouse::editors
