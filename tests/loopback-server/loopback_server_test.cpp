// The loopback server as the browser tests use it: started as a program, spoken to over HTTP.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>

#include "context/asset_provider.hpp"

namespace {

// Runs the loopback server binary as a child process with pipes on its standard input and output,
// reads the first line it prints, and on destruction kills and reaps it if it is still running.
class Server {
public:
  Server() {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      // In the child, the read end of one pipe becomes standard input and the write end of the
      // other standard output; the unused ends are closed so the parent's close of its end is seen
      // as end of input.
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[1]);
      close(out[0]);
      execl(VELM_LOOPBACK_SERVER, VELM_LOOPBACK_SERVER, static_cast<char*>(nullptr));
      // Reached only if exec fails; _exit skips the forked copy's cleanup of the test process's
      // state.
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = fdopen(out[0], "r");
    char line[128] = {};
    // Blocks until the server prints its announcement; an early exit leaves firstLine_ empty, so
    // port() returns 0.
    if (std::fgets(line, sizeof line, stdout_) != nullptr) firstLine_ = line;
  }
  ~Server() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ != nullptr) std::fclose(stdout_);
  }
  const std::string& firstLine() const { return firstLine_; }
  int port() const {
    std::smatch match;
    return std::regex_search(firstLine_, match, std::regex(":([0-9]+)/")) ? std::stoi(match[1]) : 0;
  }
  // Waits for the server to end; its exit status, or -1 if it had to be killed after a minute (a
  // sanitized server on a loaded machine takes seconds to end).
  int endAfter(bool closeStdin, bool terminate) {
    if (closeStdin) {
      close(stdin_);
      stdin_ = -1;
    }
    if (terminate) kill(pid_, SIGTERM);
    // 3000 polls 20 ms apart make the minute.
    for (int i = 0; i < 3000; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Cleared so the destructor does not signal a reaped process; an end by signal is reported
        // as -2.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      usleep(20000);
    }
    return -1;
  }

private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  FILE* stdout_ = nullptr;
  std::string firstLine_;
};

// One HTTP/1.0 exchange; the raw answer, head and body.
std::string exchange(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return "";
  }
  (void)!write(fd, request.data(), request.size());
  std::string answer;
  char buffer[65536];
  // Reads until the server closes the connection, which HTTP/1.0 has it do after one answer, so
  // the whole reply is collected.
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return answer;
}

std::string headOf(const std::string& answer) { return answer.substr(0, answer.find("\r\n\r\n")); }
std::string bodyOf(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

TEST(LoopbackServer, AnnouncesItsPortAndServesThePageUnderItsOwnOrigin) {
  Server server;
  ASSERT_TRUE(std::regex_match(server.firstLine(), std::regex("listening on http://127\\.0\\.0\\.1:[0-9]+/\n")))
      << server.firstLine();
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());

  const std::string page = exchange(server.port(), "GET / HTTP/1.0\r\n\r\n");
  const std::string head = headOf(page);
  EXPECT_TRUE(head.starts_with("HTTP/1.0 200")) << head;
  EXPECT_NE(head.find("Access-Control-Allow-Origin: " + origin + "\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Type: text/html\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Security-Policy: "), std::string::npos) << head;
  EXPECT_NE(head.find(" http: " + origin), std::string::npos) << head;
  EXPECT_TRUE(bodyOf(page).starts_with("<!DOCTYPE html>"));

  const velm::EmbeddedAssetProvider assets(velm::embeddedAssetTable());
  const auto script = assets.get("/app.js");
  ASSERT_TRUE(script.has_value());
  // Asks for the first ten bytes but expects a 200 with the full file, since the local origin
  // ignores ranges.
  const std::string ranged = exchange(server.port(), "GET /app.js HTTP/1.0\r\nRange: bytes=0-9\r\n\r\n");
  EXPECT_TRUE(headOf(ranged).starts_with("HTTP/1.0 200")) << headOf(ranged);
  EXPECT_NE(headOf(ranged).find("Content-Type: text/javascript"), std::string::npos);
  EXPECT_EQ(bodyOf(ranged), std::string(script->begin(), script->end()));

  // Closing standard input is one way to stop the server, and it must then exit with status 0.
  EXPECT_EQ(server.endAfter(true, false), 0);
}

TEST(LoopbackServer, EndsOnSigterm) {
  Server server;
  ASSERT_GT(server.port(), 0);
  EXPECT_EQ(server.endAfter(false, true), 0);
}

TEST(LoopbackServer, RefusesABadCommandLine) {
  for (const char* argument : {"--port=80", "--port x", "--color"}) {
    // Run through the shell with its streams redirected; each bad argument must end the program
    // with exit status 2.
    const std::string command = std::string(VELM_LOOPBACK_SERVER) + " " + argument + " </dev/null >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << argument;
  }
}

}  // namespace
