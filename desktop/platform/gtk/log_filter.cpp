/*
 * Installs a structured log writer and a default handler that both do nothing, so records reaching
 * either are discarded.
 */
#include "log_filter.h"

#include <glib.h>

namespace platform::gtk {
namespace {

GLogWriterOutput drop_structured(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

void drop_unstructured(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

void drop_log_records() {
    g_log_set_writer_func(drop_structured, nullptr, nullptr);
    g_log_set_default_handler(drop_unstructured, nullptr);
}

}  // namespace platform::gtk
