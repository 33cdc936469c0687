// A scripted stand-in for the bank's loyalty control, loaded by the tests
// through dlopen like the real one. The test scripts its answers with
// TestPcxSet and reads what the driver sent from TestPcxJournal: one line
// per call, requests written out in full.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/abi/pcx_control_abi.h"

// Answers each call of the control's function table from a script map and appends most calls to a
// text journal. Objects are reference-counted nodes holding numbered properties and child lists.
// Requests are flattened to text when a call logs them, and responses are filled from the script
// by Answer. The script, the journal and the live-object count are globals shared by every
// control, so a test has to script a call before the driver makes it. A reference handed out
// through the table has to come back through ReleaseObject, or the live count stays above zero.
struct NrPcxObject {
    int kind = 0;
    int refs = 1;
    // The type tells which of the other members counts. A non-null o is a reference owned by the
    // property, and Release gives it back with the parent.
    struct Val {
        int type = NR_PCX_EMPTY;
        int i = 0;
        double f = 0;
        std::string s;
        NrPcxObject* o = nullptr;
    };
    std::map<int, Val> props;
    // Each entry owns one reference to its child. List decides which of these a method id reaches,
    // depending on the object's kind.
    std::vector<NrPcxObject*> pay, cheque, ext, info;
    // A vector of pairs rather than a map, because parameters are addressed by index and a
    // repeated name must stay a separate entry.
    std::vector<std::pair<std::string, std::string>> params;
};

struct NrPcxControl {
    // Backs the text pointers returned by Version, GetErrorText, GetErrorDetails, Get and Invoke.
    // The next text result on the same control overwrites it, so a caller has to copy the text
    // first.
    std::string ret;
    // Holds the last failure text. A later successful call does not clear it, so it means
    // something only right after a call returned non-zero.
    std::string failure;
};

namespace {

std::map<std::string, std::string> g_script;
std::string g_journal;
// Raised in Make and lowered when Release deletes. TestPcxReset leaves it alone, so objects still
// held from an earlier test keep counting.
int g_live = 0;

// The fallback applies only to a key that was never set; a key set to an empty string answers with
// the empty string.
std::string Script(const std::string& key, const std::string& fallback = {})
{
    auto it = g_script.find(key);
    return it == g_script.end() ? fallback : it->second;
}
int ScriptCode(const std::string& key) { return std::atoi(Script(key, "0").c_str()); }

NrPcxObject* Make(int kind)
{
    ++g_live;
    auto* o = new NrPcxObject;
    o->kind = kind;
    return o;
}

void Release(NrPcxObject* o)
{
    // Null is accepted, so callers can pass a property's object without first checking that the
    // property holds one.
    if (!o || --o->refs > 0) return;
    // Children lose only the parent's reference. One that the driver also holds outlives its
    // parent.
    for (auto& [id, v] : o->props) Release(v.o);
    for (auto* list : {&o->pay, &o->cheque, &o->ext, &o->info})
        for (NrPcxObject* c : *list) Release(c);
    --g_live;
    delete o;
}

void ClearList(std::vector<NrPcxObject*>& list)
{
    for (NrPcxObject* c : list) Release(c);
    list.clear();
}

// Integers are written in decimal and texts as they are. A property that is absent, floating or an
// object comes out as an empty string.
std::string Text(const NrPcxObject* o, int id)
{
    auto it = o->props.find(id);
    if (it == o->props.end()) return {};
    if (it->second.type == NR_PCX_INT) return std::to_string(it->second.i);
    return it->second.s;
}

std::string Num(double f)
{
    char buffer[64];
    // %g drops trailing zeros and keeps six significant digits: 2.50 is journalled as 2.5, and
    // 1234567 as 1.23457e+06.
    std::snprintf(buffer, sizeof buffer, "%g", f);
    return buffer;
}

// An extension with properties 1 and 2 set to A and B and parameters k=1 and m=2 becomes
// "A/B{k=1,m=2}"; several are joined by semicolons.
std::string Extensions(const NrPcxObject* o)
{
    std::string s;
    for (const NrPcxObject* e : o->ext) {
        s += (s.empty() ? "" : ";") + Text(e, 1) + "/" + Text(e, 2) + "{";
        for (std::size_t i = 0; i < e->params.size(); ++i)
            s += (i ? "," : "") + e->params[i].first + "=" + e->params[i].second;
        s += "}";
    }
    return s;
}

// ClientID|type|Amount|Currency|Orig|payments|cheque|extensions
std::string Request(const NrPcxObject* o)
{
    // A property that was not put leaves its field empty but keeps the bar, so fields hold their
    // positions. A refund request has one more field than the others.
    std::string s = Text(o, 1) + "|" + Text(o, 2) + "|" + Text(o, 3) + "|" + Text(o, 4);
    if (o->kind == NR_PCX_NEW_REFUND_REQUEST)
        s += "|" + Text(o, 7) + "," + Text(o, 8) + "," + Text(o, 9) + "," + Text(o, 10);
    s += "|";
    for (std::size_t i = 0; i < o->pay.size(); ++i) s += (i ? "," : "") + Text(o->pay[i], 1) + ":" + Text(o->pay[i], 2);
    s += "|";
    for (std::size_t i = 0; i < o->cheque.size(); ++i) {
        const NrPcxObject* c = o->cheque[i];
        // The quantity is taken from the floating member directly, since Text would give an empty
        // string for it. A missing one is written as 0.
        auto q = c->props.find(2);
        s += (i ? "," : "") + Text(c, 1) + ":" + Num(q == c->props.end() ? 0 : q->second.f) + ":" + Text(c, 3);
    }
    return s + "|" + Extensions(o);
}

void SetText(NrPcxObject* o, int id, const std::string& v)
{
    NrPcxObject::Val val;
    val.type = NR_PCX_TEXT;
    val.s = v;
    o->props[id] = val;
}

// Empty parts in the middle are kept, but a trailing separator adds none: "a,,b" gives three
// parts, "a,b," gives two, and an empty string gives none.
std::vector<std::string> Split(const std::string& s, char by)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, by)) parts.push_back(part);
    return parts;
}

// Fills a response from the script: transaction, cheque, further text,
// card information items ("Name,Value,Type,Relation;...").
void Answer(NrPcxObject* resp, bool refund)
{
    // The two kinds of response number the same properties differently, so each id below is chosen
    // by the refund flag.
    const int txId = refund ? 6 : 8;
    const std::string tran = Script("tran");
    if (!tran.empty()) {
        NrPcxObject* tx = Make(NR_PCX_NEW_TRANSACTION);
        const auto parts = Split(tran, ',');
        // The first four parts go to properties 1 to 4 and a fifth to property 7. Properties 5 and
        // 6 stay unset, so they read as empty.
        for (std::size_t i = 0; i < parts.size() && i < 4; ++i) SetText(tx, static_cast<int>(i) + 1, parts[i]);
        if (parts.size() > 4) SetText(tx, 7, parts[4]);
        NrPcxObject::Val val;
        val.type = NR_PCX_OBJECT;
        val.o = tx;
        // A response may be answered twice, so the transaction it held is released first. The
        // reference from Make then passes to the property without another increment.
        Release(resp->props[txId].o);
        resp->props[txId] = val;
    }
    SetText(resp, refund ? 4 : 6, Script("cheque"));
    SetText(resp, refund ? 5 : 7, Script("text"));
    if (!refund) SetText(resp, 9, Script("maxpoints", "0"));
    SetText(resp, refund ? 1 : 3, "T-1");
    // Without this, a response object used again would pile up the items of both answers.
    ClearList(resp->info);
    for (const std::string& row : Split(Script("cardinfo"), ';')) {
        const auto f = Split(row, ',');
        // An incomplete row is skipped. "Name,Value,Type," also counts as incomplete, because
        // Split gives no part after the last comma.
        if (f.size() < 4) continue;
        NrPcxObject* item = Make(100);
        for (int i = 0; i < 4; ++i) SetText(item, i + 1, f[static_cast<std::size_t>(i)]);
        resp->info.push_back(item);
    }
}

// The script key "fail" names the one call that must fail. Callers write their journal line first,
// so a failed call still shows in the journal.
int Fail(NrPcxControl* c, const std::string& member)
{
    if (Script("fail") != member) return 0;
    c->failure = "Сбой вызова " + member;
    return 1;
}

// Ids come in sets of four per list. For payments in a request, 64 counts, 65 fetches an item, 100
// clears and 101 adds. Null means the object has no list under that id.
std::vector<NrPcxObject*>* List(NrPcxObject* o, int id)
{
    const bool request = o->kind == NR_PCX_NEW_AUTH_REQUEST || o->kind == NR_PCX_NEW_REFUND_REQUEST ||
                         o->kind == NR_PCX_NEW_INFO_REQUEST;
    if (request) {
        if (id == 64 || id == 65 || id == 100 || id == 101) return &o->pay;
        if (id == 66 || id == 67 || id == 102 || id == 103) return &o->cheque;
        if (id == 68 || id == 69 || id == 104 || id == 105) return &o->ext;
    }
    if (o->kind == NR_PCX_NEW_TRANSACTION && (id == 68 || id == 69 || id == 104 || id == 105)) return &o->ext;
    if (o->kind == NR_PCX_NEW_AUTH_RESPONSE || o->kind == NR_PCX_NEW_REFUND_RESPONSE) {
        if (id == 64 || id == 65 || id == 100) return &o->info;
        // In a refund response these ids reach the payments, while in a request the same numbers
        // mean the extensions.
        if (o->kind == NR_PCX_NEW_REFUND_RESPONSE && (id == 68 || id == 69 || id == 104)) return &o->pay;
    }
    return nullptr;
}

// ---- the table ----

int32_t Create(NrPcxControl** c)
{
    // A scripted failure leaves the caller's pointer untouched and writes nothing to the journal.
    if (Script("create") == "fail") return 1;
    *c = new NrPcxControl;
    g_journal += "Create\n";
    return 0;
}
void Destroy(NrPcxControl* c)
{
    g_journal += "Destroy\n";
    delete c;
}
const char* FailureText(NrPcxControl* c) { return c->failure.c_str(); }
int32_t PutText(NrPcxControl* c, int32_t setting, const char* value)
{
    g_journal += "Put " + std::to_string(setting) + "=" + value + "\n";
    return Fail(c, "Put");
}
int32_t PutInt(NrPcxControl* c, int32_t setting, int32_t value)
{
    // Same form as PutText, so the journal does not tell a number from the same digits sent as
    // text.
    g_journal += "Put " + std::to_string(setting) + "=" + std::to_string(value) + "\n";
    return Fail(c, "Put");
}
int32_t NewObject(NrPcxControl*, int32_t kind, NrPcxObject** o)
{
    *o = Make(kind);
    return 0;
}
int32_t Init(NrPcxControl* c, int32_t* code)
{
    g_journal += "Init\n";
    *code = ScriptCode("init");
    // The result code and the return value are scripted apart: "init" set to 5 gives code 5 with a
    // return of 0, while "fail" set to Init returns 1 whatever the code.
    return Fail(c, "Init");
}
int32_t Echo(NrPcxControl* c, int32_t* code)
{
    g_journal += "Echo\n";
    *code = ScriptCode("echo");
    return Fail(c, "Echo");
}
int32_t Finish(NrPcxControl*, int32_t* code)
{
    g_journal += "Finish\n";
    *code = 0;
    return 0;
}
int32_t Version(NrPcxControl* c, const char** text)
{
    c->ret = Script("version", "2.0.1");
    *text = c->ret.c_str();
    return 0;
}
int32_t GetErrorText(NrPcxControl* c, int32_t code, const char** text)
{
    c->ret = "Текст " + std::to_string(code);
    *text = c->ret.c_str();
    return 0;
}
int32_t GetErrorDetails(NrPcxControl* c, int32_t code, const char** text)
{
    c->ret = "Подробности " + std::to_string(code);
    *text = c->ret.c_str();
    return 0;
}
int32_t Reverse(NrPcxControl* c, NrPcxObject* tx, int32_t* code)
{
    g_journal += "Reverse " + Text(tx, 1) + "," + Text(tx, 2) + "," + Text(tx, 3) + "," + Text(tx, 4) + "," +
                 Text(tx, 5) + "," + Text(tx, 6) + "," + Text(tx, 7) + "|" + Extensions(tx) + "\n";
    *code = ScriptCode("reverse");
    return Fail(c, "Reverse");
}
int32_t AuthPoints(NrPcxControl* c, NrPcxObject* req, NrPcxObject* resp, int32_t, int32_t* code)
{
    g_journal += "AuthPoints " + Request(req) + "\n";
    *code = ScriptCode("authpoints");
    // The response is filled before Fail is asked and whatever the code is, so a driver under test
    // can receive data along with an error.
    Answer(resp, false);
    return Fail(c, "AuthPoints");
}
int32_t Refund(NrPcxControl* c, NrPcxObject* req, NrPcxObject* resp, int32_t, int32_t* code)
{
    g_journal += "Refund " + Request(req) + "\n";
    *code = ScriptCode("refund");
    Answer(resp, true);
    return Fail(c, "Refund");
}
int32_t GetInfo(NrPcxControl* c, NrPcxObject* req, NrPcxObject* resp, int32_t* code)
{
    g_journal += "GetInfo " + Request(req) + "\n";
    *code = ScriptCode("getinfo");
    Answer(resp, false);
    return Fail(c, "GetInfo");
}
// The first item whose name, type and relation all match wins; its value is not compared. No match
// is still a success, with a null item.
int32_t FindCardInfoItem(NrPcxControl*, NrPcxObject* items, const char* name, const char* type, const char* relation,
                         NrPcxObject** item)
{
    *item = nullptr;
    for (NrPcxObject* i : items->info)
        if (Text(i, 1) == name && Text(i, 3) == type && Text(i, 4) == relation) {
            // The caller gets its own reference and has to release it, even though the response
            // still lists the item.
            ++i->refs;
            *item = i;
            break;
        }
    return 0;
}
int32_t Get(NrPcxControl* c, NrPcxObject* o, int32_t id, NrPcxValue* v)
{
    *v = NrPcxValue{};
    // Id 200 of an authorisation response hands back the response itself, with a reference of its
    // own to release.
    if ((o->kind == NR_PCX_NEW_AUTH_RESPONSE) && id == 200) {
        ++o->refs;
        v->type = NR_PCX_OBJECT;
        v->object = o;
        return 0;
    }
    auto it = o->props.find(id);
    // An unset property is not an error: the call succeeds with the value-initialised result.
    if (it == o->props.end()) return 0;
    const NrPcxObject::Val& val = it->second;
    v->type = val.type;
    v->intValue = val.i;
    v->floatValue = val.f;
    if (val.type == NR_PCX_TEXT) {
        // The text is copied into the control, so the pointer stays good even if the object is
        // released, until the next text result.
        c->ret = val.s;
        v->text = c->ret.c_str();
    }
    if (val.type == NR_PCX_OBJECT) {
        ++val.o->refs;
        v->object = val.o;
    }
    return 0;
}
int32_t Put(NrPcxControl*, NrPcxObject* o, int32_t id, const NrPcxValue* v)
{
    NrPcxObject::Val val;
    val.type = v->type;
    val.i = v->intValue;
    val.f = v->floatValue;
    if (v->type == NR_PCX_TEXT) val.s = v->text ? v->text : "";
    if (v->type == NR_PCX_OBJECT) {
        val.o = v->object;
        // The new reference is taken before the old one is released. Putting back the object
        // already stored would otherwise drop its count from 1 to 0 and delete it.
        ++val.o->refs;
    }
    Release(o->props[id].o);
    o->props[id] = val;
    return 0;
}
int32_t Invoke(NrPcxControl* c, NrPcxObject* o, int32_t id, const NrPcxValue* args, int32_t n, NrPcxValue* result)
{
    *result = NrPcxValue{};
    // For an extension, 3 adds a name and value, 4 clears, 5 and 6 read the name or value at an
    // index, and 7 counts. A bad index succeeds with an empty result, unlike the lists below.
    if (o->kind == NR_PCX_NEW_EXTENSION) {
        if (id == 3 && n == 2) o->params.emplace_back(args[0].text, args[1].text);
        if (id == 4) o->params.clear();
        if ((id == 5 || id == 6) && n == 1 && args[0].intValue >= 0 &&
            static_cast<std::size_t>(args[0].intValue) < o->params.size()) {
            const auto& p = o->params[static_cast<std::size_t>(args[0].intValue)];
            c->ret = id == 5 ? p.first : p.second;
            result->type = NR_PCX_TEXT;
            result->text = c->ret.c_str();
        }
        if (id == 7) *result = NrPcxValue{NR_PCX_INT, static_cast<int32_t>(o->params.size()), 0, nullptr, nullptr};
        return 0;
    }
    std::vector<NrPcxObject*>* list = List(o, id);
    if (!list) {
        // An object without the list reports a count of zero for ids below 100; higher ids leave
        // the result empty. Both succeed.
        if (id < 100) *result = NrPcxValue{NR_PCX_INT, 0, 0, nullptr, nullptr};
        return 0;
    }
    if (id == 64 || id == 66 || id == 68) {
        *result = NrPcxValue{NR_PCX_INT, static_cast<int32_t>(list->size()), 0, nullptr, nullptr};
    } else if (id == 65 || id == 67 || id == 69) {
        // A wrong number of arguments becomes -1 and so ends in the same failure as an index out
        // of range.
        const int i = n == 1 ? args[0].intValue : -1;
        if (i < 0 || static_cast<std::size_t>(i) >= list->size()) {
            c->failure = "Индекс вне диапазона";
            return 1;
        }
        NrPcxObject* item = (*list)[static_cast<std::size_t>(i)];
        ++item->refs;
        *result = NrPcxValue{NR_PCX_OBJECT, 0, 0, nullptr, item};
    } else if (id == 100 || id == 102 || id == 104) {
        ClearList(*list);
    } else if (n == 1 && args[0].type == NR_PCX_OBJECT) {
        // The list takes a reference of its own; the caller still has to release the one it holds.
        ++args[0].object->refs;
        list->push_back(args[0].object);
    }
    return 0;
}
void ReleaseObject(NrPcxControl*, NrPcxObject* o) { Release(o); }

// The entries are positional, so their order has to follow the members of NrPcxControlTable;
// swapping two of the same signature would still compile.
const NrPcxControlTable g_table = {
    {sizeof(NrPcxControlTable), NR_PCX_CONTROL_LEVEL},
    Create, Destroy, FailureText, PutText, PutInt, NewObject, Init, Finish, Version, GetErrorText, GetErrorDetails,
    Reverse, AuthPoints, Refund, GetInfo, FindCardInfoItem, Get, Put, Invoke, ReleaseObject, Echo,
};

// The same control as a library of the first level: its table ends
// before the echo request.
const NrPcxControlTable g_tableLevel1 = [] {
    NrPcxControlTable t = g_table;
    // The size stops at the offset of Echo, so a reader that checks the size before using a member
    // finds the table ending there.
    t.header.size = static_cast<uint32_t>(offsetof(NrPcxControlTable, Echo));
    t.header.level = 1;
    t.Echo = nullptr;
    return t;
}();

}  // namespace

extern "C" {
NR_ABI_EXPORT const NrPcxControlTable* NrPcxControlEntry(void)
{
    // The level is read at each call, so a test has to script it before the driver asks for the
    // table. Any value but "1" gives the full table.
    return Script("level") == "1" ? &g_tableLevel1 : &g_table;
}
NR_ABI_EXPORT void TestPcxReset(void)
{
    g_script.clear();
    g_journal.clear();
}
NR_ABI_EXPORT void TestPcxSet(const char* key, const char* value) { g_script[key] = value; }
// The pointer leads into the live journal, so the next logged call or a reset may invalidate it;
// copy the text to keep it.
NR_ABI_EXPORT const char* TestPcxJournal(void) { return g_journal.c_str(); }
NR_ABI_EXPORT int TestPcxLiveObjects(void) { return g_live; }
}
