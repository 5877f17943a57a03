/*
 * Creates a uniquely named folder, reads and writes whole files in it by name, and deletes the
 * tree in the destructor.
 */
#include "TempFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>

TempFolder::TempFolder() {
    char pattern[] = "/tmp/ringbridge-test-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempFolder::~TempFolder() {
    // Passing an error_code keeps a file system error from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void TempFolder::write(const std::string& name, const std::string& bytes) const {
    std::ofstream stream(file(name), std::ios::binary | std::ios::trunc);
    stream << bytes;
}

std::string TempFolder::read(const std::string& name) const {
    std::ifstream stream(file(name), std::ios::binary);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

bool TempFolder::exists(const std::string& name) const {
    // symlink_status does not follow links, so a dangling symbolic link exists too.
    return std::filesystem::exists(std::filesystem::symlink_status(file(name)));
}
