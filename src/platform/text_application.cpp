/*
 * Starts desktop applications through GIO and reports the outcome as a DesktopStart. Each function
 * creates its GIO objects, makes one lookup or launch call, then releases every object it created;
 * Outcome turns a launch result and its error into the enum.
 */
#include "platform/text_application.h"

#include <gio/gio.h>

namespace platform {

namespace {

// Takes ownership of error and frees it. A failed start maps G_IO_ERROR_NOT_SUPPORTED to
// NoApplication and G_IO_ERROR_NOT_FOUND to NotFound; any other code or domain, or no error at
// all, stays Failed.
DesktopStart Outcome(gboolean started, GError* error) {
    DesktopStart result = DesktopStart::Started;
    if (!started) {
        result = DesktopStart::Failed;
        if (error && error->domain == G_IO_ERROR) {
            if (error->code == G_IO_ERROR_NOT_SUPPORTED) result = DesktopStart::NoApplication;
            if (error->code == G_IO_ERROR_NOT_FOUND) result = DesktopStart::NotFound;
        }
    }
    if (error) g_error_free(error);
    return result;
}

}  // namespace

DesktopStart StartDefaultTextApplication(const std::string& absolutePath) {
    GAppInfo* app = g_app_info_get_default_for_type("text/plain", FALSE);
    if (!app) return DesktopStart::NoApplication;
    GFile* file = g_file_new_for_path(absolutePath.c_str());
    // A value-initialised node has null next and prev, so it is a one-file list that needs no
    // allocation.
    GList files{};
    files.data = file;
    GError* error = nullptr;
    const gboolean started = g_app_info_launch(app, &files, nullptr, &error);
    if (error) g_error_free(error);
    g_object_unref(file);
    g_object_unref(app);
    return started ? DesktopStart::Started : DesktopStart::Failed;
}

DesktopStart OpenWithDefaultApplication(const std::string& uri) {
    GError* error = nullptr;
    const gboolean started = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    return Outcome(started, error);
}

bool HasApplicationForFile(const std::string& absolutePath) {
    GFile* file = g_file_new_for_path(absolutePath.c_str());
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                        nullptr, nullptr);
    g_object_unref(file);
    // Without a type GIO cannot tell; the opener then says what it finds.
    if (!info) return true;
    const char* type = g_file_info_get_content_type(info);
    GAppInfo* app = type ? g_app_info_get_default_for_type(type, FALSE) : nullptr;
    // A file with no content type counts as openable, as a failed query does.
    const bool found = !type || app;
    if (app) g_object_unref(app);
    g_object_unref(info);
    return found;
}

}  // namespace platform
