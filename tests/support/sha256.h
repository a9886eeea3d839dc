#pragma once
// SHA-256 of a byte string, as lower-case hex: the tests pin whole output
// files by their digest without a library for it.

#include <string>

std::string sha256_hex(const std::string& bytes);
