// The templates loader the warehouse program registers at its start, on a
// real trade database of object 1: a request object 2 wrote for object 1
// (the request file and, beside it, the plain-text request the request
// window also saves) dropped into each folder object 1's own settings give
// its loader is announced by the loader's thread as a request, with the
// main window's hint "Обнаружен шаблон заявки". A request for another
// object, or one object 1 wrote itself, is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/system/search_paths.h"
#include "data/tradedocs/exchange_writers.h"
#include "data/tradedocs/transfer_doc.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/headless_dispatcher.h"
#include "warehouse/documents/templates_loader.h"
#include "warehouse/shell/found_files.h"
#include "warehouse/shell/templates_loader_seam.h"
#include "warehouse/shell/tests/services_fixture.h"

namespace warehouse {
namespace {

struct TNotice {
    std::int32_t kind = -1;
    std::string file, docId;
};

class RegisteredLoader : public testing::ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        previousDispatcher_ = rtl::SetUiDispatcher(&dispatcher_);
        previousFactory_ = SetTemplatesLoaderFactory({});
        Sql("delete from TradeObjs");
        Sql("insert into TradeObjs (Code, Name) values (1, 'АЗС Демо')");
        Sql("insert into TradeObjs (Code, Name) values (2, 'Магазин Демо')");
        root_ = station_->root + "/xchg/";
        os::ForceFolders(root_);
    }
    void TearDown() override
    {
        core::SetUserInboundDirName("");
        SetTemplatesLoaderFactory(previousFactory_);
        rtl::SetUiDispatcher(previousDispatcher_);
        ServicesTest::TearDown();
    }

    // A request of object `sender` for object `receiver` as the request
    // window writes it: the request file, named by its id and the receiver,
    // and the plain-text request beside it.
    std::string DropRequest(const std::string& folder, const std::string& id, std::int32_t sender,
                            std::int32_t receiver)
    {
        data::TRequestReadableDoc doc;
        doc.id = id;
        doc.number = "З-000001";
        doc.createdAt = rtl::EncodeDateTime(2026, 12, 30, 10, 15, 0, 0);
        doc.senderCode = sender;
        doc.receiverCode = receiver;
        doc.sectionsVersion = 1;
        doc.units.push_back({1, "шт"});
        data::TTransferWare ware;
        ware.code = 1001;
        ware.name = "Вода питьевая 0,5 л";
        ware.unitCode = 1;
        ware.groupCode = 0;
        ware.nds = 20;
        ware.np = 0;
        doc.wares.push_back(ware);
        data::TConsignment line;
        line.wareCode = 1001;
        line.amount = 5;
        line.currentPrice = rtl::Currency::FromDouble(45);
        line.selfPrice = rtl::Currency::FromDouble(30);
        doc.consignments.push_back(line);
        os::ForceFolders(folder);
        const std::string name = folder + id + "." + std::to_string(receiver);
        os::testing::WriteFileBytes(name, data::RequestDocBytes(doc));
        data::TTextRequest text;
        text.number = doc.number;
        text.senderCode = sender;
        text.receiverCode = receiver;
        text.id = id;
        text.createdAt = "30.12.2026 10:15:00";
        text.lines.push_back({1001, ware.name, 5, 45, 1, 0, "", 0, 20, 0});
        os::testing::WriteFileBytes(folder + data::TextRequestFileName(id, receiver), data::TextRequestBytes(text));
        return name;
    }

    // The loader as the main window makes and sets it up for object 1, the
    // notices it gives within a round or two (each taken without stopping
    // the round).
    std::vector<TNotice> Announced()
    {
        RegisterTemplatesLoader(*dbm_);
        std::unique_ptr<ITemplatesLoader> loader = CreateTemplatesLoader();
        EXPECT_NE(loader, nullptr);
        if (!loader) return {};
        std::vector<TNotice> seen;
        TTemplatesLoaderSetup setup;
        setup.draftsPath = station_->root + "/drafts";
        setup.tradeObject = 1;
        setup.notify = [&](TTemplateNotice& notice) {
            seen.push_back({notice.kind, notice.fileName, notice.docId});
        };
        loader->Setup(setup);
        loader->Wake();
        dispatcher_.WaitUntil([&] { return !seen.empty(); }, 30000);
        loader->Terminate();
        return seen;
    }

    rtl::HeadlessDispatcher dispatcher_;
    rtl::UiDispatcher* previousDispatcher_ = nullptr;
    TTemplatesLoaderFactory previousFactory_;
    std::string root_;
};

TEST_F(RegisteredLoader, ARequestFromObject2IsAnnouncedAtObject1InEachOfItsFolders)
{
    struct Case {
        const char* name;
        const char* config;  // the TradeConfig update of object 1
        std::string folder;  // where object 2's request lands
        bool officeInbound;
    };
    const std::string shared = root_ + "exchange/";
    const std::string input = root_ + "input/";
    const std::string inbound = root_ + "inbound/";
    const Case cases[] = {
        {"the exchange folder both objects name", "ioLongPath = '<shared>', inputPath = null, "
                                                   "useOfficeForDocExchange = 0",
         shared, false},
        {"object 2's folder in the input folder", "ioLongPath = '<shared>', inputPath = '<input>', "
                                                   "useOfficeForDocExchange = 0",
         input + "2/", false},
        {"the office link's inbound folder", "ioLongPath = null, inputPath = null, useOfficeForDocExchange = 1",
         inbound, true},
    };
    const THintRow* hint = HintRowForKind(kNoticeRequest);
    ASSERT_NE(hint, nullptr);
    EXPECT_STREQ(hint->text, "Обнаружен шаблон заявки");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string config = c.config;
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"<shared>", shared}, {"<input>", input}})
            if (const auto at = config.find(key); at != std::string::npos) config.replace(at, key.size(), value);
        Sql("update TradeConfig set " + config);
        core::SetUserInboundDirName(c.officeInbound ? inbound : "");
        const std::string id = "00020000000000A" + std::to_string(++n);
        const std::string file = DropRequest(c.folder, id, 2, 1);
        // Neither of these counts at object 1.
        DropRequest(c.folder, "00020000000000B" + std::to_string(n), 2, 3);
        DropRequest(c.folder, "00010000000000C" + std::to_string(n), 1, 1);
        const std::vector<TNotice> seen = Announced();
        ASSERT_FALSE(seen.empty()) << "Обнаружен шаблон заявки never announced for " << file;
        for (const TNotice& notice : seen) {
            EXPECT_EQ(notice.kind, kNoticeRequest);
            EXPECT_EQ(notice.file, file);
            EXPECT_EQ(notice.docId, id);
        }
        std::filesystem::remove_all(c.folder);
    }
}

}  // namespace
}  // namespace warehouse
