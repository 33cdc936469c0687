#include "drivers/proccard/proccard_credit_dialog.h"

#include "data/events/event_values.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace proccard {

void TCreditDialog::SetConfig(const TProccardDriverRemoteConfig* config)
{
    config_ = config;
    Refresh();
}

void TCreditDialog::SetRudProducts(std::vector<TRudProduct> products)
{
    rud_ = std::move(products);
    Refresh();
}

void TCreditDialog::Refresh()
{
    if (refreshing_) return;
    refreshing_ = true;
    products_.clear();
    records_.clear();
    product_ = record_ = -1;
    if (config_ != nullptr) {
        const TProccardProductParamsSet& set = config_->Products();
        for (int i = 0; i < set.GetProductCount(); ++i) {
            const TProccardProductParams& p = set.GetProductParams(i);
            const int code = p.Code();
            const TRudProduct* rud = nullptr;
            for (const TRudProduct& r : rud_) {
                if (r.code == code) {
                    rud = &r;
                    break;
                }
            }
            if (rud == nullptr) continue;
            int table = p.TableId();
            if (table == -1) table = config_->TableId();
            if (table == -1) continue;
            products_.push_back({code, rud->name, table, static_cast<double>(rud->price) / 10000});
        }
        const TProccardCreditTableSet& tables = config_->CreditTables();
        for (int i = 0; i < tables.GetCount(); ++i) {
            const TProccardCreditTable& t = tables.GetTable(i);
            for (int k = 0; k < t.GetCount(); ++k)
                records_.push_back({t.Id(), t.GetRecord(k).Volume(), t.GetRecord(k).Discount()});
        }
    }
    refreshing_ = false;
    SelectProduct(products_.empty() ? -1 : 0);
}

std::vector<TCreditDialog::TRecordRow> TCreditDialog::Records() const
{
    std::vector<TRecordRow> out;
    if (product_ < 0) return out;
    for (const TRecordRow& r : records_)
        if (r.id == products_[static_cast<std::size_t>(product_)].tableId) out.push_back(r);
    return out;
}

void TCreditDialog::SelectProduct(int index)
{
    product_ = index >= 0 && index < static_cast<int>(products_.size()) ? index : -1;
    record_ = Records().empty() ? -1 : 0;
    ShowSelection();
}

void TCreditDialog::SelectRecord(int index)
{
    record_ = index >= 0 && index < static_cast<int>(Records().size()) ? index : -1;
    ShowSelection();
}

double TCreditDialog::RowSum(double price, double volume, double discount)
{
    const std::int64_t ml = rtl::RoundToInt64(static_cast<long double>(volume) * 1000, rtl::Rounding::HalfEven);
    return data::mlDozeCost(ml, 0, discount, rtl::Currency::FromDouble(price)).ToDouble();
}

void TCreditDialog::ShowSelection()
{
    if (refreshing_ || product_ < 0 || record_ < 0) return;
    const TProductRow& p = products_[static_cast<std::size_t>(product_)];
    const TRecordRow r = Records()[static_cast<std::size_t>(record_)];
    productLabel_ = "НП: " + p.name;
    volumeLabel_ = "Количество: " + rtl::Format("%.2fл", {r.volume});
    discountLabel_ = "Скидка: " + rtl::Format("%.2f%%", {r.discount});
}

bool TCreditDialog::Confirm()
{
    if (product_ < 0 || record_ < 0) return false;
    const TProductRow& p = products_[static_cast<std::size_t>(product_)];
    const TRecordRow r = Records()[static_cast<std::size_t>(record_)];
    choice_ = {p.code, r.volume, p.price, r.discount};
    return true;
}

}  // namespace proccard
