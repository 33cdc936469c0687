// The library's exports as plain functions (exports/vimo_exports.cpp makes
// them the only visible symbols of libVimo.so), the terminal registry and
// the setup dialog's seam.
//
// What a reader must know before changing this:
//  1. No exception leaves an export; InitTerm answers 0 or a negative code
//     with its text in the host's buffer, the others -1 for success.
//  2. InitTerm runs on the workstation's main thread while it loads its
//     terminals (the start-up flag): it reads Vimo.xml and builds the
//     terminal object; the line and the threads start only with Start.
//  3. FiniTerm joins the terminal's threads (as ShutDown does when the host
//     has not called it) and frees the terminal object, so the host may
//     unload the library once every terminal is through FiniTerm.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "devices/terminals/shared/product_list.h"
#include "drivers/vimo/vimo_term_config.h"
#include "platform/abi/card_terminal_abi.h"

namespace vimo {

class TVimoTermClass;

// The record level below which InitTerm refuses the host.
constexpr std::uint32_t kVimoMinHostLevel = 304;

std::int32_t GetDriverInfo(std::int32_t size, NrCardDriverInfo* info) noexcept;
std::int32_t GetRemarks() noexcept;
std::int32_t Setup(std::int32_t termId, const char* termName, const char* hostDir, std::int32_t productCount,
                   const NrCardProductEntry* products) noexcept;
std::int32_t Remove(std::int32_t termId, const char* hostDir) noexcept;
std::int32_t Init(std::int32_t termId, NrCardInterface* record, const char* hostDir, char* errorBuffer,
                  std::int32_t errorLength) noexcept;
void Fini(std::int32_t termId, NrCardInterface* record) noexcept;

// The terminals InitTerm built, by id.
class TTermLib {
public:
    void AddTerm(std::int32_t termId, std::unique_ptr<TVimoTermClass> term);
    // Raises "Терминал с кодом %d не найден".
    TVimoTermClass& GetTerm(std::int32_t termId);
    TVimoTermClass* FindTerm(std::int32_t termId);
    // Gives the terminal up; null when there is none.
    std::unique_ptr<TVimoTermClass> TakeTerm(std::int32_t termId);

private:
    std::mutex lock_;
    std::map<std::int32_t, std::unique_ptr<TVimoTermClass>> terms_;
};
TTermLib& TermLib();

// The setup dialog over a terminal's configuration and the host's
// products: true when the operator saved. The configurator's window part
// registers it; without one SetupTerm reports that the dialog is missing.
using SetupDialog = std::function<bool(TVimoTermConfig& config, const terminals::TProductList& products)>;
void SetSetupDialog(SetupDialog dialog);
// How SetupTerm shows a failure (text, caption "Ошибка настройки
// терминала"); without one the failure is logged only.
using SetupErrorBox = std::function<void(const std::string& text, const std::string& caption)>;
void SetSetupErrorBox(SetupErrorBox box);

}  // namespace vimo
