// Sets (or, with a null value, removes) a variable of the test process's environment.
#pragma once

#include <cstdlib>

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

} // namespace tarvex::test
