/*
 * Turns the argument list into one request, which ProcessCommandLine hands to the host. Parsing
 * resolves the document path against the start folder and checks that it is a regular file. It
 * then checks the optional topic number and refuses the make-executable switches; otherwise it
 * asks for the document to be opened. The checks run in that order, so a missing file is reported
 * before a bad number.
 */
#include "app/command_line.h"

#include <QCoreApplication>
#include <QFile>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "common/core/text_utils.h"
#include "app/app_constants.h"

namespace app {
namespace fs = std::filesystem;
namespace {

// A decimal 32-bit integer with an optional sign, nothing else.
bool ParseTopicNumber(const std::string& text, int32_t& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts a minus sign but not a plus, so a plus is skipped here. "+" on its own
    // leaves first == last and fails; "+12" gives 12.
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    return first != last && ec == std::errc() && end == last;
}

}  // namespace

TCommandLineRequest ParseCommandLine(const std::vector<std::string>& params, const std::string& startFolder) {
    TCommandLineRequest request;
    // With only the program path there is no document, and the request stays Nothing.
    if (params.size() < 2) return request;

    const std::string& document = params[1];
    fs::path full{document};
    if (full.is_relative()) full = fs::path(startFolder) / full;
    full = full.lexically_normal();
    std::error_code ec;
    // The error_code overload returns false instead of throwing when the status query fails, so an
    // unreadable path is reported as missing.
    if (document.empty() || !fs::is_regular_file(full, ec)) {
        request.action = TCommandLineRequest::Action::ShowError;
        request.message = document + ": " + SFileNotExist;
        return request;
    }

    int32_t number = 0;
    // The number is parsed only when a fourth argument exists and otherwise stays 0. For example,
    // "doc Intro 12" gives 12, while "doc Intro x" gives an error.
    if (params.size() >= 4 && !ParseTopicNumber(params[3], number)) {
        request.action = TCommandLineRequest::Action::ShowError;
        request.message = params[3] + ": " + STopicNumberInvalid;
        return request;
    }

    // The topic-name position doubles as the switch. ":mkexe:" in any letter case is refused even
    // when the document exists.
    if (params.size() >= 3 && (common::SameTextAscii(params[2], ":MKEXES:") || common::SameTextAscii(params[2], ":MKEXE:"))) {
        request.action = TCommandLineRequest::Action::Refuse;
        request.message = SMkExeRefused;
        return request;
    }

    request.action = TCommandLineRequest::Action::OpenDocument;
    request.fileName = full.string();
    // withTopic is set whenever a topic name argument is present, even an empty one.
    if (params.size() >= 3) {
        request.topicName = params[2];
        request.topicNumber = number;
        request.withTopic = true;
    }
    return request;
}

void ProcessCommandLine(const std::vector<std::string>& params, const std::string& startFolder,
                        ICommandLineHost& host) {
    TCommandLineRequest request = ParseCommandLine(params, startFolder);
    switch (request.action) {
        case TCommandLineRequest::Action::Nothing: break;
        case TCommandLineRequest::Action::ShowError: host.ShowError(request.message); break;
        case TCommandLineRequest::Action::Refuse:
            host.ShowInfo(request.message);
            host.SetNoPersist();
            host.CloseMainWindow();
            break;
        case TCommandLineRequest::Action::OpenDocument:
            host.OpenDocument(request.fileName, request.topicName, request.withTopic, request.topicNumber);
            break;
    }
}

std::vector<std::string> GetParamList() {
    std::vector<std::string> params;
    for (const QString& argument : QCoreApplication::arguments()) {
        // Each argument is converted to the local 8-bit file-name encoding rather than UTF-8.
        params.push_back(QFile::encodeName(argument).toStdString());
    }
    return params;
}

}  // namespace app
