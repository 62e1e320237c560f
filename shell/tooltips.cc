// The web view's tooltips (the page's `title` texts) on one line.
//
// GTK 4.8 limits a tooltip's line to as many average Latin character widths as its text has
// characters. A Chinese character is about two of those wide, so an emoji's Chinese name wraps
// after every one or two characters and the tooltip grows into a column over the emoji. The web
// view fills the tooltip in its class handler; the handler here runs that first and then widens
// the limit to the text's measured width, up to GTK's own cap of 50 such widths, so a name reads
// as one line and a long text still wraps where GTK would wrap it. It finds GTK's tooltip label
// by type name; when that changes it does nothing, and it can go once GTK measures the text.
#include <algorithm>

#include "app_private.h"

namespace shell {
namespace {

constexpr int kMaxLineChars = 50;  // GTK's cap on a tooltip line, in average character widths

GtkLabel* find_label(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_LABEL(child) && gtk_widget_get_visible(child)) return GTK_LABEL(child);
    if (GtkLabel* label = find_label(child)) return label;
  }
  return nullptr;
}

void widen_to_text(GtkLabel* label) {
  const char* text = gtk_label_get_text(label);
  // GTK leaves text with line breaks unwrapped.
  if (!gtk_label_get_wrap(label) || !text || !*text) return;
  g_autoptr(PangoLayout) layout = gtk_widget_create_pango_layout(GTK_WIDGET(label), text);
  int text_width = 0;
  pango_layout_get_size(layout, &text_width, nullptr);
  // The same character width GTK counts the limit in.
  PangoFontMetrics* metrics =
      pango_context_get_metrics(gtk_widget_get_pango_context(GTK_WIDGET(label)), nullptr, nullptr);
  const int char_width = std::max(pango_font_metrics_get_approximate_char_width(metrics),
                                  pango_font_metrics_get_approximate_digit_width(metrics));
  pango_font_metrics_unref(metrics);  // no scoped holder for it in Pango 1.50
  if (char_width <= 0) return;
  const int chars = std::min((text_width + char_width - 1) / char_width, kMaxLineChars);
  if (chars > gtk_label_get_max_width_chars(label)) gtk_label_set_max_width_chars(label, chars);
}

gboolean on_query_tooltip(GtkWidget* view, int x, int y, gboolean keyboard, GtkTooltip* tooltip, gpointer) {
  auto* widget_class = GTK_WIDGET_GET_CLASS(view);
  if (!widget_class->query_tooltip || !widget_class->query_tooltip(view, x, y, keyboard, tooltip)) return FALSE;
  if (GtkLabel* label = tooltip_label(view)) widen_to_text(label);
  return TRUE;  // shown: the class handler has run and is not run again
}

}  // namespace

// GTK's tooltip window hangs below the native widget it belongs to (the application window).
GtkLabel* tooltip_label(GtkWidget* view) {
  const GType tooltip_window = g_type_from_name("GtkTooltipWindow");
  auto* native = GTK_WIDGET(gtk_widget_get_native(view));
  if (!tooltip_window || !native) return nullptr;
  for (GtkWidget* child = gtk_widget_get_first_child(native); child; child = gtk_widget_get_next_sibling(child)) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(child, tooltip_window)) return find_label(child);
  }
  return nullptr;
}

void keep_tooltips_on_one_line(WebKitWebView* view) {
  g_signal_connect(view, "query-tooltip", G_CALLBACK(on_query_tooltip), nullptr);
}

}  // namespace shell
