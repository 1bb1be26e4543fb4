#include "generation/timed_stream.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tindrel::generation {
namespace {

using namespace std::chrono_literals;

TEST(TimedStream, FirstPieceSetsTimeToFirstToken) {
  auto r = time_stream([](const PieceCallback& piece) -> StreamResult {
    std::this_thread::sleep_for(30ms);
    piece("");  // an empty piece counts like any other
    std::this_thread::sleep_for(30ms);
    piece("later");
    return std::string("answer");
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "answer");
  EXPECT_GE(r->ttft, 30ms);
  EXPECT_LT(r->ttft, r->total - 29ms);  // the later piece did not move it
  EXPECT_GE(r->total, 60ms);
}

TEST(TimedStream, NoPieceAndFailure) {
  auto none = time_stream([](const PieceCallback&) -> StreamResult { return std::string(); });
  ASSERT_TRUE(none);
  EXPECT_EQ(none->ttft, 0ns);
  EXPECT_EQ(none->text, "");

  auto failed = time_stream([](const PieceCallback& piece) -> StreamResult {
    piece("partial");
    return std::unexpected(std::string("Streaming error: Stream error: reset"));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Streaming error: Stream error: reset");
}

}  // namespace
}  // namespace tindrel::generation
