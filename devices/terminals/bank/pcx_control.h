// The bank's loyalty control through its C table (pcx_control_abi.h):
// TPcxControl owns one control, TPcxObject one reference to an object the
// control made. Every call is checked; a failed call raises EPcxCallError
// with the control's failure text. The control's result codes are plain
// values that the caller checks (CheckPcxResult in pcx_client.h).
//
// The library is registered once per process (SetPcxControlLibrary, the
// counterpart of a registered COM server); without one, or when it cannot
// be loaded, Create raises and the driver runs without loyalty.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/abi/pcx_control_abi.h"
#include "platform/rtl/exceptions.h"

namespace terminals {

class EPcxCallError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class TPcxControl;

class TPcxObject {
public:
    TPcxObject() = default;
    TPcxObject(TPcxControl* control, NrPcxObject* object) : control_(control), object_(object) {}
    ~TPcxObject();
    TPcxObject(TPcxObject&& other) noexcept;
    TPcxObject& operator=(TPcxObject&& other) noexcept;
    TPcxObject(const TPcxObject&) = delete;
    TPcxObject& operator=(const TPcxObject&) = delete;

    explicit operator bool() const { return object_ != nullptr; }
    NrPcxObject* Raw() const { return object_; }

    std::string Text(std::int32_t id) const;
    std::int32_t Int(std::int32_t id) const;
    double Float(std::int32_t id) const;
    // An empty object when the property holds none.
    TPcxObject Object(std::int32_t id) const;
    void SetText(std::int32_t id, const std::string& value);
    void SetInt(std::int32_t id, std::int32_t value);
    void SetFloat(std::int32_t id, double value);

    // Methods: a count, an item by index (from 0), and calls without a result.
    std::int32_t Count(std::int32_t id) const;
    TPcxObject Item(std::int32_t id, std::int32_t index) const;
    std::string TextAt(std::int32_t id, std::int32_t index) const;
    void Call(std::int32_t id);
    void Add(std::int32_t id, const TPcxObject& item);
    void Call(std::int32_t id, const std::string& first, const std::string& second);

private:
    NrPcxValue Get(std::int32_t id) const;
    NrPcxValue Invoke(std::int32_t id, const NrPcxValue* args, std::int32_t count) const;

    TPcxControl* control_ = nullptr;
    NrPcxObject* object_ = nullptr;
};

class TPcxControl {
public:
    // Loads the registered library and makes a control; raises EPcxCallError
    // when there is none or it fails.
    static std::unique_ptr<TPcxControl> Create();
    ~TPcxControl();
    TPcxControl(const TPcxControl&) = delete;
    TPcxControl& operator=(const TPcxControl&) = delete;

    void PutText(std::int32_t setting, const std::string& value);
    void PutInt(std::int32_t setting, std::int32_t value);
    TPcxObject New(std::int32_t kind);
    std::int32_t Init();
    // The component's echo request; raises EPcxCallError when a library of
    // the first level has none.
    std::int32_t Echo();
    std::int32_t Finish();
    std::string Version();
    std::string GetErrorText(std::int32_t code);
    std::string GetErrorDetails(std::int32_t code);
    std::int32_t Reverse(const TPcxObject& transaction);
    std::int32_t AuthPoints(const TPcxObject& request, const TPcxObject& response);
    std::int32_t Refund(const TPcxObject& request, const TPcxObject& response);
    std::int32_t GetInfo(const TPcxObject& request, const TPcxObject& response);
    TPcxObject FindCardInfoItem(const TPcxObject& items, const std::string& name, const std::string& type,
                                const std::string& relation);

    // Raises EPcxCallError with the control's text when status is not 0.
    void Check(std::int32_t status);
    const NrPcxControlTable& Table() const { return *table_; }
    NrPcxControl* Raw() const { return control_; }

private:
    TPcxControl(const NrPcxControlTable* table, NrPcxControl* control) : table_(table), control_(control) {}

    const NrPcxControlTable* table_;
    NrPcxControl* control_;
};

// The control's library for this process; empty: none (loyalty off).
void SetPcxControlLibrary(const std::string& path);
std::string PcxControlLibrary();

}  // namespace terminals
