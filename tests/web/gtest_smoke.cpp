// GoogleTest and GoogleMock from scripts/web-deps under node: a passing test and a mock
// run by gtest_main, and a disabled failing test that, when asked for, must turn the
// exit code non-zero (the engine suites rely on it).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
