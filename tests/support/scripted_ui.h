#pragma once
// A UiPort for tests: answers come from a script, every message is recorded.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/ui_port.h"

namespace testing_support {

struct Told {
    platform::MsgKind kind;
    std::string text;
};

class ScriptedUi : public platform::UiPort {
public:
    // Installs itself for its lifetime.
    ScriptedUi();
    ~ScriptedUi() override;

    void Tell(platform::MsgKind kind, const std::string& text) override;
    platform::ModalResult Ask(const std::string& text, platform::AskButtons buttons) override;
    bool Progress(int64_t current, int64_t total) override;
    std::optional<std::string> AskPassword(const std::string& fileName, const std::string& hint) override;

    // Answers given in order; when the script runs dry, questions answer `fallback`.
    std::deque<platform::ModalResult> answers;
    platform::ModalResult fallback = platform::ModalResult::No;
    std::deque<std::optional<std::string>> passwords;
    // Progress answers false once `stopAfter` calls have been made (-1: never).
    int stopAfter = -1;

    std::vector<Told> told;
    std::vector<std::string> asked;
    // The file name and hint of each password question.
    std::vector<std::string> passwordFiles;
    std::vector<std::string> passwordHints;
    int progressCalls = 0;

    bool ToldContains(const std::string& part) const;

private:
    platform::UiPort* previous_;
};

}  // namespace testing_support
