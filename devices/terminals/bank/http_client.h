// A small HTTP client for posting requests to an outside server (the fuel
// business-card server): a session (agent and proxy), a connection to one
// server taken from a URL, and requests on that connection; URL splitting;
// failures that carry a WinHTTP-style error code, because callers decide by
// those codes (12017: the exchange broke off and may be retried; 12150: no
// such header). Built on libcurl.
//
// Proxy: a named proxy when given (with its bypass list); otherwise the
// system's default one (the proxy environment variables), with the line
// "[I] Automiatic proxy is not supported, fallback to default proxy" in the
// log, as automatic proxy discovery does not exist here. HTTPS always
// checks the server's certificate and name and speaks TLS 1.2 or later.
//
// Objects are not shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace terminals {

NR_DECLARE_EXCEPTION(EHttpError, rtl::Exception);

class EHttpInetError : public EHttpError {
public:
    EHttpInetError(std::int32_t code, std::string message) : EHttpError(std::move(message)), ErrorCode(code) {}
    std::int32_t ErrorCode;
};

// Error codes by meaning.
constexpr std::int32_t kHttpErrorTimeout = 12002;
constexpr std::int32_t kHttpErrorInternal = 12004;
constexpr std::int32_t kHttpErrorNameNotResolved = 12007;
constexpr std::int32_t kHttpErrorCancelled = 12017;  // connection reset or closed mid-exchange
constexpr std::int32_t kHttpErrorCannotConnect = 12029;
constexpr std::int32_t kHttpErrorHeaderNotFound = 12150;
constexpr std::int32_t kHttpErrorSecureFailure = 12175;
constexpr std::int32_t kHttpErrorInvalidParameter = 87;

// The largest answer body read: a bigger one fails the request with error
// 12004, so that a server cannot make the program hold an answer without
// end.
constexpr std::size_t kHttpMaxBodyBytes = 16 * 1024 * 1024;

// One line of an answer's head as the server sent it, line end included or
// not: a status line ("HTTP/...") starts the headers anew (after a
// "100 Continue"), "Name: value" adds a header with the blanks around the
// value dropped, a line that begins with a blank continues the last
// header's value, and any other line is skipped.
void AddResponseHeaderLine(std::string_view line, std::vector<std::pair<std::string, std::string>>& headers);

constexpr std::int32_t kSchemeHttp = 1;
constexpr std::int32_t kSchemeHttps = 2;
constexpr std::int32_t kSchemeFtp = 3;
constexpr std::int32_t kSchemeSocks = 4;

struct TUrlComponents {
    std::string Scheme;
    std::int32_t SchemeId = 0;
    std::string HostName;
    std::int32_t Port = 0;
    std::string UserName;
    std::string Password;
    std::string UrlPath;
    std::string ExtraInfo;  // "?..." and "#..." as given
};

// 0 or an error code. A URL without "://" is read as http; an unknown
// scheme is read as http but kept in Scheme with SchemeId and Port 0.
std::int32_t CrackUrl(const std::string& url, TUrlComponents& components);
// A request's path: the connection's path joined with the object name.
std::string JoinRequestPath(const std::string& path, const std::string& objectName);

class THttpSession {
public:
    THttpSession(std::string agent, std::string proxy, std::string bypass);
    const std::string& Agent() const { return agent_; }
    const std::string& Proxy() const { return proxy_; }
    const std::string& Bypass() const { return bypass_; }

private:
    std::string agent_, proxy_, bypass_;
};

class THttpConnection {
public:
    // Raises EHttpError "Invalid url: <url>".
    THttpConnection(THttpSession& session, const std::string& url);
    ~THttpConnection();
    THttpConnection(const THttpConnection&) = delete;
    THttpConnection& operator=(const THttpConnection&) = delete;

    THttpSession& Session;
    bool Secure = false;
    std::string Host;
    std::string Path;
    std::uint16_t Port = 0;
    std::vector<std::string> Headers;  // "Name: value", added to every request

    // The underlying handle, kept for the connection's lifetime so that a
    // kept-alive connection is reused.
    void* Handle() const { return handle_; }

private:
    void* handle_ = nullptr;
};

class THttpRequest {
public:
    // acceptTypes empty: "*/*".
    THttpRequest(THttpConnection& connection, const std::vector<std::string>& acceptTypes,
                 const std::string& objectName, const std::string& verb);

    // The wait for the answer, in milliseconds.
    void SetReceiveTimeout(std::int32_t ms) { receiveTimeoutMs_ = ms; }
    // Sends the body (a Content-Type header unless contentType or the body
    // is empty) and waits for the answer. Raises EHttpInetError.
    void Send(const std::string& contentType, const std::string& body);
    std::int32_t StatusCode() const { return status_; }
    bool GetHeader(const std::string& name, std::string& value) const;
    std::string HeaderValue(const std::string& name) const;
    void ReadAll(std::string& body) const { body = body_; }
    const std::string& Url() const { return url_; }

private:
    THttpConnection& connection_;
    std::string url_;
    std::string verb_;
    std::vector<std::string> accept_;
    std::int32_t receiveTimeoutMs_ = 0;
    std::int32_t status_ = 0;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string body_;
};

}  // namespace terminals
