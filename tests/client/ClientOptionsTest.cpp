// The gridmoor program's options, run as a user would: what each prints and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Ran {
    std::string out;
    int status = -1;
};

// Runs the built program with `arguments` (shell words), standard error thrown away.
Ran run(const std::string& arguments) {
    const std::string command = "'" GRIDMOOR_BINARY "' " + arguments + " 2>/dev/null";
    Ran result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[512];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string versionLine() {
    const std::string build = GRIDMOOR_TEST_BUILD;
    return "Gridmoor " GRIDMOOR_TEST_VERSION " (" +
           (build.empty() ? std::string("no build number") : "build " + build) + ")\n";
}

TEST(ClientOptionsTest, EachOptionAnswersOnStandardOutput) {
    struct Case {
        std::string arguments;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"--version", 0, versionLine()},
        {"--help", 0, "the manual page gridmoor(1), man gridmoor"},
        {"-h", 0, "gridmoor --version"},
        // The instance answers this one, without a display; a build with no key is not signed.
        {"--self-check", 0,
         std::string(GRIDMOOR_TEST_KEY).empty()
             ? "release signature: not signed (this build carries no release key)"
             : "release key: " GRIDMOOR_TEST_KEY},
        {"--version extra", 2, ""},
    };
    for (const Case& c : cases) {
        const Ran r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        if (c.says.empty()) {
            EXPECT_EQ(r.out, "") << c.arguments;
        } else {
            EXPECT_NE(r.out.find(c.says), std::string::npos) << c.arguments << ": " << r.out;
        }
    }
}

}  // namespace
