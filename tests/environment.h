// Sets (or, with a null value, removes) a variable of the test process's environment.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tarvex::test {

inline void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value == nullptr ? "" : value);
#else
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
#endif
}

// Sets a variable for one scope and puts back what it was.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            previous_ = old;
        }
        SetEnvironment(name, value);
    }
    ~EnvironmentScope() { SetEnvironment(name_, previous_ ? previous_->c_str() : nullptr); }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

} // namespace tarvex::test
