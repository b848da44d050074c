// Where the real database files live, and a scratch folder per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

// The fixtures folder (env SINOV_FIXTURES overrides the build-time default), or empty.
inline std::filesystem::path fixturesDir() {
    const char* env = std::getenv("SINOV_FIXTURES");
    // An unset and an empty variable both fall back to the default, so SINOV_FIXTURES="" does not
    // end up as an empty path.
    std::filesystem::path p = env && *env ? env : SINOV_FIXTURES_DIR;
    // A path that is missing or names a plain file gives the empty path, which REQUIRE_FIXTURES()
    // turns into a skip.
    return std::filesystem::is_directory(p) ? p : std::filesystem::path{};
}

// Without a fixtures folder this is the bare name, relative to the working directory, so call
// REQUIRE_FIXTURES() first.
inline std::filesystem::path fixture(const std::string& name) { return fixturesDir() / name; }

inline std::vector<std::filesystem::path> jet4Fixtures() {
    std::vector<std::filesystem::path> out;
    auto dir = fixturesDir();
    // Iterating an empty path would throw; callers get an empty list instead.
    if (dir.empty()) return out;
    // Subfolders are not entered, and the extension is compared by case: "a.MDB" is left out.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".mdb") out.push_back(e.path());
    // Directory order is unspecified; sorting keeps runs comparable.
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<unsigned char> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened reads as no bytes, the same as an empty one.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string readText(const std::filesystem::path& p) {
    auto bytes = readFile(p);
    return {bytes.begin(), bytes.end()};
}

inline void writeFile(const std::filesystem::path& p, const std::vector<unsigned char>& bytes) {
    // Replaces old content; the parent folder must already exist.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder removed at the end of the test.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        // Two random draws in the name keep test processes running side by side apart.
        path_ = std::filesystem::temp_directory_path() /
                ("sinov-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // With an error code, a failed removal does not throw out of the destructor, which would
        // end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    // Only builds the path; nothing is created.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace testing_support

// Skips the current test when the fixtures folder is not there.
#define REQUIRE_FIXTURES()                                                                  \
    do {                                                                                    \
        if (testing_support::fixturesDir().empty())                                        \
            GTEST_SKIP() << "fixtures folder not found (" SINOV_FIXTURES_DIR                \
                            "); set SINOV_FIXTURES to run the tests on real database files"; \
    } while (0)
