/* The baseline: a bare GTK 3 WebKitGTK window that serves files of a folder under a
 * private scheme and answers a script-message handler, with the same probe script.
 *   bench_bare <dist-dir> <probe.js>                                                   */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* The folder being served is set from argv[1] before the main loop starts, and serve reads it. */
static const char *g_root;

/* Maps the request path to a file under g_root, with an empty path or "/" meaning index.html. Any
   path that cannot be read is answered with index.html instead. */
static void serve(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  const char *path = webkit_uri_scheme_request_get_path(request);
  if (!path || !*path || strcmp(path, "/") == 0) path = "/index.html";
  char *file = g_build_filename(g_root, path, NULL);
  gchar *contents = NULL;
  gsize size = 0;
  if (!g_file_get_contents(file, &contents, &size, NULL)) {
    g_free(file);
    file = g_build_filename(g_root, "index.html", NULL);
    g_file_get_contents(file, &contents, &size, NULL);
  }
  /* The type is chosen by the suffix of the file actually read, so the index.html fallback is sent
     as text/html, and "/app.js" is sent as text/javascript. */
  const char *type = g_str_has_suffix(file, ".js") ? "text/javascript"
                     : g_str_has_suffix(file, ".css") ? "text/css"
                                                       : "text/html";
  /* g_free is handed over as the destroy function, so the stream releases contents and only file
     is freed here. */
  GInputStream *stream = g_memory_input_stream_new_from_data(contents, (gssize)size, g_free);
  webkit_uri_scheme_request_finish(request, stream, (gint64)size, type);
  g_object_unref(stream);
  g_free(file);
}

/* Answers every message from the "tavli" handler with null, so each call the page makes gets a
   reply. bench_ready prints "ready", and bench_done prints the ms and calls fields and then ends
   the main loop. */
static gboolean on_message(WebKitUserContentManager *m, JSCValue *value, WebKitScriptMessageReply *reply,
                           gpointer data) {
  (void)m;
  (void)data;
  JSCValue *cmd = jsc_value_object_get_property(value, "cmd");
  /* The string is newly allocated and freed after the reply. */
  char *name = jsc_value_to_string(cmd);
  if (strcmp(name, "bench_ready") == 0) {
    printf("ready\n");
    fflush(stdout);
  } else if (strcmp(name, "bench_done") == 0) {
    JSCValue *args = jsc_value_object_get_property(value, "args");
    JSCValue *ms = jsc_value_object_get_property(args, "ms");
    JSCValue *calls = jsc_value_object_get_property(args, "calls");
    printf("roundtrip %.3f %d\n", jsc_value_to_double(ms), jsc_value_to_int32(calls));
    fflush(stdout);
    g_object_unref(ms);
    g_object_unref(calls);
    g_object_unref(args);
    gtk_main_quit();
  }
  JSCValue *result = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
  g_free(name);
  g_object_unref(cmd);
  /* TRUE tells WebKit this handler has taken care of the reply. */
  return TRUE;
}

int main(int argc, char **argv) {
  /* Both the folder and the probe path are needed; otherwise the program exits with status 2. */
  if (argc < 3) return 2;
  g_root = argv[1];
  gchar *probe = NULL;
  if (!g_file_get_contents(argv[2], &probe, NULL, NULL)) return 2;
  gtk_init(NULL, NULL);

  WebKitWebContext *context = webkit_web_context_new();
  /* The "bare" scheme is registered as secure and CORS-enabled, so the page loads as a secure
     origin and its requests across the scheme are allowed. */
  webkit_web_context_register_uri_scheme(context, "bare", serve, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

  WebKitUserContentManager *content = webkit_user_content_manager_new();
  /* The probe is injected into the top frame at document start, before the page's content is
     parsed. */
  WebKitUserScript *script = webkit_user_script_new(probe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(content, script);
  /* The name "tavli" must match the detail in the signal connected below; the page reaches it
     through window.webkit.messageHandlers.tavli. */
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "tavli", NULL);
  g_signal_connect(content, "script-message-with-reply-received::tavli", G_CALLBACK(on_message), NULL);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 960, 640);
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, NULL));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  /* This load goes through serve, which returns index.html from g_root. */
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_main();
  return 0;
}
