// The open shop sales; see the header.
#include "station/shop/shop_open_sales.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/base/money/fiscal_defs.h"
#include "core/base/runtime/log.h"
#include "data/events/event_enumeration.h"
#include "data/events/fiscal_records.h"
#include "data/events/record_type_codes.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace station {

namespace {

constexpr const char* kTag = "SHOP";

bool ParseInt(const std::string& text, std::int32_t& value)
{
    // strtol leaves end on the first character it could not use, so "12x" is refused by the test
    // of *end. An empty text leaves end on the closing zero as well, which is why it is tested
    // apart.
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

bool ParseDouble(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // value == value is false only for a NaN, which strtod reads from the text "nan"; a NaN day or
    // quantity must not get into a sale.
    return !text.empty() && *end == 0 && value == value;
}

std::string Number(double v)
{
    char buf[64];
    // Seventeen significant digits bring the same double back through strtod, so the start time
    // and the quantities come out of the file exactly as they went in.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

}  // namespace

// The closing "end" is the reader's proof that the text is whole. Ware 17 performed with quantity
// -2, not as a component, gives the line "stock=17;-2;0".
std::string OpenShopSaleToText(const TOpenShopSale& sale)
{
    std::string text = "started=" + Number(sale.started.Value()) + "\n";
    for (const data::TWareForOp& w : sale.stock)
        text += "stock=" + std::to_string(w.code) + ";" + Number(w.quantity) + ";" + (w.component ? "1" : "0") + "\n";
    for (std::int32_t tid : sale.receipts)
        text += "receipt=" + std::to_string(tid) + "\n";
    return text + "end\n";
}

bool OpenShopSaleFromText(const std::string& text, TOpenShopSale& sale)
{
    // Emptied first, so nothing of the caller's earlier sale mixes in. After a false answer the
    // sale may hold the lines read so far and is not to be used.
    sale = {};
    std::istringstream in(text);
    std::string line;
    bool started = false, ended = false;
    while (std::getline(in, line)) {
        // Even an empty line after "end" makes the text damaged.
        if (ended) return false;
        if (line == "end") {
            ended = true;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) return false;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "started") {
            double day = 0;
            if (!ParseDouble(value, day)) return false;
            sale.started = rtl::TDateTime(day);
            started = true;
        } else if (key == "stock") {
            const std::vector<std::string> parts = rtl::text::Split(value, ';');
            data::TWareForOp w;
            if (parts.size() != 3 || !ParseInt(parts[0], w.code) || !ParseDouble(parts[1], w.quantity) ||
                (parts[2] != "0" && parts[2] != "1"))
                return false;
            w.component = parts[2] == "1";
            sale.stock.push_back(w);
        } else if (key == "receipt") {
            std::int32_t tid = 0;
            if (!ParseInt(value, tid)) return false;
            sale.receipts.push_back(tid);
        } else {
            return false;
        }
    }
    // A file cut short (the program died writing it) is no sale: the
    // temporary file is renamed only when whole, so this is damage.
    return started && ended && !sale.stock.empty();
}

void TShopOpenSales::Begin(const std::vector<data::TWareForOp>& performed, rtl::TDateTime now)
{
    // Removes the file of a sale still open, so that this object has one sale at a time; the stock
    // change of that sale is not undone here.
    End();
    static int counter = 0;
    char name[64];
    // The day count is padded with zeros to a fixed width, 45000.5 becoming 0000045000.500000, so
    // that sorting the names as text sorts them by time, as Left does. The counter keeps apart two
    // sales begun at the same printed time.
    std::snprintf(name, sizeof name, "shopsale-%017.6f-%04d.open", now.Value(), ++counter % 10000);
    current_.path = folder_ + "/" + name;
    current_.started = now;
    current_.stock = performed;
    current_.receipts.clear();
    Write();
}

void TShopOpenSales::NoteReceipt(std::int32_t tid)
{
    if (!IsOpen()) return;
    current_.receipts.push_back(tid);
    // The file is rewritten at once: after a kill, SettleOpenShopSales asks only about the
    // transactions listed in it.
    Write();
}

void TShopOpenSales::End()
{
    if (!IsOpen()) return;
    std::error_code ec;
    std::filesystem::remove(current_.path, ec);
    // The emptied path is what makes IsOpen answer false.
    current_ = {};
}

void TShopOpenSales::Write()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    // The new text goes to a temporary file and takes the sale's name only when whole, so a kill
    // while writing leaves the previous text in place. The temporary name ends in ".tmp", which
    // Left passes over. A failure is logged and the sale goes on.
    const std::string temp = current_.path + ".tmp";
    {
        // The block closes the stream before the rename below, because Windows does not rename a
        // file held open this way.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << OpenShopSaleToText(current_);
        out.flush();
        if (!out) {
            core::Log(core::kLogLevelDefault, kTag, "Не удалось записать незавершенную продажу: " + temp);
            return;
        }
    }
    fs::rename(temp, current_.path, ec);
    if (ec) core::Log(core::kLogLevelDefault, kTag, "Не удалось записать незавершенную продажу: " + ec.message());
}

std::vector<TOpenShopSale> TShopOpenSales::Left(int* damaged) const
{
    namespace fs = std::filesystem;
    // With the error code a folder that does not exist yet gives an empty walk, hence no sales,
    // instead of an exception.
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder_, ec))
        if (entry.path().extension() == ".open") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<TOpenShopSale> sales;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        TOpenShopSale sale;
        if (!OpenShopSaleFromText(text.str(), sale)) {
            core::Log(core::kLogLevelDefault, kTag, "Незавершенная продажа " + file.string() + " повреждена");
            fs::path bad = file;
            bad.replace_extension(".bad");
            fs::rename(file, bad, ec);
            if (damaged) ++*damaged;
            continue;
        }
        // The path is not part of the text; SettleOpenShopSales needs it to remove or rename the
        // file.
        sale.path = file.string();
        sales.push_back(std::move(sale));
    }
    return sales;
}

bool ShopReceiptPrinted(data::TEventStreamEnumeration& records, std::uint8_t wsid, std::int32_t tid,
                        rtl::TDateTime since)
{
    // Reads forward to the first match and leaves the enumeration there. A record written before
    // since is passed over even when its transaction number fits.
    while (auto rec = records.Next()) {
        if (rec->WSID() != wsid || rec->RecType() != static_cast<int>(data::RecordType::EcrOperation) ||
            rec->Time() < since)
            continue;
        const auto* op = dynamic_cast<const data::TEcrOperationRec*>(rec.get());
        if (op && op->trid == tid && op->opresult == static_cast<int>(core::TEcrOperationResult::EorCheckPrinted))
            return true;
    }
    return false;
}

int SettleOpenShopSales(const TShopOpenSales& sales, const TOpenSaleSettling& settling)
{
    namespace fs = std::filesystem;
    int restored = 0;
    for (const TOpenShopSale& sale : sales.Left()) {
        std::error_code ec;
        std::vector<std::int32_t> printed;
        // Without a printed function no receipt counts as printed, and the stock goes back.
        for (std::int32_t tid : sale.receipts)
            if (settling.printed && settling.printed(tid, sale.started)) printed.push_back(tid);
        // One printed receipt among several is enough to keep the whole stock change. Transactions
        // 31 and 32 are told as "31, 32".
        if (!printed.empty()) {
            std::string numbers;
            for (std::int32_t tid : printed) numbers += (numbers.empty() ? "" : ", ") + std::to_string(tid);
            const std::string text =
                "Продажа в магазине прервана после печати чека (операция ККМ " + numbers +
                "): товары списаны, продажа не записана. Проверьте чек и оформите продажу вручную.";
            core::Log(core::kLogLevelDefault, kTag, text);
            if (settling.tell) settling.tell(text);
            // Under the new extension Left no longer finds the file, so the operator is not told
            // again at the next start.
            fs::path kept = sale.path;
            kept.replace_extension(".printed");
            fs::rename(sale.path, kept, ec);
            continue;
        }
        // No receipt printed: the sale never happened, as if declined.
        std::vector<data::TWareForOp> back = sale.stock;
        // The opposite of what was performed: a quantity of -2 goes back as 2, and one of 2 as -2.
        for (data::TWareForOp& w : back) w.quantity = -w.quantity;
        std::string error;
        if (!settling.perform || !settling.perform(back, error)) {
            core::Log(core::kLogLevelDefault, kTag,
                      "Остатки незавершенной продажи не восстановлены, повтор при следующем запуске: " + error);
            continue;
        }
        // Removed only once the stock is back; removed earlier, a refused change would leave
        // nothing to retry from.
        fs::remove(sale.path, ec);
        ++restored;
        const std::string text = rtl::Format(
            "Незавершенная продажа в магазине отменена (чек не напечатан): остатки товаров восстановлены, строк %d",
            {static_cast<int>(sale.stock.size())});
        core::Log(core::kLogLevelDefault, kTag, text);
    }
    return restored;
}

}  // namespace station
