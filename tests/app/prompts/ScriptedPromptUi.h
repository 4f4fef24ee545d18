// Prompts answered from a script, recording what was asked; installed for its lifetime.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/prompts/Prompt.h"

namespace gridmoor::test {

class ScriptedPromptUi final : public PromptUi {
  public:
    struct Asked {
        std::string message;
        std::string initial;
        // The informative text shown at each run of the dialog, in order; empty when none.
        std::vector<std::string> runs;
    };

    ScriptedPromptUi() { Prompt::install(this); }
    ~ScriptedPromptUi() override { Prompt::install(nullptr); }
    ScriptedPromptUi(const ScriptedPromptUi&) = delete;
    ScriptedPromptUi& operator=(const ScriptedPromptUi&) = delete;

    // What the user types before pressing "OK" at each run of a name question, or nothing for
    // "Cancel". When the script runs out, the user cancels.
    std::deque<std::optional<std::string>> answers;
    // "Delete" (true) or "Cancel" (false) for each confirmation; out of script means "Cancel".
    std::deque<bool> confirmations;

    std::vector<Asked> asked;
    std::vector<std::string> confirmed;
    // Message and informative text of each warning shown.
    std::vector<std::pair<std::string, std::string>> warned;
    // The first (true) or second button for each two-answer question; out of script means the
    // second.
    std::deque<bool> choices;
    struct Chosen {
        std::string message;
        std::string informative;
        std::string first;
        std::string second;
    };
    std::vector<Chosen> chosen;

    bool choose(const std::string& message, const std::string& informative,
                const std::string& first, const std::string& second) override {
        chosen.push_back(Chosen{message, informative, first, second});
        if (choices.empty()) return false;
        const bool answer = choices.front();
        choices.pop_front();
        return answer;
    }

    void warn(const std::string& message, const std::string& informative) override {
        warned.emplace_back(message, informative);
    }

    // Message and informative text of each notice shown.
    std::vector<std::pair<std::string, std::string>> informed;
    void inform(const std::string& message, const std::string& informative) override {
        informed.emplace_back(message, informative);
    }

    bool confirm(const std::string& message) override {
        confirmed.push_back(message);
        if (confirmations.empty()) return false;
        const bool answer = confirmations.front();
        confirmations.pop_front();
        return answer;
    }

    std::unique_ptr<AskDialog> ask(const std::string& message,
                                   const std::string& initial) override {
        asked.push_back(Asked{message, initial, {}});
        return std::make_unique<Dialog>(*this, asked.size() - 1);
    }

  private:
    class Dialog final : public AskDialog {
      public:
        Dialog(ScriptedPromptUi& ui, std::size_t index) : ui_(ui), index_(index) {}
        void setInformativeText(const std::string& text) override { informative_ = text; }
        std::optional<std::string> run() override {
            ui_.asked[index_].runs.push_back(informative_);
            if (ui_.answers.empty()) return std::nullopt;
            auto answer = ui_.answers.front();
            ui_.answers.pop_front();
            return answer;
        }

      private:
        ScriptedPromptUi& ui_;
        std::size_t index_;
        std::string informative_;
    };
};

}  // namespace gridmoor::test
