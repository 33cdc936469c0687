// The HTTP client: URL splitting, request paths, and one server on loopback
// for headers, bodies and the error codes callers decide by.
#include "devices/terminals/bank/http_client.h"

#include <gtest/gtest.h>

#include "devices/terminals/bank/tests/local_http_server.h"

namespace terminals {
namespace {

// Covers how a URL is cut up, how a path and a request name are joined, and what a connection
// makes of the result.
TEST(HttpClient, UrlSplitting)
{
    struct Case {
        const char* name;
        std::string url;
        std::int32_t result;
        std::string scheme;
        std::int32_t schemeId, port;
        std::string host, path, extra;
    };
    // A scheme that is not known is no error: the call returns 0 and leaves SchemeId and Port at
    // 0, even though the URL says 81. A bad port or a blank in the host makes the whole URL
    // invalid.
    const Case cases[] = {
        {"no scheme", "dnb.example.ru/api/pay", 0, "http", kSchemeHttp, 80, "dnb.example.ru", "/api/pay", ""},
        {"unknown scheme kept aside", "tcp://host:81/x", 0, "tcp", 0, 0, "host", "/x", ""},
        {"https default port", "https://h/a?b=1", 0, "https", kSchemeHttps, 443, "h", "/a", "?b=1"},
        {"explicit port", "http://127.0.0.1:8080", 0, "http", kSchemeHttp, 8080, "127.0.0.1", "", ""},
        {"user and password", "http://u:p@h:1/", 0, "http", kSchemeHttp, 1, "h", "/", ""},
        {"empty", "", kHttpErrorInvalidParameter, "", 0, 0, "", "", ""},
        {"port not a number", "http://h:8x/", kHttpErrorInvalidParameter, "", 0, 0, "", "", ""},
        {"port too large", "http://h:70000/", kHttpErrorInvalidParameter, "", 0, 0, "", "", ""},
        {"blank in the host", "http://a b/", kHttpErrorInvalidParameter, "", 0, 0, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUrlComponents u;
        ASSERT_EQ(CrackUrl(c.url, u), c.result);
        // After a failure the components are not examined, so the remaining columns of those rows
        // carry no meaning.
        if (c.result != 0) continue;
        EXPECT_EQ(u.Scheme, c.scheme);
        EXPECT_EQ(u.SchemeId, c.schemeId);
        EXPECT_EQ(u.Port, c.port);
        EXPECT_EQ(u.HostName, c.host);
        EXPECT_EQ(u.UrlPath, c.path);
        EXPECT_EQ(u.ExtraInfo, c.extra);
    }
    TUrlComponents u;
    // The credentials go into fields of their own and do not remain in HostName.
    CrackUrl("http://u:p@h:1/", u);
    EXPECT_EQ(u.UserName, "u");
    EXPECT_EQ(u.Password, "p");

    // The joint gets exactly one slash, whichever side brings it. An empty name adds nothing, and
    // an empty path still yields a leading slash.
    const std::tuple<const char*, const char*, const char*> joins[] = {
        {"/api/", "pay", "/api/pay"}, {"/api", "pay", "/api/pay"}, {"/api", "/pay", "/api/pay"},
        {"/api", "", "/api"},         {"", "pay", "/pay"},
    };
    for (auto [path, name, joined] : joins) EXPECT_EQ(JoinRequestPath(path, name), joined) << path << " + " << name;

    THttpSession session("t", "", "");
    // A bad URL is reported when the connection is built, before a request can exist.
    EXPECT_THROW(THttpConnection(session, "http://h:x/"), EHttpError);
    THttpConnection tcp(session, "tcp://host:81/x");
    // Port 0 from the splitting is replaced by the default, so the 81 in the URL has no effect.
    EXPECT_EQ(tcp.Port, 80) << "the default port of plain http";
    EXPECT_FALSE(tcp.Secure);
}

TEST(HttpClient, RequestsOnLoopback)
{
    testing::LocalHttpServer server;
    // Long enough to show a header value that is cut by a buffer of fixed size.
    const std::string longValue(3000, 'v');
    server.Script({{testing::Reply::Answer, 201, "text/plain", "тело", "X-Long: " + longValue}});
    THttpSession session("agent/1", "", "");
    THttpConnection connection(session, server.Url("/api/"));
    // Set on the connection, not on a request, and in place before the request is made and sent.
    connection.Headers.push_back("X-Station: 7");
    THttpRequest empty(connection, {}, "pay", "POST");
    empty.Send("application/json", "");
    EXPECT_EQ(empty.StatusCode(), 201);
    std::string body;
    empty.ReadAll(body);
    EXPECT_EQ(body, "тело");
    std::string value;
    // A missing header is reported by the return value. HeaderValue gives an empty text in that
    // case, which looks the same as a header without a value.
    EXPECT_FALSE(empty.GetHeader("X-Missing", value));
    EXPECT_EQ(value, "");
    EXPECT_EQ(empty.HeaderValue("X-Missing"), "");
    // The name is found in any letter case: the server sent it as X-Long.
    EXPECT_TRUE(empty.GetHeader("x-long", value));
    EXPECT_EQ(value, longValue);

    THttpRequest full(connection, {"application/json;charset=windows-1251"}, "pay", "POST");
    full.Send("application/json;charset=windows-1251", "{}");
    const auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/api/pay");
    EXPECT_EQ(seen[0].headers.count("content-type"), 0u) << "an empty body sends no Content-Type";
    EXPECT_EQ(seen[0].headers.at("accept"), "*/*");
    EXPECT_EQ(seen[0].headers.at("user-agent"), "agent/1");
    EXPECT_EQ(seen[0].headers.at("x-station"), "7");
    EXPECT_EQ(seen[1].headers.at("content-type"), "application/json;charset=windows-1251");
    EXPECT_EQ(seen[1].headers.at("accept"), "application/json;charset=windows-1251");
    EXPECT_EQ(seen[1].body, "{}");
}

// Heads as servers send them, well-formed or not: the headers each line
// leaves, in order.
TEST(HttpClient, ResponseHeaderLines)
{
    using Headers = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        Headers headers;
    };
    // Lengths are passed explicitly where the text contains a NUL, as building from a plain
    // literal would stop there. A folded line adds its trimmed text to the last header after one
    // blank, so " \t w " after "v" gives "v w"; with no header before it, it is dropped.
    const Case cases[] = {
        {"name and value", {"HTTP/1.1 200 OK\r\n", "Content-Type: application/json\r\n", "\r\n"},
         {{"Content-Type", "application/json"}}},
        {"blanks around the value", {"X-A:  \t v w \t\r\n"}, {{"X-A", "v w"}}},
        {"empty value", {"X-A:\r\n", "X-B: \r\n"}, {{"X-A", ""}, {"X-B", ""}}},
        {"no line end", {"X-A: v"}, {{"X-A", "v"}}},
        {"lone LF and CR", {"X-A: v\n", "X-B: w\r"}, {{"X-A", "v"}, {"X-B", "w"}}},
        {"line without a colon", {"garbage\r\n", "X-A: v\r\n"}, {{"X-A", "v"}}},
        {"colon first: no name", {": v\r\n"}, {}},
        {"colons in the value", {"Location: http://h:80/p\r\n"}, {{"Location", "http://h:80/p"}}},
        {"folded value continues the last header", {"X-A: v\r\n", " \t w \r\n"}, {{"X-A", "v w"}}},
        {"folded line before any header", {" w\r\n", "X-A: v\r\n"}, {{"X-A", "v"}}},
        {"a second status line starts anew", {"HTTP/1.1 100 Continue\r\n", "X-A: v\r\n", "HTTP/1.1 200 OK\r\n",
                                              "X-B: w\r\n"}, {{"X-B", "w"}}},
        {"1251 bytes and NUL kept as given", {std::string("X-A: \xC0\0\xFF\r\n", 10)},
         {{"X-A", std::string("\xC0\0\xFF", 3)}}},
        {"empty line", {""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Headers headers;
        // Lines are added one by one to the same list, because a folded line needs the header
        // before it and a new status line has to clear what an interim answer such as 100 Continue
        // left.
        for (const std::string& line : c.lines) AddResponseHeaderLine(line, headers);
        EXPECT_EQ(headers, c.headers);
    }
}

// Answers from a server on loopback with odd heads and bodies: the request
// reads what can be read, and an answer too long to hold fails it.
TEST(HttpClient, MalformedAnswers)
{
    struct Case {
        const char* name;
        std::string extraHeader;
        std::string body;
        const char* header;
        std::string value;  // the header's value
        bool fails;
    };
    // The last two rows fix the limit on both sides: a body of exactly kHttpMaxBodyBytes is
    // accepted, and one byte more fails the request.
    const Case cases[] = {
        {"duplicate header: the first wins", "X-A: 1\r\nX-A: 2", "{}", "x-a", "1", false},
        {"header without a value", "X-A:", "{}", "X-A", "", false},
        {"folded header", "X-A: one\r\n two", "{}", "X-A", "one two", false},
        {"1251 bytes in a value", "X-A: \xCA\xEE\xE4", "{}", "X-A", "\xCA\xEE\xE4", false},
        {"largest body", "", std::string(kHttpMaxBodyBytes, 'b'), "Content-Type", "application/json", false},
        {"body one byte too long", "", std::string(kHttpMaxBodyBytes + 1, 'b'), "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LocalHttpServer server;
        server.Script({{testing::Reply::Answer, 200, "application/json", c.body, c.extraHeader}});
        THttpSession session("t", "", "");
        THttpConnection connection(session, server.Url());
        THttpRequest request(connection, {}, "", "POST");
        try {
            request.Send("application/json", "{}");
            // Reached once Send has returned, so a body over the limit has to fail in Send itself
            // and not later in ReadAll.
            EXPECT_FALSE(c.fails);
            EXPECT_EQ(request.HeaderValue(c.header), c.value);
            std::string body;
            request.ReadAll(body);
            EXPECT_EQ(body.size(), c.body.size());
        } catch (const EHttpInetError& e) {
            EXPECT_TRUE(c.fails) << e.what();
            EXPECT_EQ(e.ErrorCode, kHttpErrorInternal);
            std::string body;
            // ReadAll may still be called after the failure and gives an empty body instead of the
            // part received so far.
            request.ReadAll(body);
            EXPECT_TRUE(body.empty()) << "nothing of a refused answer is kept";
        }
    }
}

// Names under .invalid are reserved and do not resolve, so an answer can come only if the client
// leaves the name to the proxy. The proxy receives the full URL in the request line, host and port
// included, where a direct request has just the path.
TEST(HttpClient, NamedProxy)
{
    testing::LocalHttpServer proxy;
    proxy.Script({{testing::Reply::Answer, 200, "application/json", "{}"}});
    THttpSession session("t", "127.0.0.1:" + std::to_string(proxy.Port()), "");
    THttpConnection connection(session, "http://dnb.invalid:8080/api");
    THttpRequest request(connection, {}, "pay", "POST");
    request.Send("application/json", "{}");
    EXPECT_EQ(request.StatusCode(), 200);
    const auto seen = proxy.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "http://dnb.invalid:8080/api/pay") << "the request went through the proxy";
}

// Each kind of failure has its own code: a dropped connection, a server that stays silent, and a
// port where nobody listens can be told apart by ErrorCode without reading the message.
TEST(HttpClient, FailuresByMeaning)
{
    struct Case {
        const char* name;
        testing::Reply::Kind kind;
        std::int32_t timeoutMs;
        std::int32_t code;
    };
    const Case cases[] = {
        {"connection reset", testing::Reply::Reset, 0, kHttpErrorCancelled},
        {"silent server", testing::Reply::Silent, 200, kHttpErrorTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LocalHttpServer server;
        server.Script({{c.kind}});
        THttpSession session("t", "", "");
        THttpConnection connection(session, server.Url());
        THttpRequest request(connection, {}, "", "POST");
        // The limit has to be set before Send, which waits for the answer; here the silent server
        // is given up after 200 ms.
        request.SetReceiveTimeout(c.timeoutMs);
        try {
            request.Send("application/json", "{}");
            ADD_FAILURE() << "answered";
        } catch (const EHttpInetError& e) {
            EXPECT_EQ(e.ErrorCode, c.code);
        }
    }
    // Nobody listening.
    int port = 0;
    {
        // A server is started just to obtain a free port and is destroyed at the end of this
        // block, which leaves a port that refuses connections.
        testing::LocalHttpServer gone;
        port = gone.Port();
    }
    THttpSession session("t", "", "");
    THttpConnection connection(session, "http://127.0.0.1:" + std::to_string(port) + "/");
    THttpRequest request(connection, {}, "", "POST");
    try {
        request.Send("", "{}");
        ADD_FAILURE();
    } catch (const EHttpInetError& e) {
        EXPECT_EQ(e.ErrorCode, kHttpErrorCannotConnect);
    }
}

}  // namespace
}  // namespace terminals
