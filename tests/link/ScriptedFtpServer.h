#pragma once
// A scripted FTP server for the client's tests: it listens on an ephemeral loopback port,
// takes one connection and plays its script step by step, recording every command it hears.
// When the script is over it answers QUIT with 221 and anything else with 502 until the
// client leaves.
#include <string>
#include <thread>
#include <vector>

#include "platform/ftp/NetSocket.h"

class ScriptedFtpServer {
 public:
  struct Step {
    enum Kind { kSay, kHear, kSendData, kTakeData, kHold, kClose } kind;
    std::string text;  // kSay: raw text ("\r\n" is added); kSendData: the payload
    std::string from;  // kSendData: the local address the data connection comes from
  };
  static Step Say(const std::string& text) { return {Step::kSay, text, ""}; }
  static Step Hear() { return {Step::kHear, "", ""}; }
  // Connects to the port named by the last PORT or EPRT heard, sends, and closes.
  static Step SendData(const std::string& payload, const std::string& from = "") {
    return {Step::kSendData, payload, from};
  }
  // Connects to the last data port heard and reads what comes until the client closes it.
  static Step TakeData() { return {Step::kTakeData, "", ""}; }
  // Answers nothing more, taking what comes, until the client closes the connection.
  static Step Hold() { return {Step::kHold, "", ""}; }
  // Closes the control connection at once.
  static Step Close() { return {Step::kClose, "", ""}; }
  // Greeting, USER, PASS and TYPE I as a server that asks for a password answers them.
  static std::vector<Step> Login();

  explicit ScriptedFtpServer(std::vector<Step> script, const char* host = "127.0.0.1");
  ~ScriptedFtpServer();
  ScriptedFtpServer(const ScriptedFtpServer&) = delete;
  ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

  bool Listening() const { return listening; }
  // "127.0.0.1:PORT" or "[::1]:PORT".
  std::string Address() const { return address; }
  // Waits for the conversation to end, then gives the commands heard, in order.
  std::vector<std::string> Commands();

 private:
  void Serve();
  void Play(plat::NetSocket& control);
  void SendData(const Step& step, plat::NetSocket& control);
  void TakeData(plat::NetSocket& control);

  std::vector<Step> script;
  plat::NetSocket listener;
  bool listening = false;
  std::string address;
  std::vector<std::string> heard;
  plat::NetAddress dataPort;
  std::thread thread;
};
