/*
 * Serves one FTP control connection from greeting to close. Run reads lines and passes them to
 * Handle, whose answer tells whether the session goes on; a reply that can't be sent ends it. A
 * transfer needs a login, then PORT or EPRT, then RETR or STOR, and opening the data connection
 * uses up the stored port. Frames, progress and targets come from the SimModem, which other
 * sessions share, while the login, the data port and the frame count belong to this session. The
 * fault switches step in at the greeting, the reads and the uploads.
 */
#include "sim/SimSession.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/LastError.h"
#include "platform/ftp/DataPort.h"

using plat::LineChannel;
using plat::MonotonicMs;
using plat::NetAddress;
using plat::NetSocket;

namespace {

// How long the modem waits for a client's data port to answer, and for bytes to move.
constexpr int kDataTimeoutMs = 5000;
// Waits are cut into slices so that a stop is seen quickly.
constexpr int kSliceMs = 50;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string HostPortText(const NetAddress& address) {
  char host[64] = "?";
  address.HostText(host, sizeof host);
  return (address.IsV6() ? "[" + std::string(host) + "]" : std::string(host)) + ":" +
         std::to_string(address.Port());
}

// An EPRT argument of the right form, |proto|address|port| with any delimiter, whose network
// protocol is neither 1 (IPv4) nor 2 (IPv6): RFC 2428's 522, where a wrong form is a 501.
bool OtherNetworkProtocol(const std::string& argument) {
  if (argument.size() < 4 || argument.back() != argument[0]) return false;
  const char delimiter = argument[0];
  const std::size_t afterProto = argument.find(delimiter, 1);
  // "|3|::1|2121|" passes with protocol 3. "||::1|2121|" has an empty protocol, so it is left to
  // ParseDataPort to judge.
  if (std::count(argument.begin(), argument.end(), delimiter) != 4 || afterProto == 1) {
    return false;
  }
  const std::string proto = argument.substr(1, afterProto - 1);
  const bool digits = std::all_of(proto.begin(), proto.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
  return digits && proto != "1" && proto != "2";
}

}  // namespace

SimSession::SimSession(SimModem& modem, int number, NetSocket& control)
    : modem(modem), number(number), control(control), channel(control) {
  if (modem.Options().latencyMs > 0) {
    delay = std::make_unique<DelayLine>(control, modem.Options().latencyMs, modem.stopping);
  }
}

void SimSession::Run() {
  // SetPort compares data addresses with the peer, and OpenData connects from the local address,
  // so both are read before the first command.
  control.PeerAddress(&peer);
  control.LocalAddress(&local);
  Log("from " + HostPortText(peer));
  if (modem.Options().stallGreeting) Stall();
  // Stall returns when the client has gone or the modem stops, so the switch is tested again to
  // end without a greeting.
  if (modem.Options().stallGreeting || !Reply("220 Savro modem ready")) {
    Log("closed");
    return;
  }
  while (!modem.stopping) {
    const char* line = nullptr;
    std::size_t length = 0;
    // The deadline is one slice away. A timeout goes round the loop and looks at stopping again,
    // so the slice bounds how long an idle session takes to notice a stop.
    const LineChannel::Result got =
        channel.ReadLine(&line, &length, MonotonicMs() + modem.Options().waitSliceMs);
    if (got == LineChannel::kTimeout) continue;
    // An over-long line gets its 500 and then ends the session by the test below, as do the other
    // results that aren't a line.
    if (got == LineChannel::kTooLong) Reply("500 Line too long");
    if (got != LineChannel::kLine) break;
    const std::string text(line, length);
    // "retr savro:" gives the verb "RETR" and the argument "savro:", whose case is kept. Without a
    // space, find gives npos and the whole line is the verb.
    const std::size_t space = text.find(' ');
    const std::string verb = Upper(text.substr(0, space));
    const std::string argument = space == std::string::npos ? "" : text.substr(space + 1);
    if (Handle(verb, argument) == kEnd) break;
  }
  Log("closed");
}

// The order matters: what stands above the login test is answered without a login, what stands
// below needs one. Returns kEnd after QUIT, after a reply that couldn't be sent and where a fault
// ends the session.
SimSession::Next SimSession::Handle(const std::string& verb, const std::string& argument) {
  if (verb == "USER" || verb == "PASS") return HandleLogin(verb, argument);
  if (verb == "QUIT") {
    Reply("221 Goodbye");
    return kEnd;
  }
  if (verb == "NOOP") return Reply("200 OK") ? kGoOn : kEnd;
  if (verb == "SYST") return Reply("215 UNIX Type: L8") ? kGoOn : kEnd;
  if (verb == "FEAT") return Reply("211-Features:\r\n EPRT\r\n SIZE\r\n211 End") ? kGoOn : kEnd;
  if (!loggedIn) return Reply("530 Please log in with USER and PASS") ? kGoOn : kEnd;
  if (verb == "TYPE") {
    const std::string type = Upper(argument);
    const bool known = type == "I" || type == "A" || type == "A N" || type == "L 8";
    return Reply(known ? "200 Type set to " + type : "504 Type not supported") ? kGoOn : kEnd;
  }
  // The one transfer mode and file structure there are; RFC 959 asks every server for them.
  if (verb == "MODE") {
    const bool stream = Upper(argument) == "S";
    return Reply(stream ? "200 Mode set to S" : "504 Mode not supported") ? kGoOn : kEnd;
  }
  if (verb == "STRU") {
    const bool file = Upper(argument) == "F";
    return Reply(file ? "200 Structure set to F" : "504 Structure not supported") ? kGoOn : kEnd;
  }
  if (verb == "PORT" || verb == "EPRT") return SetPort(argument, verb == "EPRT");
  if (verb == "RETR") return Retrieve(argument);
  if (verb == "STOR") return Store(argument);
  if (verb == "PWD") return Reply("257 \"/\" is the current directory") ? kGoOn : kEnd;
  if (verb == "CWD") {
    return Reply(argument == "/" ? "250 Directory changed" : "550 No such directory") ? kGoOn
                                                                                      : kEnd;
  }
  if (verb == "SIZE") return Size(argument);
  if (verb == "MDTM") return Reply("550 Not available") ? kGoOn : kEnd;
  if (verb == "PASV" || verb == "EPSV") return Reply("502 Active mode only") ? kGoOn : kEnd;
  return Reply("502 Command not implemented") ? kGoOn : kEnd;
}

SimSession::Next SimSession::HandleLogin(const std::string& verb, const std::string& argument) {
  if (verb == "USER") {
    // A new USER drops an earlier login, so PASS is checked against the latest name.
    user = argument;
    loggedIn = false;
    if (modem.Options().loginAtUser && user == modem.Options().user) {
      loggedIn = true;
      return Reply("230 Logged in") ? kGoOn : kEnd;
    }
    return Reply("331 Password required") ? kGoOn : kEnd;
  }
  // Only the modem's user with its password (by default none) logs in.
  loggedIn = user == modem.Options().user && argument == modem.Options().password;
  Log(loggedIn ? "logged in as " + user : "login refused for " + user);
  return Reply(loggedIn ? "230 Logged in" : "530 Login incorrect") ? kGoOn : kEnd;
}

SimSession::Next SimSession::SetPort(const std::string& argument, bool extended) {
  NetAddress port;
  // Asked before the parse, so that a well-formed argument with another protocol gets 522 and not
  // the 501 of a bad form.
  if (extended && OtherNetworkProtocol(argument)) {
    return Reply("522 Network protocol not supported, use (1,2)") ? kGoOn : kEnd;
  }
  if (!plat::ParseDataPort(argument.c_str(), extended, &port)) {
    return Reply(extended ? "501 Bad EPRT argument" : "501 Bad PORT argument") ? kGoOn : kEnd;
  }
  // Data goes only to the client that asked for it.
  if (!port.SameHost(peer)) return Reply("504 Foreign data address refused") ? kGoOn : kEnd;
  // Stored after the last check, so a refused PORT leaves an earlier accepted one in force.
  dataPort = port;
  havePort = true;
  return Reply("200 PORT command successful") ? kGoOn : kEnd;
}

// The frame's length, or that of the progress text the next "status:" reading will show
// (without taking that reading or a refusal). A refused reading is answered at RETR, so a
// client that asks SIZE first still meets the refusal and can try again.
SimSession::Next SimSession::Size(const std::string& name) {
  if (name == "savro:") {
    return Reply("213 " + std::to_string(modem.Options().frameBytes)) ? kGoOn : kEnd;
  }
  if (name == "status:") {
    return Reply("213 " + std::to_string(modem.PeekStatus().size())) ? kGoOn : kEnd;
  }
  return Reply("502 No size for " + name) ? kGoOn : kEnd;
}

SimSession::Next SimSession::Retrieve(const std::string& name) {
  // Noted before the port check, so reads that are then refused show up too. Tell is used because
  // Log is silent under --quiet.
  if (name == "savro:" && modem.Options().arrivals) {
    modem.Tell("session " + std::to_string(number) + ": RETR savro: at " +
               std::to_string(MonotonicMs()));
  }
  if (!havePort) return Reply("425 Use PORT or EPRT first") ? kGoOn : kEnd;
  if (name == "savro:") return RetrieveFrame();
  if (name == "status:") {
    std::string text;
    // A refusal is used up here, after the port check, so a RETR without a port costs none.
    if (!modem.NextStatus(&text)) {
      Log("refused status:");
      return Reply("550 status: not ready") ? kGoOn : kEnd;
    }
    return SendFile(name, text);
  }
  return Reply("550 No such file") ? kGoOn : kEnd;
}

SimSession::Next SimSession::RetrieveFrame() {
  const SimOptions& o = modem.Options();
  // With --drop-after 2, frames is 0 and 1 for two good reads and the third is cut. If several
  // faults are due at once, the stall wins, then the bad reply, then the drop.
  if (o.stallAfter >= 0 && frames >= o.stallAfter) return Stall();
  // The :: is needed because in this class BadReply names the method, which hides the enum.
  if (o.badReply != ::BadReply::kNone && frames >= o.badReplyAfter) return BadReply();
  if (o.dropAfter >= 0 && frames >= o.dropAfter) return DropMidFrame();
  const std::vector<unsigned char> frame = modem.NextFrame();
  const Next next = SendFile("savro:", std::string(frame.begin(), frame.end()));
  // Counted even if the transfer failed, so the fault switches count attempts.
  ++frames;
  return next;
}

SimSession::Next SimSession::SendFile(const std::string& name, const std::string& content) {
  if (!Reply("150 Opening BINARY data connection for " + name + " (" +
             std::to_string(content.size()) + " bytes)")) {
    return kEnd;
  }
  NetSocket data;
  if (!OpenData(&data)) return Reply("425 Cannot open data connection") ? kGoOn : kEnd;
  std::size_t sent = 0;
  const bool ok = modem.Options().trickleMs > 0
                      ? Trickle(data, content, &sent)
                      : data.SendAll(content.data(), content.size(), kDataTimeoutMs, &sent);
  // The close marks the end of the data for the client, so it comes before the final reply.
  data.Close();
  Log("RETR " + name + " " + std::to_string(sent) + " bytes" +
      (name == "status:" ? " \"" + content + "\"" : ""));
  return Reply(ok ? "226 Transfer complete" : "426 Connection closed; transfer aborted") ? kGoOn
                                                                                         : kEnd;
}

// --trickle-ms: one byte at a time, each in time for a client's every single wait.
bool SimSession::Trickle(NetSocket& data, const std::string& content, std::size_t* sent) {
  Log("fault: trickles");
  *sent = 0;
  for (const char byte : content) {
    const std::int64_t next = MonotonicMs() + modem.Options().trickleMs;
    if (!data.SendAll(&byte, 1, kDataTimeoutMs, nullptr)) return false;
    ++*sent;
    while (MonotonicMs() < next) {
      // A gap of 120 ms is waited in slices of about 50, 50 and 20, with a look for a stop in
      // each. A result other than 0 from the wait ends the transfer too.
      const std::int64_t left = std::min<std::int64_t>(kSliceMs, next - MonotonicMs());
      if (modem.stopping || data.WaitReadable(static_cast<int>(left)) != 0) return false;
    }
  }
  return true;
}

SimSession::Next SimSession::Store(const std::string& name) {
  if (!havePort) return Reply("425 Use PORT or EPRT first") ? kGoOn : kEnd;
  if (!modem.IsTarget(name)) return Reply("553 Not a firmware target") ? kGoOn : kEnd;
  const std::string path = modem.UploadPath(name);
  // Opening truncates an image stored under this name before. It comes before the 150, so a file
  // that can't be opened gives 451 without a data connection.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return Reply("451 Cannot store the image") ? kGoOn : kEnd;
  NetSocket data;
  if (!Reply("150 Ready for " + name) || !OpenData(&data)) {
    (void)std::fclose(file);  // nothing written: the upload is refused anyway
    return Reply("425 Cannot open data connection") ? kGoOn : kEnd;
  }
  const long long limit = modem.Options().uploadLimit;
  bool written = true;  // fclose alone misses a write that failed unbuffered
  std::vector<char> buffer(1 << 16);
  long long total = 0;
  long n = limit == 0 ? -1 : 0;  // a limit of 0 takes nothing: the upload is cut at once
  while ((limit < 0 || total < limit) &&
         (n = data.Receive(buffer.data(), buffer.size(), kDataTimeoutMs)) > 0) {
    // With a limit of 100000 and full blocks of 65536, the second is cut to 34464. Reaching the
    // limit leaves n above 0, so the upload counts as incomplete below.
    const long long keep = limit < 0 ? n : std::min<long long>(n, limit - total);
    const auto size = static_cast<std::size_t>(keep);
    // fwrite stands first so that it runs after an earlier failure too; once false, written stays
    // false.
    written = std::fwrite(buffer.data(), 1, size, file) == size && written;
    total += keep;
  }
  data.Close();
  // fclose stands first so that it runs in every case; it also reports a failed flush of buffered
  // data. The test of n lets an upload pass just when the last receive gave 0, the end of the
  // client's data.
  const bool complete = std::fclose(file) == 0 && written && n == 0;
  Log("STOR " + name + " " + std::to_string(total) + " bytes to " + path);
  if (!complete) return Reply("451 Upload incomplete") ? kGoOn : kEnd;
  return FinishUpload(total);
}

// The final reply of --upload-reply: only a 2xx one means the modem took the image.
SimSession::Next SimSession::FinishUpload(long long bytes) {
  const int code = modem.Options().uploadReply;
  if (code == 0) {
    Log("fault: no final reply to the upload");
    return kGoOn;
  }
  // 226 / 100 is 2, 552 / 100 is 5. The progress starts before the reply goes out, so a client
  // that reads "status:" right after it meets the new image.
  if (code / 100 == 2) modem.Uploaded(bytes);
  const char* text = code == 226   ? "Transfer complete"
                     : code == 552 ? "Exceeded storage allocation"
                     : code == 451 ? "Upload incomplete"
                     : code == 426 ? "Connection closed; transfer aborted"
                                   : "Upload not taken";
  return Reply(std::to_string(code) + " " + text) ? kGoOn : kEnd;
}

SimSession::Next SimSession::BadReply() {
  Log("fault: bad reply");
  std::string raw;
  switch (modem.Options().badReply) {
    case ::BadReply::kLong:
      raw = "150 " + std::string(4000, 'x') + "\r\n";
      break;
    case ::BadReply::kClose421:
      raw = "421 Service not available, closing control connection\r\n";
      break;
    case ::BadReply::kMalformed:
      raw = "hello there\r\n";
      break;
    case ::BadReply::kEndless:
      // A reply opened with "150-" ends at a line that starts with "150 ", and none of the 200
      // lines does.
      raw = "150-Here it comes\r\n";
      for (int k = 0; k < 200; ++k) raw += " still more\r\n";
      break;
    case ::BadReply::kNone:
      break;
  }
  SendRaw(std::move(raw));
  return kEnd;
}

SimSession::Next SimSession::DropMidFrame() {
  Log("fault: session ends mid-frame");
  const std::vector<unsigned char> frame = modem.NextFrame();
  NetSocket data;
  if (Reply("150 Opening BINARY data connection for savro:") && OpenData(&data)) {
    data.SendAll(frame.data(), frame.size() / 2, kDataTimeoutMs, nullptr);
  }
  return kEnd;
}

SimSession::Next SimSession::Stall() {
  Log("fault: stalls");
  // Takes whatever comes and answers nothing, until the client goes or the modem stops.
  char sink[512];
  while (!modem.stopping) {
    const long n = control.Receive(sink, sizeof sink, kSliceMs);
    // 0 means the client closed. The error is read straight after Receive: a timeout just means
    // another round, while other errors end the stall.
    if (n == 0 || (n < 0 && plat::GetLastError() != plat::ERROR_INTERNET_TIMEOUT)) break;
  }
  return kEnd;
}

// Connects to the client's data port, from the control connection's own address (or the
// one --data-from names). The port is used once.
bool SimSession::OpenData(NetSocket* data) {
  // Cleared before anything can fail, so a failed attempt uses the port up as well.
  havePort = false;
  NetAddress source = local;
  const std::string& from = modem.Options().dataFrom;
  if (!from.empty() && !source.Parse(from.c_str(), 0)) return false;
  // Over a long link the connection reaches the client as late as the replies do.
  if (delay && !DelayLine::WaitUntil(delay->DueMs(), modem.stopping)) return false;
  return data->Connect(dataPort, kDataTimeoutMs, &source);
}

bool SimSession::Reply(const std::string& text) { return SendRaw(text + "\r\n"); }

// Replies and raw fault texts alike pass through here, so --latency-ms holds back both.
bool SimSession::SendRaw(std::string raw) {
  if (delay) return delay->Send(std::move(raw));
  return control.SendAll(raw.data(), raw.size(), kDataTimeoutMs, nullptr);
}

void SimSession::Log(const std::string& text) {
  modem.Log("session " + std::to_string(number) + ": " + text);
}
