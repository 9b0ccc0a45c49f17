#pragma once
// A new temporary working folder for one test, whole files read and written,
// the text of a raised error, and a piece of a test run in a child process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace korvel::test {

// Changes into a new temporary folder and back, removing it afterwards.
class TempFolder {
public:
    TempFolder()
    {
        old_ = std::filesystem::current_path();
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvel-test-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        std::filesystem::current_path(dir_);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        // A test may have left the folder read-only.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path old_, dir_;
};

inline std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

// The message of the error `fn` raises, or "" when it raises none.
inline std::string errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// How a child process runs: as `nobody` (always, or only when the test runs
// as root), and with its memory limited to 1 GiB so that a read without
// bound ends it.
struct ChildRun {
    enum Rights { SameUser, Nobody, NobodyIfRoot } rights = SameUser;
    bool limitMemory = false;
};

// Runs `fn` in a child process; its exit status (0: fn returned true, 1: it
// returned false, 2: the rights could not be dropped, 3: it threw), or -1 when
// the child was killed: by its alarm when it never returned (an open that
// blocks), or by its memory limit.
inline int childStatus(const std::function<bool()>& fn, ChildRun how = {})
{
    pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);                                  // a hang guard only: nothing here waits on purpose
        if (how.limitMemory && !kAddressSanitizer) {  // its shadow memory needs far more address space
            struct rlimit mem {
                1UL << 30, 1UL << 30
            };
            ::setrlimit(RLIMIT_AS, &mem);
        }
        const bool drop = how.rights == ChildRun::Nobody || (how.rights == ChildRun::NobodyIfRoot && ::geteuid() == 0);
        if (drop && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        bool ok = false;
        try {
            ok = fn();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each test in a fresh temporary working folder of its own.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_.emplace();
        dir_ = folder_->path().string();
    }
    void TearDown() override { folder_.reset(); }

    // Names in the working folder.
    static std::vector<std::string> listFolder()
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs fn in a child process without the rights of root and with the
    // working folder read-only; returns fn's result.
    bool withoutWriteRights(const std::function<bool()>& fn)
    {
        ::chmod(dir_.c_str(), 0555);
        const bool ok = childStatus(fn, {ChildRun::NobodyIfRoot}) == 0;
        ::chmod(dir_.c_str(), 0755);
        return ok;
    }

    std::optional<TempFolder> folder_;
    std::string dir_;
};

}  // namespace korvel::test
