// The credit tables the office sends as "proccarddrvcfg.xml": which fixed
// volumes a card may be topped up with for each product, and the discount
// of each. A small tree of configuration nodes, each with typed values kept
// as attributes of its element:
//
//   <ProccardDrvCfg tableID="1">
//     <CreditTables>
//       <Table id="1" name="..."><Record volume="10" discount="5"/></Table>
//     </CreditTables>
//     <Products><Record Code="95" name="ДТ" tableID="1"/></Products>
//   </ProccardDrvCfg>
//
// A product (the station's code) names its table; -1 takes the root's
// table. Numbers are read with the regional decimal separator, as the
// office writes them. The file comes from outside: every failure is a
// Russian or the original English text, never a crash, and a set that
// fails to read keeps what it held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace core {
class TXMLNode;
}

namespace proccard {

// A credit tables file or value refused, with its text.
class ECreditTablesError : public rtl::Exception {
public:
    using Exception::Exception;
};

enum TConfigVarType : int { kVarInteger = 3, kVarFloat = 5, kVarBoolean = 11, kVarText = 256 };

struct TProccardConfigValueDescription {
    std::string name;         // the attribute
    std::string description;  // the Russian label
    int type = kVarInteger;
    std::string defaultValue;  // as text
};

class TProccardConfigNode;

class TProccardConfigValue {
public:
    using TData = std::variant<std::monostate, std::int32_t, double, bool, std::string>;
    TProccardConfigValue(TProccardConfigNode& node, TProccardConfigValueDescription description);

    const TProccardConfigValueDescription& Description() const { return description_; }
    // The value, or the default when never set or read.
    TData Get() const;
    bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    // True when the value differs from what it was (or was empty).
    bool Set(TData value);
    // The attribute text converted to the value's type (rtl::EConvertError).
    TData FromText(std::string_view text) const;
    std::string ToText() const;

private:
    TProccardConfigValueDescription description_;
    TData value_;
};

class TProccardConfigNode {
public:
    using TListener = std::function<void(void* userData, TProccardConfigNode& node)>;

    TProccardConfigNode(TProccardConfigNode* parent, std::string name);
    virtual ~TProccardConfigNode();
    TProccardConfigNode(const TProccardConfigNode&) = delete;
    TProccardConfigNode& operator=(const TProccardConfigNode&) = delete;

    const std::string& Name() const { return name_; }
    TProccardConfigNode* Parent() const { return parent_; }
    int ValueCount() const { return static_cast<int>(values_.size()); }

    // "Can't get value: index (%d) out of bounds" / "Can't set value: ...".
    TProccardConfigValue::TData GetValueByIndex(int index) const;
    std::int32_t GetIntValue(int index) const;
    double GetFloatValue(int index) const;
    std::string GetTextValue(int index) const;
    void SetValueByIndex(int index, TProccardConfigValue::TData value);
    void SetIntValue(int index, std::int32_t value);

    void BeginUpdate();
    void EndUpdate();
    void Changed();
    void AddListener(TListener listener, void* userData);

    // Reads the element's values and children (BeginUpdate ... EndUpdate,
    // then Changed); a failure names the value and the node.
    void LoadFromXml(const core::TXMLNode& element);
    void SaveToXml(core::TXMLNode& element) const;

protected:
    // Adds one of the node kind's values; "Var type $%.4x not supported"
    // for a type outside integer, floating, boolean and text.
    void AddValue(std::string name, std::string description, int type, std::string defaultValue);
    virtual void DoSaveToXml(core::TXMLNode& element) const;
    virtual void DoLoadFromXml(const core::TXMLNode& element);

private:
    TProccardConfigNode* parent_;
    std::string name_;
    int updates_ = 0;
    bool pending_ = false;
    std::vector<std::pair<TListener, void*>> listeners_;
    std::vector<std::unique_ptr<TProccardConfigValue>> values_;
};

class TProccardCreditTableRecord : public TProccardConfigNode {
public:
    explicit TProccardCreditTableRecord(TProccardConfigNode* parent);
    double Volume() const { return GetFloatValue(0); }
    double Discount() const { return GetFloatValue(1); }
};

// A node whose children are nodes of one kind under one element name.
template <class TItem>
class TProccardConfigSet : public TProccardConfigNode {
public:
    TProccardConfigSet(TProccardConfigNode* parent, std::string name, std::string childName)
        : TProccardConfigNode(parent, std::move(name)), childName_(std::move(childName))
    {
    }
    int Count() const { return static_cast<int>(items_.size()); }
    TItem& Item(int index) const { return *items_[static_cast<std::size_t>(index)]; }
    TItem& Add()
    {
        items_.push_back(std::make_unique<TItem>(this));
        Changed();
        return *items_.back();
    }
    void ClearItems()
    {
        items_.clear();
        Changed();
    }

protected:
    void DoSaveToXml(core::TXMLNode& element) const override;
    void DoLoadFromXml(const core::TXMLNode& element) override;

private:
    std::string childName_;
    std::vector<std::unique_ptr<TItem>> items_;
};

class TProccardCreditTable;
class TProccardProductParams;
extern template class TProccardConfigSet<TProccardCreditTableRecord>;
extern template class TProccardConfigSet<TProccardCreditTable>;
extern template class TProccardConfigSet<TProccardProductParams>;

class TProccardCreditTable : public TProccardConfigSet<TProccardCreditTableRecord> {
public:
    explicit TProccardCreditTable(TProccardConfigNode* parent);
    std::int32_t Id() const { return GetIntValue(0); }
    std::string TableName() const { return GetTextValue(1); }
    // "Несуществующий индекс (%d) таблицы кредитования" outside the range.
    int GetCount() const { return Count(); }
    TProccardCreditTableRecord& GetRecord(int index) const;
};

class TProccardCreditTableSet : public TProccardConfigSet<TProccardCreditTable> {
public:
    explicit TProccardCreditTableSet(TProccardConfigNode* parent);
    int GetCount() const { return Count(); }
    TProccardCreditTable& GetTable(int index) const;
};

class TProccardProductParams : public TProccardConfigNode {
public:
    explicit TProccardProductParams(TProccardConfigNode* parent);
    std::int32_t Code() const { return GetIntValue(0); }
    std::string ProductName() const { return GetTextValue(1); }
    std::int32_t TableId() const { return GetIntValue(2); }
};

class TProccardProductParamsSet : public TProccardConfigSet<TProccardProductParams> {
public:
    explicit TProccardProductParamsSet(TProccardConfigNode* parent);
    int GetProductCount() const { return Count(); }
    // "Product params index (%d) out of bounds (%d)" (index, count).
    TProccardProductParams& GetProductParams(int index) const;
};

class TProccardDriverRemoteConfig : public TProccardConfigNode {
public:
    // The root element's name; empty: "ProccardDriverRemoteConfig".
    explicit TProccardDriverRemoteConfig(std::string rootName = {});
    ~TProccardDriverRemoteConfig() override;

    const std::string& GetRootName() const { return rootName_; }
    std::int32_t TableId() const { return GetIntValue(0); }
    TProccardCreditTableSet& CreditTables() { return *tables_; }
    TProccardProductParamsSet& Products() { return *products_; }
    const TProccardCreditTableSet& CreditTables() const { return *tables_; }
    const TProccardProductParamsSet& Products() const { return *products_; }

    // "Ошибка загрузки данных из файла %s:\r\n%s" when it cannot be opened.
    void LoadFromFile(const std::string& path);
    // The file's bytes: "Файл поврежден или имеет неправильный формат" for
    // text that is no XML, "Неправильный заголовок файла (\"%s\")" for
    // another root element.
    void LoadFromText(std::string_view text);
    std::string SaveToText() const;
    // Empties both sets and sets the table to -1, as one change.
    void Clear();

protected:
    void DoSaveToXml(core::TXMLNode& element) const override;
    void DoLoadFromXml(const core::TXMLNode& element) override;

private:
    std::string rootName_;
    std::unique_ptr<TProccardCreditTableSet> tables_;
    std::unique_ptr<TProccardProductParamsSet> products_;
};

}  // namespace proccard
