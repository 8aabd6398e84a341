// Reads arbitrary bytes as the operation stream a native page sends its "$batch" hook: numbers and
// the texts they name. Nothing may crash or hang; the reader takes exactly the streams a plain
// reading of the format takes (a malformed stream is refused, a well-formed one is read whole);
// and the operations it reads, written back, give the stream again. A create's or set's pairs made
// compact attributes give the dictionary the pairs give set one after the other.
//
// The bytes up to the first 0xFF are the numbers, one a byte: 0xF0 and the eight bytes after it a
// double as it stands, 0xF1 NaN, 0xF2 infinity, 0xF3 -infinity, 0xF4 0.5, 0xF5 2^53, 0xF6 -0, and
// any other byte b the whole number b - 2. The bytes after it are the texts, one unit a byte, or
// 0xFE and the two bytes after it one UTF-16 unit.
#include "native/core/QNTCompactAttributes.h"
#include "native/core/QNTHookBatch.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr double maxSafeInteger = 9007199254740991.0;

struct Stream {
    std::vector<double> numbers;
    std::u16string texts;
};

Stream streamOf(const uint8_t* data, size_t size)
{
    Stream stream;
    size_t i = 0;
    for (; i < size && data[i] != 0xFF; ++i) {
        switch (data[i]) {
        case 0xF0: {
            double number = 0;
            if (size - i - 1 >= sizeof number) {
                std::memcpy(&number, data + i + 1, sizeof number);
                i += sizeof number;
            }
            stream.numbers.push_back(number);
            break;
        }
        case 0xF1:
            stream.numbers.push_back(std::numeric_limits<double>::quiet_NaN());
            break;
        case 0xF2:
            stream.numbers.push_back(std::numeric_limits<double>::infinity());
            break;
        case 0xF3:
            stream.numbers.push_back(-std::numeric_limits<double>::infinity());
            break;
        case 0xF4:
            stream.numbers.push_back(0.5);
            break;
        case 0xF5:
            stream.numbers.push_back(9007199254740992.0);
            break;
        case 0xF6:
            stream.numbers.push_back(-0.0);
            break;
        default:
            stream.numbers.push_back(static_cast<double>(data[i]) - 2);
            break;
        }
    }
    for (++i; i < size; ++i) {
        if (data[i] == 0xFE && size - i > 2) {
            stream.texts.push_back(static_cast<char16_t>(data[i + 1] << 8 | data[i + 2]));
            i += 2;
        } else {
            stream.texts.push_back(static_cast<char16_t>(data[i]));
        }
    }
    return stream;
}

// The format read plainly, number by number: whether the reader must take the stream.
class Grammar {
public:
    explicit Grammar(const Stream& stream)
        : m_stream(stream)
    {
    }

    bool wellFormed()
    {
        while (m_at < m_stream.numbers.size()) {
            if (!operation())
                return false;
        }
        return m_textAt == m_stream.texts.size();
    }

private:
    std::optional<double> number()
    {
        if (m_at >= m_stream.numbers.size())
            return std::nullopt;
        return m_stream.numbers[m_at++];
    }

    bool whole(double limit)
    {
        auto value = number();
        return value && *value >= 0 && *value <= limit && std::floor(*value) == *value;
    }

    bool text()
    {
        auto length = number();
        if (!length || *length < 0 || std::floor(*length) != *length
            || *length > static_cast<double>(m_stream.texts.size() - m_textAt))
            return false;
        m_textAt += static_cast<size_t>(*length);
        return true;
    }

    bool value()
    {
        auto kind = number();
        if (!kind)
            return false;
        if (*kind == 3)
            return text();
        return (*kind == 0 || *kind == 1 || *kind == 2 || *kind == 4) && number().has_value();
    }

    bool props()
    {
        auto count = number();
        if (!count || *count < 0 || std::floor(*count) != *count)
            return false;
        for (double i = 0; i < *count; ++i) {
            if (!text() || !value())
                return false;
        }
        return true;
    }

    bool operation()
    {
        double op = *number();
        if (op == 1)
            return whole(maxSafeInteger) && text() && props();
        if (op == 3)
            return whole(maxSafeInteger) && props();
        if (op == 2) {
            if (!whole(maxSafeInteger) || !whole(maxSafeInteger))
                return false;
            auto index = number();
            return index && *index >= -1 && *index <= std::numeric_limits<int32_t>::max()
                && std::floor(*index) == *index;
        }
        if (op == 4)
            return whole(maxSafeInteger) && text() && whole(1);
        return false;
    }

    const Stream& m_stream;
    size_t m_at = 0;
    size_t m_textAt = 0;
};

std::u16string utf16(std::string_view text)
{
    std::u16string units;
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        char32_t code = byte;
        size_t length = 1;
        if (byte >= 0xF0) {
            code = byte & 0x07;
            length = 4;
        } else if (byte >= 0xE0) {
            code = byte & 0x0F;
            length = 3;
        } else if (byte >= 0xC0) {
            code = byte & 0x1F;
            length = 2;
        }
        fuzz::check(i + length <= text.size(), "a text's UTF-8 is cut short");
        for (size_t j = 1; j < length; ++j)
            code = code << 6 | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        i += length;
        if (code >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return units;
}

std::u16string replacingLoneHalves(std::u16string_view units)
{
    std::u16string out(units);
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] >= 0xD800 && out[i] < 0xDC00 && i + 1 < out.size() && out[i + 1] >= 0xDC00
            && out[i + 1] < 0xE000)
            ++i;
        else if (out[i] >= 0xD800 && out[i] < 0xE000)
            out[i] = 0xFFFD;
    }
    return out;
}

// Writes the operations back as numbers; payloads the reader ignores are written as the input had
// them, so the two can be compared number by number (the texts are compared as they are read).
class Writer {
public:
    explicit Writer(const Stream& input)
        : m_input(input)
    {
    }

    // A text as the reader must give it back: the input's units, each lone half of a surrogate
    // pair (in that text: texts do not share pairs) read as U+FFFD.
    void text(std::string_view text)
    {
        size_t at = m_out.numbers.size();
        fuzz::check(at < m_input.numbers.size(), "a text read past the numbers");
        auto length = static_cast<size_t>(m_input.numbers[at]);
        fuzz::check(m_textAt + length <= m_input.texts.size(), "a text read past the texts");
        fuzz::check(
            utf16(text) == replacingLoneHalves(std::u16string_view(m_input.texts).substr(m_textAt, length)),
            "a text read differently");
        m_textAt += length;
        m_out.numbers.push_back(static_cast<double>(length));
    }

    void number(double value) { m_out.numbers.push_back(value); }

    void value(const QNTHookCommandReader::Item& item)
    {
        using Item = QNTHookCommandReader::Item;
        size_t at = m_out.numbers.size();
        switch (item.kind) {
        case Item::Null: {
            // A null is written 0 or, for a number that is not finite, 4.
            double kind = at < m_input.numbers.size() ? m_input.numbers[at] : 0;
            double payload = at + 1 < m_input.numbers.size() ? m_input.numbers[at + 1] : 0;
            fuzz::check(
                kind == 0 || (kind == 4 && !std::isfinite(payload)), "a null read from another value");
            number(kind);
            number(payload);
            return;
        }
        case Item::False:
        case Item::True:
            number(item.kind == Item::False ? 1 : 2);
            number(at + 1 < m_input.numbers.size() ? m_input.numbers[at + 1] : 0);
            return;
        case Item::String:
            number(3);
            text(item.text);
            return;
        case Item::Integer:
            fuzz::check(
                std::fabs(static_cast<double>(item.integer)) <= maxSafeInteger, "an integer out of range");
            number(4);
            number(static_cast<double>(item.integer));
            return;
        case Item::Number:
            fuzz::check(std::isfinite(item.number)
                    && (std::trunc(item.number) != item.number || std::fabs(item.number) > maxSafeInteger),
                "a number that should have read as an integer");
            number(4);
            number(item.number);
            return;
        }
    }

    void command(const QNTHookCommandReader::Command& command)
    {
        using Op = QNTHookCommandReader::Op;
        number(static_cast<double>(command.op));
        number(static_cast<double>(command.ref));
        switch (command.op) {
        case Op::Create:
        case Op::Set:
            if (command.op == Op::Create)
                text(command.text);
            number(static_cast<double>(command.pairs.size()));
            for (const auto& pair : command.pairs) {
                text(pair.name);
                value(pair.value);
            }
            return;
        case Op::Append:
            number(static_cast<double>(command.parent));
            number(static_cast<double>(command.index));
            return;
        case Op::Listen:
            text(command.text);
            number(command.flag ? 1 : 0);
            return;
        }
    }

    const Stream& written() const { return m_out; }

private:
    const Stream& m_input;
    Stream m_out;
    size_t m_textAt = 0;
};

bool sameNumber(double a, double b)
{
    // -0 reads as the integer 0; NaN as null, written back as it came.
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Stream stream = streamOf(data, size);
    bool expected = Grammar(stream).wellFormed();
    QNTHookCommandReader reader(stream.numbers, stream.texts);
    QNTHookCommandReader::Command command;
    Writer writer(stream);
    // Every text read stays valid as long as the reader: checked again (and by the address
    // sanitizer) once all are read.
    std::vector<std::pair<std::string_view, std::string>> texts;
    auto keep = [&texts](std::string_view text) { texts.emplace_back(text, std::string(text)); };
    bool whole = true;
    try {
        while (reader.next(command)) {
            writer.command(command);
            keep(command.text);
            for (const auto& pair : command.pairs) {
                keep(pair.name);
                if (pair.value.isString())
                    keep(pair.value.text);
            }
            if (command.op == QNTHookCommandReader::Op::Create || command.op == QNTHookCommandReader::Op::Set) {
                base::Value dictionary = base::Value::object();
                for (const auto& pair : command.pairs)
                    dictionary[std::string(pair.name)] = pair.value.value();
                QNTCompactAttributes compact(command.pairs);
                fuzz::check(compact.toValue() == dictionary, "compact attributes differ from the dictionary");
                fuzz::check(compact.size() == dictionary.size(), "compact attributes of another size");
                for (const auto& pair : command.pairs) {
                    auto found = compact.find(pair.name);
                    fuzz::check(found && found->value() == dictionary[std::string(pair.name)],
                        "a compact attribute found differently");
                }
            }
        }
    } catch (const std::runtime_error&) {
        whole = false;
    }
    for (const auto& [view, copy] : texts)
        fuzz::check(view == copy, "a text changed after it was read");
    fuzz::check(
        whole == expected, whole ? "a malformed stream was taken" : "a well-formed stream was refused");
    if (!whole)
        return 0;
    const Stream& written = writer.written();
    fuzz::check(written.numbers.size() == stream.numbers.size(), "a different number of numbers");
    for (size_t i = 0; i < written.numbers.size(); ++i)
        fuzz::check(sameNumber(written.numbers[i], stream.numbers[i]), "a number read differently");
    return 0;
}
