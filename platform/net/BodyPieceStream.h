#pragma once

// A request body of pieces (bytes and whole files) as one input stream, read piece by piece as
// the body is sent: a body of large files never sits in memory. Each file is opened when its
// turn comes and gives exactly the size it had when the stream was made; a file that has
// shrunk or cannot be opened by then fails the read.

#include "platform/net/URLRequest.h"

#include <cstdint>
#include <vector>

typedef struct _GInputStream GInputStream;
typedef struct _GError GError;

namespace net {

// A new stream of the pieces (owned by the caller) and the length it will give, or none with
// `error` set when a file cannot be read.
GInputStream* newBodyPieceStream(const std::vector<BodyPiece>& pieces, int64_t& length, GError** error);

} // namespace net
