#pragma once
// The FTP client of the layer, shaped like the internet calls the system makes. It speaks
// RFC 959 over POSIX sockets in active mode, as the modem expects:
//
//   < 220 ready                       (greeting)
//   > USER rdx7310
//   < 331 password please             (or 230 at once)
//   > PASS
//   < 230 logged in
//   > TYPE I
//   < 200 binary
//   > PORT 127,0,0,1,195,80           (EPRT |2|::1|50000| for IPv6)
//   < 200 ok
//   > RETR savro:
//   < 150 opening                     then the data connection carries the file
//   < 226 done
//
//   > (the file handle is closed before the end: the data connection is closed)
//   < 426 aborted                     (or 451, or 226 when the server had sent it all)
//
// A handle that is not open is kNoHandle (-1). Failures set the last-error value; after a
// failed FtpOpenFileA it is ERROR_INTERNET_EXTENDED_ERROR when the server answered the
// request with an error reply, and another code for every other failure.
//
// Every wait and every whole operation is bounded (FtpTimeouts below). A connection is broken for good, and every
// later call on it fails at once with ERROR_FTP_DROPPED, when the server does not answer in
// time, closes the control connection, sends a reply that is malformed or larger than a
// reply may be (1000 lines or 64 KiB; a long line is read past, its text kept to 512
// bytes), sends a reply out of place, or says 421. The last-error value names the reason
// (platform/LastError.h); the server's reply, where one came, is kept for
// InternetGetLastResponseInfoA.
// The data connection is taken only from the control connection's peer address; a
// connection from anywhere else is closed unread.
#include <cstdint>

#include "platform/WinTypes.h"

namespace plat {

using HINTERNET = std::intptr_t;
inline constexpr HINTERNET kNoHandle = -1;

inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_SERVICE_FTP = 1;
inline constexpr WORD INTERNET_DEFAULT_FTP_PORT = 21;
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000u;
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000u;
inline constexpr DWORD FTP_TRANSFER_TYPE_BINARY = 0x00000002u;
inline constexpr DWORD INTERNET_FLAG_PASSIVE = 0x08000000u;

// A session; kNoHandle on failure.
HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char* proxy,
                        const char* proxyBypass, DWORD flags);
// Connects to server ("host", "host:port", "[v6]:port"; port is the default when the text
// names none) and logs in. kNoHandle when it cannot be reached or refuses the login. The
// built-in login (user null or "rdx7310", password null: the empty one) is replaced by the
// settings store's "FtpUser" and "FtpPassword" where they are set (platform/ftp/FtpLogin.h).
// Only INTERNET_SERVICE_FTP without INTERNET_FLAG_PASSIVE is served.
HINTERNET InternetConnectA(HINTERNET session, const char* server, WORD port, const char* user,
                           const char* password, DWORD service, DWORD flags,
                           std::uintptr_t context);
// Opens a file for reading (GENERIC_READ) or writing (GENERIC_WRITE); kNoHandle when the
// transfer could not begin.
HINTERNET FtpOpenFileA(HINTERNET connection, const char* fileName, DWORD access, DWORD flags,
                       std::uintptr_t context);
// Returns once `wanted` bytes have arrived or the file has ended.
BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD wanted, DWORD* delivered);
BOOL InternetWriteFile(HINTERNET file, const void* data, DWORD length, DWORD* taken);
// Closes any handle; an unfinished transfer is abandoned. Closing a connection closes its
// file; closing a session closes its connections. Closing a file opened for writing reads
// the server's final reply: FALSE, with the last-error value set, unless that reply says the
// file was taken whole (2xx): ERROR_INTERNET_EXTENDED_ERROR for an error reply (552, 451,
// 426), the wait's own code when none came. A caller that does not look loses nothing.
BOOL InternetCloseHandle(HINTERNET handle);

// The client's time-outs in milliseconds. The first four each bound one wait: making the
// control connection; one whole reply; the server's data connection after the transfer
// command; and each wait for bytes on the data connection. The defaults are five seconds
// each: the modem sits on the technician's network, or behind a satellite hop of well under
// a second a round trip, so five seconds means it is gone, while the window, which waits on
// the one thread, freezes for seconds and not minutes. Five seconds also lets TCP resend a
// lost connection request twice (after one and three seconds).
//
// Whole operations have deadlines too, so that a server that answers every wait just in
// time (one byte every four seconds) cannot hold a call longer: connecting with the login
// (a name look-up, the connection, the greeting, USER, PASS and TYPE I: some six round
// trips), and each read of a file from its transfer command to its final reply (PORT, RETR,
// the data connection, the data and 226: three or four round trips). An upload has no
// deadline of its size: it fails when less than uploadStallBytes go out in uploadStallMs,
// and when the final reply has not come finalReplyMs after the last byte (the modem may be
// storing the image meanwhile).
struct FtpTimeouts {
  int connectMs = 5000;
  int replyMs = 5000;
  int acceptMs = 5000;
  int dataMs = 5000;
  int loginMs = 10000;
  int fetchMs = 5000;
  int uploadStallMs = 10000;
  unsigned uploadStallBytes = 64 * 1024;
  int finalReplyMs = 30000;
};
FtpTimeouts GetFtpTimeouts();
// For tests and tools; applies to the connections made afterwards.
void SetFtpTimeouts(const FtpTimeouts& timeouts);

// Options of a session, for the connections made on it afterwards (a DWORD each, in
// milliseconds; 0 keeps the process's value): the deadline of connecting with the login, and
// that of each read of a file.
inline constexpr DWORD INTERNET_OPTION_LOGIN_DEADLINE_MS = 0x5301;
inline constexpr DWORD INTERNET_OPTION_FETCH_DEADLINE_MS = 0x5302;
BOOL InternetSetOptionA(HINTERNET session, DWORD option, const void* buffer, DWORD length);
// The deadline in force: on a session, for the connections made on it from now on; on a
// connection, its own. *length is the buffer's size on entry (a DWORD's) and what was
// written on return.
BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD* length);

// The server's last reply to this thread's calls (its last line, as sent), copied into
// buffer with its length; the text is empty when the call that failed got none. *error is 0.
// FALSE with ERROR_INSUFFICIENT_BUFFER and the length needed when it does not fit.
BOOL InternetGetLastResponseInfoA(DWORD* error, char* buffer, DWORD* length);

}  // namespace plat
