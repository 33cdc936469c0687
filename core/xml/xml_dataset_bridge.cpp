// Records of a data set to children of a node and back.
//
// Both directions run with the data set's controls disabled, so that grids
// bound to it do not repaint per record, and enable them again whatever
// happens. Export walks the set from its first record and then returns to
// the record the caller stood on; import appends and posts one record per
// child, and a record whose assignment or post fails is cancelled so that
// no half-filled row stays behind.
#include <string>

#include "core/xml/xml_document.h"
#include "core/xml/xml_field_map.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace core {

namespace {

// Controls enabled again on every way out.
class ControlsDisabled {
public:
    explicit ControlsDisabled(db::TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    ~ControlsDisabled() { dataSet_.EnableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    db::TDataSet& dataSet_;
};

}  // namespace

bool ConvertAnyAsString(db::TField& field, std::string& text)
{
    text = field.AsString();
    return true;
}

void TXMLNode::LoadFromDataset(db::TDataSet& dataSet, std::string_view nodeName, std::string_view fieldMap)
{
    LoadFromDataset(dataSet, nodeName, fieldMap, ConvertAnyAsString);
}

void TXMLNode::LoadFromDataset(db::TDataSet& dataSet, std::string_view nodeName, std::string_view fieldMap,
                               const TFieldConverter& converter)
{
    const TNameValueArray map(fieldMap);
    ControlsDisabled controls(dataSet);
    const db::TBookmark position = dataSet.GetBookmark();
    try {
        dataSet.First();
        while (!dataSet.Eof()) {
            TXMLNode* child = AddChild(nodeName);
            for (int i = 0; i < dataSet.FieldCount(); ++i) {
                db::TField& field = dataSet.Fields(i);
                std::string attribute;
                if (!map.AttributeOfField(field.FieldName, attribute))
                    continue;
                std::string text;
                if (converter(field, text))
                    child->AddAttribute(attribute, text);
            }
            dataSet.Next();
        }
    } catch (...) {
        // The caller hears of the first failure, not of a failed return.
        try {
            dataSet.GotoBookmark(position);
        } catch (...) {
        }
        throw;
    }
    dataSet.GotoBookmark(position);
}

void TXMLNode::SaveToDataset(db::TDataSet& dataSet, std::string_view nodeName, std::string_view fieldMap)
{
    const TNameValueArray map(fieldMap);
    ControlsDisabled controls(dataSet);
    for (std::int32_t i = 0; i < GetChildCount(); ++i) {
        const TXMLNode* child = GetChild(i);
        if (child->GetName() != nodeName)
            continue;
        dataSet.Append();
        try {
            for (std::int32_t a = 0; a < child->GetAttributeCount(); ++a) {
                const TXMLAttribute* attribute = child->GetAttribute(a);
                std::string fieldName;
                if (!map.FieldOfAttribute(attribute->GetName(), fieldName))
                    continue;
                if (db::TField* field = dataSet.FindField(fieldName))
                    field->SetAsString(attribute->GetValue());
            }
            dataSet.Post();
        } catch (...) {
            try {
                dataSet.Cancel();
            } catch (...) {
            }
            throw;
        }
    }
}

}  // namespace core
