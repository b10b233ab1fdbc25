#include "platform/text_application.h"

#include <gio/gio.h>

namespace platform {

TextApplicationStart StartDefaultTextApplication(const std::string& absolutePath) {
    GAppInfo* app = g_app_info_get_default_for_type("text/plain", FALSE);
    if (!app) return TextApplicationStart::NoApplication;
    GFile* file = g_file_new_for_path(absolutePath.c_str());
    GList files{};
    files.data = file;
    GError* error = nullptr;
    const gboolean started = g_app_info_launch(app, &files, nullptr, &error);
    if (error) g_error_free(error);
    g_object_unref(file);
    g_object_unref(app);
    return started ? TextApplicationStart::Started : TextApplicationStart::Failed;
}

}  // namespace platform
