// The exchange files on a trade database and a real folder: which folders
// a file goes to (none refused, a file system's root refused for the
// transfer), a stored request and a stored transfer written and read back
// by the receiving side's reader (catalogue entries, groups with their
// ancestors first, properties, barcodes, lines), the plain-text request
// written under its Cyrillic name and in "Copy", and read by the transfer
// editor: loaded, addressed to another object, damaged, already processed.
#include "warehouse/editors/exchange_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <map>

#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/format_datetime.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/para_movings.h"
#include "warehouse/documents/search_paths.h"
#include "warehouse/documents/templates_loader.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/transfer_logic.h"

namespace warehouse::editors {
namespace {

// A moment with a one-digit hour and minute; the plain-text request test passes the same moment as
// "28.12.2026 9:05:41".
const rtl::TDateTime kAt = rtl::EncodeDateTime(2026, 12, 28, 9, 5, 41, 0);

// Turns a thrown standard exception into its text and a normal return into an empty string, so
// "not refused" can be compared like any message. An exception of another kind passes through and
// fails the test.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

TEST(ExchangeFolderChoice, FoldersAndRefusals)
{
    TExchangeSettings none;
    // Settings that name no folder at all are refused even for a request, for which a root folder
    // would be allowed.
    EXPECT_EQ(ErrorOf([&] { ResolveExchangeFolders(none, false); }), kNoExchangePath);
    TExchangeSettings office;
    office.ioLongPath = "/srv/x";
    office.useOffice = true;
    office.outbox = "/home/u/out";
    EXPECT_EQ(ResolveExchangeFolders(office, false).main, "/home/u/out/") << "the outbox instead of ioLongPath";
    TExchangeSettings officeWithoutOutbox = office;
    officeWithoutOutbox.outbox.clear();
    officeWithoutOutbox.receiverFolder = "/srv/obj4";
    // With office exchange on and the outbox empty, the main folder stays empty: ioLongPath, still
    // "/srv/x" in this copy, is not used in its place. The receiver's folder is enough for the
    // call to succeed.
    const auto f = ResolveExchangeFolders(officeWithoutOutbox, false);
    EXPECT_EQ(f.main, "");
    EXPECT_EQ(f.receiver, "/srv/obj4/");
    // The Unix root and a bare drive letter, in either case and with or without its backslash, all
    // count as roots. The second argument tells a transfer (true, refused) from a request (false,
    // accepted).
    for (const char* root : {"/", "C:\\", "c:"}) {
        TExchangeSettings s;
        s.ioLongPath = root;
        EXPECT_EQ(ErrorOf([&] { ResolveExchangeFolders(s, true); }), kRootFolderRefusal) << root;
        EXPECT_EQ(ErrorOf([&] { ResolveExchangeFolders(s, false); }), "") << "a request is not refused: " << root;
    }
}

TEST(ExchangeFolderChoice, FromTheStoredSettings)
{
    warehouse::TExchangeSettings stored;
    stored.exchangeFolder = "/srv/out";
    // The spaces around object 4's path are there to show that the stored value is trimmed before
    // use.
    stored.sources.exchangePathForObj = {{4, " /srv/obj4 "}, {5, "/srv/obj5"}};
    // An outbox is passed although the office switch is off, so the main folder must still come
    // from exchangeFolder.
    const TExchangeSettings s4 = ExchangeSettingsFor(stored, 4, "/home/u/out");
    EXPECT_EQ(s4.ioLongPath, "/srv/out");
    EXPECT_EQ(s4.receiverFolder, "/srv/obj4");
    EXPECT_FALSE(s4.useOffice);
    EXPECT_EQ(ResolveExchangeFolders(s4, true).main, "/srv/out/");
    // Object 6 has no entry in the map; that gives an empty receiver folder and no error.
    EXPECT_EQ(ExchangeSettingsFor(stored, 6, "").receiverFolder, "");
    // Turning the switch on moves the main folder from "/srv/out/" to the outbox, while
    // exchangeFolder is still set.
    stored.sources.useOfficeForDocExchange = true;
    EXPECT_EQ(ResolveExchangeFolders(ExchangeSettingsFor(stored, 6, "/home/u/out"), true).main, "/home/u/out/");
}

class ExchangeOnDatabase : public warehouse::testing::KindsTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the statements below run on the database and the
        // wares it prepares.
        KindsTest::SetUp();
        folder = os::testing::FreshTestFolder("exchange_files");
        Sql("insert into UnitDict (Code, Name) values (1, 'шт')");
        Sql("insert into UnitDict (Code, Name) values (3, 'уп')");
        // Three shapes of the group tree: 2 has parent 0, 20 lies under 2, and 5 names itself as
        // parent. The last one would keep a walk up the parents going forever if it did not stop
        // at a group already met.
        Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (2, 0, 'Напитки')");
        Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (20, 2, 'Соки')");
        Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (5, 5, 'Сам себе')");
        // Ware 101 sits in the nested group, 102 in its parent and 103 in the group that is its
        // own parent, so a document with all three wares meets every shape of the tree.
        Sql("update Wares set Units = 1, GroupCode = 20, NDS = 20, NP = 0 where Code = 101");
        Sql("update Wares set Units = 1, GroupCode = 2, NDS = 10, NP = 0 where Code = 102");
        Sql("update Wares set Units = 1, GroupCode = 5, NDS = 0, NP = 0 where Code = 103");
        // Ware 101 gets two barcodes: an outside one for unit 3 with multiplier 6, and an internal
        // one for its own unit. The first brings a second unit into a request file; the second
        // must stay out of it.
        Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) values "
            "('4600000000105', 101, 3, 6, 0)");
        Sql("insert into Barcodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) values "
            "('2000000000015', 101, 1, 1, 1)");
        Sql("insert into PropsForWares (Code, Name) values (4, 'Объём')");
        Sql("insert into WARE_PROP_VALUES (CODE, PROP_VALUE) values (1, '1 л')");
        Sql("insert into WareProps (WareCode, PropCode, prop_value_code) values (101, 4, 1)");
    }
    // Saves and activates a request of two lines and returns its code. The tests load it again by
    // that code, so what they write to a file comes from the database and not from values left in
    // memory.
    std::int32_t StoredRequest()
    {
        TRequestParaDoc r;
        r.createdAt = kAt;
        r.docNo = r.GenerateDocNo();
        // Code 4 is what the request file later carries as its receiver, and it is also the
        // extension of the file name.
        r.providerCode = 4;
        auto& a = r.GetDetails().AddDetail();
        a.wareCode = 101;
        a.quantity = 2.5;
        auto& b = r.GetDetails().AddDetail();
        b.wareCode = 102;
        b.quantity = 1;
        r.SaveToDB();
        r.Activate(false);
        return r.code;
    }
    std::string folder;
};

TEST_F(ExchangeOnDatabase, RequestFileReadsBackOnTheReceivingSide)
{
    TRequestParaDoc doc;
    doc.code = StoredRequest();
    doc.LoadFromDB();
    // The 7 is the sender's own object; it comes back as senderCode, while the receiver is taken
    // from the document.
    const std::string bytes = data::RequestDocBytes(BuildRequestDoc(doc, 7));
    const std::string path = WriteExchangeFile(folder, doc.docID + ".4", bytes);
    ASSERT_TRUE(data::IsCorrectRequestDocXML(path));
    const data::TRequestReadableDoc back = data::ReadRequestDoc(path);
    EXPECT_EQ(back.id, doc.docID);
    EXPECT_EQ(back.senderCode, 7);
    EXPECT_EQ(back.receiverCode, 4);
    ASSERT_EQ(back.wares.size(), 2u);
    // Ware 101 has two barcodes in the database and one in the file.
    ASSERT_EQ(back.wares[0].barcodes.size(), 1u) << "internal barcodes stay at home";
    EXPECT_EQ(back.wares[0].barcodes[0].value, "4600000000105");
    // Both wares are counted in unit 1, and unit 3 is known through the barcode of 101 alone. A
    // reader without unit 3 could not resolve that barcode, so the file has to carry it.
    ASSERT_EQ(back.units.size(), 2u) << "the barcode's unit too";
    EXPECT_EQ(back.units[1].name, "уп");
    ASSERT_EQ(back.consignments.size(), 2u);
    EXPECT_DOUBLE_EQ(back.consignments[0].amount, 2.5);
    // The request's lines set no prices. 50 and 30 are the retail price and the cost that ware 101
    // has in the catalogue.
    EXPECT_EQ(back.consignments[0].currentPrice, rtl::Currency::FromDouble(50));
    EXPECT_EQ(back.consignments[0].selfPrice, rtl::Currency::FromDouble(30));
}

TEST_F(ExchangeOnDatabase, TransferFileCarriesGroupsAncestorsFirstAndReadsBack)
{
    TMoveParaDoc move;
    move.destObjectCode = 4;
    move.createdAt = kAt;
    move.docNo = move.GenerateDocNo();
    // One line for each ware in turn, alike in quantity and prices, so the differences in the
    // result come from the wares' groups and properties.
    for (int w : {101, 102, 103}) {
        auto& l = move.GetDetails().AddDetail();
        l.wareCode = w;
        l.quantity = 1.5;
        l.selfPrice = 30;
        l.retailPrice = 50;
    }
    move.SaveToDB();
    const data::TIntComingDoc doc = BuildTransferDoc(move, 7);
    // The round trip goes through bytes in memory and touches no folder; the second argument
    // merely gives the parser a file name.
    const data::TIntComingDoc back = data::ParseIntComingDoc(data::TransferDocBytes(doc), "t.4");
    // Ware 101 needs group 20 and so its parent 2 first, 102 needs 2, which is already there, and
    // 103 needs 5, whose parent is itself. That makes 2, 20, 5: three groups, each written once. A
    // reader that creates groups in file order finds each parent in place.
    ASSERT_EQ(back.groups.size(), 3u);
    EXPECT_EQ(back.groups[0].code, 2) << "an ancestor before its child";
    EXPECT_EQ(back.groups[1].code, 20);
    EXPECT_EQ(back.groups[2].code, 5) << "its own parent, once";
    ASSERT_EQ(back.props.size(), 1u);
    EXPECT_EQ(back.props[0].name, "Объём");
    // The property is declared once for the document and its value is kept with the ware, so both
    // places are checked.
    ASSERT_EQ(back.wares[0].props.size(), 1u);
    EXPECT_EQ(back.wares[0].props[0].value, "1 л");
    ASSERT_EQ(back.consignments.size(), 3u);
    EXPECT_EQ(back.consignments[2].selfPrice, rtl::Currency::FromDouble(30));
    EXPECT_EQ(back.id, move.docID);
}

TEST_F(ExchangeOnDatabase, PlainTextRequestWrittenAndReadByTheTransferEditor)
{
    TRequestParaDoc doc;
    doc.code = StoredRequest();
    doc.LoadFromDB();
    // Written at 7 for object 4.
    const std::string name = WriteTextRequest(folder, BuildTextRequest(doc, 7, "28.12.2026 9:05:41"));
    EXPECT_EQ(name, "Заявка " + doc.docID + ".4");
    EXPECT_TRUE(os::FileExists(folder + "/" + name));
    EXPECT_TRUE(os::FileExists(folder + "/Copy/" + name));
    // Stands for a lookup that finds no transfer made from this request, so the loads below do not
    // stop at "already processed".
    const auto none = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    // Read at 4.
    const TTextRequestLoad loaded = LoadTextRequestFile(folder + "/" + name, 4, none);
    ASSERT_EQ(loaded.outcome, TTextRequestOutcome::Loaded) << loaded.message;
    // The file was written at object 7, and the reader must learn that from the content: the file
    // name holds the receiver's code 4 and not the sender's.
    EXPECT_EQ(loaded.request.senderCode, 7);
    ASSERT_EQ(loaded.request.lines.size(), 2u);
    EXPECT_EQ(loaded.request.lines[0].wareName, "Товар 101");
    EXPECT_DOUBLE_EQ(loaded.request.lines[0].quantity, 2.5);
    // The line carries its own group and the parent's code, 20 under 2 in the fixture, so the
    // receiver can place a ware it does not know.
    EXPECT_EQ(loaded.request.lines[0].groupName, "Соки");
    EXPECT_EQ(loaded.request.lines[0].parentGroupCode, 2);
    // Another object refuses it.
    const TTextRequestLoad foreign = LoadTextRequestFile(folder + "/" + name, 5, none);
    // For the plain-text request a foreign address is reported as damage with the file's path; the
    // XML request has a separate outcome for it.
    EXPECT_EQ(foreign.outcome, TTextRequestOutcome::Damaged);
    EXPECT_EQ(foreign.message, "Файл поврежден " + folder + "/" + name);
    // Already turned into a transfer: offered for deletion.
    Sql("insert into WareMovings (Code, DocNo, DateTime, SourceDocID, DestCode, Flags, isComplete) values "
        "(90, 'П-90', '2026-12-28 10:00:00', '" + doc.docID + "', 7, 0, 1)");
    // The real lookup replaces the stub here. It finds the transfer inserted above by its
    // SourceDocID and supplies that transfer's number for the message.
    const TTextRequestLoad processed = LoadTextRequestFile(folder + "/" + name, 4, TransferOfSource);
    EXPECT_EQ(processed.outcome, TTextRequestOutcome::AlreadyProcessed);
    EXPECT_EQ(processed.processedNumber, "П-90");
    // A damaged file and a missing one.
    os::testing::WriteFileBytes(folder + "/Заявка X.4", "X\x1C");
    EXPECT_EQ(LoadTextRequestFile(folder + "/Заявка X.4", 4, none).outcome, TTextRequestOutcome::Damaged);
    EXPECT_EQ(LoadTextRequestFile(folder + "/Заявка Y.4", 4, none).outcome, TTextRequestOutcome::NotFound);
    // A header whose id differs from the file name's.
    os::testing::WriteFileBytes(folder + "/Заявка Z.4",
                                data::TextRequestBytes(loaded.request));
    // The bytes are those of the request that loaded well above. The disagreement between the id
    // inside and "Z" in the file name is enough to call it damaged.
    EXPECT_EQ(LoadTextRequestFile(folder + "/Заявка Z.4", 4, none).outcome, TTextRequestOutcome::Damaged);
}

TEST_F(ExchangeOnDatabase, RequestFileIntoItsFoldersAndReadByTheTransferEditor)
{
    TRequestParaDoc doc;
    doc.code = StoredRequest();
    doc.LoadFromDB();
    TExchangeSettings settings;
    // Neither folder exists yet. The file must arrive in both of them under the same name.
    settings.ioLongPath = folder + "/main";
    settings.receiverFolder = folder + "/obj4";
    std::vector<std::string> asked;
    // The callback stands for the question put to the user about a folder, and a yes lets the
    // writing go on.
    const std::string name = WriteRequestFile(doc, settings, 7, [&asked](const std::string& f) {
        asked.push_back(f);
        return true;
    });
    EXPECT_EQ(name, doc.docID + ".4");
    EXPECT_TRUE(os::FileExists(folder + "/main/" + name));
    EXPECT_TRUE(os::FileExists(folder + "/obj4/" + name));
    // The question came once and for the receiver's folder; the main folder was made without
    // asking.
    EXPECT_EQ(asked, (std::vector<std::string>{folder + "/obj4/"}));
    const std::string path = folder + "/main/" + name;

    // Read at 4: the catalogue there names 101 differently and 102 too.
    std::map<std::int32_t, TCatalogueWare> catalogue{{101, {"Чай", 3}}, {102, {"Сок", 0}}};
    int questions = 0;
    TRequestDocCallbacks cb;
    cb.processed = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    // The catalogue is captured by reference, so erasing 102 further down changes what this
    // callback answers without setting it again.
    cb.ware = [&catalogue](std::int32_t code) -> std::optional<TCatalogueWare> {
        const auto it = catalogue.find(code);
        if (it == catalogue.end()) return std::nullopt;
        return it->second;
    };
    // Two wares with differing names make two questions on plain yes and one on yes for all. A no
    // at the first question stops before any line was taken, hence one question and no lines.
    const struct {
        const char* name;
        TNameAnswer answer;
        int questions;
        TRequestDocOutcome outcome;
        std::size_t lines;
    } answers[] = {
        {"Да asks again", TNameAnswer::Yes, 2, TRequestDocOutcome::Loaded, 2},
        {"Да для всех asks no more", TNameAnswer::YesForAll, 1, TRequestDocOutcome::Loaded, 2},
        {"Нет stops with the lines so far", TNameAnswer::No, 1, TRequestDocOutcome::Stopped, 0},
    };
    for (const auto& a : answers) {
        questions = 0;
        cb.differingName = [&questions, &a](const std::string& text) {
            ++questions;
            // The code is cut to "10" so that the check fits both 101 and 102.
            EXPECT_NE(text.find("Наименование товара с кодом 10"), std::string::npos) << text;
            return a.answer;
        };
        const TRequestDocLoad r = LoadRequestDocForTransfer(path, 4, cb);
        EXPECT_EQ(r.outcome, a.outcome) << a.name;
        EXPECT_EQ(questions, a.questions) << a.name;
        EXPECT_EQ(r.lines.size(), a.lines) << a.name;
    }
    // Names still differ in the cases below; this answer lets the load go on past them.
    cb.differingName = [](const std::string&) { return TNameAnswer::YesForAll; };
    // "Не добавлять товары с нулевым остатком".
    cb.skipZeroStock = true;
    const TRequestDocLoad skipped = LoadRequestDocForTransfer(path, 4, cb);
    // Ware 102, with stock 0 in the catalogue, is dropped without making the load fail; 101 keeps
    // its quantity.
    ASSERT_EQ(skipped.lines.size(), 1u);
    EXPECT_EQ(skipped.lines[0].wareCode, 101);
    EXPECT_DOUBLE_EQ(skipped.lines[0].quantity, 2.5);
    cb.skipZeroStock = false;
    // A missing ware in main-store mode: skipped on Yes, everything dropped on No.
    catalogue.erase(102);
    cb.mainStore = true;
    // On yes ware 101 remains, which gives one line. On no the result is empty although 101 comes
    // before the missing ware, so lines already read are thrown away.
    for (const bool yes : {true, false}) {
        cb.missingWare = [yes](const std::string& text) {
            EXPECT_EQ(text.rfind("ВНИМАНИЕ! Обнаружена ошибка. Товар ", 0), 0u);
            return yes;
        };
        const TRequestDocLoad r = LoadRequestDocForTransfer(path, 4, cb);
        EXPECT_EQ(r.outcome, yes ? TRequestDocOutcome::Loaded : TRequestDocOutcome::Stopped);
        EXPECT_EQ(r.lines.size(), yes ? 1u : 0u);
    }
    // Addressed to 4, read at 5; already made into a transfer; not a request.
    EXPECT_EQ(LoadRequestDocForTransfer(path, 5, cb).outcome, TRequestDocOutcome::Foreign);
    // From here the lookup reports a transfer made from the request; its number must come back to
    // the caller.
    cb.processed = [](const std::string&) -> std::optional<std::string> { return std::string("П-3"); };
    const TRequestDocLoad processed = LoadRequestDocForTransfer(path, 4, cb);
    EXPECT_EQ(processed.outcome, TRequestDocOutcome::AlreadyProcessed);
    EXPECT_EQ(processed.processedNumber, "П-3");
    os::testing::WriteFileBytes(folder + "/junk.4", "<exportDoc/>");
    // A file with another root element gets an outcome of its own and is told apart from a request
    // addressed elsewhere.
    EXPECT_EQ(LoadRequestDocForTransfer(folder + "/junk.4", 4, cb).outcome, TRequestDocOutcome::NotARequest);
}

// A request object 7 writes for object 4, found by object 4's templates
// loader in the folders its own settings give it: the shared exchange
// folder both name, a folder of object 7's own named in object 4's settings,
// or object 7's subfolder of object 4's input folder; the plain-text request
// beside it keeps nothing from being announced.
TEST_F(ExchangeOnDatabase, ARequestFromAnotherObjectIsAnnouncedByTheReceiversLoader)
{
    TRequestParaDoc doc;
    doc.code = StoredRequest();
    doc.LoadFromDB();
    struct Case {
        const char* name;
        std::string senderMain, senderForReceiver;  // object 7's ioLongPath, its ExchangePathForObj4
        std::string receiverBase, receiverInput;     // object 4's ioLongPath, inputPath
        std::map<std::int32_t, std::string> receiverPaths;  // object 4's ExchangePathForObj<n>
    };
    const std::string shared = folder + "/shared/";
    // In the first case both sides name one folder. In the second the sender writes to "to4" and
    // the receiver lists that path under object 7. In the third the sender writes to "in4/7/" and
    // the receiver knows only the input folder "in4", from which the subfolder 7 has to be
    // derived.
    const Case cases[] = {
        {"one shared exchange folder", shared, "", shared, "", {}},
        {"the sender's folder for the receiver", folder + "/own7/", folder + "/to4/", folder + "/base4/", "",
         {{7, folder + "/to4"}}},
        {"the input folder's subfolder of the sender", folder + "/in4/7/", "", folder + "/base4/", folder + "/in4", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TExchangeSettings sender;
        sender.ioLongPath = c.senderMain;
        sender.receiverFolder = c.senderForReceiver;
        // No question callback is passed, so a missing folder has to be made without one.
        const std::string name = WriteRequestFile(doc, sender, 7, {});
        // The plain-text request the request window also saves, beside it
        // and under the same extension: no XML, passed over.
        WriteTextRequest(c.senderForReceiver.empty() ? c.senderMain : c.senderForReceiver,
                         BuildTextRequest(doc, 7, rtl::DateTimeToStr(doc.createdAt)));

        TSearchPathSources sources;
        sources.otherObjects = {7};
        sources.exchangePathForObj = c.receiverPaths;
        sources.inputPath = c.receiverInput;
        TSearchPathArr folders;
        // Builds the folder list from object 4's settings alone; nothing of the sender's settings
        // is handed over, so the file is found only if the two configurations really meet.
        ASSERT_TRUE(PrepareSearchPaths(c.receiverBase, sources, {}, folders));
        // The scan works on this snapshot: the receiver's own number, needed to pick files
        // addressed to it, and the plain list of folders.
        TLoaderSnapshot snapshot;
        snapshot.ownObject = 4;
        for (const TSearchPath& f : folders) snapshot.folders.push_back(f.folder);
        std::vector<std::string> seen;
        // Notices of other kinds are passed over. The check below looks at the first announcement,
        // so the same request seen again does no harm.
        ScanDocumentFiles(snapshot, DocumentReaders(), [&seen](TTemplateNotice& notice) {
            if (notice.kind == kNoticeRequest) seen.push_back(notice.docId);
            return false;
        });
        ASSERT_FALSE(seen.empty()) << "Обнаружен шаблон заявки never announced for " << name;
        EXPECT_EQ(seen.front(), doc.docID);
        // Clears what this case wrote, so the next one cannot succeed by finding an older file.
        // The calls run for all four folders, whichever of them the case used.
        os::RemoveTree(folder + "/shared");
        os::RemoveTree(folder + "/own7");
        os::RemoveTree(folder + "/to4");
        os::RemoveTree(folder + "/in4");
    }
}

TEST_F(ExchangeOnDatabase, WritingIntoAnUnwritablePlaceIsAnInputOutputError)
{
    // A plain file stands where a folder is needed, so "plain/sub" cannot be created whatever
    // rights the user running the tests has.
    os::testing::WriteFileBytes(folder + "/plain", "x");
    const std::string e = ErrorOf([&] { WriteExchangeFile(folder + "/plain/sub", "a.1", "x"); });
    EXPECT_EQ(e.rfind("Ошибка ввода/вывода: ", 0), 0u) << e;
    // An empty folder name must end in the same input/output error and not in a file written to
    // the current directory.
    EXPECT_EQ(ErrorOf([&] { WriteExchangeFile("", "a.1", "x"); }).rfind("Ошибка ввода/вывода: ", 0), 0u);
}


// A writer that dies in the middle of its file: the file size limit stops
// the child's write with SIGXFSZ after its first bytes.
int DieWhileWriting(const std::string& folder, const std::string& name, const std::string& bytes)
{
    // The limits and the signal belong to a child process, so the test runner itself keeps running
    // with its own limits.
    const pid_t child = fork();
    if (child == 0) {
        // The default action of SIGXFSZ also dumps core; a zero core limit keeps such a file from
        // being written.
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        // 4096 bytes are allowed and the test writes 1048576, so the write is certain to cross the
        // limit part of the way through.
        const rlimit small{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        try {
            WriteExchangeFile(folder, name, bytes);
        } catch (...) {
        }
        // Leaves without running the parent's exit handlers or flushing its copied buffers, so the
        // child neither prints test output twice nor goes on running tests.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Gives the number of the signal that killed the child, or 0 when it ended by itself, which
    // would mean that the limit had not struck.
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(ExchangeFileWriting, AWriterKilledMidFileLeavesNoCutFileUnderTheFinalName)
{
    const std::string folder = os::testing::FreshTestFolder("ExchangeKilled");
    const std::string big(1 << 20, 'x');
    struct Case {
        const char* name;
        const char* before;  // the file under the final name before; nullptr: none
    };
    const Case cases[] = {{"a new waybill", nullptr}, {"a waybill written again", "<old whole file/>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index in the table gives each case its own name, "doc0.4" and "doc1.4", so a
        // leftover of the first cannot hide a failure of the second.
        const std::string name = std::string("doc") + std::to_string(&c - cases) + ".4";
        const std::string path = folder + "/" + name;
        if (c.before) os::testing::WriteFileBytes(path, c.before);
        // If the child did not die in mid-write, the checks below would prove nothing, so the test
        // ends here.
        ASSERT_EQ(DieWhileWriting(folder, name, big), SIGXFSZ) << "the writer died on its way";
        if (c.before)
            EXPECT_EQ(os::testing::ReadFileBytes(path), c.before) << "the whole file before stays";
        else
            EXPECT_FALSE(os::FileExists(path)) << "no empty or cut file under the final name";
        // The next write, whole, takes the name, and the dead writer's
        // leftover goes with it.
        EXPECT_EQ(WriteExchangeFile(folder, name, "<whole/>"), path);
        EXPECT_EQ(os::testing::ReadFileBytes(path), "<whole/>");
    }
    // Looks at the folder after both cases: the two successful writes must have removed the
    // temporary files of the writers that were killed.
    for (const os::FileInfo& f : os::ListFolder(folder, "*"))
        EXPECT_EQ(f.name.find(".tmp"), std::string::npos) << f.name << ": a leftover of a killed writer";
}

}  // namespace
}  // namespace warehouse::editors
