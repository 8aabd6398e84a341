#pragma once

#include "XQEngine/bridge/XQModule.h"
#include "platform/base/Value.h"

#include <memory>

class XQModuleMethodContext;

// The image EXIF module: the properties of an image file, and a copy of an image with its date,
// comment and GPS fields set. Stateless; main thread; every answer is final, and failures are
// results ({"status": false, "msg"}), never error dictionaries.
//
//   "getValue" {"path"} -> {"status": true, "value": properties}: "PixelWidth", "PixelHeight",
//       "ColorModel", "Depth", "Orientation" (when the file tells), and the metadata
//       groups "{TIFF}", "{Exif}" and "{GPS}" under the field names of the EXIF standard ("GPS"
//       left off the GPS ones: "Latitude", "LatitudeRef" ...). Latitude and longitude are
//       decimal degrees, other fields their text. A file that holds no image: an empty "value".
//   "setValue" {"path", "exif": {"userComment", "dateTimeOriginal"}, "gps": {"latitude",
//       "latitudeRef", "longitude", "longitudeRef"}} -> {"status": true, "msg": "添加exif信息成功",
//       "imagePath"}: the file's bytes with new Exif and GPS groups holding just the given fields
//       (the other groups are kept), written to Documents/<milliseconds since 1970>.jpeg. JPEG
//       and PNG files (an "eXIf" chunk) can carry the fields; other types answer the failure.
//
// Paths go through the engine's confinement for reading; a refused path reads as a missing file.
class XQImageEXIF : public XQModule {
public:
    void jsmethod_getValue(const std::shared_ptr<XQModuleMethodContext>& context);
    void jsmethod_setValue(const std::shared_ptr<XQModuleMethodContext>& context);
};
