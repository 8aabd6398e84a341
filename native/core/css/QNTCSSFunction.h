#pragma once

#include <string>
#include <utility>
#include <vector>

// A parsed CSS function call such as url(a.png) or translate(10px, 20px): its name and its
// arguments, each trimmed and unquoted; a nested call stays whole in one argument.
class QNTCSSFunction {
public:
    QNTCSSFunction(std::string name, std::vector<std::string> arguments)
        : m_name(std::move(name))
        , m_arguments(std::move(arguments))
    {
    }

    const std::string& name() const { return m_name; }
    const std::vector<std::string>& arguments() const { return m_arguments; }

private:
    std::string m_name;
    std::vector<std::string> m_arguments;
};
