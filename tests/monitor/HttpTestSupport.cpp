/*
 * Runs the outside tools and the raw socket clients that the HTTP tests lean on. Certificates,
 * password hashes and curl requests come from child processes with a time limit, and their
 * failures are returned as values for the test to check. The socket clients do what curl can't:
 * time a single fetch, read a response piece by piece, or hold many connections open, with a
 * thread of their own feeding some of them. The rest starts the built monitor, learns its address
 * from its log, and picks samples out of the metrics text.
 */
#include "HttpTestSupport.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <fstream>
#include <sstream>

#include "ChildProcess.h"

namespace {

// Runs a tool to its end; true when it ended with status 0.
bool Run(const std::vector<std::string>& argv) {
  ChildProcess tool(argv, "/dev/null");
  std::string ignored;
  return tool.Running() && tool.Finish(&ignored, 20000) == 0;
}

const char kOpenssl[] = "/usr/bin/openssl";

// A P-256 key and a request for `subject`, signed by the CA (or by itself when caCert is
// empty) with the extensions of `extensions` (openssl's extension-file lines).
bool MakeCertificate(const std::string& folder, const std::string& stem, const std::string& subject,
                     const std::string& caCert, const std::string& caKey,
                     const std::string& extensions) {
  const std::string base = folder + "/" + stem;
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // openssl reads it.
  std::ofstream(base + ".ext") << extensions;
  // -nodes leaves the key without a passphrase, so neither openssl nor the server has to ask for
  // one.
  if (!Run({kOpenssl, "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
            "-nodes", "-keyout", base + ".key", "-out", base + ".csr", "-subj", subject})) {
    return false;
  }
  std::vector<std::string> sign = {kOpenssl,      "x509",     "-req",        "-in",
                                   base + ".csr", "-out",     base + ".crt", "-days",
                                   "2",           "-extfile", base + ".ext"};
  if (caCert.empty()) {
    sign.insert(sign.end(), {"-signkey", base + ".key"});
  } else {
    // The serial comes from the stem, between 2 and 1000001, so the server's and the client's
    // certificates from one CA get different ones without a serial file.
    sign.insert(sign.end(), {"-CA", caCert, "-CAkey", caKey, "-set_serial",
                             std::to_string(std::hash<std::string>()(stem) % 1000000 + 2)});
  }
  return Run(sign);
}

}  // namespace

// Asks for both tools, so a test that needs only one of them is skipped as well when the other is
// absent.
bool TestCertificates::Installed() {
  return access(kOpenssl, X_OK) == 0 && access("/usr/bin/htpasswd", X_OK) == 0;
}

TestCertificates::TestCertificates(const std::string& folder) {
  const std::string ca = "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n";
  const std::string leaf = "basicConstraints=critical,CA:FALSE\n";
  caCert = folder + "/ca.crt";
  serverCert = folder + "/server.crt";
  serverKey = folder + "/server.key";
  clientCert = folder + "/client.crt";
  clientKey = folder + "/client.key";
  rogueCert = folder + "/rogue.crt";
  rogueKey = folder + "/rogue.key";
  // The order matters: a CA must exist before it signs. The chain stops at the first failure and
  // leaves `ok` false, though the paths above are set all the same, so check `ok` before using
  // them.
  ok = MakeCertificate(folder, "ca", "/CN=Savro test CA", "", "", ca) &&
       MakeCertificate(folder, "server", "/CN=127.0.0.1", caCert, folder + "/ca.key",
                       leaf +
                           "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                           "extendedKeyUsage=serverAuth\n") &&
       MakeCertificate(folder, "client", "/CN=prometheus", caCert, folder + "/ca.key",
                       leaf + "extendedKeyUsage=clientAuth\n") &&
       MakeCertificate(folder, "rogue-ca", "/CN=Rogue CA", "", "", ca) &&
       MakeCertificate(folder, "rogue", "/CN=prometheus", folder + "/rogue-ca.crt",
                       folder + "/rogue-ca.key", leaf + "extendedKeyUsage=clientAuth\n");
}

std::string BcryptHash(const std::string& user, const std::string& password, int cost) {
  // htpasswd prints "user:hash" and a newline. The hash is cut out between the first colon and the
  // line's end, so `user` must not hold a colon. A failure gives "".
  ChildProcess htpasswd({"/usr/bin/htpasswd", "-nbBC", std::to_string(cost), user, password},
                        "/dev/null");
  std::string out;
  if (htpasswd.Finish(&out, 20000) != 0) return "";
  const std::size_t colon = out.find(':');
  const std::size_t end = out.find('\n');
  if (colon == std::string::npos || end == std::string::npos) return "";
  return out.substr(colon + 1, end - colon - 1);
}

CurlResult Curl(const std::vector<std::string>& arguments, int timeoutMs) {
  // -sS drops the progress meter but keeps error messages. An HTTP error such as 404 still counts
  // as success for curl, so `status` tells only whether a response came.
  std::vector<std::string> argv = {"/usr/bin/curl", "-sS"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ChildProcess curl(argv, "/dev/null");
  CurlResult result;
  result.status = curl.Finish(&result.out, timeoutMs);
  return result;
}

FetchResult FetchOnce(const std::string& host, int port, const std::string& path, int timeoutMs) {
  FetchResult result;
  const auto started = std::chrono::steady_clock::now();
  // One deadline covers sending and receiving, so a server that sends a little at a time can't
  // stretch the fetch. When it passes, what was read so far is dropped and the result keeps its
  // defaults.
  const std::int64_t deadline = plat::MonotonicMs() + timeoutMs;
  plat::NetAddress to;
  plat::NetSocket socket;
  if (!to.Parse(host.c_str(), port) || !socket.Connect(to, timeoutMs)) return result;
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
  std::size_t sent = 0;
  if (!socket.SendUntil(request.data(), request.size(), deadline, &sent)) return result;
  std::string response;
  char chunk[65536];
  for (;;) {
    const std::int64_t left = deadline - plat::MonotonicMs();
    if (left <= 0) return result;
    const long n = socket.Receive(chunk, sizeof chunk, static_cast<int>(left));
    if (n < 0) return result;
    // The request asks for "Connection: close", so the end of the connection marks the end of the
    // body and no length has to be parsed.
    if (n == 0) break;
    response.append(chunk, static_cast<std::size_t>(n));
  }
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::size_t headersEnd = response.find("\r\n\r\n");
  if (response.rfind("HTTP/1.", 0) != 0 || headersEnd == std::string::npos) return result;
  result.status = std::atoi(response.c_str() + 9);
  result.body = response.substr(headersEnd + 4);
  return result;
}

StreamingGet::StreamingGet(const std::string& host, int port, const std::string& path,
                           const std::string& headers, int timeoutMs, int receiveBuffer) {
  plat::NetAddress to;
  if (!to.Parse(host.c_str(), port)) return;
  if (receiveBuffer > 0) {
    // Set while the connection is being made, so that the window it offers stays small.
    const int begun = socket.BeginConnect(to);
    if (begun < 0) return;
    (void)::setsockopt(socket.Descriptor(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer,
                       sizeof receiveBuffer);
    if (begun == 0 && socket.EndConnect(timeoutMs) != 1) return;
  } else if (!socket.Connect(to, timeoutMs)) {
    return;
  }
  // `headers` goes in as written, so each line in it needs its own CRLF. The last CRLF here then
  // makes the blank line that ends the request.
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + headers + "\r\n";
  std::size_t sent = 0;
  connected =
      socket.SendUntil(request.data(), request.size(), plat::MonotonicMs() + timeoutMs, &sent);
}

// Everything read is kept in `received`, so text split over two reads is still found, and text
// that has already come returns true without reading.
bool StreamingGet::ReadUntil(const std::string& text, int timeoutMs, std::size_t from) {
  const std::int64_t deadline = plat::MonotonicMs() + timeoutMs;
  char chunk[65536];
  while (received.find(text, from) == std::string::npos) {
    const std::int64_t left = deadline - plat::MonotonicMs();
    if (closed || !socket.IsOpen() || left <= 0) return false;
    const long n = socket.Receive(chunk, sizeof chunk, static_cast<int>(left));
    if (n <= 0) {
      // The end, a reset, or the time-out (a failure before the deadline is a reset).
      closed = n == 0 || plat::MonotonicMs() < deadline;
      return false;
    }
    received.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

bool StreamingGet::ReadUntilClosed(int timeoutMs) {
  (void)ReadUntil(std::string(1, '\0') + "never", timeoutMs);
  return closed;
}

// Notices the server's close while data still waits unread. A read would have to drain that data
// first, which would relieve the very server being tested. POLLHUP and POLLERR are reported
// without being asked for.
bool StreamingGet::WaitClosedUnread(int timeoutMs) {
  pollfd watched{socket.Descriptor(), POLLRDHUP, 0};
  const std::int64_t deadline = plat::MonotonicMs() + timeoutMs;
  for (;;) {
    const std::int64_t left = deadline - plat::MonotonicMs();
    if (left <= 0) return false;
    const int n = ::poll(&watched, 1, static_cast<int>(left));
    if (n > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

void StreamingGet::Close() { socket.Close(); }

HoldingClients::HoldingClients(const std::string& host, int port, int idle, int trickling)
    : idleCount(idle) {
  plat::NetAddress to;
  if (!to.Parse(host.c_str(), port)) return;
  for (int k = 0; k < idle + trickling; ++k) {
    auto socket = std::make_unique<plat::NetSocket>();
    if (!socket->Connect(to, 5000)) break;
    sockets.push_back(std::move(socket));
  }
  // Started last, because the thread reads `sockets` without its filling being locked. The first
  // `idle` sockets never send a byte, the ones after them trickle.
  trickler = std::thread([this] { Trickle(); });
}

HoldingClients::~HoldingClients() {
  {
    std::lock_guard<std::mutex> hold(lock);
    stopping = true;
  }
  tick.notify_all();
  if (trickler.joinable()) trickler.join();
}

void HoldingClients::Trickle() {
  static const std::string kStart = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  std::unique_lock<std::mutex> hold(lock);
  while (!stopping) {
    // After the start of the request come 'a's without end, so the X-Slow header never finishes.
    // `sent` counts rounds, that is, bytes for each trickling client.
    const char byte =
        sent < static_cast<int>(kStart.size()) ? kStart[static_cast<std::size_t>(sent)] : 'a';
    for (std::size_t k = static_cast<std::size_t>(idleCount); k < sockets.size(); ++k) {
      std::size_t out = 0;
      (void)sockets[k]->SendAll(&byte, 1, 100, &out);
    }
    ++sent;
    tick.notify_all();
    // The pace of a slow client: a byte a second, until the test ends.
    tick.wait_for(hold, std::chrono::seconds(1), [this] { return stopping; });
  }
}

bool HoldingClients::WaitForBytes(int bytes, int timeoutMs) {
  std::unique_lock<std::mutex> hold(lock);
  return tick.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return sent >= bytes; });
}

int HoldingClients::StillOpen() const {
  int open = 0;
  for (const auto& socket : sockets) {
    char byte = 0;
    // Nothing to read and no end: the server keeps the connection. (A server that answers
    // or closes makes it readable.)
    if (socket->WaitReadable(0) == 0) {
      ++open;
    } else if (socket->Receive(&byte, 1, 0) > 0) {
      ++open;  // something came, but the connection is up
    }
  }
  return open;
}

MonitorService::MonitorService(const std::vector<std::string>& arguments) {
  // The order of the redirections matters: stderr first takes over the pipe, then stdout goes to
  // /dev/null. exec puts the monitor in the shell's place, so Pid() is the monitor's own and the
  // SIGHUP of Reload reaches it.
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1 >/dev/null",
                                   BuiltProgram("tools/savro-monitor")};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  process = std::make_unique<ChildProcess>(argv);
  // The plain line, or the structured one (logfmt) when the arguments ask for it.
  const std::string prefix = "savro-monitor: listening on ";
  const std::string field = " msg=listening address=";
  std::string line;
  while (process->ReadLine(&line, 10000)) {
    if (line.rfind(prefix, 0) == 0) {
      address = line.substr(prefix.size());
    } else if (line.find(field) != std::string::npos) {
      address = line.substr(line.find(field) + field.size());
    } else {
      continue;
    }
    // The last colon splits off the port, so an IPv6 address works too: "[::1]:9100" gives "[::1]"
    // and 9100.
    const std::size_t colon = address.rfind(':');
    host = address.substr(0, colon);
    port = std::atoi(address.c_str() + colon + 1);
    break;
  }
}

// Lines before the one expected are read and lost. The time limit holds for each line and not for
// the whole wait.
bool MonitorService::Reload(const std::string& told, int timeoutMs) {
  if (::kill(process->Pid(), SIGHUP) != 0) return false;
  for (std::string line; process->ReadLine(&line, timeoutMs);) {
    if (line == told) return true;
  }
  return false;
}

// `series` must be written with its labels just as the exposition has them. -1 stands for a series
// not found, so it can't be told from a sample of -1.
double SampleValue(const std::string& exposition, const std::string& series) {
  for (const auto& [name, value] : SampleValues(exposition, series)) {
    if (name == series) return value;
  }
  return -1;
}

std::vector<std::pair<std::string, double>> SampleValues(const std::string& exposition,
                                                         const std::string& name) {
  std::vector<std::pair<std::string, double>> found;
  std::istringstream lines(exposition);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(name, 0) != 0) continue;
    // The last space, because label values may hold spaces: a{b="x y"} 7 splits into a{b="x y"}
    // and 7.
    const std::size_t space = line.rfind(' ');
    if (space == std::string::npos) continue;
    // The character after the name tells a whole name from the start of a longer one: "frames"
    // takes frames{m="1"} but not frames_total.
    const char next = line.size() > name.size() ? line[name.size()] : ' ';
    if (next != '{' && next != ' ' && line.substr(0, space) != name) continue;
    found.emplace_back(line.substr(0, space), std::strtod(line.c_str() + space + 1, nullptr));
  }
  return found;
}
