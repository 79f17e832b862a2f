// The monitor's HTTP server, read by curl as Prometheus and an operator read it: its paths,
// connections that never finish a request beside a scrape, basic auth, and TLS with and
// without client certificates (made by openssl for the test).
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "HttpTestSupport.h"
#include "monitor/GzipWriter.h"
#include "monitor/HttpServer.h"
#include "tests/dialogs/TempDir.h"

using monitor::ClientAuth;
using monitor::HttpRequest;
using monitor::HttpResponse;
using monitor::HttpServer;
using monitor::HttpStream;
using monitor::WebConfig;

namespace {

// Port 0 has the kernel pick a free port, so tests never fight over a fixed one. The port really
// bound is read back from the server through Port() or Address().
plat::ListenAddress Loopback() {
  plat::ListenAddress address;
  std::string why;
  EXPECT_TRUE(plat::ParseListenAddress("127.0.0.1:0", &address, &why)) << why;
  return address;
}

// A server with "/a" (the request seen, and a header of its own), "/big" (a long body) and
// "/fails" (a handler that throws), started under `web` (plain HTTP when null).
std::unique_ptr<HttpServer> Serve(const WebConfig* web) {
  auto server = std::make_unique<HttpServer>();
  server->Handle("/a", [](const HttpRequest& request) {
    HttpResponse response;
    response.body = "alpha " + request.method + " " + request.path + " user=" + request.user + "\n";
    response.headers = {{"X-Served", "yes"}};
    return response;
  });
  server->Handle("/big", [](const HttpRequest&) {
    HttpResponse response;
    // Longer than many of the pieces the server compresses side by side.
    for (int k = 0; k < 20000; ++k) {
      // A line is 32 characters plus the digits of k, so the 20000 lines make 640000 + 88890 =
      // 728890 bytes.
      response.body += "savro_frames_total{modem=\"m" + std::to_string(k) + "\"} 7\n";
    }
    return response;
  });
  server->Handle("/fails",
                 [](const HttpRequest&) -> HttpResponse { throw std::runtime_error("no answer"); });
  std::string error;
  // EXPECT_TRUE and not ASSERT_TRUE, because a fatal assertion returns without a value and so
  // compiles only in a function that returns void. After a failed start the test therefore goes on
  // with a server that does not listen.
  EXPECT_TRUE(server->Start(Loopback(), web, &error)) << error;
  return server;
}

// The port differs on every run, so the URL has to be built from the running server. `path` must
// begin with '/', as nothing is put between it and the address.
std::string Url(const HttpServer& server, const std::string& path, bool tls = false) {
  return std::string(tls ? "https://" : "http://") + server.Address() + path;
}

// The status line's code of curl -i output, 0 when no response came.
int StatusOf(const CurlResult& result) {
  // "HTTP/1.1 " is 9 characters long, so atoi starts at the code and stops at the space after it:
  // "HTTP/1.1 404 Not Found" gives 404.
  if (result.out.rfind("HTTP/1.1 ", 0) != 0) return 0;
  return std::atoi(result.out.c_str() + 9);
}

// `line` is compared with its case, and the CRLF pins its end: "Content-Length: 20" does not match
// a response that says "Content-Length: 200".
bool HasHeader(const CurlResult& result, const std::string& line) {
  return result.out.find(line + "\r\n") != std::string::npos;
}

// Gives "" both for an empty body and for output without a complete header block, so an
// expectation of "" says little unless the status is checked too.
std::string BodyOf(const CurlResult& result) {
  const std::size_t end = result.out.find("\r\n\r\n");
  return end == std::string::npos ? "" : result.out.substr(end + 4);
}

// The count takes in "." and ".." and the descriptor opendir itself uses. They are the same on
// each call, so only the difference between two counts means anything. -1 says the directory could
// not be opened.
int OpenDescriptors() {
  int count = 0;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  while (readdir(fds) != nullptr) ++count;
  closedir(fds);
  return count;
}

TEST(HttpServer, ServesItsPathsForGetAndHead) {
  auto server = Serve(nullptr);
  ASSERT_GT(server->Port(), 0);
  // The query must not reach the route lookup or request.path: "/a?ignored=1" is answered by "/a",
  // and the body shows the bare path.
  const CurlResult get = Curl({"-i", Url(*server, "/a?ignored=1")});
  EXPECT_EQ(StatusOf(get), 200) << get.out;
  EXPECT_TRUE(HasHeader(get, "Content-Type: text/plain; charset=utf-8"));
  EXPECT_TRUE(HasHeader(get, "X-Served: yes"));
  EXPECT_EQ(BodyOf(get), "alpha GET /a user=\n");

  const CurlResult head = Curl({"-i", "-I", Url(*server, "/a")});
  EXPECT_EQ(StatusOf(head), 200) << head.out;
  // The handler runs for HEAD too and sees that method. "alpha HEAD /a user=\n" is 20 bytes, where
  // the GET body is 19, so the length is that of the body left out.
  EXPECT_TRUE(HasHeader(head, "Content-Length: 20")) << head.out;
  EXPECT_EQ(BodyOf(head), "");

  // Each row gives curl's extra arguments, the status expected and a header line the refusal must
  // carry. "/a" exists, so what is refused here is the method and not the path.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* header;
  } others[] = {
      {{"-X", "POST", "--data", "x=1"}, 405, "Allow: GET, HEAD"},
      {{"-X", "DELETE"}, 405, "Allow: GET, HEAD"},
  };
  for (const auto& o : others) {
    std::vector<std::string> args = {"-i"};
    args.insert(args.end(), o.args.begin(), o.args.end());
    args.push_back(Url(*server, "/a"));
    const CurlResult result = Curl(args);
    EXPECT_EQ(StatusOf(result), o.status) << result.out;
    EXPECT_TRUE(HasHeader(result, o.header)) << result.out;
  }
  EXPECT_EQ(StatusOf(Curl({"-i", Url(*server, "/")})), 404);
  // A path given to Handle matches only as a whole, so a trailing slash makes it another path.
  EXPECT_EQ(StatusOf(Curl({"-i", Url(*server, "/a/")})), 404);
  // The exception from the handler has to be caught by the server and turned into a response. If
  // it escaped its thread, it would end the whole test program.
  EXPECT_EQ(StatusOf(Curl({"-i", Url(*server, "/fails")})), 500);
  // Two requests on one connection: curl says when it reuses it.
  const CurlResult twice = Curl({"-v", "-o", "/dev/null", "-o", "/dev/null", Url(*server, "/a"),
                                 Url(*server, "/a"), "--stderr", "-"});
  // The -v messages go to stderr. "--stderr -" sends them to stdout, which is what CurlResult
  // keeps, and both bodies go to /dev/null, so only the messages are searched.
  EXPECT_NE(twice.out.find("Re-using existing connection"), std::string::npos) << twice.out;
}

// A client that takes gzip gets a long body compressed, as Prometheus asks for it.
TEST(HttpServer, CompressesLongBodiesForClientsThatTakeGzip) {
  auto server = Serve(nullptr);
  // curl sends no Accept-Encoding unless told to, so this is the uncompressed body the others are
  // compared with.
  const std::string plain = BodyOf(Curl({"-i", Url(*server, "/big")}));
  // Keeps the test meaningful if the piece size grows: with 728890 bytes, a piece must stay below
  // about 36 KB for the body to span more than 20 of them.
  ASSERT_GT(plain.size(), 20 * monitor::GzipWriter::kPieceBytes);
  // With --compressed curl asks for the encodings it knows and decodes the body, but prints the
  // headers as they came. Both the encoding and the restored text can be checked from one
  // response.
  const CurlResult compressed = Curl({"-i", "--compressed", Url(*server, "/big")});
  EXPECT_TRUE(HasHeader(compressed, "Content-Encoding: gzip")) << compressed.out.substr(0, 300);
  EXPECT_TRUE(HasHeader(compressed, "Vary: Accept-Encoding"));
  EXPECT_EQ(BodyOf(compressed), plain) << "curl decompressed it";
  // A header set by hand leaves curl's decoding off, so this body is the gzip data as sent and its
  // size can be compared.
  const CurlResult raw = Curl({"-i", "-H", "Accept-Encoding: gzip", Url(*server, "/big")});
  EXPECT_LT(BodyOf(raw).size(), plain.size() / 5);
  // "gzip;q=0" names gzip only to refuse it, so looking for the word in the header is not enough.
  // The other two never offer it.
  for (const char* refused : {"gzip;q=0", "deflate, br", "identity"}) {
    const CurlResult asIs =
        Curl({"-i", "-H", std::string("Accept-Encoding: ") + refused, Url(*server, "/big")});
    EXPECT_EQ(BodyOf(asIs), plain) << refused;
  }
  EXPECT_FALSE(
      HasHeader(Curl({"-i", "--compressed", Url(*server, "/a")}), "Content-Encoding: gzip"))
      << "a short body goes as it is";
}

TEST(HttpServer, StopsAndGivesItsDescriptorsBack) {
  // Counted before the server exists. The inner block then destroys the server, and since the
  // second count follows at once, the destructor must have closed everything by the time it
  // returns.
  const int before = OpenDescriptors();
  {
    auto server = Serve(nullptr);
    EXPECT_EQ(StatusOf(Curl({"-i", Url(*server, "/a")})), 200);
  }
  EXPECT_EQ(OpenDescriptors(), before) << "the listening socket and the server's own are closed";
  // `first` holds its port until the test ends, so a second server on the same address must fail
  // in Start and say why through `error`.
  auto first = Serve(nullptr);
  HttpServer second;
  plat::ListenAddress same;
  std::string error;
  ASSERT_TRUE(plat::ParseListenAddress(first->Address(), &same, &error));
  EXPECT_FALSE(second.Start(same, nullptr, &error));
  EXPECT_EQ(error, "address in use");
}

// Idle connections and ones sending their request a byte a second, all from 127.0.0.1, take
// no worker from a scrape: every one of 20 is answered while all 200 stay open.
TEST(HttpServer, TwoHundredConnectionsThatNeverFinishARequestLeaveItServing) {
  auto server = Serve(nullptr);
  HoldingClients holding("127.0.0.1", server->Port(), 100, 100);
  ASSERT_EQ(holding.Connected(), 200);
  // The first byte goes out at once and the second about a second later, so after two the slow
  // requests are really under way when the scrapes begin.
  ASSERT_TRUE(holding.WaitForBytes(2, 10000));
  for (int k = 0; k < 20; ++k) {
    const FetchResult fetched = FetchOnce("127.0.0.1", server->Port(), "/a", 10000);
    EXPECT_EQ(fetched.status, 200) << "scrape " << k;
    EXPECT_EQ(fetched.body, "alpha GET /a user=\n");
  }
  // Without this the server could pass by dropping the waiting connections to make room.
  EXPECT_EQ(holding.StillOpen(), 200);
}

TEST(HttpServer, BasicAuthAnswersOnlyTheRightPassword) {
  if (!TestCertificates::Installed()) GTEST_SKIP() << "htpasswd is not installed (apache2-utils)";
  WebConfig web;
  // Cost 5 means 2^5 = 32 rounds of bcrypt, which keeps the logins of this test quick.
  web.users = {{"alice", BcryptHash("alice", "secret", 5)}};
  auto server = Serve(&web);
  // The rows run in order against one server, and the order matters: the wrong password after the
  // two right ones tests what the server remembers, so it must stay behind them.
  const struct {
    std::vector<std::string> credentials;
    const char* path;
    int status;
  } cases[] = {
      {{}, "/a", 401},
      {{"-u", "alice:wrong"}, "/a", 401},
      {{"-u", "alice:"}, "/a", 401},
      {{"-u", "mallory:secret"}, "/a", 401},
      {{"-u", "alice:secret"}, "/a", 200},
      {{"-u", "alice:secret"}, "/a", 200},  // remembered
      {{"-u", "alice:wrong"}, "/a", 401},   // a remembered login lets no other password in
      {{}, "/absent", 401},                 // nothing is told without a login, not even a 404
      {{"-u", "alice:secret"}, "/absent", 404},
      {{"-H", "Authorization: Basic !!!"}, "/a", 401},
      {{"-H", "Authorization: Bearer abc"}, "/a", 401},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-i"};
    args.insert(args.end(), c.credentials.begin(), c.credentials.end());
    args.push_back(Url(*server, c.path));
    const CurlResult result = Curl(args);
    EXPECT_EQ(StatusOf(result), c.status) << (c.credentials.empty() ? "" : c.credentials[1]);
    // The challenge is what tells a client which scheme to use, so it is expected on each refusal,
    // also when the request came with another scheme or with unreadable credentials.
    if (c.status == 401) {
      EXPECT_TRUE(HasHeader(result, "WWW-Authenticate: Basic realm=\"savro-monitor\""))
          << result.out;
    }
  }
  // The name that logged in reaches the handler in request.user, which is empty in the tests
  // without auth.
  EXPECT_EQ(BodyOf(Curl({"-i", "-u", "alice:secret", Url(*server, "/a")})),
            "alpha GET /a user=alice\n");
}

// A TLS configuration from the test's certificates.
WebConfig Tls(const TestCertificates& certs, ClientAuth clientAuth) {
  WebConfig web;
  std::string error;
  // Written as the text of a configuration file and parsed, so these tests cover the way from the
  // file's keys to a working server. The two leading spaces nest the keys under tls_server_config.
  const std::string text = "tls_server_config:\n  cert_file: " + certs.serverCert +
                           "\n  key_file: " + certs.serverKey +
                           (clientAuth == ClientAuth::kNone ? ""
                            : clientAuth == ClientAuth::kVerifyIfGiven
                                ? "\n  client_auth_type: VerifyClientCertIfGiven"
                                : "\n  client_auth_type: RequireAndVerifyClientCert") +
                           "\n  client_ca_file: " + certs.caCert + "\n";
  EXPECT_TRUE(monitor::ParseWebConfig(text, "", &web, &error)) << error;
  return web;
}

// curl over TLS, trusting the test CA, with the client certificate named ("" for none).
CurlResult TlsCurl(const HttpServer& server, const TestCertificates& certs,
                   const std::string& client, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"-i", "--cacert", certs.caCert};
  // Only "client" and "rogue" add a certificate. Any other name sends none, so a misspelt one
  // would quietly test the case without a certificate.
  if (client == "client")
    more.insert(more.end(), {"--cert", certs.clientCert, "--key", certs.clientKey});
  if (client == "rogue")
    more.insert(more.end(), {"--cert", certs.rogueCert, "--key", certs.rogueKey});
  args.insert(args.end(), more.begin(), more.end());
  args.push_back(Url(server, "/a", true));
  return Curl(args);
}

TEST(HttpServer, RequiredClientCertificatesLeaveEveryOtherClientUnanswered) {
  if (!TestCertificates::Installed()) GTEST_SKIP() << "openssl is not installed";
  TempDir dir;
  TestCertificates certs(dir.path);
  ASSERT_TRUE(certs.ok);
  const WebConfig web = Tls(certs, ClientAuth::kRequireAndVerify);
  auto server = Serve(&web);
  const CurlResult verified = TlsCurl(*server, certs, "client");
  EXPECT_EQ(StatusOf(verified), 200) << verified.out;
  EXPECT_EQ(BodyOf(verified), "alpha GET /a user=\n");
  // The rogue certificate has the same subject as the good one, /CN=prometheus, but comes from
  // another CA. It is refused for its signer and not for its name.
  for (const char* client : {"", "rogue"}) {
    const CurlResult refused = TlsCurl(*server, certs, client);
    // This is curl's exit code and not an HTTP status. A refused handshake shows as a non-zero
    // exit with empty output, while a 401 or 403 would exit with 0 and print a response.
    EXPECT_NE(refused.status, 0) << client;
    EXPECT_EQ(refused.out, "") << client << ": no response at all";
  }
  const CurlResult plain = Curl({"-i", Url(*server, "/a")});
  EXPECT_NE(plain.status, 0);
  EXPECT_EQ(plain.out, "") << "plain HTTP to the TLS port";
}

TEST(HttpServer, ACertificateIfGivenMustBeVerified) {
  if (!TestCertificates::Installed()) GTEST_SKIP() << "openssl is not installed";
  TempDir dir;
  TestCertificates certs(dir.path);
  ASSERT_TRUE(certs.ok);
  const WebConfig web = Tls(certs, ClientAuth::kVerifyIfGiven);
  auto server = Serve(&web);
  EXPECT_EQ(StatusOf(TlsCurl(*server, certs, "")), 200);
  EXPECT_EQ(StatusOf(TlsCurl(*server, certs, "client")), 200);
  // Giving no certificate is allowed here, but giving one that fails verification is worse than
  // giving none: the connection ends without a response.
  EXPECT_EQ(TlsCurl(*server, certs, "rogue").out, "");
}

TEST(HttpServer, TheMinimumTlsVersionRefusesOlderHandshakes) {
  if (!TestCertificates::Installed()) GTEST_SKIP() << "openssl is not installed";
  TempDir dir;
  TestCertificates certs(dir.path);
  ASSERT_TRUE(certs.ok);
  WebConfig web = Tls(certs, ClientAuth::kNone);
  // Set on the parsed configuration, after Tls() has filled it and before Serve reads it. 13 lets
  // TLS 1.3 through and refuses 1.2, as the two requests below show.
  web.minVersion = 13;
  auto server = Serve(&web);
  EXPECT_EQ(StatusOf(TlsCurl(*server, certs, "", {"--tlsv1.3"})), 200);
  const CurlResult old = TlsCurl(*server, certs, "", {"--tls-max", "1.2"});
  EXPECT_NE(old.status, 0);
  EXPECT_EQ(old.out, "");
}

TEST(HttpServer, TlsAndBasicAuthTogether) {
  if (!TestCertificates::Installed()) GTEST_SKIP() << "openssl is not installed";
  TempDir dir;
  TestCertificates certs(dir.path);
  ASSERT_TRUE(certs.ok);
  WebConfig web = Tls(certs, ClientAuth::kRequireAndVerify);
  web.users = {{"prometheus", BcryptHash("prometheus", "scrape", 5)}};
  auto server = Serve(&web);
  // The two checks fail in different ways. A missing certificate ends the handshake, so nothing
  // comes back, while a bad login is answered inside the TLS connection with a 401.
  EXPECT_EQ(StatusOf(TlsCurl(*server, certs, "client")), 401);
  EXPECT_EQ(StatusOf(TlsCurl(*server, certs, "client", {"-u", "prometheus:wrong"})), 401);
  EXPECT_EQ(StatusOf(TlsCurl(*server, certs, "client", {"-u", "prometheus:scrape"})), 200);
  EXPECT_EQ(TlsCurl(*server, certs, "", {"-u", "prometheus:scrape"}).out, "")
      << "the right password without a client certificate gets no answer";
}

TEST(HttpServer, PercentDecodedDecodesOnlyWholeEscapes) {
  // An escape needs two hex digits of either case. In "%%41" the first '%' is followed by "%4", so
  // it stays as it is, and the "%41" after it becomes 'A'. A '+' is not turned into a space.
  const struct {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"/a%20b", "/a b"}, {"%41%42c", "ABc"}, {"%3Cimg%3e", "<img>"},
      {"%zz", "%zz"},     {"%4", "%4"},       {"100%", "100%"},
      {"a%2Fb", "a/b"},   {"%%41", "%A"},     {"plus+stays", "plus+stays"},
  };
  for (const auto& c : cases) EXPECT_EQ(monitor::PercentDecoded(c.text), c.decoded) << c.text;
}

// Exact paths first (decoded, as before), then the longest prefix that matches the path as
// written: its rest keeps the escapes, so an escaped '/' stays inside one piece.
TEST(HttpServer, PrefixRoutesTakeWhatNoExactPathDoes) {
  HttpServer server;
  // Makes a handler that reports which route was taken and how it saw the path. `name` is kept as
  // a pointer, which works because the callers pass string literals.
  auto echo = [](const char* name) {
    return [name](const HttpRequest& request) {
      HttpResponse response;
      response.body = std::string(name) + " path=" + request.path + " raw=" + request.rawPath +
                      " rest=" + request.rest + "\n";
      return response;
    };
  };
  server.Handle("/x/exact", echo("exact"));
  // The shorter prefix is registered before the longer one, so a server that took the first match
  // would answer "/x/deeper/z" with "x" and fail.
  server.HandlePrefix("/x/", echo("x"));
  server.HandlePrefix("/x/deeper/", echo("deeper"));
  std::string error;
  ASSERT_TRUE(server.Start(Loopback(), nullptr, &error)) << error;
  // "%65" is 'e', so "/x/%65xact" finds the exact route once decoded. "/x/deeperz" lacks the slash
  // of "/x/deeper/" and falls to "/x/", and "/x" lacks the slash of "/x/" and matches nothing.
  const struct {
    const char* path;
    int status;
    const char* body;
  } cases[] = {
      {"/x/exact", 200, "exact path=/x/exact raw=/x/exact rest=\n"},
      {"/x/%65xact", 200, "exact path=/x/exact raw=/x/%65xact rest=\n"},
      {"/x/a%2Fb/frame", 200, "x path=/x/a/b/frame raw=/x/a%2Fb/frame rest=a%2Fb/frame\n"},
      {"/x/", 200, "x path=/x/ raw=/x/ rest=\n"},
      {"/x/deeper/z", 200, "deeper path=/x/deeper/z raw=/x/deeper/z rest=z\n"},
      {"/x/deeperz", 200, "x path=/x/deeperz raw=/x/deeperz rest=deeperz\n"},
      {"/x", 404, "Not Found\n"},
      {"/y/x/", 404, "Not Found\n"},
  };
  for (const auto& c : cases) {
    // --path-as-is keeps curl from tidying the path, so the server gets it as the table writes it.
    const CurlResult result = Curl({"-i", "--path-as-is", Url(server, c.path)});
    EXPECT_EQ(StatusOf(result), c.status) << c.path;
    EXPECT_EQ(BodyOf(result), c.body) << c.path;
  }
  const CurlResult post = Curl({"-i", "-X", "POST", Url(server, "/x/anything")});
  EXPECT_EQ(StatusOf(post), 405);
  EXPECT_TRUE(HasHeader(post, "Allow: GET, HEAD"));
}

// A stream fed by the test: what it is given, it hands to the server, which Wake asks to take;
// the test sees when the response has ended.
class FedStream : public HttpStream {
 public:
  // The inner block lets go of the lock before Wake. The mutex is not recursive, and Take needs
  // it, so waking with it held could block the taker.
  void Give(const std::string& text) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      pending += text;
    }
    Wake();
  }
  // Does not cut off what is still pending: Take reports the end only once the text given before
  // has been taken.
  void Finish() {
    {
      const std::lock_guard<std::mutex> hold(lock);
      finishing = true;
    }
    Wake();
  }
  // A positive result is the number of bytes copied, 0 means nothing for now, and -1 means the
  // end. With 11 bytes pending and room for 4, calls give 4, 4, 3 and then 0, or -1 after Finish.
  long Take(char* buffer, std::size_t size) override {
    const std::lock_guard<std::mutex> hold(lock);
    ++takes;
    if (pending.empty()) return finishing ? -1 : 0;
    const std::size_t n = std::min(size, pending.size());
    pending.copy(buffer, n);
    pending.erase(0, n);
    return static_cast<long>(n);
  }
  void Ended() override {
    {
      const std::lock_guard<std::mutex> hold(lock);
      ended = true;
    }
    changed.notify_all();
  }
  // The flag is tested before waiting, so an end that came before this call is not missed. False
  // means the time ran out.
  bool WaitEnded(int timeoutMs) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return ended; });
  }
  int Takes() {
    const std::lock_guard<std::mutex> hold(lock);
    return takes;
  }

 private:
  // Guards all the fields below, since the test's thread and the server's both use them. `changed`
  // only announces `ended`.
  std::mutex lock;
  std::condition_variable changed;
  std::string pending;
  bool finishing = false;
  bool ended = false;
  int takes = 0;
};

// A server whose "/stream" hands out the next of `streams`, as an event stream.
std::unique_ptr<HttpServer> ServeStreams(std::deque<std::shared_ptr<FedStream>>* streams) {
  auto server = std::make_unique<HttpServer>();
  // The handler keeps the pointer, so the deque must outlive the server. It takes no lock and
  // expects a stream to be left, so tests put in one for each request and wait for one response's
  // headers before asking again.
  server->Handle("/stream", [streams](const HttpRequest&) {
    HttpResponse response;
    response.contentType = "text/event-stream";
    response.headers = {{"Cache-Control", "no-store"}};
    // The stream is shared with the test, which can go on asking it about its end after the server
    // has let go of it.
    response.stream = streams->front();
    streams->pop_front();
    return response;
  });
  std::string error;
  EXPECT_TRUE(server->Start(Loopback(), nullptr, &error)) << error;
  return server;
}

TEST(HttpServer, AStreamSendsWhatItIsGivenAsItComesAndEndsWhenItSays) {
  auto stream = std::make_shared<FedStream>();
  std::deque<std::shared_ptr<FedStream>> streams = {stream};
  auto server = ServeStreams(&streams);
  StreamingGet get("127.0.0.1", server->Port(), "/stream");
  ASSERT_TRUE(get.Connected());
  ASSERT_TRUE(get.ReadUntil("\r\n\r\n", 5000)) << get.Received();
  EXPECT_NE(get.Received().find("Content-Type: text/event-stream\r\n"), std::string::npos);
  EXPECT_NE(get.Received().find("Cache-Control: no-store\r\n"), std::string::npos);
  EXPECT_NE(get.Received().find("Transfer-Encoding: chunked\r\n"), std::string::npos);
  // Resting: taken once or twice, then not again until it is woken.
  const int takesResting = stream->Takes();
  EXPECT_LE(takesResting, 2);
  for (const char* event : {"data: one\n\n", "data: two\n\n", "data: three\n\n"}) {
    // The search starts behind what had come before, so only newly sent bytes count. The raw bytes
    // are searched, chunk sizes included, so an event is found only if it came whole in one chunk.
    const std::size_t from = get.Received().size();
    stream->Give(event);
    EXPECT_TRUE(get.ReadUntil(event, 5000, from)) << event << get.Received();
  }
  // Three events at two takes each make the 6. A server that polled its streams instead of resting
  // would go past it.
  EXPECT_LE(stream->Takes(), takesResting + 6) << "two takes a wake at most: the bytes, then none";
  stream->Finish();
  EXPECT_TRUE(get.ReadUntilClosed(5000));
  EXPECT_TRUE(stream->WaitEnded(5000));
  // The server goes on serving other requests.
  EXPECT_EQ(streams.size(), 0u);
}

// A client that goes while its stream rests is found out at the next wake, and a stream that
// still rests when the server stops is ended with it, however many wakes come at once.
TEST(HttpServer, StreamsEndWhenTheirClientGoesAndWhenTheServerStops) {
  auto left = std::make_shared<FedStream>();
  auto staying = std::make_shared<FedStream>();
  std::deque<std::shared_ptr<FedStream>> streams = {left, staying};
  auto server = ServeStreams(&streams);
  StreamingGet first("127.0.0.1", server->Port(), "/stream");
  ASSERT_TRUE(first.ReadUntil("\r\n\r\n", 5000));
  // Opened only after the first response's headers are in, so that `left` surely belongs to the
  // first connection and `staying` to the second.
  StreamingGet second("127.0.0.1", server->Port(), "/stream");
  ASSERT_TRUE(second.ReadUntil("\r\n\r\n", 5000));
  first.Close();
  // Sent into a closed connection, twice: the second send finds it reset.
  for (int k = 0; k < 50 && !left->WaitEnded(100); ++k) left->Give("data: x\n\n");
  EXPECT_TRUE(left->WaitEnded(5000));
  std::atomic<bool> waking{true};
  // Wakes without pause while Stop runs, so that wakes land before, during and after the end of
  // the stream.
  std::thread waker([&] {
    while (waking) staying->Wake();
  });
  server->Stop();
  // An EXPECT, so that a failure still reaches the join below. Leaving the test with the thread
  // unjoined would end the program.
  EXPECT_TRUE(staying->WaitEnded(5000));
  waking = false;
  waker.join();
  EXPECT_TRUE(second.ReadUntilClosed(5000));
  staying->Give("data: after\n\n");  // a wake after the end does nothing
}

// HEAD of a stream gives its headers and no body; the stream is ended at once.
TEST(HttpServer, HeadOfAStreamEndsIt) {
  auto stream = std::make_shared<FedStream>();
  std::deque<std::shared_ptr<FedStream>> streams = {stream};
  auto server = ServeStreams(&streams);
  const CurlResult head = Curl({"-i", "-I", Url(*server, "/stream")});
  EXPECT_EQ(StatusOf(head), 200) << head.out;
  EXPECT_TRUE(HasHeader(head, "Content-Type: text/event-stream")) << head.out;
  // The test never calls Give or Finish here, so the end can only come from the server.
  EXPECT_TRUE(stream->WaitEnded(5000));
}

}
