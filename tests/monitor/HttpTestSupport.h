#pragma once
// What the tests of the monitor's HTTP side share: certificates and bcrypt hashes made at
// test time by the tools an operator uses (openssl, htpasswd), curl run as a client, plain
// GETs over a connection of their own, and connections that hold a server without finishing
// a request (idle, or sending it a byte a second).
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "platform/ftp/NetSocket.h"

// Made by openssl in `folder`: a CA, a server certificate for 127.0.0.1 and localhost and a
// client certificate signed by it, and a rogue client certificate signed by a CA of its own.
// P-256 keys, valid for two days. `ok` is false when a step failed.
struct TestCertificates {
  static bool Installed();  // openssl and htpasswd
  explicit TestCertificates(const std::string& folder);

  bool ok = false;
  std::string caCert;
  std::string serverCert, serverKey;
  std::string clientCert, clientKey;
  std::string rogueCert, rogueKey;
};

// The bcrypt hash htpasswd -nbBC COST makes of the password; "" when it fails.
std::string BcryptHash(const std::string& user, const std::string& password, int cost = 10);

// curl -sS with the arguments: its exit status and what it printed (standard output).
struct CurlResult {
  int status = -1;
  std::string out;
};
CurlResult Curl(const std::vector<std::string>& arguments, int timeoutMs = 20000);

// One GET of `path` over a connection of its own (Connection: close), with the time from
// connecting to the whole response. status 0 when no response came within timeoutMs.
struct FetchResult {
  int status = 0;
  std::string body;
  double seconds = 0;
};
FetchResult FetchOnce(const std::string& host, int port, const std::string& path, int timeoutMs);

// A GET of `path` whose response is read as it comes (a stream), over a connection of its own.
class StreamingGet {
 public:
  // Connects and sends the request, with `headers` ("Name: value\r\n" each); Connected() is
  // false when either failed within timeoutMs.
  // receiveBuffer: the socket's receive buffer, in bytes (0: the system's).
  StreamingGet(const std::string& host, int port, const std::string& path,
               const std::string& headers = "", int timeoutMs = 5000, int receiveBuffer = 0);
  bool Connected() const { return connected; }
  // Reads until what came holds `text` (from `from` on), the connection ends, or timeoutMs
  // pass; true when it holds it.
  bool ReadUntil(const std::string& text, int timeoutMs, std::size_t from = 0);
  // Reads until the server ends the connection, within timeoutMs.
  bool ReadUntilClosed(int timeoutMs);
  // Waits, reading nothing more, until the server ends the connection (a reset, or its end
  // behind whatever this side has not read), within timeoutMs.
  bool WaitClosedUnread(int timeoutMs);
  // Everything received so far, headers included; whether the server has closed.
  const std::string& Received() const { return received; }
  bool Closed() const { return closed; }
  // Closes this side.
  void Close();

 private:
  plat::NetSocket socket;
  std::string received;
  bool connected = false;
  bool closed = false;
};

// Connections to host:port that never finish a request: `idle` ones send nothing, `trickling`
// ones send "GET /metrics HTTP/1.1", then a header that never ends, a byte a second.
class HoldingClients {
 public:
  HoldingClients(const std::string& host, int port, int idle, int trickling);
  ~HoldingClients();
  HoldingClients(const HoldingClients&) = delete;
  HoldingClients& operator=(const HoldingClients&) = delete;

  int Connected() const { return static_cast<int>(sockets.size()); }
  // Waits (at most timeoutMs) until every trickling connection has sent `bytes` bytes.
  bool WaitForBytes(int bytes, int timeoutMs);
  // The connections the server has not closed.
  int StillOpen() const;

 private:
  void Trickle();

  std::vector<std::unique_ptr<plat::NetSocket>> sockets;  // the idle ones first
  int idleCount = 0;
  std::mutex lock;
  std::condition_variable tick;
  int sent = 0;  // bytes sent on each trickling connection
  bool stopping = false;
  std::thread trickler;
};

// savro-monitor as a service, started with `arguments` (which name --metrics-listen): its
// frame lines are thrown away and its standard error is what process->ReadLine reads.
// `address` is where it says it listens (plainly, or in a logfmt line), "" when it did not
// say so within 10 s.
struct MonitorService {
  explicit MonitorService(const std::vector<std::string>& arguments);
  // Sends it SIGHUP and reads its standard error until the line `told` comes (true) or
  // timeoutMs pass between two lines (false).
  bool Reload(const std::string& told, int timeoutMs = 20000);
  std::unique_ptr<ChildProcess> process;
  std::string address;
  std::string host;  // of the address
  int port = 0;
};

// The value of the sample line that starts with `series` ("savro_modem_up{modem=\"a\"}")
// in an exposition; -1 when there is none.
double SampleValue(const std::string& exposition, const std::string& series);
// Every sample of `name` ({...} included) in an exposition, with its value.
std::vector<std::pair<std::string, double>> SampleValues(const std::string& exposition,
                                                         const std::string& name);
