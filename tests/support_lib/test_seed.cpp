/*
 * Picks the seed a test draws from, taking it from ZIRM_TEST_SEED or from random_device, and
 * announces it. It prints the seed with a command line that reruns that one test, records it as a
 * test property, and keeps a ScopedTrace that adds it to every failure reported while the TestSeed
 * lives.
 */
#include "support_lib/test_seed.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace zirm::testing {

namespace {

unsigned chosen_seed() {
  if (const char* given = std::getenv("ZIRM_TEST_SEED")) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(given, &end, 10);
    // The value is accepted only when strtoul consumed something and nothing follows it, so "12x"
    // adds a failure and falls through to a random seed.
    if (end != given && *end == '\0') return static_cast<unsigned>(n);
    ADD_FAILURE() << "ZIRM_TEST_SEED is not a number: " << given;
  }
  return std::random_device{}();
}

}  // namespace

TestSeed::TestSeed() : value_(chosen_seed()) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no test info, and the filter is left empty.
  const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "";
  const std::string again = "ZIRM_TEST_SEED=" + std::to_string(value_) + " --gtest_filter=" + name;
  std::printf("[ seed     ] %u (run again with %s)\n", value_, again.c_str());
  std::fflush(stdout);
  ::testing::Test::RecordProperty("seed", std::to_string(value_));
  trace_ = std::make_unique<::testing::ScopedTrace>(__FILE__, __LINE__, "seed " + std::to_string(value_) + ": " + again);
}

}  // namespace zirm::testing
