// The loyalty control's C table behind checked C++ calls; see pcx_control.h.
#include "devices/terminals/bank/pcx_control.h"

#include <cstddef>
#include <dlfcn.h>

#include <mutex>
#include <utility>

#include "platform/os/library_trust.h"

namespace terminals {

namespace {

struct TPcxRegistration {
    std::mutex lock;
    std::string path;
    std::string loadedPath;
    const NrPcxControlTable* table = nullptr;
};

TPcxRegistration& Registration()
{
    static TPcxRegistration registration;
    return registration;
}

// The table of the registered library; the library stays loaded for the
// rest of the process, like a COM server once started.
const NrPcxControlTable* LoadTable()
{
    TPcxRegistration& r = Registration();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.path.empty()) throw EPcxCallError("Элемент управления PCX не зарегистрирован");
    if (r.table && r.loadedPath == r.path) return r.table;
    // The control runs with the workstation's rights: a file others could
    // write or swap is not loaded (a missing one is dlopen's to report).
    const os::LibraryTrust trust = os::CheckLibraryTrust(r.path);
    if (trust != os::LibraryTrust::Trusted && trust != os::LibraryTrust::Missing)
        throw EPcxCallError("Библиотека \"" + r.path + "\" не загружена: " + os::LibraryRefusal(trust));
    void* module = dlopen(r.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        throw EPcxCallError("Не удалось загрузить \"" + r.path + "\": " + (why ? why : ""));
    }
    auto entry = reinterpret_cast<NrPcxControlEntryFn>(dlsym(module, NR_PCX_CONTROL_ENTRY));
    const NrPcxControlTable* table = entry ? entry() : nullptr;
    // A table of the first level ends before the echo request.
    if (!table || table->header.level < 1 || table->header.size < offsetof(NrPcxControlTable, Echo)) {
        dlclose(module);
        throw EPcxCallError("Библиотека \"" + r.path + "\" не является элементом управления PCX");
    }
    r.table = table;
    r.loadedPath = r.path;
    return table;
}

NrPcxValue TextValue(const std::string& text) { return NrPcxValue{NR_PCX_TEXT, 0, 0, text.c_str(), nullptr}; }

std::string AsText(const NrPcxValue& v)
{
    switch (v.type) {
    case NR_PCX_TEXT: return v.text ? v.text : "";
    case NR_PCX_INT: return std::to_string(v.intValue);
    case NR_PCX_EMPTY: return {};
    default: throw EPcxCallError("Значение PCX не является текстом");
    }
}

}  // namespace

void SetPcxControlLibrary(const std::string& path)
{
    TPcxRegistration& r = Registration();
    std::lock_guard<std::mutex> guard(r.lock);
    r.path = path;
}

std::string PcxControlLibrary()
{
    TPcxRegistration& r = Registration();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.path;
}

// ---- TPcxObject ----

TPcxObject::~TPcxObject()
{
    if (object_) control_->Table().Release(control_->Raw(), object_);
}

TPcxObject::TPcxObject(TPcxObject&& other) noexcept
    : control_(other.control_), object_(std::exchange(other.object_, nullptr))
{
}

TPcxObject& TPcxObject::operator=(TPcxObject&& other) noexcept
{
    if (this != &other) {
        if (object_) control_->Table().Release(control_->Raw(), object_);
        control_ = other.control_;
        object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
}

NrPcxValue TPcxObject::Get(std::int32_t id) const
{
    NrPcxValue v{};
    control_->Check(control_->Table().Get(control_->Raw(), object_, id, &v));
    return v;
}

NrPcxValue TPcxObject::Invoke(std::int32_t id, const NrPcxValue* args, std::int32_t count) const
{
    NrPcxValue v{};
    control_->Check(control_->Table().Invoke(control_->Raw(), object_, id, args, count, &v));
    return v;
}

std::string TPcxObject::Text(std::int32_t id) const { return AsText(Get(id)); }

std::int32_t TPcxObject::Int(std::int32_t id) const
{
    const NrPcxValue v = Get(id);
    if (v.type == NR_PCX_INT) return v.intValue;
    if (v.type == NR_PCX_EMPTY) return 0;
    throw EPcxCallError("Значение PCX не является целым числом");
}

double TPcxObject::Float(std::int32_t id) const
{
    const NrPcxValue v = Get(id);
    if (v.type == NR_PCX_FLOAT) return v.floatValue;
    if (v.type == NR_PCX_INT) return v.intValue;
    if (v.type == NR_PCX_EMPTY) return 0;
    throw EPcxCallError("Значение PCX не является числом");
}

TPcxObject TPcxObject::Object(std::int32_t id) const
{
    const NrPcxValue v = Get(id);
    if (v.type == NR_PCX_OBJECT) return TPcxObject(control_, v.object);
    return {};
}

void TPcxObject::SetText(std::int32_t id, const std::string& value)
{
    const NrPcxValue v = TextValue(value);
    control_->Check(control_->Table().Put(control_->Raw(), object_, id, &v));
}

void TPcxObject::SetInt(std::int32_t id, std::int32_t value)
{
    const NrPcxValue v{NR_PCX_INT, value, 0, nullptr, nullptr};
    control_->Check(control_->Table().Put(control_->Raw(), object_, id, &v));
}

void TPcxObject::SetFloat(std::int32_t id, double value)
{
    const NrPcxValue v{NR_PCX_FLOAT, 0, value, nullptr, nullptr};
    control_->Check(control_->Table().Put(control_->Raw(), object_, id, &v));
}

std::int32_t TPcxObject::Count(std::int32_t id) const
{
    const NrPcxValue v = Invoke(id, nullptr, 0);
    return v.type == NR_PCX_INT ? v.intValue : 0;
}

TPcxObject TPcxObject::Item(std::int32_t id, std::int32_t index) const
{
    const NrPcxValue arg{NR_PCX_INT, index, 0, nullptr, nullptr};
    const NrPcxValue v = Invoke(id, &arg, 1);
    if (v.type == NR_PCX_OBJECT) return TPcxObject(control_, v.object);
    return {};
}

std::string TPcxObject::TextAt(std::int32_t id, std::int32_t index) const
{
    const NrPcxValue arg{NR_PCX_INT, index, 0, nullptr, nullptr};
    return AsText(Invoke(id, &arg, 1));
}

void TPcxObject::Call(std::int32_t id) { Invoke(id, nullptr, 0); }

void TPcxObject::Add(std::int32_t id, const TPcxObject& item)
{
    const NrPcxValue arg{NR_PCX_OBJECT, 0, 0, nullptr, item.Raw()};
    Invoke(id, &arg, 1);
}

void TPcxObject::Call(std::int32_t id, const std::string& first, const std::string& second)
{
    const NrPcxValue args[2] = {TextValue(first), TextValue(second)};
    Invoke(id, args, 2);
}

// ---- TPcxControl ----

std::unique_ptr<TPcxControl> TPcxControl::Create()
{
    const NrPcxControlTable* table = LoadTable();
    NrPcxControl* control = nullptr;
    if (table->Create(&control) != 0 || !control)
        throw EPcxCallError("Не удалось создать элемент управления PCX");
    return std::unique_ptr<TPcxControl>(new TPcxControl(table, control));
}

TPcxControl::~TPcxControl() { table_->Destroy(control_); }

void TPcxControl::Check(std::int32_t status)
{
    if (status == 0) return;
    const char* text = table_->FailureText(control_);
    throw EPcxCallError(text && *text ? text : "Сбой вызова PCX, код " + std::to_string(status));
}

void TPcxControl::PutText(std::int32_t setting, const std::string& value)
{
    Check(table_->PutText(control_, setting, value.c_str()));
}

void TPcxControl::PutInt(std::int32_t setting, std::int32_t value) { Check(table_->PutInt(control_, setting, value)); }

TPcxObject TPcxControl::New(std::int32_t kind)
{
    NrPcxObject* object = nullptr;
    Check(table_->NewObject(control_, kind, &object));
    if (!object) throw EPcxCallError("Элемент управления PCX не создал объект");
    return TPcxObject(this, object);
}

std::int32_t TPcxControl::Init()
{
    std::int32_t code = 0;
    Check(table_->Init(control_, &code));
    return code;
}

std::int32_t TPcxControl::Echo()
{
    if (table_->header.level < NR_PCX_CONTROL_LEVEL_ECHO ||
        table_->header.size < offsetof(NrPcxControlTable, Echo) + sizeof(table_->Echo) || !table_->Echo)
        throw EPcxCallError("Элемент управления PCX не поддерживает эхо-запрос");
    std::int32_t code = 0;
    Check(table_->Echo(control_, &code));
    return code;
}

std::int32_t TPcxControl::Finish()
{
    std::int32_t code = 0;
    Check(table_->Finish(control_, &code));
    return code;
}

std::string TPcxControl::Version()
{
    const char* text = nullptr;
    Check(table_->Version(control_, &text));
    return text ? text : "";
}

std::string TPcxControl::GetErrorText(std::int32_t code)
{
    const char* text = nullptr;
    Check(table_->GetErrorText(control_, code, &text));
    return text ? text : "";
}

std::string TPcxControl::GetErrorDetails(std::int32_t code)
{
    const char* text = nullptr;
    Check(table_->GetErrorDetails(control_, code, &text));
    return text ? text : "";
}

std::int32_t TPcxControl::Reverse(const TPcxObject& transaction)
{
    std::int32_t code = 0;
    Check(table_->Reverse(control_, transaction.Raw(), &code));
    return code;
}

std::int32_t TPcxControl::AuthPoints(const TPcxObject& request, const TPcxObject& response)
{
    std::int32_t code = 0;
    Check(table_->AuthPoints(control_, request.Raw(), response.Raw(), 0, &code));
    return code;
}

std::int32_t TPcxControl::Refund(const TPcxObject& request, const TPcxObject& response)
{
    std::int32_t code = 0;
    Check(table_->Refund(control_, request.Raw(), response.Raw(), 0, &code));
    return code;
}

std::int32_t TPcxControl::GetInfo(const TPcxObject& request, const TPcxObject& response)
{
    std::int32_t code = 0;
    Check(table_->GetInfo(control_, request.Raw(), response.Raw(), &code));
    return code;
}

TPcxObject TPcxControl::FindCardInfoItem(const TPcxObject& items, const std::string& name, const std::string& type,
                                         const std::string& relation)
{
    NrPcxObject* item = nullptr;
    Check(table_->FindCardInfoItem(control_, items.Raw(), name.c_str(), type.c_str(), relation.c_str(), &item));
    return TPcxObject(this, item);
}

}  // namespace terminals
