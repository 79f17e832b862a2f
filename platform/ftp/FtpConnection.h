#pragma once
// The command sequences of the FTP client: one control connection and at most one transfer,
// in active mode. Each step checks the class of its reply; the connection object holds every
// buffer it needs, so that a transfer after the login allocates nothing.
//
//   Open:          < 220  > USER u  < 331  > PASS p  < 230  > TYPE I  < 200
//                  (a 230 straight after USER needs no PASS)
//   BeginTransfer: > PORT h1,h2,h3,h4,p1,p2 (EPRT |2|addr|port| on IPv6)  < 200
//                  > RETR name (or STOR)  < 150  the server connects to our port
//   EndTransfer:   the data connection is closed (at its end, or early)  < 226 / 426 / 451
//   Quit:          > QUIT  < 221
//
// Time is bounded twice: each wait by its own time-out, and each whole operation by a
// deadline (FtpTimeouts): Open with its login, and a read from the transfer command to the
// final reply. An upload has no deadline of its size; it fails when too little goes out in a
// while, or when its final reply does not come in time. All I/O goes through the transport
// and all time through the clock the connection is given.
#include <cstddef>
#include <cstdint>

#include "platform/Internet.h"
#include "platform/ftp/FtpReply.h"
#include "platform/ftp/FtpTransport.h"
#include "platform/ftp/LineChannel.h"

namespace plat {

class FtpConnection {
 public:
  // Over the network, on the system's clock.
  explicit FtpConnection(const FtpTimeouts& timeouts = GetFtpTimeouts());
  // Over a transport and a clock of the caller's, which outlive the connection.
  FtpConnection(const FtpTimeouts& timeouts, FtpTransport& transport, const FtpClock& clock);
  FtpConnection(const FtpConnection&) = delete;
  FtpConnection& operator=(const FtpConnection&) = delete;

  // Connects to `server` ("host[:port]", "[v6][:port]") and logs in.
  bool Open(const char* server, int defaultPort, const char* user, const char* password);
  // Sends the data port and RETR (reading) or STOR, and takes the server's data connection.
  // A 4xx or 5xx answer fails with ERROR_INTERNET_EXTENDED_ERROR and leaves the connection
  // usable.
  bool BeginTransfer(const char* name, bool reading);
  // Reads until `wanted` bytes have arrived or the file has ended.
  bool Read(void* buffer, std::size_t wanted, std::size_t* delivered);
  bool Write(const void* data, std::size_t length, std::size_t* taken);
  // Closes the data connection (abandoning what is unread) and reads the final reply. True
  // when the server reported the transfer complete; ERROR_INTERNET_EXTENDED_ERROR for an
  // error reply. After a read that ran out of time the reply is not waited for: the
  // connection is given up instead.
  bool EndTransfer();
  // Ends a transfer still open, says QUIT when the connection is still in step, and closes.
  void Quit();

  bool HasTransfer() const { return transferOpen; }
  bool IsReading() const { return reading; }
  bool IsBroken() const { return broken; }
  // The last reply's code and the text of its last line.
  int ReplyCode() const { return reply.Code(); }
  const char* ReplyText() const { return reply.Text(); }

 private:
  // The control stream of the transport as the line channel reads it.
  class ControlStream : public ByteStream {
   public:
    ControlStream(FtpTransport& transport, const FtpClock& clock)
        : transport(transport), clock(clock) {}
    long ReceiveUntil(void* buffer, std::size_t size, std::int64_t deadlineMs) override;
    bool SendUntil(const void* data, std::size_t length, std::int64_t deadlineMs) override;
    std::int64_t NowMs() const override { return clock.NowMs(); }

   private:
    FtpTransport& transport;
    const FtpClock& clock;
  };

  bool ConnectControl(const char* server, int defaultPort);
  bool Greet();
  bool Login(const char* user, const char* password);
  bool SendDataPort();
  bool AcceptData();
  // Sends a command and reads its reply: the reply's code, or 0 once broken.
  int Exchange(const char* command);
  int ReadReply(int timeoutMs);
  // The end of a wait of waitMs: sooner when the operation's deadline comes first.
  std::int64_t WaitEnd(int waitMs) const;
  // A failure that the server answered with a 4xx or 5xx reply.
  bool Refused();
  // Gives the connection up for good.
  int Break(DWORD code);
  // A command with an argument, when it fits into a line.
  bool Format(const char* verb, const char* argument);

  static constexpr std::int64_t kNoDeadline = INT64_MAX;

  const FtpTimeouts timeouts;
  SocketTransport ownTransport;
  FtpTransport& transport;
  const FtpClock& clock;
  ControlStream controlStream{transport, clock};
  LineChannel channel{controlStream};
  FtpReply reply;
  std::int64_t deadline = kNoDeadline;  // of the operation under way
  bool broken = false;
  bool transferOpen = false;
  bool reading = false;
  bool ended = false;
  bool readTimedOut = false;
  char command[kMaxReplyLineBytes + 1] = {};
};

// The last reply a server gave this thread's FTP calls (its last line, as received), for
// InternetGetLastResponseInfoA; empty when the call that failed had none.
void ClearLastResponse();
const char* LastResponse();

}  // namespace plat
