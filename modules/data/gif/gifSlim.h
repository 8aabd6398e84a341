#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "platform/base/Value.h"

#include <memory>
#include <optional>
#include <string>

class XQModuleMethodContext;

// The GIF slimming module: a lighter copy of an animated GIF keeping some of its frames, and the
// frame count of a GIF. Stateless. Files are read, decoded and written off the main thread (on
// the image decoding queue), one frame decoded at a time; every call is answered once, finally,
// on the main thread, and failures are results.
//
//   "slim" {"path", "count" (default half the frames)} -> {"status": true, "path"}: `count`
//       frames spread from the first on (every F / count-th), sharing the source's whole duration
//       equally, looping for ever, written to Documents/<milliseconds since 1970>.gif. A still
//       image gives a one-frame GIF. {"status": false} when nothing decodes (an image beyond the
//       pixel cap does not), no frame is kept, the frames together pass
//       base::limits::maxAnimationPixels, or the GIF cannot be encoded or written.
//   "getGifCount" {"path"} -> {"count"}: 0 for a still image, a missing file or no GIF.
//
// Paths go through the engine's confinement for reading; a refused path reads as a missing file.
class gifSlim : public XQModule {
public:
    void jsmethod_slim(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_getGifCount(const std::shared_ptr<XQModuleMethodContext>& context);
};
