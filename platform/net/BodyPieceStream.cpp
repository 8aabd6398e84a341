/*
 * Presents a list of byte blocks and files as one GIO input stream. The factory measures the
 * files, adds up the length and hands the prepared pieces to a new GObject, whose state keeps the
 * current piece, the offset in it and the one open file. Synchronous and asynchronous reads share
 * one routine, which moves through the pieces in order and cannot go back. Closing and finalizing
 * both release the open file through the same helper.
 */
#include "platform/net/BodyPieceStream.h"

#include <gio/gio.h>

#include <algorithm>

namespace net::bodypiecestream {

// A piece as the stream reads it: its bytes, or its file and the size it is read to.
struct StreamPiece {
    std::vector<uint8_t> bytes;
    std::string filePath;
    // Measured when the stream is made and used as the read limit, so bytes appended to the file
    // later are not sent and the total still matches the length reported then.
    goffset fileSize = 0;
};

struct PieceStreamState {
    std::vector<StreamPiece> pieces;
    // Equals pieces.size() once everything has been read; further reads then return 0, the end of
    // the stream.
    size_t index = 0;
    // Within the current piece: the bytes read of it, and its open file.
    goffset offset = 0;
    GInputStream* file = nullptr;
};

} // namespace net::bodypiecestream

struct XQBodyPieceStream {
    // The parent instance must stay first: GObject treats a pointer to this struct as a pointer to
    // its parent.
    GInputStream parent;
    net::bodypiecestream::PieceStreamState* state;
};

struct XQBodyPieceStreamClass {
    GInputStreamClass parent;
};

G_DEFINE_TYPE(XQBodyPieceStream, xq_body_piece_stream, G_TYPE_INPUT_STREAM)

namespace net::bodypiecestream {

// Clearing the pointer lets this run repeatedly, as happens when a stream is closed and later
// finalized.
void closeCurrentFile(PieceStreamState& state)
{
    if (state.file) {
        g_input_stream_close(state.file, nullptr, nullptr);
        g_object_unref(state.file);
        state.file = nullptr;
    }
}

// One call never crosses a piece boundary, so it may return less than asked. With 3 bytes followed
// by a 5-byte file and a count of 4, full file reads give 3, 4, 1 and then 0.
gssize readPieces(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error)
{
    PieceStreamState& state = *reinterpret_cast<XQBodyPieceStream*>(stream)->state;
    while (state.index < state.pieces.size()) {
        StreamPiece& piece = state.pieces[state.index];
        if (piece.filePath.empty()) {
            size_t left = piece.bytes.size() - static_cast<size_t>(state.offset);
            if (left > 0) {
                size_t taken = std::min(left, count);
                std::copy_n(piece.bytes.data() + state.offset, taken, static_cast<uint8_t*>(buffer));
                state.offset += static_cast<goffset>(taken);
                return static_cast<gssize>(taken);
            }
        } else if (state.offset < piece.fileSize) {
            if (!state.file) {
                GFile* handle = g_file_new_for_path(piece.filePath.c_str());
                GFileInputStream* input = g_file_read(handle, cancellable, error);
                g_object_unref(handle);
                if (!input)
                    return -1;
                state.file = G_INPUT_STREAM(input);
            }
            // A short read is fine, since the offset advances by what arrived and the next call
            // asks for the rest.
            gsize wanted = static_cast<gsize>(std::min<goffset>(piece.fileSize - state.offset, count));
            gssize got = g_input_stream_read(state.file, buffer, wanted, cancellable, error);
            if (got < 0)
                return -1;
            // End of file before the measured size. Returning 0 here would look like a normal end
            // of the body, with fewer bytes than the length reported.
            if (got == 0) {
                g_set_error(error, G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT,
                    "the file %s became shorter while it was sent", piece.filePath.c_str());
                return -1;
            }
            state.offset += got;
            return got;
        }
        closeCurrentFile(state);
        ++state.index;
        state.offset = 0;
    }
    return 0;
}

// Reads at once on the calling thread (the session's): the pieces are memory and local files,
// whose reads do not wait on the network, and a thread for each read of a large body would cost
// more than the read.
void readPiecesAsync(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
    GAsyncReadyCallback callback, gpointer data)
{
    // The result goes through a GTask although it is already known, so the callback gets it in the
    // usual GIO way. The task takes over the error.
    GTask* task = g_task_new(stream, cancellable, callback, data);
    GError* error = nullptr;
    gssize got = readPieces(stream, buffer, count, cancellable, &error);
    if (got < 0)
        g_task_return_error(task, error);
    else
        g_task_return_int(task, got);
    g_object_unref(task);
}

gssize readPiecesFinish(GInputStream*, GAsyncResult* result, GError** error)
{
    return g_task_propagate_int(G_TASK(result), error);
}

// Position is kept and success is reported even if closing the file failed.
gboolean closePieces(GInputStream* stream, GCancellable*, GError**)
{
    closeCurrentFile(*reinterpret_cast<XQBodyPieceStream*>(stream)->state);
    return TRUE;
}

} // namespace net::bodypiecestream

static void xq_body_piece_stream_finalize(GObject* object)
{
    auto* stream = reinterpret_cast<XQBodyPieceStream*>(object);
    net::bodypiecestream::closeCurrentFile(*stream->state);
    delete stream->state;
    // The parent's finalize comes last because it ends the instance that holds the state pointer.
    G_OBJECT_CLASS(xq_body_piece_stream_parent_class)->finalize(object);
}

static void xq_body_piece_stream_class_init(XQBodyPieceStreamClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = xq_body_piece_stream_finalize;
    G_INPUT_STREAM_CLASS(klass)->read_fn = net::bodypiecestream::readPieces;
    G_INPUT_STREAM_CLASS(klass)->read_async = net::bodypiecestream::readPiecesAsync;
    G_INPUT_STREAM_CLASS(klass)->read_finish = net::bodypiecestream::readPiecesFinish;
    G_INPUT_STREAM_CLASS(klass)->close_fn = net::bodypiecestream::closePieces;
}

static void xq_body_piece_stream_init(XQBodyPieceStream* stream)
{
    // GObject allocates the instance without running C++ constructors, so the state with its
    // vector needs its own new, paired with the delete in finalize.
    stream->state = new net::bodypiecestream::PieceStreamState;
}

namespace net {

GInputStream* newBodyPieceStream(const std::vector<BodyPiece>& pieces, int64_t& length, GError** error)
{
    std::vector<bodypiecestream::StreamPiece> read;
    length = 0;
    for (const BodyPiece& piece : pieces) {
        bodypiecestream::StreamPiece taken;
        if (piece.filePath.empty()) {
            taken.bytes = piece.bytes;
            length += static_cast<int64_t>(taken.bytes.size());
        } else {
            GFile* file = g_file_new_for_path(piece.filePath.c_str());
            GFileInfo* info = g_file_query_info(
                file, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, nullptr, error);
            g_object_unref(file);
            // On this path length holds just the sum of the pieces before the failing one.
            if (!info)
                return nullptr;
            taken.filePath = piece.filePath;
            taken.fileSize = g_file_info_get_size(info);
            g_object_unref(info);
            length += taken.fileSize;
        }
        read.push_back(std::move(taken));
    }
    auto* stream = static_cast<XQBodyPieceStream*>(g_object_new(xq_body_piece_stream_get_type(), nullptr));
    stream->state->pieces = std::move(read);
    return G_INPUT_STREAM(stream);
}

} // namespace net
