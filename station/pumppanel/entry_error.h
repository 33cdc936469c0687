// A refused entry: the message shown (caption "Ошибка"), and the cell the
// form puts the focus on: the field name and the row (-1: the window's own
// edit, not a grid row).
#pragma once

#include <optional>
#include <string>

namespace pumppanel {

struct TEntryError {
    std::string message;
    std::string field;
    int row = -1;
};

using TEntryCheck = std::optional<TEntryError>;

inline TEntryCheck Refuse(std::string message, std::string field = {}, int row = -1)
{
    return TEntryError{std::move(message), std::move(field), row};
}

}  // namespace pumppanel
