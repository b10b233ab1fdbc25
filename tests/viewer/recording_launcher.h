#pragma once
// A launch backend that records what would have been opened; nothing is launched.
#include <QStringList>
#include <QUrl>
#include <vector>

#include "platform/launcher.h"

namespace viewer_testing {

class RecordingLauncher : public platform::LaunchBackend {
public:
    RecordingLauncher() { previous_ = platform::SetLaunchBackend(this); }
    ~RecordingLauncher() override { platform::SetLaunchBackend(previous_); }

    platform::LaunchResult OpenUrl(const QUrl& url) override {
        opened.push_back(url.toString());
        return platform::LaunchResult::Ok;
    }
    bool StartDetached(const QString& program, const QStringList&, const QString&) override {
        opened.push_back(QStringLiteral("start:") + program);
        return true;
    }
    bool HasAssociatedProgram(const QString&) override { return true; }
    platform::LaunchResult StartTextApplication(const QString& absolutePath) override {
        opened.push_back(QStringLiteral("text:") + absolutePath);
        return textResult;
    }

    QStringList opened;
    platform::LaunchResult textResult = platform::LaunchResult::Ok;

private:
    platform::LaunchBackend* previous_ = nullptr;
};

}  // namespace viewer_testing
