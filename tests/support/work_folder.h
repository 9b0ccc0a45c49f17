#pragma once
// A new temporary working folder for one test, and whole files read and written.
#include <gtest/gtest.h>
#include <stdlib.h>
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

#include "errors.h"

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
        for (const auto& e : std::filesystem::directory_iterator("."))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs fn in a child process without the rights of root and with the
    // working folder read-only; returns fn's result.
    bool withoutWriteRights(const std::function<bool()>& fn)
    {
        ::chmod(dir_.c_str(), 0555);
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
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
        ::chmod(dir_.c_str(), 0755);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::optional<TempFolder> folder_;
    std::string dir_;
};

}  // namespace korvel::test
