// The seed of a test that draws at random (kill moments, operations): the number in
// ZIRM_TEST_SEED when that is set, else a fresh one. It is printed and recorded with the
// test's result, and every failure of the test names it, so that a failing run can be
// repeated with ZIRM_TEST_SEED=<seed> and --gtest_filter=<the test>.
#pragma once

#include <gtest/gtest.h>

#include <memory>

namespace zirm::testing {

class TestSeed {
 public:
  TestSeed();
  unsigned value() const { return value_; }

 private:
  unsigned value_;
  std::unique_ptr<::testing::ScopedTrace> trace_;  // names the seed in every failure
};

}  // namespace zirm::testing
