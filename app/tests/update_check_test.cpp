/*
 * Runs the update check against a local HTTP server in place of the real service. The fixture
 * redirects the service's base address before each test; the test then scripts replies by path and
 * checks the returned text or error. Successful replies are JSON strings, so the expected values
 * carry their own quotes. The error prefixes tell apart a bad status, a failed request and a
 * broken body.
 */
#include <gtest/gtest.h>

#include "app_shell/distribution_channel.hpp"
#include "app_shell/update_check.hpp"
#include "fake_provider.hpp"
#include "providers/public_bases.hpp"

namespace tindrel::app_shell {
namespace {

using fake_provider::FakeProvider;
using fake_provider::Reply;

class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from the current set of addresses so that only the update service is changed.
    auto bases = providers::public_bases();
    bases.update_service = fake.base_url();
    providers::point_public_bases_at(bases);
  }
  FakeProvider fake;
};

TEST_F(UpdateCheck, RepliesTheTrimmedBody) {
  struct Case {
    std::string body, reply;
  };
  // Only the ends are trimmed: the space inside "v2 beta" stays. An empty or blank body is a
  // success that gives an empty JSON string, not an error.
  std::vector<Case> cases = {
      {"1.5.0\n", "\"1.5.0\""},
      {"", "\"\""},
      {" \t\r\n", "\"\""},
      {"\xE2\x80\x83v2 beta\xC2\xA0", "\"v2 beta\""},  // Unicode spaces at both ends
  };
  for (const auto& c : cases) {
    fake.script("/api/version/latest", Reply::text(200, c.body));
    EXPECT_EQ(check_latest_version(), c.reply) << c.body;
  }
  auto rec = fake.requests().back();
  EXPECT_EQ(rec.method, "GET");
  EXPECT_TRUE(rec.body.empty());
}

TEST_F(UpdateCheck, ErrorStatusNamesTheStatus) {
  fake.script("/api/version/latest", Reply::text(404, "nope"));
  auto r = check_latest_version();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Update check returned error status: ")) << r.error();
  // The reason phrase has to follow the code.
  EXPECT_NE(r.error().find("404 Not Found"), std::string::npos) << r.error();
}

// The service may move its answer: redirects are followed (a few, no more), not reported as a
// client error.
TEST_F(UpdateCheck, FollowsRedirectsWithinALimit) {
  // The first hop gives only a path and the second a full address, so both forms of Location are
  // covered.
  fake.script("/api/version/latest", Reply::text(301, "").with_header("Location", "/v2/latest"));
  fake.script("/v2/latest", Reply::text(302, "").with_header("Location", fake.base_url() + "/v3/latest"));
  fake.script("/v3/latest", Reply::text(200, "2.0.0\n"));
  auto r = check_latest_version();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "\"2.0.0\"");

  // This address redirects to itself, so only the limit on hops can end the request. The error is
  // then that of a failed request, not of a bad status.
  fake.script("/api/version/latest", Reply::text(302, "").with_header("Location", "/api/version/latest"));
  auto loop = check_latest_version();
  ASSERT_FALSE(loop);
  EXPECT_TRUE(loop.error().starts_with("Failed to check for updates: ")) << loop.error();
}

TEST_F(UpdateCheck, NoResponseWithinThreeSeconds) {
  // The reply is held back for ten minutes, so the check must give up by itself. The test looks at
  // the error and does not measure the time.
  fake.script("/api/version/latest", Reply::delayed(std::chrono::minutes(10), Reply::text(200, "1.0")));
  auto r = check_latest_version();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to check for updates: ")) << r.error();
  fake.stop();
}

TEST_F(UpdateCheck, BodyBrokenOff) {
  // The status arrives intact and the connection ends during the body, which has its own error
  // prefix.
  Reply reply = Reply::text(200, "1.");
  reply.disconnect = true;
  fake.script("/api/version/latest", reply);
  auto r = check_latest_version();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Failed to read response: ")) << r.error();
}

TEST_F(UpdateCheck, StorePackageAsksNothing) {
  set_distribution_channel(DistributionChannel::MicrosoftStore);
  EXPECT_EQ(check_latest_version(), "\"\"");
  // The result alone would look the same as an empty body, so the test also makes sure that no
  // request was sent.
  EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace tindrel::app_shell
