/*
 * Builds a nested dictionary from XML bytes with expat. redecodedChineseData is meant to run
 * first: expat has no decoder of its own for GB2312 or GBK, so such documents are turned into
 * UTF-8 and their declaration rewritten. dictionaryFromXML then checks the size and runs one
 * Builder, whose start, end and flush fill the tree through a stack of open elements. Attributes,
 * child elements and text share one dictionary per element, and closing an element simplifies it
 * to a string or removes it when empty. A refusal or an exception discards the whole result.
 */
#include "modules/data/transformation/XQTransXMLReader.h"

#include "XQEngine/foundation/XQStringUtils.h"

#include <expat.h>
#include <glib.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <string_view>

namespace {

// ASCII letters lower-cased, every other byte kept, so offsets stay those of the text.
std::string lowercased(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The whole of `bytes` converted to UTF-8 from `encoding`; nothing on any invalid sequence.
std::optional<std::string> convertToUTF8(std::string_view bytes, const char* encoding)
{
    // The length is taken from written because the converted text may itself hold zero bytes.
    gsize written = 0;
    std::unique_ptr<gchar, decltype(&g_free)> converted(
        g_convert(
            bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", encoding, nullptr, &written, nullptr),
        g_free);
    if (!converted)
        return std::nullopt;
    return std::string(converted.get(), written);
}

// Builds the dictionary from expat's events. The stack holds the slots of the open elements
// (the root's slot is inside the result); a slot stays where it is while its element is open,
// since only the open element's own dictionary and lists grow.
class Builder {
public:
    explicit Builder(const std::string& textKey)
        : m_textKey(textKey)
    {
    }

    std::optional<base::Value> run(std::span<const uint8_t> data)
    {
        XML_Parser parser = XML_ParserCreate(nullptr);
        if (!parser)
            return std::nullopt;
        std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> owner(parser, XML_ParserFree);
        m_parser = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Builder::startElement, &Builder::endElement);
        XML_SetCharacterDataHandler(parser, &Builder::characters);
        XML_SetEntityDeclHandler(parser, &Builder::entityDeclaration);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
        // The parser's status is not consulted: after a syntax error the elements read so far are
        // the result, so "<a><b>1</b>" without its last tag gives {"a": {"b": "1"}}. Nothing is
        // returned when no root element was reached or the reading was refused or failed.
        XML_Parse(
            parser, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), XML_TRUE);
        if (stopped() || !m_started)
            return std::nullopt;
        return std::move(m_result);
    }

    // The message of the refusal that stopped the reading, if one did.
    const char* refusal() const { return m_refusal; }

private:
    // An element being read. The parent and name are kept beside the slot because end may have to
    // remove the element's entry, which the slot alone cannot do.
    struct Open {
        base::Value* slot;
        std::string name;
        base::Value* parent;
    };

    // Nothing may unwind through expat: a failure inside a handler (memory running out) stops the
    // reading, and the document yields nothing.
    template <typename Handler> static void guarded(void* data, Handler handler)
    {
        auto& builder = *static_cast<Builder*>(data);
        try {
            handler(builder);
        } catch (const std::exception&) {
            builder.m_failed = true;
            XML_StopParser(builder.m_parser, XML_FALSE);
        }
    }
    static void startElement(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        guarded(data, [&](Builder& builder) { builder.start(name, attributes); });
    }
    static void endElement(void* data, const XML_Char*)
    {
        guarded(data, [](Builder& builder) { builder.end(); });
    }
    // Expat may deliver one run of text in several pieces, so they are gathered here and stored by
    // flush at the next start or end tag.
    static void characters(void* data, const XML_Char* text, int length)
    {
        guarded(data, [&](Builder& builder) {
            if (!builder.stopped())
                builder.m_buffer.append(text, static_cast<size_t>(length));
        });
    }
    // Entities could expand without bound or point outside the document: reading stops.
    static void entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
        const XML_Char*, const XML_Char*, const XML_Char*)
    {
        // Declarations stand in the DOCTYPE, ahead of the root, so no element has been started and
        // run returns nothing.
        XML_StopParser(static_cast<Builder*>(data)->m_parser, XML_FALSE);
    }

    // Expat may still call a handler after XML_StopParser, for instance for the end of an empty
    // element, so the handlers for elements and text test this first.
    bool stopped() const { return m_refusal || m_failed; }

    void refuse(const char* message)
    {
        m_refusal = message;
        XML_StopParser(m_parser, XML_FALSE);
    }

    // Counts a piece of the result against the budget; false (and the reading stopped) once the
    // budget is spent.
    bool spend(size_t length)
    {
        // The fixed cost per entry makes many tiny pieces count too: an element named "item" costs
        // 4 plus contentEntryCost. Reaching the limit exactly is still allowed.
        m_cost += length + XQTransXMLReader::contentEntryCost;
        if (m_cost <= XQTransXMLReader::maxContentCost)
            return true;
        refuse(XQTransXMLReader::tooLargeMessage);
        return false;
    }

    // The text of a text-key entry, when it holds texts only.
    static std::optional<std::string> joinedText(const base::Value& text)
    {
        if (text.is_string())
            return text.get<std::string>();
        if (!text.is_array())
            return std::nullopt;
        std::string joined;
        for (const auto& piece : text) {
            if (!piece.is_string())
                return std::nullopt;
            // Comparing addresses finds the first piece, so line breaks stand only between pieces:
            // ["a", "b"] gives "a\nb".
            if (&piece != &text.front())
                joined += '\n';
            joined += piece.get<std::string>();
        }
        return joined;
    }

    void start(const std::string& name, const XML_Char** attributes)
    {
        if (stopped())
            return;
        // Text before this tag belongs to the element still on top of the stack, so it must be
        // stored before the new one is pushed.
        flush();
        // The stack holds the ancestors only, so an element at level maxDepth is accepted and its
        // child is refused.
        if (m_stack.size() >= XQTransXMLReader::maxDepth) {
            refuse(XQTransXMLReader::nestedTooDeeplyMessage);
            return;
        }
        if (!spend(name.size()))
            return;
        base::Value element = base::Value::object();
        // Expat passes names and values in turn, ended by a null pointer.
        for (size_t i = 0; attributes[i] && attributes[i + 1]; i += 2) {
            if (!spend(std::char_traits<XML_Char>::length(attributes[i])
                    + std::char_traits<XML_Char>::length(attributes[i + 1])))
                return;
            element[attributes[i]] = attributes[i + 1];
        }
        if (!m_started) {
            m_started = true;
            m_result = base::Value::object();
            m_result[name] = std::move(element);
            m_stack.push_back({ &m_result[name], name, &m_result });
            return;
        }
        if (m_stack.empty())
            return;
        base::Value& parent = *m_stack.back().slot;
        // The first element of a name is stored alone, the second turns the entry into a list and
        // later ones are appended: "<b>1</b><b>2</b><b>3</b>" ends as ["1", "2", "3"]. An
        // attribute counts as an earlier entry, so id="7" followed by a child "<id>8</id>" gives
        // ["7", "8"].
        base::Value* slot = nullptr;
        auto found = parent.find(name);
        if (found == parent.end()) {
            parent[name] = std::move(element);
            slot = &parent[name];
        } else if (found->is_array()) {
            found->push_back(std::move(element));
            slot = &found->back();
        } else {
            // The earlier value is an attribute, a text or a closed element, so no slot on the
            // stack points at what is moved here.
            base::Value first = std::move(*found);
            *found = base::Value::array({ std::move(first), std::move(element) });
            slot = &found->back();
        }
        m_stack.push_back({ slot, name, &parent });
    }

    void end()
    {
        if (stopped())
            return;
        flush();
        if (m_stack.empty())
            return;
        // Copied, because the entry is still needed after the pop.
        Open open = m_stack.back();
        m_stack.pop_back();
        base::Value& element = *open.slot;
        if (!element.is_object())
            return;
        auto text = element.find(m_textKey);
        size_t others = element.size() - (text == element.end() ? 0 : 1);
        // Anything besides text keeps the dictionary: with the key "plainText", <b id="1">x</b>
        // stays {"id": "1", "plainText": "x"}, while <b>x</b> becomes "x" below.
        if (others > 0)
            return;
        base::Value& entry = (*open.parent)[open.name];
        if (text != element.end()) {
            // An element under the text key is no text: the element keeps its dictionary.
            if (auto joined = joinedText(*text))
                element = std::move(*joined);
            return;
        }
        // An element without content leaves no trace. In a list only its own, last item goes, so
        // "<b>1</b><b/>" leaves ["1"]. This carries upwards: in "<a><b/></a>" b is removed, then a
        // is empty too, and the result is an empty dictionary, not a failure.
        if (entry.is_array() && &entry.back() == open.slot)
            entry.erase(entry.size() - 1);
        else
            open.parent->erase(open.name);
    }

    void flush()
    {
        // Indentation between tags trims to nothing and is dropped. Text split by a removed child
        // is stored as two pieces: "<p>a<br/>b</p>" holds ["a", "b"] until end joins them.
        std::string piece = stringByTrimmingWhitespaceAndNewlines(m_buffer);
        m_buffer.clear();
        if (piece.empty() || m_stack.empty())
            return;
        base::Value& top = *m_stack.back().slot;
        if (!top.is_object() || !spend(piece.size()))
            return;
        auto text = top.find(m_textKey);
        if (text == top.end()) {
            top[m_textKey] = std::move(piece);
        } else if (text->is_array()) {
            text->push_back(std::move(piece));
        } else {
            // A text, or a child element named as the text key: both stay, in document order.
            base::Value first = std::move(*text);
            *text = base::Value::array({ std::move(first), std::move(piece) });
        }
    }

    // A reference, so the caller's key must outlive the builder.
    const std::string& m_textKey;
    XML_Parser m_parser = nullptr;
    bool m_started = false;
    base::Value m_result;
    std::vector<Open> m_stack;
    std::string m_buffer;
    // Running total for names, attributes and texts over the whole document; it is never lowered,
    // even when an empty element is removed.
    size_t m_cost = 0;
    const char* m_refusal = nullptr;
    bool m_failed = false;
};

} // namespace

namespace XQTransXMLReader {

std::optional<base::Value> dictionaryFromXML(
    std::span<const uint8_t> data, const std::string& textKey, std::string* refusal)
{
    if (data.size() > maxDocumentBytes) {
        if (refusal)
            *refusal = tooLargeMessage;
        return std::nullopt;
    }
    Builder builder(textKey);
    auto result = builder.run(data);
    // For any other failure the caller's string is left as it was, which is how parse knows to
    // give its general message.
    if (builder.refusal() && refusal)
        *refusal = builder.refusal();
    return result;
}

std::optional<std::vector<uint8_t>> redecodedChineseData(std::vector<uint8_t> data)
{
    if (data.empty())
        return data;
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    // Only a short head is examined, so documents that name neither encoding are returned without
    // converting the whole text.
    std::string_view head = bytes.size() > 100 ? bytes.substr(0, 100) : bytes.substr(0, bytes.size() - 1);
    std::optional<std::string> headText;
    if (g_utf8_validate(head.data(), static_cast<gssize>(head.size()), nullptr))
        headText = std::string(head);
    else
        headText = convertToUTF8(head, "GB18030");
    if (!headText)
        return data;
    std::string lowerHead = lowercased(*headText);
    std::vector<std::string> names;
    // The quotes are part of the match, so the bare letters gbk in a tag or text do not trigger a
    // conversion.
    for (const char* name : { "\"gb2312\"", "\"gbk\"" }) {
        if (lowerHead.find(name) != std::string::npos)
            names.push_back(name);
    }
    if (names.empty())
        return data;
    // GB18030 extends both GBK and GB2312, so one converter serves either name. Bytes that do not
    // convert give nothing, since the document cannot be read as declared.
    auto text = convertToUTF8(bytes, "GB18030");
    if (!text)
        return std::nullopt;
    // The declaration lies in the first 100 characters; only those are rewritten.
    const char* prefixEnd = g_utf8_offset_to_pointer(
        text->c_str(), std::min<glong>(100, g_utf8_strlen(text->c_str(), static_cast<gssize>(text->size()))));
    // The limit is 100 characters, which can be more bytes, so the cut never falls inside a
    // character.
    size_t prefixLength = static_cast<size_t>(prefixEnd - text->c_str());
    std::string prefix = text->substr(0, prefixLength);
    for (const auto& name : names) {
        std::string lowerPrefix = lowercased(prefix);
        size_t at = 0;
        // Both copies get the same replacement so that offsets found in the lower-case one stay
        // right in the other: "gb2312" with its quotes shrinks from 8 bytes to 7, "gbk" grows from
        // 5 to 7. The step of 7 passes over the text just inserted.
        while ((at = lowerPrefix.find(name, at)) != std::string::npos) {
            prefix.replace(at, name.size(), "\"utf-8\"");
            lowerPrefix.replace(at, name.size(), "\"utf-8\"");
            at += 7;
        }
    }
    std::string result = prefix + text->substr(prefixLength);
    return std::vector<uint8_t>(result.begin(), result.end());
}

} // namespace XQTransXMLReader
