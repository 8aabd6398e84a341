/*
 * Turns an XML document into nested dictionaries, lists and texts, and offers helpers for reading
 * that result. Parsing first brings the bytes into an encoding expat can read, then streams them
 * through a builder whose callbacks keep a stack of open elements and fold each closed element
 * into its parent. The result is a dictionary with the root element's name as its one key, so
 * lookup paths begin with that name. The helpers pick a node by dotted path, even out the
 * difference between one and several children, and fill runtime-created objects through their
 * setters.
 */
#include "XQEngine/widget/XQXMLParser.h"

#include "XQEngine/runtime/XQObject.h"
#include "XQEngine/runtime/XQRuntime.h"
#include "platform/base/ASCII.h"
#include "platform/base/Log.h"

#include <cerrno>
#include <expat.h>
#include <iconv.h>
#include <map>

namespace {

constexpr std::string_view defaultCustomerKey = "plainText";

// One open element while the document streams by.
struct OpenElement {
    std::string name;
    base::Value attributes = base::Value::object();
    // Child name to the values of its occurrences, in document order.
    std::map<std::string, std::vector<base::Value>> children;
};

// Serves one parse only: the stack, text and refusal reason are never reset. The callbacks are
// static because expat takes plain functions; they find the builder through the user data pointer.
class TreeBuilder {
public:
    explicit TreeBuilder(std::string customerKey)
        : m_customerKey(std::move(customerKey))
    {
    }

    std::optional<base::Value> run(XML_Parser parser, std::span<const uint8_t> data, std::string& error)
    {
        m_parser = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &TreeBuilder::startElement, &TreeBuilder::endElement);
        XML_SetCharacterDataHandler(parser, &TreeBuilder::characters);
        XML_SetCdataSectionHandler(parser, &TreeBuilder::startCdata, &TreeBuilder::endCdata);
        // Any entity declaration ends the parse, so a short document cannot grow through nested
        // entities. Built-in ones such as &amp; need no declaration and still work.
        XML_SetEntityDeclHandler(parser, &TreeBuilder::entityDeclaration);
        XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);

        // Documents larger than an int can say are no configuration files.
        if (data.size() > static_cast<size_t>(INT32_MAX)) {
            error = "document too large";
            return std::nullopt;
        }
        auto status = XML_Parse(
            parser, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), XML_TRUE);
        if (status != XML_STATUS_OK || !m_result) {
            // A stop requested by refuse() makes expat report only a general abort, so the reason
            // stored there takes precedence over expat's own text.
            if (m_refusal.empty())
                m_refusal = XML_ErrorString(XML_GetErrorCode(parser));
            error = m_refusal + " at line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ", column "
                + std::to_string(XML_GetCurrentColumnNumber(parser));
            return std::nullopt;
        }
        return std::move(m_result);
    }

private:
    static TreeBuilder& self(void* data) { return *static_cast<TreeBuilder*>(data); }

    void refuse(std::string reason)
    {
        m_refusal = std::move(reason);
        // XML_FALSE makes the stop final, and XML_Parse then returns an error. Expat may still
        // deliver a few callbacks after this, so handlers must cope with being called once more.
        XML_StopParser(m_parser, XML_FALSE);
    }

    static void startElement(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto& builder = self(data);
        // The stack holds the enclosing elements, so maxDepth levels are accepted and the next one
        // is refused. This also bounds the nesting of the resulting value.
        if (builder.m_open.size() >= XQXMLParser::maxDepth) {
            builder.refuse("elements nested too deeply");
            return;
        }
        OpenElement element;
        element.name = name;
        for (size_t i = 0; attributes[i] && attributes[i + 1]; i += 2)
            element.attributes[attributes[i]] = attributes[i + 1];
        builder.m_open.push_back(std::move(element));
        builder.m_text.clear();
        builder.m_foundCharacters = false;
        // Stays true only until some element closes. When endElement finds it still true, the
        // closing element had no child elements.
        builder.m_elementStarted = true;
    }

    // Folds the closed element into its parent. For example, <a>hi</a> gives "hi", <a x="1">hi</a>
    // gives {"x": "1", "plainText": "hi"} under the default key, and <a/> gives an empty
    // dictionary.
    static void endElement(void* data, const XML_Char*)
    {
        auto& builder = self(data);
        if (builder.m_open.empty())
            return;
        OpenElement element = std::move(builder.m_open.back());
        builder.m_open.pop_back();

        base::Value value;
        if (builder.m_elementStarted) {
            // A leaf: its attributes with its text, or its text alone, or an empty dictionary.
            value = std::move(element.attributes);
            if (builder.m_foundCharacters) {
                if (value.empty())
                    value = builder.m_text;
                else
                    value[builder.m_customerKey] = builder.m_text;
            }
        } else {
            // Text mixed with child elements is dropped. A child with the same name as an
            // attribute replaces it.
            value = std::move(element.attributes);
            for (auto& [childName, occurrences] : element.children) {
                // One occurrence is stored bare and several as an array, so the shape depends on
                // the document; getAsArray lets callers treat both alike.
                if (occurrences.size() == 1)
                    value[childName] = std::move(occurrences.front());
                else
                    value[childName] = base::Value(std::move(occurrences));
            }
        }

        if (builder.m_open.empty())
            builder.m_result = base::Value { { element.name, std::move(value) } };
        else
            builder.m_open.back().children[element.name].push_back(std::move(value));
        builder.m_text.clear();
        builder.m_elementStarted = false;
    }

    // Expat may hand over one run of text in several pieces, hence the append. CDATA content is
    // skipped: x<![CDATA[y]]>z yields "xz". Whitespace is kept as it is.
    static void characters(void* data, const XML_Char* text, int length)
    {
        auto& builder = self(data);
        if (builder.m_inCdata || length <= 0)
            return;
        builder.m_foundCharacters = true;
        builder.m_text.append(text, static_cast<size_t>(length));
    }

    static void startCdata(void* data) { self(data).m_inCdata = true; }
    static void endCdata(void* data) { self(data).m_inCdata = false; }

    static void entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
        const XML_Char*, const XML_Char*, const XML_Char*)
    {
        self(data).refuse("entity declarations are not accepted");
    }

    std::string m_customerKey;
    XML_Parser m_parser = nullptr;
    std::vector<OpenElement> m_open;
    std::string m_text;
    bool m_foundCharacters = false;
    bool m_elementStarted = false;
    bool m_inCdata = false;
    std::optional<base::Value> m_result;
    std::string m_refusal;
};

// The encoding named by the XML declaration when the document starts with one in ASCII bytes.
std::optional<std::string> declaredEncoding(std::span<const uint8_t> data)
{
    // Only the first 256 bytes are searched, so a declaration that ends later counts as absent.
    // UTF-16 input does not match the ASCII prefix either and is left to expat's own detection.
    std::string_view text(reinterpret_cast<const char*>(data.data()), std::min<size_t>(data.size(), 256));
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (!text.starts_with("<?xml"))
        return std::nullopt;
    size_t end = text.find("?>");
    if (end == std::string_view::npos)
        return std::nullopt;
    std::string_view declaration = text.substr(0, end);
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return std::nullopt;
    at = declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos)
        return std::nullopt;
    // The closing quote must be the same character as the opening one, as XML allows either kind.
    size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return std::string(declaration.substr(at + 1, close - at - 1));
}

bool expatKnowsEncoding(std::string_view encoding)
{
    std::string name = base::asciiLowercase(encoding);
    return name == "utf-8" || name == "utf-16" || name == "iso-8859-1" || name == "us-ascii";
}

// Converts the whole document, or gives nothing when iconv does not know the encoding or the bytes
// are invalid in it.
std::optional<std::vector<uint8_t>> convertToUTF8(std::span<const uint8_t> data, const std::string& encoding)
{
    iconv_t converter = iconv_open("UTF-8", encoding.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // A first guess, 216 bytes for 100 of input; the extra 16 keep the size above zero, so
    // doubling always makes room.
    std::vector<uint8_t> out(data.size() * 2 + 16);
    char* input = const_cast<char*>(reinterpret_cast<const char*>(data.data()));
    size_t inputLeft = data.size();
    size_t written = 0;
    bool ok = true;
    while (inputLeft > 0) {
        // Recomputed each round, because a resize may move the buffer.
        char* output = reinterpret_cast<char*>(out.data() + written);
        size_t outputLeft = out.size() - written;
        size_t result = iconv(converter, &input, &inputLeft, &output, &outputLeft);
        // Updated before the result is checked: on E2BIG iconv has already written part of the
        // output and advanced the input, and the next round continues from there.
        written = out.size() - outputLeft;
        if (result != static_cast<size_t>(-1))
            continue;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        ok = false; // an invalid or incomplete sequence
        break;
    }
    iconv_close(converter);
    if (!ok)
        return std::nullopt;
    out.resize(written);
    return out;
}

std::string capitalised(std::string_view name)
{
    std::string out(name);
    if (!out.empty() && out.front() >= 'a' && out.front() <= 'z')
        out.front() = static_cast<char>(out.front() - 'a' + 'A');
    return out;
}

} // namespace

std::optional<base::Value> XQXMLParser::parseData(std::span<const uint8_t> data)
{
    if (!m_custormerKey)
        m_custormerKey = std::string(defaultCustomerKey);
    // Cleared so that a failure of an earlier parse is not reported for this one.
    m_error.clear();

    // Declared out here because `data` will point into it until parsing is done.
    std::optional<std::vector<uint8_t>> converted;
    const char* encodingOverride = nullptr;
    if (auto encoding = declaredEncoding(data); encoding && !expatKnowsEncoding(*encoding)) {
        converted = convertToUTF8(data, *encoding);
        if (!converted) {
            m_error = "unsupported or invalid encoding " + *encoding;
            base::Log::line("config.xml parse error:" + m_error);
            return std::nullopt;
        }
        data = *converted;
        // The converted text still carries its old declaration; the override makes expat ignore
        // that name, which it would otherwise reject.
        encodingOverride = "UTF-8";
    }

    XML_Parser parser = XML_ParserCreate(encodingOverride);
    if (!parser) {
        m_error = "out of memory";
        return std::nullopt;
    }
    TreeBuilder builder(*m_custormerKey);
    auto result = builder.run(parser, data, m_error);
    XML_ParserFree(parser);
    if (!result)
        base::Log::line("config.xml parse error:" + m_error);
    return result;
}

// A dictionary becomes a list of one and an array is returned unchanged. Anything else, including
// a lone text, gives an empty array.
base::Value XQXMLParser::getAsArray(const base::Value& value)
{
    if (value.is_object())
        return base::Value::array({ value });
    if (value.is_array())
        return value;
    return base::Value::array();
}

// Walks one dictionary per path part: "widget.name" looks up "widget", then "name" inside it.
// Arrays are not entered, so a path through a repeated element finds nothing. The node is returned
// as a copy.
std::optional<base::Value> XQXMLParser::getDataAtPath(std::string_view path, const base::Value& resultObject)
{
    const base::Value* node = &resultObject;
    size_t start = 0;
    while (true) {
        size_t dot = path.find('.', start);
        std::string_view key = path.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!node->is_object())
            return std::nullopt;
        auto found = node->find(key);
        if (found == node->end())
            return std::nullopt;
        node = &*found;
        if (dot == std::string_view::npos)
            return *node;
        start = dot + 1;
    }
}

// Makes one object per dictionary and skips other items and failed creations, so the result may be
// shorter than the input and positions need not match.
std::vector<std::shared_ptr<XQObject>> XQXMLParser::convertDictionaryArray(
    const base::Value& array, std::string_view className, const std::vector<std::string>& classVariables)
{
    std::vector<std::shared_ptr<XQObject>> objects;
    if (!array.is_array())
        return objects;
    for (const auto& dictionary : array) {
        if (!dictionary.is_object())
            continue;
        auto object = XQRuntime::createInstance(className);
        if (!object)
            continue;
        for (const auto& variable : classVariables) {
            // The variable "name" gives the selector "setName:"; objects that do not respond to it
            // are left alone.
            std::string setter = "set" + capitalised(variable) + ":";
            if (!object->xq_respondsSelector(setter))
                continue;
            auto found = dictionary.find(variable);
            // A key missing from the dictionary still calls the setter, with a default-constructed
            // value.
            object->xq_invokeNoReturnMethod(setter, found == dictionary.end() ? base::Value() : *found);
        }
        objects.push_back(std::move(object));
    }
    return objects;
}
