#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/html/html.h"

namespace {

// One HTTP answer on a loopback port of the system's choosing.
class OneAnswerServer {
 public:
  explicit OneAnswerServer(std::string answer) : m_answer(std::move(answer)) {
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_socket, 1) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
      const int client = accept(m_socket, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      for (size_t sent = 0; sent < m_answer.size();) {
        const ssize_t n = write(client, m_answer.data() + sent, m_answer.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(client);
    });
  }
  ~OneAnswerServer() {
    shutdown(m_socket, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    close(m_socket);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/page.htm"; }
  bool Listening() const { return m_port != 0; }

 private:
  std::string m_answer;
  int m_socket = -1;
  int m_port = 0;
  std::thread m_thread;
};

}  // namespace

TEST(HtmlFetchTest, APageIsReadFromTheNetworkAndAFailedAnswerGivesNothing) {
  // A proxy of the environment is not asked for the loopback address.
  setenv("no_proxy", "127.0.0.1", 1);
  const std::atomic<bool> cancel{false};
  {
    OneAnswerServer server("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>hello</p>");
    ASSERT_TRUE(server.Listening());
    std::string body;
    EXPECT_TRUE(tx::html::FetchRemote(server.Url(), cancel, &body));
    EXPECT_EQ("<p>hello</p>", body);
  }
  {
    OneAnswerServer server("HTTP/1.0 404 Not Found\r\n\r\nmissing");
    ASSERT_TRUE(server.Listening());
    std::string body = "left over";
    EXPECT_FALSE(tx::html::FetchRemote(server.Url(), cancel, &body));
    EXPECT_EQ("", body);
  }
}
