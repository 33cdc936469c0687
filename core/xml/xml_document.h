// The system's own small XML tree, parser and writer. Trade documents,
// templates, exchange files, driver configurations and event records are
// built, read and written through these classes; no outside XML library is
// used.
//
// The model is small: an element has a name, one text value, an ordered list
// of attributes and an ordered list of children. There are no text, comment,
// CDATA or processing-instruction nodes: text before, between and after the
// children of an element is concatenated into its one value.
//
// Text inside is UTF-8, like every text of the system. Files are decoded by
// the encoding their declaration names (windows-1251 or UTF-8; none means
// UTF-8) and written in the encoding the declaration we write names:
//   - without WriteDeclaration the output is UTF-8 with no declaration;
//   - with it, Encoding decides: a windows-1251 name writes 1251 bytes, a
//     UTF-8 name UTF-8; any other name (or a 1251 document whose element or
//     attribute names have a character 1251 lacks) is written as UTF-8 and
//     declared so. The declaration always tells the truth.
// Characters the output cannot carry as they are travel as numeric
// character references, which the reader turns back, so every text comes
// back intact: control characters (tab and line feed stay plain in element
// text), carriage returns, and in a 1251 file the characters 1251 lacks.
// Tab, line feed and carriage return so written are plain XML 1.0; other
// control characters have no XML 1.0 form at all, so their references
// (the XML 1.1 form) are for our own reader: outside readers refuse them.
//
// Before changing this, know:
//  1. Loading never raises on bad input: a parse error clears the document,
//     logs its message with the line and column, and the load reports
//     false. Only stream and file errors reach the caller.
//  2. Names are checked on every creation and rename, so the writer can
//     print them as they are: a name is never empty, does not start with a
//     digit and holds only ASCII letters and digits, "-", ".", ":", "_" and
//     characters outside ASCII, which is exactly what the reader accepts.
//  3. Nodes own their children and attributes; pointers handed out by
//     lookups are valid until the item, an ancestor or the document goes.
//  4. There is no DTD and no entity but the five predefined ones and
//     numeric references, so nothing expands beyond the input's size;
//     nesting deeper than kMaxXmlDepth levels is refused.
//  5. No locking: one document serves one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/convert/open_array.h"
#include "platform/os/registry.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace rtl {
class TObject;
}

namespace db {
class TDataSet;
class TField;
}

namespace core {

// Bad names and saving without a root.
NR_DECLARE_EXCEPTION(EXMLError, rtl::Exception);

// Raised by the parser; the load operations turn it into a false result.
// Line and column (1-based, in characters) are where the reader stood.
class EXMLParseError : public EXMLError {
public:
    EXMLParseError(std::string message, std::int32_t line, std::int32_t column)
        : EXMLError(std::move(message)), line_(line), column_(column)
    {
    }
    std::int32_t Line() const { return line_; }
    std::int32_t Column() const { return column_; }
    // The element open where the reader stopped (empty at the top level)
    // and the line its start tag stands on; for a closing tag that does not
    // match, the name that tag gave. Editors show these to say what is
    // wrong in their own words.
    const std::string& OpenElement() const { return openElement_; }
    std::int32_t OpenElementLine() const { return openElementLine_; }
    const std::string& FoundName() const { return foundName_; }
    void SetContext(std::string openElement, std::int32_t openElementLine, std::string foundName)
    {
        openElement_ = std::move(openElement);
        openElementLine_ = openElementLine;
        foundName_ = std::move(foundName);
    }

private:
    std::int32_t line_;
    std::int32_t column_;
    std::string openElement_;
    std::int32_t openElementLine_ = 0;
    std::string foundName_;
};

// Why the last load of a document failed: the parse error's text, place
// and context (see EXMLParseError); all empty after a load that succeeded.
struct TXMLLoadError {
    std::string message;
    std::int32_t line = 0;
    std::int32_t column = 0;
    std::string openElement;
    std::int32_t openElementLine = 0;
    std::string foundName;
};

// Deeper documents are refused by the reader: the tree is freed and
// printed recursively.
constexpr std::int32_t kMaxXmlDepth = 512;

class TXMLNode;
class TXMLAttribute;
class TXMLDocument;

namespace xml_detail {
struct TTreeBuilder;
// Where a document's nodes and attributes live (xml_document.cpp).
class TTreeStore;
// Each ends its object and gives the block back to the tree's store.
struct TStoredNode {
    void operator()(TXMLNode* node) const;
};
struct TStoredAttribute {
    void operator()(TXMLAttribute* attribute) const;
};
}  // namespace xml_detail

class TXMLEntity {
public:
    TXMLEntity(const TXMLEntity&) = delete;
    TXMLEntity& operator=(const TXMLEntity&) = delete;
    virtual ~TXMLEntity() = default;

    const std::string& GetName() const { return name_; }
    // Checks the name first and changes nothing when it fails.
    void SetName(std::string_view name);
    const std::string& GetValue() const { return value_; }
    void SetValue(std::string_view value) { value_ = value; }
    // -1 when the value is not a valid integer.
    std::int32_t GetIntValue() const;
    void SetIntValue(std::int64_t value);
    // The value trimmed of blanks and control characters, converted
    // strictly (EConvertError when it is no integer).
    std::int32_t AsInteger() const;

protected:
    TXMLEntity(std::string_view name, std::string_view value);
    // For a name the reader took under the name rule byte by byte.
    struct TNameRead {};
    TXMLEntity(std::string_view name, std::string_view value, TNameRead) : name_(name), value_(value) {}

private:
    friend class TXMLNode;
    friend struct xml_detail::TTreeBuilder;
    std::string name_;
    std::string value_;
};

class TXMLAttribute : public TXMLEntity {
public:
    TXMLNode* GetNode() const { return node_; }

private:
    friend class TXMLNode;
    friend struct xml_detail::TTreeBuilder;
    friend struct xml_detail::TStoredAttribute;
    friend class xml_detail::TTreeStore;
    TXMLAttribute(TXMLNode* node, std::string_view name, std::string_view value)
        : TXMLEntity(name, value), node_(node)
    {
    }
    TXMLAttribute(TXMLNode* node, std::string_view name, std::string_view value, TNameRead read)
        : TXMLEntity(name, value, read), node_(node)
    {
    }
    TXMLNode* node_;
};

class TXMLNode : public TXMLEntity {
public:
    ~TXMLNode() override;

    TXMLNode* GetParent() const { return parent_; }
    // The line of the element's start tag in the text it was read from
    // (1-based); 0 for an element made in code.
    std::int32_t GetSourceLine() const { return sourceLine_; }
    void SetSourceLine(std::int32_t line) { sourceLine_ = line; }
    std::int32_t GetChildCount() const { return static_cast<std::int32_t>(children_.size()); }
    // index in [0, GetChildCount()); EListError otherwise.
    TXMLNode* GetChild(std::int32_t index) const;
    // The first child of exactly this name, or nullptr.
    TXMLNode* GetChildByName(std::string_view name) const;
    TXMLNode* ChildByName(std::string_view name) const { return GetChildByName(name); }
    // Neighbours among the parent's children; nullptr at either end and for
    // the root.
    TXMLNode* getPrevSibling() const;
    TXMLNode* getNextSibling() const;
    // Appends a child (duplicate names allowed).
    TXMLNode* AddChild(std::string_view name, std::string_view value = {});
    void RemoveChild(std::int32_t index);

    std::int32_t GetAttributeCount() const { return static_cast<std::int32_t>(attributes_.size()); }
    TXMLAttribute* GetAttribute(std::int32_t index) const;
    // Appends an attribute; an existing one of the same name stays.
    TXMLAttribute* AddAttribute(std::string_view name, std::string_view value);
    TXMLAttribute* AddAttribute(std::string_view name, std::int64_t value);
    void RemoveAttribute(std::int32_t index);
    void RemoveAllAttributes();
    // The first attribute of exactly this name, or nullptr.
    TXMLAttribute* GetAttributeByName(std::string_view name) const;
    TXMLAttribute* AttributeByName(std::string_view name) const { return GetAttributeByName(name); }
    TXMLAttribute* AttrByName(std::string_view name) const { return GetAttributeByName(name); }
    // The first attribute whose name matches ignoring letter case (Latin and
    // Cyrillic), or nullptr.
    TXMLAttribute* GetAttributeByNameIgnoreCase(std::string_view name) const;
    // The attribute's value as a text variant, or Null when there is none.
    rtl::Variant AttrValue(std::string_view name) const;

    // The date and time kept in the attributes year, month, day, hour,
    // minute and second: false when one is missing, no number or out of
    // range; a combination that is no calendar date raises EConvertError.
    bool ExtractDateTime(rtl::TDateTime& out) const;
    // Calls back for every child of exactly this name, in order. The count
    // is taken once: the callback must not remove children.
    using TChildCallback = std::function<void(TXMLNode* child, void* parameter)>;
    void ForEachChild(std::string_view name, void* parameter, const TChildCallback& callback);

    // Published properties of the object to and from attributes (integer,
    // floating and long text kinds). An empty list selects every property;
    // otherwise the names select them ignoring case. The open-array form
    // raises "Open array should contain only strings" for a non-text entry.
    // ReadObject: false at the first selected property without an attribute
    // or with a bad number (those set so far keep their values).
    bool ReadObject(rtl::TObject& object, const std::vector<TVarRec>& propertyNames);
    bool ReadObject(rtl::TObject& object, std::initializer_list<std::string_view> propertyNames = {});
    // WriteObject: adds missing attributes (first letter lowered when
    // lowerFirst) and overwrites existing ones; always true.
    bool WriteObject(const rtl::TObject& object, const std::vector<TVarRec>& propertyNames, bool lowerFirst);
    bool WriteObject(const rtl::TObject& object, std::initializer_list<std::string_view> propertyNames = {},
                     bool lowerFirst = false);

    // Records of a data set as children and back, through a field map
    // ("FIELD=attr;OTHER", see xml_field_map.h). The converter fills the
    // text of a field's attribute and returns false to leave it out.
    using TFieldConverter = std::function<bool(db::TField& field, std::string& text)>;
    // One child named nodeName per record, from the first to the last; the
    // data set's position and controls are put back even when a field or
    // the converter raises.
    void LoadFromDataset(db::TDataSet& dataSet, std::string_view nodeName, std::string_view fieldMap,
                         const TFieldConverter& converter);
    void LoadFromDataset(db::TDataSet& dataSet, std::string_view nodeName, std::string_view fieldMap);
    // One record appended and posted per child named exactly nodeName; a
    // failing assignment cancels that record and raises.
    void SaveToDataset(db::TDataSet& dataSet, std::string_view nodeName, std::string_view fieldMap);

private:
    friend class TXMLDocument;
    friend struct xml_detail::TTreeBuilder;
    friend struct xml_detail::TStoredNode;
    friend struct xml_detail::TStoredAttribute;
    friend class xml_detail::TTreeStore;
    TXMLNode(TXMLNode* parent, xml_detail::TTreeStore* store, std::string_view name, std::string_view value)
        : TXMLEntity(name, value), parent_(parent), store_(store)
    {
    }
    TXMLNode(TXMLNode* parent, xml_detail::TTreeStore* store, std::string_view name, TNameRead read)
        : TXMLEntity(name, {}, read), parent_(parent), store_(store)
    {
    }
    std::int32_t IndexInParent() const;
    // A new last child or attribute, its name checked or read (the
    // constructors' last arguments).
    template <class... Args>
    TXMLNode* AppendChild(std::string_view name, Args... args);
    template <class... Args>
    TXMLAttribute* AppendAttribute(std::string_view name, Args... args);

    TXMLNode* parent_;
    // The document's store, which outlives every node of its tree.
    xml_detail::TTreeStore* store_;
    std::int32_t sourceLine_ = 0;
    std::vector<std::unique_ptr<TXMLNode, xml_detail::TStoredNode>> children_;
    std::vector<std::unique_ptr<TXMLAttribute, xml_detail::TStoredAttribute>> attributes_;
};

class TXMLDocument {
public:
    TXMLDocument();
    TXMLDocument(const TXMLDocument&) = delete;
    TXMLDocument& operator=(const TXMLDocument&) = delete;
    virtual ~TXMLDocument();

    // Switches callers set right after creating the document.
    bool WriteDeclaration = false;         // start with <?xml ...?>
    std::string Encoding = "Windows-1251"; // the encoding to write when declared
    bool Indented = true;                  // one element a line, four blanks a level
    bool AllowUnquotedValues = false;      // the reader accepts x=1

    void Clear();
    // Clears the document and makes a root of that name with an empty value.
    TXMLNode* CreateNewRoot(std::string_view name);
    TXMLNode* GetRoot() const { return root_.get(); }

    // Clears and parses from the stream's position: true on success; a
    // parse error leaves the document empty and gives false.
    bool LoadFromStream(rtl::TStream& stream);
    // False (and the document empty) when the file does not exist; it is
    // read with others allowed to read but not to write.
    bool LoadFromFile(std::string_view fileName);
    // From the bytes of the text (as SaveToString gives them); an empty text
    // gives false.
    bool LoadFromString(std::string_view text);
    // Why the last load gave false (empty after a load that succeeded).
    const TXMLLoadError& LastLoadError() const { return lastError_; }

    // EXMLError "Cannot save document without root" before writing anything.
    void SaveToStream(rtl::TStream& stream) const;
    void SaveToFile(std::string_view fileName) const;
    // The bytes SaveToStream writes (UTF-8 unless a 1251 declaration is
    // written).
    void SaveToString(std::string& text) const;
    std::string AsString() const;

    // The node at a path such as "root/child/grandchild" (exact names, the
    // first child of each name), or nullptr.
    TXMLNode* GetNodeByPath(std::string_view path) const;
    std::string GetNodeValueByPathDef(std::string_view path, std::string_view defaultValue) const;

    // The tree kept in the registry: key "node<i>" per node with the texts
    // "name" and "value", "attr<i>" per attribute, nested as in the tree.
    // Load replaces the tree and is true when a root was found; Save
    // replaces what the key held and is false when the key cannot be
    // opened or created.
    bool LoadFromRegistry(os::RegRoot rootKey, std::string_view keyPath);
    bool SaveToRegistry(os::RegRoot rootKey, std::string_view keyPath) const;

private:
    friend struct xml_detail::TTreeBuilder;
    // A new root in place of the old tree, its name checked or read.
    template <class Last>
    TXMLNode* MakeRoot(std::string_view name, Last last);
    // Clears, runs the reader and keeps what a failed load left.
    template <class Parse>
    bool LoadWith(Parse parse);

    // The tree's nodes and attributes are made in the document's store:
    // a document read takes a few blocks of the heap instead of one for each
    // element and attribute. Declared first, so it goes last.
    std::unique_ptr<xml_detail::TTreeStore> store_;
    std::unique_ptr<TXMLNode, xml_detail::TStoredNode> root_;
    TXMLLoadError lastError_;
};

std::unique_ptr<TXMLDocument> CreateXMLDocument();

// The plain converter of LoadFromDataset: the field's text form (empty for
// null), always accepted.
bool ConvertAnyAsString(db::TField& field, std::string& text);

// The first byte that is not a blank, tab, CR or LF is "<". An empty or
// all-blank file gives false, as does a read error; a file that cannot be
// opened raises the stream's error.
bool ProbablyXmlFile(std::string_view fileName);

// Escapes for element text: "&", "<", ">", the apostrophe and the double
// quote become entities; carriage returns and control characters other than
// tab and line feed become numeric references.
std::string XMLEncode(std::string_view text);
// Escapes for a quoted attribute value (and for text that must survive any
// reader unchanged): as XMLEncode, and tab and line feed become numeric
// references too.
std::string XMLEncodeAttribute(std::string_view text);
// The five entities and numeric references that name a character ("&#65;",
// "&#x41;") are decoded in one pass; anything else, including a reference
// to no character, stays as it is.
std::string XMLDecode(std::string_view text);

}  // namespace core
