/*
 * Creates a uniquely named folder with mkdtemp and hands out paths under it for files and folders.
 * On destruction it restores owner permissions through the tree and deletes it, ignoring errors.
 */
#include "support/ScratchDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vane {
namespace test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "vane-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, hence the write into the string's own buffer.
  if (!mkdtemp(&pattern[0])) throw std::runtime_error("cannot make a scratch folder");
  _path = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; open them up before removing.
  for (auto it = fs::recursive_directory_iterator(_path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Adding owner rwx lets remove_all enter and empty folders a test made read-only; an error
    // ends the walk quietly.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(_path, ec);
}

std::string ScratchDir::at(const std::string& relative) const { return _path + "/" + relative; }

std::string ScratchDir::write(const std::string& relative, const std::string& contents) const {
  const fs::path full = at(relative);
  // With no error_code passed, a failure here throws.
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Checked after the write, so a failed open and a short write both throw.
  if (!out) throw std::runtime_error("cannot write " + full.string());
  return full.string();
}

std::string ScratchDir::mkdir(const std::string& relative) const {
  const fs::path full = at(relative);
  fs::create_directories(full);
  return full.string();
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace test
}  // namespace vane
