// The bridge reads headers, paths and JSON alike whatever locale the toolkit set at start-up: each
// case runs in the C locale and again under locales whose character classes and number notation
// differ from it (Latin-1, where the bytes of a UTF-8 letter are letters themselves, with a decimal
// comma; Turkish, where "I" does not lower to "i").
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/permissions.hpp"
#include "host/bridge_body.hpp"
#include "host/bridge_channel.hpp"
#include "host/bridge_dispatch.hpp"
#include "host/services/file_write.hpp"
#include "host/services/fs_module.hpp"
#include "temp_folder.hpp"

namespace velm {
namespace {

// tools/install-deps.sh generates the two named locales.
const char* const kLocales[] = {"C", "de_DE.ISO-8859-1", "tr_TR.UTF-8"};

class UnderLocale {
public:
  explicit UnderLocale(const char* name)
      : before_(std::setlocale(LC_ALL, nullptr)), active_(std::setlocale(LC_ALL, name)) {}
  ~UnderLocale() { std::setlocale(LC_ALL, before_.c_str()); }
  bool active() const { return active_; }

private:
  std::string before_;
  bool active_;
};

BridgeRequest jsonRequest(std::string_view body) {
  BridgeRequest request;
  request.contentType = "application/json";
  request.body.assign(body.begin(), body.end());
  return request;
}

TEST(LocaleFreeText, HeadersPathsAndJsonReadTheSameInEveryLocale) {
  for (const char* name : kLocales) {
    SCOPED_TRACE(name);
    const UnderLocale locale(name);
    ASSERT_TRUE(locale.active()) << "locale " << name << " is missing: run tools/install-deps.sh";

    EXPECT_EQ(mediaTypeOf("APPLICATION/JSON; charset=UTF-8"), "application/json");
    BridgeRequest headers;
    headers.headers = {{"content-length", "12"}};
    EXPECT_EQ(requestHeader(headers, "CONTENT-LENGTH"), "12");

    // "ê" is C3 AA: two letters in Latin-1, so a locale-dependent check would take "xê" for a
    // URL scheme.
    EXPECT_TRUE(std::holds_alternative<TargetPath>(classifyTarget("x\xC3\xAA:/doc.pdf")));
    const auto url = classifyTarget("FILE:///tmp/doc.pdf");
    ASSERT_TRUE(std::holds_alternative<TargetUrl>(url));
    EXPECT_EQ(std::get<TargetUrl>(url).scheme, "FILE");

    const auto options = parseWriteOptions(std::string(" \t{\"append\": true, \"mode\": 420}\n"));
    ASSERT_TRUE(options && *options) << (options ? "no options" : options.error());
    EXPECT_TRUE((*options)->append);
    EXPECT_EQ((*options)->mode, 420u);

    EXPECT_EQ(decodeBodyBytes(jsonRequest("[1, 2.5]")).error(), "invalid byte in the data to write: 2.5");
    EXPECT_EQ(decodeBodyBytes(jsonRequest("[1.0e2]")).error(), "invalid byte in the data to write: 100.0");

    const auto message = parseChannelMessage(R"({"command":"plugin:fs|write_file","key":"K","payload":[1.5]})");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->command, "plugin:fs|write_file");
  }
}

TEST(LocaleFreeText, AFileWriteOverTheMessageChannelWorksInEveryLocale) {
  TempFolder folder;
  auto fs = std::make_shared<FsModule>();
  BridgeDispatcher dispatcher("K", mainWindowGrantTable());
  dispatcher.registerModule(fs);
  const auto write = [&](const std::string& path, const std::string& options) {
    const nlohmann::json message{{"command", "plugin:fs|write_file"},
                                 {"key", "K"},
                                 {"headers", nlohmann::json::array({nlohmann::json::array({"PATH", path}),
                                                                    nlohmann::json::array({"Options", options})})},
                                 {"payload", {37, 80, 68, 70}}};
    const auto channel = parseChannelMessage(message.dump());
    EXPECT_TRUE(channel);
    BridgeRequest request;
    request.command = channel->command;
    request.key = channel->key;
    request.sender = {"main", "main", "velm://localhost/index.html"};
    fillChannelRequest(*channel, request);
    return dispatcher.dispatch(request);
  };

  for (const char* name : kLocales) {
    SCOPED_TRACE(name);
    const UnderLocale locale(name);
    ASSERT_TRUE(locale.active()) << "locale " << name << " is missing: run tools/install-deps.sh";

    // Percent-encoded as the page sends it: "İı ê.pdf".
    const std::string target = folder.file(std::string(name) + " \xC4\xB0\xC4\xB1 \xC3\xAA.pdf");
    fs->allowedPaths()->add(target);
    std::string encoded;
    for (const unsigned char c : target) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      if (c >= 0x80 || c == ' ') encoded += {'%', kHex[c >> 4], kHex[c & 15]};
      else encoded += static_cast<char>(c);
    }
    const auto written = write(encoded, " {\"create\": true} ");
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->ok) << written->json;
    EXPECT_EQ(readText(target), "%PDF");

    const auto refused = write("x%C3%AA:/doc.pdf", "undefined");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->json, nlohmann::json("forbidden path: x\xC3\xAA:/doc.pdf").dump());
  }
}

}  // namespace
}  // namespace velm
