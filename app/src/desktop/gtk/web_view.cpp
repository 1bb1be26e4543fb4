#include "desktop/gtk/web_view.hpp"

#include <cstdio>
#include <memory>
#include <string_view>

#include "core/log.hpp"
#include "desktop/bridge_protocol.hpp"
#include "desktop/gtk/bridge_shim.hpp"
#include "desktop/gtk/native_app.hpp"
#include "desktop/serving/serve.hpp"

namespace tindrel::desktop::gtk {
namespace {

spdlog::logger& log() { return core::log::target("tindrel_app_lib::desktop"); }

void serve_app_scheme(WebKitURISchemeRequest* request, gpointer data) {
  const auto& setup = *static_cast<const WebSetup*>(data);
  auto answer = serving::serve_request(setup.table, setup.csp, webkit_uri_scheme_request_get_path(request));
  if (answer.status != 200)
    log().warn("{} {} for {}", answer.status, answer.reason, webkit_uri_scheme_request_get_uri(request));
  // The stream owns the decompressed bytes: no copy on the way to the engine.
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), +[](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream,
                                                                     static_cast<gint64>(g_bytes_get_size(bytes)));
  g_bytes_unref(bytes);
  std::string type(answer.content_type);
  std::string reason(answer.reason);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), reason.c_str());
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // set_http_headers drops the content type set above, so it goes into the headers as well.
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  if (answer.content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", answer.content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

struct ViewBinding {
  NativeApp* app;
  std::shared_ptr<NativeWindow> window;
};
using Binding = std::shared_ptr<ViewBinding>;

// Each connection holds its own reference, released when the handler goes away.
void connect_bound(gpointer instance, const char* signal, GCallback callback, const Binding& binding) {
  g_signal_connect_data(
      instance, signal, callback, new Binding(binding),
      +[](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags(0));
}

ViewBinding& bound(gpointer data) { return **static_cast<Binding*>(data); }

// `value` and its context are WebKit's, valid during this call only: the text is copied out,
// once, and read where it lies.
gboolean on_bridge_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* b = &bound(data);
  std::unique_ptr<char, decltype(&g_free)> text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr,
                                                g_free);
  std::string_view message = text ? std::string_view(text.get()) : std::string_view();
  b->app->handle_call(b->window, message, reply);
  return TRUE;
}

bool navigation_allowed(WebKitWebView* view, const char* uri) {
  if (!uri) return false;
  if (is_app_uri(uri)) return true;
  // WebDriver opens its sessions on the blank page before navigating.
  return webkit_web_view_is_controlled_by_automation(view) && std::string_view(uri) == "about:blank";
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && navigation_allowed(view, uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Pages stay on the app scheme: links and dropped files would otherwise replace them.
  log().info("Refused navigation to {}", uri ? uri : "(no address)");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  if (event->type == GDK_BUTTON_PRESS) bound(data).window->note_button_press(*event);
  return FALSE;  // the page still gets the press
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* b = &bound(data);
  // A new document has no listeners yet.
  if (event == WEBKIT_LOAD_COMMITTED && b->window->view() == view) {
    b->window->clear_listeners();
    b->window->kept_texts().clear();
    b->window->note_new_page();
  }
  if (event == WEBKIT_LOAD_FINISHED) log().debug("Page loaded: {}", webkit_web_view_get_uri(view));
}

void on_view_close(WebKitWebView* view, gpointer data) {
  auto* b = &bound(data);
  if (b->window->view() == view && b->window->gtk_window()) gtk_widget_destroy(GTK_WIDGET(b->window->gtk_window()));
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  log().warn("Loading {} failed: {}", uri ? uri : "", error ? error->message : "");
  return FALSE;
}

gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  log().error("The web process ended unexpectedly (reason {})", static_cast<int>(reason));
  return FALSE;
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* app = static_cast<NativeApp*>(data);
  auto window = app->first_window();
  if (!window || !window->view()) return nullptr;
  auto* view = create_web_view(webkit_web_view_get_context(window->view()), *app, window, true);
  window->set_view(view);
  return view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* app = static_cast<NativeApp*>(data);
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(app->config().version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->config().product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), app);
}

// WebKit's own levels, apart from the first: past about 80 MB of its own the web process
// gives back what it can spare (style and font caches, free allocator pages) at its periodic
// check (every 30 s), instead of only near 1 GB; past about 120 MB, a little more than a
// design answer on screen needs, it also drops the page's compiled code and the engine's
// other caches. Without that level the process grew by 2-3 MB with every design answer, in
// memory only that level gives back (117 -> 174 MB over 30 answers; with it 111 -> 122).
// The thresholds are fractions of the limit; each setter checks its order against the
// other's current value, so the lower one is set first.
WebKitMemoryPressureSettings* web_process_memory_settings() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 3072);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.027);
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.04);
  return settings;
}

}  // namespace

WebKitWebContext* create_web_context(const WebSetup& setup, NativeApp& app) {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitMemoryPressureSettings* memory = web_process_memory_settings();
  auto* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  g_object_unref(data);
  // One page from the app's own files and no navigation: nothing is worth keeping for later,
  // such as the decoded screenshot shown while an answer is requested (8 MB at 1920x1080).
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, "app", serve_app_scheme, const_cast<WebSetup*>(&setup), nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  if (setup.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
  }
  return context;
}

void render_without_compositing(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

WebKitWebView* create_web_view(WebKitWebContext* context, NativeApp& app, const std::shared_ptr<NativeWindow>& window,
                               bool controlled_by_automation) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto binding = std::make_shared<ViewBinding>(ViewBinding{&app, window});
  connect_bound(content, "script-message-with-reply-received::tindrel", G_CALLBACK(on_bridge_call), binding);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler, nullptr);
  std::string shim = bridge_shim_source(window->bridge_token());
  WebKitUserScript* script = webkit_user_script_new(shim.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = webkit_settings_new();
#ifndef NDEBUG
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
  if (!window->has_alpha_visual().value_or(true)) render_without_compositing(settings);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            controlled_by_automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  connect_bound(view, "load-changed", G_CALLBACK(on_load_changed), binding);
  connect_bound(view, "button-press-event", G_CALLBACK(on_button_press), binding);
  connect_bound(view, "close", G_CALLBACK(on_view_close), binding);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  return view;
}

}  // namespace tindrel::desktop::gtk
