// velm-loopback-server [--port N]: answers every request on 127.0.0.1 from the embedded table,
// prints "listening on http://127.0.0.1:PORT/" once ready, and ends on SIGTERM or when stdin closes.
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "context/configuration.hpp"
#include "loopback_bridge.hpp"
#include "loopback_handler.hpp"

namespace {

gboolean quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

gboolean stdinReady(gint fd, GIOCondition, gpointer loop) {
  char buffer[256];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) return G_SOURCE_CONTINUE;
  return quit(loop);  // closed (or failed): the test process that started us is gone
}

bool parsePort(int argc, char** argv, unsigned& port) {
  port = 0;
  if (argc == 1) return true;
  if (argc != 3 || std::strcmp(argv[1], "--port") != 0) return false;
  const std::string_view text = argv[2];
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  return error == std::errc() && end == text.data() + text.size() && port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned port = 0;
  if (!parsePort(argc, argv, port)) {
    std::fprintf(stderr, "usage: velm-loopback-server [--port N]\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);

  // Paths reach the handlers as the client sent them, still percent-encoded, as the web view hands
  // them to the host; serving and the bridge decode them once.
  SoupServer* server = soup_server_new("raw-paths", TRUE, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server, port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::fprintf(stderr, "velm-loopback-server: cannot listen on 127.0.0.1:%u: %s\n", port, error->message);
    g_error_free(error);
    return 1;
  }
  GSList* uris = soup_server_get_uris(server);
  port = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  const velm::ApplicationContext context = velm::buildApplicationContext(velm::embeddedAssetTable());
  const velm::loopback::LoopbackSite site = velm::loopback::siteFor(*context.assets, port);
  soup_server_add_handler(server, nullptr, velm::loopback::handleRequest,
                          const_cast<velm::loopback::LoopbackSite*>(&site), nullptr);
  const auto bridge = velm::loopback::addBridge(server, site.origin, context);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  g_unix_fd_add(STDIN_FILENO, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), stdinReady, loop);

  std::printf("listening on http://127.0.0.1:%u/\n", port);
  std::fflush(stdout);
  g_main_loop_run(loop);

  soup_server_disconnect(server);
  g_object_unref(server);
  g_main_loop_unref(loop);
  return 0;
}
