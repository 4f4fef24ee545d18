// Large programs users run, tiled under the window managers where real programs' faults showed:
// `make test-heavy` installs them and runs this; `make test` leaves it out (they install about
// 600 MB and take seconds to start).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/x11/RealProgramX11.h"

namespace gridmoor::testing {
namespace {

// A private profile that reaches no network: every request goes to a closed local port, names
// are not looked up, and nothing is checked or reported at start.
constexpr const char* firefoxPrefs = R"(user_pref("network.proxy.type", 1);
user_pref("network.proxy.http", "127.0.0.1");
user_pref("network.proxy.http_port", 9);
user_pref("network.proxy.ssl", "127.0.0.1");
user_pref("network.proxy.ssl_port", 9);
user_pref("network.proxy.socks", "127.0.0.1");
user_pref("network.proxy.socks_port", 9);
user_pref("network.proxy.no_proxies_on", "");
user_pref("network.dns.disabled", true);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.prefetch-next", false);
user_pref("network.http.speculative-parallel-limit", 0);
user_pref("app.update.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.enabled", false);
)";

// Firefox draws its own title bar, with shadows where the manager composites, when it runs on a
// desktop it knows (`desktop`, as XDG_CURRENT_DESKTOP names it), and takes the manager's without.
RealProgram firefox(const std::string& desktop) {
    return {"firefox-esr",
            "/usr/bin/firefox-esr",
            "make test-heavy installs it",
            [desktop](const X11Session& session) {
                const std::string profile = session.home() + "/firefox-profile";
                std::filesystem::create_directories(profile);
                std::ofstream(profile + "/user.js") << firefoxPrefs;
                std::vector<std::string> argv{"env", "MOZ_CRASHREPORTER_DISABLE=1",
                                              "http_proxy=http://127.0.0.1:9",
                                              "https_proxy=http://127.0.0.1:9"};
                if (!desktop.empty()) argv.push_back("XDG_CURRENT_DESKTOP=" + desktop);
                for (const char* a : {"firefox-esr", "--no-remote", "--profile"})
                    argv.emplace_back(a);
                argv.push_back(profile);
                argv.emplace_back("--new-instance");
                argv.emplace_back("about:blank");
                return argv;
            },
            !desktop.empty(),
            std::chrono::seconds(60)};
}

// A private user folder whose first start shows no tip and no welcome.
constexpr const char* writerSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

RealProgram writer() {
    return {"LibreOffice Writer",
            "/usr/bin/soffice",
            "make test-heavy installs it",
            [](const X11Session& session) {
                const std::string profile = session.home() + "/writer-profile";
                std::filesystem::create_directories(profile + "/user");
                std::ofstream(profile + "/user/registrymodifications.xcu") << writerSettings;
                return std::vector<std::string>{"soffice", "--norestore", "--nologo",
                                                "-env:UserInstallation=file://" + profile,
                                                "--writer"};
            },
            false,
            std::chrono::seconds(60)};
}

INSTANTIATE_TEST_SUITE_P(
    Heavy, RealProgramX11Test,
    ::testing::Values(RealProgramCase{"xfwm4", WindowManager::xfwm4, firefox("XFCE"), writer()},
                      RealProgramCase{"mutter", WindowManager::mutter, firefox("GNOME"), writer()},
                      RealProgramCase{"openbox", WindowManager::openbox, firefox(""), writer()}),
    caseName);

}  // namespace
}  // namespace gridmoor::testing
