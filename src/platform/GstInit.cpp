/*
 * call_once runs gst_init_check exactly once; the result and message stay in statics, so every
 * later caller gets that first outcome.
 */
#include "platform/GstInit.h"

#include <gst/gst.h>

#include <mutex>

bool InitGstreamer(std::string& error) {
    static std::once_flag once;
    static bool ok = false;
    static std::string message;
    std::call_once(once, [] {
        GError* err = nullptr;
        ok = gst_init_check(nullptr, nullptr, &err);
        if (!ok) message = err ? err->message : "gst_init_check failed";
        if (err) g_error_free(err);
    });
    error = message;
    return ok;
}
