/*
 * Holds the credit tables and product parameters as a tree of nodes with typed values, and reads
 * and writes that tree as XML. Loading runs from LoadFromFile through LoadFromText to LoadFromXml,
 * where nodes read their attributes and sets build their items from child elements. Values are
 * addressed by the order in which AddValue added them. A change climbs from a node through its
 * parents to the root, and BeginUpdate and EndUpdate hold the notices back until a batch is done.
 */
#include "drivers/proccard/proccard_remote_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/xml/xml_document.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace proccard {

namespace {

[[noreturn]] void Fail(const std::string& text) { throw ECreditTablesError(text); }

// Limits what an outside file may make us hold: far beyond any real table.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

}  // namespace

// ---- values ----

TProccardConfigValue::TProccardConfigValue(TProccardConfigNode& node, TProccardConfigValueDescription description)
    : description_(std::move(description))
{
}

// The description's type decides which variant member comes back. Booleans accept a number,
// nonzero being true, or the words true and false in upper or lower case: 2 and TRUE both give
// true.
TProccardConfigValue::TData TProccardConfigValue::FromText(std::string_view text) const
{
    switch (description_.type) {
    case kVarInteger:
        return rtl::StrToInt(text);
    case kVarFloat:
        return rtl::StrToFloat(text);
    case kVarBoolean: {
        std::int32_t v = 0;
        if (rtl::TryStrToInt(text, v)) return v != 0;
        std::string lower(text);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == "true") return true;
        if (lower == "false") return false;
        throw rtl::EConvertError(rtl::Format("'%s' is not a valid boolean value", {std::string(text)}));
    }
    case kVarText:
        return std::string(text);
    default:
        Fail(rtl::Format("Var type $%.4x not supported", {description_.type}));
    }
}

// An empty value answers with its default, parsed anew on each call. A default that does not fit
// its type is therefore noticed on reading, not when the value is added.
TProccardConfigValue::TData TProccardConfigValue::Get() const
{
    if (!IsEmpty()) return value_;
    return FromText(description_.defaultValue);
}

// Tells whether this counts as a change. While the value is empty the comparison is skipped, so
// storing even the default's own number gives true.
bool TProccardConfigValue::Set(TData value)
{
    if (!IsEmpty() && value_ == value) return false;
    value_ = std::move(value);
    return true;
}

std::string TProccardConfigValue::ToText() const
{
    const TData v = Get();
    if (const auto* i = std::get_if<std::int32_t>(&v)) return std::to_string(*i);
    if (const auto* f = std::get_if<double>(&v)) return rtl::FloatToStr(*f);
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "1" : "0";
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

// ---- nodes ----

TProccardConfigNode::TProccardConfigNode(TProccardConfigNode* parent, std::string name)
    : parent_(parent), name_(std::move(name))
{
}

TProccardConfigNode::~TProccardConfigNode() = default;

// The position of the call becomes the value's index, so reordering AddValue calls in a
// constructor shifts what the index-based getters return.
void TProccardConfigNode::AddValue(std::string name, std::string description, int type, std::string defaultValue)
{
    if (type != kVarInteger && type != kVarFloat && type != kVarBoolean && type != kVarText)
        Fail(rtl::Format("Var type $%.4x not supported", {type}));
    values_.push_back(std::make_unique<TProccardConfigValue>(
        *this, TProccardConfigValueDescription{std::move(name), std::move(description), type, std::move(defaultValue)}));
}

TProccardConfigValue::TData TProccardConfigNode::GetValueByIndex(int index) const
{
    if (index < 0 || index >= ValueCount()) Fail(rtl::Format("Can't get value: index (%d) out of bounds", {index}));
    return values_[static_cast<std::size_t>(index)]->Get();
}

// Converts from whatever type is stored: a float loses its fraction toward zero, so 2.9 gives 2, a
// boolean gives 1 or 0, and text is parsed.
std::int32_t TProccardConfigNode::GetIntValue(int index) const
{
    const auto v = GetValueByIndex(index);
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (const auto* f = std::get_if<double>(&v)) return static_cast<std::int32_t>(*f);
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (const auto* s = std::get_if<std::string>(&v)) return rtl::StrToInt(*s);
    return 0;
}

double TProccardConfigNode::GetFloatValue(int index) const
{
    const auto v = GetValueByIndex(index);
    if (const auto* f = std::get_if<double>(&v)) return *f;
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (const auto* s = std::get_if<std::string>(&v)) return rtl::StrToFloat(*s);
    return 0;
}

std::string TProccardConfigNode::GetTextValue(int index) const
{
    if (index < 0 || index >= ValueCount()) Fail(rtl::Format("Can't get value: index (%d) out of bounds", {index}));
    return values_[static_cast<std::size_t>(index)]->ToText();
}

// The value is stored in the type it arrives in, without conversion to the described one.
void TProccardConfigNode::SetValueByIndex(int index, TProccardConfigValue::TData value)
{
    if (index < 0 || index >= ValueCount()) Fail(rtl::Format("Can't set value: index (%d) out of bounds", {index}));
    if (values_[static_cast<std::size_t>(index)]->Set(std::move(value))) Changed();
}

void TProccardConfigNode::SetIntValue(int index, std::int32_t value) { SetValueByIndex(index, value); }

void TProccardConfigNode::BeginUpdate() { ++updates_; }

// Pairs with BeginUpdate and may nest; the outermost call passes on a change noted meanwhile. A
// surplus call does nothing, as the count does not go below zero.
void TProccardConfigNode::EndUpdate()
{
    if (updates_ > 0 && --updates_ == 0 && pending_) Changed();
}

// Inside an update the change is only noted in pending_. Otherwise the parents are told first,
// then this node's listeners. If an ancestor is updating, the climb sets that ancestor's pending_
// and the listeners here are skipped.
void TProccardConfigNode::Changed()
{
    if (updates_ > 0) {
        pending_ = true;
        return;
    }
    pending_ = false;
    bool ancestorUpdating = false;
    // Looked up before the climb, because a parent's listener may begin or end an update.
    for (TProccardConfigNode* p = parent_; p != nullptr; p = p->parent_) ancestorUpdating |= p->updates_ > 0;
    if (parent_ != nullptr) parent_->Changed();
    if (ancestorUpdating) return;
    // A copy, so a listener that adds another does not invalidate the loop.
    const auto listeners = listeners_;
    for (const auto& [listener, userData] : listeners) listener(userData, *this);
}

void TProccardConfigNode::AddListener(TListener listener, void* userData)
{
    listeners_.emplace_back(std::move(listener), userData);
}

void TProccardConfigNode::LoadFromXml(const core::TXMLNode& element)
{
    BeginUpdate();
    try {
        DoLoadFromXml(element);
    } catch (...) {
        // Lowers the count directly, since EndUpdate would announce a half-read node.
        --updates_;
        throw;
    }
    EndUpdate();
    // Announces the load even when no value differed.
    Changed();
}

void TProccardConfigNode::SaveToXml(core::TXMLNode& element) const { DoSaveToXml(element); }

void TProccardConfigNode::DoLoadFromXml(const core::TXMLNode& element)
{
    for (const auto& value : values_) {
        try {
            const core::TXMLAttribute* a = element.GetAttributeByName(value->Description().name);
            // A missing attribute empties the value, so its default applies again instead of what
            // an earlier load left.
            if (value->Set(a != nullptr ? value->FromText(a->GetValue()) : TProccardConfigValue::TData{})) Changed();
        } catch (const std::exception& e) {
            // Adds the value and node names, as a bare conversion error would not say where in the
            // file it arose.
            Fail("Error loading value \"" + value->Description().name + "\" from node \"" + name_ + "\"\r\n" +
                 e.what());
        }
    }
}

void TProccardConfigNode::DoSaveToXml(core::TXMLNode& element) const
{
    for (const auto& value : values_) {
        try {
            // Defaults are written out too: a table without an id is saved with id -1, and after
            // reading back that value is explicit.
            element.AddAttribute(value->Description().name, value->ToText());
        } catch (const std::exception& e) {
            Fail("Error while saving value \"" + value->Description().name + "\" to node \"" + name_ + "\"\r\n" +
                 e.what());
        }
    }
}

// ---- sets ----

template <class TItem>
void TProccardConfigSet<TItem>::DoLoadFromXml(const core::TXMLNode& element)
{
    TProccardConfigNode::DoLoadFromXml(element);
    // Read aside: a failure anywhere leaves the set as it was.
    std::vector<std::unique_ptr<TItem>> read;
    for (std::int32_t i = 0; i < element.GetChildCount(); ++i) {
        const core::TXMLNode* child = element.GetChild(i);
        if (child->GetName() != childName_) continue;
        auto item = std::make_unique<TItem>(this);
        item->LoadFromXml(*child);
        read.push_back(std::move(item));
    }
    // The old items are destroyed here, so references taken from the getters before a load must
    // not be used after it.
    items_ = std::move(read);
    Changed();
}

template <class TItem>
void TProccardConfigSet<TItem>::DoSaveToXml(core::TXMLNode& element) const
{
    TProccardConfigNode::DoSaveToXml(element);
    for (const auto& item : items_) item->SaveToXml(*element.AddChild(childName_));
}

TProccardCreditTableRecord::TProccardCreditTableRecord(TProccardConfigNode* parent)
    : TProccardConfigNode(parent, "Record")
{
    AddValue("volume", "Количество", kVarFloat, "0");
    AddValue("discount", "Скидка", kVarFloat, "0");
}

TProccardCreditTable::TProccardCreditTable(TProccardConfigNode* parent)
    : TProccardConfigSet(parent, "Table", "Record")
{
    AddValue("id", "Код таблицы", kVarInteger, "-1");
    AddValue("name", "Имя таблицы", kVarText, "");
}

TProccardCreditTableRecord& TProccardCreditTable::GetRecord(int index) const
{
    if (index < 0 || index >= Count()) Fail(rtl::Format("Несуществующий индекс (%d) таблицы кредитования", {index}));
    return Item(index);
}

TProccardCreditTableSet::TProccardCreditTableSet(TProccardConfigNode* parent)
    : TProccardConfigSet(parent, "CreditTables", "Table")
{
}

TProccardCreditTable& TProccardCreditTableSet::GetTable(int index) const
{
    if (index < 0 || index >= Count()) Fail(rtl::Format("Несуществующий индекс (%d) таблицы кредитования", {index}));
    return Item(index);
}

TProccardProductParams::TProccardProductParams(TProccardConfigNode* parent) : TProccardConfigNode(parent, "Record")
{
    AddValue("Code", "Код НП", kVarInteger, "-1");
    AddValue("name", "Наименование НП", kVarText, "");
    AddValue("tableID", "Код таблицы", kVarInteger, "-1");
}

TProccardProductParamsSet::TProccardProductParamsSet(TProccardConfigNode* parent)
    : TProccardConfigSet(parent, "Products", "Record")
{
}

TProccardProductParams& TProccardProductParamsSet::GetProductParams(int index) const
{
    if (index < 0 || index >= Count())
        Fail(rtl::Format("Product params index (%d) out of bounds (%d)", {index, Count()}));
    return Item(index);
}

// The set's template members are defined in this file, so a new item type needs its own line here
// for other files to link against them.
template class TProccardConfigSet<TProccardCreditTableRecord>;
template class TProccardConfigSet<TProccardCreditTable>;
template class TProccardConfigSet<TProccardProductParams>;

// ---- root ----

TProccardDriverRemoteConfig::TProccardDriverRemoteConfig(std::string rootName)
    : TProccardConfigNode(nullptr, rootName.empty() ? "ProccardDriverRemoteConfig" : rootName),
      rootName_(rootName.empty() ? "ProccardDriverRemoteConfig" : std::move(rootName)),
      tables_(std::make_unique<TProccardCreditTableSet>(this)),
      products_(std::make_unique<TProccardProductParamsSet>(this))
{
    // This is index 0, which Clear() resets by position; a value added before it would be reset in
    // its place.
    AddValue("tableID", "Код таблицы", kVarInteger, "-1");
}

TProccardDriverRemoteConfig::~TProccardDriverRemoteConfig() = default;

void TProccardDriverRemoteConfig::LoadFromFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(rtl::Format("Ошибка загрузки данных из файла %s:\r\n%s", {path, std::string(std::strerror(errno))}));
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before data came, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved before the close, which may change errno.
            const std::string error = std::strerror(errno);
            ::close(fd);
            Fail(rtl::Format("Ошибка загрузки данных из файла %s:\r\n%s", {path, error}));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked while reading, so an oversized or endless source is dropped at most one 64 KB
        // buffer past the 16 MB limit.
        if (text.size() > kMaxFileBytes) {
            ::close(fd);
            Fail("Файл поврежден или имеет неправильный формат");
        }
    }
    ::close(fd);
    LoadFromText(text);
}

void TProccardDriverRemoteConfig::LoadFromText(std::string_view text)
{
    core::TXMLDocument doc;
    // The size is tested again for callers that pass text directly, and the root for null because
    // it is dereferenced next.
    if (text.size() > kMaxFileBytes || !doc.LoadFromString(text) || doc.GetRoot() == nullptr)
        Fail("Файл поврежден или имеет неправильный формат");
    const core::TXMLNode& root = *doc.GetRoot();
    // A file of another kind is refused here, before anything in the tree has changed.
    if (root.GetName() != rootName_) Fail("Неправильный заголовок файла (\"" + root.GetName() + "\")");
    LoadFromXml(root);
}

std::string TProccardDriverRemoteConfig::SaveToText() const
{
    core::TXMLDocument doc;
    SaveToXml(*doc.CreateNewRoot(rootName_));
    return doc.AsString();
}

// Both sets and the table code change under one update, so the root's listeners are not called for
// each step.
void TProccardDriverRemoteConfig::Clear()
{
    BeginUpdate();
    tables_->ClearItems();
    products_->ClearItems();
    SetIntValue(0, -1);
    EndUpdate();
}

void TProccardDriverRemoteConfig::DoLoadFromXml(const core::TXMLNode& element)
{
    // Emptied before reading, so a file without one of the sections leaves that set empty rather
    // than holding the previous rows.
    tables_->ClearItems();
    products_->ClearItems();
    TProccardConfigNode::DoLoadFromXml(element);
    if (const core::TXMLNode* t = element.GetChildByName("CreditTables")) tables_->LoadFromXml(*t);
    if (const core::TXMLNode* p = element.GetChildByName("Products")) products_->LoadFromXml(*p);
}

void TProccardDriverRemoteConfig::DoSaveToXml(core::TXMLNode& element) const
{
    TProccardConfigNode::DoSaveToXml(element);
    // The section names are the ones DoLoadFromXml looks up; changing one side alone would make
    // saved rows vanish on loading.
    tables_->SaveToXml(*element.AddChild("CreditTables"));
    products_->SaveToXml(*element.AddChild("Products"));
}

}  // namespace proccard
