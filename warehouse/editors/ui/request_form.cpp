/*
 * Edits a request for goods in a modal window: two pages propose wares, by minimum stock and by
 * sales analysis, and the chosen ones become rows of lines_, the grid that itself holds the
 * unsaved lines. LinesNow reads the grid into a vector, the merge functions change the vector, and
 * SetLines writes it back through AddWare, which keeps one row per ware. OkClick stores the lines
 * through saver_, whose code is negative until the first save. Boxes are tied to provider,
 * receiver and group codes by position, and filling_ marks grid changes made by the program.
 */
#include "warehouse/editors/ui/request_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

#include "core/base/convert/utils_text.h"
#include "core/ui/qt_values.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "data/shop/warehouse_shop_storage.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/editors/receipt_calc.h"
#include "warehouse/editors/ui/ext_income_form.h"
#include "warehouse/editors/ui/receipt_forms.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/ware_catalog_seam.h"

namespace warehouse::editors {

namespace {

QString RqQ(const std::string& s) { return QString::fromStdString(s); }

// Twelve significant digits hide binary noise: 0.1 + 0.2 shows as 0.3, and 5.0 shows as 5.
QString RqQty(double v) { return QString::number(v, 'g', 12); }

QDate RqDate(rtl::TDateTime t)
{
    const auto d = rtl::DecodeDate(t);
    return QDate(d.year, d.month, d.day);
}

// Gives midnight at the start of the day, so an end date made this way does not yet cover that
// day.
rtl::TDateTime RqMoment(const QDate& d) { return rtl::EncodeDate(d.year(), d.month(), d.day()); }

// A new QTableWidgetItem is editable by default, so the flag has to be removed for cells that only
// show a value.
QTableWidgetItem* RqCell(const QString& text, bool editable = false)
{
    auto* item = new QTableWidgetItem(text);
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// A number that sorts as a number.
QTableWidgetItem* RqNumber(double v, bool editable = false)
{
    auto* item = RqCell(QString(), editable);
    // The value goes in as a double, so the grid compares numbers and puts 9 before 10; as text,
    // 10 would come first.
    item->setData(Qt::DisplayRole, v);
    return item;
}

// Columns of the analysis grid that are read back elsewhere. They have to match the header order
// in BuildAnalysisPage and the columns ShowAnalysis fills.
constexpr int kRqAnCode = 0, kRqAnRequested = 7;

// The controls above a page's table in rows of at most perRow widgets: in
// one row they made the window wider than a 1280-pixel screen.
void RqControlRows(QBoxLayout& page, const std::vector<QWidget*>& widgets, int perRow)
{
    // Widget i lands in row i / perRow, column i % perRow: with six per row, the ninth widget (i =
    // 8) goes to row 1, column 2. The empty column perRow takes the stretch, so the controls stay
    // packed to the left.
    auto* grid = new QGridLayout;
    for (std::size_t i = 0; i < widgets.size(); ++i)
        grid->addWidget(widgets[i], static_cast<int>(i) / perRow, static_cast<int>(i) % perRow);
    grid->setColumnStretch(perRow, 1);
    page.addLayout(grid);
}

// A list of names (providers, groups) sized by a few characters, not by its
// longest entry.
void RqCompactCombo(QComboBox& box)
{
    box.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box.setMinimumContentsLength(24);
}

}  // namespace

// The order of building matters. providers_ is loaded before the pages, whose boxes are filled
// from it, and the stored document is loaded before the change signals of the lines and notes are
// connected, so loading does not run the edit handlers. A negative code starts a new request with
// a generated number.
TRequestForm::TRequestForm(std::int32_t code, bool readOnly, TRequestWindowEnv env, QWidget* parent)
    : QDialog(parent),
      env_(std::move(env)),
      saver_([this] {
          // This runs in the member initialiser list, so env_ has to be declared ahead of saver_.
          // writeFile runs later, at save time, and reaches env_ through this, so it uses the
          // confirm and info set further down.
          TRequestSaver::TEnv saverEnv{env_.now, env_.ownObject, env_.autocreateFile, {}};
          saverEnv.writeFile = [this](const TRequestParaDoc& doc) {
              TExchangeSettings s;
              // Without a folders callback the settings keep their defaults.
              if (env_.folders) s = env_.folders(doc.providerCode);
              const std::string name = WriteRequestFile(doc, s, env_.ownObject, [this](const std::string& f) {
                  return !env_.confirm || env_.confirm("Сохранить накладную в " + f + "?");
              });
              if (env_.info) env_.info("Заявка успешно сохранена в файл " + name);
              return name;
          };
          return saverEnv;
      }()),
      readOnly_(readOnly)
{
    // A name of its own among the documents' editors, which are plain
    // dialogs all: the window walk tells the request's from the others by it.
    setObjectName(QStringLiteral("TRequestForm"));
    // Callbacks left empty get a message box or a database lookup here, so confirm, info, error,
    // warning and planningPeriod can be called without a check afterwards. pickWare, folders and
    // createReceipt get no default and are tested before use.
    if (!env_.confirm)
        env_.confirm = [this](const std::string& t) {
            return QMessageBox::question(this, QString::fromUtf8("Подтвердите"), RqQ(t)) == QMessageBox::Yes;
        };
    if (!env_.info)
        env_.info = [this](const std::string& t) { QMessageBox::information(this, QString::fromUtf8("Информация"), RqQ(t)); };
    if (!env_.error)
        env_.error = [this](const std::string& t) { QMessageBox::critical(this, QString::fromUtf8("Ошибка"), RqQ(t)); };
    if (!env_.warning)
        env_.warning = [this](const std::string& t) {
            QMessageBox::warning(this, QString::fromUtf8("Предупреждение"), RqQ(t));
        };
    if (!env_.planningPeriod)
        env_.planningPeriod = [](std::int32_t provider) {
            // A storage of another kind gives 0, which ChooseAnalysisProvider treats as no period
            // set.
            auto* storage = dynamic_cast<data::TWarehouseShopStorage*>(&data::ParaStorage());
            return storage ? storage->GetProviderPlanningPeriod(provider, 2) : 0;
        };
    if (env_.providers) providers_ = env_.providers();
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    number_ = new QLineEdit(this);
    receiver_ = new QComboBox(this);
    form->addRow(QString::fromUtf8("Номер"), number_);
    supplier_ = new QComboBox(this);
    // The blank first entry means no supplier, so provider i sits at box index i + 1; ProviderAt
    // undoes the shift.
    supplier_->addItem(QString());
    for (const auto& p : providers_) supplier_->addItem(RqQ(p.second));
    form->addRow(QString::fromUtf8("Получатель"), receiver_);
    form->addRow(QString::fromUtf8("Поставщик"), supplier_);
    top->addLayout(form);
    pages_ = new QTabWidget(this);
    auto* minimumPage = new QWidget(pages_);
    auto* analysisPage = new QWidget(pages_);
    pages_->addTab(minimumPage, QString::fromUtf8("Подбор по минимальным остаткам"));
    pages_->addTab(analysisPage, QString::fromUtf8("Подбор по анализу продаж"));
    BuildMinimumPage(minimumPage);
    BuildAnalysisPage(analysisPage);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(pages_);
    auto* add = new QHBoxLayout;
    wareCode_ = new QLineEdit(this);
    auto* addBtn = new QPushButton(QString::fromUtf8("Добавить"), this);
    auto* deleteBtn = new QPushButton(QString::fromUtf8("Удалить"), this);
    add->addWidget(new QLabel(QString::fromUtf8("Код товара"), this));
    add->addWidget(wareCode_);
    add->addWidget(addBtn);
    add->addWidget(deleteBtn);
    connect(deleteBtn, &QPushButton::clicked, this, [this] { DeleteLineClick(); });
    top->addLayout(add);
    lines_ = new QTableWidget(0, 3, this);
    lines_->setHorizontalHeaderLabels(
        {QString::fromUtf8("Код"), QString::fromUtf8("Наименование"), QString::fromUtf8("Запрашиваемое кол-во")});
    lines_->horizontalHeader()->setStretchLastSection(true);
    connect(lines_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == 0) SortLinesByCode();
    });
    // Proposals are dragged onto the request's lines.
    lines_->viewport()->setAcceptDrops(true);
    // Drag events are delivered to the viewport, not to the table, so the filter is needed here
    // for drops and again on lines_ itself for keys.
    lines_->viewport()->installEventFilter(this);
    split->addWidget(lines_);
    top->addWidget(split, 1);
    auto* buttons = new QHBoxLayout;
    readDct_ = new QPushButton(QString::fromUtf8("Считать данные с ТСД"), this);
    auto* print = new QPushButton(QString::fromUtf8("Печать"), this);
    auto* byProviders = new QPushButton(QString::fromUtf8("По поставщикам"), this);
    buttons->addWidget(readDct_);
    buttons->addWidget(print);
    buttons->addWidget(byProviders);
    toReceipt_ = new QPushButton(QString::fromUtf8("Создать прием на основании заявки"), this);
    buttons->addWidget(toReceipt_);
    notesBtn_ = new QPushButton(QString::fromUtf8("Примечания"), this);
    buttons->addWidget(notesBtn_);
    toFile_ = new QPushButton(QString::fromUtf8("Сохранить в файл"), this);
    auto* ok = new QPushButton(QString::fromUtf8("Ок"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    buttons->addWidget(toFile_);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    // receivers_ and the box are filled together with no blank entry, so box index i is
    // receivers_[i]. A single trade object is chosen at once; otherwise nothing is selected, and
    // HeaderNow gives -1 until a receiver is set.
    for (const auto& r : data::ParaStorage().OpenRecordSet("select Code, Name from TradeObjs order by Code").Rows) {
        receivers_.push_back(data::IntOf(r[0]));
        receiver_->addItem(RqQ(data::TextOf(r[1])));
    }
    receiver_->setCurrentIndex(receivers_.size() == 1 ? 0 : -1);
    // From here on saver_.Code() tells a new request (negative) from a stored one.
    saver_.Reset(code);
    if (code >= 0) {
        TRequestParaDoc doc;
        doc.code = code;
        doc.LoadFromDB();
        number_->setText(RqQ(doc.docNo));
        notesText_ = doc.notes;
        for (QPlainTextEdit* m : memos_) m->setPlainText(RqQ(doc.notes));
        // The document's providerCode is matched with the receivers and its supplierCode with the
        // suppliers. A code missing from its list leaves the box as it was.
        for (std::size_t i = 0; i < receivers_.size(); ++i)
            if (receivers_[i] == doc.providerCode) receiver_->setCurrentIndex(static_cast<int>(i));
        for (std::size_t i = 0; i < providers_.size(); ++i)
            if (providers_[i].first == doc.supplierCode) supplier_->setCurrentIndex(static_cast<int>(i) + 1);
        for (std::int32_t i = 0; i < doc.GetDetails().GetCount(); ++i)
            AddWare(doc.GetDetails().GetDetail(i).wareCode, doc.GetDetails().GetDetail(i).quantity);
    } else {
        number_->setText(RqQ(TRequestParaDoc().GenerateDocNo()));
    }
    toFile_->setEnabled(code >= 0);
    number_->setReadOnly(env_.numReadOnly);
    readDct_->setVisible(!readOnly_ && StockWindows().IsDctAvailable());
    {
        // The page of the last save comes back.
        const db::TDeskRows page =
            data::ParaStorage().OpenRecordSet("select LastWareComingRequestPageIndex from TradeConfig");
        // The clamp keeps a stored page inside the two tabs: 5 becomes 1 and -3 becomes 0. With no
        // row or a null the first page stays open.
        if (!page.Rows.empty() && !page.Rows[0][0].IsNull())
            pages_->setCurrentIndex(std::clamp(data::IntOf(page.Rows[0][0]), 0, 1));
    }
    // View mode. The notes button, printing and Ok stay usable, so the request can still be read
    // and closed; OkClick returns true at once and saves nothing.
    if (readOnly_) {
        number_->setReadOnly(true);
        for (QPlainTextEdit* m : memos_) m->setReadOnly(true);
        receiver_->setEnabled(false);
        supplier_->setEnabled(false);
        for (QWidget* w : {pages_->widget(0), pages_->widget(1)}) {
            // Buttons are disabled at any depth, while the hiding below takes direct children
            // only, since a hidden parent hides what it contains.
            for (QPushButton* b : w->findChildren<QPushButton*>()) b->setEnabled(false);
            // Nothing is proposed in view mode: the pages keep their notes only.
            for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (child != memos_[0] && child != memos_[1]) child->hide();
        }
        wareCode_->setEnabled(false);
        addBtn->setEnabled(false);
        deleteBtn->setEnabled(false);
        lines_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        cancel->hide();
    }
    Caption();
    connect(addBtn, &QPushButton::clicked, this, [this] {
        const std::string t = wareCode_->text().trimmed().toStdString();
        // No code typed: the pick window chooses the ware.
        if (t.empty() && env_.pickWare) {
            AppendPickedWare();
            return;
        }
        // At most nine digits keep std::stoi within 32 bits: 999999999 fits, while 9999999999
        // would make it throw.
        if (!core::utils::AllDigits(t) || t.size() > 9) {
            env_.error("Введено некорректное знаечение кода товара");
            return;
        }
        const std::int32_t ware = std::stoi(t);
        AddWare(ware, HandQuantity(ware));
    });
    // The window closes only after OkClick succeeds; a refused or failed save leaves it open with
    // its lines.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (OkClick()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (env_.confirm(saver_.Code() < 0 ? "Отменить создание заявки?" : "Отменить редактирование заявки?"))
            reject();
    });
    connect(toFile_, &QPushButton::clicked, this, [this] { SaveToTextFile(); });
    connect(notesBtn_, &QPushButton::clicked, this, [this] { NotesClick(); });
    for (QPlainTextEdit* m : memos_)
        connect(m, &QPlainTextEdit::textChanged, this, [this, m] {
            // Both pages show the one note.
            notesText_ = m->toPlainText().toStdString();
            QPlainTextEdit* other = m == memos_[0] ? memos_[1] : memos_[0];
            if (other->toPlainText() != m->toPlainText()) {
                // Without the blocker the copy would raise textChanged on the other box and run
                // this handler a second time.
                const QSignalBlocker block(other);
                other->setPlainText(m->toPlainText());
            }
        });
    // One eventFilter serves these four widgets and the viewport of lines_, telling them apart by
    // the watched pointer.
    lines_->installEventFilter(this);
    proposals_->installEventFilter(this);
    analysis_->installEventFilter(this);
    planning_->installEventFilter(this);
    // The reader is optional: without a program-wide holder scanner_ stays null, and its uses test
    // for that. An EAbort raised while a barcode is handled is a quiet cancel and stops here;
    // other exceptions pass on.
    if (TBarCodeHolder* holder = ProgramBarCodeHolder())
        scanner_ = std::make_unique<TBarCodeScanner>(*holder, [this](const std::string& barcode) {
            try {
                InputBarcode(barcode);
            } catch (const rtl::EAbort&) {
            }
        });
    connect(readDct_, &QPushButton::clicked, this, [this] { ReadTerminalClick(); });
    connect(lines_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // The program's own writes to the cells also arrive here, and filling_ keeps them from
        // being checked as typed input.
        if (filling_ || item->column() != 2) return;
        // The refusal's box took the focus: the correction is typed into
        // this cell, even when Tab left it.
        if (!LineQuantityEdited(item->row())) core::ui::ReturnToCell(*lines_, item->row(), 2);
    });
    // Edit triggers belong to the whole grid, so the right to edit is worked out again whenever
    // the current cell changes. append_ has to hear of the move too, as it decides whether a key
    // on the last row adds a ware.
    connect(lines_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        append_.Moved(row, lines_->rowCount());
        LineEditability(row);
    });
    // A double click on the quantity is left to the cell editor; on the code or the name it opens
    // the catalogue.
    connect(lines_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column != 2) LineCatalogue(row);
    });
    connect(analysis_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { AnalysisCatalogue(row); });
    if (env_.restricted) {
        // A restricted operator edits the request's lines only.
        analysis_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    connect(print, &QPushButton::clicked, this, [this] { PrintClick(false); });
    connect(toReceipt_, &QPushButton::clicked, this, [this] { CreateReceiptClick(); });
    connect(byProviders, &QPushButton::clicked, this, [this] { PrintClick(true); });
    // Opened no larger than the screen's free area, as far as it can shrink.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(sizeHint().boundedTo(screen->availableGeometry().size()).expandedTo(minimumSizeHint()));
}

// Needs providers_ loaded beforehand. The group box and groupCodes_ are filled here in step, and
// ProposeClick looks the group up by position.
void TRequestForm::BuildMinimumPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    groups_ = new QComboBox(page);
    groups_->addItem(QString::fromUtf8("Все группы"));
    // Code 0 belongs to the entry for all groups, so box index i is groupCodes_[i].
    groupCodes_.push_back(0);
    for (const auto& r : data::ParaStorage()
                             .OpenRecordSet("SELECT groupCode, parentGroupCode,groupName FROM wareGroups\r\nORDER BY "
                                            "parentGroupCode, groupName")
                             .Rows) {
        groupCodes_.push_back(data::IntOf(r[0]));
        groups_->addItem(RqQ(data::TextOf(r[2])));
    }
    count_ = new QSpinBox(page);
    count_->setRange(0, 100000);
    count_->setValue(20);
    minProvider_ = new QComboBox(page);
    minProvider_->addItem(QString());
    for (const auto& p : providers_) minProvider_->addItem(RqQ(p.second));
    depth_ = new QSpinBox(page);
    depth_->setRange(1, 10000);
    depth_->setValue(45);
    auto* propose = new QPushButton(QString::fromUtf8("Подобрать"), page);
    RqCompactCombo(*groups_);
    RqCompactCombo(*minProvider_);
    RqControlRows(*layout,
                  {new QLabel(QString::fromUtf8("Группа"), page), groups_,
                   new QLabel(QString::fromUtf8("Количество"), page), count_,
                   new QLabel(QString::fromUtf8("Поставщик"), page), minProvider_,
                   new QLabel(QString::fromUtf8("Глубина анализа приходных документов(кол-во дней)"), page), depth_,
                   propose},
                  6);
    proposals_ = new QTableWidget(0, 8, page);
    proposals_->setHorizontalHeaderLabels({QString::fromUtf8("Код"), QString::fromUtf8("Наименование"),
                                           QString::fromUtf8("Ед. изм."), QString::fromUtf8("Остаток"),
                                           QString::fromUtf8("Запрашиваемое кол-во"),
                                           QString::fromUtf8("Оптимальное кол-во"), QString::fromUtf8("Мин. остаток"),
                                           QString::fromUtf8("Цена")});
    proposals_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    proposals_->setSelectionBehavior(QAbstractItemView::SelectRows);
    proposals_->setDragEnabled(true);
    // Rows can be dragged out but not dropped in; the drop is taken by eventFilter on the viewport
    // of lines_.
    proposals_->setDragDropMode(QAbstractItemView::DragOnly);
    layout->addWidget(proposals_, 1);
    moveMin_ = new QPushButton(QString::fromUtf8("Переместить товары в заявку"), page);
    layout->addWidget(moveMin_);
    // A widget can sit on one page only, so each page has its own box for the shared note, hidden
    // until NotesClick shows it.
    memos_[0] = new QPlainTextEdit(page);
    memos_[0]->hide();
    layout->addWidget(memos_[0]);
    connect(propose, &QPushButton::clicked, this, [this] { ProposeClick(); });
    connect(moveMin_, &QPushButton::clicked, this, [this] { MoveProposalsClick(); });
}

// Needs providers_ loaded beforehand. The growth settings are read before their signals are
// connected, so showing the stored values does not write them back.
void TRequestForm::BuildAnalysisPage(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    anProvider_ = new QComboBox(page);
    anProvider_->addItem(QString());
    for (const auto& p : providers_) anProvider_->addItem(RqQ(p.second));
    planning_ = new QSpinBox(page);
    planning_->setRange(0, 360);
    anBegin_ = new QDateEdit(page);
    anEnd_ = new QDateEdit(page);
    // Both dates start as today. Choosing a provider with a planning period, or finishing an edit
    // of the period, replaces them with calculated ones.
    for (QDateEdit* d : {anBegin_, anEnd_}) {
        d->setDisplayFormat("dd.MM.yyyy");
        d->setCalendarPopup(true);
        d->setDate(RqDate(env_.now ? env_.now() : rtl::Now()));
    }
    growthOn_ = new QCheckBox(QString::fromUtf8("Рост/спад продаж, %"), page);
    growth_ = new QDoubleSpinBox(page);
    growth_->setRange(-100, 1000);
    {
        const db::TDeskRows cfg = data::ParaStorage().OpenRecordSet(
            "select GrowthDeclineSalesPercent, GrowthDeclineSalesPercentIsOn from TradeConfig");
        if (!cfg.Rows.empty()) {
            growth_->setValue(cfg.Rows[0][0].IsNull() ? 0.0 : data::DoubleOf(cfg.Rows[0][0]));
            growthOn_->setChecked(!cfg.Rows[0][1].IsNull() && data::IntOf(cfg.Rows[0][1]) != 0);
        }
    }
    showAll_ = new QCheckBox(QString::fromUtf8("Показать все товары поставщика"), page);
    start_ = new QPushButton(QString::fromUtf8("Начать анализ"), page);
    auto* start = start_;
    RqCompactCombo(*anProvider_);
    RqControlRows(*layout,
                  {new QLabel(QString::fromUtf8("Поставщик"), page), anProvider_,
                   new QLabel(QString::fromUtf8("Период планирования (дней)"), page), planning_,
                   new QLabel(QString::fromUtf8("Анализ с"), page), anBegin_,
                   new QLabel(QString::fromUtf8("по"), page), anEnd_, growthOn_, growth_, showAll_, start},
                  8);
    analysis_ = new QTableWidget(0, 8, page);
    analysis_->setHorizontalHeaderLabels(
        {QString::fromUtf8("Код"), QString::fromUtf8("Наименование"), QString::fromUtf8("Текущий остаток"),
         QString::fromUtf8("Дни наличия"), QString::fromUtf8("Продажи"), QString::fromUtf8("Скорость продаж"),
         QString::fromUtf8("Оптимальное кол-во"), QString::fromUtf8("Запрашиваемое кол-во")});
    // The operator may sort by any column, so grid row i need not be analysed_[i]; handlers read
    // the ware code from the row itself.
    analysis_->setSortingEnabled(true);
    layout->addWidget(analysis_, 1);
    auto* analysisButtons = new QHBoxLayout;
    moveAn_ = new QPushButton(QString::fromUtf8("Переместить товары в заявку"), page);
    auto* move = moveAn_;
    motion_ = new QPushButton(QString::fromUtf8("Движения товара"), page);
    motion_->setEnabled(false);
    comings_ = new QPushButton(QString::fromUtf8("Поставки"), page);
    comings_->setEnabled(false);
    analysisButtons->addWidget(move);
    analysisButtons->addWidget(motion_);
    analysisButtons->addWidget(comings_);
    analysisButtons->addStretch();
    layout->addLayout(analysisButtons);
    memos_[1] = new QPlainTextEdit(page);
    memos_[1]->hide();
    layout->addWidget(memos_[1]);
    connect(comings_, &QPushButton::clicked, this, [this] { ProviderComingsClick(); });
    connect(analysis_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { motion_->setEnabled(row >= 0 && analysis_->item(row, kRqAnCode)); });
    connect(motion_, &QPushButton::clicked, this, [this] { WareMotionClick(); });
    // activated comes from the operator's choice alone, so setting the index in code does not look
    // up a planning period. currentIndexChanged below follows both kinds of change and keeps the
    // deliveries button in step.
    connect(anProvider_, &QComboBox::activated, this, [this](int index) { ChooseAnalysisProvider(index); });
    connect(anProvider_, &QComboBox::currentIndexChanged, this,
            [this] { comings_->setEnabled(!readOnly_ && ProviderAt(anProvider_).has_value()); });
    // Recalculates the dates after a typed period; 0 leaves them alone. setValue does not raise
    // editingFinished, which is why ChooseAnalysisProvider has to set the dates itself.
    connect(planning_, &QSpinBox::editingFinished, this, [this] {
        if (planning_->value() <= 0) return;
        const TAnalysisDates d = CalculatePlanningAndAnalizeDates(planning_->value(), env_.now ? env_.now() : rtl::Now());
        anBegin_->setDate(RqDate(d.analysisBegin));
        anEnd_->setDate(RqDate(d.analysisEnd));
    });
    // The growth settings are the trade configuration's own.
    const auto storeGrowth = [this] {
        // Both values are written on either change, straight away and apart from saving the
        // request, so cancelling the window does not take them back. There is no where clause: the
        // update covers every row of TradeConfig.
        data::ParaStorage().ExecSQL(
            "update TradeConfig set GrowthDeclineSalesPercent = ?, GrowthDeclineSalesPercentIsOn = ?",
            {growth_->value(), growthOn_->isChecked() ? 1 : 0});
    };
    connect(growthOn_, &QCheckBox::toggled, this, storeGrowth);
    connect(growth_, &QDoubleSpinBox::editingFinished, this, storeGrowth);
    connect(start, &QPushButton::clicked, this, [this] { StartAnalysisClick(); });
    connect(move, &QPushButton::clicked, this, [this] { MoveAnalysisClick(); });
}

// Turns a box position into a provider code: the blank entry (0) and no selection (-1) give
// nullopt, and index 3 gives providers_[2]. It suits boxes filled with a blank followed by
// providers_, which are supplier_, minProvider_ and anProvider_.
std::optional<std::int32_t> TRequestForm::ProviderAt(const QComboBox* box) const
{
    const int i = box->currentIndex();
    if (i <= 0 || i > static_cast<int>(providers_.size())) return std::nullopt;
    return providers_[static_cast<std::size_t>(i - 1)].first;
}

// Replaces proposed_ and its grid with a new search. Returns the number of proposals, or -1 when
// view mode or a zero count stops it, so 0 means that the search ran and found nothing. The
// request is untouched until proposals are moved or dropped onto it.
int TRequestForm::ProposeClick()
{
    if (readOnly_) return -1;
    if (count_->value() <= 0) {
        env_.error("Укажите количество подбираемых товаров");
        return -1;
    }
    // No selection (-1) counts as index 0, all groups.
    const std::int32_t group = groupCodes_[static_cast<std::size_t>(std::max(groups_->currentIndex(), 0))];
    const std::optional<std::int32_t> provider = ProviderAt(minProvider_);
    proposed_ = ProposeByMinRemainders(
        ReadRequestCandidates(provider.value_or(-1), depth_->value(), env_.now ? env_.now() : rtl::Now()), group,
        ReadWareGroupParents(), count_->value());
    proposals_->setRowCount(0);
    // A column name cannot be an SQL parameter, so it is joined into the text; the ware code is
    // passed as one.
    const std::string qty = data::WareQuantityField();
    for (const TRequestLine& p : proposed_) {
        const db::TDeskRows w = data::ParaStorage().OpenRecordSet(
            "select w.Name, u.Name, w." + qty +
                ", a.OptimalQty, w.MinRemainder, w.Price from Wares w left join UnitDict u on u.Code = w.Units "
                "left join WareAttrs a on a.WareCode = w.Code where w.Code = ?",
            {p.wareCode});
        // A ware with no row in Wares is left out of the grid but stays in proposed_, so a grid
        // row and a proposed_ index can differ.
        if (w.Rows.empty()) continue;
        const auto& r = w.Rows[0];
        const int row = proposals_->rowCount();
        proposals_->insertRow(row);
        proposals_->setItem(row, 0, RqCell(QString::number(p.wareCode)));
        proposals_->setItem(row, 1, RqCell(RqQ(data::TextOf(r[0]))));
        proposals_->setItem(row, 2, RqCell(RqQ(data::TextOf(r[1]))));
        proposals_->setItem(row, 3, RqCell(RqQty(data::DoubleOf(r[2]))));
        proposals_->setItem(row, 4, RqCell(RqQty(p.quantity)));
        proposals_->setItem(row, 5, RqCell(r[3].IsNull() ? QString() : RqQty(data::DoubleOf(r[3]))));
        proposals_->setItem(row, 6, RqCell(RqQty(data::DoubleOf(r[4]))));
        proposals_->setItem(row, 7, RqCell(QString::number(r[5].IsNull() ? 0.0 : data::MoneyOf(r[5]).ToDouble(), 'f', 2)));
    }
    return static_cast<int>(proposed_.size());
}

// Merges all proposals into the request and leaves them listed. False means view mode or nothing
// to move. The supplier can be set by bare index because both boxes list providers_ after a blank
// entry; a blank choice leaves the supplier alone.
bool TRequestForm::MoveProposalsClick()
{
    if (readOnly_ || proposed_.empty()) return false;
    SetLines(MoveProposals(LinesNow(), proposed_));
    // The page's provider becomes the request's supplier.
    if (ProviderAt(minProvider_)) supplier_->setCurrentIndex(minProvider_->currentIndex());
    return true;
}

// Moves one proposal into the request and takes it off the list, so it cannot be dropped twice.
// The entry is looked up by ware code, because grid rows and proposed_ may be out of step.
bool TRequestForm::DropProposalRow(int row)
{
    if (readOnly_ || row < 0 || row >= proposals_->rowCount()) return false;
    const std::int32_t ware = proposals_->item(row, 0)->text().toInt();
    const auto it = std::find_if(proposed_.begin(), proposed_.end(),
                                 [ware](const TRequestLine& l) { return l.wareCode == ware; });
    if (it == proposed_.end()) return false;
    std::vector<TRequestLine> lines = LinesNow();
    DropProposal(lines, *it);
    SetLines(lines);
    // Erased after the merge: DropProposal reads *it, and erase invalidates the iterator.
    proposed_.erase(it);
    proposals_->removeRow(row);
    return true;
}

// Handles keys on the grids and the planning box, and drops on the lines. Returning true swallows
// the event before the widget sees it; what is not handled goes on to QDialog.
bool TRequestForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // With a modifier held, as in Ctrl+Down, the keys keep their usual effect.
        const bool downOrTab =
            (k->key() == Qt::Key_Down || k->key() == Qt::Key_Tab) && k->modifiers() == Qt::NoModifier;
        if (watched == lines_ && k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier) {
            DeleteLineClick();
            // The key is used up even when the deletion was refused or declined.
            return true;
        }
        if (watched == lines_ && downOrTab && !readOnly_) {
            const int count = lines_->rowCount();
            const int row = lines_->currentRow();
            // True for an empty grid as well: currentRow is -1 and so is count - 1, so the first
            // ware can be added from the keyboard. append_ decides whether this press adds one;
            // either way the key goes no further, which keeps Tab from leaving the grid.
            if (row == count - 1) {
                if (append_.Key(row, count)) AppendPickedWare();
                return true;
            }
            // On other rows the key works as usual and append_ is merely told of it.
            append_.Key(row, count);
        } else if ((watched == proposals_ || watched == analysis_) && k->key() == Qt::Key_Tab &&
                   k->modifiers() == Qt::NoModifier) {
            auto* grid = static_cast<QTableWidget*>(watched);
            if (grid->currentRow() == grid->rowCount() - 1) {
                // Past the last proposal the move into the request comes next.
                (watched == proposals_ ? moveMin_ : moveAn_)->setFocus(Qt::TabFocusReason);
                return true;
            }
        } else if (watched == planning_ && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            // Losing the focus makes the spin box emit editingFinished, which recalculates the
            // dates. Swallowing the key keeps Enter from also pressing the dialog's default
            // button.
            start_->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    if (watched == lines_->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. The enter
            // event has to be accepted, or Qt sends neither the moves nor the drop.
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (e->source() == proposals_ && !readOnly_) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(event);
            // The ware comes from the current row of proposals_, not from the dragged data, so a
            // drag moves one ware even with several rows selected.
            if (e->source() == proposals_ && DropProposalRow(proposals_->currentRow())) {
                e->acceptProposedAction();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Selects the provider and derives the analysis dates from its planning period. The index is set
// here too, so a direct call works like a choice in the box. Without a period the dates stay as
// they were and the focus goes to the period box, where one can be typed.
void TRequestForm::ChooseAnalysisProvider(int index)
{
    anProvider_->setCurrentIndex(index);
    const auto provider = ProviderAt(anProvider_);
    if (!provider) return;
    const int days = env_.planningPeriod(*provider);
    if (days <= 0) {
        env_.warning(kNoPlanningPeriodWarning);
        planning_->setFocus();
        return;
    }
    planning_->setValue(std::min(days, planning_->maximum()));
    const TAnalysisDates d = CalculatePlanningAndAnalizeDates(days, env_.now ? env_.now() : rtl::Now());
    anBegin_->setDate(RqDate(d.analysisBegin));
    anEnd_->setDate(RqDate(d.analysisEnd));
}

// Runs the sales analysis and shows its rows. True means the input passed the checks, even if the
// run ended with a warning and no rows; false means view mode or refused input.
bool TRequestForm::StartAnalysisClick()
{
    if (readOnly_) return false;
    const auto provider = ProviderAt(anProvider_);
    const rtl::TDateTime b = RqMoment(anBegin_->date()), e = RqMoment(anEnd_->date());
    // The uses of *provider further down rely on this check turning away an empty provider.
    if (const auto refusal = AnalysisStartError(provider, planning_->value(), b, e)) {
        env_.error(*refusal);
        return false;
    }
    // Kept for PrintNow, so a report names the settings the rows were computed with even if the
    // controls have changed since.
    ranDays_ = planning_->value();
    ranBegin_ = b;
    ranEnd_ = e;
    ranGrowth_ = growthOn_->isChecked();
    TAnalysisSettings s;
    s.planningDays = ranDays_;
    s.begin = b;
    s.end = e;
    s.growthOn = ranGrowth_;
    s.growthPercent = growth_->value();
    s.showAll = showAll_->isChecked();
    // The old rows go first, so a run that finds no wares does not leave an earlier provider's
    // figures on the screen.
    analysed_.clear();
    ShowAnalysis();
    if (ReadProviderWares(*provider, b, e).empty()) {
        env_.warning(kNoProviderWaresWarning);
        return true;
    }
    // The analysis gets a pointer to the request's lines and may change them, so they are written
    // back to the grid afterwards.
    std::vector<TRequestLine> lines = LinesNow();
    analysed_ = RunSalesAnalysis(s, *provider, &lines);
    SetLines(lines);
    ShowAnalysis();
    if (analysed_.empty()) env_.warning(kNoAnalysisResultWarning);
    return true;
}

// Redraws the grid from analysed_; requested amounts typed into it are lost.
void TRequestForm::ShowAnalysis()
{
    // Sorting has to be off during the fill. With it on, setting a cell of the sorted column can
    // move the row at once, and the next setItem for row i would write into another ware's row.
    analysis_->setSortingEnabled(false);
    analysis_->setRowCount(static_cast<int>(analysed_.size()));
    for (int i = 0; i < static_cast<int>(analysed_.size()); ++i) {
        const TAnalysisRow& r = analysed_[static_cast<std::size_t>(i)];
        analysis_->setItem(i, kRqAnCode, RqNumber(r.code));
        analysis_->setItem(i, 1, RqCell(RqQ(r.name)));
        analysis_->setItem(i, 2, RqNumber(r.currentAmount));
        analysis_->setItem(i, 3, RqNumber(static_cast<double>(r.availableDays)));
        analysis_->setItem(i, 4, RqNumber(static_cast<double>(r.salesCount)));
        // Rounded to two decimals for display: 1.2345 becomes 123.45, then 123, then 1.23.
        // analysed_ keeps the full value.
        analysis_->setItem(i, 5, RqNumber(std::round(r.salesSpeed * 100) / 100));
        analysis_->setItem(i, 6, RqNumber(static_cast<double>(r.optimalAmount)));
        analysis_->setItem(i, kRqAnRequested, RqNumber(static_cast<double>(r.requestedAmount), !readOnly_));
    }
    analysis_->setSortingEnabled(true);
}

bool TRequestForm::MoveAnalysisClick()
{
    if (readOnly_) return false;
    // The table as shown: sorted, and with the requested amounts edited.
    std::vector<TAnalysisRow> rows;
    for (int i = 0; i < analysis_->rowCount(); ++i) {
        TAnalysisRow r;
        // Just the code and the requested amount are read back; the other fields keep their
        // defaults.
        r.code = analysis_->item(i, kRqAnCode)->data(Qt::DisplayRole).toInt();
        // The cast drops a fraction: 2.7 typed into the grid is requested as 2.
        r.requestedAmount = static_cast<std::int64_t>(analysis_->item(i, kRqAnRequested)->data(Qt::DisplayRole).toDouble());
        rows.push_back(r);
    }
    std::vector<TRequestLine> lines = LinesNow();
    MoveAnalysisRows(lines, rows);
    SetLines(lines);
    return !rows.empty();
}

// Gathers what the quantity rules compare with. For an unrestricted operator it returns before any
// query. With createdNew set, or before the first save, the stored quantities stay empty.
TRestrictionContext TRequestForm::Restriction(bool inserting) const
{
    TRestrictionContext c;
    c.restricted = env_.restricted;
    c.createdNew = env_.createdNew;
    c.inserting = inserting;
    if (!c.restricted) return c;
    if (!c.createdNew && saver_.Code() >= 0) {
        // The stored request as it is now, not as the window opened it.
        TRequestParaDoc doc;
        doc.code = saver_.Code();
        doc.LoadFromDB();
        for (std::int32_t i = 0; i < doc.GetDetails().GetCount(); ++i)
            c.stored[doc.GetDetails().GetDetail(i).wareCode] = doc.GetDetails().GetDetail(i).quantity;
    }
    // These are the amounts the analysis gave, not those typed over them in its grid.
    for (const TAnalysisRow& r : analysed_) c.analysis[r.code] = static_cast<double>(r.requestedAmount);
    return c;
}

// Checks a typed quantity and keeps it or puts the last good one back; false makes the caller
// return to the cell. The last good text lies in the cell's UserRole: with 5 there and "abc"
// typed, the cell shows 5 again. The checks go in order: a positive number, no fraction where the
// unit has IsPiece set, then CheckRequestQuantity with the operator's restrictions.
bool TRequestForm::LineQuantityEdited(int row)
{
    QTableWidgetItem* item = lines_->item(row, 2);
    if (!item || readOnly_) return false;
    bool ok = false;
    // A comma counts as the decimal sign too: 0,5 and 0.5 both read as 0.5.
    const double q = item->text().trimmed().replace(',', '.').toDouble(&ok);
    std::optional<std::string> refusal;
    const std::int32_t ware = lines_->item(row, 0)->text().toInt();
    // Written as !(q > 0) so that NaN, for which every such comparison is false, is refused along
    // with zero and negatives.
    if (!ok || !(q > 0))
        refusal = "Укажите запрашиваемое количество (положительное число)";
    else if (IsFractionalQuantity(q) &&
             data::IntOf(data::ParaStorage().SelectValue(
                 "select coalesce(max(cast(u.IsPiece as integer)), 0) from Wares w inner join UnitDict u on u.Code = "
                 "w.Units where w.Code = ?",
                 {ware})) != 0)
        refusal = "Колличество товара \"" + lines_->item(row, 1)->text().toStdString() + "\" не может быть дробным";
    else
        refusal = CheckRequestQuantity(Restriction(false), ware, q);
    // These writes can raise itemChanged themselves; the flag keeps them from starting this check
    // again.
    filling_ = true;
    if (refusal)
        item->setText(item->data(Qt::UserRole).toString());
    else
        item->setData(Qt::UserRole, item->text());
    filling_ = false;
    // Shown once the cell holds a good value and filling_ is off, because a message box runs its
    // own event loop.
    if (refusal) env_.error(*refusal);
    LineEditability(row);
    return !refusal;
}

// Switches editing of the whole grid on or off to suit the row now current; with no row it is on.
// Restriction reads the stored request again on the way, so the answer follows what is in the
// database now.
void TRequestForm::LineEditability(int row)
{
    if (readOnly_ || !env_.restricted) return;
    const bool editable =
        row < 0 || RequestLineEditable(Restriction(false), lines_->item(row, 0)
                                                               ? std::optional<std::int32_t>(lines_->item(row, 0)->text().toInt())
                                                               : std::nullopt);
    lines_->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

// Adds the picked ware as a further line; the line that was clicked is not replaced. The catalogue
// opens in view mode too, but there the pick is dropped.
bool TRequestForm::LineCatalogue(int row)
{
    IWareCatalog* catalog = WareCatalog();
    if (!catalog || row < 0 || row >= lines_->rowCount()) return false;
    const std::int32_t ware = catalog->PickFromWareCatalog(lines_->item(row, 0)->text().toInt());
    if (ware < 0 || readOnly_) return false;
    // A ware already requested: the grid moves to its line.
    return AddWare(ware, HandQuantity(ware));
}

bool TRequestForm::AnalysisCatalogue(int row)
{
    IWareCatalog* catalog = WareCatalog();
    if (!catalog || row < 0 || row >= analysis_->rowCount()) return false;
    // Opened for looking only: the picked code is ignored.
    catalog->PickFromWareCatalog(analysis_->item(row, kRqAnCode)->data(Qt::DisplayRole).toInt());
    return true;
}

bool TRequestForm::WareMotionClick()
{
    const int row = analysis_->currentRow();
    if (row < 0 || !analysis_->item(row, kRqAnCode)) return false;
    const std::int32_t ware = analysis_->item(row, kRqAnCode)->data(Qt::DisplayRole).toInt();
    // The end passed is the midnight after the last day, so that day is covered: 01.03 to 31.03
    // goes out as 01.03 00:00 to 01.04 00:00.
    return StockWindows().ShowWareMotionWithoutPeriodSelect(ware, RqMoment(anBegin_->date()),
                                                            rtl::TDateTime(RqMoment(anEnd_->date()).Value() + 1));
}

TRequestForm::~TRequestForm() = default;

void TRequestForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Started on show and stopped on hide, so this window takes barcodes only while it is on the
    // screen.
    if (scanner_) scanner_->Start();
}

void TRequestForm::hideEvent(QHideEvent* event)
{
    if (scanner_) scanner_->Stop();
    QDialog::hideEvent(event);
}

bool TRequestForm::ProviderComingsClick()
{
    const auto provider = ProviderAt(anProvider_);
    if (!provider || !env_.providerComings) return false;
    // Read once, so the start and the end of the journal are worked out from the same moment.
    const rtl::TDateTime now = env_.now ? env_.now() : rtl::Now();
    env_.providerComings(*provider, ProviderComingsJournalStart(*provider, now), now);
    return true;
}

// Turns a scanned barcode into a new line; true only when one was added. DecideRequestScan chooses
// between an error, moving to the existing line and appending. The barcode's multiplier is not
// used: the quantity comes from HandQuantity, as for a code typed by hand.
bool TRequestForm::InputBarcode(const std::string& barcode)
{
    // The pair holds the ware code, -1 for not found, and whether several wares share the barcode.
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
        // Several wares share the barcode: the operator's choice, cancel ends quietly.
        if (env_.pickMultiBarcodeWare) {
            found.first = env_.pickMultiBarcodeWare(barcode);
        } else {
            double multiplier = 1;
            if (!PickMultBarcodeWare(barcode, found.first, multiplier, kRequestKind, false)) found.first = -1;
        }
        if (found.first < 0) return false;
    }
    bool service = false;
    std::string name;
    if (found.first >= 0) {
        const db::TDeskRows w = data::ParaStorage().OpenRecordSet(
            "select Name, coalesce(cast(IsService as integer), 0) from Wares where Code = ?", {found.first});
        if (!w.Rows.empty()) {
            name = data::TextOf(w.Rows[0][0]);
            service = data::IntOf(w.Rows[0][1]) != 0;
        } else {
            // A code with no row in Wares is handled as a barcode not found.
            found.first = -1;
        }
    }
    int line = -1;
    for (int i = 0; i < lines_->rowCount(); ++i)
        if (lines_->item(i, 0)->text().toInt() == found.first) line = i;
    const TRequestScan scan = DecideRequestScan(barcode, found.first, service, name, readOnly_, line >= 0);
    switch (scan.step) {
    case TRequestScanStep::Refused: env_.error(scan.error); return false;
    case TRequestScanStep::MoveToLine: lines_->setCurrentCell(line, 2); return false;
    case TRequestScanStep::Append: break;
    }
    if (!AddWare(found.first, HandQuantity(found.first))) return false;
    // AddWare appends at the end, so the last row is the new one.
    lines_->setCurrentCell(lines_->rowCount() - 1, 2);
    lines_->setFocus();
    return true;
}

// Adds the ware chosen in the pick window, where a negative code means no choice. Reached from the
// add button with no code typed and from Down or Tab on the last line.
bool TRequestForm::AppendPickedWare()
{
    if (readOnly_ || !env_.pickWare) return false;
    std::int32_t ware = -1;
    // The reader waits while the pick window is open.
    if (scanner_ && scanner_->Listening()) {
        // Started again only on this branch, so a reader that was not listening before stays that
        // way.
        scanner_->Stop();
        ware = env_.pickWare();
        scanner_->Start();
    } else {
        ware = env_.pickWare();
    }
    if (ware < 0) return false;
    // A ware already requested: AddWare moves the grid to its line.
    if (!AddWare(ware, HandQuantity(ware))) return false;
    lines_->setCurrentCell(lines_->rowCount() - 1, 2);
    lines_->setFocus();
    return true;
}

// The rights are checked before the question, so a restricted operator is not asked about a line
// that has to stay. The row leaves the grid alone; the stored request changes on the next save.
bool TRequestForm::DeleteLineClick()
{
    const int row = lines_->currentRow();
    if (readOnly_ || row < 0 || row >= lines_->rowCount()) return false;
    if (env_.restricted &&
        !RequestLineEditable(Restriction(false), std::optional<std::int32_t>(lines_->item(row, 0)->text().toInt())))
        return false;
    if (!env_.confirm("Удалить позицию?")) return false;
    lines_->removeRow(row);
    return true;
}

// Turns the direction round on each call and rebuilds the rows through AddWare. The grid's
// built-in sorting would compare the code cells as text and put 10 before 9.
void TRequestForm::SortLinesByCode()
{
    codeDescending_ = !codeDescending_;
    std::vector<TRequestLine> lines = LinesNow();
    // Empty quantities stay empty.
    std::vector<std::pair<TRequestLine, QString>> rows;
    // LinesNow gives 0 for a blank cell, so the cell's own text travels along to tell a blank from
    // a zero.
    for (int i = 0; i < lines_->rowCount(); ++i)
        rows.emplace_back(lines[static_cast<std::size_t>(i)], lines_->item(i, 2)->text());
    std::stable_sort(rows.begin(), rows.end(), [this](const auto& a, const auto& b) {
        return codeDescending_ ? a.first.wareCode > b.first.wareCode : a.first.wareCode < b.first.wareCode;
    });
    lines_->setRowCount(0);
    for (const auto& r : rows) {
        bool ok = false;
        // replace changes a string in place, hence the copy of the const text.
        const double q = QString(r.second).replace(',', '.').toDouble(&ok);
        AddWare(r.first.wareCode, ok ? std::optional<double>(q) : std::nullopt);
    }
}

// Shows or hides the notes box of the current page and returns whether it is now visible. The
// other page's box keeps its own state, though the text is the same.
bool TRequestForm::NotesClick()
{
    QPlainTextEdit* memo = memos_[pages_->currentIndex() == 0 ? 0 : 1];
    memo->setVisible(!memo->isVisible());
    if (memo->isVisible()) memo->setFocus();
    return memo->isVisible();
}

// Takes wares from the terminal into the request. Of the data read, only the ware codes are used:
// the quantity is worked out from the optimal quantity and the stock, and it replaces that of an
// existing line instead of adding to it. False means view mode, a reading that did not take place,
// a cancel or an error.
bool TRequestForm::ReadTerminalClick()
{
    if (readOnly_) return false;
    // An empty list raises no question. Answering no keeps the lines and merges the reading into
    // them.
    if (lines_->rowCount() > 0 && env_.confirm("Очистить список выбранных товаров перед считыванием?"))
        lines_->setRowCount(0);
    std::map<std::int32_t, double> read;
    std::vector<std::string> unknown;
    try {
        if (!StockWindows().ReadDctData(read, unknown)) return false;
    } catch (const rtl::EAbort&) {
        // This handler stands ahead of the general one, so a cancel ends without a message.
        return false;
    } catch (const std::exception& e) {
        env_.error(e.what());
        return false;
    }
    std::vector<TRequestLine> lines = LinesNow();
    for (const auto& w : read) {
        const db::TDeskRows r = data::ParaStorage().OpenRecordSet(
            "select w.Amount, a.OptimalQty from Wares w left join WareAttrs a on a.WareCode = w.Code where w.Code = ?",
            {w.first});
        // A code with no row in Wares is skipped.
        if (r.Rows.empty()) continue;
        const double q = TerminalRequestQuantity(r.Rows[0][1].IsNull() ? 0.0 : data::DoubleOf(r.Rows[0][1]),
                                                 data::DoubleOf(r.Rows[0][0]));
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&w](const TRequestLine& l) { return l.wareCode == w.first; });
        if (it != lines.end())
            it->quantity = q;
        else
            lines.push_back({w.first, q});
    }
    SetLines(lines);
    if (!unknown.empty()) env_.warning(UnknownBarcodesWarning(unknown.size()));
    // The terminals' module asks before it clears.
    StockWindows().ClearDctData();
    return true;
}

// Collects the request as the window shows it, unsaved edits included, while the analysis settings
// are those of the last run. createdAt is filled only for a stored request with a time on record.
TRequestPrint TRequestForm::PrintNow() const
{
    TRequestPrint p;
    const TRequestHeader h = HeaderNow();
    p.docNo = h.docNo;
    p.receiverCode = h.receiverCode;
    p.supplierCode = h.supplierCode;
    p.notes = h.notes;
    p.lines = LinesNow();
    if (saver_.Code() >= 0) {
        const db::TDeskRows r =
            data::ParaStorage().OpenRecordSet("select DateTime from wareComings where Code = ?", {saver_.Code()});
        if (!r.Rows.empty() && !r.Rows[0][0].IsNull()) p.createdAt = data::MomentOf(r.Rows[0][0]);
    }
    p.analysisPage = pages_->currentIndex() == 1;
    p.planningDays = ranDays_;
    p.analysisBegin = ranBegin_;
    p.analysisEnd = ranEnd_;
    p.growthOn = ranGrowth_;
    p.provider = env_.provider;
    return p;
}

// Passes on just the stored code, so edits not yet saved do not go with it. The conditions Caption
// applies to the button are tested again here, which covers direct calls.
bool TRequestForm::CreateReceiptClick()
{
    if (saver_.Code() < 0 || env_.receiptsDisabled || !env_.receiptAllowed) return false;
    if (lines_->rowCount() == 0) {
        env_.error("В заявке нет товаров");
        return false;
    }
    if (env_.createReceipt)
        env_.createReceipt(saver_.Code());
    else
        CreateExternalIncomeFromRequest(saver_.Code());
    return true;
}

bool TRequestForm::PrintClick(bool byProviders)
{
    if (lines_->rowCount() == 0) {
        env_.error("В заявке нет товаров");
        return false;
    }
    RegisterInterObjectReportLayouts();
    const TRequestPrint p = PrintNow();
    // The lambda holds p by reference, so it may be called only until this function returns.
    return ShowEditorPrint(byProviders ? kRequestByProvidersTemplate : kRequestReportTemplate,
                           byProviders ? kRequestByProvidersLayout : kRequestReportLayout,
                           [&p, byProviders](const report::TReportTemplate& t) {
                               return PrepareRequestReport(t, p, byProviders);
                           },
                           env_.print, env_.error);
}

// The title and the receipt button follow saver_.Code(), so this has to run again after a save: a
// new request then turns from creating to editing.
void TRequestForm::Caption()
{
    toReceipt_->setVisible(saver_.Code() >= 0 && !env_.receiptsDisabled);
    toReceipt_->setEnabled(env_.receiptAllowed);
    setWindowTitle(QString::fromUtf8(readOnly_              ? "Заявка [просмотр]"
                                     : saver_.Code() < 0    ? "Заявка [создание]"
                                                            : "Заявка [редактирование]"));
}

// Works out a quantity for a ware added by hand from its minimum stock, optimal quantity and
// current stock, counting a null as 0. An unknown ware gives nullopt without a message, because
// AddWare, which the callers run next with the same code, reports it.
std::optional<double> TRequestForm::HandQuantity(std::int32_t wareCode)
{
    const db::TDeskRows r = data::ParaStorage().OpenRecordSet(
        "select w.MinRemainder, a.OptimalQty, w." + data::WareQuantityField() +
            " from Wares w left join WareAttrs a on a.WareCode = w.Code where w.Code = ?",
        {wareCode});
    if (r.Rows.empty()) return std::nullopt;
    const auto num = [](const rtl::Variant& v) { return v.IsNull() ? 0.0 : data::DoubleOf(v); };
    return ProposedRequestQuantity(num(r.Rows[0][0]), num(r.Rows[0][1]), num(r.Rows[0][2]));
}

// The one place where rows enter the grid, and what keeps a ware to a single line. For a ware
// already there it moves the cursor to that line, leaves the quantity alone and returns false. An
// unknown code shows an error and adds nothing. Without a quantity the cell stays blank.
bool TRequestForm::AddWare(std::int32_t wareCode, std::optional<double> quantity)
{
    for (int i = 0; i < lines_->rowCount(); ++i)
        if (lines_->item(i, 0)->text().toInt() == wareCode) {
            lines_->setCurrentCell(i, 2);
            return false;
        }
    const db::TDeskRows w = data::ParaStorage().OpenRecordSet("select Name from Wares where Code = ?", {wareCode});
    if (w.Rows.empty()) {
        env_.error("Товар с кодом " + std::to_string(wareCode) + " не найден");
        return false;
    }
    filling_ = true;
    const int row = lines_->rowCount();
    lines_->insertRow(row);
    auto* code = new QTableWidgetItem(QString::number(wareCode));
    code->setFlags(code->flags() & ~Qt::ItemIsEditable);
    auto* name = new QTableWidgetItem(RqQ(data::TextOf(w.Rows[0][0])));
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    lines_->setItem(row, 0, code);
    lines_->setItem(row, 1, name);
    auto* qty = new QTableWidgetItem(quantity ? QString::number(*quantity, 'g', 12) : QString());
    // The quantity a refused edit returns to.
    qty->setData(Qt::UserRole, qty->text());
    lines_->setItem(row, 2, qty);
    filling_ = false;
    return true;
}

// Grid row i becomes element i, which SortLinesByCode counts on. A blank or unreadable quantity
// comes out as 0.
std::vector<TRequestLine> TRequestForm::LinesNow() const
{
    std::vector<TRequestLine> out;
    for (int i = 0; i < lines_->rowCount(); ++i) {
        bool ok = false;
        const double q = lines_->item(i, 2)->text().replace(',', '.').toDouble(&ok);
        out.push_back({lines_->item(i, 0)->text().toInt(), ok ? q : 0});
    }
    return out;
}

// The grid is emptied first, or AddWare would find the old rows and keep their old quantities. If
// a ware occurs twice in lines, the first one stays.
void TRequestForm::SetLines(const std::vector<TRequestLine>& lines)
{
    lines_->setRowCount(0);
    for (const TRequestLine& l : lines) AddWare(l.wareCode, l.quantity);
}

TRequestHeader TRequestForm::HeaderNow() const
{
    TRequestHeader h;
    h.docNo = number_->text().toStdString();
    const int r = receiver_->currentIndex();
    // -1 stands for no receiver chosen, as it does for the supplier below.
    h.receiverCode = r >= 0 && r < static_cast<int>(receivers_.size()) ? receivers_[static_cast<std::size_t>(r)] : -1;
    h.supplierCode = ProviderAt(supplier_).value_or(-1);
    h.notes = notesText_;
    return h;
}

// Checks, asks and saves; true lets the window close. The refusals come before the question, and
// nothing is written until the operator agrees. View mode has nothing to save and gives true at
// once.
bool TRequestForm::OkClick()
{
    if (readOnly_) return true;
    // The window may have been opened while the shift was open.
    if (!ShiftInProgressForSave(env_.saveChecks, env_.error)) return false;
    const std::vector<TRequestLine> lines = LinesNow();
    const TRequestHeader header = HeaderNow();
    // A new request is made now, a stored one keeps its time.
    const rtl::TDateTime moment =
        saver_.Code() >= 0 ? data::MomentOf(data::ParaStorage().SelectValue(
                                 "select DateTime from wareComings where code = ?", {saver_.Code()}))
                           : env_.now();
    // The moment tested is the request's own, not today, so an old request can be refused while a
    // new one passes.
    if (!MomentAllowedForSave(env_.saveChecks, moment, kEditInClosedPeriodText, env_.error)) return false;
    if (const auto e = RequestSaveError(lines, saver_.Code() >= 0, header.docNo, header.receiverCode)) {
        env_.error(*e);
        return false;
    }
    if (!env_.confirm("Сохранить заявку?")) return false;
    try {
        // The box takes the number Save returns, in case it is not the one typed.
        number_->setText(RqQ(saver_.Save(header, lines)));
    } catch (const std::exception& e) {
        // The request may be stored already (a failed file): the window
        // keeps its code, so OK again does not store it twice.
        number_->setText(RqQ(data::TextOf(data::ParaStorage().SelectValue(
            "select docNo from wareComings where code = ?", {saver_.Code()}))));
        // saver_.Code() is asked again because the save may have failed before or after the
        // request got its code.
        toFile_->setEnabled(saver_.Code() >= 0);
        Caption();
        env_.error(e.what());
        return false;
    }
    toFile_->setEnabled(true);
    Caption();
    // Written only after a good save, and read by the constructor to open the same page next time.
    // It is one setting shared by all requests.
    data::ParaStorage().ExecSQL("UPDATE TradeConfig SET LastWareComingRequestPageIndex = ?", {pages_->currentIndex()});
    env_.info("Заявка успешно сформирована.");
    return true;
}

// Writes the request as stored, read anew from the database, so unsaved edits in the grid do not
// reach the file. Returns the file name, or an empty string when the request is not stored, the
// grid has no lines, no folder is set or an error occurs.
std::string TRequestForm::SaveToTextFile()
{
    if (saver_.Code() < 0) return {};
    if (lines_->rowCount() == 0) {
        env_.error("В заявке нет товаров");
        return {};
    }
    try {
        TRequestParaDoc doc;
        doc.code = saver_.Code();
        doc.LoadFromDB();
        const TExchangeSettings s = env_.folders ? env_.folders(doc.providerCode) : TExchangeSettings{};
        // receiverFolder comes first and ioLongPath is the fallback; after Trim a value of mere
        // spaces counts as empty.
        std::string folder = rtl::text::Trim(s.receiverFolder);
        if (folder.empty()) folder = rtl::text::Trim(s.ioLongPath);
        if (folder.empty()) {
            env_.error(kNoExchangePath);
            return {};
        }
        const std::string name = WriteTextRequest(folder, BuildTextRequest(doc, env_.ownObject, rtl::DateTimeToStr(doc.createdAt)));
        env_.info("Заявка сохранена в файл \"" + name + "\"");
        return name;
    } catch (const std::exception& e) {
        env_.error(e.what());
        return {};
    }
}

// Runs the window modally and gives true when it was closed with Ok, which in view mode does not
// mean that anything was saved.
bool ShowRequest(std::int32_t code, bool readOnly, const TRequestWindowEnv& env)
{
    TRequestForm form(code, readOnly, env);
    return form.exec() == QDialog::Accepted;
}

}  // namespace warehouse::editors
