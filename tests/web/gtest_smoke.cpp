// GoogleTest and GoogleMock from scripts/web-deps under node: a passing test and a mock
// run by gtest_main, and two disabled tests that, when asked for, must each be reported
// as failed and turn the exit code non-zero (the engine suites rely on it): one fails an
// assertion, one throws (built with -fexceptions, gtest catches it and goes on).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

class Counter {
 public:
  virtual ~Counter() = default;
  virtual int next(const std::string& name) = 0;
};

class MockCounter : public Counter {
 public:
  MOCK_METHOD(int, next, (const std::string& name), (override));
};

TEST(WebGtest, AssertionsAndMocksWork) {
  MockCounter counter;
  EXPECT_CALL(counter, next("chair")).WillOnce(testing::Return(3));
  EXPECT_EQ(counter.next("chair"), 3);
  EXPECT_THAT(std::string("salon"), testing::StartsWith("sal"));
}

TEST(WebGtest, DISABLED_FailsWhenRun) { FAIL() << "a failing test must fail the run"; }

TEST(WebGtest, DISABLED_ThrowsWhenRun) { throw std::runtime_error("a throwing test must fail the run"); }

}  // namespace
