// What the window "Настройка сети" decides: which afspath.ini it edits,
// the fields it starts with, the checks of "ОК" and the lines it writes.
//
// afspath.ini is read by every program at start-up (core::InitRudPath);
// pathsetter writes RudPath, SrvType, Login and Pwd and keeps every other
// line. The user name and password are enciphered by core::EncryptWNetStr,
// the cipher core::DecryptWNetStr reads. A file that holds them is written
// readable by its owner and the station's group only (mode 0640); the
// file is replaced whole, so a failed write leaves the old one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tools::pathsetter {

inline constexpr const char* kPathSetterCaption = "Настройка сети";
inline constexpr const char* kPathIniName = "afspath.ini";

// The server kinds of the list, in its order.
const std::vector<std::string>& ServerTypes();

// afspath.ini of the program folder (-AppDir names it, as for every
// program); but when that file is missing, the parent folder is a station
// folder (core::IsValidRudPath) and has afspath.ini, the parent's file.
std::string ChoosePathIniFile(const std::string& programFolder);

struct PathSetterAnswer {
    enum class Kind { Refused, Ask, Saved };
    Kind kind = Kind::Refused;
    std::string message;  // Refused: caption "Ошибка"; Ask: caption "Подтвердите"
};

class TPathSetterLogic {
public:
    explicit TPathSetterLogic(std::string iniFile);

    // Reads the file into the fields; the text of an information box
    // ("Информация") when the stored user name cannot be deciphered.
    std::optional<std::string> Load();

    const std::string& IniFile() const { return iniFile_; }
    const std::string& RudPath() const { return rudPath_; }
    int ServerTypeIndex() const { return serverType_; }
    const std::string& UserName() const { return user_; }
    const std::string& Password() const { return password_; }

    void SetRudPath(std::string path) { rudPath_ = std::move(path); }
    void SetServerTypeIndex(int index);
    void SetUserName(std::string user) { user_ = std::move(user); }
    void SetPassword(std::string password) { password_ = std::move(password); }

    // "ОК": a refusal (without credentials the folder must be a station
    // folder by the programs' rule, core::IsValidRudPath), the question about a user name without a password
    // (asked again unless noPasswordConfirmed), or Saved once the file is
    // written (the window then closes). A failed write is a refusal.
    PathSetterAnswer Ok(bool noPasswordConfirmed = false);

private:
    std::string iniFile_;
    std::string rudPath_;
    int serverType_ = 0;
    std::string user_;
    std::string password_;
};

}  // namespace tools::pathsetter
