#pragma once

#include "platform/base/Value.h"

#include <string>

namespace device {

// The cameras of the simulated device. What a capture takes is a fixture: the picture file (its
// EXIF data is the capture's metadata) or the movie file. What the running camera sees (the
// frames of a capture session, media::CameraSource) is the feed: a picture shown still, a movie
// played in a loop, or a moving test pattern when none is set. Main thread.
class Camera {
public:
    // Whether there is a camera (false: a device without one).
    bool isAvailable() const { return m_available; }
    void setAvailable(bool available) { m_available = available; }
    bool hasFrontCamera() const { return m_front; }
    void setHasFrontCamera(bool front) { m_front = front; }

    const std::string& pictureFile() const { return m_pictureFile; }
    void setPictureFile(std::string path) { m_pictureFile = std::move(path); }
    const std::string& movieFile() const { return m_movieFile; }
    void setMovieFile(std::string path) { m_movieFile = std::move(path); }
    // What a press of the shutter takes: the movie in video capture mode, else the picture.
    const std::string& captureFile(bool videoCapture) const
    {
        return videoCapture ? m_movieFile : m_pictureFile;
    }

    // A picture or movie file; empty: the test pattern.
    const std::string& feedFile() const { return m_feedFile; }
    void setFeedFile(std::string path) { m_feedFile = std::move(path); }

    // A device profile's "camera" object: {"available": bool, "front": bool, "feed": path,
    // "picture": path, "movie": path}; keys missing or of another type leave their value.
    void load(const base::Value& json);
    void reset() { *this = Camera(); }

private:
    bool m_available = true;
    bool m_front = true;
    std::string m_pictureFile;
    std::string m_movieFile;
    std::string m_feedFile;
};

} // namespace device
