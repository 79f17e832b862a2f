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
//                  (a read's 226 may come before its data connection; it ends the read then)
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
  // Where an operation under way stands.
  enum Progress { kPending, kDone, kFailed };
  // The step of the conversation the connection is at.
  enum class State {
    kClosed,
    kConnecting,
    kGreeting,
    kUser,
    kPass,
    kType,
    kIdle,
    kPort,
    kTransferCommand,
    kPortAndTransferCommand,
    kAccept,
    kAcceptReply,
    kTransfer,
    kReading,
    kWriting,
    kFinalReply,
    kBroken
  };
  // A descriptor an operation under way waits on, and for what.
  struct WaitFd {
    int fd;
    bool readable;
    bool writable;
  };

  // Over the network, on the system's clock or on one of the caller's that outlives it.
  explicit FtpConnection(const FtpTimeouts& timeouts = GetFtpTimeouts(),
                         const Clock& clock = SystemClock());
  // Over a transport and a clock of the caller's, which outlive the connection.
  FtpConnection(const FtpTimeouts& timeouts, FtpTransport& transport, const Clock& clock);
  FtpConnection(const FtpConnection&) = delete;
  const FtpTimeouts& Timeouts() const { return timeouts; }
  FtpConnection& operator=(const FtpConnection&) = delete;

  // The blocking calls: each starts its operation and advances it until it is over.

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

  // The same operations for a driver of many connections: Start... begins one (the
  // arguments are copied, except the buffers of a read or write, which must stay until it
  // is over), Advance moves it on without waiting past waitUntilMs, and Waiting says what
  // to wait on before the next Advance. The operation's own deadlines hold whatever
  // waitUntilMs is; with kNoDeadline, Advance is the blocking call.
  void StartOpen(const char* server, int defaultPort, const char* user, const char* password);
  // pipelined: PORT and the transfer command go out together, without waiting for the 200
  // in between, which saves a round trip where the server takes it; their replies are taken
  // in either order (some servers answer the transfer command's 150 first).
  void StartTransfer(const char* name, bool reading, bool pipelined = false);
  void StartRead(void* buffer, std::size_t wanted);
  void StartWrite(const void* data, std::size_t length);
  void StartEnd();
  // kPending until the operation is over; kFailed sets the last-error value each time.
  Progress Advance(std::int64_t waitUntilMs);
  // The descriptors (at most two) to wait on, and the instant by which Advance must be
  // called again whatever they do (kNoDeadline when nothing is under way).
  int Waiting(WaitFd out[2], std::int64_t* untilMs) const;
  // The bytes the last read delivered or the last write took.
  std::size_t Transferred() const { return transferred; }
  State CurrentState() const { return state; }

  bool HasTransfer() const { return transferOpen; }
  bool IsReading() const { return reading; }
  bool IsBroken() const { return broken; }
  // The last reply's code and the text of its last line.
  int ReplyCode() const { return reply.Code(); }
  const char* ReplyText() const { return reply.Text(); }

  static constexpr std::int64_t kNoDeadline = INT64_MAX;

 private:
  // The control stream of the transport as the line channel reads it.
  class ControlStream : public ByteStream {
   public:
    ControlStream(FtpTransport& transport, const Clock& clock)
        : transport(transport), clock(clock) {}
    long ReceiveUntil(void* buffer, std::size_t size, std::int64_t deadlineMs) override;
    bool SendUntil(const void* data, std::size_t length, std::int64_t deadlineMs) override;
    std::int64_t NowMs() const override { return clock.NowMs(); }

   private:
    FtpTransport& transport;
    const Clock& clock;
  };
  // What a step of the machine came to: wait, or go on at once with the step it moved to.
  enum Step { kWait, kMoved, kOver };
  enum class Operation { kNone, kOpen, kTransfer, kRead, kWrite, kEnd };

  Progress Run();
  Step StepOnce(std::int64_t waitUntil);
  Step Connecting(std::int64_t waitUntil);
  Step Greeting(std::int64_t waitUntil);
  Step UserAnswered(std::int64_t waitUntil);
  Step PassAnswered(std::int64_t waitUntil);
  Step TypeAnswered(std::int64_t waitUntil);
  Step PortAnswered(std::int64_t waitUntil);
  Step TransferAnswered(std::int64_t waitUntil);
  Step BothAnswered(std::int64_t waitUntil);
  Step AwaitAccept();
  Step Accepting(std::int64_t waitUntil);
  Step AcceptAnswered(std::int64_t waitUntil);
  Step Reading(std::int64_t waitUntil);
  Step Writing(std::int64_t waitUntil);
  Step FinalAnswered(std::int64_t waitUntil);

  // Ends the operation under way (its clean-up on failure keeps the last-error value).
  Step Finish(bool ok);
  // An operation refused before anything happened: nothing to clean up.
  void Refuse(bool setError, DWORD code);
  // True when a wait that ended at waitUntil leaves time before stageEnd: not over yet.
  bool StillPending(std::int64_t stageEnd, std::int64_t waitUntil) const;
  std::int64_t Until(std::int64_t stageEnd, std::int64_t waitUntil) const {
    return waitUntil < stageEnd ? waitUntil : stageEnd;
  }
  // Starts the login once the greeting has come.
  Step SendUser();
  Step SendType();

  // Sends a command and expects its reply: false, with *code 0, when it could not be sent.
  bool SendCommand(const char* text, int* code);
  // Starts waiting for a reply of timeoutMs; AwaitReply takes it as it comes: kWait, or
  // kOver with its code in *code (0 once broken).
  void ExpectReply(int timeoutMs);
  Step AwaitReply(std::int64_t waitUntil, int* code);
  // Reads a reply, run to completion: its code, or 0.
  int ReadReply(int timeoutMs);
  // The end of a wait of waitMs: sooner when the operation's deadline comes first.
  std::int64_t WaitEnd(int waitMs) const;
  // A failure that the server answered with a 4xx or 5xx reply.
  bool Refused();
  // Gives the connection up for good.
  int Break(DWORD code);
  // A command with an argument, when it fits into a line.
  bool Format(const char* verb, const char* argument);
  bool FormatInto(char* out, const char* verb, const char* argument);
  void ForgetLogin();

  static constexpr std::size_t kHostBytes = 256;
  static constexpr std::size_t kLoginBytes = 2 * kMaxReplyLineBytes;

  const FtpTimeouts timeouts;
  SocketTransport ownTransport;
  FtpTransport& transport;
  const Clock& clock;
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

  // The operation under way and what it has come to.
  Operation operation = Operation::kNone;
  State state = State::kClosed;
  Progress outcome = kDone;
  DWORD outcomeError = 0;
  std::int64_t stageEnd = kNoDeadline;  // of the wait under way
  bool connectBegun = false;
  int greetings = 0;
  int portCode = 0;  // of a pipelined transfer's replies, as they come
  int transferCode = 0;
  std::int64_t acceptEnd = kNoDeadline;  // of the wait for the data connection
  bool finalReplyEarly = false;          // a read's 2xx came before its data connection
  bool forReading = false;
  char host[kHostBytes] = {};
  int port = 0;
  char user[kLoginBytes] = {};
  char password[kLoginBytes] = {};
  char transferCommand[kMaxReplyLineBytes + 1] = {};
  unsigned char* readInto = nullptr;
  const unsigned char* writeFrom = nullptr;
  std::size_t wanted = 0;
  std::size_t transferred = 0;
  bool waitSet = false;       // the read's or the write piece's wait has begun
  std::size_t pieceLeft = 0;  // of the write piece under way
};

// The last reply a server gave this thread's FTP calls (its last line, as received), for
// InternetGetLastResponseInfoA; empty when the call that failed had none.
void ClearLastResponse();
const char* LastResponse();

}  // namespace plat
