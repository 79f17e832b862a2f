#pragma once
// The monitor's one embedded HTTP server (libmicrohttpd): every path the monitor serves is a
// handler added to it by path, under one listener and one web configuration (TLS, client
// certificates, basic auth).
//
// One thread drives every connection through epoll, so a connection that is idle or sends
// its request a byte a second costs a descriptor and a little memory, never a worker: the
// others, and a scrape, are served beside it. Connections are capped (kConnectionLimit, with
// no limit of its own per client address, since a NAT or a proxy puts many clients behind
// one), and one that makes no progress for kIdleTimeoutSeconds is closed. A response is
// written from memory as the client takes it, so a client that reads slowly holds only its
// own connection.
//
// Handlers run on the server's thread and must not wait: they answer from what is in memory
// (the metrics registry). Work that must wait (a bcrypt check of basic auth) is done on a
// thread of its own while the connection is suspended, and the connection resumed when it is
// done. A response that streams (Server-Sent Events) is an HttpStream, fed the same way: its
// connection rests, suspended, while it has nothing to send, and is resumed by Wake.
//
// A body of 1 KiB or more goes compressed to a client that takes gzip (as Prometheus does),
// in pieces compressed side by side (GzipWriter), whose helper threads are woken while the
// handler writes the body.
//
// Requests: GET and HEAD (405 otherwise), a path as added (404 otherwise): exactly, or under a
// prefix (the longest that matches) when no exact path does. With basic auth configured, a
// request without the right user and password is answered 401 with WWW-Authenticate, whatever
// its path. With client certificates required, a request over a connection without a verified
// one is not answered: the connection is closed.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "monitor/WebConfig.h"
#include "platform/ListenAddress.h"

namespace monitor {

struct HttpRequest {
  std::string method;   // "GET" or "HEAD"
  std::string path;     // without the query, its %HH escapes decoded
  std::string user;     // the basic-auth user, "" without basic auth
  std::string rawPath;  // without the query, as the request wrote it (escapes kept)
  std::string rest;     // under a prefix: what follows the prefix in rawPath (escapes kept)
};

// A response body that comes over time, as a stream of Server-Sent Events does: the server
// takes its bytes as the client reads them. Shared by the server and whoever feeds it.
class HttpStream {
 public:
  virtual ~HttpStream() = default;

  // Up to `size` bytes of the body into `buffer`: their count; 0 when none are ready (the
  // connection then rests, costing the server nothing, until Wake); -1 to end the response
  // and close the connection. On the server's thread; must not wait.
  virtual long Take(char* buffer, std::size_t size) = 0;
  // The response has ended: the client left or was dropped, or the server stops. Once, on
  // the server's thread; Take is not called again.
  virtual void Ended() {}

  // Has the server take more (a resting connection is resumed). From any thread; nothing once
  // the response has ended.
  void Wake();

 private:
  friend class HttpServer;
  std::mutex lock;
  void* connection = nullptr;  // while the response is being sent
  void* server = nullptr;      // the server sending it
  bool resting = false;        // the connection is suspended until Wake
  bool stopping = false;       // the server stops: Take is not asked again
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // added to the standard ones
  // When set, the body comes from the stream instead (sent as it comes, never compressed).
  std::shared_ptr<HttpStream> stream;
};

// Text with its %HH escapes decoded (an escape that is not one is kept as it is).
std::string PercentDecoded(const std::string& text);

class HttpServer {
 public:
  static constexpr unsigned kConnectionLimit = 512;
  static constexpr unsigned kIdleTimeoutSeconds = 30;
  // A streamed response whose client has taken nothing for this long, while it has bytes to
  // send, is closed (a stream that rests, with nothing to send, is not timed).
  static constexpr unsigned kStreamStallSeconds = 5;

  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  HttpServer();
  ~HttpServer();  // stops serving
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Serves `handler` at `path` ("/metrics"), decoded; a path added again is served by the
  // handler added last. Before Start.
  void Handle(const std::string& path, Handler handler);
  // Serves `handler` at every path that starts with `prefix` ("/api/v1/modems/", as the
  // request writes it) and that no exact path takes. Before Start.
  void HandlePrefix(const std::string& prefix, Handler handler);

  // Listens on `listen` under `web` (plain HTTP without TLS or users when null). False with
  // *error: "address in use", what the TLS library refuses, ...
  bool Start(const plat::ListenAddress& listen, const WebConfig* web, std::string* error);
  void Stop();

  // Where it listens, as ListeningText writes it ("127.0.0.1:9810"); its port.
  std::string Address() const;
  int Port() const;

  struct Impl;
  struct StreamHolder;

 private:
  std::unique_ptr<Impl> impl;
};

}
