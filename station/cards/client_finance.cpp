#include "station/cards/client_finance.h"

#include <atomic>
#include <filesystem>
#include <mutex>

#include "core/base/system/install_folders.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/streams/object_frame.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"

namespace station {

namespace {

constexpr std::string_view kLogTag = "ClientFinance";

std::mutex keyLock;
std::uint64_t financeKey = static_cast<std::uint64_t>(kBuiltInClientFinanceKeyHigh) << 32 | kBuiltInClientFinanceKeyLow;
std::atomic<bool> builtInWarned{false};

bool IsBuiltIn(std::uint64_t key)
{
    return key == (static_cast<std::uint64_t>(kBuiltInClientFinanceKeyHigh) << 32 | kBuiltInClientFinanceKeyLow);
}

std::uint64_t KeyForUse()
{
    std::lock_guard lock(keyLock);
    if (IsBuiltIn(financeKey) && !builtInWarned.exchange(true))
        core::Log(kLogTag, "warning: cbi.dat uses the built-in key; set the station's own key in the settings");
    return financeKey;
}

}  // namespace

const rtl::ClassInfo& TBalanceByProductItem::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TBalanceByProductItem>("TBalanceByProductItem", &rtl::TCollectionItem::StaticClassInfo())
            .Prop("ProductCode", &TBalanceByProductItem::ProductCode)
            .Prop("Balance", &TBalanceByProductItem::Balance)
            .Prop("CreditDepth", &TBalanceByProductItem::CreditDepth)
            .Prop("CurrentDebit", &TBalanceByProductItem::CurrentDebit)
            .Build();
    return info;
}

const rtl::ClassInfo& TBalanceByProductCol::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TBalanceByProductCol>("TBalanceByProductCol", &rtl::TCollection::StaticClassInfo()).Build();
    return info;
}

const rtl::ClassInfo& TLimitByProductItem::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TLimitByProductItem>("TLimitByProductItem", &rtl::TCollectionItem::StaticClassInfo())
            .Prop("ProductCode", &TLimitByProductItem::ProductCode)
            .Prop("Remainder", &TLimitByProductItem::Remainder)
            .Prop("CurrentDebit", &TLimitByProductItem::CurrentDebit)
            .Build();
    return info;
}

const rtl::ClassInfo& TLimitByProductCol::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TLimitByProductCol>("TLimitByProductCol", &rtl::TCollection::StaticClassInfo()).Build();
    return info;
}

const rtl::ClassInfo& TClientFinanceInfoItem::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TClientFinanceInfoItem>("TClientFinanceInfoItem", &rtl::TCollectionItem::StaticClassInfo())
            .Prop("ClientCode", &TClientFinanceInfoItem::ClientCode)
            .Prop("BalanceByProductCol", &TClientFinanceInfoItem::BalanceByProductCol,
                  &TClientFinanceInfoItem::SetBalanceByProductCol)
            .Prop("LimitByProductCol", &TClientFinanceInfoItem::LimitByProductCol,
                  &TClientFinanceInfoItem::SetLimitByProductCol)
            .Build();
    return info;
}

const rtl::ClassInfo& TClientFinanceInfoCol::StaticClassInfo()
{
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TClientFinanceInfoCol>("TClientFinanceInfoCol", &rtl::TCollection::StaticClassInfo()).Build();
    return info;
}

const std::unique_ptr<TBalanceByProductCol>& TClientFinanceInfoItem::BalanceByProductCol() const
{
    if (!balances_) balances_ = std::make_unique<TBalanceByProductCol>();
    return balances_;
}

const std::unique_ptr<TLimitByProductCol>& TClientFinanceInfoItem::LimitByProductCol() const
{
    if (!limits_) limits_ = std::make_unique<TLimitByProductCol>();
    return limits_;
}

TClientFinanceInfoItem& TClientFinanceInfoCol::AddClient(std::int32_t clientCode)
{
    auto& item = static_cast<TClientFinanceInfoItem&>(Add());
    item.ClientCode = clientCode;
    return item;
}

void RegisterClientFinanceClasses()
{
    rtl::RegisterClasses({&TBalanceByProductItem::StaticClassInfo(), &TBalanceByProductCol::StaticClassInfo(),
                          &TLimitByProductItem::StaticClassInfo(), &TLimitByProductCol::StaticClassInfo(),
                          &TClientFinanceInfoItem::StaticClassInfo(), &TClientFinanceInfoCol::StaticClassInfo()});
}

// ---- Lookups ----

TClientFinanceInfoItem* FindClientFinanceInfo(const TClientFinanceInfoCol* col, std::int32_t clientCode)
{
    if (!col) return nullptr;
    for (int i = 0; i < col->Count(); ++i) {
        auto* item = dynamic_cast<TClientFinanceInfoItem*>(&col->Item(i));
        if (item && item->ClientCode == clientCode) return item;
    }
    return nullptr;
}

bool HasClientFinanceInfo(const TClientFinanceInfoCol* col, std::int32_t clientCode)
{
    return FindClientFinanceInfo(col, clientCode) != nullptr;
}

namespace {
template <class Item>
Item* FindByProduct(const rtl::TCollection& col, std::int32_t productCode)
{
    for (int i = 0; i < col.Count(); ++i) {
        auto* item = dynamic_cast<Item*>(&col.Item(i));
        if (item && item->ProductCode == productCode) return item;
    }
    return nullptr;
}
}  // namespace

TBalanceByProductItem* FindClientBalanceByProduct(const TClientFinanceInfoCol* col, std::int32_t clientCode,
                                                  std::int32_t productCode)
{
    const TClientFinanceInfoItem* client = FindClientFinanceInfo(col, clientCode);
    return client ? FindByProduct<TBalanceByProductItem>(*client->BalanceByProductCol(), productCode) : nullptr;
}

bool HasClientBalanceByProduct(const TClientFinanceInfoCol* col, std::int32_t clientCode, std::int32_t productCode)
{
    return FindClientBalanceByProduct(col, clientCode, productCode) != nullptr;
}

TLimitByProductItem* FindClientLimitByProduct(const TClientFinanceInfoCol* col, std::int32_t clientCode,
                                              std::int32_t productCode)
{
    const TClientFinanceInfoItem* client = FindClientFinanceInfo(col, clientCode);
    return client ? FindByProduct<TLimitByProductItem>(*client->LimitByProductCol(), productCode) : nullptr;
}

bool HasClientLimitByProduct(const TClientFinanceInfoCol* col, std::int32_t clientCode, std::int32_t productCode)
{
    return FindClientLimitByProduct(col, clientCode, productCode) != nullptr;
}

// ---- Key and file ----

void SetClientFinanceKey(std::uint32_t low, std::uint32_t high)
{
    if (low == 0 && high == 0) throw rtl::Exception("Ключ файла баланса клиентов не может быть нулевым");
    std::lock_guard lock(keyLock);
    financeKey = static_cast<std::uint64_t>(high) << 32 | low;
    if (IsBuiltIn(financeKey)) builtInWarned = false;
}

bool ClientFinanceKeyIsBuiltIn()
{
    std::lock_guard lock(keyLock);
    return IsBuiltIn(financeKey);
}

std::string ClientFinanceInfoFileName() { return core::RudDbDir() + kClientFinanceFileName; }

std::unique_ptr<TClientFinanceInfoCol> ReadClientFinanceInfo(rtl::TStream& stream)
{
    std::unique_ptr<rtl::TObject> object = core::ReadObjectFromStream(stream, KeyForUse());
    if (auto* col = dynamic_cast<TClientFinanceInfoCol*>(object.get())) {
        object.release();
        return std::unique_ptr<TClientFinanceInfoCol>(col);
    }
    throw rtl::Exception(object ? "another class in the file" : "no object in the file");
}

std::unique_ptr<TClientFinanceInfoCol> LoadClientFinanceInfo(const std::string& fileName)
{
    if (!os::FileExists(fileName)) return nullptr;
    try {
        os::TFileStream file(fileName, os::fmOpenRead | os::fmShareDenyWrite);
        return ReadClientFinanceInfo(file);
    } catch (const std::exception& e) {
        core::Logf(kLogTag, "%s unreadable: %s", {fileName, std::string(e.what())});
    }
    core::ShowError(kClientFinanceReadError, "Ошибка");
    return nullptr;
}

void SaveClientFinanceInfo(const TClientFinanceInfoCol& col, const std::string& fileName)
{
    const std::string temporary = fileName + ".new";
    {
        os::TFileStream file(temporary, os::fmCreate);
        core::WriteObjectToStream(file, &col, KeyForUse());
        file.Flush();
    }
    std::filesystem::rename(temporary, fileName);
}

}  // namespace station
