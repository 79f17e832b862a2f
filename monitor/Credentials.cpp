/*
 * Turns a credentials file into a map from modem name to password, and picks a modem's login from
 * it. Read opens and checks the file, hands its text to Parse and wipes that text afterwards;
 * ResolveModemLogin then looks the name up through PasswordOf and fills the caller's buffers. A
 * failure while reading or parsing gives null and one message, so a partly valid file yields no
 * passwords.
 */
#include "monitor/Credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/ftp/FtpLogin.h"

namespace monitor {

namespace {

// A credentials file is a few lines a modem: anything much larger is not one.
constexpr off_t kLargestFile = 16 * 1024 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there, count
// as below 0x20 and get an accented password refused.
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// explicit_bzero, because the compiler may remove a plain memset of memory that is about to be
// freed. The length stays as it was; the bytes become zero.
void Wipe(std::string* text) {
  if (!text->empty()) explicit_bzero(text->data(), text->size());
}

// Copies text into out (plat::kMaxLoginBytes), cut to fit.
void CopyLogin(const std::string& text, char* out) {
  // One byte is left for the ending NUL.
  const std::size_t length = std::min(text.size(), plat::kMaxLoginBytes - 1);
  std::memcpy(out, text.data(), length);
  out[length] = '\0';
}

// The mask takes the file type bits off: a regular file's 0100644 becomes "0644".
std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// The whole file behind fd; false on a read error.
bool ReadAll(int fd, std::string* text) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal came before any data did: nothing is lost, so the read is tried again.
      if (errno == EINTR) continue;
      explicit_bzero(buffer, sizeof buffer);
      return false;
    }
    text->append(buffer, static_cast<std::size_t>(n));
  }
  explicit_bzero(buffer, sizeof buffer);
  return true;
}

}  // namespace

Credentials::~Credentials() {
  for (auto& entry : passwords) Wipe(&entry.second);
}

std::unique_ptr<Credentials> Credentials::Parse(const std::string& text, std::string* error) {
  // Read in place: no copy of a password is made but the one kept.
  auto credentials = std::make_unique<Credentials>();
  const std::string_view all(text);
  std::size_t begin = 0;
  // Skipped lines count too, so the number in a message matches what an editor shows.
  for (int number = 1; begin < all.size(); ++number) {
    std::size_t stop = all.find('\n', begin);
    if (stop == std::string_view::npos) stop = all.size();
    std::string_view line = all.substr(begin, stop - begin);
    // After a last line without a line feed this is one past the size, which ends the loop.
    begin = stop + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t at = 0;
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size() || line[at] == '#') continue;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    const std::string name(line.substr(at, end - at));
    std::size_t from = end;
    while (from < line.size() && IsBlank(line[from])) ++from;
    // For "gw1  a b #c" the name is "gw1" and the password "a b #c"; blanks at the end of the line
    // stay in it as well.
    const std::string_view password = line.substr(from);
    std::string problem;
    if (password.empty()) {
      problem = "no password for " + name;
    } else if (std::any_of(password.begin(), password.end(), IsControl)) {
      problem = "a control character in the password of " + name;
    } else if (password.size() >= plat::kMaxLoginBytes) {
      // The limit counts the ending NUL, so a password of exactly kMaxLoginBytes is refused here
      // rather than cut by CopyLogin.
      problem = "the password of " + name + " is longer than " +
                std::to_string(plat::kMaxLoginBytes - 1) + " bytes";
    } else if (credentials->passwords.count(name) != 0) {
      problem = "modem name used twice: " + name;
    }
    if (!problem.empty()) {
      *error = "line " + std::to_string(number) + ": " + problem;
      // Dropping the half-filled object wipes the passwords of the earlier lines through its
      // destructor.
      return nullptr;
    }
    credentials->passwords.emplace(name, std::string(password));
  }
  return credentials;
}

std::unique_ptr<Credentials> Credentials::Read(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = path + ": cannot read (" + std::strerror(errno) + ")";
    return nullptr;
  }
  struct stat status {};
  std::string problem;
  // Asks about the open descriptor, not the path, so the file checked is the one read even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &status) != 0) {
    problem = "cannot read";
  } else if (!S_ISREG(status.st_mode)) {
    problem = "not a regular file";
  } else if ((status.st_mode & 077) != 0) {
    // For example, 0640 leaves 040 under the mask and is refused, while 0600 and 0400 leave
    // nothing.
    problem = "permissions " + ModeText(status.st_mode) +
              " let others than its owner read or write it (chmod 600 " + path + ")";
  } else if (status.st_size > kLargestFile) {
    problem = "larger than a credentials file can be";
  }
  std::string text;
  if (problem.empty() && !ReadAll(fd, &text)) problem = "cannot read";
  (void)::close(fd);  // read only: what was read is judged by the reads
  if (!problem.empty()) {
    Wipe(&text);
    *error = path + ": " + problem;
    return nullptr;
  }
  std::unique_ptr<Credentials> credentials = Parse(text, error);
  Wipe(&text);
  if (!credentials) *error = path + ": " + *error;
  return credentials;
}

// The pointer leads into the map, so it must not be used after this object is gone.
const std::string* Credentials::PasswordOf(const std::string& modem) const {
  const auto found = passwords.find(modem);
  return found == passwords.end() ? nullptr : &found->second;
}

void ResolveModemLogin(const std::string& name, const std::string& user,
                       const Credentials* credentials, char* userOut, char* passwordOut) {
  const std::string* password = credentials != nullptr ? credentials->PasswordOf(name) : nullptr;
  if (!user.empty()) {
    CopyLogin(user, userOut);
    CopyLogin(password != nullptr ? *password : std::string(), passwordOut);
    return;
  }
  plat::ResolveFtpLogin(plat::kBuiltInFtpUser, password != nullptr ? password->c_str() : nullptr,
                        userOut, passwordOut);
}

}  // namespace monitor
