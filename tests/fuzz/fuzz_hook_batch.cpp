// Reads arbitrary text as the batch a native page sends its hooks. Nothing may crash or hang;
// every operation read holds only strings, numbers, booleans and nulls; and where a JSON parser
// reads the whole text as an array of such arrays, the batch reader reads the same values.
#include "native/core/QNTHookBatch.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

bool primitive(const base::Value& value)
{
    return value.is_string() || value.is_number() || value.is_boolean() || value.is_null();
}

bool same(const base::Value& read, const base::Value& parsed)
{
    if (read.is_number() && parsed.is_number())
        return read.get<double>() == parsed.get<double>();
    return read == parsed;
}

// The operations of a JSON document of arrays of primitives, or nothing for another document.
std::optional<std::vector<std::vector<base::Value>>> parsedOperations(std::string_view text)
{
    // The JSON parser takes a NUL byte for the end of its input (as a C string ends), where the
    // batch reader refuses it (JSON.stringify writes none): such texts are no common ground.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    base::Value document = base::Value::parse(text, nullptr, false);
    if (!document.is_array())
        return std::nullopt;
    std::vector<std::vector<base::Value>> operations;
    for (const auto& operation : document) {
        if (!operation.is_array())
            return std::nullopt;
        std::vector<base::Value> values;
        for (const auto& value : operation) {
            // JSON.stringify writes no number the script could not read back.
            if (!primitive(value) || (value.is_number_float() && !std::isfinite(value.get<double>())))
                return std::nullopt;
            values.push_back(value);
        }
        operations.push_back(std::move(values));
    }
    return operations;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    QNTHookBatchReader reader(text);
    std::vector<std::vector<base::Value>> operations;
    bool whole = true;
    try {
        std::vector<base::Value> values;
        while (reader.next(values)) {
            for (const auto& value : values)
                fuzz::check(primitive(value), "an operation holds a value that is no primitive");
            operations.push_back(values);
        }
    } catch (const std::runtime_error&) {
        whole = false;
    }
    auto parsed = parsedOperations(text);
    if (!parsed)
        return 0;
    fuzz::check(whole, "a batch the JSON parser reads was refused");
    fuzz::check(parsed->size() == operations.size(), "a different number of operations");
    for (size_t i = 0; i < operations.size(); ++i) {
        fuzz::check((*parsed)[i].size() == operations[i].size(), "an operation of a different length");
        for (size_t j = 0; j < operations[i].size(); ++j)
            fuzz::check(same(operations[i][j], (*parsed)[i][j]), "a value read differently");
    }
    return 0;
}
