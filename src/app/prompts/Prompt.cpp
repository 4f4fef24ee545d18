// The prompts' logic over whichever user interface is installed.
#include "app/prompts/Prompt.h"

#include "app/base/ModalGate.h"

namespace gridmoor::Prompt {
namespace {
// Passes each prompt to the installed user interface, or to the Qt dialogs when none is installed.
// The prompts that wait for an answer hold the ModalGate until they return; inform takes no hold.
// ask repeats one dialog until its check accepts the answer, and name builds such a check.
PromptUi* installed = nullptr;

// "\t My layout " becomes "My layout", with the inner space kept. Text of blanks alone becomes
// empty, which the check from name refuses.
std::string trimSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
}  // namespace

bool confirm(const std::string& message) {
    const ModalGate::Hold hold;
    return ui().confirm(message);
}

void warn(const std::string& message, const std::string& informative) {
    const ModalGate::Hold hold;
    ui().warn(message, informative);
}

void inform(const std::string& message, const std::string& informative) {
    ui().inform(message, informative);
}

bool choose(const std::string& message, const std::string& informative, const std::string& first,
            const std::string& second) {
    const ModalGate::Hold hold;
    return ui().choose(message, informative, first, second);
}

std::optional<std::string> ask(const std::string& message, const std::string& initial,
                               const Check& check) {
    const ModalGate::Hold hold;
    const std::unique_ptr<AskDialog> dialog = ui().ask(message, initial);
    while (true) {
        const std::optional<std::string> typed = dialog->run();
        if (!typed) return std::nullopt;
        // The check sees the trimmed text, and that is also what is returned, so "Left " is
        // refused when "Left" is taken.
        const std::string answer = trimSpacesAndTabs(*typed);
        const std::optional<std::string> refusal = check(answer);
        if (!refusal) return answer;
        dialog->setInformativeText(*refusal);
    }
}

Check name(std::set<std::string> taken) {
    return [taken = std::move(taken)](const std::string& answer) -> std::optional<std::string> {
        if (answer.empty()) return "A name is needed.";
        if (taken.contains(answer)) return "\"" + answer + "\" exists already.";
        return std::nullopt;
    };
}

void install(PromptUi* ui) {
    installed = ui;
}

PromptUi& ui() {
    if (installed) return *installed;
    // Made at the first call with nothing installed, then kept, so going back with nullptr finds
    // the same object.
    static const std::unique_ptr<PromptUi> qt = makeQtPromptUi();
    return *qt;
}

}  // namespace gridmoor::Prompt
