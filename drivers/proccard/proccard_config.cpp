#include "drivers/proccard/proccard_config.h"

#include <algorithm>

#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace proccard {

namespace {

bool ParseInt(const std::string& text, int& out)
{
    const std::string t = rtl::text::Trim(text);
    if (t.empty()) return false;
    std::size_t i = 0;
    bool negative = false;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        i = 1;
    }
    if (i >= t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        if (v > 2147483647LL) return false;
    }
    out = static_cast<int>(negative ? -v : v);
    return true;
}

int IntOr0(const std::vector<std::string>& f, std::size_t i)
{
    int v = 0;
    return i < f.size() && ParseInt(f[i], v) ? v : 0;
}

bool StartsWithCom(const std::string& text)
{
    return text.size() >= 3 && (text[0] == 'C' || text[0] == 'c') && (text[1] == 'O' || text[1] == 'o') &&
           (text[2] == 'M' || text[2] == 'm');
}

std::vector<std::string> SplitComma(const std::string& value)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : value) {
        if (c == ',') {
            out.push_back(rtl::text::Trim(cur));
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    out.push_back(rtl::text::Trim(cur));
    return out;
}

}  // namespace

std::string TermSection(int termId) { return "term_" + std::to_string(termId); }

std::string ProductsSection(int termId, bool shared, bool ex)
{
    std::string s = shared ? std::string("products") : TermSection(termId) + "_products";
    return ex ? s + "_ex" : s;
}

std::string MpsSection(int termId) { return TermSection(termId) + "_mps_card_types"; }

std::vector<std::string> SplitPurseLine(const std::string& value)
{
    // The name (fourth field) stands in double quotes and may hold commas.
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (char c : value) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c == ',' && !quoted) {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        cur.push_back(c);
    }
    out.push_back(cur);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i != 3) out[i] = rtl::text::Trim(out[i]);
    out.resize(std::max<std::size_t>(out.size(), 10));
    return out;
}

std::string FormatPurseLine(const TProduct& p)
{
    // A double quote inside the name would end it early when read back.
    std::string name = p.name;
    std::replace(name.begin(), name.end(), '"', '\'');
    return rtl::Format("%s,%s,%s,\"%s\",%d,%d,%d,%d,%d,%d",
                       {std::to_string(p.code), std::to_string(p.purse), std::to_string(p.termCode), name,
                        p.isMoneyPurse ? 1 : 0, p.asMoneyPurse ? 1 : 0, p.isAlternative ? 1 : 0,
                        p.queryDebitAltPurse ? 1 : 0, p.defPurse ? 1 : 0, p.useForLnr ? 1 : 0});
}

bool ReadTermConfig(const core::TIniSections& ini, int termId, TTermConfig& out)
{
    const std::string term = TermSection(termId);
    if (!ini.HasSection(term)) return false;
    out.termId = termId;
    out.comNumber = ini.ReadInteger(term, "ComNumber", -1);
    out.ipAddress = ini.ReadString(term, "IPAddress", "");
    out.channelNumber = ini.ReadInteger(term, "ChannelNumber", -1);
    out.baudRate = ini.ReadInteger(term, "BaudRate", 9600);
    out.dataBits = ini.ReadInteger(term, "DataBits", 7);
    out.parity = ini.ReadInteger(term, "Parity", 4);
    out.stopBits = ini.ReadInteger(term, "StopBits", 0);
    out.shareProducts = ini.ReadBool(term, "ShareProducts", true);
    out.addParams = ini.ReadString(term, "AddParams", "");

    const std::string ex = ProductsSection(termId, out.shareProducts, true);
    if (ini.HasSection(ex)) {
        const auto lines = ini.Values(ex);
        std::vector<std::vector<std::string>> fields;
        for (const auto& [key, value] : lines) fields.push_back(SplitPurseLine(value));
        auto fill = [](TProduct& p, const std::vector<std::string>& f) {
            p.code = IntOr0(f, 0);
            p.purse = IntOr0(f, 1);
            p.termCode = IntOr0(f, 2);
            p.name = f[3];
            p.isMoneyPurse = IntOr0(f, 4) == 1;
            p.asMoneyPurse = IntOr0(f, 5) == 1;
            p.isAlternative = IntOr0(f, 6) == 1;
            p.queryDebitAltPurse = IntOr0(f, 7) == 1;
            p.defPurse = IntOr0(f, 8) == 1;
            p.useForLnr = IntOr0(f, 9) == 1;
        };
        for (const auto& f : fields) {
            if (IntOr0(f, 4) == 1) out.hasMoneyPurse = true;
            const bool alt = IntOr0(f, 6) == 1;
            const bool lnr = IntOr0(f, 9) == 1;
            if (alt && !lnr) continue;
            auto p = std::make_unique<TProduct>();
            fill(*p, f);
            p->isAlternative = false;
            p->queryDebitAltPurse = false;
            if (p->code == -1 && out.moneyPurse == nullptr) out.moneyPurse = p.get();
            out.products.push_back(std::move(p));
        }
        for (const auto& f : fields) {
            if (IntOr0(f, 6) != 1 || IntOr0(f, 9) == 1) continue;
            const int code = IntOr0(f, 0);
            auto head = std::find_if(out.products.begin(), out.products.end(),
                                     [code](const auto& p) { return p->code == code; });
            if (head == out.products.end()) continue;  // an alternative without its main purse is dropped
            auto p = std::make_unique<TProduct>();
            fill(*p, f);
            p->useForLnr = false;
            p->isAlternative = true;
            TProduct* tail = head->get();
            while (tail->next != nullptr) tail = tail->next;
            tail->next = p.get();
            out.alternatives.push_back(std::move(p));
        }
    } else {
        for (const auto& [key, value] : ini.Values(ProductsSection(termId, out.shareProducts, false))) {
            const auto f = SplitComma(value);
            int code = 0, purse = 0, termCode = 0, fourth = 0;
            if (f.size() < 3 || !ParseInt(f[0], code) || !ParseInt(f[1], purse) || !ParseInt(f[2], termCode))
                continue;
            if (f.size() >= 4 && !ParseInt(f[3], fourth)) continue;
            auto p = std::make_unique<TProduct>();
            p->name = key;
            p->code = code;
            p->purse = purse;
            p->termCode = termCode;
            p->asMoneyPurse = purse < 3 || fourth == 1;
            out.products.push_back(std::move(p));
        }
    }
    for (const auto& [key, value] : ini.Values(MpsSection(termId))) {
        int code = 0;
        if (ParseInt(key, code) && code >= 0) out.mpsCardTypes.push_back({code, value});
    }
    return true;
}

int ComIndexOfPortText(const std::string& text)
{
    if (!StartsWithCom(text)) return -1;
    const std::string digits = text.substr(3);
    int n = 0;
    if (digits.empty() || digits.size() > 2 || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return c >= '0' && c <= '9';
        }) || !ParseInt(digits, n) || n < 1)
        throw rtl::EConvertError("Неверный номер COM-порта \"" + text + "\": допустимы COM1 … COM99");
    return n - 1;
}

// ---- TDm ----

TDm::TDm(const std::vector<TNamed>& hostProducts)
{
    rudProducts_ = {{-1, "<Рубли>"}, {-2, "<Товары/услуги>"}, {-3, "<Услуги>"}};
    for (const TNamed& p : hostProducts) rudProducts_.push_back({p.code, rtl::text::Left(p.name, 32)});
    comChannels_.push_back({"Выделенный", false, 0});
    for (int n = 4; n <= 11; ++n) comChannels_.push_back({"C4-" + std::to_string(n), true, n});
}

void TDm::SetCurrentTerm(int id)
{
    current_ = id;
    if (config_.count(id) == 0) {
        TConfigRow row;
        row.termId = id;
        config_[id] = row;
    }
}

std::string TDm::ChannelName(int number) const
{
    for (const auto& c : comChannels_)
        if (c.hasNumber && c.number == number) return c.name;
    return {};
}

std::string TDm::ProductName(int code) const
{
    for (const auto& p : rudProducts_)
        if (p.code == code) return p.name;
    return "НП №" + std::to_string(code);
}

void TDm::LoadFromIni(const core::TIniSections& ini)
{
    LoadConfig(ini);
    LoadProducts(ini);
    LoadMpsCards(ini);
}

void TDm::SaveToIni(core::TIniSections& ini) const
{
    SaveConfig(ini);
    SaveProducts(ini);
    SaveMpsCards(ini);
}

void TDm::LoadConfig(const core::TIniSections& ini)
{
    TConfigRow& row = Config();
    const std::string s = TermSection(row.termId);
    const int com = ini.ReadInteger(s, "ComNumber", 0);
    const std::string ip = ini.ReadString(s, "IPAddress", "");
    row.comOrIp = !ip.empty() ? ip : "COM" + std::to_string(com + 1);
    row.termId = ini.ReadInteger(s, "ID", row.termId);
    row.chnNumber = ini.ReadInteger(s, "ChannelNumber", 0);
    row.baudRate = ini.ReadInteger(s, "BaudRate", 9600);
    row.dataBits = ini.ReadInteger(s, "DataBits", 7);
    row.parity = ini.ReadInteger(s, "Parity", 4);
    row.stopBits = ini.ReadInteger(s, "StopBits", 0);
    row.shareProducts = ini.ReadBool(s, "ShareProducts", false);
    row.addParams = ini.ReadString(s, "AddParams", "");
}

void TDm::SaveConfig(core::TIniSections& ini) const
{
    // Every port text is checked before the first section is touched.
    std::map<int, int> indexes;
    for (const auto& [id, row] : config_) indexes[id] = ComIndexOfPortText(row.comOrIp);
    for (const auto& [id, row] : config_) {
        const std::string s = TermSection(id);
        ini.EraseSection(s);
        if (indexes[id] < 0) {
            ini.WriteInteger(s, "ComNumber", 0);
            ini.WriteString(s, "IPAddress", row.comOrIp);
        } else {
            ini.WriteInteger(s, "ComNumber", indexes[id]);
            ini.WriteString(s, "IPAddress", "");
        }
        ini.WriteInteger(s, "ChannelNumber", row.chnNumber);
        ini.WriteInteger(s, "BaudRate", row.baudRate);
        ini.WriteInteger(s, "DataBits", row.dataBits);
        ini.WriteInteger(s, "Parity", row.parity);
        ini.WriteInteger(s, "StopBits", row.stopBits);
        ini.WriteBool(s, "ShareProducts", row.shareProducts);
        ini.WriteString(s, "AddParams", row.addParams);
    }
}

void TDm::LoadProducts(const core::TIniSections& ini)
{
    products_.clear();
    const TConfigRow& row = Config();
    const std::string ex = ProductsSection(row.termId, row.shareProducts, true);
    if (ini.HasSection(ex)) {
        for (const auto& [key, value] : ini.Values(ex)) {
            const auto f = SplitPurseLine(value);
            TProductRow r;
            int v = 0;
            if ((r.hasCode = ParseInt(f[0], v))) r.code = v;
            if ((r.hasPurse = ParseInt(f[1], v))) r.proccardPurse = v;
            if ((r.hasTermCode = ParseInt(f[2], v))) r.proccardCode = v;
            r.proccardName = f[3];
            r.isMoneyPurse = IntOr0(f, 4) == 1;
            r.asMoneyPurse = IntOr0(f, 5) == 1;
            r.isAlternative = IntOr0(f, 6) == 1;
            r.queryDebitAltPurse = IntOr0(f, 7) == 1;
            r.defPurse = IntOr0(f, 8) == 1;
            r.useForLnr = IntOr0(f, 9) == 1;
            if (r.hasCode) r.name = ProductName(r.code);
            products_.push_back(r);
        }
        return;
    }
    for (const auto& [key, value] : ini.Values(ProductsSection(row.termId, row.shareProducts, false))) {
        const auto f = SplitComma(value);
        TProductRow r;
        r.name = key;
        r.proccardName = key;
        int v = 0;
        // A line that fails keeps what was read before the failure.
        if ((r.hasCode = f.size() > 0 && ParseInt(f[0], v))) r.code = v;
        if (r.hasCode && (r.hasPurse = f.size() > 1 && ParseInt(f[1], v))) {
            r.proccardPurse = v;
            r.isMoneyPurse = v < 3;
        }
        if (r.hasPurse && (r.hasTermCode = f.size() > 2 && ParseInt(f[2], v))) r.proccardCode = v;
        products_.push_back(r);
    }
}

void TDm::SaveProducts(core::TIniSections& ini) const
{
    const TConfigRow& row = config_.at(current_);
    const std::string old = ProductsSection(row.termId, row.shareProducts, false);
    const std::string ex = ProductsSection(row.termId, row.shareProducts, true);
    ini.EraseSection(old);
    ini.EraseSection(ex);
    int line = 1;
    for (const TProductRow& r : products_) {
        if (!r.isAlternative && !r.isMoneyPurse)
            ini.WriteString(old, r.name.empty() ? ProductName(r.code) : r.name,
                            rtl::Format("%d, %d, %d", {r.code, r.proccardPurse, r.proccardCode}));
        TProduct p;
        p.code = r.code;
        p.purse = r.proccardPurse;
        p.termCode = r.proccardCode;
        p.name = r.proccardName;
        p.isMoneyPurse = r.isMoneyPurse;
        p.asMoneyPurse = r.asMoneyPurse;
        p.isAlternative = r.isAlternative;
        p.queryDebitAltPurse = r.queryDebitAltPurse;
        p.defPurse = r.defPurse;
        p.useForLnr = r.useForLnr;
        ini.WriteString(ex, std::to_string(line++), FormatPurseLine(p));
    }
}

void TDm::LoadMpsCards(const core::TIniSections& ini)
{
    mpsCardTypes_.clear();
    for (const auto& [key, value] : ini.Values(MpsSection(Config().termId))) {
        int code = 0;
        if (ParseInt(key, code) && code >= 0 && !value.empty()) mpsCardTypes_.push_back({code + 1, value});
    }
}

void TDm::SaveMpsCards(core::TIniSections& ini) const
{
    const std::string s = MpsSection(config_.at(current_).termId);
    ini.EraseSection(s);
    for (const TNamed& t : mpsCardTypes_) ini.WriteString(s, std::to_string(t.code - 1), t.name);
}

void TDm::DelTerminal(int id, core::TIniSections& ini)
{
    ini.EraseSection(TermSection(id));
    ini.EraseSection(ProductsSection(id, false, false));
    ini.EraseSection(ProductsSection(id, false, true));
    ini.EraseSection(MpsSection(id));
    config_.erase(id);
}

void TDm::BeforePost(TProductRow& row)
{
    row.isMoneyPurse = row.hasCode && row.code == -1;
    if (!row.isAlternative) row.queryDebitAltPurse = false;
    if (row.useForLnr) {
        row.isAlternative = false;
        row.queryDebitAltPurse = false;
    }
}

bool TDm::CheckProducts(const std::function<bool(const std::string&, const std::string&)>& confirm)
{
    for (std::size_t i = 0; i < products_.size(); ++i) {
        const TProductRow& r = products_[i];
        if (!r.hasCode || r.name.empty()) throw ECheckProductsError("Не задан кошелек", "Name", static_cast<int>(i));
        if (!r.hasTermCode)
            throw ECheckProductsError("Не задан код кошелька", "ProccardCode", static_cast<int>(i));
        if (!r.hasPurse) throw ECheckProductsError("Не задан № кошелька", "ProccardPurse", static_cast<int>(i));
    }
    for (std::size_t i = 0; i < products_.size(); ++i)
        for (std::size_t k = i + 1; k < products_.size(); ++k)
            if (products_[i].proccardPurse == products_[k].proccardPurse) {
                if (!confirm("Подтвердите", "Номера разных кошельков совпадают. Сохранить изменения?")) return false;
                goto purposes;  // one question covers every pair
            }
purposes:
    for (std::size_t i = 0; i < products_.size(); ++i) {
        const TProductRow& r = products_[i];
        if (r.useForLnr) continue;
        bool other = false;
        for (std::size_t k = 0; k < products_.size(); ++k)
            if (k != i && products_[k].code == r.code && !products_[k].isAlternative && !products_[k].useForLnr)
                other = true;
        if (r.isAlternative && !other)
            throw ECheckProductsError("Для альтернативного кошелька " + ProductName(r.code) + " не задан основной",
                                      "IsAlternative", static_cast<int>(i));
        if (!r.isAlternative && other)
            throw ECheckProductsError("Один из кошельков " + ProductName(r.code) + " нужно пометить как альтернативный",
                                      "IsAlternative", static_cast<int>(i));
    }
    return true;
}

void TDm::EquateCodes()
{
    for (auto& r : products_) {
        r.proccardCode = r.proccardPurse;
        r.hasTermCode = r.hasPurse;
    }
}

void TDm::EquateNames()
{
    for (auto& r : products_) r.proccardName = r.name;
}

}  // namespace proccard
