#pragma once

#include <string>

// What the document previewer can show of a file, decided from the file's type (its content
// type, guessed from the name and the first bytes): PDF pages, an image, or plain text.
enum class XQDocumentKind { None, PDF, Image, Text };

class XQDocumentKinds {
public:
    // None for a file that does not exist, cannot be read, or is of a type the previewer does
    // not show.
    static XQDocumentKind kindOfFile(const std::string& path);
};
