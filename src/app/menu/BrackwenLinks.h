// The maker's web pages in the menu, and opening a link with a visible error.
#pragma once

#include <string>
#include <vector>

#include "app/menu/MenuRow.h"

namespace gridmoor::BrackwenLinks {

struct Page {
    std::string title;
    std::string url;
};

// The pages of the configured site, in menu order; empty when no site is configured.
std::vector<Page> pages();
// "Brackwen" with a row per page, a separator and "All Brackwen apps"; nothing to show (an
// empty title) when no site is configured.
MenuRow item();
// Asks the desktop to open `url`. A string that is not a link, or one the desktop refuses, is
// logged and shown in the "Could not open the page" warning.
void open(const std::string& url);

}  // namespace gridmoor::BrackwenLinks
