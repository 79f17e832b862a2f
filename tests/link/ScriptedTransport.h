#pragma once
// An FTP peer in memory, on a clock of its own: the client's transport and clock for tests
// of timing that must not wait in real time. The server's bytes are scripted at moments of
// that clock (milliseconds from the start); a wait of the client moves the clock on to the
// moment something arrives, or to its deadline when nothing does before. The client's
// commands are recorded as it sends them.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/ftp/FtpTransport.h"

class ScriptedTransport : public plat::FtpTransport {
 public:
  explicit ScriptedTransport(plat::ScriptedClock& clock) : clock(clock) {}

  // A reply line ("\r\n" is added) at a moment.
  void Say(std::int64_t atMs, const std::string& text) { Add(control, atMs, text + "\r\n"); }
  // The server connects back for the data at a moment, sends bytes on it, closes it.
  void ConnectBack(std::int64_t atMs) { connectBackMs = atMs; }
  void Data(std::int64_t atMs, const std::string& bytes) { Add(data, atMs, bytes); }
  void EndData(std::int64_t atMs) { data.push_back({atMs, "", true}); }
  // The server's data connection takes an upload at this many bytes a second (0: at once).
  void TakeUploadAt(long long bytesPerSecond) { uploadRate = bytesPerSecond; }

  std::vector<std::string> heard;
  long long uploaded = 0;

  bool ConnectControl(const char* host, int port, int attemptMs, std::int64_t deadlineMs) override;
  const plat::NetAddress& LocalAddress() const override { return address; }
  const plat::NetAddress& PeerAddress() const override { return address; }
  bool ListenForData(plat::NetAddress* at) override;
  bool AcceptData(std::int64_t deadlineMs, bool controlPending, bool* controlSpoke) override;
  long Receive(Stream stream, void* buffer, std::size_t size, std::int64_t deadlineMs) override;
  bool Send(Stream stream, const void* bytes, std::size_t length, std::int64_t deadlineMs,
            std::size_t* sent) override;
  void Close(Stream stream) override;
  void CloseAll() override;
  bool IsOpen(Stream stream) const override;

 private:
  struct Chunk {
    std::int64_t atMs;
    std::string bytes;
    bool end;
  };
  static void Add(std::deque<Chunk>& queue, std::int64_t atMs, const std::string& bytes) {
    queue.push_back({atMs, bytes, false});
  }
  // Waits on the clock until `when` or the deadline, whichever is first; false at the latter.
  bool WaitFor(std::int64_t when, std::int64_t deadlineMs);

  plat::ScriptedClock& clock;
  plat::NetAddress address;
  std::deque<Chunk> control;
  std::deque<Chunk> data;
  std::int64_t connectBackMs = -1;
  long long uploadRate = 0;
  bool controlOpen = false;
  bool listening = false;
  bool dataOpen = false;
  std::string line;
};
