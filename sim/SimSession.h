#pragma once
// One FTP session of the simulated modem: the server side of what the client speaks, plus
// what curl sends (PWD, CWD, SIZE, EPRT for IPv4), and the fault switches of the options.
//
// SIZE gives the length of what the next read of a name would give, so that clients that ask
// first (curl, Python's ftplib) read "status:" as they read "savro:".
//
//   < 220 Savro modem ready
//   > USER rdx7310              < 331 Password required
//   > PASS                      < 230 Logged in
//   > TYPE I                    < 200 Type set to I
//   > PORT 127,0,0,1,200,10     < 200 PORT command successful
//   > RETR savro:               < 150 Opening BINARY data connection (2050 bytes)
//                                 (the modem connects and sends the frame)
//                               < 226 Transfer complete
#include <memory>
#include <string>

#include "platform/ftp/LineChannel.h"
#include "platform/ftp/NetSocket.h"
#include "sim/DelayLine.h"
#include "sim/SimModem.h"

class SimSession {
 public:
  SimSession(SimModem& modem, int number, plat::NetSocket& control);
  SimSession(const SimSession&) = delete;
  SimSession& operator=(const SimSession&) = delete;

  // Serves the connection until the client leaves, a fault ends it, or the modem stops.
  void Run();

 private:
  enum Next { kGoOn, kEnd };

  Next Handle(const std::string& verb, const std::string& argument);
  Next HandleLogin(const std::string& verb, const std::string& argument);
  Next Retrieve(const std::string& name);
  Next RetrieveFrame();
  Next Store(const std::string& name);
  Next FinishUpload(long long bytes);
  Next SendFile(const std::string& name, const std::string& content);
  bool Trickle(plat::NetSocket& data, const std::string& content, std::size_t* sent);
  Next BadReply();
  Next DropMidFrame();
  Next SetPort(const std::string& argument, bool extended);
  Next Size(const std::string& name);
  Next Stall();
  bool OpenData(plat::NetSocket* data);
  bool Reply(const std::string& text);
  bool SendRaw(std::string raw);
  void Log(const std::string& text);

  SimModem& modem;
  const int number;
  plat::NetSocket& control;
  plat::LineChannel channel;
  plat::NetAddress peer;
  plat::NetAddress local;
  plat::NetAddress dataPort;
  bool havePort = false;
  std::string user;
  bool loggedIn = false;
  int frames = 0;
  // With --latency-ms, what goes back to the client; ends (delivering) before the session.
  std::unique_ptr<DelayLine> delay;
};
