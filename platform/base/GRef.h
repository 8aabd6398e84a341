#pragma once

// Owners for GLib's C resources, so that no branch frees by hand. Include this only in sources
// that use GLib already: it brings in <glib-object.h>.

#include "platform/base/Owned.h"

#include <glib-object.h>

namespace base {

// Owns one reference to a GObject (a WebKit, GIO or libsoup object). adopt() takes over a
// reference the caller got (from a _new or a _finish call); retain() adds one of its own.
template <typename T> class GRef : public Owned<T, g_object_unref> {
public:
    GRef() = default;
    static GRef adopt(T* object) { return GRef(object); }
    static GRef retain(T* object)
    {
        if (object)
            g_object_ref(object);
        return GRef(object);
    }

private:
    explicit GRef(T* object)
        : Owned<T, g_object_unref>(object)
    {
    }
};

using GCharPtr = Owned<char, g_free>;
using GErrorPtr = Owned<GError, g_error_free>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using GUriPtr = Owned<GUri, g_uri_unref>;
using GDateTimePtr = Owned<GDateTime, g_date_time_unref>;

} // namespace base
