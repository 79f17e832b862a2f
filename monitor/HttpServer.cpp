#include "monitor/HttpServer.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <microhttpd.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "monitor/BasicAuth.h"
#include "monitor/GzipWriter.h"

namespace monitor {

namespace {

// Checks of basic auth that may wait for the checker at once; beyond them a request is told to
// come back (503), so that a flood of wrong passwords holds no more than this much memory
// and never the server's thread.
constexpr std::size_t kMaxWaitingChecks = 32;
constexpr char kRealm[] = "savro-monitor";
// Bodies shorter than this go as they are: compressing them saves less than it costs.
constexpr std::size_t kCompressFrom = 1024;

// One request across the calls of the access handler.
struct Exchange {
  enum class Auth { kUnchecked, kChecking, kPassed, kFailed };
  Auth auth = Auth::kUnchecked;
  MHD_Connection* connection = nullptr;
  std::string user;
  std::string password;  // only while it waits for its check

  void ForgetPassword() {
    if (!password.empty()) gnutls_memset(password.data(), 0, password.size());
    password.clear();
  }
};

// The answer's media type and headers onto a response.
void AddHeaders(MHD_Response* response, const HttpResponse& answer) {
  (void)MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
  for (const auto& [name, value] : answer.headers) {
    (void)MHD_add_response_header(response, name.c_str(), value.c_str());
  }
}

void FreeBody(void* body) { delete static_cast<std::string*>(body); }

// The response takes the body over: a large exposition is sent from where it was written,
// never copied again.
MHD_Result Queue(MHD_Connection* connection, HttpResponse answer) {
  auto* body = new (std::nothrow) std::string(std::move(answer.body));
  if (body == nullptr) return MHD_NO;
  MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
      body->size(), body->data(), &FreeBody, body);
  if (response == nullptr) {
    delete body;
    return MHD_NO;
  }
  AddHeaders(response, answer);
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  MHD_destroy_response(response);
  return queued;
}

HttpResponse Plain(int status, const char* text) {
  HttpResponse response;
  response.status = status;
  response.body = text;
  return response;
}

// Whether the request's Accept-Encoding takes gzip (a q of 0 refuses it).
bool AcceptsGzip(MHD_Connection* connection) {
  const char* header =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING);
  if (header == nullptr) return false;
  std::string list = header;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    start = end + 1;
    const std::size_t first = item.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    item.erase(0, first);
    const std::size_t semicolon = item.find(';');
    std::string coding = item.substr(0, semicolon);
    while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.pop_back();
    if (coding != "gzip" && coding != "x-gzip") continue;
    const std::size_t q = item.find("q=", semicolon == std::string::npos ? item.size() : semicolon);
    return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0;
  }
  return false;
}

// Compresses a response for a client that takes gzip.
void Compress(bool accepted, GzipWriter* gzip, HttpResponse* response) {
  if (response->body.size() < kCompressFrom) return;
  response->headers.emplace_back(MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING);
  std::string compressed;
  if (!accepted || !gzip->Compress(response->body, &compressed)) return;
  response->body = std::move(compressed);
  response->headers.emplace_back(MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
}

// The threads that compress beside the server's own: a few, fewer on a small machine.
unsigned GzipHelpers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 1 ? std::min(cores - 1, 3u) : 0u;
}

// Leaves the request's path as it was written: the escapes are decoded by the server itself,
// so that a prefix route can tell an escaped '/' inside a name from one between names.
std::size_t KeepEscapes(void* /*cls*/, MHD_Connection* /*connection*/, char* text) {
  return std::char_traits<char>::length(text);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The block a stream's bytes are taken in, and the send buffer of its socket: small, so that a
// client that stops reading fills it soon and its stream sees its own queue grow (the system
// would let the buffer grow to megabytes, hiding a stalled client for minutes), yet enough
// for a stream of a few hundred kilobytes a second over a long link.
constexpr std::size_t kStreamBlock = 16 * 1024;
constexpr int kStreamSendBuffer = 64 * 1024;

// 401 with WWW-Authenticate: Basic realm="savro-monitor".
MHD_Result Deny(MHD_Connection* connection) {
  static const char kBody[] = "Unauthorized\n";
  MHD_Response* response = MHD_create_response_from_buffer(
      sizeof kBody - 1, const_cast<char*>(kBody), MHD_RESPMEM_PERSISTENT);
  if (response == nullptr) return MHD_NO;
  (void)MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                "text/plain; charset=utf-8");
  const MHD_Result queued = MHD_queue_basic_auth_fail_response(connection, kRealm, response);
  MHD_destroy_response(response);
  return queued;
}

// The threads the server starts take no signal that the program handles (SIGINT, SIGTERM,
// SIGHUP, ...): those go to the thread that waits for them. Faults stay deliverable.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT}) sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &saved);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved{};
};

}  // namespace

std::string PercentDecoded(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    const int high = text[k] == '%' && k + 2 < text.size() ? HexDigit(text[k + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[k + 2]) : -1;
    if (low < 0) {
      out += text[k];
      continue;
    }
    out += static_cast<char>(high * 16 + low);
    k += 2;
  }
  return out;
}

// What the server keeps of a streamed response while it is sent.
struct HttpServer::StreamHolder {
  HttpServer::Impl* server = nullptr;
  std::shared_ptr<HttpStream> stream;
};

struct HttpServer::Impl {
  std::map<std::string, Handler> handlers;
  std::map<std::string, Handler> prefixes;
  WebConfig web;
  std::string priorities;
  std::unique_ptr<BasicAuth> auth;
  std::unique_ptr<GzipWriter> gzip;
  MHD_Daemon* daemon = nullptr;
  std::string address;
  int port = 0;

  // What libmicrohttpd says while it starts (afterwards, its per-connection complaints
  // would only fill the log of a server under attack).
  std::atomic<bool> starting{false};
  std::mutex logLock;
  std::string startLog;

  // The checker of basic auth and the requests suspended for it.
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Exchange*> waiting;
  bool stopping = false;
  std::thread checker;

  // The streams being sent, ended at Stop: a resting connection must be resumed before the
  // daemon may stop, and no Wake may still be resuming one when it does.
  std::mutex streamLock;
  std::vector<std::shared_ptr<HttpStream>> streams;
  bool streamsStopping = false;
  std::mutex resumeLock;
  std::condition_variable resumed;
  int resuming = 0;

  static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url,
                           const char* method, const char* version, const char* uploadData,
                           std::size_t* uploadSize, void** context);
  static void Completed(void* cls, MHD_Connection* connection, void** context,
                        MHD_RequestTerminationCode why);
  static void Log(void* cls, const char* format, va_list arguments);

  MHD_Result Answer(MHD_Connection* connection, const char* url, const char* method,
                    Exchange* exchange);
  const Handler* Route(HttpRequest* request) const;
  MHD_Result QueueStream(MHD_Connection* connection, const HttpResponse& answer);
  static ssize_t ReadStream(void* cls, std::uint64_t position, char* buffer, std::size_t size);
  static void FreeStream(void* cls);
  // -1 to answer 401, 0 while the check goes on (the connection suspended), 1 passed.
  int Authenticate(MHD_Connection* connection, Exchange* exchange, MHD_Result* result);
  bool ClientVerified(MHD_Connection* connection) const;
  void CheckLoop();
};

MHD_Result HttpServer::Impl::Access(void* cls, MHD_Connection* connection, const char* url,
                                    const char* method, const char* /*version*/,
                                    const char* /*uploadData*/, std::size_t* uploadSize,
                                    void** context) {
  auto* self = static_cast<Impl*>(cls);
  auto* exchange = static_cast<Exchange*>(*context);
  if (exchange == nullptr) {
    exchange = new (std::nothrow) Exchange;
    if (exchange == nullptr) return MHD_NO;
    exchange->connection = connection;
    *context = exchange;
    return MHD_YES;  // the request's headers: it is answered once it is whole
  }
  if (*uploadSize != 0) {
    *uploadSize = 0;  // a request body is not read: nothing served takes one
    return MHD_YES;
  }
  return self->Answer(connection, url, method, exchange);
}

void HttpServer::Impl::Completed(void* /*cls*/, MHD_Connection* /*connection*/, void** context,
                                 MHD_RequestTerminationCode /*why*/) {
  auto* exchange = static_cast<Exchange*>(*context);
  if (exchange != nullptr) exchange->ForgetPassword();
  delete exchange;
  *context = nullptr;
}

void HttpServer::Impl::Log(void* cls, const char* format, va_list arguments) {
  auto* self = static_cast<Impl*>(cls);
  if (!self->starting) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, arguments);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '.')) text.pop_back();
  const std::lock_guard<std::mutex> hold(self->logLock);
  if (!text.empty()) self->startLog += (self->startLog.empty() ? "" : "; ") + text;
}

bool HttpServer::Impl::ClientVerified(MHD_Connection* connection) const {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
  if (info == nullptr || info->tls_session == nullptr) return false;
  auto* session = static_cast<gnutls_session_t>(info->tls_session);
  unsigned count = 0;
  if (gnutls_certificate_get_peers(session, &count) == nullptr || count == 0) {
    return web.clientAuth == ClientAuth::kVerifyIfGiven;
  }
  if (gnutls_certificate_type_get(session) != GNUTLS_CRT_X509) return false;
  // The chain to client_ca_file, the times, and a purpose that allows a TLS client.
  gnutls_typed_vdata_st purpose{};
  purpose.type = GNUTLS_DT_KEY_PURPOSE_OID;
  purpose.data = reinterpret_cast<unsigned char*>(const_cast<char*>(GNUTLS_KP_TLS_WWW_CLIENT));
  unsigned status = 0;
  return gnutls_certificate_verify_peers(session, &purpose, 1, &status) == GNUTLS_E_SUCCESS &&
         status == 0;
}

int HttpServer::Impl::Authenticate(MHD_Connection* connection, Exchange* exchange,
                                   MHD_Result* result) {
  if (exchange->auth == Exchange::Auth::kPassed) return 1;
  if (exchange->auth == Exchange::Auth::kFailed) return -1;
  if (exchange->auth == Exchange::Auth::kChecking) {
    *result = MHD_YES;
    return 0;
  }
  char* password = nullptr;
  char* user = MHD_basic_auth_get_username_password(connection, &password);
  const bool given = user != nullptr && password != nullptr;
  if (given) {
    exchange->user = user;
    exchange->password = password;
  }
  if (password != nullptr) gnutls_memset(password, 0, std::char_traits<char>::length(password));
  MHD_free(password);
  MHD_free(user);
  if (!given) return -1;
  if (auth->Known(exchange->user, exchange->password)) {
    exchange->ForgetPassword();
    exchange->auth = Exchange::Auth::kPassed;
    return 1;
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    if (stopping || waiting.size() >= kMaxWaitingChecks) {
      exchange->ForgetPassword();
      HttpResponse busy = Plain(503, "Too many logins are being checked; try again\n");
      busy.headers = {{"Retry-After", "1"}};
      *result = Queue(connection, std::move(busy));
      return 0;
    }
    // Suspended before the checker can see it, so that its resume always follows.
    exchange->auth = Exchange::Auth::kChecking;
    MHD_suspend_connection(connection);
    waiting.push_back(exchange);
  }
  wake.notify_one();
  *result = MHD_YES;
  return 0;
}

MHD_Result HttpServer::Impl::Answer(MHD_Connection* connection, const char* url, const char* method,
                                    Exchange* exchange) {
  if (web.tls && web.clientAuth != ClientAuth::kNone && !ClientVerified(connection)) {
    return MHD_NO;  // closes the connection: no answer at all
  }
  if (auth) {
    MHD_Result result = MHD_NO;
    const int passed = Authenticate(connection, exchange, &result);
    if (passed < 0) return Deny(connection);
    if (passed == 0) return result;
  }
  HttpRequest request;
  request.rawPath = url != nullptr ? url : "";
  request.path = PercentDecoded(request.rawPath);
  request.user = exchange->user;
  const Handler* handler = Route(&request);
  if (handler == nullptr) return Queue(connection, Plain(404, "Not Found\n"));
  request.method = method != nullptr ? method : "";
  if (request.method != MHD_HTTP_METHOD_GET && request.method != MHD_HTTP_METHOD_HEAD) {
    HttpResponse refused = Plain(405, "Method Not Allowed\n");
    refused.headers = {{"Allow", "GET, HEAD"}};
    return Queue(connection, std::move(refused));
  }
  // The compressing helpers wake while the handler writes the body.
  const bool gzipAccepted = AcceptsGzip(connection);
  if (gzipAccepted) gzip->Expect();
  HttpResponse response;
  try {
    response = (*handler)(request);
  } catch (const std::exception&) {
    response = Plain(500, "Internal Server Error\n");
  }
  if (response.stream) {
    gzip->Idle();
    return QueueStream(connection, response);
  }
  Compress(gzipAccepted, gzip.get(), &response);
  gzip->Idle();
  return Queue(connection, std::move(response));
}

const HttpServer::Handler* HttpServer::Impl::Route(HttpRequest* request) const {
  const auto exact = handlers.find(request->path);
  if (exact != handlers.end()) return &exact->second;
  const Handler* found = nullptr;
  for (const auto& [prefix, handler] : prefixes) {
    if (request->rawPath.compare(0, prefix.size(), prefix) != 0) continue;
    if (found == nullptr || prefix.size() > request->rawPath.size() - request->rest.size()) {
      found = &handler;
      request->rest = request->rawPath.substr(prefix.size());
    }
  }
  return found;
}

MHD_Result HttpServer::Impl::QueueStream(MHD_Connection* connection, const HttpResponse& answer) {
  auto* holder = new (std::nothrow) StreamHolder{this, answer.stream};
  if (holder == nullptr) return MHD_NO;
  MHD_Response* response = MHD_create_response_from_callback(
      MHD_SIZE_UNKNOWN, kStreamBlock, &Impl::ReadStream, holder, &Impl::FreeStream);
  if (response == nullptr) {
    delete holder;
    return MHD_NO;
  }
  // A stream that rests is not timed; one the client takes nothing of is closed soon.
  (void)MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                                  HttpServer::kStreamStallSeconds);
  const MHD_ConnectionInfo* socket =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (socket != nullptr) {
    (void)::setsockopt(socket->connect_fd, SOL_SOCKET, SO_SNDBUF, &kStreamSendBuffer,
                       sizeof kStreamSendBuffer);
    // Its end is abortive: a client that stopped reading would otherwise leave the system
    // holding what it did not read, and the closing, for minutes after the stream let it go;
    // a reset tells it at once, and a stream has nothing of its end to deliver.
    const linger abort{1, 0};
    (void)::setsockopt(socket->connect_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  {
    const std::lock_guard<std::mutex> hold(streamLock);
    const std::lock_guard<std::mutex> holdStream(answer.stream->lock);
    answer.stream->connection = connection;
    answer.stream->server = this;
    answer.stream->stopping = streamsStopping;
    streams.push_back(answer.stream);
  }
  AddHeaders(response, answer);
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  MHD_destroy_response(response);  // freed, and the stream ended, when the connection is done
  return queued;
}

ssize_t HttpServer::Impl::ReadStream(void* cls, std::uint64_t /*position*/, char* buffer,
                                     std::size_t size) {
  HttpStream& stream = *static_cast<StreamHolder*>(cls)->stream;
  const std::lock_guard<std::mutex> hold(stream.lock);
  if (stream.stopping || stream.connection == nullptr) return MHD_CONTENT_READER_END_WITH_ERROR;
  const long taken = stream.Take(buffer, size);
  if (taken < 0) return MHD_CONTENT_READER_END_WITH_ERROR;
  if (taken == 0) {
    // Suspended with the lock held, so that a Wake that finds it resting always finds it
    // suspended (the lock is never held by a call into the server from another thread).
    stream.resting = true;
    MHD_suspend_connection(static_cast<MHD_Connection*>(stream.connection));
  }
  return taken;
}

void HttpStream::Wake() {
  void* suspended = nullptr;
  HttpServer::Impl* owner = nullptr;
  {
    const std::lock_guard<std::mutex> hold(lock);
    if (!resting || stopping || connection == nullptr) return;
    resting = false;
    suspended = connection;
    owner = static_cast<HttpServer::Impl*>(server);
    const std::lock_guard<std::mutex> count(owner->resumeLock);
    ++owner->resuming;
  }
  // Outside the lock: the connection stays suspended, so it is not freed, until this resumes
  // it; Stop waits for this before the daemon stops.
  MHD_resume_connection(static_cast<MHD_Connection*>(suspended));
  {
    const std::lock_guard<std::mutex> count(owner->resumeLock);
    --owner->resuming;
  }
  owner->resumed.notify_all();
}

void HttpServer::Impl::FreeStream(void* cls) {
  auto* holder = static_cast<StreamHolder*>(cls);
  {
    const std::lock_guard<std::mutex> hold(holder->stream->lock);
    holder->stream->connection = nullptr;
    holder->stream->resting = false;
  }
  {
    Impl& server = *holder->server;
    const std::lock_guard<std::mutex> hold(server.streamLock);
    auto& list = server.streams;
    list.erase(std::remove(list.begin(), list.end(), holder->stream), list.end());
  }
  holder->stream->Ended();
  delete holder;
}

void HttpServer::Impl::CheckLoop() {
  std::unique_lock<std::mutex> hold(lock);
  for (;;) {
    wake.wait(hold, [&] { return stopping || !waiting.empty(); });
    if (waiting.empty()) return;  // stopping, and every suspended request resumed
    Exchange* exchange = waiting.front();
    waiting.pop_front();
    const bool check = !stopping;
    hold.unlock();
    const bool passed = check && auth->Check(exchange->user, exchange->password);
    exchange->ForgetPassword();
    exchange->auth = passed ? Exchange::Auth::kPassed : Exchange::Auth::kFailed;
    MHD_resume_connection(exchange->connection);
    hold.lock();
  }
}

HttpServer::HttpServer() : impl(std::make_unique<Impl>()) {}

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Handle(const std::string& path, Handler handler) {
  impl->handlers[path] = std::move(handler);
}

void HttpServer::HandlePrefix(const std::string& prefix, Handler handler) {
  impl->prefixes[prefix] = std::move(handler);
}

bool HttpServer::Start(const plat::ListenAddress& listen, const WebConfig* web,
                       std::string* error) {
  Impl& s = *impl;
  if (s.daemon != nullptr) return true;
  s.web = web != nullptr ? *web : WebConfig();
  s.streamsStopping = false;
  if (!s.web.users.empty()) s.auth = std::make_unique<BasicAuth>(s.web.users);
  std::string why;
  const int fd = plat::OpenListener(listen, static_cast<int>(kConnectionLimit), &why);
  if (fd < 0) {
    *error = why;
    return false;
  }
  s.address = plat::ListeningText(fd);
  const std::size_t colon = s.address.rfind(':');
  s.port = colon == std::string::npos ? 0 : std::atoi(s.address.c_str() + colon + 1);

  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  std::vector<MHD_OptionItem> options = {
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&Impl::Log), &s},
      {MHD_OPTION_LISTEN_SOCKET, fd, nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, kConnectionLimit, nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds, nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, 0, nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Impl::Completed), &s},
      {MHD_OPTION_UNESCAPE_CALLBACK, reinterpret_cast<intptr_t>(&KeepEscapes), nullptr},
  };
  if (s.web.tls) {
    flags |= MHD_USE_TLS;
    s.priorities = s.web.Priorities();
    options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(s.web.keyPem.c_str())});
    options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(s.web.certPem.c_str())});
    options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(s.priorities.c_str())});
    if (s.web.clientAuth != ClientAuth::kNone) {
      options.push_back(
          {MHD_OPTION_HTTPS_MEM_TRUST, 0, const_cast<char*>(s.web.clientCaPem.c_str())});
    }
  }
  options.push_back({MHD_OPTION_END, 0, nullptr});

  s.starting = true;
  {
    const SignalsBlocked blocked;
    if (!s.gzip) s.gzip = std::make_unique<GzipWriter>(GzipHelpers());
    s.daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Impl::Access, &s, MHD_OPTION_ARRAY,
                                options.data(), MHD_OPTION_END);
    if (s.daemon != nullptr && s.auth) s.checker = std::thread([&s] { s.CheckLoop(); });
  }
  s.starting = false;
  if (s.daemon == nullptr) {
    (void)::close(fd);
    const std::lock_guard<std::mutex> hold(s.logLock);
    *error = "the HTTP server did not start" + (s.startLog.empty() ? "" : ": " + s.startLog);
    return false;
  }
  return true;
}

void HttpServer::Stop() {
  Impl& s = *impl;
  if (s.daemon == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.stopping = true;
  }
  s.wake.notify_all();
  if (s.checker.joinable()) s.checker.join();
  // Every stream ends: the resting ones are resumed, to be closed with the rest, once no Wake
  // is resuming one any more.
  std::vector<void*> resting;
  {
    const std::lock_guard<std::mutex> hold(s.streamLock);
    s.streamsStopping = true;
    for (const std::shared_ptr<HttpStream>& stream : s.streams) {
      const std::lock_guard<std::mutex> holdStream(stream->lock);
      stream->stopping = true;
      if (stream->resting && stream->connection != nullptr) resting.push_back(stream->connection);
      stream->resting = false;
    }
  }
  {
    std::unique_lock<std::mutex> count(s.resumeLock);
    s.resumed.wait(count, [&s] { return s.resuming == 0; });
  }
  for (void* connection : resting) MHD_resume_connection(static_cast<MHD_Connection*>(connection));
  MHD_stop_daemon(s.daemon);  // closes the listening socket too
  s.daemon = nullptr;
}

std::string HttpServer::Address() const { return impl->address; }

int HttpServer::Port() const { return impl->port; }

}
