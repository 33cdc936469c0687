// TStringList: the class library's list of text lines as an object, so that
// it can be a published property and travel in the object encodings (which
// write its lines before its properties). Lines are UTF-8. Only what those
// callers use is here; plain line vectors elsewhere stay std::vector.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/class_info.h"

namespace rtl {

class TStringList : public TObject {
    NR_CLASS_INFO()
public:
    TStringList() = default;

    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& Strings(int index) const { return lines_.at(static_cast<size_t>(index)); }
    void SetStrings(int index, std::string line) { lines_.at(static_cast<size_t>(index)) = std::move(line); }
    int Add(std::string line);
    void Delete(int index);
    void Clear() { lines_.clear(); }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

}  // namespace rtl
