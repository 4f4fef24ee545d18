// The maker's pages and the opening of links.
#include "app/menu/BrackwenLinks.h"

#include <QUrl>

#include "app/base/Preferences.h"
#include "app/prompts/Prompt.h"
#include "platform/Platform.h"

namespace gridmoor::BrackwenLinks {

// Derives the maker's page addresses from the configured site, turns them into a submenu and opens
// a chosen one through the desktop. An empty site passes through as an empty list, which item()
// turns into a default row with an empty title, the sign for the menu to leave it out. Row actions
// hold copies of their addresses, so they stay usable after the list is gone.
std::vector<Page> pages() {
    const std::string site = Preferences::site();
    if (site.empty()) return {};
    const std::string host = QUrl(QString::fromStdString(site)).host().toStdString();
    const std::string base = site + "/gridmoor";
    return {
        {"Gridmoor on " + host, base},
        {"Support", base + "/support"},
        {"Privacy Policy", base + "/privacy"},
        {"Terms", base + "/terms"},
    };
}

MenuRow item() {
    const std::vector<Page> list = pages();
    if (list.empty()) return {};
    std::vector<MenuRow> rows;
    for (const Page& page : list) {
        rows.push_back(MenuRow::action(page.title, [url = page.url] { open(url); }));
    }
    rows.push_back(MenuRow::separator());
    rows.push_back(
        MenuRow::action("All Brackwen apps", [site = Preferences::site()] { open(site); }));
    return MenuRow::submenu("Brackwen", std::move(rows));
}

void open(const std::string& url) {
    std::string failure;
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    // The scheme test is needed besides isValid(): strict parsing accepts relative references, so
    // "gridmoor/support" is valid yet has no scheme.
    if (!parsed.isValid() || parsed.scheme().isEmpty()) {
        failure = url + " is not a valid link";
    } else if (!Platform::ws().openURL(url)) {
        failure = "The desktop refused to open " + url;
    }
    if (failure.empty()) return;
    Platform::ws().log("Gridmoor link: " + failure);
    Prompt::warn("Could not open the page", failure);
}

}  // namespace gridmoor::BrackwenLinks
