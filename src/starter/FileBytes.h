#pragma once

#include <string>

// Reads the whole file into bytes. Returns 0, or the errno of the failure.
int ReadFileBytes(const std::string& path, std::string& bytes);
