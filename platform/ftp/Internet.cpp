// The handle calls of the layer's FTP client, over the handle table and FtpConnection. The
// objects behind a session and a connection are allocated when they are opened; a file is
// a slot pointing at its connection, so opening, reading and closing a file allocate nothing.
#include "platform/Internet.h"

#include <cstring>
#include <new>

#include "platform/LastError.h"
#include "platform/ftp/FtpConnection.h"
#include "platform/ftp/FtpLogin.h"
#include "platform/ftp/HandleTable.h"

namespace plat {

namespace {

struct FtpSessionObj {
  char agent[64];
  DWORD loginDeadlineMs = 0;  // 0: the process's own
  DWORD fetchDeadlineMs = 0;
};

// The process's time-outs with the session's own deadlines.
FtpTimeouts SessionTimeouts(const FtpSessionObj& session) {
  // Each deadline is replaced on its own: with a login deadline of 5000 and a fetch deadline of 0,
  // only loginMs changes. The casts keep the value because InternetSetOptionA refuses anything
  // above the largest int.
  FtpTimeouts timeouts = GetFtpTimeouts();
  if (session.loginDeadlineMs != 0) timeouts.loginMs = static_cast<int>(session.loginDeadlineMs);
  if (session.fetchDeadlineMs != 0) timeouts.fetchMs = static_cast<int>(session.fetchDeadlineMs);
  return timeouts;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

HINTERNET FailHandle(DWORD code) {
  SetLastError(code);
  return kNoHandle;
}

// The connection of an open file handle of the wanted direction, or null.
FtpConnection* FileConnection(HINTERNET file, bool reading) {
  auto* connection = static_cast<FtpConnection*>(FindHandle(file, HandleKind::kFile));
  if (connection == nullptr) {
    // A handle that is not open at all is told apart from an open session or connection handle
    // passed by mistake.
    SetLastError(KindOfHandle(file) == HandleKind::kFree ? ERROR_INVALID_HANDLE
                                                         : ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  // The direction is kept by the connection, not by the file's slot, so it has to be asked of the
  // object.
  if (connection->IsReading() != reading) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return connection;
}

// True unless an upload ended without the server's word that it took the file whole: a
// write handle's close is where its final reply arrives. A read handle may be closed before
// its end (the server then says 426), which is no failure of the close.
bool CloseFile(HINTERNET file) {
  auto* connection = static_cast<FtpConnection*>(FindHandle(file, HandleKind::kFile));
  // Only the slot goes here. The object belongs to the connection handle and stays alive for the
  // next file.
  RemoveHandle(file);
  if (connection == nullptr) return true;
  // Read before EndTransfer, so that the answer does not depend on the state the ended transfer
  // leaves behind.
  const bool writing = !connection->IsReading();
  const bool complete = connection->EndTransfer();
  if (!writing || complete) return true;
  // An upload that failed without leaving an error code gets one here, so that the caller does not
  // see FALSE together with ERROR_SUCCESS.
  if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INTERNET_EXTENDED_ERROR);
  return false;
}

void CloseConnection(HINTERNET handle) {
  // Room for the whole table, so no child is left out for lack of capacity.
  HINTERNET files[kMaxHandles];
  const int count = ChildHandles(handle, files, kMaxHandles);
  // Files go first because their slots point at this same connection, and their transfers must end
  // before Quit and the delete. The results are dropped, so a caller who needs to know whether an
  // upload arrived whole closes the file handle itself.
  for (int k = 0; k < count; ++k) CloseFile(files[k]);
  // The pointer is fetched before the slot is freed, since the handle finds nothing afterwards.
  auto* connection = static_cast<FtpConnection*>(FindHandle(handle, HandleKind::kConnection));
  RemoveHandle(handle);
  if (connection == nullptr) return;
  connection->Quit();
  delete connection;
}

void CloseSession(HINTERNET handle) {
  HINTERNET connections[kMaxHandles];
  const int count = ChildHandles(handle, connections, kMaxHandles);
  // Each connection closes its own files in turn, so the tree is taken down from the leaves and
  // the session object goes last.
  for (int k = 0; k < count; ++k) CloseConnection(connections[k]);
  delete static_cast<FtpSessionObj*>(FindHandle(handle, HandleKind::kSession));
  RemoveHandle(handle);
}

}  // namespace

HINTERNET InternetOpenA(const char* agent, DWORD accessType, const char*, const char*,
                        DWORD flags) {
  // Only direct, synchronous sessions exist here.
  if (accessType != INTERNET_OPEN_TYPE_DIRECT || flags != 0) {
    return FailHandle(ERROR_INVALID_DATA);
  }
  auto* session = new (std::nothrow) FtpSessionObj{};
  if (session == nullptr) return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
  // The object starts out zeroed and the last byte is never written, so a name of 63 characters or
  // more is cut and still terminated.
  std::strncpy(session->agent, agent != nullptr ? agent : "", sizeof session->agent - 1);
  const HINTERNET handle = AddHandle(HandleKind::kSession, session, kNoHandle);
  // With the table full no handle would ever lead to the object, so it is freed here. AddHandle
  // has already set the error.
  if (handle == kNoHandle) delete session;
  return handle;
}

HINTERNET InternetConnectA(HINTERNET session, const char* server, WORD port, const char* user,
                           const char* password, DWORD service, DWORD flags, std::uintptr_t) {
  // Cleared before any check, so that a call refused early does not leave an earlier call's server
  // text to be reported as its own.
  ClearLastResponse();
  const auto* sessionObj = static_cast<FtpSessionObj*>(FindHandle(session, HandleKind::kSession));
  if (sessionObj == nullptr) return FailHandle(ERROR_INVALID_HANDLE);
  // Data connections are active-mode only, as the modem expects.
  if (service != INTERNET_SERVICE_FTP || (flags & INTERNET_FLAG_PASSIVE) != 0) {
    return FailHandle(ERROR_INVALID_DATA);
  }
  if (server == nullptr) return FailHandle(ERROR_INTERNET_INVALID_URL);
  // The time-outs are worked out once, at this point. A later InternetSetOptionA on the session
  // reaches connections opened after it, not this one.
  auto* connection = new (std::nothrow) FtpConnection(SessionTimeouts(*sessionObj));
  if (connection == nullptr) return FailHandle(ERROR_NOT_ENOUGH_MEMORY);
  char loginUser[kMaxLoginBytes];
  char loginPassword[kMaxLoginBytes];
  ResolveFtpLogin(user, password, loginUser, loginPassword);
  const bool open = connection->Open(server, port != 0 ? port : INTERNET_DEFAULT_FTP_PORT,
                                     loginUser, loginPassword);
  std::memset(loginPassword, 0, sizeof loginPassword);
  const HINTERNET handle =
      open ? AddHandle(HandleKind::kConnection, connection, session) : kNoHandle;
  // A failed login and a full table both end here. The error is saved first because Quit and the
  // delete may change it, and the caller should see the original cause.
  if (handle == kNoHandle) {
    const DWORD why = GetLastError();
    connection->Quit();
    delete connection;
    SetLastError(why);
  }
  return handle;
}

HINTERNET FtpOpenFileA(HINTERNET connectionHandle, const char* fileName, DWORD access, DWORD,
                       std::uintptr_t) {
  ClearLastResponse();
  auto* connection =
      static_cast<FtpConnection*>(FindHandle(connectionHandle, HandleKind::kConnection));
  if (connection == nullptr) return FailHandle(ERROR_INVALID_HANDLE);
  if ((access != GENERIC_READ && access != GENERIC_WRITE) || fileName == nullptr) {
    return FailHandle(ERROR_INVALID_DATA);
  }
  // A failure here adds no error code of its own; whatever BeginTransfer left is what the caller
  // reads.
  if (!connection->BeginTransfer(fileName, access == GENERIC_READ)) return kNoHandle;
  const HINTERNET file = AddHandle(HandleKind::kFile, connection, connectionHandle);
  if (file == kNoHandle) {
    // The transfer is already under way when the table turns out to be full, so it is ended to
    // free the connection for another file. The error is set again afterwards because EndTransfer
    // may have replaced it.
    connection->EndTransfer();
    SetLastError(ERROR_INTERNET_OUT_OF_HANDLES);
  }
  return file;
}

BOOL InternetReadFile(HINTERNET file, void* buffer, DWORD wanted, DWORD* delivered) {
  if (delivered == nullptr) return Fail(ERROR_INVALID_DATA);
  *delivered = 0;
  FtpConnection* connection = FileConnection(file, true);
  if (connection == nullptr) return FALSE;
  std::size_t got = 0;
  // The count is passed on even when the read fails, so the caller learns of bytes that arrived
  // before the failure.
  const bool ok = connection->Read(buffer, wanted, &got);
  *delivered = static_cast<DWORD>(got);
  return ok ? TRUE : FALSE;
}

BOOL InternetWriteFile(HINTERNET file, const void* data, DWORD length, DWORD* taken) {
  if (taken == nullptr) return Fail(ERROR_INVALID_DATA);
  *taken = 0;
  FtpConnection* connection = FileConnection(file, false);
  if (connection == nullptr) return FALSE;
  std::size_t sent = 0;
  // As with reading, a failed write still reports how much was taken.
  const bool ok = connection->Write(data, length, &sent);
  *taken = static_cast<DWORD>(sent);
  return ok ? TRUE : FALSE;
}

BOOL InternetSetOptionA(HINTERNET session, DWORD option, const void* buffer, DWORD length) {
  auto* sessionObj = static_cast<FtpSessionObj*>(FindHandle(session, HandleKind::kSession));
  if (sessionObj == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (buffer == nullptr || length != sizeof(DWORD) ||
      (option != INTERNET_OPTION_LOGIN_DEADLINE_MS &&
       option != INTERNET_OPTION_FETCH_DEADLINE_MS)) {
    return Fail(ERROR_INVALID_DATA);
  }
  DWORD value = 0;
  // Copied by bytes, since the caller's buffer is untyped and need not be aligned for a DWORD.
  std::memcpy(&value, buffer, sizeof value);
  // SessionTimeouts turns the value into an int, so anything larger would not fit. Zero is
  // accepted and gives the session back the process's own deadline.
  if (value > 0x7FFFFFFF) return Fail(ERROR_INVALID_DATA);
  (option == INTERNET_OPTION_LOGIN_DEADLINE_MS ? sessionObj->loginDeadlineMs
                                               : sessionObj->fetchDeadlineMs) = value;
  return TRUE;
}

BOOL InternetQueryOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD* length) {
  if (buffer == nullptr || length == nullptr || *length < sizeof(DWORD) ||
      (option != INTERNET_OPTION_LOGIN_DEADLINE_MS &&
       option != INTERNET_OPTION_FETCH_DEADLINE_MS)) {
    return Fail(ERROR_INVALID_DATA);
  }
  FtpTimeouts timeouts;
  // A session answers with what a connection opened now would get, while a connection answers with
  // its own time-outs, which may differ if the session's options have changed since.
  if (const auto* sessionObj =
          static_cast<FtpSessionObj*>(FindHandle(handle, HandleKind::kSession))) {
    timeouts = SessionTimeouts(*sessionObj);
  } else if (const auto* connection =
                 static_cast<FtpConnection*>(FindHandle(handle, HandleKind::kConnection))) {
    timeouts = connection->Timeouts();
  } else {
    return Fail(ERROR_INVALID_HANDLE);
  }
  const auto value = static_cast<DWORD>(
      option == INTERNET_OPTION_LOGIN_DEADLINE_MS ? timeouts.loginMs : timeouts.fetchMs);
  std::memcpy(buffer, &value, sizeof value);
  *length = sizeof value;
  return TRUE;
}

BOOL InternetGetLastResponseInfoA(DWORD* error, char* buffer, DWORD* length) {
  if (error == nullptr || length == nullptr) return Fail(ERROR_INVALID_DATA);
  *error = 0;
  const char* text = LastResponse();
  const std::size_t size = std::strlen(text);
  // On entry *length is the buffer size, which must cover the terminator; on success it becomes
  // the text length without it. For a text of 10 characters, a length of 10 fails and returns 11,
  // while 11 succeeds and returns 10. A null buffer is thus a way to ask for the size.
  if (buffer == nullptr || *length <= size) {
    *length = static_cast<DWORD>(size + 1);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, text, size + 1);
  *length = static_cast<DWORD>(size);
  return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle) {
  // A handle closed before, or whose slot has been reused, comes back as kFree, so a second close
  // ends in ERROR_INVALID_HANDLE and touches no object.
  switch (KindOfHandle(handle)) {
    case HandleKind::kFile:
      // Among the open kinds only a file can report failure, because the server's verdict on an
      // upload arrives with its close.
      return CloseFile(handle) ? TRUE : FALSE;
    case HandleKind::kConnection:
      CloseConnection(handle);
      return TRUE;
    case HandleKind::kSession:
      CloseSession(handle);
      return TRUE;
    case HandleKind::kFree:
      break;
  }
  return Fail(ERROR_INVALID_HANDLE);
}

}  // namespace plat
