/*
 * Plays a list of steps as the server's end of one FTP conversation, on a thread the constructor
 * starts once the listener is up. Serve accepts the single client and hands its socket to Play,
 * which walks the steps and leaves early when a reply cannot be sent or an awaited command does
 * not come. A data step dials the port that the last PORT or EPRT put into dataPort, so a hear
 * step must come before it. The thread fills heard without a lock, which is why Commands joins
 * before it reads.
 */
#include "ScriptedFtpServer.h"

#include <utility>

#include "platform/ftp/DataPort.h"
#include "platform/ftp/LineChannel.h"

using plat::LineChannel;
using plat::MonotonicMs;
using plat::NetAddress;
using plat::NetSocket;

namespace {

// Bounds on the server's own waits, so that a test whose client misbehaves still ends.
constexpr int kWaitMs = 10000;

bool SayRaw(NetSocket& control, const std::string& text) {
  const std::string raw = text + "\r\n";
  return control.SendAll(raw.data(), raw.size(), kWaitMs, nullptr);
}

}  // namespace

std::vector<ScriptedFtpServer::Step> ScriptedFtpServer::Login() {
  return {Say("220 ready"),     Hear(), Say("331 password please"), Hear(),
          Say("230 logged in"), Hear(), Say("200 binary")};
}

ScriptedFtpServer::ScriptedFtpServer(std::vector<Step> steps, const char* host)
    : script(std::move(steps)) {
  NetAddress at;
  // Port 0 leaves the choice of port to the system, and LocalAddress reads back the one it gave.
  // On a failure here the thread is not started and listening stays false, which a test can ask
  // for before it runs a client.
  if (!at.Parse(host, 0) || !listener.Listen(at, 4) || !listener.LocalAddress(&at)) return;
  char text[64];
  at.HostText(text, sizeof text);
  address = (at.IsV6() ? "[" + std::string(text) + "]" : std::string(text)) + ":" +
            std::to_string(at.Port());
  listening = true;
  thread = std::thread([this] { Serve(); });
}

ScriptedFtpServer::~ScriptedFtpServer() {
  if (thread.joinable()) thread.join();
}

std::vector<std::string> ScriptedFtpServer::Commands() {
  if (thread.joinable()) thread.join();
  return heard;
}

void ScriptedFtpServer::Serve() {
  NetSocket control;
  if (!listener.Accept(&control, nullptr, MonotonicMs() + kWaitMs)) return;
  listener.Close();
  Play(control);
}

void ScriptedFtpServer::Play(NetSocket& control) {
  LineChannel channel(control);
  const char* line = nullptr;
  std::size_t length = 0;
  auto hear = [&]() {
    if (channel.ReadLine(&line, &length, MonotonicMs() + kWaitMs) != LineChannel::kLine) {
      return false;
    }
    const std::string command(line, length);
    heard.push_back(command);
    if (command.rfind("PORT ", 0) == 0 || command.rfind("EPRT ", 0) == 0) {
      // Both command names take five characters with their space, so + 5 reaches the argument; the
      // first letter tells the EPRT form from the PORT form.
      plat::ParseDataPort(command.c_str() + 5, command[0] == 'E', &dataPort);
    }
    return true;
  };
  for (const Step& step : script) {
    if (step.kind == Step::kSay && !SayRaw(control, step.text)) return;
    if (step.kind == Step::kHear && !hear()) return;
    if (step.kind == Step::kSendData) SendData(step, control);
    if (step.kind == Step::kTakeData) TakeData(control);
    if (step.kind == Step::kClose) return;
    if (step.kind == Step::kHold) {
      while (hear()) {
      }
      return;
    }
  }
  while (hear()) {
    const bool quit = heard.back() == "QUIT";
    SayRaw(control, quit ? "221 bye" : "502 not in the script");
    if (quit) return;
  }
}

void ScriptedFtpServer::SendData(const Step& step, NetSocket& control) {
  NetAddress source;
  control.LocalAddress(&source);
  if (!step.from.empty()) source.Parse(step.from.c_str(), 0);
  NetSocket data;
  if (!data.Connect(dataPort, kWaitMs, &source)) return;
  data.SendAll(step.text.data(), step.text.size(), kWaitMs, nullptr);
}

void ScriptedFtpServer::TakeData(NetSocket& control) {
  NetAddress source;
  control.LocalAddress(&source);
  NetSocket data;
  if (!data.Connect(dataPort, kWaitMs, &source)) return;
  char sink[4096];
  while (data.Receive(sink, sizeof sink, kWaitMs) > 0) {
  }
}
