/*
 * Turns a batch of operations into items that a caller pulls one operation at a time with next(),
 * from JSON text or from a stream of numbers with a joined text. Each reader moves a cursor
 * forward over input it does not own and keeps converted strings in m_decoded, to which item texts
 * may point. The text reader reuses that storage on each call, while the stream reader keeps it
 * for its whole life. Both apply the same integer rule to numbers, and both throw at the first
 * fault, after the earlier operations have already been handed out.
 */
#include "native/core/QNTHookBatch.h"

#include "XQEngine/foundation/XQStringUtils.h"
#include "platform/base/ASCII.h"
#include "platform/base/Numbers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// 2^53 - 1, the end of the range in which whole numbers and doubles match one to one; it bounds
// both integer items and refs.
constexpr double maxSafeInteger = 9007199254740991.0;

} // namespace

QNTHookBatchReader::QNTHookBatchReader(std::string_view text)
    : m_text(text)
{
}

void QNTHookBatchReader::fail() const
{
    throw std::runtime_error("malformed batch");
}

void QNTHookBatchReader::skipSpace()
{
    while (m_at < m_text.size()
        && (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' || m_text[m_at] == '\t'))
        ++m_at;
}

// Skips space even when the answer is false, but consumes no other byte then, so callers can try
// one character after another.
bool QNTHookBatchReader::take(char expected)
{
    skipSpace();
    if (m_at < m_text.size() && m_text[m_at] == expected) {
        ++m_at;
        return true;
    }
    return false;
}

bool QNTHookBatchReader::next(std::vector<Item>& items)
{
    items.clear();
    m_decoded.clear();
    m_decodedItems.clear();
    if (m_ended)
        return false;
    if (!m_started) {
        m_started = true;
        if (!take('['))
            fail();
        // An empty batch "[]" ends here. Otherwise the cursor stays at the first operation, whose
        // bracket is demanded below.
        if (take(']')) {
            m_ended = true;
        }
    } else if (!take(',')) {
        if (!take(']'))
            fail();
        m_ended = true;
    }
    if (m_ended) {
        skipSpace();
        // Only space may follow the closing bracket: "[] x" is refused.
        if (m_at != m_text.size())
            fail();
        return false;
    }
    if (!take('['))
        fail();
    // An empty operation answers true with no items, so callers must check the size before they
    // index.
    if (take(']'))
        return true;
    do {
        // After a comma an item is required: in "[1,]" the closing bracket reaches readNumber,
        // which refuses it.
        items.emplace_back();
        readItem(items.back(), items.size() - 1);
    } while (take(','));
    if (!take(']'))
        fail();
    // m_decoded has stopped growing, so views into it now hold. For ["x","a\n","\t"] the entries
    // are item 1 at offset 0, length 2, and item 2 at offset 2, length 1.
    for (const Decoded& decoded : m_decodedItems)
        items[decoded.item].text = std::string_view(m_decoded).substr(decoded.offset, decoded.length);
    return true;
}

bool QNTHookBatchReader::next(std::vector<base::Value>& values)
{
    values.clear();
    if (!next(m_items))
        return false;
    values.reserve(m_items.size());
    for (const Item& item : m_items)
        values.push_back(item.value());
    return true;
}

base::Value QNTHookBatchReader::Item::value() const
{
    switch (kind) {
    case String:
        return std::string(text);
    case Integer:
        return integer;
    case Number:
        return number;
    case True:
        return true;
    case False:
        return false;
    case Null:
        break;
    }
    return nullptr;
}

void QNTHookBatchReader::readItem(Item& item, size_t index)
{
    skipSpace();
    if (m_at >= m_text.size())
        fail();
    switch (m_text[m_at]) {
    case '"': {
        item.kind = Item::String;
        if (readPlainString(item.text))
            return;
        // The failed plain read left the cursor on the opening quote, where decodeString expects
        // it.
        size_t offset = m_decoded.size();
        decodeString();
        m_decodedItems.push_back({ index, offset, m_decoded.size() - offset });
        return;
    }
    case 't':
        readLiteral("true");
        item.kind = Item::True;
        return;
    case 'f':
        readLiteral("false");
        item.kind = Item::False;
        return;
    case 'n':
        readLiteral("null");
        item.kind = Item::Null;
        return;
    // Brackets, braces and stray bytes come here as well; readNumber refuses them, which is what
    // rules out nesting.
    default:
        readNumber(item);
    }
}

void QNTHookBatchReader::readLiteral(std::string_view word)
{
    // A text cut short, such as "tru", gives a shorter substring and fails. For "truex" the word
    // passes, and next() then fails on the "x".
    if (m_text.substr(m_at, word.size()) != word)
        fail();
    m_at += word.size();
}

namespace {

// The bytes that end a plain run of a string's text: its quote, an escape's backslash and the
// control characters (which JSON does not allow there).
constexpr std::array<bool, 256> runEnds = [] {
    // Bytes from 0x80 stay false, so UTF-8 sequences run through as plain text.
    std::array<bool, 256> ends {};
    for (int c = 0; c < 0x20; ++c)
        ends[c] = true;
    ends['"'] = true;
    ends['\\'] = true;
    return ends;
}();

// Where the plain run of a string's text starting at `at` ends: at its closing quote, an escape,
// a control character or the end of the text.
size_t plainRunEnd(std::string_view text, size_t at)
{
    const char* bytes = text.data();
    size_t size = text.size();
    // Without the unsigned cast, a byte from 0x80 would index before the table where char is
    // signed.
    while (at < size && !runEnds[static_cast<unsigned char>(bytes[at])])
        ++at;
    return at;
}

} // namespace

bool QNTHookBatchReader::readPlainString(std::string_view& text)
{
    size_t begin = m_at + 1; // after the opening quote
    size_t run = plainRunEnd(m_text, begin);
    // False also for a control character or a missing closing quote; decodeString then meets the
    // same byte and raises the error.
    if (run >= m_text.size() || m_text[run] != '"')
        return false;
    text = m_text.substr(begin, run - begin);
    m_at = run + 1;
    return true;
}

void QNTHookBatchReader::decodeString()
{
    ++m_at; // the opening quote
    std::string& out = m_decoded;
    while (true) {
        size_t run = plainRunEnd(m_text, m_at);
        out.append(m_text.data() + m_at, run - m_at);
        m_at = run;
        // The end must be tested before the byte is read. Past this check only a quote or a
        // backslash can be at the cursor.
        if (m_at >= m_text.size() || static_cast<unsigned char>(m_text[m_at]) < 0x20)
            fail();
        if (m_text[m_at] == '"') {
            ++m_at;
            return;
        }
        // An escape.
        if (m_at + 1 >= m_text.size())
            fail();
        char kind = m_text[m_at + 1];
        // Past the backslash and its letter, so for "u" the cursor is on the first hex digit.
        m_at += 2;
        switch (kind) {
        case '"':
        case '\\':
        case '/':
            out += kind;
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            auto unit = [this]() -> uint32_t {
                if (m_at + 4 > m_text.size())
                    fail();
                uint32_t code = 0;
                for (size_t i = 0; i < 4; ++i) {
                    int digit = base::hexDigitValue(static_cast<unsigned char>(m_text[m_at + i]));
                    if (digit < 0)
                        fail();
                    code = code * 16 + static_cast<uint32_t>(digit);
                }
                m_at += 4;
                return code;
            };
            uint32_t code = unit();
            if (code >= 0xD800 && code < 0xDC00 && m_text.substr(m_at, 2) == "\\u") {
                size_t before = m_at;
                m_at += 2;
                uint32_t low = unit();
                // A full pair makes one code point: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                if (low >= 0xDC00 && low < 0xE000)
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                else
                    m_at = before; // a lone high half: the next escape stands on its own
            }
            // A lone half of a pair has no UTF-8 form: it reads as the replacement character.
            appendUTF8(out, code >= 0xD800 && code < 0xE000 ? 0xFFFD : code);
            break;
        }
        default:
            fail();
        }
    }
}

void QNTHookBatchReader::readNumber(Item& item)
{
    size_t start = m_at;
    if (m_at < m_text.size() && m_text[m_at] == '-')
        ++m_at;
    size_t digits = m_at;
    while (m_at < m_text.size()
        && ((m_text[m_at] >= '0' && m_text[m_at] <= '9') || m_text[m_at] == '.' || m_text[m_at] == 'e'
            || m_text[m_at] == 'E' || m_text[m_at] == '+' || m_text[m_at] == '-'))
        ++m_at;
    // Refuses a lone "-" and forms such as ".5", which from_chars would accept. The first test
    // also keeps the second from reading past the text.
    if (m_at == digits || m_text[digits] < '0' || m_text[digits] > '9')
        fail();
    double number = 0;
    auto [end, error] = std::from_chars(m_text.data() + start, m_text.data() + m_at, number);
    // The loop above gathers number characters in any order, and from_chars judges the grammar:
    // "1-2" stops after the 1 and fails here, as does "1e999" for its range.
    if (error != std::errc() || end != m_text.data() + m_at || !std::isfinite(number))
        fail();
    // The value decides, not the spelling: "3.0" and "1e2" become the integers 3 and 100, while
    // 9007199254740992 stays a double.
    if (std::trunc(number) == number && std::fabs(number) <= maxSafeInteger) {
        item.kind = Item::Integer;
        item.integer = base::boundedInteger<int64_t>(number);
        return;
    }
    item.kind = Item::Number;
    item.number = number;
}

// Both arguments are kept as views, so their storage must outlive the reader.
QNTHookCommandReader::QNTHookCommandReader(std::span<const double> numbers, std::u16string_view texts)
    : m_numbers(numbers)
    , m_texts(texts)
{
    // Most batches (tags, names, refs, CSS) are ASCII throughout: then the whole text is narrowed
    // at once, and every text read is a view into it.
    char16_t high = 0;
    for (char16_t unit : texts)
        high |= unit;
    m_ascii = high < 0x80;
    if (m_ascii) {
        // One byte per unit, so m_textAt is the right place in m_decoded and in m_texts alike.
        m_decoded.resize(texts.size());
        char* out = m_decoded.data();
        for (size_t i = 0; i < texts.size(); ++i)
            out[i] = static_cast<char>(texts[i]);
        return;
    }
    // At most three bytes of UTF-8 for each UTF-16 unit (a pair of surrogates makes four of two).
    m_decoded.reserve(texts.size() * 3);
}

void QNTHookCommandReader::fail() const
{
    throw std::runtime_error("malformed batch");
}

double QNTHookCommandReader::take()
{
    if (m_at >= m_numbers.size())
        fail();
    return m_numbers[m_at++];
}

int64_t QNTHookCommandReader::takeWhole(int64_t limit)
{
    double number = take();
    // Also refuses NaN. (In range, the conversion is defined: a fraction does not convert back.)
    if (!(number >= 0 && number <= static_cast<double>(limit)))
        fail();
    auto whole = base::boundedInteger<int64_t>(number, 0, limit);
    // 2.5 becomes 2, which differs from the number read, and is refused.
    if (static_cast<double>(whole) != number)
        fail();
    return whole;
}

std::string_view QNTHookCommandReader::takeText()
{
    // The limit is the units still unread, so a length can never reach past the joined text.
    auto length = static_cast<size_t>(takeWhole(static_cast<int64_t>(m_texts.size() - m_textAt)));
    if (m_ascii) {
        std::string_view text = std::string_view(m_decoded).substr(m_textAt, length);
        m_textAt += length;
        return text;
    }
    std::u16string_view units = m_texts.substr(m_textAt, length);
    m_textAt += length;
    size_t begin = m_decoded.size();
    // Most texts (tags, names, refs, CSS) are ASCII: narrowed as they are copied, in one pass.
    m_decoded.resize(begin + units.size());
    char* out = m_decoded.data() + begin;
    char16_t high = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        high |= units[i];
        out[i] = static_cast<char>(units[i]);
    }
    if (high >= 0x80) {
        // Drops the narrowed bytes and encodes this text again; shrinking does not reallocate, so
        // views of earlier texts stay valid.
        m_decoded.resize(begin);
        for (size_t i = 0; i < units.size(); ++i) {
            char32_t unit = units[i];
            // A pair must lie within one text: a high half that ends a text is not joined with the
            // start of the next.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00
                && units[i + 1] < 0xE000) {
                appendUTF8(m_decoded, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
                ++i;
            } else {
                // A lone half of a pair has no UTF-8 form: it reads as the replacement character.
                appendUTF8(m_decoded, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
            }
        }
    }
    return std::string_view(m_decoded).substr(begin);
}

QNTHookCommandReader::Item QNTHookCommandReader::takeValue()
{
    Item item;
    double kind = take();
    // Read for each kind, used or not, so a value always takes two numbers.
    double payload = take();
    if (kind == 0) {
        item.kind = Item::Null;
    } else if (kind == 1) {
        item.kind = Item::False;
    } else if (kind == 2) {
        item.kind = Item::True;
    } else if (kind == 3) {
        --m_at; // the payload is the text's length
        item.kind = Item::String;
        item.text = takeText();
    } else if (kind == 4) {
        // JSON.stringify writes NaN and infinities as null too, so both batch forms agree.
        if (!std::isfinite(payload)) {
            item.kind = Item::Null;
        } else if (std::fabs(payload) <= maxSafeInteger && std::trunc(payload) == payload) {
            item.kind = Item::Integer;
            item.integer = base::boundedInteger<int64_t>(payload);
        } else {
            item.kind = Item::Number;
            item.number = payload;
        }
    } else {
        fail();
    }
    return item;
}

bool QNTHookCommandReader::next(Command& command)
{
    // The other fields keep what an earlier operation left in a reused command: read only those
    // that belong to command.op.
    command.pairs.clear();
    command.text = {};
    if (m_at >= m_numbers.size()) {
        if (m_textAt != m_texts.size())
            fail();
        return false;
    }
    constexpr auto maxRef = static_cast<int64_t>(maxSafeInteger);
    // Compared as a double, so NaN or a fraction matches no operation and is refused.
    double op = take();
    if (op == static_cast<double>(Op::Create) || op == static_cast<double>(Op::Set)) {
        command.op = op == static_cast<double>(Op::Create) ? Op::Create : Op::Set;
        command.ref = takeWhole(maxRef);
        if (command.op == Op::Create)
            command.text = takeText();
        // Each pair takes three numbers: a count beyond what is left is refused before any is read.
        auto count = static_cast<size_t>(takeWhole(static_cast<int64_t>((m_numbers.size() - m_at) / 3)));
        // The limit was taken with the count itself still unread: 7 numbers left allow 2 pairs,
        // exactly the count and 2 x 3. It also keeps this reservation in proportion to the stream.
        command.pairs.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            // The name must be taken before the value, as each text read moves m_textAt on.
            std::string_view name = takeText();
            command.pairs.push_back({ name, takeValue() });
        }
    } else if (op == static_cast<double>(Op::Append)) {
        command.op = Op::Append;
        command.ref = takeWhole(maxRef);
        command.parent = takeWhole(maxRef);
        double index = take();
        // Written as a negated range so that NaN fails as well.
        if (!(index >= -1 && index <= static_cast<double>(std::numeric_limits<int32_t>::max()))
            || std::trunc(index) != index)
            fail();
        // (An index past the children appends: one past the limit does the same.)
        command.index = base::boundedInteger<long>(index, -1, static_cast<long>(base::limits::maxIndex));
    } else if (op == static_cast<double>(Op::Listen)) {
        command.op = Op::Listen;
        command.ref = takeWhole(maxRef);
        command.text = takeText();
        command.flag = takeWhole(1) == 1;
    } else {
        // An unknown operation has no known length, so the reader cannot skip it and go on.
        fail();
    }
    return true;
}
