#pragma once
// The passwords of a fleet's modems, kept out of the modems file and off the command line: a
// file of one modem a line,
//   NAME PASSWORD
// where NAME is a modem's name as the modems file gives it (or its address when it has
// none) and PASSWORD is the rest of the line after the blanks that follow the name, kept as
// it stands (spaces and '#' included; the CR of a CR LF line end is not part of it). Blank
// lines and lines that begin with '#' are skipped; a name given twice, a name without a
// password, a control character in a password or one longer than the client takes refuses
// the whole file, by its line number. Names the modems file does not hold are left alone (the
// file may serve several shards). The file must be a regular file that only its owner may
// read or write (no group or other permission bits, as ssh asks of a private key): any other
// is refused before it is read. No message ever holds a password.
#include <map>
#include <memory>
#include <string>

namespace monitor {

class Credentials {
 public:
  Credentials() = default;
  ~Credentials();
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;

  // Parses the text of a credentials file. Null with "line N: what" in *error.
  static std::unique_ptr<Credentials> Parse(const std::string& text, std::string* error);
  // Reads the file at path, after checking its kind and permissions. Null with "PATH: what"
  // in *error.
  static std::unique_ptr<Credentials> Read(const std::string& path, std::string* error);

  // The password of the modem, or null when the file has none for it.
  const std::string* PasswordOf(const std::string& modem) const;
  std::size_t Count() const { return passwords.size(); }

 private:
  std::map<std::string, std::string> passwords;
};

// The login of one modem of the fleet, into user and password (plat::kMaxLoginBytes each):
//   with user=USER on its line: USER, and the credentials' password for its name, or an
//     empty one when the credentials have none (never the settings' password, which is
//     another user's);
//   without: the settings' FtpUser (else the modem's built-in user), with the credentials'
//     password for its name when they have one, else the settings' FtpPassword (else none).
// The settings are read at each call, so a change reaches the next connect.
void ResolveModemLogin(const std::string& name, const std::string& user,
                       const Credentials* credentials, char* userOut, char* passwordOut);

}  // namespace monitor
