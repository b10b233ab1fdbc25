/*
 * Installs itself as the platform UI on construction and restores the previous one on destruction,
 * so instances must nest rather than overlap. Ask and AskPassword record each question and pop
 * queued answers. Progress counts its calls.
 */
#include "support/scripted_ui.h"

namespace testing_support {

ScriptedUi::ScriptedUi() : previous_(platform::SetUi(this)) {}
ScriptedUi::~ScriptedUi() { platform::SetUi(previous_); }

void ScriptedUi::Tell(platform::MsgKind kind, const std::string& text) { told.push_back({kind, text}); }

platform::ModalResult ScriptedUi::Ask(const std::string& text, platform::AskButtons) {
    asked.push_back(text);
    if (answers.empty()) return fallback;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}

bool ScriptedUi::Progress(int64_t, int64_t) {
    ++progressCalls;
    // With stopAfter 2, calls 1 and 2 return true and call 3 returns false.
    return stopAfter < 0 || progressCalls <= stopAfter;
}

std::optional<std::string> ScriptedUi::AskPassword(const std::string& fileName, const std::string& hint) {
    passwordFiles.push_back(fileName);
    passwordHints.push_back(hint);
    // An empty queue answers nullopt, the same as a queued nullopt.
    if (passwords.empty()) return std::nullopt;
    auto answer = passwords.front();
    passwords.pop_front();
    return answer;
}

bool ScriptedUi::ToldContains(const std::string& part) const {
    for (const auto& t : told)
        if (t.text.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace testing_support
