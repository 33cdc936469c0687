// The string list object; its description marks it as the string-list
// container for the object encodings.
#include "platform/rtl/string_list.h"

namespace rtl {

const ClassInfo& TStringList::StaticClassInfo() {
    static const ClassInfo info = ClassBuilder<TStringList>("TStringList", &TObject::StaticClassInfo())
                                      .Rtti()
                                      .Container(ContainerKind::StringList)
                                      .Build();
    return info;
}

int TStringList::Add(std::string line) {
    lines_.push_back(std::move(line));
    return Count() - 1;
}

void TStringList::Delete(int index) {
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    lines_.erase(lines_.begin() + index);
}

}  // namespace rtl
