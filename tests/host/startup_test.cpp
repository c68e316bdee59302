/*
 * Checks the host's startup pieces: the thread runner's stack, name and failure report, the
 * builder's service-name rules and order, and that a reserved name or a fatal stop ends the
 * process with the expected report and status. The thread facts come from the per-system helpers
 * declared in system_facts.hpp.
 */
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "context/fatal_stop.hpp"
#include "context/system_error.hpp"
#include "host/application_builder.hpp"
#include "host/context_thread.hpp"
#include "system_facts.hpp"

namespace {

// A bridge module with only a name; its call answers nothing, which is enough for the builder's
// name checks.
class NamedModule final : public velm::BridgeModule {
public:
  explicit NamedModule(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  std::optional<velm::BridgeAnswer> call(std::string_view, const velm::BridgeRequest&) override { return std::nullopt; }

private:
  std::string name_;
};

TEST(ContextThread, RunsWithAnEightMebibyteStackAndItsName) {
  std::size_t stack = 0;
  std::string name;
  const velm::Result<void> ran = velm::runOnThread(
      [&] {
        stack = thisThreadStackReservation();
        name = thisThreadSystemName();
      },
      velm::kContextThreadStack, velm::kContextThreadName);
  EXPECT_TRUE(ran) << ran.error();
  // The system may round the reservation up, so only the floor of 8 << 20 = 8388608 bytes is
  // checked.
  EXPECT_GE(stack, std::size_t{8} << 20);
  EXPECT_EQ(name, "context-builder");
}

TEST(ContextThread, ReportsAThreadThatCannotBeCreated) {
  bool ran = false;
  // No system reserves a stack this large.
  const velm::Result<void> failure = velm::runOnThread([&] { ran = true; }, std::size_t{1} << 62, "too-big");
  ASSERT_FALSE(failure);
  EXPECT_FALSE(ran);
  // The step and the stack, then the system's message and its error number.
  const std::string prefix = "unable to create thread with " + std::to_string(std::size_t{1} << 42) + "MiB stack: ";
  ASSERT_TRUE(failure.error().starts_with(prefix)) << failure.error();
  const std::size_t number = failure.error().rfind("(os error ");
  ASSERT_NE(number, std::string::npos) << failure.error();
  // The number follows the 10-character "(os error " marker; stoi stops at the closing
  // parenthesis.
  const int code = std::stoi(failure.error().substr(number + 10));
  EXPECT_EQ(failure.error(), prefix + velm::systemErrorMessage(code) + " (os error " + std::to_string(code) + ")");
}

TEST(ServiceNames, TheTwoReservedNamesAreRefused) {
  EXPECT_FALSE(velm::checkServiceName("core"));
  EXPECT_FALSE(velm::checkServiceName("velm"));
  EXPECT_TRUE(velm::checkServiceName("fs"));
  EXPECT_TRUE(velm::checkServiceName("dialog"));
}

TEST(ServiceNames, ServicesKeepTheirOrder) {
  velm::ApplicationBuilder builder;
  builder.registerService({std::make_shared<NamedModule>("fs"), {}});
  builder.registerService({std::make_shared<NamedModule>("dialog"), "window.alert = () => {};"});
  ASSERT_EQ(builder.services.size(), 2u);
  EXPECT_EQ(builder.services[0].module->name(), "fs");
  EXPECT_EQ(builder.services[1].module->name(), "dialog");
}

TEST(FatalStopDeathTest, AReservedNameStopsTheProcessWithItsReport) {
  // The threadsafe style runs the test binary anew for the death check instead of forking the
  // running process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  velm::ApplicationBuilder builder;
  EXPECT_DEATH(builder.registerService({std::make_shared<NamedModule>("core"), {}}),
               // Within what GoogleTest's regular expressions on Windows know.
               "thread '.*' stopped at .*application_builder.cpp:.*:\nvalid plugin: service name `core` is reserved");
}

TEST(FatalStopDeathTest, EndsAtOnceWithoutAnExitCodeOfItsOwn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // endedByFatalStop accepts only the status a fatal stop leaves, so an ordinary exit with any
  // code fails this test.
  EXPECT_EXIT(velm::fatalStop("Could not start VELM Inkwarden: no display"), endedByFatalStop,
              "\nCould not start VELM Inkwarden: no display\n");
}

}  // namespace
