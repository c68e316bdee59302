#include <pthread.h>

#include <cstddef>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "context/fatal_stop.hpp"
#include "host/application_builder.hpp"
#include "host/context_thread.hpp"

namespace {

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
  char name[32] = {};
  const auto failure = velm::runOnThread(
      [&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        pthread_getname_np(pthread_self(), name, sizeof name);
      },
      velm::kContextThreadStack, velm::kContextThreadName);
  EXPECT_FALSE(failure);
  EXPECT_GE(stack, std::size_t{8} << 20);
  EXPECT_STREQ(name, "context-builder");
}

TEST(ContextThread, ReportsAThreadThatCannotBeCreated) {
  bool ran = false;
  // No system reserves a stack this large.
  const auto failure = velm::runOnThread([&] { ran = true; }, std::size_t{1} << 62, "too-big");
  ASSERT_TRUE(failure);
  EXPECT_FALSE(ran);
  EXPECT_EQ(failure->stage, velm::ThreadFailure::Stage::create);
  EXPECT_EQ(failure->description(),
            std::string(std::strerror(failure->code)) + " (os error " + std::to_string(failure->code) + ")");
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
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  velm::ApplicationBuilder builder;
  EXPECT_DEATH(
      builder.registerService({std::make_shared<NamedModule>("core"), {}}),
      "thread '[^']*' stopped at .*application_builder.cpp:[0-9]+:\nvalid plugin: service name `core` is reserved");
}

TEST(FatalStopDeathTest, EndsByAbortWithoutAnExitCodeOfItsOwn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(velm::fatalStop("Could not start VELM Inkwarden: no display"), ::testing::KilledBySignal(SIGABRT),
              "\nCould not start VELM Inkwarden: no display\n");
}

}  // namespace
