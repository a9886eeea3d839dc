#pragma once

#include <cstring>
#include <string>

// The system's words for an errno value, for a message.
inline std::string system_text(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }
