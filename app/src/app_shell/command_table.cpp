// The command table: each entry reads its arguments in declared order, then runs the
// module's command. Injected values come from the call, never from the arguments.
#include <array>
#include <functional>

#include "app_shell/distribution_channel.hpp"
#include "app_shell/router.hpp"
#include "app_shell/update_check.hpp"
#include "app_shell/utility_commands.hpp"
#include "capture/commands.hpp"
#include "credentials/commands.hpp"
#include "extraction/commands.hpp"
#include "generation/commands.hpp"
#include "hotkeys/commands.hpp"
#include "models/commands.hpp"
#include "providers/commands.hpp"
#include "settings/commands.hpp"
#include "settings/json_form.hpp"
#include "window/capture_exclusion_setting.hpp"
#include "window/commands.hpp"
#include "window/screenshot_mode.hpp"

namespace tindrel::app_shell {
namespace {

using core::Outcome;

// Neither this nor window() checks for null, so a call must carry both before an entry that uses
// them runs.
desktop::AppHandle& app(const Invocation& in) { return *in.call.app; }
desktop::Window& window(const Invocation& in) { return *in.call.window; }

// Finds shared state by its type and dereferences the result unchecked, so the state must be
// registered with the app before a command that needs it can run.
template <class T>
T& managed(const Invocation& in) {
  return *in.call.app->state().get<T>();
}

// The desktop's pictures for the calling window's page, the window off the screen for them
// where the session's portal takes them.
std::unique_ptr<capture::CaptureFacility> own_capture_facility(const Invocation& in) {
  // The hiding call is an argument, so it has finished before the facility is opened, and its
  // result is handed over to the facility's opener.
  return capture::open_desktop_facility(window::hide_for_own_capture(window(in)),
                                        in.call.app->state().get<platform::ScreenshotPortal>());
}

// Commands whose arguments are only texts, read in order.
#define TEXT1(a) TDRL_TRY(a, in.args.text(#a))

// A screenshot argument is up to ~14 MB of Base64: read in place rather than copied.
std::expected<std::reference_wrapper<const std::string>, std::string> borrowed_text(const Invocation& in,
                                                                                    std::string_view key) {
  // The reference handed back points into the call's own JSON and is good only while those
  // arguments live. A command that keeps the picture longer needs its own copy.
  auto v = in.args.value(key);
  if (!v) return std::unexpected(std::move(v.error()));
  // Runs the ordinary text reader just for its complaint, so a wrong type is worded here as it is
  // for other text arguments.
  if (!(*v)->is_string()) return std::unexpected(in.args.text(key).error());
  return std::cref((*v)->get_ref<const std::string&>());
}

// Each entry pairs the command's name and its way of running with a function that captures
// nothing, which lets the whole table be a compile-time constant. TDRL_TRY inside an entry returns
// from that entry's function, so the first bad argument ends the command before any work is done.
// Credential store entries share Exec::Ordered, and those that call out to a service use
// Exec::Network.
constexpr auto kTable = std::to_array<CommandEntry>({
    {"quit_app", Exec::Sync, [](const Invocation& in) -> Outcome { return quit_app(app(in)); }},
    {"write_file", Exec::Sync,
     [](const Invocation& in) -> Outcome {
       // Reading order decides which error is seen: if both path and contents are missing, the
       // reply names path, and nothing is written.
       TDRL_TRY(path, in.args.text("path"));
       TDRL_TRY(contents, in.args.text("contents"));
       return write_file(path, contents);
     }},
    {"read_clipboard", Exec::Deferred,
     [](const Invocation& in) -> Outcome {
       // The callback takes its own copy of the call because it may run after this function has
       // returned and the invocation is gone.
       read_clipboard(in.call.app->state().get<desktop::Clipboard>().get(),
                      [call = in.call](const Outcome& outcome) { answer_call(call, outcome); });
       // This null is not the clipboard's content; the outcome reaches the page through
       // answer_call in the callback above.
       return core::reply_null();
     }},
    {"write_clipboard", Exec::Sync,
     [](const Invocation& in) -> Outcome {
       // Expands to TDRL_TRY(text, in.args.text("text")): one word serves as both variable and
       // JSON key. Keys in camel case, such as modelId, are therefore spelled out with TDRL_TRY.
       TEXT1(text);
       return write_clipboard(in.call.app->state().get<desktop::Clipboard>().get(), text);
     }},
    {"open_devtools", Exec::Sync, [](const Invocation& in) -> Outcome { return open_devtools(window(in)); }},
    {"get_distribution_channel", Exec::Sync, [](const Invocation&) -> Outcome { return get_distribution_channel(); }},
    {"consume_pending_deep_link", Exec::Sync,
     [](const Invocation& in) -> Outcome { return consume_pending_deep_link(managed<PendingDeepLink>(in)); }},
    {"check_latest_version", Exec::Network, [](const Invocation&) -> Outcome { return check_latest_version(); }},

    {"get_models_config", Exec::Sync, [](const Invocation&) -> Outcome { return models::get_models_config(); }},
    {"migrate_model", Exec::Sync,
     [](const Invocation& in) -> Outcome {
       TDRL_TRY(model_id, in.args.text("modelId"));
       return models::migrate_model(model_id);
     }},

    {"read_settings", Exec::Sync, [](const Invocation&) -> Outcome { return settings::read_settings(); }},
    {"persist_settings", Exec::Sync,
     [](const Invocation& in) -> Outcome {
       // The whole document is decoded before anything is stored, so settings that do not decode
       // return the decoder's complaint and leave persist_settings uncalled.
       TDRL_TRY(document, in.args.record("settings", settings::decode_settings_value));
       return settings::persist_settings(document);
     }},
    {"reset_to_defaults", Exec::Sync, [](const Invocation&) -> Outcome { return settings::reset_to_defaults(); }},
    {"get_default_settings", Exec::Sync,
     [](const Invocation&) -> Outcome { return settings::get_default_settings(); }},

    {"register_all_hotkeys", Exec::Sync,
     [](const Invocation& in) -> Outcome {
       // Registering, listing and clearing conflicts all work on the one ConflictList kept in the
       // app's state, so what one command leaves there the next one sees.
       return hotkeys::register_all_hotkeys(app(in), managed<hotkeys::ConflictList>(in));
     }},
    {"get_hotkey_conflicts", Exec::Sync,
     [](const Invocation& in) -> Outcome { return hotkeys::get_hotkey_conflicts(managed<hotkeys::ConflictList>(in)); }},
    {"clear_hotkey_conflicts", Exec::Sync,
     [](const Invocation& in) -> Outcome {
       return hotkeys::clear_hotkey_conflicts(managed<hotkeys::ConflictList>(in));
     }},

    {"list_screens", Exec::Sync, [](const Invocation&) -> Outcome { return capture::list_screens(); }},
    {"list_windows", Exec::Sync, [](const Invocation&) -> Outcome { return capture::list_windows(); }},
    {"capture_window", Exec::Sync,
     [](const Invocation& in) -> Outcome {
       // Read before the facility is opened: a bad windowId is then refused without the window
       // being hidden for a capture that cannot happen.
       TDRL_TRY(id, in.args.u32("windowId"));
       in.call.resolver->keep_long_text();  // the picture comes back as an extraction's argument
       // The facility is a temporary that lives until the end of this statement, so it outlasts
       // the capture and is released before the reply leaves this function.
       return capture::capture_window(*own_capture_facility(in), id);
     }},
    {"capture_fullscreen", Exec::Sync,
     [](const Invocation& in) -> Outcome {
       in.call.resolver->keep_long_text();
       return capture::capture_fullscreen(*own_capture_facility(in));
     }},
    {"save_window_geometry", Exec::Sync,
     [](const Invocation& in) -> Outcome {
       // Positions are signed because a window on a monitor to the left of the main one has a
       // negative x, such as -1200. Sizes are unsigned.
       TDRL_TRY(x, in.args.i32("x"));
       TDRL_TRY(y, in.args.i32("y"));
       TDRL_TRY(width, in.args.u32("width"));
       TDRL_TRY(height, in.args.u32("height"));
       return window::save_window_geometry(x, y, width, height);
     }},
    {"get_platform_capabilities", Exec::Sync,
     [](const Invocation&) -> Outcome { return window::get_platform_capabilities(); }},
    {"get_screenshot_mode", Exec::Sync,
     [](const Invocation&) -> Outcome { return core::reply_bool(window::SCREENSHOT_MODE()); }},
    {"detect_recording", Exec::Sync, [](const Invocation&) -> Outcome { return core::reply_bool(false); }},
    {"set_windows_anti_capture", Exec::Async,
     [](const Invocation& in) -> Outcome {
       TDRL_TRY(enabled, in.args.boolean("enabled"));
       return window::set_windows_anti_capture(window(in), enabled);
     }},
    {"set_window_transparency", Exec::Async,
     [](const Invocation& in) -> Outcome {
       // The 8-bit reader bounds the value to 0 to 255. Any narrower range is left to the command,
       // as nothing here checks it.
       TDRL_TRY(transparency, in.args.u8("transparency"));
       return window::set_window_transparency(window(in), transparency);
     }},
    {"set_always_on_top", Exec::Async,
     [](const Invocation& in) -> Outcome {
       TDRL_TRY(on_top, in.args.boolean("alwaysOnTop"));
       return window::set_always_on_top(window(in), on_top);
     }},
    {"apply_window_settings", Exec::Async,
     [](const Invocation& in) -> Outcome { return window::apply_window_settings(window(in)); }},
    {"bring_to_focus", Exec::Async, [](const Invocation& in) -> Outcome { return window::bring_to_focus(window(in)); }},

    {"get_api_key", Exec::Ordered, [](const Invocation&) -> Outcome { return credentials::get_api_key(); }},
    {"get_claude_api_key", Exec::Ordered, [](const Invocation&) -> Outcome { return credentials::get_claude_api_key(); }},
    {"save_api_key", Exec::Ordered,
     [](const Invocation& in) -> Outcome {
       // The key's owner is fixed by the command's name, not by an argument: the save and validate
       // entries of both providers read the same apiKey.
       TDRL_TRY(key, in.args.text("apiKey"));
       return credentials::save_api_key(key);
     }},
    {"save_claude_api_key", Exec::Ordered,
     [](const Invocation& in) -> Outcome {
       TDRL_TRY(key, in.args.text("apiKey"));
       return credentials::save_claude_api_key(key);
     }},
    {"delete_api_key", Exec::Ordered, [](const Invocation&) -> Outcome { return credentials::delete_api_key(); }},
    {"delete_claude_api_key", Exec::Ordered,
     [](const Invocation&) -> Outcome { return credentials::delete_claude_api_key(); }},
    {"remove_byok_key", Exec::Ordered,
     [](const Invocation& in) -> Outcome {
       // The provider arrives as free text and is passed on as it is, so an unknown name has to be
       // dealt with by remove_byok_key.
       TEXT1(provider);
       return credentials::remove_byok_key(provider);
     }},
    {"get_key_status", Exec::Ordered, [](const Invocation&) -> Outcome { return credentials::get_key_status(); }},
    {"get_credential_storage_status", Exec::Ordered,
     [](const Invocation&) -> Outcome { return credentials::get_credential_storage_status(); }},
    {"validate_claude_api_key", Exec::Network,
     [](const Invocation& in) -> Outcome {
       // Checks the key given in the arguments, not a stored one, so the page can try a key before
       // saving it.
       TDRL_TRY(key, in.args.text("apiKey"));
       return providers::validate_claude_api_key(key);
     }},
    {"validate_openai_api_key", Exec::Network,
     [](const Invocation& in) -> Outcome {
       TDRL_TRY(key, in.args.text("apiKey"));
       return providers::validate_openai_api_key(key);
     }},

    {"extract_problem", Exec::Network,
     [](const Invocation& in) -> Outcome {
       // TDRL_TRY moves only the reference wrapper here, not the string behind it; get() then
       // passes the original text on without a copy.
       TDRL_TRY(image, borrowed_text(in, "imageData"));
       TEXT1(model);
       TEXT1(language);
       // Taken as plain text, unlike in generate_solution, where the mode reader refuses anything
       // but "coding" and "system-design". An unknown mode gets past this point.
       TEXT1(mode);
       return extraction::extract_problem(image.get(), model, language, mode);
     }},
    {"extract_problem_from_text", Exec::Network,
     [](const Invocation& in) -> Outcome {
       // This text is an owned copy, unlike the screenshots, which are borrowed from the
       // arguments.
       TEXT1(text);
       TEXT1(model);
       TEXT1(language);
       TEXT1(mode);
       return extraction::extract_problem_from_text(text, model, language, mode);
     }},
    {"extract_debug", Exec::Network,
     [](const Invocation& in) -> Outcome {
       TDRL_TRY(image, borrowed_text(in, "imageData"));
       TEXT1(model);
       TEXT1(language);
       return extraction::extract_debug(image.get(), model, language);
     }},
    {"extract_debug_from_text", Exec::Network,
     [](const Invocation& in) -> Outcome {
       TEXT1(text);
       TEXT1(model);
       TEXT1(language);
       return extraction::extract_debug_from_text(text, model, language);
     }},
    {"extract_design_enhance", Exec::Network,
     [](const Invocation& in) -> Outcome {
       TDRL_TRY(image, borrowed_text(in, "imageData"));
       TEXT1(model);
       TEXT1(language);
       return extraction::extract_design_enhance(image.get(), model, language);
     }},
    {"extract_design_enhance_from_text", Exec::Network,
     [](const Invocation& in) -> Outcome {
       TEXT1(text);
       TEXT1(model);
       TEXT1(language);
       return extraction::extract_design_enhance_from_text(text, model, language);
     }},

    {"generate_solution", Exec::Network,
     [](const Invocation& in) -> Outcome {
       // The problem is decoded in full before the other arguments are looked at, so a malformed
       // problem is reported even when the mode is wrong too.
       TDRL_TRY(problem, in.args.record("problem", extraction::problem_extraction_from_value));
       TDRL_TRY(mode, in.args.mode("mode"));
       TEXT1(model);
       TEXT1(language);
       TDRL_TRY(programming_language, in.args.text("programmingLanguage"));
       // Design level and verbosity travel as unchecked text; only their presence and type are
       // settled here.
       TDRL_TRY(design_level, in.args.text("designLevel"));
       TEXT1(verbosity);
       return generation::generate_solution(app(in), problem, mode, model, language, programming_language,
                                            design_level, verbosity);
     }},
    {"debug_solution", Exec::Network,
     [](const Invocation& in) -> Outcome {
       // The earlier answer must decode as a coding solution, while enhance_solution asks for a
       // system design one. Swapping the two decoders would change which answers each command
       // accepts.
       TDRL_TRY(previous, in.args.record("previousSolution", generation::coding_solution_from_value));
       TDRL_TRY(problem, in.args.record("newProblem", extraction::problem_extraction_from_value));
       TEXT1(model);
       TEXT1(language);
       TDRL_TRY(programming_language, in.args.text("programmingLanguage"));
       return generation::debug_solution(app(in), previous, problem, model, language, programming_language);
     }},
    {"enhance_solution", Exec::Network,
     [](const Invocation& in) -> Outcome {
       // The two records have separate keys and decoders, and previousSolution is read first, so
       // its complaint wins when both are bad.
       TDRL_TRY(previous, in.args.record("previousSolution", generation::system_design_solution_from_value));
       TDRL_TRY(problem, in.args.record("newProblem", extraction::problem_extraction_from_value));
       TEXT1(model);
       TEXT1(language);
       TDRL_TRY(design_level, in.args.text("designLevel"));
       return generation::enhance_solution(app(in), previous, problem, model, language, design_level);
     }},
});

#undef TEXT1

// The array's size is deduced from the entries, so this stops the build when one is added or
// dropped without the number being changed as well.
static_assert(kTable.size() == 50);

}  // namespace

// The span views a constant with static lifetime, so callers may keep it for as long as the
// program runs.
std::span<const CommandEntry> command_table() { return kTable; }

}  // namespace tindrel::app_shell
