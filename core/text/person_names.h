// A person's name as the shift reports print it.
#pragma once

#include <string>

namespace core {

// "Фамилия Имя Отчество" as "Фамилия И.О.": the first word whole, each
// later one by its first letter and a period; spaces around and between the
// words do not count, and a single word stays as it is.
std::string ShortPersonName(const std::string& full);

}  // namespace core
