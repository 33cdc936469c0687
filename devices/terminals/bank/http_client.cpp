// The HTTP client over libcurl; see http_client.h.
#include "devices/terminals/bank/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "core/base/runtime/log.h"

namespace terminals {

namespace {

// Runs HTTP requests over libcurl and reports failures with WinHTTP-style codes. A session holds
// the agent and proxy texts, a connection cracks a URL and owns one curl handle, and a request
// builds its full URL up front and performs the exchange in Send. Requests on one connection share
// that handle, so they run one after another, and the session and connection must outlive them
// because both are held by reference. During Send curl calls back into WriteBody and WriteHeader,
// which fill the request's own body and header list. The status, header and body getters have
// something to give only after Send returns.
void GlobalInit()
{
    static std::once_flag once;
    // curl_global_init has to come before any handle is made. The session constructor calls this,
    // and a connection can't be built without a session, so the order holds.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Lower(std::string s)
{
    // The step through unsigned char is needed because tolower is undefined for negative values,
    // which bytes above 127 are where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Compares without regard to case and returns 0 for a scheme not listed, which CrackUrl takes as
// "unknown".
std::int32_t KnownScheme(const std::string& scheme)
{
    const std::string s = Lower(scheme);
    if (s == "http") return kSchemeHttp;
    if (s == "https") return kSchemeHttps;
    if (s == "ftp") return kSchemeFtp;
    if (s == "socks") return kSchemeSocks;
    return 0;
}

std::int32_t DefaultPort(std::int32_t scheme)
{
    switch (scheme) {
    case kSchemeHttps: return 443;
    case kSchemeFtp: return 21;
    case kSchemeSocks: return 1080;
    default: return 80;
    }
}

// Groups curl's results into the few codes callers decide by. Sending, receiving, empty and
// cut-off answers all become 12017, the code for an exchange that broke off, while a failure to
// connect at all stays apart as 12029. Whatever is not listed becomes 12004.
std::int32_t CodeOf(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return kHttpErrorTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kHttpErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT: return kHttpErrorCannotConnect;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_ABORTED_BY_CALLBACK: return kHttpErrorCancelled;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return kHttpErrorSecureFailure;
    default: return kHttpErrorInternal;
    }
}

// The detail goes only to the log. The exception's message holds just the call and the code, such
// as "WinHttpSendRequest error 12029".
[[noreturn]] void Fail(const char* call, std::int32_t code, const std::string& detail)
{
    const std::string text = std::string(call) + " error " + std::to_string(code);
    core::Log(core::kLogLevelDefault, "HTTP", detail.empty() ? text : text + " (" + detail + ")");
    throw EHttpInetError(code, text);
}

// Called by curl once per piece of the body, so the limit is checked against the sum so far. The
// stored size never passes the limit, which keeps the subtraction in the check from wrapping below
// zero.
size_t WriteBody(char* data, size_t size, size_t count, void* target)
{
    auto* body = static_cast<std::string*>(target);
    const std::size_t n = size * count;
    // Fewer bytes taken than given ends the transfer with a write error.
    if (n > kHttpMaxBodyBytes - body->size()) return 0;
    body->append(data, n);
    return n;
}

size_t WriteHeader(char* data, size_t size, size_t count, void* target)
{
    AddResponseHeaderLine(std::string_view(data, size * count),
                          *static_cast<std::vector<std::pair<std::string, std::string>>*>(target));
    // Reports every byte as taken, even for a skipped line, since a smaller count would make curl
    // end the transfer.
    return size * count;
}

// Blanks, and the stray line-end characters a sloppy server leaves among
// them.
std::string_view TrimBlanks(std::string_view text)
{
    constexpr const char* kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

void AddResponseHeaderLine(std::string_view line, std::vector<std::pair<std::string, std::string>>& headers)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // rfind with position 0 can match only at the start, so this is a plain "starts with" test.
    if (line.rfind("HTTP/", 0) == 0) {
        headers.clear();  // a new answer (after 100 Continue or a redirect)
        return;
    }
    // Must be tested before the colon search, or a continuation such as " at 10:30" would become a
    // header of its own. After "X-Note: first", the line "  second" makes the value "first
    // second".
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        const std::string_view more = TrimBlanks(line);
        if (!headers.empty() && !more.empty()) {
            std::string& value = headers.back().second;
            value += value.empty() ? std::string(more) : " " + std::string(more);
        }
        return;
    }
    const auto colon = line.find(':');
    // The empty line that closes the head ends here too. Refusing a colon at position 0 keeps
    // header names from being empty.
    if (colon == std::string_view::npos || colon == 0) return;
    headers.emplace_back(std::string(line.substr(0, colon)), std::string(TrimBlanks(line.substr(colon + 1))));
}

std::int32_t CrackUrl(const std::string& url, TUrlComponents& c)
{
    c = TUrlComponents{};
    std::string rest = url;
    std::string unknownScheme;
    const auto sep = url.find("://");
    if (sep != std::string::npos) {
        const std::string scheme = url.substr(0, sep);
        if (!KnownScheme(scheme)) {
            unknownScheme = scheme;
            // The rest is parsed as http so that host and path are still split out. The scheme as
            // given is put back at the end.
            rest = "http://" + url.substr(sep + 3);
        }
    } else {
        rest = "http://" + url;
    }
    const auto schemeEnd = rest.find("://");
    const std::string scheme = rest.substr(0, schemeEnd);
    std::string tail = rest.substr(schemeEnd + 3);
    const auto pathStart = tail.find_first_of("/?#");
    std::string authority = tail.substr(0, pathStart);
    std::string pathAndExtra = pathStart == std::string::npos ? std::string() : tail.substr(pathStart);
    // The last "@" divides user data from host, so a password that itself holds "@" stays whole.
    const auto at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string user = authority.substr(0, at);
        const auto colon = user.find(':');
        c.UserName = user.substr(0, colon);
        if (colon != std::string::npos) c.Password = user.substr(colon + 1);
        authority.erase(0, at + 1);
    }
    std::int32_t port = 0;
    const auto colon = authority.rfind(':');
    // A "]" after the last colon means the colon belongs to a bracketed IPv6 address. "[::1]"
    // therefore has no port, while "[::1]:8080" has port 8080. The brackets stay in the host name.
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        // The limit of five digits keeps stoi within range, as 99999 is the largest value it can
        // meet. The next check then narrows that to 65535.
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            return kHttpErrorInvalidParameter;
        port = std::stoi(digits);
        if (port > 65535) return kHttpErrorInvalidParameter;
        authority.erase(colon);
    }
    if (authority.empty()) return kHttpErrorInvalidParameter;
    for (char ch : authority)
        if (static_cast<unsigned char>(ch) <= ' ') return kHttpErrorInvalidParameter;
    c.HostName = authority;
    const auto extra = pathAndExtra.find_first_of("?#");
    c.UrlPath = pathAndExtra.substr(0, extra);
    if (extra != std::string::npos) c.ExtraInfo = pathAndExtra.substr(extra);
    if (!unknownScheme.empty()) {
        c.Scheme = unknownScheme;
        c.SchemeId = 0;
        c.Port = 0;
    } else {
        c.Scheme = scheme;
        c.SchemeId = KnownScheme(scheme);
        c.Port = port ? port : DefaultPort(c.SchemeId);
    }
    return 0;
}

// Adds a slash only when neither side brings one: "/api" and "pay" give "/api/pay". An empty
// object name leaves the path as it is.
std::string JoinRequestPath(const std::string& path, const std::string& objectName)
{
    if (objectName.empty()) return path;
    if (objectName.front() == '/' || (!path.empty() && path.back() == '/')) return path + objectName;
    return path + "/" + objectName;
}

THttpSession::THttpSession(std::string agent, std::string proxy, std::string bypass)
    : agent_(std::move(agent)), proxy_(std::move(proxy)), bypass_(std::move(bypass))
{
    GlobalInit();
    if (proxy_.empty() && core::GetLogLevel() >= core::kLogLevelLog)
        core::Log(core::kLogLevelLog, "HTTP", "[I] Automiatic proxy is not supported, fallback to default proxy");
}

THttpConnection::THttpConnection(THttpSession& session, const std::string& url) : Session(session)
{
    TUrlComponents c;
    if (CrackUrl(url, c) != 0) throw EHttpError("Invalid url: " + url);
    Secure = c.SchemeId == kSchemeHttps;
    Host = c.HostName;
    Path = c.UrlPath;
    // The fallback serves an unknown scheme, for which CrackUrl reports port 0. Such a URL is then
    // used as plain http on port 80.
    Port = static_cast<std::uint16_t>(c.Port ? c.Port : (Secure ? 443 : 80));
    handle_ = curl_easy_init();
    if (!handle_) Fail("WinHttpConnect", kHttpErrorInternal, "curl_easy_init");
}

THttpConnection::~THttpConnection()
{
    if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

THttpRequest::THttpRequest(THttpConnection& connection, const std::vector<std::string>& acceptTypes,
                           const std::string& objectName, const std::string& verb)
    : connection_(connection), verb_(verb), accept_(acceptTypes)
{
    if (accept_.empty()) accept_.push_back("*/*");
    std::string host = connection.Host;
    // A bare IPv6 address needs brackets, or its colons would run into the port. CrackUrl keeps
    // brackets already there, hence the check of the first character.
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    url_ = std::string(connection.Secure ? "https" : "http") + "://" + host + ":" + std::to_string(connection.Port) +
           JoinRequestPath(connection.Path, objectName);
    if (url_.find("://", 0) != std::string::npos && JoinRequestPath(connection.Path, objectName).empty()) url_ += "/";
}

void THttpRequest::Send(const std::string& contentType, const std::string& body)
{
    CURL* curl = static_cast<CURL*>(connection_.Handle());
    // Drops the options of the previous request, among them pointers to its buffers, but keeps the
    // open connection for reuse.
    curl_easy_reset(curl);
    body_.clear();
    headers_.clear();
    status_ = 0;
    curl_slist* list = nullptr;
    std::string accept = "Accept: ";
    for (std::size_t i = 0; i < accept_.size(); ++i) accept += (i ? ", " : "") + accept_[i];
    // curl_slist_append copies the text, so temporary strings are fine here.
    list = curl_slist_append(list, accept.c_str());
    for (const std::string& h : connection_.Headers) list = curl_slist_append(list, h.c_str());
    if (!body.empty() && !contentType.empty()) list = curl_slist_append(list, ("Content-Type: " + contentType).c_str());
    // No "Expect: 100-continue" round: servers of this kind answer at once.
    list = curl_slist_append(list, "Expect:");
    // A name with nothing after the colon removes curl's own header. Without this an empty POST
    // would be labelled as form data.
    if (body.empty()) list = curl_slist_append(list, "Content-Type:");

    const THttpSession& s = connection_.Session;
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb_.c_str());
    // An empty POST needs this branch too, to be sent as a request with a body of length zero.
    // CUSTOMREQUEST sets only the verb's text, not how the body is handled.
    if (verb_ == "POST" || !body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        // With the size given, a body that holds zero bytes goes out whole. curl does not copy the
        // body, which therefore has to live until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, s.Agent().c_str());
    if (!s.Proxy().empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, s.Proxy().c_str());
        if (!s.Bypass().empty()) curl_easy_setopt(curl, CURLOPT_NOPROXY, s.Bypass().c_str());
    }
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // This limits the whole transfer, connecting included. At zero or below no limit is set.
    if (receiveTimeoutMs_ > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(receiveTimeoutMs_));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body_);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &WriteHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers_);
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(curl);
    // The list may be freed only after the transfer, because curl keeps just the pointer to it.
    curl_slist_free_all(list);
    // The handle outlives this call while the error buffer is local, so the pointer must not stay
    // behind.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    // Only the body's writer refuses bytes, and only past the limit.
    if (result == CURLE_WRITE_ERROR) {
        body_.clear();
        Fail("WinHttpReadData", kHttpErrorInternal,
             "answer longer than " + std::to_string(kHttpMaxBodyBytes) + " bytes");
    }
    if (result != CURLE_OK) Fail(result == CURLE_OPERATION_TIMEDOUT || result == CURLE_RECV_ERROR
                                     ? "WinHttpReceiveResponse"
                                     : "WinHttpSendRequest",
                                 CodeOf(result), error[0] ? error : curl_easy_strerror(result));
    // curl writes a long through this pointer, so the 32-bit field can't be passed directly. A
    // status such as 404 or 500 is not a failure here and is left for the caller to check.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    status_ = static_cast<std::int32_t>(status);
}

// Names match without regard to case, and the first match wins when a header repeats. The value is
// emptied when nothing is found.
bool THttpRequest::GetHeader(const std::string& name, std::string& value) const
{
    value.clear();
    const std::string wanted = Lower(name);
    for (const auto& [n, v] : headers_)
        if (Lower(n) == wanted) {
            value = v;
            return true;
        }
    return false;
}

// Gives an empty text both for a missing header and for an empty one; GetHeader tells them apart.
std::string THttpRequest::HeaderValue(const std::string& name) const
{
    std::string value;
    GetHeader(name, value);
    return value;
}

}  // namespace terminals
