// The clipboard commands over an in-memory clipboard, through the router as the page calls them.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "app_shell/router.hpp"
#include "app_shell/utility_commands.hpp"
#include "desktop/clipboard.hpp"
#include "support/fake_app.hpp"

namespace tindrel::app_shell {
namespace {
using testing::FakeApp;
using testing::RecordingResolver;

// The two texts keep apart a clipboard that gave no string at all (nullopt) and one whose string
// is empty or all white space.
const std::string kNoText = "Clipboard has no text content (may contain an image or be empty)";
const std::string kBlank = "Clipboard contains no text (may have image or other content)";

struct ReplyCase {
  // Three outcomes are nested here: an error, a successful read that found no text, and a
  // successful read with text.
  desktop::Result<std::optional<std::string>> read;
  bool ok;
  std::string reply;  // the JSON text, or the failure message
};

TEST(ReadClipboard, RepliesByWhatTheClipboardHeld) {
  const ReplyCase cases[] = {
      {std::optional<std::string>(" a "), true, "\" a \""},
      {std::optional<std::string>("line\r\nnext"), true, "\"line\\r\\nnext\""},
      {std::optional<std::string>(std::nullopt), false, kNoText},
      {std::optional<std::string>(""), false, kBlank},
      {std::optional<std::string>("  \n"), false, kBlank},
      // Unicode white space counts as blank too: no-break, ideographic and line separator.
      {std::optional<std::string>("\xc2\xa0\xe3\x80\x80\xe2\x80\xa8"), false, kBlank},
      // Zero-width space is not white space.
      {std::optional<std::string>("\xe2\x80\x8b"), true, "\"\xe2\x80\x8b\""},
      {std::unexpected(std::string("the clipboard's owner did not answer in time")), false,
       "Failed to read clipboard: the clipboard's owner did not answer in time"},
  };
  for (const auto& c : cases) {
    auto r = clipboard_text_reply(c.read);
    ASSERT_EQ(r.has_value(), c.ok) << c.reply;
    // A good reply is JSON, so the text comes back quoted and escaped, with its outer blanks kept.
    // A failure is the bare message at this level; the quotes around it appear only once it has
    // gone through the router.
    EXPECT_EQ(c.ok ? *r : r.error(), c.reply);
  }
}

// Answers a read only when the test says so, as an X11 owner does.
class SlowClipboard : public desktop::Clipboard {
 public:
  // Keeps the callback and returns without calling it, so the test decides when the answer comes.
  // There is room for one: a second read would replace the first callback.
  void read_text(TextCallback done) override { waiting = std::move(done); }
  desktop::Result<void> write_text(std::string_view text) override {
    // A failing write returns before `written` is touched, so the text of the last good write
    // stays there.
    if (fail_writes) return std::unexpected(std::string("no owner"));
    written = std::string(text);
    return {};
  }
  TextCallback waiting;
  std::optional<std::string> written;
  bool fail_writes = false;
};

TEST(ClipboardCommands, TheReadIsAnsweredOnceTheClipboardAnswers) {
  auto app = std::make_shared<FakeApp>();
  auto clipboard = std::make_shared<SlowClipboard>();
  // Registered under the interface type, not as SlowClipboard, because the type given here is the
  // key in the application's state.
  app->state().manage<desktop::Clipboard>(clipboard);
  auto r = std::make_shared<RecordingResolver>();
  ASSERT_TRUE(dispatch_command({"read_clipboard", nlohmann::json::object(), app, app->window, r}));
  // The command was accepted but nothing is resolved yet; an answer at this point could not have
  // come from the clipboard.
  EXPECT_EQ(r->answers(), 0);
  ASSERT_TRUE(clipboard->waiting);
  // Handed over, as the GTK layer does, so the answer does not keep the application alive.
  auto answer = std::exchange(clipboard->waiting, nullptr);
  answer(std::optional<std::string>("pasted"));
  EXPECT_EQ(r->answers(), 1);
  EXPECT_EQ(r->wait(), std::make_pair(true, std::string("\"pasted\"")));
}

TEST(ClipboardCommands, WritesAndTheirFailures) {
  auto app = std::make_shared<FakeApp>();
  auto clipboard = std::make_shared<SlowClipboard>();
  app->state().manage<desktop::Clipboard>(clipboard);
  // Each call gets its own resolver, so an earlier answer cannot be taken for a later one.
  auto call = [&](nlohmann::json args) {
    auto r = std::make_shared<RecordingResolver>();
    EXPECT_TRUE(dispatch_command({"write_clipboard", std::move(args), app, app->window, r}));
    return r->wait();
  };
  EXPECT_EQ(call({{"text",
                   "Gr\xc3\xbc\xc3\x9f"
                   "e"}}),
            std::make_pair(true, std::string("null")));
  EXPECT_EQ(clipboard->written,
            "Gr\xc3\xbc\xc3\x9f"
            "e");
  clipboard->fail_writes = true;
  // Through the router the failure message is a JSON string, hence the quotes inside the expected
  // text.
  EXPECT_EQ(call({{"text", "x"}}), std::make_pair(false, std::string("\"Failed to write clipboard text: no owner\"")));
}

TEST(ClipboardCommands, WithoutAClipboardBothFailWithTheirTexts) {
  auto app = std::make_shared<FakeApp>();
  // Both commands are sent the same arguments, although only the write needs a text. The prefix
  // alone is compared, which leaves the reason after it free to change.
  for (auto [command, prefix] : {std::pair{"read_clipboard", "\"Failed to read clipboard: "},
                                 std::pair{"write_clipboard", "\"Failed to write clipboard text: "}}) {
    auto r = std::make_shared<RecordingResolver>();
    // No clipboard is registered here, yet dispatch still returns true: the failure reaches the
    // page through the resolver.
    ASSERT_TRUE(dispatch_command({command, {{"text", "x"}}, app, app->window, r}));
    auto [ok, json] = r->wait();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(json.starts_with(prefix)) << json;
  }
}

}  // namespace
}  // namespace tindrel::app_shell
