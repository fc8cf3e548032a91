// Sets an environment variable of this process for the span of a test, where
// the platform's ExpandEnvironmentStringsW (or its native stand-in) sees it.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

class EnvironmentVariable {
 public:
  EnvironmentVariable(const std::string& variable, const std::string& value)
      : name(variable) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
  }
  ~EnvironmentVariable() {
#if defined(_WIN32)
    SetEnvironmentVariableA(name.c_str(), nullptr);
#else
    unsetenv(name.c_str());
#endif
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  std::string name;
};
