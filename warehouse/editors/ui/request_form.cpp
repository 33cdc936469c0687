#include "warehouse/editors/ui/request_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/convert/utils_text.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "warehouse/documents/para_incomes.h"

namespace warehouse::editors {

namespace {

QString RqQ(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TRequestForm::TRequestForm(std::int32_t code, bool readOnly, TRequestWindowEnv env, QWidget* parent)
    : QDialog(parent),
      env_(std::move(env)),
      saver_(TRequestSaver::TEnv{env_.now, env_.ownObject, env_.autocreateFile,
                                 [this](const TRequestParaDoc& doc) {
                                     TExchangeSettings s;
                                     if (env_.folders) s = env_.folders(doc.providerCode);
                                     return WriteRequestFile(doc, s, env_.ownObject, [this](const std::string& f) {
                                         return !env_.confirm || env_.confirm("Сохранить накладную в " + f + "?");
                                     });
                                 }}),
      readOnly_(readOnly)
{
    if (!env_.confirm)
        env_.confirm = [this](const std::string& t) {
            return QMessageBox::question(this, QString::fromUtf8("Подтвердите"), RqQ(t)) == QMessageBox::Yes;
        };
    if (!env_.info)
        env_.info = [this](const std::string& t) { QMessageBox::information(this, QString::fromUtf8("Информация"), RqQ(t)); };
    if (!env_.error)
        env_.error = [this](const std::string& t) { QMessageBox::critical(this, QString::fromUtf8("Ошибка"), RqQ(t)); };
    auto* top = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    number_ = new QLineEdit(this);
    receiver_ = new QComboBox(this);
    notes_ = new QLineEdit(this);
    form->addRow(QString::fromUtf8("Номер"), number_);
    form->addRow(QString::fromUtf8("Получатель"), receiver_);
    form->addRow(QString::fromUtf8("Примечания"), notes_);
    top->addLayout(form);
    auto* add = new QHBoxLayout;
    wareCode_ = new QLineEdit(this);
    auto* addBtn = new QPushButton(QString::fromUtf8("Добавить"), this);
    add->addWidget(new QLabel(QString::fromUtf8("Код товара"), this));
    add->addWidget(wareCode_);
    add->addWidget(addBtn);
    top->addLayout(add);
    lines_ = new QTableWidget(0, 3, this);
    lines_->setHorizontalHeaderLabels(
        {QString::fromUtf8("Код"), QString::fromUtf8("Наименование"), QString::fromUtf8("Запрашиваемое кол-во")});
    lines_->horizontalHeader()->setStretchLastSection(true);
    top->addWidget(lines_, 1);
    auto* buttons = new QHBoxLayout;
    toFile_ = new QPushButton(QString::fromUtf8("Сохранить в файл"), this);
    auto* ok = new QPushButton(QString::fromUtf8("Ок"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    buttons->addWidget(toFile_);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    for (const auto& r : data::ParaStorage().OpenRecordSet("select Code, Name from TradeObjs order by Code").Rows) {
        receivers_.push_back(data::IntOf(r[0]));
        receiver_->addItem(RqQ(data::TextOf(r[1])));
    }
    receiver_->setCurrentIndex(receivers_.size() == 1 ? 0 : -1);
    saver_.Reset(code);
    if (code >= 0) {
        TRequestParaDoc doc;
        doc.code = code;
        doc.LoadFromDB();
        number_->setText(RqQ(doc.docNo));
        notes_->setText(RqQ(doc.notes));
        for (std::size_t i = 0; i < receivers_.size(); ++i)
            if (receivers_[i] == doc.providerCode) receiver_->setCurrentIndex(static_cast<int>(i));
        for (std::int32_t i = 0; i < doc.GetDetails().GetCount(); ++i)
            AddWare(doc.GetDetails().GetDetail(i).wareCode, doc.GetDetails().GetDetail(i).quantity);
    } else {
        number_->setText(RqQ(TRequestParaDoc().GenerateDocNo()));
    }
    toFile_->setEnabled(code >= 0);
    if (readOnly_) {
        number_->setReadOnly(true);
        notes_->setReadOnly(true);
        receiver_->setEnabled(false);
        wareCode_->setEnabled(false);
        addBtn->setEnabled(false);
        lines_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        cancel->hide();
    }
    Caption();
    connect(addBtn, &QPushButton::clicked, this, [this] {
        const std::string t = wareCode_->text().trimmed().toStdString();
        if (!core::utils::AllDigits(t) || t.size() > 9) {
            env_.error("Введено некорректное знаечение кода товара");
            return;
        }
        AddWare(std::stoi(t), 1);
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (OkClick()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (env_.confirm(saver_.Code() < 0 ? "Отменить создание заявки?" : "Отменить редактирование заявки?"))
            reject();
    });
    connect(toFile_, &QPushButton::clicked, this, [this] { SaveToTextFile(); });
}

void TRequestForm::Caption()
{
    setWindowTitle(QString::fromUtf8(readOnly_              ? "Заявка [просмотр]"
                                     : saver_.Code() < 0    ? "Заявка [создание]"
                                                            : "Заявка [редактирование]"));
}

bool TRequestForm::AddWare(std::int32_t wareCode, double quantity)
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
    const int row = lines_->rowCount();
    lines_->insertRow(row);
    auto* code = new QTableWidgetItem(QString::number(wareCode));
    code->setFlags(code->flags() & ~Qt::ItemIsEditable);
    auto* name = new QTableWidgetItem(RqQ(data::TextOf(w.Rows[0][0])));
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    lines_->setItem(row, 0, code);
    lines_->setItem(row, 1, name);
    lines_->setItem(row, 2, new QTableWidgetItem(QString::number(quantity, 'g', 12)));
    return true;
}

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

TRequestHeader TRequestForm::HeaderNow() const
{
    TRequestHeader h;
    h.docNo = number_->text().toStdString();
    const int r = receiver_->currentIndex();
    h.receiverCode = r >= 0 && r < static_cast<int>(receivers_.size()) ? receivers_[static_cast<std::size_t>(r)] : -1;
    h.notes = notes_->text().toStdString();
    return h;
}

bool TRequestForm::OkClick()
{
    if (readOnly_) return true;
    const std::vector<TRequestLine> lines = LinesNow();
    const TRequestHeader header = HeaderNow();
    if (const auto e = RequestSaveError(lines, saver_.Code() >= 0, header.docNo, header.receiverCode)) {
        env_.error(*e);
        return false;
    }
    if (!env_.confirm("Сохранить заявку?")) return false;
    try {
        number_->setText(RqQ(saver_.Save(header, lines)));
    } catch (const std::exception& e) {
        // The request may be stored already (a failed file): the window
        // keeps its code, so OK again does not store it twice.
        number_->setText(RqQ(data::TextOf(data::ParaStorage().SelectValue(
            "select docNo from wareComings where code = ?", {saver_.Code()}))));
        toFile_->setEnabled(saver_.Code() >= 0);
        Caption();
        env_.error(e.what());
        return false;
    }
    toFile_->setEnabled(true);
    Caption();
    env_.info("Заявка успешно сформирована.");
    return true;
}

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

bool ShowRequest(std::int32_t code, bool readOnly, const TRequestWindowEnv& env)
{
    TRequestForm form(code, readOnly, env);
    return form.exec() == QDialog::Accepted;
}

}  // namespace warehouse::editors
