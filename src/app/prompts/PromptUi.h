// The one seam through which Gridmoor's modal questions reach the user.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace gridmoor {

// An open name question: it can be shown again with a refusal while keeping the typed text.
class AskDialog {
  public:
    virtual ~AskDialog() = default;
    // Shown under the question from the next run on; empty shows nothing.
    virtual void setInformativeText(const std::string& text) = 0;
    // Runs the dialog modally with the text field focused. The field's text, untrimmed, when
    // "OK" was chosen; nothing for any other answer.
    virtual std::optional<std::string> run() = 0;
};

class PromptUi {
  public:
    virtual ~PromptUi() = default;
    // Brings Gridmoor to the front and asks; true only when "Delete" was chosen.
    virtual bool confirm(const std::string& message) = 0;
    // Brings Gridmoor to the front and opens a question with a text field holding `initial`.
    virtual std::unique_ptr<AskDialog> ask(const std::string& message,
                                           const std::string& initial) = 0;
    // Brings Gridmoor to the front and shows a warning with an "OK" button until answered.
    virtual void warn(const std::string& message, const std::string& informative) = 0;
    // Shows a notice with an "OK" button and returns at once: it asks nothing, so nothing waits
    // for it to close.
    virtual void inform(const std::string& message, const std::string& informative) = 0;
    // Brings Gridmoor to the front and asks a question with two buttons, `first` being the
    // default; true only when `first` was chosen.
    virtual bool choose(const std::string& message, const std::string& informative,
                        const std::string& first, const std::string& second) = 0;
};

// The dialogs as Qt widgets; needs a QApplication.
std::unique_ptr<PromptUi> makeQtPromptUi();

}  // namespace gridmoor
