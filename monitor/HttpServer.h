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
// done; a response that streams (Server-Sent Events) would be fed the same way, by resuming
// its connection when there is more to send.
//
// A body of 1 KiB or more goes compressed to a client that takes gzip (as Prometheus does),
// in pieces compressed side by side (GzipWriter), whose helper threads are woken while the
// handler writes the body.
//
// Requests: GET and HEAD (405 otherwise), path exactly as added (404 otherwise). With basic
// auth configured, a request without the right user and password is answered 401 with
// WWW-Authenticate, whatever its path. With client certificates required, a request over a
// connection without a verified one is not answered: the connection is closed.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "monitor/WebConfig.h"
#include "platform/ListenAddress.h"

namespace monitor {

struct HttpRequest {
  std::string method;  // "GET" or "HEAD"
  std::string path;    // without the query
  std::string user;    // the basic-auth user, "" without basic auth
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // added to the standard ones
};

class HttpServer {
 public:
  static constexpr unsigned kConnectionLimit = 512;
  static constexpr unsigned kIdleTimeoutSeconds = 30;

  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  HttpServer();
  ~HttpServer();  // stops serving
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Serves `handler` at `path` ("/metrics"). Before Start.
  void Handle(const std::string& path, Handler handler);

  // Listens on `listen` under `web` (plain HTTP without TLS or users when null). False with
  // *error: "address in use", what the TLS library refuses, ...
  bool Start(const plat::ListenAddress& listen, const WebConfig* web, std::string* error);
  void Stop();

  // Where it listens, as ListeningText writes it ("127.0.0.1:9810"); its port.
  std::string Address() const;
  int Port() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl;
};

}
